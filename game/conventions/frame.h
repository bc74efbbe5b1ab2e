// Routines that the game's frame objects share: the system object, the HUDs,
// the room transitions, the pause and title screens and the text boxes.
#pragma once

#include "game/code_conventions.h"

namespace game {

// ---- keys and sounds ----

// keyboard_check_pressed / keyboard_check_released / keyboard_clear of the
// key code held in a global (key_A, key_start ...).
bool KeyPressed(CInstance* self, CInstance* other, int32_t keyGlobal);
bool KeyReleased(CInstance* self, CInstance* other, int32_t keyGlobal);
void KeyClear(CInstance* self, CInstance* other, int32_t keyGlobal);
// sound_ps(sound, 0, loop): the sound stopped, then played from its start.
void SoundPs(CInstance* self, CInstance* other, double sound, double loop = 0);
// event_user(n) on self.
void UserEvent(CInstance* self, CInstance* other, double n);
// audio_sound_gain(sound, gain, 0).
void SoundGain(CInstance* self, CInstance* other, const RValue* sound, double gain);
// audio_is_playing(sound).
bool SoundPlaying(CInstance* self, CInstance* other, const RValue* sound);

// ---- two-entry menus (pause and title) ----

// The menu's two animation frames of the selected entry, one every ten steps.
void MenuEndStep(CInstance* self);
// Switches the selected entry on its integer part: 0 and 1 swap, any other
// value stays.
void MenuToggle(RValue* option);

// ---- blinds (o_goroom, o_player_fall_refresh) ----

// Create steps 1 to 4: the bands, their flags and the phase.
void BlindsCreate(Frame& f, CInstance* self);
// One step of closing or opening; user event 0 does the job at full cover.
void BlindsStep(Frame& f, CInstance* self, CInstance* other);
void BlindsDraw(Frame& f, CInstance* self);

// ---- HUD (o_hud, o_hud_cutscene) ----

// special_alpha towards 0 while special_fade is above 0, else towards 1.
void HudFade(Frame& f, CInstance* self, int32_t line);
// Hearts, extra health, read prompt and coins, relative to view 0.
void HudDraw(Frame& f, CInstance* self, CInstance* other);

// ---- text pages (o_textmessage, o_intromessage) ----

// The page's length in characters.
double TextLength(CInstance* self, CInstance* other);
// Alarm 0: the text wrapped to the box, cut into its first page, shown.
void TextLayout(Frame& f, CInstance* self, CInstance* other);
// User event 0: the page is the longest start of text at most three lines high.
void TextPageCut(Frame& f, CInstance* self, CInstance* other);
// The confirm key on a shown page. A finished page plays the confirm sound
// and turns to the next page; a typing page is shown whole. Answers true
// when the last page was confirmed (the caller closes).
bool TextConfirm(Frame& f, CInstance* self, CInstance* other);
// Alarm 1's guard and sound: true when a blip sounded.
bool TextBlip(Frame& f, CInstance* self, CInstance* other);

}  // namespace game

namespace game {

// ---- small readers ----

// A colour value as draw_set_colour takes it: converted to unsigned 32 bits.
int32_t Colour(RValue* v);
// v += d, the result moved into v.
void AddReal(RValue* v, double d);

}  // namespace game
