// o_finalboss_timed: the timer the entity boss leaves behind; three seconds
// later it brings the final boss in from below the room, then stays idle.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_finalboss_timed_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_finalboss_timed_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::alarm, 180, 0);
}

void mvl_Object_o_finalboss_timed_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_finalboss_timed_Alarm_0");
  f.Line(1);
  InstanceCreate(BuiltinReal(self, bvar::room_width) * 0.5, BuiltinReal(self, bvar::room_height) + 110,
                 obj::o_finalboss);
}
