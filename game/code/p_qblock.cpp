// p_qblock: the parent of every block the player knocks from below. It
// stands the block on a solid of its own, bounces it when a hit box touches
// it at rest, brings it back and, on the landing that uses it up, runs the
// child's user event 0.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_p_qblock_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_p_qblock_Create_0");
  f.Line(1);
  const int32_t block = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_solid);
  AssignReal(Slot(self, slot::myblock), block);
  f.Line(2);
  SetBuiltinRealOn(block, bvar::image_xscale, 2);
  SetBuiltinRealOn(block, bvar::image_yscale, 2);
  SetSlotRealOn(block, slot::blk, 1);
  f.Line(3);
  AssignReal(Slot(self, slot::used), 0);
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::hp), 1);
  f.Line(4);
  SetBuiltinReal(self, bvar::image_speed, 0.2);
}

void mvl_Object_p_qblock_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_p_qblock_Alarm_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::vspeed, 4);
}

void mvl_Object_p_qblock_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_p_qblock_Step_0");
  static RValue kZero = Const(0);
  Value r(0.0);
  f.Line(1);
  const double ystart = BuiltinReal(self, bvar::ystart);
  if (!(BuiltinReal(self, bvar::vspeed) > g_CompareEpsilon) ||
      !(BuiltinReal(self, bvar::y) - ystart >= -g_CompareEpsilon))
    return;
  f.Line(2);
  SetBuiltinReal(self, bvar::vspeed, 0);
  SetBuiltinReal(self, bvar::y, ystart);
  RValue* hp = Slot(self, slot::hp);
  Value less;
  RValue_SubtractDouble(less, hp, 1);
  AssignMove(hp, less);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(3);
  RValue* used = Slot(self, slot::used);
  if (Equal(used, 0) && LessEqual(hp, 0)) {
    AssignReal(used, 1);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_qblock_used);
    Call(self, other, r, bfn::event_user, {&kZero});
  }
}

void mvl_Object_p_qblock_Collision_70(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_p_qblock_Collision_70");
  static RValue kZero = Const(0);
  Value r(0.0);
  f.Line(1);
  Value vspeed;
  GetBuiltin(self, bvar::vspeed, vspeed);
  if (Equal(vspeed, 0)) {
    SetBuiltinReal(self, bvar::vspeed, -4);
    SetBuiltinReal(self, bvar::alarm, 4, 0);
  }
  f.Line(2);
  for (WithLoop w(&self, &other, int32_t(BuiltinReal(other, bvar::id))); w.Next();)
    Call(self, other, r, bfn::event_user, {&kZero});
}
