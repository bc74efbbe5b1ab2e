// The motion and path built-ins: they move the calling instance or change
// its motion, and measure distances from its bounding box.
#include <cmath>
#include <cstdint>

#include "core/value_convert.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/random.h"
#include "world/builtins/builtins_game_internal.h"
#include "world/collision/collision.h"
#include "world/collision/commands_collision.h"
#include "world/rooms/instance_iterator.h"
#include "world/rooms/room.h"

namespace {

// Result of distance_to_object when no other instance qualifies, and the starting value its search
// must beat.
constexpr double kFarAway = 1000000.0;

// Recomputes the bounding box only when it is flagged dirty, so the bbox fields read afterwards
// match the instance's current position and sprite.
void UpdateBox(CInstance* i) {
  if (i->bboxDirty) Collision_ComputeBox(i, true);
}

// A random whole offset in [0, range); an empty range gives no offset, as
// the random source needs a positive bound.
int64_t RandomOffset(int64_t range) {
  if (range <= 0) return 0;
  // Ranges wider than int32 are capped so the narrowing cast cannot wrap to a negative bound;
  // offsets then cover only the lower part of such a range.
  if (range > INT32_MAX) range = INT32_MAX;
  return int64_t(Random_Int(int32_t(range)));
}

// Rounds down to a multiple of snap with floor, so negatives move further down: v = -5, snap = 4
// gives floor(-1.25) = -2, then -8. A snap of zero or less leaves v unchanged.
int64_t SnapDown(int64_t v, int32_t snap) {
  if (snap <= 0) return v;
  return int64_t(std::floor(double(v) / double(snap))) * snap;
}

}  // namespace

// True when v lies 0.001 or more from the nearest multiple of snap. For example, v = 33 and snap =
// 16 give rint(2.0625) = 2, and 33 - 32 = 1, so v is off the grid. A snap of zero or less never
// counts as off.
bool OffSnap(double v, double snap) { return snap > 0 && std::fabs(v - std::rint(v / snap) * snap) >= 0.001; }

// A null instance is never snapped; otherwise both coordinates must sit on their grids.
bool Command_PlaceSnapped(CInstance* self, double hsnap, double vsnap) {
  return self && !OffSnap(self->x, hsnap) && !OffSnap(self->y, vsnap);
}

// Draws up to tries random snapped positions and moves to the first one where Command_PlaceFree
// succeeds. If every try fails, the instance stays where it is.
void Command_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries) {
  if (!self || !Run_Room) return;
  // Without a mask sprite, the origin may land anywhere in the room rectangle.
  int64_t xmin = 0, xmax = Run_Room->width, ymin = 0, ymax = Run_Room->height;
  if (Collision_MaskSprite(self)) {
    UpdateBox(self);
    // The whole box stays inside the room.
    xmin = Collision_Round(double(self->x) - self->bbox_left);
    xmax = Collision_Round(double(Run_Room->width) + self->x - self->bbox_right);
    ymin = Collision_Round(double(self->y) - self->bbox_top);
    ymax = Collision_Round(double(Run_Room->height) + self->y - self->bbox_bottom);
  }
  for (int32_t n = 0; n < tries; ++n) {
    // A random offset in [0, xmax - xmin) is added to xmin, then snapped down. For example, xmin =
    // 10, offset 27 and hsnap 16 give 37, which becomes 32.
    const int64_t rx = SnapDown(xmin + RandomOffset(xmax - xmin), hsnap);
    const int64_t ry = SnapDown(ymin + RandomOffset(ymax - ymin), vsnap);
    if (Command_PlaceFree(self, float(rx), float(ry))) {
      self->SetPosition(float(rx), float(ry));
      return;
    }
  }
}

namespace {

// move_random always allows 100 placement attempts.
GG_BUILTIN(F_MoveRandom) { Command_MoveRandom(self, KWGetInt32(args, 0), KWGetInt32(args, 1), 100); }


GG_BUILTIN(F_PlaceSnapped) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const double hsnap = KWGetReal(args, 0), vsnap = KWGetReal(args, 1);
  RValue_SetReal(result, Command_PlaceSnapped(self, hsnap, vsnap) ? 1 : 0);
}

GG_BUILTIN(F_MoveSnap) {
  (void)result, (void)other, (void)argc;
  const float hsnap = KWGetFloat(args, 0), vsnap = KWGetFloat(args, 1);
  Command_MoveSnap(self, hsnap, vsnap);
}

GG_BUILTIN(F_MoveTowardsPoint) {
  (void)result, (void)other, (void)argc;
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1), speed = KWGetFloat(args, 2);
  Command_MoveTowardsPoint(self, x, y, speed);
}

GG_BUILTIN(F_MoveContact) {
  (void)result, (void)other, (void)argc;
  const float direction = KWGetFloat(args, 0);
  if (!self) return;
  // From a free place the instance moves until contact; from an occupied one it moves outside
  // instead. Both calls pass a maximum of -1 and the solid-only flag.
  if (Command_PlaceFree(self, self->x, self->y)) Command_MoveContact(self, direction, -1, false);
  else Command_MoveOutside(self, direction, -1, false);
}

// kAll is passed as the all flag, so one body serves both the solid and the all variants.
template <bool kAll>
GG_BUILTIN(F_MoveContactKind) {
  (void)result, (void)other, (void)argc;
  const float direction = KWGetFloat(args, 0), maxDistance = KWGetFloat(args, 1);
  if (self) Command_MoveContact(self, direction, maxDistance, kAll);
}

template <bool kAll>
GG_BUILTIN(F_MoveOutsideKind) {
  (void)result, (void)other, (void)argc;
  const float direction = KWGetFloat(args, 0), maxDistance = KWGetFloat(args, 1);
  if (self) Command_MoveOutside(self, direction, maxDistance, kAll);
}

template <bool kAll>
GG_BUILTIN(F_MoveBounceKind) {
  (void)result, (void)other, (void)argc;
  const bool advanced = KWGetBool(args, 0);
  if (self) Command_MoveBounce(self, advanced, kAll);
}

// An instance past the margin is shifted by the room size plus twice the margin. With w = 640 and
// margin = 16, x = -20 becomes 652, which does not trip the second test (656). The second test
// reads the already updated x.
GG_BUILTIN(F_MoveWrap) {
  (void)result, (void)other, (void)argc;
  const bool hor = KWGetBool(args, 0), vert = KWGetBool(args, 1);
  const float margin = KWGetFloat(args, 2);
  if (!self || !Run_Room) return;
  if (hor) {
    const float w = float(Run_Room->width);
    if (self->x < -margin) self->SetPosition(w + self->x + 2 * margin, self->y);
    if (self->x > w + margin) self->SetPosition(self->x - w - 2 * margin, self->y);
  }
  if (vert) {
    const float h = float(Run_Room->height);
    if (self->y < -margin) self->SetPosition(self->x, h + self->y + 2 * margin);
    if (self->y > h + margin) self->SetPosition(self->x, self->y - h - 2 * margin);
  }
}

GG_BUILTIN(F_MotionSet) {
  (void)result, (void)other, (void)argc;
  const float direction = KWGetFloat(args, 0), speed = KWGetFloat(args, 1);
  if (!self) return;
  self->SetDirection(direction);
  self->SetSpeed(speed);
}

GG_BUILTIN(F_MotionAdd) {
  (void)result, (void)other, (void)argc;
  const float direction = KWGetFloat(args, 0), speed = KWGetFloat(args, 1);
  if (self) self->AddMotion(direction, speed);
}

// The gap between a value and a closed range, 0 inside it.
double Gap(double v, double low, double high) {
  if (v > high) return v - high;
  if (v < low) return v - low;
  return 0;
}

// Distance from the point to the nearest point of the caller's bounding box; 0 when the point is
// inside it.
GG_BUILTIN(F_DistanceToPoint) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const double x = KWGetReal(args, 0), y = KWGetReal(args, 1);
  if (!self) return;
  UpdateBox(self);
  const double dx = Gap(x, self->bbox_left, self->bbox_right);
  const double dy = Gap(y, self->bbox_top, self->bbox_bottom);
  RValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

// Whole-pixel gap between two boxes along one axis (64-bit: boxes far apart
// at both ends of the int32 range).
int64_t BoxGap(int64_t aLow, int64_t aHigh, int64_t bLow, int64_t bHigh) {
  if (bLow > aHigh) return bLow - aHigh;
  if (bHigh < aLow) return bHigh - aLow;
  return 0;
}

// Smallest box-to-box gap between the caller and any live instance the target matches, skipping
// the caller itself. The arithmetic is done in float, and kFarAway is returned when nothing
// matches.
GG_BUILTIN(F_DistanceToObject) {
  (void)argc;
  RValue_SetReal(result, kFarAway);
  const int32_t target = KWGetInt32(args, 0);
  if (!self) return;
  UpdateBox(self);
  float best = float(kFarAway);
  InstanceIterator it;
  it.Init(target, self, other, false);
  // Each candidate's box is refreshed before use, as is the caller's above.
  for (CInstance* i = it.Current(); i; it.Advance(), i = it.Current()) {
    if (i == self || !Instance_IsLive(i)) continue;
    UpdateBox(i);
    const float dx = float(BoxGap(self->bbox_left, self->bbox_right, i->bbox_left, i->bbox_right));
    const float dy = float(BoxGap(self->bbox_top, self->bbox_bottom, i->bbox_top, i->bbox_bottom));
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < best) best = d;
  }
  RValue_SetReal(result, best);
}

GG_BUILTIN(F_PathStart) {
  (void)result, (void)other, (void)argc;
  const int32_t path = KWGetInt32(args, 0);
  const float speed = KWGetFloat(args, 1);
  const int32_t endAction = KWGetInt32(args, 2);
  const bool absolute = KWGetBool(args, 3);
  // The script's absolute flag is negated into the relative flag StartPath takes.
  if (self) self->StartPath(path, speed, 1, 0, !absolute, endAction);
}

GG_BUILTIN(F_PathEnd) {
  (void)result, (void)other, (void)argc, (void)args;
  // Ending a path is a StartPath call with path -1 and speed 0.
  if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

}  // namespace

void Game_RegisterMotionFunctions() {
  // move_bounce and move_bounce_solid share the solid-only handler.
  static const BuiltinSpec kMotion[] = {
      {"move_random", F_MoveRandom, 2, 0},
      {"place_snapped", F_PlaceSnapped, 2, 0},
      {"move_snap", F_MoveSnap, 2, 0},
      {"move_towards_point", F_MoveTowardsPoint, 3, 0},
      {"move_contact", F_MoveContact, 1, 0},
      {"move_contact_solid", F_MoveContactKind<false>, 2, 0},
      {"move_contact_all", F_MoveContactKind<true>, 2, 0},
      {"move_outside_solid", F_MoveOutsideKind<false>, 2, 0},
      {"move_outside_all", F_MoveOutsideKind<true>, 2, 0},
      {"move_bounce", F_MoveBounceKind<false>, 1, 0},
      {"move_bounce_solid", F_MoveBounceKind<false>, 1, 0},
      {"move_bounce_all", F_MoveBounceKind<true>, 1, 0},
      {"move_wrap", F_MoveWrap, 3, 0},
      {"motion_set", F_MotionSet, 2, 0},
      {"motion_add", F_MotionAdd, 2, 0},
      {"distance_to_point", F_DistanceToPoint, 2, 0},
      {"distance_to_object", F_DistanceToObject, 1, 0},
      {"path_start", F_PathStart, 4, 0},
      {"path_end", F_PathEnd, 0, 0},
  };
  Function_RegisterTable(kMotion);
}

// Registers the motion, planning and collision families in that order.
void Game_RegisterMovementFunctions() {
  Game_RegisterMotionFunctions();
  Game_RegisterPlanningFunctions();
  Game_RegisterCollisionFunctions();
}
