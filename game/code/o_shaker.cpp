// o_shaker: shakes the picture through view 1, laid over view 0 and moved
// by a random offset of up to `factor` pixels, which shrinks by `decay`
// every step.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

namespace {

// factor + random(round(factor * 2)): one draw.
double Jolt(CInstance* self, CInstance* other) {
  // Rounds factor * 2 and draws random(rounded). With factor 3, round(6) is 6 and the draw lies in
  // [0, 6). Subtracting factor then gives an offset in [-3, 3).
  Value twice, rounded(0.0);
  RValue_MultiplyDouble(twice, Slot(self, slot::factor), 2);
  Call(self, other, rounded, bfn::round, {twice});
  return Random(Real(rounded));
}

}  // namespace

void mvl_Object_o_shaker_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_shaker_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::factor), 0);
  AssignReal(Slot(self, slot::default_x), 0);
  AssignReal(Slot(self, slot::default_y), 0);
  AssignReal(Slot(self, slot::decay), 0);
  f.Line(2);
  // Copies view 0's position, size and port into view 1, so view 1 starts as an exact copy of it
  // before being made visible.
  for (int32_t v : {bvar::view_xview, bvar::view_yview, bvar::view_wview, bvar::view_hview, bvar::view_wport,
                    bvar::view_hport}) {
    Value value;
    GetBuiltin(self, v, value, 0);
    SetBuiltin(self, v, value, 1);
  }
  f.Line(3);
  const RValue on = RValue_Bool(true);
  SetBuiltin(self, bvar::view_visible, &on, 1);
}

void mvl_Object_o_shaker_Destroy_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_shaker_Destroy_0");
  f.Line(1);
  // Puts view 0 back at default_x and default_y, which Create sets to 0, and hides view 1 again.
  SetBuiltin(self, bvar::view_xview, Slot(self, slot::default_x), 0);
  f.Line(2);
  SetBuiltin(self, bvar::view_yview, Slot(self, slot::default_y), 0);
  f.Line(3);
  const RValue off = RValue_Bool(false);
  SetBuiltin(self, bvar::view_visible, &off, 1);
}

void mvl_Object_o_shaker_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_shaker_Step_0");
  f.Line(1);
  if (Greater(Slot(self, slot::factor), 0)) {
    const double factor = Real(Slot(self, slot::factor));
    f.Line(2);
    // View 1 is placed at view 0's position plus an offset in [-factor, factor), so the shake
    // never moves view 0 itself.
    SetBuiltinReal(self, bvar::view_xview, BuiltinReal(self, bvar::view_xview, 0) - factor + Jolt(self, other), 1);
    f.Line(3);
    SetBuiltinReal(self, bvar::view_yview, BuiltinReal(self, bvar::view_yview, 0) - factor + Jolt(self, other), 1);
    f.Line(4);
    if (InstanceExists(self, other, obj::o_hud)) {
      Value hx, hy;
      GetBuiltinOn(obj::o_hud, bvar::x, hx);
      // The HUD moves up and left each step by factor plus a draw, between factor and 3 * factor
      // pixels. It reads its current position, so each shift adds to the last.
      const double dx = factor + Jolt(self, other);
      AssignReal(hx, Real(hx) - dx);
      SetBuiltinOn(obj::o_hud, bvar::x, hx);
      GetBuiltinOn(obj::o_hud, bvar::y, hy);
      const double dy = factor + Jolt(self, other);
      AssignReal(hy, Real(hy) - dy);
      SetBuiltinOn(obj::o_hud, bvar::y, hy);
    }
  } else {
    f.Line(5);
    // With factor at 0 or below, view 1 is put back exactly on view 0's position.
    Value v;
    GetBuiltin(self, bvar::view_xview, v, 0);
    SetBuiltin(self, bvar::view_xview, v, 1);
    GetBuiltin(self, bvar::view_yview, v, 0);
    SetBuiltin(self, bvar::view_yview, v, 1);
  }
  f.Line(6);
  // Factor falls by decay only while it is greater than decay. With decay 0, as Create sets it,
  // factor stays put, so the shaker ends only if decay is set from outside.
  if (Compare(Slot(self, slot::factor), Slot(self, slot::decay)) > 0) {
    Value less;
    RValue_Subtract(less, Slot(self, slot::factor), Slot(self, slot::decay));
    AssignMove(Slot(self, slot::factor), less);
  }
  f.Line(7);
  // With factor 3 and decay 0.01, factor drops under 0.5 after 250 steps and the shaker destroys
  // itself.
  if (Less(Slot(self, slot::factor), 0.5)) InstanceDestroy(self, other);
}
