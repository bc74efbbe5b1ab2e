// The collision and geometry built-ins: placement tests for the calling
// instance, searches for the first instance of a target that meets a shape,
// and point and rectangle tests on plain numbers.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/triangle.h"
#include "core/value_convert.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "world/builtins/builtins_game_internal.h"
#include "world/collision/commands_collision.h"

namespace {

constexpr double kNoone = -4;

void ReturnInstance(RValue* result, const CInstance* found) { RValue_SetReal(result, found ? found->id : kNoone); }

// The result starts at 0, so a call with no calling instance returns 0 after its arguments are
// read.
GG_BUILTIN(F_PlaceFree) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  if (self) RValue_SetReal(result, Command_PlaceFree(self, x, y) ? 1 : 0);
}

GG_BUILTIN(F_PlaceEmpty) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  if (self) RValue_SetReal(result, Command_PlaceEmpty(self, x, y) ? 1 : 0);
}

// -1 and -2 stand for the calling and the other instance where those exist.
int32_t ResolveSelfOther(int32_t target, const CInstance* self, const CInstance* other) {
  // With no calling instance, -1 is returned unchanged, and the same holds for -2 without an other
  // instance.
  if (target == -1 && self) return self->id;
  if (target == -2 && other) return other->id;
  return target;
}

// The target is resolved from -1 or -2 before the check below, so only the remaining ids reach the
// search.
GG_BUILTIN(F_PlaceMeeting) {
  (void)argc;
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  const int32_t target = ResolveSelfOther(KWGetInt32(args, 2), self, other);
  // Without a caller, or with a target equal to kNoone's value, the result stays 0 and no search
  // runs.
  if (!self || target == -4) return;
  RValue_SetReal(result, Command_PlaceMeeting(self, target, x, y) ? 1 : 0);
}

GG_BUILTIN(F_CollisionPoint) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  const int32_t target = KWGetInt32(args, 2);
  const bool precise = KWGetBool(args, 3), notme = KWGetBool(args, 4);
  // The result is the found instance's id or kNoone, and this call overwrites the 0 set above.
  ReturnInstance(result, Command_CollisionPoint(self, x, y, target, precise, notme));
}

using ShapeSearch = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool);

// The built-ins of a shape given by two corners: (x1, y1, x2, y2, obj, prec, notme).
template <ShapeSearch kSearch>
GG_BUILTIN(F_CollisionShape) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const float x1 = KWGetFloat(args, 0), y1 = KWGetFloat(args, 1);
  const float x2 = KWGetFloat(args, 2), y2 = KWGetFloat(args, 3);
  const int32_t target = KWGetInt32(args, 4);
  const bool precise = KWGetBool(args, 5), notme = KWGetBool(args, 6);
  // kSearch is fixed at compile time, and the registration table makes one copy each for the
  // rectangle, ellipse and line searches.
  ReturnInstance(result, kSearch(self, x1, y1, x2, y2, target, precise, notme));
}

GG_BUILTIN(F_CollisionCircle) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1), r = KWGetFloat(args, 2);
  const int32_t target = KWGetInt32(args, 3);
  const bool precise = KWGetBool(args, 4), notme = KWGetBool(args, 5);
  // The circle is searched as the ellipse inside its bounding box. For example, centre (10, 10)
  // with r 3 gives the box (7, 7, 13, 13).
  ReturnInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, target, precise, notme));
}

GG_BUILTIN(F_PositionEmpty) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  // The test is inverted: the result is 1 only when a precise point search, which does not skip
  // the caller, finds nothing.
  RValue_SetReal(result, Command_CollisionPoint(self, x, y, -3, true, false) ? 0 : 1);
}

GG_BUILTIN(F_PositionMeeting) {
  (void)argc;
  *result = RValue_Bool(false);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  // The target is resolved as in place_meeting but has no kNoone check, and the result has bool
  // kind instead of a real.
  const int32_t target = ResolveSelfOther(KWGetInt32(args, 2), self, other);
  *result = RValue_Bool(Command_CollisionPoint(self, x, y, target, true, false) != nullptr);
}

// ---- geometry ----

void ReadFloats(const RValue* args, float* out, int32_t count) {
  // Each argument n is read as a float into out[n]; count must not exceed the size of out.
  for (int32_t n = 0; n < count; ++n) out[n] = KWGetFloat(args, n);
}

GG_BUILTIN(F_PointInRectangle) {
  (void)self, (void)other, (void)argc;
  RValue_SetReal(result, 0);
  float a[6];
  ReadFloats(args, a, 6);
  // The arguments are the point (a[0], a[1]) and the corners (a[2], a[3]) and (a[4], a[5]), and
  // the corner order matters. Point (5, 5) gives 1 for corners (0, 0, 10, 10) but 0 for (10, 10,
  // 0, 0). Points on an edge count as inside.
  RValue_SetReal(result, a[2] <= a[0] && a[0] <= a[4] && a[3] <= a[1] && a[1] <= a[5] ? 1 : 0);
}

GG_BUILTIN(F_PointInTriangle) {
  (void)self, (void)other, (void)argc;
  RValue_SetReal(result, 0);
  float a[8];
  ReadFloats(args, a, 8);
  RValue_SetReal(result, PointInTriangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]) ? 1 : 0);
}

GG_BUILTIN(F_PointInCircle) {
  (void)self, (void)other, (void)argc;
  RValue_SetReal(result, 0);
  float a[5];
  ReadFloats(args, a, 5);
  const float dx = a[0] - a[2], dy = a[1] - a[3];
  // A point on the circle counts as inside. For example, point (3, 4), centre (0, 0) and radius 5
  // give distance 5, so the result is 1.
  RValue_SetReal(result, a[4] >= std::sqrt(dx * dx + dy * dy) ? 1 : 0);
}

GG_BUILTIN(F_RectangleInRectangle) {
  (void)self, (void)other, (void)argc;
  RValue_SetReal(result, 0);
  float a[8];
  ReadFloats(args, a, 8);
  // Both rectangles are normalised with min and max first, so their corners may come in either
  // order.
  const float sl = std::min(a[0], a[2]), sr = std::max(a[0], a[2]), st = std::min(a[1], a[3]),
              sb = std::max(a[1], a[3]);
  const float dl = std::min(a[4], a[6]), dr = std::max(a[4], a[6]), dt = std::min(a[5], a[7]),
              db = std::max(a[5], a[7]);
  // The result is 1 when the first rectangle lies inside the second, 2 when they overlap or touch,
  // and 0 otherwise. For example, (2, 2, 4, 4) in (0, 0, 10, 10) gives 1, and (8, 8, 12, 12) gives
  // 2.
  if (sl >= dl && sr <= dr && st >= dt && sb <= db) RValue_SetReal(result, 1);
  else if (sl <= dr && sr >= dl && st <= db && sb >= dt) RValue_SetReal(result, 2);
}

GG_BUILTIN(F_RectangleInTriangle) {
  (void)self, (void)other, (void)argc;
  RValue_SetReal(result, 0);
  float a[10];
  ReadFloats(args, a, 10);
  const float corners[4][2] = {{a[0], a[1]}, {a[2], a[1]}, {a[2], a[3]}, {a[0], a[3]}};
  int inside = 0;
  for (const auto& c : corners) inside += PointInTriangle(c[0], c[1], a[4], a[5], a[6], a[7], a[8], a[9]) ? 1 : 0;
  // Only corners are counted: all four inside gives 1, some inside gives 2, and none gives 0.
  RValue_SetReal(result, inside == 4 ? 1 : (inside > 0 ? 2 : 0));
}

GG_BUILTIN(F_RectangleInCircle) {
  (void)self, (void)other, (void)argc;
  RValue_SetReal(result, 0);
  float a[7];
  ReadFloats(args, a, 7);
  // Distances are compared squared throughout, so no square root is taken.
  const float cx = a[4], cy = a[5], r2 = a[6] * a[6];
  // Clamped as min(max(...)) so a reversed rectangle behaves as the plain formula says.
  const float nx = std::min(std::max(a[0], cx), a[2]) - cx, ny = std::min(std::max(a[1], cy), a[3]) - cy;
  // If the rectangle's nearest point to the centre is outside the radius, the result stays 0.
  if (nx * nx + ny * ny > r2) return;
  const float corners[4][2] = {{a[0], a[1]}, {a[2], a[1]}, {a[2], a[3]}, {a[0], a[3]}};
  bool all = true;
  for (const auto& c : corners) {
    const float dx = c[0] - cx, dy = c[1] - cy;
    if (dx * dx + dy * dy > r2) all = false;
  }
  // For example, rectangle (0, 0, 2, 2) with centre (1, 1) and radius 2 has each corner at a
  // squared distance of 2, which is at most 4, so the result is 1.
  RValue_SetReal(result, all ? 1 : 2);
}

}  // namespace

void Game_RegisterCollisionFunctions() {
  // The third column matches the number of arguments each function reads.
  static const BuiltinSpec kCollision[] = {
      {"place_free", F_PlaceFree, 2, 0},
      {"place_empty", F_PlaceEmpty, 2, 0},
      {"place_meeting", F_PlaceMeeting, 3, 0},
      {"collision_point", F_CollisionPoint, 5, 0},
      {"collision_rectangle", F_CollisionShape<Command_CollisionRectangle>, 7, 0},
      {"collision_circle", F_CollisionCircle, 6, 0},
      {"collision_ellipse", F_CollisionShape<Command_CollisionEllipse>, 7, 0},
      {"collision_line", F_CollisionShape<Command_CollisionLine>, 7, 0},
      {"position_empty", F_PositionEmpty, 2, 0},
      {"position_meeting", F_PositionMeeting, 3, 0},
      {"point_in_rectangle", F_PointInRectangle, 6, 0},
      {"point_in_triangle", F_PointInTriangle, 8, 0},
      {"point_in_circle", F_PointInCircle, 5, 0},
      {"rectangle_in_rectangle", F_RectangleInRectangle, 8, 0},
      {"rectangle_in_triangle", F_RectangleInTriangle, 10, 0},
      {"rectangle_in_circle", F_RectangleInCircle, 7, 0},
  };
  Function_RegisterTable(kCollision);
}
