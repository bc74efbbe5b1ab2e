// o_door: pressing up in front of it opens it and wipes to its room; the
// door copies its warp into the global, so the next room can place the
// player beside the door it came through.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_door_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_door_Create_0");
  f.Line(1);
  // myroom -1 means no destination, and useable stays 0 until alarm 0 fires after 4 steps.
  AssignReal(Slot(self, slot::myroom), -1);
  AssignReal(Slot(self, slot::useable), 0);
  SetBuiltinReal(self, bvar::alarm, 4, 0);
  AssignReal(Slot(self, slot::warp), 0);
}

void mvl_Object_o_door_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_door_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::useable), 1);
}

void mvl_Object_o_door_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_door_Collision_0");
  static RValue kZero = Const(0);
  static RValue kOpen = Const(snd::snd_door_open);
  Value r(0.0);
  f.Line(1);
  // The door opens only when useable, on a key_up press, with a destination, and while no
  // o_nextroom exists, so a second press during the wipe is ignored.
  if (!Equal(Slot(self, slot::useable), 1)) return;
  Call(self, other, r, bfn::keyboard_check_pressed, {GlobalSlot(gslot::key_up)});
  if (!Truth(r)) return;
  if (Equal(Slot(self, slot::myroom), -1) || InstanceExists(self, other, obj::o_nextroom)) return;
  f.Line(2);
  const int32_t go = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_nextroom);
  AssignReal(Slot(self, slot::go), go);
  SetSlotOn(go, slot::go_room, Slot(self, slot::myroom));
  f.Line(3);
  // The touching instance is held in place: win 2, _add 0 and no horizontal speed.
  AssignReal(Slot(other, slot::win), 2);
  AssignReal(Slot(other, slot::_add), 0);
  SetBuiltinReal(other, bvar::hspeed, 0);
  f.Line(4);
  // Only the door that is used copies its warp to the global, and the global door flag is set to 1
  // for the next room.
  AssignCopy(GlobalSlot(gslot::warp), Slot(self, slot::warp));
  AssignReal(GlobalSlot(gslot::door), 1);
  f.Line(5);
  // The door stops on frame 1 for the wipe; Other_4 puts it back on frame 0.
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 1);
  f.Line(6);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kOpen, &kZero, &kZero});
}

void mvl_Object_o_door_Other_4(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_door_Other_4");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 0);
}
