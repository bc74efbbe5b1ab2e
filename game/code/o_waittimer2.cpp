// o_waittimer2: after its alarm, a white fade to the next room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_waittimer2_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_waittimer2_Alarm_0");
  f.Line(1);
  const int32_t go = InstanceCreate(0, 0, obj::o_goroom_fade);
  AssignReal(Slot(self, slot::go), go);
  const double next = CallReal(self, other, bfn::room_next, {BuiltinReal(self, bvar::room)});
  SetSlotRealOn(go, slot::myroom, next);
  SetSlotRealOn(go, slot::color, 16777215);
}
