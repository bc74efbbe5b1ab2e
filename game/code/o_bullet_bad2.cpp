// o_bullet_bad2: the large bullet of the final boss's eye. It bounces off
// the room's four edges, bursts at its fourth bounce and flies on through
// the player.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_bullet_bad2_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bullet_bad2_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.25);
  f.Line(2);
  AssignReal(Slot(self, slot::hp), 4);
}

// The bounces, each edge on its own, before the bullet moves.
void mvl_Object_o_bullet_bad2_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_bad2_Step_0");
  RValue* hp = Slot(self, slot::hp);
  const double width = BuiltinReal(self, bvar::room_width);
  const double height = BuiltinReal(self, bvar::room_height);
  auto bounce = [&](int32_t speedVar, double inward) {
    SetBuiltinReal(self, speedVar, inward * Abs(BuiltinReal(self, speedVar)));
    SlotAdd(hp, -1);
    SoundPs(self, other, snd::snd_bullet_bounce, 0, 0);
  };
  f.Line(1);
  if (LessEqual(Boss_X(self), 8) && Less(BuiltinReal(self, bvar::hspeed), 0)) bounce(bvar::hspeed, 1);
  f.Line(2);
  if (GreaterEqual(Boss_X(self), width - 8) && Greater(BuiltinReal(self, bvar::hspeed), 0)) bounce(bvar::hspeed, -1);
  f.Line(3);
  if (LessEqual(Boss_Y(self), 8) && Less(BuiltinReal(self, bvar::vspeed), 0)) bounce(bvar::vspeed, 1);
  f.Line(4);
  if (GreaterEqual(Boss_Y(self), height - 8) && Greater(BuiltinReal(self, bvar::vspeed), 0)) bounce(bvar::vspeed, -1);
  f.Line(5);
  if (LessEqual(hp, 0)) EventUser(self, other, 0);
}

// The player (other) is offered 1 damage; the bullet stays.
void mvl_Object_o_bullet_bad2_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_bad2_Collision_0");
  f.Line(1);
  Boss_HandDamage(self, other, other->id, 1);
}

void mvl_Object_o_bullet_bad2_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_bad2_Other_10");
  Boss_BulletBurst(f, self, other);
}
