#include "game/conventions/player.h"

#include "game/game_functions.h"
#include "game/game_ids.h"

namespace game {

void SlotAdd(RValue* slot, double d) {
  Value sum;
  // The sum is built in a temporary and then moved in, replacing whatever the slot held.
  RValue_AddDouble(sum, slot, d);
  AssignMove(slot, sum);
}

void BuiltinAdd(CInstance* self, int32_t position, double d) {
  Value v, sum;
  GetBuiltin(self, position, v);
  RValue_AddDouble(sum, v, d);
  SetBuiltin(self, position, sum);
}

bool BuiltinEqual(CInstance* self, int32_t position, double c) {
  Value v;
  GetBuiltin(self, position, v);
  return Equal(v, c);
}

void SoundPs(CInstance* self, CInstance* other, int32_t sound, double priority, double loop) {
  Value s(sound), p(priority), l(loop), r(0.0);
  CallScript(mvl_Script_sound_ps, self, other, r, {s, p, l});
}

void SoundPitched(CInstance* self, CInstance* other, int32_t sound, double spread, double offset, double priority) {
  // Random(spread) minus offset centres the pitch: spread 0.1 with offset 0.05 gives 0.95 to 1.05.
  // The pitch is set before sound_ps plays the sound.
  Value s(sound), pitch(1 + Random(spread) - offset), r(0.0);
  Call(self, other, r, bfn::audio_sound_pitch, {s, pitch});
  SoundPs(self, other, sound, priority, 0);
}

int32_t CreateEffect(double x, double y, int32_t sprite) {
  const int32_t id = InstanceCreate(x, y, obj::o_explosion);
  SetBuiltinRealOn(id, bvar::sprite_index, sprite);
  return id;
}

void UserEvent(CInstance* self, CInstance* other, int32_t n) {
  Value k(n), r(0.0);
  Call(self, other, r, bfn::event_user, {k});
}

void DrawAtRoundedPlace(CInstance* self, CInstance* other, int32_t sprite, double xscale, double yscale,
                        int32_t colour, double alpha) {
  Value x, y, rx(0.0), ry(0.0);
  GetBuiltin(self, bvar::x, x);
  GetBuiltin(self, bvar::y, y);
  // Coordinates go through the game's round function rather than C++ rounding; frame -1 draws the
  // current image_index.
  Call(self, other, rx, bfn::round, {x});
  Call(self, other, ry, bfn::round, {y});
  DrawSpriteExt(self, sprite, -1, Real(rx), Real(ry), xscale, yscale, 0, colour, alpha);
}

void ReturnToCheckpoint(CInstance* self) {
  RValue* transition = Slot(self, slot::x_x);
  AssignReal(transition, InstanceCreate(0, 0, obj::o_goroom));
  // The o_goroom id is stored in x_x first and then read back as an integer to give that instance
  // its target room.
  SetSlotOn(RValue_ToInt32(transition), slot::myroom, GlobalSlot(gslot::checkpoint));
}

bool LandsOnFloor(CInstance* self, CInstance* other) {
  Value y, floorY, top, vspeed;
  GetBuiltin(self, bvar::y, y);
  GetBuiltin(other, bvar::y, floorY);
  RValue_SubtractDouble(top, floorY, 4);
  // The body must be strictly more than 4 px above the floor: with a floor at y 100, y 95.9 passes
  // and y 96 fails.
  if (Compare(y, top) >= 0) return false;
  GetBuiltin(self, bvar::vspeed, vspeed);
  return GreaterEqual(vspeed, 0);
}

void HitBoxFollowPlayer(CInstance* self) {
  Value px, ph, py, pscale, x;
  GetBuiltinOn(obj::o_player, bvar::x, px);
  GetBuiltinOn(obj::o_player, bvar::hspeed, ph);
  // Adding the player's hspeed places the box where the player will be after this step's motion.
  RValue_Add(x, px, ph);
  SetBuiltin(self, bvar::x, x);
  GetBuiltinOn(obj::o_player, bvar::y, py);
  SetBuiltin(self, bvar::y, py);
  GetSlotOn(obj::o_player, slot::_xscale, pscale);
  SetBuiltin(self, bvar::image_xscale, pscale);
}

namespace {

// Whether other is an instance besides the player: an attacker, not the
// player's own fall or key.
bool Attacker(CInstance* self, CInstance* other) {
  // Excludes a null other, the player itself and any id that no longer names a live instance.
  return other != nullptr && other != self && InstanceExists(self, other, other->id);
}

// The player's count of attackers that keep his id: 0 until the first.
double HeldTouches(const RValue* count) { return RValue_Kind(count) == VALUE_REAL ? count->val : 0; }

}  // namespace

bool HeldTouch_Refuses(CInstance* self, CInstance* other) {
  return Attacker(self, other) && Equal(Slot(other, slot::held_touch), self->id);
}

void HeldTouch_Keep(CInstance* self, CInstance* other) {
  // Marks are made only while a text holds the player (win -1); the check below stops an attacker
  // that already holds the id from being counted twice.
  if (!Attacker(self, other) || !Equal(Slot(self, slot::win), -1)) return;
  RValue* kept = Slot(other, slot::held_touch);
  if (Equal(kept, self->id)) return;
  AssignReal(kept, self->id);
  RValue* count = Slot(self, slot::held_touches);
  AssignReal(count, HeldTouches(count) + 1);
}

void HeldTouch_Part(CInstance* self, CInstance* other) {
  RValue* count = Slot(self, slot::held_touches);
  // With nothing counted, the loop over every instance is skipped.
  if (HeldTouches(count) <= 0) return;
  const double me = self->id;
  // The player's id and bounding box are read before the loop, because inside the with-loop self
  // is rebound to each instance in turn.
  const double left = BuiltinReal(self, bvar::bbox_left), top = BuiltinReal(self, bvar::bbox_top);
  const double right = BuiltinReal(self, bvar::bbox_right), bottom = BuiltinReal(self, bvar::bbox_bottom);
  double kept = 0;
  constexpr int32_t kAll = -3, kNoone = -4;
  for (WithLoop w(&self, &other, kAll); w.Next();) {
    RValue* mark = Slot(self, slot::held_touch);
    if (!Equal(mark, me)) continue;
    // The player's box is tested against the current instance; noone (-4) means the two have
    // parted, so the mark is cleared to 0.
    if (CollisionRectangle(self, other, left, top, right, bottom, self->id, false, false) == kNoone)
      AssignReal(mark, 0);
    else
      ++kept;
  }
  // The count is rebuilt from the marks that are still held, so it always matches them after this
  // step.
  AssignReal(count, kept);
}

}  // namespace game
