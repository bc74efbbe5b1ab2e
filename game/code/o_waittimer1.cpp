// o_waittimer1: after its alarm, a white fade to the wake-up room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_waittimer1_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_waittimer1_Alarm_0");
  f.Line(1);
  const int32_t go = InstanceCreate(0, 0, obj::o_goroom_fade);
  AssignReal(Slot(self, slot::go), go);
  SetSlotRealOn(go, slot::myroom, room::rm_wakeup);
  SetSlotRealOn(go, slot::color, 16777215);
}
