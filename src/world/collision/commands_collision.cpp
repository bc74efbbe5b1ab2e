/*
 * Finds the first instance of a target that passes a shape test, choosing between a plain walk of
 * the instance lists, a search of the spatial tree, and a tree search whose candidates are sorted
 * back into list order so it returns what the walk would. Placement tests move self to the trial
 * point for the test and put it back afterwards. The movement commands and motion planners are
 * built on these placement tests. The path planners step self toward a goal and record each
 * position into a path, then restore the saved position and direction. The potential-field
 * settings sit in one file-wide static that every later potential step reads.
 */
#include "world/collision/commands_collision.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/sprite.h"
#include "object/instance.h"
#include "world/collision/collision.h"
#include "world/rooms/object_def.h"
#include "world/runner/options.h"
#include "world/rooms/path.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"
#include "world/collision/spatial_index.h"

namespace {

// Pi rounded to float and widened to double, so every degree-to-radian conversion here uses
// single-precision pi.
constexpr double kPiF = 3.1415927410125732;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kObjectLimit = INSTANCE_ID_FIRST;  // below: object indices; from it: instance ids

// Defaults for the potential planner; Command_MpPotentialSettings raises each number to at least
// 1.
struct PotentialSettings {
  float maxRotation = 30, rotationStep = 10, lookAhead = 3;
  bool onSpot = true;
};
PotentialSettings s_potential;

// Instances that are marked or deactivated are skipped by every search in this file.
bool Usable(const CInstance* i) { return !i->marked && !i->deactivated; }

// Used only on tree hits, since the tree holds instances of every object; an object target matches
// its own instances and those of its descendants.
bool MatchesTarget(const CInstance* i, int32_t target) {
  if (target == kTargetAll) return true;
  if (target >= INSTANCE_ID_FIRST) return i->id == target;
  if (target < 0 || target >= kObjectLimit) return false;
  return i->object_index == target || (i->object && i->object->IsChildOf(target));
}

// The first instance of the target, other than self when notme, that
// passes the test.
template <typename Test>
CInstance* WalkTarget(CInstance* self, int32_t target, bool notme, Test test) {
  // An instance id is looked up directly, and it is skipped when missing, unusable, or self under
  // notme.
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* i = InstanceById(target);
    if (!i || !Usable(i) || (notme && i == self)) return nullptr;
    return test(i) ? i : nullptr;
  }
  if (target == kTargetAll) {
    if (!Run_Room) return nullptr;
    for (CInstance* i = Run_Room->active.head; i; i = i->next) {
      if (!Usable(i) || (notme && i == self)) continue;
      if (test(i)) return i;
    }
    return nullptr;
  }
  // Any other negative target, and any value in neither range, finds nothing.
  if (target < 0 || target >= kObjectLimit) return nullptr;
  CObjectDef* def = Object_ByIndex(target);
  if (!def) return nullptr;
  for (size_t n = 0; n < def->instancesWithChildren.size(); ++n) {
    CInstance* i = def->instancesWithChildren[n];
    if (!Usable(i) || (notme && i == self)) continue;
    if (test(i)) return i;
  }
  return nullptr;
}

// Whether a search of this target goes through the tree.
bool UseTree(int32_t target) {
  // The tree is used only when the option is on and a tree exists. An object target takes it only
  // when its instance list, children included, is at least the tree's root level: with root level
  // 3, an object with 2 instances is walked. Instance ids never use it, since they need no search.
  RTree* t = Collision_Tree();
  if (!g_Options.spatialIndex || !t) return false;
  if (target == kTargetAll) return true;
  if (target < 0 || target >= kObjectLimit) return false;
  CObjectDef* def = Object_ByIndex(target);
  return def && int64_t(def->instancesWithChildren.size()) >= t->RootLevel();
}

// Carries the search state through the tree's untyped context pointer to TreeVisit.
template <typename Test>
struct TreeQuery {
  CInstance* self;
  int32_t target;
  bool notme;
  Test* test;
  CInstance* found;
};

template <typename Test>
bool TreeVisit(CInstance* i, void* context) {
  auto* q = static_cast<TreeQuery<Test>*>(context);
  // Rejections return true, while a hit is stored and returns false. Which hit comes first is up
  // to the tree's own order, with no sort by list position.
  if (!Usable(i) || !MatchesTarget(i, q->target) || (q->notme && i == q->self)) return true;
  if (!(*q->test)(i)) return true;
  q->found = i;
  return false;
}

template <typename Test>
CInstance* SearchTree(CInstance* self, int32_t target, bool notme, const RTreeRect& rect, Test test) {
  // The query, and the test it points to, live on this stack frame, so they are only used during
  // Search.
  TreeQuery<Test> q{self, target, notme, &test, nullptr};
  Collision_Tree()->Search(rect, TreeVisit<Test>, &q);
  return q.found;
}

// ---- searches through the tree in the order of the lists ----

// Below this many instances in the target's list a walk costs less than a
// search of the tree.
constexpr size_t kWalkAtMost = 16;

// Whether a search of the target may go through the tree in list order.
bool UseOrdered(int32_t target) {
  // Off unless ordered search is enabled and a room runs. Example: 16 active instances are walked,
  // while 17 go through the tree.
  if (!Collision_OrderedSearch() || !Run_Room) return false;
  if (target == kTargetAll) return size_t(Run_Room->active.count) > kWalkAtMost;
  if (target < 0 || target >= kObjectLimit) return false;
  const CObjectDef* def = Object_ByIndex(target);
  return def && def->instancesWithChildren.size() > kWalkAtMost;
}

// The whole pixels a shape's extent can touch: an instance's box passes
// a test's box check only when it overlaps this rectangle. False when the
// extent is no number or beyond the integers, where a walk decides.
bool ExtentRect(double x1, double y1, double x2, double y2, RTreeRect* r) {
  // A NaN fails both comparisons and returns false, and the ±2e9 bound keeps the floored values
  // inside int32_t. Example: x1 = 3.7, x2 = -1.2 gives left -2 and right 3.
  for (double v : {x1, y1, x2, y2}) {
    if (!(v > -2.0e9 && v < 2.0e9)) return false;
  }
  *r = {int32_t(std::floor(std::min(x1, x2))), int32_t(std::floor(std::min(y1, y2))),
        int32_t(std::floor(std::max(x1, x2))), int32_t(std::floor(std::max(y1, y2)))};
  return true;
}

// A list-order key paired with the instance it sorts.
struct Ordered {
  uint64_t key;
  CInstance* instance;
};

// The first instance of the target (object or all), in the order a walk of
// its list meets them, among those the tree holds over rect, that passes
// the test.
template <typename Test>
CInstance* SearchOrdered(CInstance* self, int32_t target, bool notme, const RTreeRect& rect, Test test) {
  std::vector<CInstance*> found;
  Collision_Candidates(rect, &found);
  std::vector<Ordered> order;
  order.reserve(found.size());
  if (target == kTargetAll) {
    // Only instances stamped with the current epoch take part, keyed by activeOrder; the others
    // are dropped.
    const uint32_t epoch = Collision_ActiveOrderEpoch();
    for (CInstance* i : found) {
      if (!Usable(i) || (notme && i == self) || i->activeOrderEpoch != epoch) continue;
      order.push_back({uint64_t(i->activeOrder), i});
    }
  } else {
    for (CInstance* i : found) {
      // An objectListStamp of 0 leaves the instance out, and the object whose list holds it must
      // be the target or a descendant.
      if (!Usable(i) || (notme && i == self) || i->objectListStamp == 0) continue;
      CObjectDef* listed = Collision_ListedObject(i);
      if (!listed || (listed->index != target && !listed->IsChildOf(target))) continue;
      order.push_back({i->objectListStamp, i});
    }
  }
  // Ascending keys put the candidates in the order a walk meets them, so the first to pass is the
  // walk's answer.
  std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) { return a.key < b.key; });
  for (const Ordered& o : order) {
    if (test(o.instance)) return o.instance;
  }
  return nullptr;
}

// The search of a shape test with the given extent: through the tree in
// list order when that answers the same as the walk, else the walk.
template <typename Test>
CInstance* SearchShape(CInstance* self, int32_t target, bool notme, double x1, double y1, double x2, double y2,
                       Test test) {
  RTreeRect r;
  // When ordered search is off or the extent fails ExtentRect, the walk answers.
  if (UseOrdered(target) && ExtentRect(x1, y1, x2, y2, &r)) return SearchOrdered(self, target, notme, r, test);
  return WalkTarget(self, target, notme, test);
}

// Corners may come in any order, so the box is normalised before truncation.
RTreeRect TruncRect(float x1, float y1, float x2, float y2) {
  return {Collision_Trunc(std::fmin(x1, x2)), Collision_Trunc(std::fmin(y1, y2)), Collision_Trunc(std::fmax(x1, x2)),
          Collision_Trunc(std::fmax(y1, y2))};
}

// Normalises the bounding box so left ≤ right and top ≤ bottom even if the stored sides are
// swapped.
RTreeRect BoxRect(const CInstance* i) {
  return {std::min(i->bbox_left, i->bbox_right), std::min(i->bbox_top, i->bbox_bottom),
          std::max(i->bbox_left, i->bbox_right), std::max(i->bbox_top, i->bbox_bottom)};
}

// Moves self to (x, y) for a test and back afterwards.
struct TryPosition {
  CInstance* self;
  float ox, oy;
  // The destructor restores the saved position on every return, so callers may leave early after a
  // test.
  TryPosition(CInstance* s, float x, float y) : self(s), ox(s->x), oy(s->y) { s->SetPosition(x, y); }
  ~TryPosition() { self->SetPosition(ox, oy); }
};

// Self is moved first so its box reflects the trial point, and the boxes are refreshed before
// either tree search. With solidOnly, only solid instances block. Unlike UseTree, the tree branch
// here serves every room size.
bool NothingMeets(CInstance* self, float x, float y, bool solidOnly) {
  TryPosition at(self, x, y);
  auto blocks = [&](CInstance* i) { return (!solidOnly || i->solid) && i->Collision_Instance(self, true); };
  if (g_Options.spatialIndex && Collision_Tree()) {
    Collision_UpdateBoundingBoxes();
    if (self->bboxDirty) Collision_ComputeBox(self, true);
    return SearchTree(self, kTargetAll, true, BoxRect(self), blocks) == nullptr;
  }
  if (UseOrdered(kTargetAll)) {
    Collision_UpdateBoundingBoxes();
    if (self->bboxDirty) Collision_ComputeBox(self, true);
    return SearchOrdered(self, kTargetAll, true, BoxRect(self), blocks) == nullptr;
  }
  return WalkTarget(self, kTargetAll, true, blocks) == nullptr;
}

// True when (x, y) is open. For all instances, the all flag picks empty over free; for any other
// target the flag is ignored and only that target's instances count.
bool PlaceCheck(CInstance* self, float x, float y, int32_t target, bool all) {
  if (target == kTargetAll) return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
  return !Command_PlaceMeeting(self, target, x, y);
}

// The squares are summed in double, then the length is rounded to float.
float Dist(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return float(std::sqrt(double(dx) * dx + double(dy) * dy));
}

void CosSin(double degrees, float* c, float* s) {
  const double a = degrees * kPiF / 180.0;
  *c = float(std::cos(a));
  *s = float(std::sin(a));
}

// fmod keeps the sign, so negatives are shifted up: -30 becomes 330, and 725 becomes 5.
float Wrap360(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  return r;
}

// Saved position and direction of a planner that only looks.
struct SavedMotion {
  // Restore is explicit rather than in a destructor, so each planner exit after saving calls it.
  CInstance* self;
  float x, y, direction;
  explicit SavedMotion(CInstance* s) : self(s), x(s->x), y(s->y), direction(s->direction) {}
  void Restore() {
    self->SetPosition(x, y);
    self->SetDirection(direction);
  }
};

// The path is reset to kind 0 and left open, with self's current position as its first point at
// speed 100.
void StartPlannedPath(CPath* path, const CInstance* self) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(self->x, self->y, 100);
}

}  // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme) {
  // A point is an extent of zero size, so the ordered search looks only at the pixel holding it.
  return SearchShape(self, target, notme, x, y, x, y, [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme) {
  auto test = [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); };
  // With the tree on, rectangle hits come from the truncated rectangle in the tree's own order
  // rather than in list order.
  if (UseTree(target)) {
    Collision_UpdateBoundingBoxes();
    return SearchTree(self, target, notme, TruncRect(x1, y1, x2, y2), test);
  }
  return SearchShape(self, target, notme, x1, y1, x2, y2, test);
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme) {
  return SearchShape(self, target, notme, x1, y1, x2, y2,
                     [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme) {
  auto test = [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); };
  if (UseTree(target)) {
    Collision_UpdateBoundingBoxes();
    TreeQuery<decltype(test)> q{self, target, notme, &test, nullptr};
    // The line is searched along its truncated endpoints rather than its bounding box.
    Collision_Tree()->SearchSegment(Collision_Trunc(x1), Collision_Trunc(y1), Collision_Trunc(x2),
                                    Collision_Trunc(y2), TreeVisit<decltype(test)>, &q);
    return q.found;
  }
  return SearchShape(self, target, notme, x1, y1, x2, y2, test);
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target) {
  // A null self finds nothing. Self sits at (x, y) until the return, and notme is false
  // throughout.
  if (!self) return nullptr;
  TryPosition at(self, x, y);
  auto test = [&](CInstance* i) { return i->Collision_Instance(self, true); };
  if (UseTree(target)) {
    Collision_UpdateBoundingBoxes();
    if (self->bboxDirty) Collision_ComputeBox(self, false);
    return SearchTree(self, target, false, BoxRect(self), test);
  }
  if (UseOrdered(target)) {
    Collision_UpdateBoundingBoxes();
    if (self->bboxDirty) Collision_ComputeBox(self, true);
    return SearchOrdered(self, target, false, BoxRect(self), test);
  }
  return WalkTarget(self, target, false, test);
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) {
  return Command_InstancePlace(self, x, y, target) != nullptr;
}

// A null self counts as not free.
bool Command_PlaceEmpty(CInstance* self, float x, float y) { return self && NothingMeets(self, x, y, false); }

bool Command_PlaceFree(CInstance* self, float x, float y) { return self && NothingMeets(self, x, y, true); }

namespace {

bool Free(CInstance* self, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// A distance of 0 or below means 1000 unit steps. A positive one is rounded, and a result below 1
// makes the callers do nothing.
int32_t Steps(float maxDistance) { return maxDistance > 0 ? Collision_Round(maxDistance) : 1000; }

}  // namespace

// Moves self one unit at a time along direction, with y decreasing for positive sines, and stops
// before the first blocked step, so it ends touching. Example: direction 0 gives c = 1, s = 0, one
// pixel right per step. A start that is already blocked leaves self where it is.
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all) {
  if (!self) return;
  const int32_t n = Steps(maxDistance);
  float c, s;
  CosSin(direction, &c, &s);
  if (n < 1 || !Free(self, self->x, self->y, all)) return;
  for (int32_t k = 0; k < n; ++k) {
    const float nx = self->x + c, ny = self->y - s;
    if (!Free(self, nx, ny, all)) return;
    self->SetPosition(nx, ny);
  }
}

// Moves first and tests after, ending at the first free position. It returns true at once if the
// start is free, and false if n steps leave self still blocked.
bool Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all) {
  if (!self) return false;
  const int32_t n = Steps(maxDistance);
  float c, s;
  CosSin(direction, &c, &s);
  bool free = Free(self, self->x, self->y, all);
  if (free || n < 1) return free;
  for (int32_t k = 0; k < n && !free; ++k) {
    self->SetPosition(self->x + c, self->y - s);
    free = Free(self, self->x, self->y, all);
  }
  return free;
}

// A blocked start puts self back at its previous position and counts as a collision.
void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
  if (!self) return;
  bool collided = false;
  if (!Free(self, self->x, self->y, all)) {
    self->SetPosition(self->xprevious, self->yprevious);
    collided = true;
  }
  if (!advanced) {
    // Each axis is tried alone and then both together, and each blocked axis reverses. At a corner
    // where both axes alone are free but the diagonal is blocked, both reverse. Example: hspeed 3
    // into a wall on the right becomes -3.
    const float h = self->hspeed, v = self->vspeed;
    const bool f1 = Free(self, self->x + h, self->y, all);
    const bool f2 = Free(self, self->x, self->y + v, all);
    const bool f3 = Free(self, self->x + h, self->y + v, all);
    if (!f1) self->SetHSpeed(-h);
    if (!f2) self->SetVSpeed(-v);
    if (f1 && f2 && !f3) {
      self->SetHSpeed(-h);
      self->SetVSpeed(-v);
    }
    return;
  }
  // The heading rounds to a multiple of 10 degrees, and each side is scanned in 10-degree steps,
  // up to 35 times, for the first free heading one speed away. The new direction mirrors d0 about
  // the free gap: d0 = 0 with -80..80 blocked gives a1 = -90, a2 = 90 and direction 180.
  const float d0 = float(Collision_Round(double(self->direction) / 10.0) * 10);
  const float speed = self->speed;
  auto FreeAt = [&](float angle) {
    float c, s;
    CosSin(angle, &c, &s);
    return Free(self, self->x + c * speed, self->y - s * speed, all);
  };
  float a1 = d0, a2 = d0;
  for (int32_t k = 1; k <= 35; ++k) {
    a1 = d0 - 10.0f * float(k);
    if (FreeAt(a1)) break;
    collided = true;
  }
  for (int32_t k = 1; k <= 35; ++k) {
    a2 = d0 + 10.0f * float(k);
    if (FreeAt(a2)) break;
    collided = true;
  }
  if (collided) self->SetDirection(double(a2) + double(a1) + 180.0 - double(d0));
}

void Command_MoveSnap(CInstance* self, float w, float h) {
  if (!self) return;
  float x = self->x, y = self->y;
  // nearbyint picks the nearest multiple under the current rounding mode: x = 37, w = 16 gives 2 ×
  // 16 = 32. A grid size of 0 or less leaves that axis alone.
  if (w > 0) x = float(std::nearbyint(double(x) / double(w)) * double(w));
  if (h > 0) y = float(std::nearbyint(double(y) / double(h)) * double(h));
  self->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
  if (!self) return;
  // The offset points the motion toward (x, y), and the speed is set last to give its size.
  self->SetHSpeed(x - self->x);
  self->SetVSpeed(y - self->y);
  self->SetSpeed(speed);
}

void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical) {
  if (!self || !Run_Room) return;
  float w = 0, h = 0;
  // Without a sprite the size stays 0.
  if (const CSprite* s = Collision_Sprite(self->sprite_index)) {
    w = float(s->width) * self->image_xscale;
    h = float(s->height) * self->image_yscale;
  }
  const float rw = float(Run_Room->width), rh = float(Run_Room->height);
  float x = self->x, y = self->y;
  if (horizontal) {
    // Wrapping happens only while moving off that edge. Example: in a room 640 wide with w = 32, x
    // = -5 moving left becomes 667, and x = 645 moving right becomes -27, just outside the far
    // edge.
    if (self->hspeed < 0 && x < 0) x = rw + x + w;
    else if (self->hspeed > 0 && x >= rw) x = x - rw - w;
  }
  if (vertical) {
    if (self->vspeed < 0 && y < 0) y = rh + y + h;
    else if (self->vspeed > 0 && y >= rh) y = y - rh - h;
  }
  self->SetPosition(x, y);
}

float Command_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  // A vertical offset is answered directly; with y growing downward, a point below is 270. Equal
  // points give 0.
  if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
  // atan2 measures clockwise on screen, so the angle is negated into 0..360: dx = 1, dy = -1 gives
  // -45, which is returned as 45.
  const double a = std::atan2(double(dy), double(dx)) * 180.0 / kPiF;
  return float(a > 0 ? 360.0 - a : -a);
}

bool Command_MpLinearStep(CInstance* self, float gx, float gy, float step, int32_t target, bool all) {
  if (!self) return false;
  // True when already at the goal or when this step covers the rest of the way.
  if (self->x == gx && self->y == gy) return true;
  const float d = Dist(self->x, self->y, gx, gy);
  float cx = gx, cy = gy;
  const bool reached = step >= d;
  if (!reached) {
    // Example: from (0, 0) toward (10, 0) with step 4, the candidate is (4, 0) and the result is
    // false.
    cx = self->x + (gx - self->x) * step / d;
    cy = self->y + (gy - self->y) * step / d;
  }
  // A blocked candidate leaves self unmoved and its direction unchanged, while still reporting
  // whether the goal was in reach.
  if (!PlaceCheck(self, cx, cy, target, all)) return reached;
  self->SetDirection(Command_PointDirection(self->x, self->y, cx, cy));
  self->SetPosition(cx, cy);
  return reached;
}

bool Command_MpLinearPath(CInstance* self, int32_t pathIndex, float gx, float gy, float step, int32_t target,
                          bool all) {
  CPath* path = Path_Data(pathIndex);
  // A goal or step that is not a number would never be reached nor stall.
  if (!self || !path || !(step > 0) || !std::isfinite(gx) || !std::isfinite(gy)) return false;
  SavedMotion saved(self);
  StartPlannedPath(path, self);
  // Each iteration takes one linear step, and each position moved to becomes a path point. A step
  // that cannot move means a block, so the saved state is restored and the plan fails.
  for (;;) {
    const float ox = self->x, oy = self->y;
    if (Command_MpLinearStep(self, gx, gy, step, target, all)) break;
    if (self->x == ox && self->y == oy) {
      saved.Restore();
      return false;
    }
    path->AddPoint(self->x, self->y, 100);
  }
  // The goal closes the path, then self goes back to where it started.
  path->AddPoint(gx, gy, 100);
  saved.Restore();
  return true;
}

void Command_MpPotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot) {
  // fmax treats NaN as missing, so NaN becomes 1. A rotationStep of at least 1 keeps the heading
  // loop in Command_MpPotentialStep advancing.
  s_potential.maxRotation = std::fmax(1.0f, maxRotation);
  s_potential.rotationStep = std::fmax(1.0f, rotationStep);
  s_potential.lookAhead = std::fmax(1.0f, lookAhead);
  s_potential.onSpot = onSpot;
}

bool Command_MpPotentialStep(CInstance* self, float gx, float gy, float step, int32_t target, bool all) {
  if (!self) return false;
  if (self->x == gx && self->y == gy) return true;
  // Within one step, the goal is taken if it is free, and the result is true either way.
  if (step >= Dist(self->x, self->y, gx, gy)) {
    if (PlaceCheck(self, gx, gy, target, all)) {
      self->SetDirection(Command_PointDirection(self->x, self->y, gx, gy));
      self->SetPosition(gx, gy);
    }
    return true;
  }
  const PotentialSettings& p = s_potential;
  // A heading is accepted only if it turns at most maxRotation from the current direction,
  // measured the short way round, and both the look-ahead point and the step point are free.
  // Example: current 350 and heading 20 differ by 30, which is allowed at the default 30.
  auto Try = [&](float a) {
    const float cur = Wrap360(self->direction), to = Wrap360(a);
    float diff = std::fabs(cur - to);
    if (diff > 180) diff = 360 - diff;
    if (diff > p.maxRotation) return false;
    float c, s;
    CosSin(a, &c, &s);
    if (!PlaceCheck(self, self->x + c * p.lookAhead * step, self->y - s * p.lookAhead * step, target, all))
      return false;
    const float sx = self->x + c * step, sy = self->y - s * step;
    if (!PlaceCheck(self, sx, sy, target, all)) return false;
    self->SetDirection(a);
    self->SetPosition(sx, sy);
    return true;
  };
  const float g = Command_PointDirection(self->x, self->y, gx, gy);
  // Headings fan out from the goal direction by rotationStep on each side. The first accepted one
  // moves self, and the step returns false because the goal is not yet reached.
  for (float o = 0; o < 180; o += p.rotationStep) {
    if (Try(g - o) || Try(g + o)) return false;
  }
  // When no heading works, onSpot turns self by maxRotation, so the next step's rotation limit
  // centres on the new direction.
  if (p.onSpot) self->SetDirection(double(self->direction) + double(p.maxRotation));
  return false;
}

bool Command_MpPotentialPath(CInstance* self, int32_t pathIndex, float gx, float gy, float step, float factor,
                             int32_t target, bool all) {
  CPath* path = Path_Data(pathIndex);
  // factor must be at least 1, and a NaN factor also fails.
  if (!self || !path || !(factor >= 1) || !(step > 0) || !std::isfinite(gx) || !std::isfinite(gy)) return false;
  SavedMotion saved(self);
  StartPlannedPath(path, self);
  // The path may grow to factor × straight: with straight 100 and factor 1.5, the planner stops
  // once the path passes 150.
  const float straight = Dist(self->x, self->y, gx, gy);
  bool ok = false;
  if (Command_MpPotentialStep(self, gx, gy, step, target, all)) {
    ok = true;
  } else {
    float previous = -1;
    int32_t same = 0;
    for (;;) {
      // The position reached by the last step is recorded before its length is checked, and a NaN
      // length also ends the search.
      path->AddPoint(self->x, self->y, 100);
      const float length = path->GetLength();
      if (!(length <= factor * straight)) break;
      // Turning on the spot adds points without adding length, and more than 100 such iterations
      // in a row end the search.
      if (length == previous) {
        if (++same > 100) break;
      } else {
        same = 0;
      }
      previous = length;
      if (Command_MpPotentialStep(self, gx, gy, step, target, all)) {
        ok = true;
        break;
      }
    }
  }
  // Only a success closes the path at the goal, and self is restored either way.
  if (ok) path->AddPoint(gx, gy, 100);
  saved.Restore();
  return ok;
}
