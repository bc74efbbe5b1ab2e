// o_plant: the plant in a pipe that opens upwards. It comes up out of the pipe
// and sinks back in a fixed cycle, staying in while the player stands at it.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_plant_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_plant_Create_0");
  Plant_Create(f, self);
}

void mvl_Object_o_plant_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_Alarm_0");
  Plant_Alarm0(f, self, other);
}

void mvl_Object_o_plant_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_Step_0");
  Plant_Step(f, self, other, -1);
}

void mvl_Object_o_plant_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_Collision_76");
  Plant_SwordHit(f, self, other);
}

void mvl_Object_o_plant_Collision_75(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_Collision_75");
  Plant_TailSpinHit(f, self, other);
}

void mvl_Object_o_plant_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plant_Collision_0");
  Enemy_ContactDamage(f, self, other);
}
