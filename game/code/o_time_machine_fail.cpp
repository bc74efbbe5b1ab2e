// o_time_machine_fail: the time machine landing in the ruined town. It
// materialises like a good landing, opens its door and blows up, throwing
// the hero out; the wreck pours out smoke from then on.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Create zeroes ready and smoke, and sets alarm 2 to start WreckSmoke after 60 steps. When
// ArrivalBegin returns true, the machine is put straight to rest by ArrivalAtRest.
void mvl_Object_o_time_machine_fail_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_fail_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::smoke), 0);
  SetBuiltinReal(self, bvar::alarm, 60, 2);
  f.Line(2);
  if (ArrivalBegin(self, other, snd::snd_timetravel_fail)) {
    f.Line(3);
    ArrivalAtRest(self);
  }
}

void mvl_Object_o_time_machine_fail_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_fail_Alarm_0");
  f.Line(1);
  ArrivalRing(self);
}

void mvl_Object_o_time_machine_fail_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_fail_Alarm_1");
  f.Line(1);
  ArrivalDoor(self, other);
}

void mvl_Object_o_time_machine_fail_Alarm_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_fail_Alarm_2");
  f.Line(1);
  WreckSmoke(self);
}

void mvl_Object_o_time_machine_fail_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_fail_Step_2");
  f.Line(1);
  // On the step ArrivalDoorStep reports true, the machine blows up. It plays the big explosion
  // sound, spawns a big blast animating at 0.4, sets smoke to 1, and ejects the player 17 px below
  // the machine.
  if (ArrivalDoorStep(self)) {
    const double x = BuiltinReal(self, bvar::x), y = BuiltinReal(self, bvar::y);
    SoundPs(self, other, snd::snd_explosion_big, 0, 0);
    const int32_t blast = InstanceCreate(x, y, obj::o_explosion);
    SetBuiltinRealOn(blast, bvar::sprite_index, spr::s_explosion_big);
    SetBuiltinRealOn(blast, bvar::image_speed, 0.4);
    AssignReal(Slot(self, slot::smoke), 1);
    InstanceCreate(x, y + 17, obj::o_player_eject);
  }
  f.Line(2);
  // The damaged sprite is set on every step while ready is 2.
  if (Equal(Slot(self, slot::ready), 2)) SetBuiltinReal(self, bvar::sprite_index, spr::s_timemachine_damaged);
}
