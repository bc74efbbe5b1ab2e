// o_bumper: the head-bump box, and through its children the create event of
// every attack box: it lasts 4 steps where it was made.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_bumper_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bumper_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::killable), 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::alarm, 4, 0);
}

void mvl_Object_o_bumper_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bumper_Alarm_0");
  f.Line(1);
  InstanceDestroy(self, other);
}
