/*
 * Keeps the ring's phase in the step slot. RingCreate sets step to 0 with alpha and scale at 0;
 * RingStep grows the ring on each call and moves step from 0 to 2 before destroying it.
 */
#include "game/conventions/effects.h"

#include "game/game_ids.h"

namespace game {

void RingCreate(Frame& f, CInstance* self) {
  f.Line(1);
  SetBuiltinReal(self, bvar::image_alpha, 0);
  f.Line(2);
  AssignReal(Slot(self, slot::step), 0);
  f.Line(3);
  SetBuiltinReal(self, bvar::image_blend, 16777215);
  f.Line(4);
  SetBuiltinReal(self, bvar::image_xscale, 0);
  SetBuiltinReal(self, bvar::image_yscale, 0);
}

void RingStep(Frame& f, CInstance* self, CInstance* other, double growth) {
  f.Line(1);
  SetBuiltinReal(self, bvar::image_xscale, BuiltinReal(self, bvar::image_xscale) + growth);
  SetBuiltinReal(self, bvar::image_yscale, BuiltinReal(self, bvar::image_yscale) + growth);
  f.Line(2);
  // Both phases are tested in one call, so the call that reaches alpha 1 also takes off the first
  // 0.05, leaving 0.95.
  if (Equal(Slot(self, slot::step), 0)) {
    f.Line(3);
    BuiltinAdd(self, bvar::image_alpha, 0.1);
    Value alpha;
    GetBuiltin(self, bvar::image_alpha, alpha);
    if (GreaterEqual(alpha, 1)) {
      f.Line(4);
      AssignReal(Slot(self, slot::step), 2);
      SetBuiltinReal(self, bvar::image_alpha, 1);
    }
  }
  f.Line(5);
  if (Equal(Slot(self, slot::step), 2)) {
    f.Line(6);
    BuiltinAdd(self, bvar::image_alpha, -0.05);
    Value alpha;
    GetBuiltin(self, bvar::image_alpha, alpha);
    if (LessEqual(alpha, 0)) {
      f.Line(7);
      InstanceDestroy(self, other);
    }
  }
}

}  // namespace game
