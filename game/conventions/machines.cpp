// The time machine's arrival props: see machines.h.
#include "game/conventions/machines.h"

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

namespace game {

bool ArrivalBegin(CInstance* self, CInstance* other, int32_t arrivalSound) {
  if (Equal(GlobalSlot(gslot::warp), 0)) {
    // Alarm 0 is the one ArrivalRing re-arms, so the first ring comes 10 steps in; alarm 1 fires
    // 200 steps after that.
    SetBuiltinReal(self, bvar::alarm, 10, 0);
    SetBuiltinReal(self, bvar::alarm, 210, 1);
    SoundPs(self, other, arrivalSound, 0, 0);
    SetBuiltinReal(self, bvar::image_speed, 0.3);
    return false;
  }
  // Ready 2 ends both the ring alarm (which needs 0) and the door step (which needs 1), so neither
  // acts on a warp arrival.
  AssignReal(Slot(self, slot::ready), 2);
  return true;
}

void ArrivalAtRest(CInstance* self) {
  SetBuiltinReal(self, bvar::sprite_index, spr::s_timemachine_off);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 1);
}

void ArrivalRing(CInstance* self) {
  // Rings are made only while ready is 0; once ArrivalDoor sets 1, the alarm neither makes a ring
  // nor re-arms, so the rings stop.
  if (!Equal(Slot(self, slot::ready), 0)) return;
  InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_time_ring);
  SetBuiltinReal(self, bvar::alarm, 20, 0);
}

void ArrivalDoor(CInstance* self, CInstance* other) {
  AssignReal(Slot(self, slot::ready), 1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_timemachine_off);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 12);
  SoundPs(self, other, snd::snd_timemachine_door, 0, 0);
}

bool ArrivalDoorStep(CInstance* self) {
  if (!Equal(Slot(self, slot::ready), 1)) return false;
  SetBuiltinReal(self, bvar::sprite_index, spr::s_timemachine_off);
  // Going back 0.2 frames a step from frame 12, the door reaches frame 1 after about 55 steps.
  BuiltinAdd(self, bvar::image_index, -0.2);
  if (!LessEqual(BuiltinReal(self, bvar::image_index), 1)) return false;
  // Setting ready to 2 makes every later step fail the check at the top, so true is returned in
  // one step only.
  AssignReal(Slot(self, slot::ready), 2);
  SetBuiltinReal(self, bvar::image_speed, 0);
  return true;
}

void WreckPuff(CInstance* self) {
  // The 80-wide random spread begins 48 px left and 40 px above, so puffs centre about 8 px left
  // of the machine and level with its y.
  const double x = BuiltinReal(self, bvar::x) - 48 + IRandom(80);
  const double y = BuiltinReal(self, bvar::y) - 40 + IRandom(80);
  const int32_t puff = InstanceCreate(x, y, obj::o_explosion);
  SetBuiltinRealOn(puff, bvar::sprite_index, spr::s_poof);
  // One depth less than the machine draws the puff in front of it.
  SetBuiltinRealOn(puff, bvar::depth, BuiltinReal(self, bvar::depth) - 1);
  SetBuiltinRealOn(puff, bvar::image_speed, 0.2);
  SetBuiltinRealOn(puff, bvar::image_alpha, 0.5);
  SetBuiltinRealOn(puff, bvar::image_blend, MakeColour(51, 51, 51));
  // A negative vspeed of up to 3 makes each puff rise.
  SetBuiltinRealOn(puff, bvar::vspeed, -Random(3));
}

void WreckSmoke(CInstance* self) {
  WreckPuff(self);
  // While smoke is 0 there is one puff every 10 steps; otherwise a second puff is added and the
  // alarm comes back every 2 steps.
  if (Equal(Slot(self, slot::smoke), 0)) {
    SetBuiltinReal(self, bvar::alarm, 10, 2);
    return;
  }
  WreckPuff(self);
  SetBuiltinReal(self, bvar::alarm, 2, 2);
}

}  // namespace game
