// o_endofdemo: the end-of-demo screen: its music loops and the notice room
// code gives it fades in.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_endofdemo_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_endofdemo_Create_0");
  f.Line(1);
  // alpha starts at 0, and Draw passes it to StoryDrawCentred, so the notice is drawn invisible
  // until StoryFadeIn raises it; msg stays empty until the room code fills it.
  AssignReal(Slot(self, slot::step), 0);
  AssignReal(Slot(self, slot::alpha), 0);
  AssignString(Slot(self, slot::msg), "");
  f.Line(2);
  SoundPs(self, other, snd::mus_intermission, 0, 1);
}

void mvl_Object_o_endofdemo_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_endofdemo_Step_0");
  f.Line(1);
  StoryFadeIn(self);
}

void mvl_Object_o_endofdemo_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_endofdemo_Draw_0");
  f.Line(1);
  StoryDrawCentred(self, other, font::ft_disclaimer, 0xFFFFFF, Real(Slot(self, slot::alpha)), Slot(self, slot::msg));
  // Restores full draw alpha after the faded text, so later drawing in the same frame is not left
  // at the notice's alpha.
  DrawSetAlpha(1);
}
