// o_TESTWAIT: the opening screen. Its notice fades in over 100 steps; then
// Enter, once, wipes to the next room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_TESTWAIT_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_TESTWAIT_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::used), 0);
  AssignReal(Slot(self, slot::step), 0);
  AssignReal(Slot(self, slot::alpha), 0);
}

void mvl_Object_o_TESTWAIT_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_TESTWAIT_Step_0");
  f.Line(1);
  StoryFadeIn(self);
}

void mvl_Object_o_TESTWAIT_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_TESTWAIT_Draw_0");
  f.Line(1);
  Value text;
  AssignString(text,
               "Grubble is a small game made for fun.#"
               "Every picture, sound and word in it is our own.##"
               "It contains flashing lights and a few dark moments.#"
               "Play with the lights on, and take breaks.###"
               "Press Enter");
  StoryDrawCentred(self, other, font::ft_disclaimer, 0xFFFFFF, Real(Slot(self, slot::alpha)), text);
  DrawSetAlpha(1);
}

void mvl_Object_o_TESTWAIT_KeyPress_13(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_TESTWAIT_KeyPress_13");
  f.Line(1);
  // Both tests must pass. Presses before alpha reaches exactly 1 are ignored, and setting used to
  // 1 below makes every later press do nothing, so at most one o_nextroom is created.
  if (Equal(Slot(self, slot::used), 0) && Equal(Slot(self, slot::alpha), 1)) {
    f.Line(2);
    AssignReal(Slot(self, slot::used), 1);
    f.Line(3);
    InstanceCreate(0, 0, obj::o_nextroom);
  }
}
