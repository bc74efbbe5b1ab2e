// o_laser: the beam of the final boss's hands, as wide as the boss room. It
// thins out over a hundred steps and hurts the player it touches.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_laser_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_laser_Step_0");
  f.Line(1);
  BuiltinAdd(self, bvar::image_yscale, -0.01);
  f.Line(2);
  if (LessEqual(BuiltinReal(self, bvar::image_yscale), 0)) InstanceDestroy(self, other);
}

// The player (other) is offered 3 damage; the beam stays.
void mvl_Object_o_laser_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_laser_Collision_0");
  f.Line(1);
  Boss_HandDamage(self, other, other->id, 3);
}

void mvl_Object_o_laser_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_laser_Draw_0");
  f.Line(1);
  DrawSetBlendMode(1);
  f.Line(2);
  DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), -1, Boss_X(self), Boss_Y(self),
                BuiltinReal(self, bvar::image_xscale), BuiltinReal(self, bvar::image_yscale), 0, 16777215, 1);
  f.Line(3);
  DrawSetBlendMode(0);
}
