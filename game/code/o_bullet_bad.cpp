// o_bullet_bad: the bosses' small straight bullet. It flies as its shooter
// sent it, bursts on the player and is gone once it has left the room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_bullet_bad_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bullet_bad_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.25);
}

// The player (other) is offered 1 damage; the bullet bursts either way.
void mvl_Object_o_bullet_bad_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_bad_Collision_0");
  f.Line(1);
  Boss_HandDamage(self, other, other->id, 1);
  f.Line(2);
  EventUser(self, other, 0);
}

void mvl_Object_o_bullet_bad_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_bad_Other_10");
  Boss_BulletBurst(f, self, other);
}

void mvl_Object_o_bullet_bad_Other_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bullet_bad_Other_0");
  f.Line(1);
  ActionKillObject(self);
}
