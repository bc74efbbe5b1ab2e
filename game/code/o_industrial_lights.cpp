// o_industrial_lights: a lab lamp, off until the light switch is hit.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_industrial_lights_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_industrial_lights_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  AssignReal(Slot(self, slot::on), 0);
}

void mvl_Object_o_industrial_lights_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_industrial_lights_Step_2");
  f.Line(1);
  SetBuiltin(self, bvar::image_index, Slot(self, slot::on));
}
