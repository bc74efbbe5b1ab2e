// o_leaf: the leaf power-up. It pops out of its block, then drifts down
// swinging about the column it came from; touching it gives the leaf power
// through a transformation pause, or a mushroom to a player who has it.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_leaf_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_leaf_Create_0");
  f.Line(1);
  // The pop: starting at -6 with gravity 0.25, vspeed reaches 0 after 24 steps. Step then switches
  // the leaf to the slow fall.
  SetBuiltinReal(self, bvar::vspeed, -6);
  SetBuiltinReal(self, bvar::gravity, 0.25);
  AssignReal(Slot(self, slot::fall), 0);
  AssignReal(Slot(self, slot::_direct), 1);
  AssignReal(Slot(self, slot::_xscale), 1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 0);
  AssignReal(Slot(self, slot::used), 0);
}

void mvl_Object_o_leaf_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_leaf_Alarm_0");
  Value r(0.0);
  f.Line(1);
  // Everything is reactivated first so the player, deactivated at pickup, can have its coordinates
  // read.
  Call(self, other, r, bfn::instance_activate_all, {});
  f.Line(2);
  const double px = BuiltinRealOn(obj::o_player, bvar::x);
  const double py = BuiltinRealOn(obj::o_player, bvar::y);
  InstanceCreate(px, py - 8, obj::o_ring_explode);
  f.Line(3);
  level::TransformPuffs(self, px, py);
  f.Line(4);
  InstanceDestroy(self, other);
}

void mvl_Object_o_leaf_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_leaf_Step_2");
  f.Line(1);
  // This runs only while the leaf drifts and has not been taken.
  if (Equal(Slot(self, slot::fall), 0) || !Equal(Slot(self, slot::used), 0)) return;
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(2);
  const double hs = BuiltinReal(self, bvar::hspeed);
  // Frame 0 is used while the horizontal speed is under 0.5, frame 1 otherwise.
  SetBuiltinReal(self, bvar::image_index, std::fabs(hs) - 0.5 < -g_CompareEpsilon ? 0 : 1);
  f.Line(3);
  // _xscale keeps its last sign while hspeed is about zero, so the leaf does not flip at the turn
  // of each swing.
  if (std::fabs(hs) > g_CompareEpsilon) AssignReal(Slot(self, slot::_xscale), hs > 0 ? 1 : -1);
}

void mvl_Object_o_leaf_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_leaf_Step_0");
  f.Line(1);
  // After a pickup that starts the transformation, the leaf stays alive but hidden and motionless
  // until Alarm 0 destroys it 30 steps later.
  if (!Equal(Slot(self, slot::used), 0)) {
    f.Line(2);
    SetBuiltinReal(self, bvar::visible, 0);
    SetBuiltinReal(self, bvar::hspeed, 0);
    SetBuiltinReal(self, bvar::gravity, 0);
    SetBuiltinReal(self, bvar::vspeed, 0);
    return;
  }
  RValue* fall = Slot(self, slot::fall);
  f.Line(3);
  // At the apex, the first step vspeed is no longer negative, the leaf stops, drops with gravity
  // 0.05 and moves to depth -1.
  if (Equal(fall, 0) && BuiltinReal(self, bvar::vspeed) >= -g_CompareEpsilon) {
    SetBuiltinReal(self, bvar::vspeed, 0);
    SetBuiltinReal(self, bvar::gravity, 0.05);
    AssignReal(fall, 1);
    SetBuiltinReal(self, bvar::depth, -1);
  }
  f.Line(4);
  if (NotEqual(fall, 0)) {
    // Fall speed is capped at 0.25 per step.
    if (BuiltinReal(self, bvar::vspeed) - 0.25 > g_CompareEpsilon) SetBuiltinReal(self, bvar::vspeed, 0.25);
    RValue* direct = Slot(self, slot::_direct);
    const double d = Real(direct);
    // hspeed gains 0.05 a step toward _direct and is clamped to plus or minus 1, so from rest it
    // takes 20 steps to reach full speed. _direct flips once x is more than 16 pixels past xstart
    // on the side it is heading toward, which makes the leaf swing about its start column.
    SetBuiltinReal(self, bvar::hspeed, BuiltinReal(self, bvar::hspeed) + d * 0.05);
    const double x = BuiltinReal(self, bvar::x);
    const double xstart = BuiltinReal(self, bvar::xstart);
    if ((x - (xstart + 16) > g_CompareEpsilon && Equal(direct, 1)) ||
        (x - (xstart - 16) < -g_CompareEpsilon && Equal(direct, -1)))
      AssignReal(direct, d * -1);
    const double hs = BuiltinReal(self, bvar::hspeed);
    if (std::fabs(hs) - 1 > g_CompareEpsilon) SetBuiltinReal(self, bvar::hspeed, hs > 0 ? 1 : -1);
  }
  f.Line(5);
  // A leaf that falls more than 64 pixels below the room is removed.
  if (BuiltinReal(self, bvar::y) - (BuiltinReal(self, bvar::room_height) + 64) > g_CompareEpsilon)
    InstanceDestroy(self, other);
}

void mvl_Object_o_leaf_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_leaf_Collision_0");
  static RValue kZero = Const(0);
  static RValue kTransform = Const(snd::snd_transform);
  static RValue kPlayer = Const(obj::o_player);
  Value r(0.0);
  f.Line(1);
  RValue* used = Slot(self, slot::used);
  // used makes the pickup happen only once, even when the collision repeats.
  if (NotEqual(used, 0)) return;
  f.Line(2);
  AssignReal(used, 1);
  RValue* leaf = GlobalSlot(gslot::leaf);
  if (Equal(leaf, 0)) {
    f.Line(3);
    AssignReal(leaf, 1);
    // The player's hp slot is copied into the global before the player is deactivated. The
    // transform sound then plays, and alarm 0 ends the pause 30 steps later.
    GetSlotOn(obj::o_player, slot::hp, GlobalSlot(gslot::hp));
    level::TransformPuffs(self, BuiltinReal(other, bvar::x), BuiltinReal(other, bvar::y));
    Call(self, other, r, bfn::instance_deactivate_object, {&kPlayer});
    CallScript(mvl_Script_sound_ps, self, other, r, {&kTransform, &kZero, &kZero});
    SetBuiltinReal(self, bvar::alarm, 30, 0);
  } else {
    f.Line(4);
    // A player who already has the leaf gets a mushroom at its position instead, and the leaf is
    // destroyed at once.
    InstanceCreate(BuiltinReal(other, bvar::x), BuiltinReal(other, bvar::y), obj::o_mushroom);
    InstanceDestroy(self, other);
  }
}

void mvl_Object_o_leaf_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_leaf_Draw_0");
  f.Line(1);
  level::DrawFacing(self);
}
