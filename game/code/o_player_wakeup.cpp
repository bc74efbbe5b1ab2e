// o_player_wakeup: the player lying knocked out at the start of a room. Once
// the fade that brought the room in is over it blinks awake, hops up as a
// real player and walks it off to the right, looking back once.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_player_wakeup_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_wakeup_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(3);
  AssignReal(Slot(self, slot::x_x), -4);
}

// The wake-up sequence, one phase per alarm.
void mvl_Object_o_player_wakeup_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_wakeup_Alarm_0");
  RValue* ready = Slot(self, slot::ready);
  RValue* player = Slot(self, slot::x_x);
  // Blinking: the frame shown and the next delay, for ready 1 to 5.
  static const double kBlinks[][2] = {{1, 10}, {0, 6}, {1, 10}, {0, 6}, {1, 120}};
  for (int32_t phase = 1; phase <= 5; ++phase) {
    f.Line(phase);
    if (Equal(ready, phase)) {
      AssignReal(ready, phase + 1);
      SetBuiltinReal(self, bvar::image_index, kBlinks[phase - 1][0]);
      SetBuiltinReal(self, bvar::alarm, kBlinks[phase - 1][1], 0);
      return;
    }
  }
  f.Line(6);
  if (Equal(ready, 6)) {
    AssignReal(ready, 7);
    AssignReal(player, InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_player));
    const int32_t id = RValue_ToInt32(player);
    SetBuiltinRealOn(id, bvar::hspeed, 0);
    SetBuiltinRealOn(id, bvar::vspeed, -5);
    SetSlotOn(id, slot::hp, GlobalSlot(gslot::hp));
    SoundPs(self, other, snd::snd_jump, 0, 0);
    SetBuiltinReal(self, bvar::visible, 0);
    SetBuiltinReal(self, bvar::alarm, 60, 0);
    return;
  }
  // The walk of the new player: its speed and facing (kKeep leaves one as
  // it is) and the next delay, for ready 7 to 10.
  constexpr double kKeep = -99;
  static const struct {
    double speed, facing, delay;
  } kWalk[] = {{2, kKeep, 12}, {0, kKeep, 30}, {kKeep, -1, 60}, {2, 1, 16}};
  for (int32_t phase = 7; phase <= 10; ++phase) {
    f.Line(phase);
    if (!Equal(ready, phase)) continue;
    const auto& step = kWalk[phase - 7];
    AssignReal(ready, phase + 1);
    const int32_t id = RValue_ToInt32(player);
    if (step.speed != kKeep) SetBuiltinRealOn(id, bvar::hspeed, step.speed);
    if (step.facing != kKeep) SetSlotRealOn(id, slot::_xscale, step.facing);
    SetBuiltinReal(self, bvar::alarm, step.delay, 0);
    return;
  }
}

void mvl_Object_o_player_wakeup_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_wakeup_Step_0");
  f.Line(1);
  RValue* ready = Slot(self, slot::ready);
  if (Equal(ready, 0) && !InstanceExists(self, other, obj::o_goroom_fade)) {
    AssignReal(ready, 1);
    SetBuiltinReal(self, bvar::alarm, 30, 0);
  }
}
