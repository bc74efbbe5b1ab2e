// o_plant_down: the plant hanging in a pipe that opens downwards. It comes
// down out of the pipe and goes back up in the same cycle as o_plant.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_plant_down_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_plant_down_Create_0");
  Plant_Create(f, self);
}

void mvl_Object_o_plant_down_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_down_Alarm_0");
  Plant_Alarm0(f, self, other);
}

void mvl_Object_o_plant_down_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_down_Step_0");
  Plant_Step(f, self, other, 1);
}

void mvl_Object_o_plant_down_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_down_Collision_76");
  Plant_SwordHit(f, self, other);
}

void mvl_Object_o_plant_down_Collision_75(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_down_Collision_75");
  Plant_TailSpinHit(f, self, other);
}

void mvl_Object_o_plant_down_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_down_Collision_0");
  Enemy_ContactDamage(f, self, other);
}
