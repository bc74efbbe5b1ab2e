// Routines the enemies share: the walkers' movement, landing and drawing,
// the hits they take and give, and the defeated body they leave. Each takes
// the calling event's frame, so an error names the event that ran it.
#pragma once

#include <cstdint>

#include "game/code_conventions.h"

namespace game {

// ---- looks ----

// The rooms of the past, where the walkers, flyers and bullets wear their
// old look.
bool Enemy_InPastRoom(CInstance* self);
// The squashed body of a plodkin (walking or flying): the scary one when
// its `scary` is set.
int32_t Enemy_PlodkinBody(CInstance* self);

// The plodkin's looks by room, walking or flying: the scary look in the
// town, the old look in the rooms of the past, with `scary` set to match.
void Enemy_RoomLook(Frame& f, CInstance* self, int32_t scarySprite, int32_t pastSprite);
// Stops every motion of a frozen enemy: hspeed, gravity and vspeed to 0.
void Enemy_Halt(CInstance* self);

// ---- the shared events ----

// User event 15 of the movers: the sprite at the nearest whole pixel,
// mirrored by `_xscale` rather than by `image_xscale`.
void Enemy_DrawRoutine(Frame& f, CInstance* self, CInstance* other);
// Their Draw: runs the object's own user event 15.
void Enemy_DrawEvent(Frame& f, CInstance* self, CInstance* other);
// Outside room: gone once more than 16 pixels below the room.
void Enemy_OutsideRoomRemoval(Frame& f, CInstance* self, CInstance* other);

// ---- walkers ----

// Create of both walkers up to the walking direction: image_speed as given;
// the plodkin's `scary` flag is cleared where hasScary.
void Walker_Create(Frame& f, CInstance* self, CInstance* other, double imageSpeed, bool hasScary);
void Walker_Step(Frame& f, CInstance* self, CInstance* other);
void Walker_EndStep(Frame& f, CInstance* self, double imageSpeed);
// Collision with a floor (other): settles on it when coming down from above.
void Walker_Landing(Frame& f, CInstance* self, CInstance* other);

// ---- spawners ----

// Create after the spawner's own settings: the first spawn in `timing`
// steps, not frozen, out of the water.
void Spawner_Start(Frame& f, CInstance* self, CInstance* other);
// Under water when lower than 8 pixels above the surface.
void Spawner_WaterTest(Frame& f, CInstance* self, CInstance* other);
// xxx = a new instance of the object at the spawner, behind the main tiles.
int32_t Spawner_Make(CInstance* self, int32_t object);
// Step of both spawners: frozen for good once the player's death has begun.
void Spawner_Step(Frame& f, CInstance* self, CInstance* other);

// ---- hits ----

// What a defeat leaves and where its puff goes.
struct DefeatLook {
  int32_t bodySprite;
  bool givesWater;   // the body takes the enemy's `in_water`
  bool puffAtSelf;   // the block's and tail spin's smack puff at the enemy's (x, y),
                     // not at the top edge of what hit it
};

// The contact-damage routine: the player (other) takes the enemy's `damage`
// and runs its damage handler.
void Enemy_ContactDamage(Frame& f, CInstance* self, CInstance* other);
// Whether the player (other) was more than 16 pixels above the enemy one
// move earlier.
bool Enemy_StompTest(CInstance* self, CInstance* other);
// The stomp: bounces the player (other) and replaces the enemy by a squashed
// body with the look's sprite, or (leaveWalker) by a new walking plodkin.
void Enemy_Stomp(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look, bool leaveWalker);
// Knocked by a block (other) moving up (or, for risingBlock false, down).
void Enemy_BlockDefeat(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look, bool risingBlock);
void Enemy_TailSpinDefeat(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look);
// The push of a sword hit box (other): 4 or -4, away from a standing slash
// or along a flying beam.
double Enemy_SwordPush(CInstance* self, CInstance* other);
void Enemy_SwordDefeat(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look);
// with (other) event_user(0): the player's damage handler, or a hit box's
// own reaction to its hit.
void Enemy_OtherUserEvent0(CInstance* self, CInstance* other);

// ---- plants ----

// The two plants run one code but for the sense of their movement: out of
// the pipe is up (-1) for o_plant and down (1) for o_plant_down.
void Plant_Create(Frame& f, CInstance* self);
void Plant_Alarm0(Frame& f, CInstance* self, CInstance* other);
void Plant_Step(Frame& f, CInstance* self, CInstance* other, double outwards);
// The sword sends the head flying; the tail spin leaves a puff.
void Plant_SwordHit(Frame& f, CInstance* self, CInstance* other);
void Plant_TailSpinHit(Frame& f, CInstance* self, CInstance* other);

// ---- effects ----

// An o_explosion at (x, y) with its sprite (and animation speed); returns its id.
int32_t Enemy_Puff(double x, double y, int32_t sprite);
int32_t Enemy_Puff(double x, double y, int32_t sprite, double imageSpeed);
// The y of the first water surface; false when the room has none.
bool Enemy_WaterSurface(CInstance* self, CInstance* other, double* surface);

}  // namespace game
