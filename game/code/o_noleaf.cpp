// o_noleaf: a zone that takes the leaf power from a player who enters it,
// through the same transformation pause as the leaf's. It re-arms whenever
// the player holds the leaf again.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// ready 0 means armed. 1 means the transformation pause is under way, and 2 means done.
void mvl_Object_o_noleaf_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_noleaf_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
}

// This runs 30 steps after the collision. It reactivates every deactivated instance, including the
// player, then bursts a ring 8 pixels above the player's position.
void mvl_Object_o_noleaf_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_noleaf_Alarm_0");
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::instance_activate_all, {});
  f.Line(2);
  const double px = BuiltinRealOn(obj::o_player, bvar::x);
  const double py = BuiltinRealOn(obj::o_player, bvar::y);
  InstanceCreate(px, py - 8, obj::o_ring_explode);
  f.Line(3);
  level::TransformPuffs(self, px, py);
  f.Line(4);
  AssignReal(Slot(self, slot::ready), 2);
}

// Any nonzero ready goes back to 0 once the global leaf is nonzero again. During the pause leaf is
// 0, so ready stays 1 until the alarm sets it to 2.
void mvl_Object_o_noleaf_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_noleaf_Step_0");
  f.Line(1);
  RValue* ready = Slot(self, slot::ready);
  if (NotEqual(ready, 0) && NotEqual(GlobalSlot(gslot::leaf), 0)) AssignReal(ready, 0);
}

void mvl_Object_o_noleaf_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_noleaf_Collision_0");
  static RValue kZero = Const(0);
  static RValue kTransform = Const(snd::snd_transform);
  static RValue kPlayer = Const(obj::o_player);
  Value r(0.0);
  // Acts only while armed and only if the player holds the leaf.
  if (!Equal(Slot(self, slot::ready), 0) || Equal(GlobalSlot(gslot::leaf), 0)) return;
  f.Line(1);
  // ready is set first, so later contacts this step or the next are ignored.
  AssignReal(Slot(self, slot::ready), 1);
  f.Line(2);
  AssignReal(GlobalSlot(gslot::leaf), 0);
  f.Line(3);
  // The player's hp is copied into the global hp before the player is deactivated.
  GetSlotOn(obj::o_player, slot::hp, GlobalSlot(gslot::hp));
  f.Line(4);
  level::TransformPuffs(self, BuiltinReal(other, bvar::x), BuiltinReal(other, bvar::y));
  f.Line(5);
  // Deactivating o_player freezes the player for the pause. Alarm 0 brings it back.
  Call(self, other, r, bfn::instance_deactivate_object, {&kPlayer});
  f.Line(6);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kTransform, &kZero, &kZero});
  f.Line(7);
  SetBuiltinReal(self, bvar::alarm, 30, 0);
}
