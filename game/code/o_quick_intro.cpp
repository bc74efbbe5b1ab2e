// o_quick_intro: a one-line card that fades in and straight out again by
// itself once the transition that led here has gone, then wipes onward.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Runs a timed card on the wait slot. Create sets alarm 0 to 2 steps, and the alarm sets wait to
// 1. Step then carries wait from 1 to 6, raising fade to 1 and lowering it back to 0, and finally
// makes an o_nextroom that takes bgcolor as its colour. Draw shows msg centred in ft_intro_small
// with colour and fade each step.
void mvl_Object_o_quick_intro_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_quick_intro_Create_0");
  f.Line(1);
  AssignString(Slot(self, slot::msg), "Nobody should ever read this line.");
  // 16777215 is 0xFFFFFF; it is handed to the o_nextroom made at wait 5 as that instance's colour.
  AssignReal(Slot(self, slot::bgcolor), 16777215);
  AssignReal(Slot(self, slot::color), 0);
  AssignReal(Slot(self, slot::fade), 0);
  AssignReal(Slot(self, slot::wait), 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::alarm, 2, 0);
}

void mvl_Object_o_quick_intro_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_quick_intro_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::wait), 1);
}

void mvl_Object_o_quick_intro_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_quick_intro_Step_0");
  RValue* wait = Slot(self, slot::wait);
  RValue* fade = Slot(self, slot::fade);
  f.Line(1);
  // Wait 1 moves on only once neither o_nextroom nor o_goroom_fade exists, so the fade-in holds
  // while either one is present.
  if (!InstanceExists(self, other, obj::o_nextroom) && !InstanceExists(self, other, obj::o_goroom_fade) &&
      Equal(wait, 1))
    AssignReal(wait, 2);
  f.Line(2);
  if (Equal(wait, 2)) {
    // At 0.01 per step, fade takes about 100 steps to climb to 1 and about as many to fall back to
    // 0.
    AssignReal(fade, Real(fade) + 0.01);
    if (GreaterEqual(fade, 1)) {
      AssignReal(fade, 1);
      AssignReal(wait, 3);
    }
  }
  f.Line(3);
  // Wait 3 gives no pause. In the step that fade reaches 1, wait becomes 4 here, and the block
  // below already takes 0.01 off.
  if (Equal(wait, 3)) AssignReal(wait, 4);
  f.Line(4);
  if (Equal(wait, 4)) {
    AssignReal(fade, Real(fade) - 0.01);
    if (LessEqual(fade, 0)) {
      AssignReal(wait, 5);
      AssignReal(fade, 0);
    }
  }
  f.Line(5);
  // Wait goes straight on to 6, which no block here handles, so only one o_nextroom is made.
  if (Equal(wait, 5)) {
    AssignReal(wait, 6);
    const int32_t go = InstanceCreate(0, 0, obj::o_nextroom);
    AssignReal(Slot(self, slot::ngo), go);
    SetSlotOn(go, slot::color, Slot(self, slot::bgcolor));
  }
}

void mvl_Object_o_quick_intro_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_quick_intro_Draw_0");
  f.Line(1);
  const int32_t colour = int32_t(Real(Slot(self, slot::color)));
  StoryDrawCentred(self, other, font::ft_intro_small, colour, Real(Slot(self, slot::fade)), Slot(self, slot::msg));
  f.Line(4);
  DrawSetColour(0xFFFFFF);
  DrawSetAlpha(1);
}
