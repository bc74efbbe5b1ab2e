// What the time machine's arrival props share: the materialising arrival
// (rings, then the door running back to its resting frame) and the smoke
// of the wreck.
#pragma once

#include <cstdint>

#include "object/instance.h"

namespace game {

// The arrival's start: a normal arrival (global warp 0) arms the rings at 10
// and the door at 210 and plays the arrival sound; a warp arrival starts at
// rest (ready 2, the machine's frame 1). True for a warp arrival, before the
// frame is set, so the caller can make its player first.
bool ArrivalBegin(CInstance* self, CInstance* other, int32_t arrivalSound);
// The resting look of a warp arrival: s_timemachine_off held at frame 1.
void ArrivalAtRest(CInstance* self);
// A ring while arriving, every 20 steps.
void ArrivalRing(CInstance* self);
// The door opens: frame 12 of s_timemachine_off and its sound.
void ArrivalDoor(CInstance* self, CInstance* other);
// One end step of the door running back; true in the end step it reaches
// frame 1 (ready 2).
bool ArrivalDoorStep(CInstance* self);
// One smoke puff of the wreck, anywhere around the machine, rising.
void WreckPuff(CInstance* self);
// The wreck's smoke alarm: a puff every 10 steps, or two every 2 steps
// once smoke is 1.
void WreckSmoke(CInstance* self);

}  // namespace game
