// o_time_machine_faulty: the wrecked time machine later on, a still prop
// that puffs smoke every 10 steps.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_time_machine_faulty_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_faulty_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::smoke), 0);
  SetBuiltinReal(self, bvar::alarm, 60, 2);
  SetBuiltinReal(self, bvar::image_speed, 0);
}

void mvl_Object_o_time_machine_faulty_Alarm_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_faulty_Alarm_2");
  f.Line(1);
  WreckSmoke(self);
}
