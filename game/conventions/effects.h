// Routines that the effect objects share.
#pragma once

#include "core/numeric.h"
#include "game/code_conventions.h"

namespace game {

// The expanding ring's create event: invisible, unscaled, white, fading in.
void RingCreate(Frame& f, CInstance* self);
// The expanding ring's step: grows by growth on both axes, fades in by 0.1
// until opaque, then out by 0.05 until gone.
void RingStep(Frame& f, CInstance* self, CInstance* other, double growth);

}  // namespace game
