// Routines that the player and the objects standing in for it share: sounds
// through sound_ps, one-shot effects, the hit boxes' hold on the player, the
// landing test on floors and the small arithmetic of `v += d`.
#pragma once

#include <cstdint>

#include "game/code_conventions.h"

namespace game {

// v += d on a game variable slot, through the value operators.
void SlotAdd(RValue* slot, double d);
// Built-in variable += d on self.
void BuiltinAdd(CInstance* self, int32_t position, double d);
// A built-in variable of self == c (false when it holds no number).
bool BuiltinEqual(CInstance* self, int32_t position, double c);

// sound_ps(sound, priority, loop).
void SoundPs(CInstance* self, CInstance* other, int32_t sound, double priority, double loop);
// audio_sound_pitch(sound, 1 + random(spread) - offset), then sound_ps(sound, priority, 0).
void SoundPitched(CInstance* self, CInstance* other, int32_t sound, double spread, double offset, double priority);
// An o_explosion at (x, y) showing sprite; its id.
int32_t CreateEffect(double x, double y, int32_t sprite);
// event_user(n) on self.
void UserEvent(CInstance* self, CInstance* other, int32_t n);

// draw_sprite_ext of the sprite's current frame at (round(x), round(y)),
// unrotated: how the player's stand-ins and bodies draw themselves.
void DrawAtRoundedPlace(CInstance* self, CInstance* other, int32_t sprite, double xscale, double yscale,
                        int32_t colour, double alpha);

// The end of a death: a blinds transition (kept in x_x) to the room held in
// the global checkpoint.
void ReturnToCheckpoint(CInstance* self);

// The test that a body coming down touches a floor (other) from above: its y
// more than 4 above the floor's y and not rising.
bool LandsOnFloor(CInstance* self, CInstance* other);

// A hit box keeps to the first o_player: its x ahead by the player's hspeed,
// its y and its facing.
void HitBoxFollowPlayer(CInstance* self);

// A touch that a text held the player through does not hurt him once he is
// let go: an attacker (other) whose hit the damage event refused while a
// text held him (win -1) keeps his id in `held_touch`, and its hits are
// refused until the two have parted; then it hurts him as ever when it
// comes back. Nothing else is refused, and nothing shows. The player counts
// the attackers that keep his id in `held_touches`.
//
// Whether other is an attacker whose touch began while he was held.
bool HeldTouch_Refuses(CInstance* self, CInstance* other);
// The damage event refused other's hit: where a text holds him, other keeps
// his id.
void HeldTouch_Keep(CInstance* self, CInstance* other);
// The player's end step: every attacker that keeps his id and no longer
// touches him lets it go.
void HeldTouch_Part(CInstance* self, CInstance* other);

}  // namespace game
