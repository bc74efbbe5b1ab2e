// Routines the bosses and the shadow entities share: their black smoke, the
// show of a sword hit, the hand-over of damage to the player, chasing by
// move_towards_point and the puffs of their death sequences.
#pragma once

#include <cstdint>

#include "game/code_conventions.h"

namespace game {

// ---- places and motion ----

double Boss_X(CInstance* i);
double Boss_Y(CInstance* i);
// point_distance from self to (x, y).
double Boss_Distance(CInstance* self, CInstance* other, double x, double y);
// point_distance from self to the first o_player (the caller has seen one).
double Boss_PlayerDistance(CInstance* self, CInstance* other);
// move_towards_point(x, y, speed).
void Boss_MoveTowards(CInstance* self, CInstance* other, double x, double y, double speed);
// move_towards_point towards the first o_player's (x, y).
void Boss_MoveTowardsPlayer(CInstance* self, CInstance* other, double speed);

// ---- smoke and puffs ----

// A new o_evil_entity_smoke at (x, y) as its own Create leaves it; its id.
int32_t Boss_Smoke(double x, double y);
// One at (x, y) drawn just behind self (depth + 1).
int32_t Boss_SmokeBehind(CInstance* self, double x, double y);
// An o_explosion showing s_poof at (x + irandom(64) - 32, y + irandom(64) - 32),
// the y offset drawn first, at the given animation speed; its id.
int32_t Boss_PuffNear(double x, double y, double imageSpeed);
// An o_explosion showing sprite anywhere in the room (irandom of the room's
// height drawn before irandom of its width); its id.
int32_t Boss_PuffInRoom(CInstance* self, int32_t sprite, double imageSpeed);

// ---- hits ----

// The show of a sword hit at self: a slash mark 16 pixels towards the side
// the hit came from, a puff drifting on at push, 16 to 24 small puffs of
// smoke sprayed within 30 degrees of the push's direction, and the sound.
void Boss_HitShow(CInstance* self, CInstance* other, double push, int32_t sound);
// The damage hand-over: target's `damage` := amount, then its user event 0
// with it as self (target: the o_player object or a player's id).
void Boss_HandDamage(CInstance* self, CInstance* other, int32_t target, double amount);
// with (target) event_user(n).
void Boss_UserEventOn(CInstance* self, CInstance* other, int32_t target, int32_t n);
// The bullets' burst (their user event 0): x_x := a puff of s_poof at
// image_speed 0.25 where the bullet is, and the bullet is destroyed.
void Boss_BulletBurst(Frame& f, CInstance* self, CInstance* other);
// The debug hit: the T key held while the global DEBUG is on.
bool Boss_DebugHit();

// ---- drawing ----

// The entities' tremble: offsets of up to one pixel each way, random(2) - 1,
// the vertical one drawn first.
void Boss_Tremble(double* dx, double* dy);
// A black veil over the whole room at the given alpha; alpha 1 after.
void Boss_DrawVeil(CInstance* self, double alpha);

}  // namespace game
