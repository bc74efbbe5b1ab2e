// What the story's objects and the rooms' creation code share: opening a
// text box and waiting for it, holding the hero, the readables' trigger,
// sounds through sound_ps, and the straight assignments of room code.
#pragma once

#include <cstdint>

#include "core/value.h"
#include "object/instance.h"

namespace game {

// A new text box at (0, 0) with its text and, when name is given, its
// speaker; the box's id.
int32_t OpenTextBox(const char* text, const char* name = nullptr);
int32_t OpenTextBox(const RValue* text, const RValue* name);
// True while any text box exists.
bool TextBoxOpen(CInstance* self, CInstance* other);

// The hero (an instance, or the o_player object when hero is null) locked
// with win, its carry-over cleared and its walk stopped.
void HoldHero(CInstance* hero, double win = 2);
// win := w and _add := 0 on every o_player.
void SetPlayerWin(double w);

// A readable's trigger: the up key went down in this step, its phase slot
// is the number 0 and the hero (other) stands on the ground (gravity 0).
bool ReadTrigger(CInstance* self, CInstance* other, int32_t phaseSlot);

// audio_is_playing(sound).
bool SoundPlaying(CInstance* self, CInstance* other, int32_t sound);
void StopSound(CInstance* self, CInstance* other, int32_t sound);
void SoundGain(CInstance* self, CInstance* other, int32_t sound, double gain, double ms);
void SoundPitch(CInstance* self, CInstance* other, int32_t sound, double pitch);
// stop_music(): every track stops.
void StopAllMusic(CInstance* self, CInstance* other);

// Number and string variables of another instance or object.
double SlotRealOn(int32_t target, int32_t n);
void SetSlotStringOn(int32_t target, int32_t n, const char* text);

// Room code: global music, the three switches reset, a power granted,
// the checkpoint at this room.
void RoomMusic(double sound);
void RoomSwitchesOff();
void RoomGrant(int32_t globalSlot);
void RoomCheckpoint(CInstance* self);

// The walk-in of a placed player: win 2, hspeed 2.
void PlacedWalkIn(CInstance* self);
// A readable's text (msg) and, when given, its speaker.
void SetText(CInstance* self, const char* text, const char* name = nullptr);
// A cell of an instance array variable: v[i] := d.
void SetCell(CInstance* self, int32_t n, int32_t i, double d);

}  // namespace game

namespace game {
// The text screens' fade-in: alpha +0.01 a step while step is 0; at 1 it
// holds and step becomes 1.
void StoryFadeIn(CInstance* self);
// A text drawn centred on the room in font, colour and alpha; the alignment
// is left and top again afterwards, colour and alpha stay as set.
void StoryDrawCentred(CInstance* self, CInstance* other, int32_t font, int32_t colour, double alpha, RValue* text);
// The first o_player placed 320 px behind the hero at its height (the
// entity's start in the dark rooms); nothing without a hero.
void PlaceBehindHero(CInstance* self, CInstance* other);
}  // namespace game

namespace game {
// The dream rooms' parallax: the lake (layer 8) and a near layer (layer 9:
// the near trees, or in the memories the alternate dream layer) as extra
// layers, the drift of backgrounds 2 and 6, the scroll factors.
void DreamParallax(CInstance* self);
void DreamParallax(CInstance* self, int32_t nearLayer);
// instance_destroy() unless the global is the number 0 (a flag that is not a
// number counts as set).
void DestroyUnlessZero(CInstance* self, CInstance* other, int32_t globalSlot);
// The caves' lit exit: a triangle cut out of the darkness in the lower right
// corner of a 426 px room.
void CaveExitLight(CInstance* self);
// The town's foreground fog (background 2, drifting right, in front at
// alpha 0.7 and scrolling against the view); the other layers left out.
void TownForegroundFog(CInstance* self);
}  // namespace game

namespace game {
// Room code's tuning of the spawners: a walker maker's speed and interval;
// a flyer maker's speed, direction and interval.
void SetMaker(CInstance* self, double myspeed, double timing);
void SetSpawner(CInstance* self, double myspeed, double mydirection, double timing);
// A circling hazard's radius and turn per step.
void SetOrbit(CInstance* self, double radius, double turnSpeed);
// The parallax settings several late rooms share, on their o_parallax or
// o_parallax_foreground (self):
// the forest's back layers: 1 to 4 at 0.7 down to 0.4, the fog (5) left to
// the foreground;
void ForestBackLayers(CInstance* self);
// the forest's fog alone in front at alpha 0.5, drifting right;
void ForestFog(CInstance* self);
// the snowfield's layers 1 to 3 at 0.7, 0.6 and 0.5;
void SnowfieldLayers(CInstance* self);
// the other dimension's back layers: 1 to 3 at 0.7 down to 0.5, 2 and 3
// additive, the fog (4) left to the foreground;
void OtherSideLayers(CInstance* self);
// its fog alone in front at alpha 0.4, drifting left; while flying every
// layer but the sky streams left, the nearer the faster.
void OtherSideFog(CInstance* self, bool flying);
}  // namespace game
