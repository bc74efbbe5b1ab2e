// o_gate: bars the road with a solid until a player holding the shop key
// walks up to it from the left; then it opens and vanishes in a puff.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_gate_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_gate_Create_0");
  f.Line(1);
  // When global nogate is 0, the blocking solid is placed at the gate, scaled 2 by 4. Otherwise
  // the gate removes itself at once.
  if (Equal(GlobalSlot(gslot::nogate), 0)) {
    const int32_t solid = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_solid);
    AssignReal(Slot(self, slot::mysolid), solid);
    SetBuiltinRealOn(solid, bvar::image_xscale, 2);
    SetBuiltinRealOn(solid, bvar::image_yscale, 4);
  } else {
    InstanceDestroy(self, other);
  }
  f.Line(2);
  // ready: 0 waiting, 1 refused (wrong sound played), 2 accepted and waiting for alarm 0, 3
  // opening animation.
  AssignReal(Slot(self, slot::ready), 0);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 0);
}

void mvl_Object_o_gate_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_gate_Step_0");
  static RValue kZero = Const(0);
  static RValue kCorrect = Const(snd::snd_correct);
  static RValue kWrong = Const(snd::snd_wrong);
  Value r(0.0);
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  const double x = BuiltinReal(self, bvar::x);
  const double y = BuiltinReal(self, bvar::y);
  RValue* ready = Slot(self, slot::ready);
  f.Line(2);
  if (Equal(ready, 0) &&
      CallReal(self, other, bfn::collision_rectangle, {x - 4, y, x, y + 64, double(obj::o_player), 1, 1}) != -4) {
    AssignReal(ready, 1);
    // Any nonzero global key counts as holding the key.
    if (NotEqual(GlobalSlot(gslot::key), 0)) {
      CallScript(mvl_Script_sound_ps, self, other, r, {&kCorrect, &kZero, &kZero});
      AssignReal(ready, 2);
      SetBuiltinReal(self, bvar::alarm, 60, 0);
    } else {
      CallScript(mvl_Script_sound_ps, self, other, r, {&kWrong, &kZero, &kZero});
    }
  }
  f.Line(3);
  // A refusal is cleared only when the player leaves the wider 32-pixel strip, so the wrong sound
  // does not repeat each step while the player stays at the gate.
  if (Equal(ready, 1) &&
      CallReal(self, other, bfn::collision_rectangle, {x - 32, y, x, y + 64, double(obj::o_player), 1, 1}) == -4)
    AssignReal(ready, 0);
}

void mvl_Object_o_gate_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_gate_Alarm_0");
  static RValue kZero = Const(0);
  static RValue kDoor = Const(snd::snd_timemachine_door);
  Value r(0.0);
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 3);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kDoor, &kZero, &kZero});
  // The opening frames now play; Other_7 then removes the solid and the gate.
  SetBuiltinReal(self, bvar::image_speed, 0.2);
}

void mvl_Object_o_gate_Other_7(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_gate_Other_7");
  f.Line(1);
  // The solid's id is stored as a real. It is destroyed only if it still exists.
  const int32_t solid = int32_t(Real(Slot(self, slot::mysolid)));
  if (InstanceExists(self, other, solid))
    for (WithLoop w(&self, &other, solid); w.Next();) InstanceDestroy(self, other);
  f.Line(2);
  // The puff is placed 8 right and 32 below the gate's origin, and its id is kept in poof.
  AssignReal(Slot(self, slot::poof),
             level::Effect(BuiltinReal(self, bvar::x) + 8, BuiltinReal(self, bvar::y) + 32, spr::s_poof, 0.2));
  f.Line(3);
  InstanceDestroy(self, other);
}
