// The story's shared routines: see story.h.
#include "game/conventions/story.h"

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

namespace game {

int32_t OpenTextBox(const char* text, const char* name) {
  const int32_t box = InstanceCreate(0, 0, obj::o_textmessage);
  // A null text or name is skipped, and the box keeps the value its own creation gave that
  // variable.
  if (text != nullptr) SetSlotStringOn(box, slot::varmsg, text);
  if (name != nullptr) SetSlotStringOn(box, slot::name, name);
  return box;
}

int32_t OpenTextBox(const RValue* text, const RValue* name) {
  const int32_t box = InstanceCreate(0, 0, obj::o_textmessage);
  // This form passes the values on unchanged, so a caller can give a number or a string.
  if (text != nullptr) SetSlotOn(box, slot::varmsg, text);
  if (name != nullptr) SetSlotOn(box, slot::name, name);
  return box;
}

// This tests the object index, so any open text box counts, not one particular box.
bool TextBoxOpen(CInstance* self, CInstance* other) { return InstanceExists(self, other, obj::o_textmessage); }

void HoldHero(CInstance* hero, double win) {
  // Without an instance, the hold goes through the o_player object rather than through a single
  // instance.
  if (hero == nullptr) {
    SetSlotRealOn(obj::o_player, slot::win, win);
    SetSlotRealOn(obj::o_player, slot::_add, 0);
    SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
    return;
  }
  AssignReal(Slot(hero, slot::win), win);
  AssignReal(Slot(hero, slot::_add), 0);
  SetBuiltinReal(hero, bvar::hspeed, 0);
}

void SetPlayerWin(double w) {
  // Unlike HoldHero, this leaves hspeed untouched, so the player keeps moving.
  SetSlotRealOn(obj::o_player, slot::win, w);
  SetSlotRealOn(obj::o_player, slot::_add, 0);
}

bool ReadTrigger(CInstance* self, CInstance* other, int32_t phaseSlot) {
  // Checks run in order: the key first, then this readable's phase, then other's gravity; gravity
  // 0 is the on-the-ground test.
  if (!KeyPressed(self, other, gslot::key_up)) return false;
  if (!Equal(Slot(self, phaseSlot), 0)) return false;
  Value gravity;
  GetBuiltin(other, bvar::gravity, gravity);
  return Equal(gravity, 0);
}

bool SoundPlaying(CInstance* self, CInstance* other, int32_t sound) {
  Value r(0.0), s(sound);
  Call(self, other, r, bfn::audio_is_playing, {s});
  // The call's result is reduced to a bool through Truth.
  return Truth(r);
}

void StopSound(CInstance* self, CInstance* other, int32_t sound) {
  Value r(0.0), s(sound);
  Call(self, other, r, bfn::audio_stop_sound, {s});
}

void SoundGain(CInstance* self, CInstance* other, int32_t sound, double gain, double ms) {
  Value r(0.0), s(sound), g(gain), t(ms);
  Call(self, other, r, bfn::audio_sound_gain, {s, g, t});
}

void SoundPitch(CInstance* self, CInstance* other, int32_t sound, double pitch) {
  Value r(0.0), s(sound), p(pitch);
  Call(self, other, r, bfn::audio_sound_pitch, {s, p});
}

void StopAllMusic(CInstance* self, CInstance* other) {
  Value r(0.0);
  CallScript(mvl_Script_stop_music, self, other, r, {});
}

double SlotRealOn(int32_t target, int32_t n) {
  Value v;
  GetSlotOn(target, n, v);
  return Real(v);
}

void SetSlotStringOn(int32_t target, int32_t n, const char* text) {
  Value v;
  AssignString(v, text);
  SetSlotOn(target, n, v);
}

// The sound is stored as a number in the global music variable.
void RoomMusic(double sound) { AssignReal(GlobalSlot(gslot::music), sound); }

void RoomSwitchesOff() {
  AssignReal(GlobalSlot(gslot::switch_green), 0);
  AssignReal(GlobalSlot(gslot::switch_blue), 0);
  AssignReal(GlobalSlot(gslot::switch_red), 0);
}

void RoomGrant(int32_t globalSlot) { AssignReal(GlobalSlot(globalSlot), 1); }

void RoomCheckpoint(CInstance* self) {
  Value r;
  GetBuiltin(self, bvar::room, r);
  // The current room is copied into the checkpoint, which ReturnToCheckpoint later reads as the
  // room to go back to.
  AssignCopy(GlobalSlot(gslot::checkpoint), r);
}

void PlacedWalkIn(CInstance* self) {
  // Win 2 is also the default hold used by HoldHero.
  AssignReal(Slot(self, slot::win), 2);
  SetBuiltinReal(self, bvar::hspeed, 2);
}

void SetText(CInstance* self, const char* text, const char* name) {
  AssignString(Slot(self, slot::msg), text);
  if (name != nullptr) AssignString(Slot(self, slot::name), name);
}

// ElementForWrite yields a writable cell i of the array held in slot n.
void SetCell(CInstance* self, int32_t n, int32_t i, double d) { AssignReal(ElementForWrite(Slot(self, n), i), d); }

}  // namespace game

namespace game {

void StoryFadeIn(CInstance* self) {
  RValue* step = Slot(self, slot::step);
  RValue* alpha = Slot(self, slot::alpha);
  // Alpha rises only while step is 0; it is clamped to exactly 1 and step becomes 1, so from 0 the
  // fade takes about 100 steps.
  if (!Equal(step, 0)) return;
  AssignReal(alpha, Real(alpha) + 0.01);
  if (GreaterEqual(alpha, 1)) {
    AssignReal(alpha, 1);
    AssignReal(step, 1);
  }
}

void StoryDrawCentred(CInstance* self, CInstance* other, int32_t font, int32_t colour, double alpha, RValue* text) {
  DrawSetFont(font);
  DrawSetColour(colour);
  // Alignment 1 on both axes centres the text on (cx, cy); both are set back to 0 afterwards so
  // later text draws from its top-left corner.
  DrawSetHAlign(1);
  DrawSetVAlign(1);
  DrawSetAlpha(alpha);
  // The centre is half the room's size; a 426 px wide room gives cx 213.
  Value r(0.0), cx(BuiltinReal(self, bvar::room_width) * 0.5), cy(BuiltinReal(self, bvar::room_height) * 0.5);
  Call(self, other, r, bfn::draw_text, {cx, cy, text});
  DrawSetHAlign(0);
  DrawSetVAlign(0);
}

void PlaceBehindHero(CInstance* self, CInstance* other) {
  // With no player the position is left unchanged.
  if (!InstanceExists(self, other, obj::o_player)) return;
  // The place is 320 px to the left of the player, at the same y.
  SetBuiltinReal(self, bvar::x, BuiltinRealOn(obj::o_player, bvar::x) - 320);
  SetBuiltinReal(self, bvar::y, BuiltinRealOn(obj::o_player, bvar::y));
}

}  // namespace game

namespace game {

// The near layer defaults to bg_trees_close.
void DreamParallax(CInstance* self) { DreamParallax(self, bg::bg_trees_close); }

void DreamParallax(CInstance* self, int32_t nearLayer) {
  // Extra layers: background, tiled vertically, x, y.
  const struct {
    int32_t layer;
    int32_t background;
    double vtiled;
    double x;
    double y;
  } kExtra[] = {{8, bg::bg_lake, 0, 0, 144}, {9, nearLayer, 1, 0, 0}};
  for (const auto& e : kExtra) {
    SetCell(self, slot::xtra_index, e.layer, e.background);
    SetCell(self, slot::xtra_vtiled, e.layer, e.vtiled);
    SetCell(self, slot::xtra_x, e.layer, e.x);
    SetCell(self, slot::xtra_y, e.layer, e.y);
    SetCell(self, slot::ignore, e.layer, 0);
    SetCell(self, slot::blend, e.layer, 0);
  }
  // Sets extend to 2.
  AssignReal(Slot(self, slot::extend), 2);
  // The last argument picks the background, so backgrounds 2 and 6 drift left by 0.1 px a step.
  SetBuiltinReal(self, bvar::background_hspeed, -0.1, 2);
  SetBuiltinReal(self, bvar::background_hspeed, -0.1, 6);
  static constexpr struct {
    int32_t layer;
    double factor;
  } kScroll[] = {{1, 1}, {2, 0.9}, {3, 0.75}, {5, 1}, {6, 0.9}, {7, 0.75}, {9, 0.5}};
  for (const auto& s : kScroll) SetCell(self, slot::bg_p, s.layer, s.factor);
}

void DestroyUnlessZero(CInstance* self, CInstance* other, int32_t globalSlot) {
  // Only a global equal to 0 keeps the instance.
  if (!Equal(GlobalSlot(globalSlot), 0)) InstanceDestroy(self, other);
}

void CaveExitLight(CInstance* self) {
  static constexpr struct {
    int32_t slot;
    double value;
  } kCorner[] = {{slot::hasexit, 1},   {slot::out_x1, 426}, {slot::out_y1, 144}, {slot::out_x2, 272},
                 {slot::out_y2, 240}, {slot::out_x3, 426}, {slot::out_y3, 240}};
  for (const auto& c : kCorner) AssignReal(Slot(self, c.slot), c.value);
}

void TownForegroundFog(CInstance* self) {
  // Background 2 drifts right at 0.5 px a step, layers 0 and 1 are ignored, and layer 2 is drawn
  // at alpha 0.7.
  SetBuiltinReal(self, bvar::background_hspeed, 0.5, 2);
  SetCell(self, slot::ignore, 0, 1);
  SetCell(self, slot::ignore, 1, 1);
  SetCell(self, slot::alpha, 2, 0.7);
}

}  // namespace game

namespace game {

void SetMaker(CInstance* self, double myspeed, double timing) {
  // SetMaker stores speed and interval only; SetSpawner below adds a direction.
  AssignReal(Slot(self, slot::myspeed), myspeed);
  AssignReal(Slot(self, slot::timing), timing);
}

void SetSpawner(CInstance* self, double myspeed, double mydirection, double timing) {
  AssignReal(Slot(self, slot::myspeed), myspeed);
  AssignReal(Slot(self, slot::mydirection), mydirection);
  AssignReal(Slot(self, slot::timing), timing);
}

void SetOrbit(CInstance* self, double radius, double turnSpeed) {
  AssignReal(Slot(self, slot::radius), radius);
  AssignReal(Slot(self, slot::turn_speed), turnSpeed);
}

void ForestBackLayers(CInstance* self) {
  // The scroll factor drops by 0.1 for each layer further back, and layer 5 is ignored here.
  SetCell(self, slot::bg_p, 1, 0.7);
  SetCell(self, slot::bg_p, 2, 0.6);
  SetCell(self, slot::bg_p, 3, 0.5);
  SetCell(self, slot::bg_p, 4, 0.4);
  SetCell(self, slot::ignore, 5, 1);
}

void ForestFog(CInstance* self) {
  SetBuiltinReal(self, bvar::background_hspeed, 0.5, 5);
  // Layers 0 to 4 are ignored, so only the fog on layer 5 draws; its factor of -0.5 scrolls it
  // against the view.
  for (int32_t i = 0; i <= 4; ++i) SetCell(self, slot::ignore, i, 1);
  SetCell(self, slot::alpha, 5, 0.5);
  SetCell(self, slot::blend, 5, 0);
  SetCell(self, slot::bg_p, 5, -0.5);
}

void SnowfieldLayers(CInstance* self) {
  SetCell(self, slot::bg_p, 1, 0.7);
  SetCell(self, slot::bg_p, 2, 0.6);
  SetCell(self, slot::bg_p, 3, 0.5);
}

void OtherSideLayers(CInstance* self) {
  SetCell(self, slot::bg_p, 1, 0.7);
  SetCell(self, slot::bg_p, 2, 0.6);
  SetCell(self, slot::bg_p, 3, 0.5);
  SetCell(self, slot::blend, 2, 1);
  SetCell(self, slot::blend, 3, 1);
  SetCell(self, slot::ignore, 4, 1);
}

void OtherSideFog(CInstance* self, bool flying) {
  // While flying, layers 1 to 4 stream left at 0.2, 0.3, 0.4 and 1 px a step and layer 0 is left
  // still; otherwise only layer 4 drifts, at 0.25.
  if (flying) {
    SetBuiltinReal(self, bvar::background_hspeed, -0.2, 1);
    SetBuiltinReal(self, bvar::background_hspeed, -0.3, 2);
    SetBuiltinReal(self, bvar::background_hspeed, -0.4, 3);
    SetBuiltinReal(self, bvar::background_hspeed, -1, 4);
  } else {
    SetBuiltinReal(self, bvar::background_hspeed, -0.25, 4);
  }
  // Layers 0 to 3 are ignored, so only layer 4, the fog, draws in front.
  for (int32_t i = 0; i <= 3; ++i) SetCell(self, slot::ignore, i, 1);
  SetCell(self, slot::alpha, 4, 0.4);
  SetCell(self, slot::blend, 4, 0);
  SetCell(self, slot::bg_p, 4, 0.5);
}

}  // namespace game
