// The bosses' shared routines: see bosses.h.
#include "game/conventions/bosses.h"

#include "game/game_functions.h"
#include "game/game_ids.h"

namespace game {

// ---- places and motion ----

double Boss_X(CInstance* i) { return BuiltinReal(i, bvar::x); }
double Boss_Y(CInstance* i) { return BuiltinReal(i, bvar::y); }

// Builds four Values and has the builtin point_distance write its result into d, which is read
// back as a real.
double Boss_Distance(CInstance* self, CInstance* other, double x, double y) {
  Value x1(Boss_X(self)), y1(Boss_Y(self)), x2(x), y2(y), d(0.0);
  Call(self, other, d, bfn::point_distance, {x1, y1, x2, y2});
  return Real(d);
}

double Boss_PlayerDistance(CInstance* self, CInstance* other) {
  // Aims point_distance at the x and y of the o_player object, read by object rather than by
  // instance id.
  return Boss_Distance(self, other, BuiltinRealOn(obj::o_player, bvar::x), BuiltinRealOn(obj::o_player, bvar::y));
}

void Boss_MoveTowards(CInstance* self, CInstance* other, double x, double y, double speed) {
  Value tx(x), ty(y), sp(speed), r(0.0);
  Call(self, other, r, bfn::move_towards_point, {tx, ty, sp});
}

void Boss_MoveTowardsPlayer(CInstance* self, CInstance* other, double speed) {
  Boss_MoveTowards(self, other, BuiltinRealOn(obj::o_player, bvar::x), BuiltinRealOn(obj::o_player, bvar::y),
                   speed);
}

// ---- smoke and puffs ----

int32_t Boss_Smoke(double x, double y) { return InstanceCreate(x, y, obj::o_evil_entity_smoke); }

int32_t Boss_SmokeBehind(CInstance* self, double x, double y) {
  const int32_t p = Boss_Smoke(x, y);
  // A depth one greater than self's draws the smoke just behind it: self at depth -5 gives the
  // smoke -4.
  SetBuiltinRealOn(p, bvar::depth, BuiltinReal(self, bvar::depth) + 1);
  return p;
}

int32_t Boss_PuffNear(double x, double y, double imageSpeed) {
  // dy is rolled before dx, so swapping these lines would hand the same random values to the other
  // axes. A roll of 40 gives an offset of +8.
  const double dy = IRandom(64) - 32;
  const double dx = IRandom(64) - 32;
  const int32_t e = InstanceCreate(x + dx, y + dy, obj::o_explosion);
  SetBuiltinRealOn(e, bvar::image_speed, imageSpeed);
  SetBuiltinRealOn(e, bvar::sprite_index, spr::s_poof);
  return e;
}

int32_t Boss_PuffInRoom(CInstance* self, int32_t sprite, double imageSpeed) {
  // Room height and width are cut to int32 before being used as the roll's bound.
  const double y = IRandom(int32_t(BuiltinReal(self, bvar::room_height)));
  const double x = IRandom(int32_t(BuiltinReal(self, bvar::room_width)));
  const int32_t e = InstanceCreate(x, y, obj::o_explosion);
  SetBuiltinRealOn(e, bvar::image_speed, imageSpeed);
  SetBuiltinRealOn(e, bvar::sprite_index, sprite);
  return e;
}

// ---- hits ----

void Boss_HitShow(CInstance* self, CInstance* other, double push, int32_t sound) {
  const double x = Boss_X(self);
  const double y = Boss_Y(self);
  const double depth = BuiltinReal(self, bvar::depth);
  // The slash sits opposite the push: push 3 puts it at x - 16, and push -3 puts it at x + 16.
  const int32_t spark = InstanceCreate(x - Sign(push) * 16, y, obj::o_explosion);
  SetBuiltinRealOn(spark, bvar::sprite_index, spr::s_sword_slash);
  SetBuiltinRealOn(spark, bvar::image_speed, 0.5);
  SetBuiltinRealOn(spark, bvar::depth, depth - 1);
  const int32_t puff = InstanceCreate(x, y, obj::o_explosion);
  SetBuiltinRealOn(puff, bvar::sprite_index, spr::s_poof);
  SetBuiltinRealOn(puff, bvar::image_speed, 0.25);
  SetBuiltinRealOn(puff, bvar::hspeed, push);
  SetBuiltinRealOn(puff, bvar::depth, depth - 1);
  // base is 0 for a positive push and 180 otherwise, zero included. Each puff then gets base plus
  // Random(60) - 30, so push 2 gives directions near 0.
  const double base = Greater(push, 0) ? 0 : 180;
  const double count = 16 + IRandom(8);
  for (double i = 0; i < count; ++i) {
    const int32_t p = Boss_Smoke(x, y);
    // Halves the index and radius values that the smoke's own Create left.
    SetSlotRealOn(p, slot::index, SlotRealOn(p, slot::index) / 2);
    SetSlotRealOn(p, slot::radius, SlotRealOn(p, slot::radius) / 2);
    SetBuiltinRealOn(p, bvar::direction, base + Random(60) - 30);
    SetBuiltinRealOn(p, bvar::depth, depth + 1);
    SetBuiltinRealOn(p, bvar::speed, 3 + Random(2));
  }
  SoundPs(self, other, sound, 0, 0);
}

void Boss_HandDamage(CInstance* self, CInstance* other, int32_t target, double amount) {
  SetSlotRealOn(target, slot::damage, amount);
  // damage is written before the user event runs, so the event sees the new amount.
  Boss_UserEventOn(self, other, target, 0);
}

void Boss_UserEventOn(CInstance* self, CInstance* other, int32_t target, int32_t n) {
  // WithLoop rebinds self and other for each instance matching target, so event_user n runs with
  // that instance as self.
  for (WithLoop w(&self, &other, target); w.Next();) EventUser(self, other, n);
}

void Boss_BulletBurst(Frame& f, CInstance* self, CInstance* other) {
  RValue* made = Slot(self, slot::x_x);
  f.Line(1);
  // The new id is stored as a real in x_x and read back with RValue_ToInt32 for the two settings
  // that follow.
  AssignReal(made, InstanceCreate(Boss_X(self), Boss_Y(self), obj::o_explosion));
  f.Line(2);
  SetBuiltinRealOn(RValue_ToInt32(made), bvar::sprite_index, spr::s_poof);
  SetBuiltinRealOn(RValue_ToInt32(made), bvar::image_speed, 0.25);
  f.Line(3);
  InstanceDestroy(self, other);
}

// && stops before GlobalSlot is read when the key is not held.
bool Boss_DebugHit() { return KeyboardCheck(84) && NotEqual(GlobalSlot(gslot::DEBUG), 0); }

// ---- drawing ----

void Boss_Tremble(double* dx, double* dy) {
  *dy = Random(2) - 1;
  *dx = Random(2) - 1;
}

void Boss_DrawVeil(CInstance* self, double alpha) {
  DrawSetAlpha(alpha);
  DrawSetColour(0);
  DrawRectangle(0, 0, BuiltinReal(self, bvar::room_width), BuiltinReal(self, bvar::room_height), false);
  // Alpha goes back to 1 so that drawing after the veil is not dimmed.
  DrawSetAlpha(1);
}

}  // namespace game
