// o_boss_hand: one of the final boss's two hands. The body steers it; the
// hand itself trails smoke, faces its way, hurts the player it touches,
// blocks sword beams, reports the clap when the two hands meet, and falls
// when the body dies.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_boss_hand_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_boss_hand_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::_xscale), 1);
  AssignReal(Slot(self, slot::type), 0);
  AssignReal(Slot(self, slot::myturn), 0);
  AssignReal(Slot(self, slot::free), 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_speed, 0);
}

void mvl_Object_o_boss_hand_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_boss_hand_Step_2");
  f.Line(1);
  SetBuiltin(self, bvar::image_xscale, Slot(self, slot::_xscale));
}

void mvl_Object_o_boss_hand_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_boss_hand_Step_0");
  f.Line(1);
  const int32_t p = Boss_SmokeBehind(self, Boss_X(self), Boss_Y(self));
  SetSlotRealOn(p, slot::index, SlotRealOn(p, slot::index) * 0.75);
  SetSlotRealOn(p, slot::radius, SlotRealOn(p, slot::radius) * 0.75);
  SetBuiltinRealOn(p, bvar::speed, BuiltinRealOn(p, bvar::speed) * 0.75);
  f.Line(2);
  if (Greater(BuiltinReal(self, bvar::vspeed), 8) && !Equal(Slot(self, slot::free), 0))
    SetBuiltinReal(self, bvar::vspeed, 8);
}

// The clap: two hands of the clap meeting while each moves the way it faces.
void mvl_Object_o_boss_hand_Collision_108(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_boss_hand_Collision_108");
  RValue* facing = Slot(self, slot::_xscale);
  f.Line(1);
  const double h = BuiltinReal(self, bvar::hspeed);
  if (!Equal(Slot(self, slot::type), 1) || !Equal(Sign(h), Real(facing)) || !Equal(Slot(self, slot::free), 0)) return;
  f.Line(2);
  SetSlotRealOn(obj::o_finalboss, slot::step, 3);
  const double mid = BuiltinReal(self, bvar::room_width) * 0.5;
  f.Line(3);
  int32_t e = InstanceCreate(mid, Boss_Y(self) + 16 * Real(facing), obj::o_explosion);
  SetBuiltinRealOn(e, bvar::sprite_index, spr::s_poof);
  SetBuiltinRealOn(e, bvar::image_angle, IRandom(359));
  SetBuiltinRealOn(e, bvar::image_speed, 0.2);
  f.Line(4);
  e = InstanceCreate(mid, Boss_Y(self) + 32 * Real(facing), obj::o_explosion);
  SetBuiltinRealOn(e, bvar::sprite_index, spr::s_poof);
  SetBuiltinRealOn(e, bvar::vspeed, 4 * Real(facing));
  SetBuiltinRealOn(e, bvar::image_angle, IRandom(359));
  SetBuiltinRealOn(e, bvar::image_speed, 0.2);
  f.Line(5);
  SetBuiltinReal(self, bvar::hspeed, BuiltinReal(self, bvar::hspeed) * -0.25);
  f.Line(6);
  SoundPs(self, other, snd::snd_punch, 0, 0);
}

// A sword beam bursts on the hand; the hand takes nothing.
void mvl_Object_o_boss_hand_Collision_77(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_boss_hand_Collision_77");
  f.Line(1);
  Boss_UserEventOn(self, other, other->id, 0);
}

void mvl_Object_o_boss_hand_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_boss_hand_Collision_0");
  f.Line(1);
  if (Equal(Slot(self, slot::free), 0)) Boss_HandDamage(self, other, other->id, 2);
}

// Released by the dying body: it falls.
void mvl_Object_o_boss_hand_Other_11(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_boss_hand_Other_11");
  f.Line(1);
  AssignReal(Slot(self, slot::free), 1);
  f.Line(2);
  SetBuiltinReal(self, bvar::hspeed, 0);
  SetBuiltinReal(self, bvar::vspeed, 0);
  f.Line(3);
  SetBuiltinReal(self, bvar::gravity, 0.25);
}

// The turn passed on to the other hand.
void mvl_Object_o_boss_hand_Other_10(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_boss_hand_Other_10");
  f.Line(1);
  if (!Equal(Slot(self, slot::myturn), 1) || !Equal(Slot(self, slot::free), 0)) return;
  f.Line(2);
  SetSlotRealOn(obj::o_boss_hand, slot::myturn, 1);
  AssignReal(Slot(self, slot::myturn), 0);
}
