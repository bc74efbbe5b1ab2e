/*
 * Answers whether an instance's shape touches a point, rectangle, ellipse, line or another
 * instance, and keeps its bounding box and precise flag current. Every test first refreshes a
 * dirty box and turns away marked instances, then rejects on the integer box. Only a precise
 * request against a precise mask goes further, to the sprite's per-frame pixel test or, for an
 * instance with a skeleton, to the skeleton's geometry. Sprites come through a replaceable lookup.
 * While a skeleton is posed, its instance is published as the current skeleton instance and
 * restored afterwards.
 */
#include "world/collision/collision.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/sprite.h"
#include "object/instance.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/object_def.h"
#include "world/runner/options.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"
#include "world/collision/spatial_index.h"
#include "world/skeleton/skeleton.h"

namespace {

CollisionSpriteLookup s_lookup = nullptr;

bool TreeOption() { return g_Options.spatialIndex; }

// Saturates instead of overflowing the cast: NaN gives 0, 3e9 gives INT32_MAX and -3e9 gives
// INT32_MIN.
int32_t ClampInt(double r) {
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int32_t(r);
}

// The frame truncates toward zero, so image_index 2.7 selects frame 2.
int32_t Frame(const CInstance* i) { return Collision_Trunc(double(i->image_index)); }

void BoxOf(const CInstance* i, int32_t box[4]) {
  box[0] = i->bbox_left;
  box[1] = i->bbox_top;
  box[2] = i->bbox_right;
  box[3] = i->bbox_bottom;
}

// Clean box; false for an instance that can no longer collide.
bool Prepare(CInstance* i) {
  // A marked instance, one destroyed but not yet removed, never collides, so its box is not
  // recomputed.
  if (i->marked) return false;
  if (i->bboxDirty) Collision_ComputeBox(i, true);
  return true;
}

// Whether the shape's extent [minX, maxX] x [minY, maxY] can touch the box.
bool BoxReject(const CInstance* i, double minX, double minY, double maxX, double maxY) {
  // Boxes are inclusive, so the right and bottom edges reach one past their pixel: with bbox_left
  // 10 and bbox_right 20, a point at x 20.9 passes and one at 21 is rejected.
  return maxX < double(i->bbox_left) || minX >= double(i->bbox_right) + 1 || maxY < double(i->bbox_top) ||
         minY >= double(i->bbox_bottom) + 1;
}

bool HasFrames(const CSprite* s) { return s && s->frameCount > 0; }

// The instance is published as the current skeleton instance while its
// skeleton is posed for a test, so that animation events reach it.
struct SkeletonPosing {
  // The destructor restores the saved instance, so early returns inside a test still undo the
  // change; copying is disabled so that the restore runs once.
  explicit SkeletonPosing(CInstance* i) : saved(g_SkeletonCurrentInstance) { g_SkeletonCurrentInstance = i; }
  ~SkeletonPosing() { g_SkeletonCurrentInstance = saved; }
  SkeletonPosing(const SkeletonPosing&) = delete;
  SkeletonPosing& operator=(const SkeletonPosing&) = delete;
  CInstance* saved;
};

// Skeleton pair test: s has a skeleton; t may have one.
bool SkeletonPair(CInstance* s, CInstance* t, bool precise) {
  // Without a mask frame there is no hit. A non-precise test, or two non-precise sprites, settles
  // on the box overlap the caller already checked; otherwise t is tested as a sprite mask at its
  // rounded position, or as a second skeleton at its unrounded position.
  CSprite* mask = Collision_MaskSprite(t);
  if (!HasFrames(mask)) return false;
  if (!precise) return true;
  CSprite* own = Collision_Sprite(s->sprite_index);
  if (!(own && own->precise) && !mask->precise) return true;
  CSkeletonInstance* sk = s->skeleton;
  SkeletonPosing posing(s);
  if (!t->skeleton) {
    int32_t box[4];
    BoxOf(t, box);
    return sk->CollidesWithMask(Frame(s), s->x, s->y, s->image_xscale, s->image_yscale, s->image_angle,
                                t->mask_index >= 0 ? t->mask_index : t->sprite_index, box, Frame(t),
                                Collision_RoundPosition(t->x), Collision_RoundPosition(t->y), t->image_xscale,
                                t->image_yscale, t->image_angle);
  }
  return sk->CollidesWithSkeleton(Frame(s), s->x, s->y, s->image_xscale, s->image_yscale, s->image_angle, t->skeleton,
                                  Frame(t), t->x, t->y, t->image_xscale, t->image_yscale, t->image_angle);
}

}  // namespace

void Collision_SetSpriteLookup(CollisionSpriteLookup lookup) { s_lookup = lookup; }

CSprite* Collision_Sprite(int32_t index) { return s_lookup ? s_lookup(index) : Sprite_Data(index); }

CSprite* Collision_MaskSprite(const CInstance* i) {
  return Collision_Sprite(i->mask_index >= 0 ? i->mask_index : i->sprite_index);
}

int32_t Collision_Round(double v) { return ClampInt(std::nearbyint(v)); }
int32_t Collision_Trunc(double v) { return ClampInt(std::trunc(v)); }
int32_t Collision_RoundPosition(float v) {
  return TreeOption() ? Collision_Trunc(double(v)) : Collision_Round(double(v));
}

// The sprite-based box comes first; a skeleton that reports a box for the current frame and
// transform replaces it, clears the dirty flag and marks the box precise. With updateTree, the
// index then moves the instance to the final box.
void Collision_ComputeBox(CInstance* i, bool updateTree) {
  i->Compute_BoundingBox();
  const CSprite* s = Collision_MaskSprite(i);
  i->preciseBox = s ? s->precise : 0;
  if (CSkeletonInstance* sk = Skeleton_ForInstance(i)) {
    SkeletonPosing posing(i);
    int32_t box[4];
    if (sk->GetBoundingBox(&box[0], &box[1], &box[2], &box[3], Frame(i), i->x, i->y, i->image_xscale,
                           i->image_yscale, i->image_angle)) {
      i->bbox_left = box[0], i->bbox_top = box[1], i->bbox_right = box[2], i->bbox_bottom = box[3];
      i->bboxDirty = 0;
      i->preciseBox = 1;
    }
  }
  if (updateTree) Collision_UpdateInTree(i);
}

// ---- the tests ----

bool CInstance::CollisionPoint(float px, float py, bool precise) {
  // The point and the position are rounded for the pixel test; this test reads the sprite's
  // precise flag, not the instance's preciseBox.
  if (!Prepare(this)) return false;
  if (BoxReject(this, px, py, px, py)) return false;
  CSprite* s = Collision_MaskSprite(this);
  if (!HasFrames(s)) return false;
  if (!(precise && s->precise)) return true;
  if (skeleton) {
    SkeletonPosing posing(this);
    return skeleton->ContainsPoint(Frame(this), x, y, image_xscale, image_yscale, image_angle, px, py);
  }
  int32_t box[4];
  BoxOf(this, box);
  return s->PreciseCollisionPoint(Frame(this), box, Collision_Round(x), Collision_Round(y), image_xscale,
                                  image_yscale, image_angle, Collision_Round(px), Collision_Round(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  if (!Prepare(this)) return false;
  // The corners may come in either order; they are sorted for the box test and rounded for the
  // pixel test.
  const double minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
  if (BoxReject(this, minX, minY, maxX, maxY)) return false;
  if (!(precise && preciseBox)) return true;
  if (skeleton) {
    SkeletonPosing posing(this);
    return skeleton->IntersectsRectangle(Frame(this), x, y, image_xscale, image_yscale, image_angle, float(minX),
                                         float(minY), float(maxX), float(maxY));
  }
  CSprite* s = Collision_MaskSprite(this);
  if (!HasFrames(s)) return false;
  int32_t box[4];
  BoxOf(this, box);
  const int32_t rect[4] = {Collision_Round(minX), Collision_Round(minY), Collision_Round(maxX), Collision_Round(maxY)};
  return s->PreciseCollisionRectangle(Frame(this), box, Collision_Round(x), Collision_Round(y), image_xscale,
                                      image_yscale, image_angle, rect);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  if (!Prepare(this)) return false;
  const double minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
  if (BoxReject(this, minX, minY, maxX, maxY)) return false;
  // A shape that rounds to zero width or height has no ellipse, so it is tested as a rectangle.
  if (Collision_Round(x1) == Collision_Round(x2) || Collision_Round(y1) == Collision_Round(y2))
    return CollisionRectangle(x1, y1, x2, y2, precise);
  const int32_t e[4] = {Collision_Round(minX), Collision_Round(minY), Collision_Round(maxX), Collision_Round(maxY)};
  const double cxm = (double(x1) + double(x2)) / 2, cym = (double(y1) + double(y2)) / 2;
  // The ellipse reaches the box when its centre lies in the box's horizontal or vertical span (the
  // extents already overlap), or when a box corner lies inside it; for the ellipse over 0..10, a
  // corner at (9, 9) gives 0.8² + 0.8² = 1.28 and stays outside.
  bool inside = (cxm >= bbox_left && cxm <= bbox_right) || (cym >= bbox_top && cym <= bbox_bottom);
  if (!inside) {
    // Centre and half-axes use 64-bit sums, so extreme rounded coordinates cannot overflow.
    const int64_t cx = (int64_t(e[0]) + e[2]) / 2, ax = (int64_t(e[2]) - e[0]) / 2;
    const int64_t cy = (int64_t(e[1]) + e[3]) / 2, ay = (int64_t(e[3]) - e[1]) / 2;
    // A rounded width of 1 halves to 0; the corner test then cannot hold.
    if (ax != 0 && ay != 0) {
      const int32_t corners[4][2] = {
          {bbox_left, bbox_top}, {bbox_left, bbox_bottom}, {bbox_right, bbox_top}, {bbox_right, bbox_bottom}};
      for (const auto& c : corners) {
        const double u = (double(c[0]) - double(cx)) / double(ax), v = (double(c[1]) - double(cy)) / double(ay);
        if (u * u + v * v <= 1.0) {
          inside = true;
          break;
        }
      }
    }
  }
  if (!inside) return false;
  if (!(precise && preciseBox)) return true;
  if (skeleton) {
    SkeletonPosing posing(this);
    return skeleton->IntersectsEllipse(Frame(this), float(Collision_Round(x)), float(Collision_Round(y)),
                                       image_xscale, image_yscale, image_angle, e[0], e[1], e[2], e[3]);
  }
  CSprite* s = Collision_MaskSprite(this);
  if (!HasFrames(s)) return false;
  int32_t box[4];
  BoxOf(this, box);
  return s->PreciseCollisionEllipse(Frame(this), box, Collision_Round(x), Collision_Round(y), image_xscale,
                                    image_yscale, image_angle, e);
}

bool CInstance::CollisionLine(float fx1, float fy1, float fx2, float fy2, bool precise) {
  if (!Prepare(this)) return false;
  double x1 = fx1, y1 = fy1, x2 = fx2, y2 = fy2;
  if (BoxReject(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
  // Endpoints are ordered by x, and the segment is clipped to the columns from bbox_left to
  // bbox_right + 1; a vertical segment is left unclipped, which also avoids dividing by zero. With
  // a box over 10..19, the line (0, 0)-(30, 30) becomes (10, 10)-(20, 20).
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const double left = bbox_left, right = double(bbox_right) + 1;
  if (left > x1 && x2 != x1) {
    y1 = (left - x1) * (y2 - y1) / (x2 - x1) + y1;
    x1 = left;
  }
  if (x2 > right && x2 != x1) {
    y2 = (right - x2) * (y2 - y1) / (x2 - x1) + y2;
    x2 = right;
  }
  // After clipping, a segment whose ends are both above the top, or both at or below bottom + 1,
  // misses the box.
  if (y1 < double(bbox_top) && y2 < double(bbox_top)) return false;
  if (y1 >= double(bbox_bottom) + 1 && y2 >= double(bbox_bottom) + 1) return false;
  if (!(precise && preciseBox)) return true;
  CSprite* s = Collision_MaskSprite(this);
  if (!HasFrames(s)) return false;
  if (skeleton) {
    SkeletonPosing posing(this);
    return skeleton->IntersectsLine(Frame(this), x, y, image_xscale, image_yscale, image_angle, float(x1), float(y1),
                                    float(x2), float(y2));
  }
  int32_t box[4];
  BoxOf(this, box);
  return s->PreciseCollisionLine(Frame(this), box, Collision_Round(x), Collision_Round(y), image_xscale, image_yscale,
                                 image_angle, Collision_Round(x1), Collision_Round(y1), Collision_Round(x2),
                                 Collision_Round(y2));
}

// A missing, identical or marked partner means no collision.
bool CInstance::Collision_Instance(CInstance* other, bool precise) {
  if (!other || other == this || marked || other->marked) return false;
  Prepare(this);
  Prepare(other);
  // The edges are widened in 64 bits, so a box ending at INT32_MAX still compares correctly; boxes
  // 0..9 and 10..19 do not overlap, while 0..10 and 10..19 do.
  if (!(other->bbox_left < int64_t(bbox_right) + 1 && int64_t(other->bbox_right) + 1 > bbox_left &&
        other->bbox_top < int64_t(bbox_bottom) + 1 && int64_t(other->bbox_bottom) + 1 > bbox_top))
    return false;
  // The skeleton side is always passed first to SkeletonPair, so a sprite instance against a
  // skeleton one swaps roles.
  if (skeleton) return SkeletonPair(this, other, precise);
  if (other->skeleton) return SkeletonPair(other, this, precise);
  CSprite* s1 = Collision_MaskSprite(this);
  CSprite* s2 = Collision_MaskSprite(other);
  if (!HasFrames(s1) || !HasFrames(s2)) return false;
  // Otherwise the pixel test takes both positions rounded the way the collision-tree option
  // chooses.
  if (!precise) return true;
  if (!s1->precise && !s2->precise) return true;
  int32_t b1[4], b2[4];
  BoxOf(this, b1);
  BoxOf(other, b2);
  return s1->PreciseCollision(Frame(this), b1, Collision_RoundPosition(x), Collision_RoundPosition(y), image_xscale,
                              image_yscale, image_angle, s2, Frame(other), b2, Collision_RoundPosition(other->x),
                              Collision_RoundPosition(other->y), other->image_xscale, other->image_yscale,
                              other->image_angle);
}
