// o_lightindark: a burst of light that clears a dark room, after which the
// darkness slowly returns.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

// Runs user event 0 right away (the Other_10 handler below), so ready, radius and alpha all start
// at 0 before the first step. If no o_darkness instance exists there is nothing to light, and the
// burst removes itself.
void mvl_Object_o_lightindark_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_lightindark_Create_0");
  static RValue kEvent = Const(0);
  Value done(0.0);
  f.Line(1);
  Call(self, other, done, bfn::event_user, {&kEvent});
  f.Line(2);
  if (!InstanceExists(self, other, obj::o_darkness)) InstanceDestroy(self, other);
}

// Growing phase: radius rises by 15 per step, so it reaches 450 after 30 steps. At that point
// ready becomes 1 and every o_darkness gets darkness 0.
void mvl_Object_o_lightindark_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_lightindark_Step_0");
  f.Line(1);
  if (Equal(Slot(self, slot::ready), 0)) {
    f.Line(2);
    SlotAdd(Slot(self, slot::radius), 15);
    if (GreaterEqual(Slot(self, slot::radius), 450)) {
      f.Line(3);
      AssignReal(Slot(self, slot::ready), 1);
      static RValue kClear = Const(0);
      SetSlotOn(obj::o_darkness, slot::darkness, &kClear);
    }
  }
  f.Line(4);
  // This is not an else branch. On the step where ready turns 1, this block also runs, so darkness
  // ends that step at 0.002 rather than 0. Alpha then rises 0.002 per step, so the dark takes 500
  // steps to return.
  if (Equal(Slot(self, slot::ready), 1)) {
    f.Line(5);
    SlotAdd(Slot(self, slot::alpha), 0.002);
    f.Line(6);
    SetSlotOn(obj::o_darkness, slot::darkness, Slot(self, slot::alpha));
    if (GreaterEqual(Slot(self, slot::alpha), 1)) {
      f.Line(7);
      static RValue kDark = Const(1);
      SetSlotOn(obj::o_darkness, slot::darkness, &kDark);
      InstanceDestroy(self, other);
    }
  }
}

// Resets all three fields. Create relies on this to set up the state.
void mvl_Object_o_lightindark_Other_10(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_lightindark_Other_10");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::radius), 0);
  AssignReal(Slot(self, slot::alpha), 0);
}
