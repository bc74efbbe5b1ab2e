// o_go_nextroom: the exit zone at a room's far end. A player walking into it
// loses control and walks on while a screen wipe changes the room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The wipe, given the zone's colour, music fade and target room.
void StartWipe(Frame& f, CInstance* self) {
  f.Line(2);
  const int32_t go = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_nextroom);
  AssignReal(Slot(self, slot::go), go);
  f.Line(3);
  SetSlotOn(go, slot::color, Slot(self, slot::go_color));
  SetSlotOn(go, slot::fademusic, Slot(self, slot::mfade));
  f.Line(4);
  RValue* target = Slot(self, slot::specific_room);
  if (NotEqual(target, -4)) SetSlotOn(go, slot::go_room, target);
}

}  // namespace

void mvl_Object_o_go_nextroom_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_go_nextroom_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::go_color), 0);
  AssignReal(Slot(self, slot::mfade), 0);
  AssignReal(Slot(self, slot::specific_room), -4);
}

void mvl_Object_o_go_nextroom_Collision_72(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_go_nextroom_Collision_72");
  f.Line(1);
  Value speed;
  GetBuiltin(other, bvar::speed, speed);
  if (Equal(speed, 0) || InstanceExists(self, other, obj::o_nextroom)) return;
  SetBuiltinReal(other, bvar::speed, 0);
  StartWipe(f, self);
}

void mvl_Object_o_go_nextroom_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_go_nextroom_Collision_0");
  f.Line(1);
  if (Equal(Slot(other, slot::win), 0) && !InstanceExists(self, other, obj::o_nextroom)) {
    AssignReal(Slot(other, slot::win), 2);
    AssignReal(Slot(other, slot::hurt), 0);
    SetBuiltinReal(other, bvar::hspeed, 2);
    AssignReal(Slot(other, slot::_xscale), 1);
    StartWipe(f, self);
  }
  f.Line(5);
  if (Equal(Slot(other, slot::win), 6) && !InstanceExists(self, other, obj::o_nextroom)) StartWipe(f, self);
}
