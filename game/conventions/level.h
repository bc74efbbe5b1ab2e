// Routines that several level objects share: effect puffs, the carrying of
// riders by platforms and rafts, the platforms' look, the coloured
// switches, the switch blocks and the glow of blocks in the dark.
#pragma once

#include <cstdint>

#include "game/code_conventions.h"

namespace game::level {

// An o_explosion at (x, y) showing the sprite, at the given image_speed or
// at its own; the new id.
int32_t Effect(double x, double y, int32_t sprite);
int32_t Effect(double x, double y, int32_t sprite, double imageSpeed);

// The puffs of a transformation: s_poof at (x, y) and at (x, y - 16), the
// caller's x_x holding each id in turn.
void TransformPuffs(CInstance* self, double x, double y);

// The coin sound's pitch drawn anew, uniformly from 0.95 to 1.05.
void CoinPitch(CInstance* self, CInstance* other);

// The coin blocks' begin step: one coin per bounce, made as the bounce
// starts, while the block is not used up.
void CoinBlockBeginStep(CInstance* self);

// How a platform or raft carries what stands on it, after the step's motion.
struct CarryRule {
  bool wholeWidth;  // the width is made a whole number of cells first
  bool solidTest;   // a solid ahead of the rider stops the sideways carry
  bool enemyPass;   // one walker standing on top is carried too
  bool startFall;   // a landed player starts the fall (fall 0 -> 1)
};
void CarryRiders(CInstance* self, CInstance* other, const CarryRule& rule);

// A platform's look, built from its sprite's four pieces for any width.
void DrawPlatform(CInstance* self);

// Sets a 0/1 global to the other value (its whole part); other values stay.
void FlipState(RValue* state);

// The hit action of a coloured switch: flips the state, plays the switch
// sound, readies the switch for the next hit with its own sprite and sends
// out a ring in its colour.
void SwitchHit(CInstance* self, CInstance* other, int32_t stateSlot, int32_t ownSprite, int32_t ringColour);

// A switch block: solid through an o_solid of its own while its global
// equals solidWhen, passive (mysolid -4) otherwise.
struct SwitchBlock {
  int32_t stateSlot;
  double solidWhen;
  int32_t solidSprite;
  int32_t passiveSprite;
};
void SwitchBlockCreate(CInstance* self, CInstance* other, const SwitchBlock& b);
void SwitchBlockStep(CInstance* self, CInstance* other, const SwitchBlock& b);

// Frame of s_block_glow under a block, drawn only while an o_darkness exists.
void DrawBlockGlow(CInstance* self, CInstance* other, int32_t frame);

// The walkers' draw: the current frame at the nearest whole pixel, mirrored
// by _xscale rather than image_xscale.
void DrawFacing(CInstance* self);

}  // namespace game::level
