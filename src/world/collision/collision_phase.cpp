// The spatial index's view of the instances (the tree, the query queue and
// the dirty-box list) and the collision phase of the step.
#include <cstddef>
#include <vector>

#include "gfx/sprite.h"
#include "object/instance.h"
#include "world/collision/collision.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/object_def.h"
#include "world/runner/options.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"
#include "world/collision/spatial_index.h"

namespace {

enum { kQueueLink = 0, kDirtyLink = 1 };

// Removals of instances between two rebuilds beyond which the tree is
// rebuilt from the room rather than patched.
constexpr int32_t kRebuildAfterRemovals = 250;

// An intrusive circular list through one of the instance's spatial links;
// a link's owner names the list holding it, so that taking an instance off
// a list it is not on does nothing.
struct LinkList {
  InstanceLink head{&head, &head, nullptr};
  int32_t slot;
  explicit LinkList(int32_t s) : slot(s) {}
};

LinkList s_queue(kQueueLink);
LinkList s_dirty(kDirtyLink);
RTree* s_tree = nullptr;
int32_t s_pass = 0;
int32_t s_candidates = 0, s_collisions = 0;
int32_t s_removals = 0;
struct Pair {
  CInstance* a;
  CInstance* b;
};
std::vector<Pair> s_pairs;
std::vector<CInstance*> s_setAside;
// The place of the spatial links inside an instance, taken from the first
// instance linked (the same in every instance).
std::ptrdiff_t s_linkOffset = -1;

CInstance* FromLink(InstanceLink* l, int32_t slot) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(l - slot) - s_linkOffset);
}

void Unlink(LinkList& list, CInstance* i) {
  InstanceLink& l = i->spatialLinks[list.slot];
  if (l.owner != &list) return;
  l.prev->next = l.next;
  l.next->prev = l.prev;
  l = {&l, &l, nullptr};
}

void PushHead(LinkList& list, CInstance* i) {
  if (s_linkOffset < 0)
    s_linkOffset = reinterpret_cast<char*>(&i->spatialLinks[0]) - reinterpret_cast<char*>(i);
  Unlink(list, i);
  InstanceLink& l = i->spatialLinks[list.slot];
  l.owner = &list;
  l.next = list.head.next;
  l.prev = &list.head;
  list.head.next->prev = &l;
  list.head.next = &l;
}

CInstance* PopHead(LinkList& list) {
  if (list.head.next == &list.head) return nullptr;
  CInstance* i = FromLink(list.head.next, list.slot);
  Unlink(list, i);
  return i;
}

void EmptyList(LinkList& list) {
  while (PopHead(list)) {
  }
}

bool InTreeKind(const CInstance* i) {
  return !i->marked && !i->deactivated && i->object && (i->object->flags & OBJECT_FLAG_SPATIAL_INDEX);
}

RTreeRect RectOf(const CInstance* i) {
  RTreeRect r{i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
  if (r.minX > r.maxX) std::swap(r.minX, r.maxX);
  if (r.minY > r.maxY) std::swap(r.minY, r.maxY);
  return r;
}

RTree* Tree() {
  if (!s_tree) s_tree = new RTree();
  return s_tree;
}

bool HasCollisionEvent(const CInstance* a, const CInstance* b) {
  return a->object && a->object->FindEvent(ev_collision, b->object_index) != nullptr;
}

void RestorePrevious(CInstance* i) {
  i->SetPosition(i->xprevious, i->yprevious);
  i->SetPathPosition(i->path_positionprevious);
}

void HandlePair(CInstance* a, CInstance* b) {
  const bool solid = a->solid || b->solid;
  if (solid) {
    RestorePrevious(a);
    RestorePrevious(b);
  }
  Instance_PerformEvent(a, b, ev_collision, b->object_index);
  Instance_PerformEvent(b, a, ev_collision, a->object_index);
  // The events may have changed either instance's solidity; the pair's own
  // solidity decides, as read after them.
  if (!a->solid && !b->solid) return;
  a->AdvancePath();
  b->AdvancePath();
  a->SetPosition(a->x + a->hspeed, a->y + a->vspeed);
  b->SetPosition(b->x + b->hspeed, b->y + b->vspeed);
  if (a->Collision_Instance(b, true)) {
    RestorePrevious(a);
    RestorePrevious(b);
  }
}

void HandleCollisionByList() {
  for (const CollisionPair& entry : ObjectLists_CollisionPairs()) {
    if (!entry.enabled || !entry.defA || !entry.defB) continue;
    CObjectDef* A = entry.defA;
    CObjectDef* B = entry.defB;
    if (A->instances.empty()) continue;
    const uint64_t stamp = g_CreationStamp++;
    for (size_t n = 0; n < A->instances.size(); ++n) {
      CInstance* a = A->instances[n];
      if (!Instance_QualifiesForPhase(a, stamp)) continue;
      for (size_t m = 0; m < B->instances.size(); ++m) {
        CInstance* b = B->instances[m];
        if (!Instance_QualifiesForPhase(b, stamp)) continue;
        if (!Instance_QualifiesForPhase(a, stamp)) break;
        if (a->Collision_Instance(b, true)) HandlePair(a, b);
      }
    }
  }
}

struct Collector {
  CInstance* q;
};

bool CollectPair(CInstance* e, void* context) {
  CInstance* q = static_cast<Collector*>(context)->q;
  ++s_candidates;
  if (e == q) return true;
  if (!HasCollisionEvent(q, e) && !HasCollisionEvent(e, q)) return true;
  if (e->collisionStamp == s_pass) return true;
  s_pairs.push_back({q, e});
  return true;
}

void HandleCollisionByTree() {
  s_pairs.clear();
  if (s_removals > kRebuildAfterRemovals) Collision_RebuildTree();
  if (s_tree) {
    Collision_UpdateBoundingBoxes();
    s_setAside.clear();
    while (CInstance* q = PopHead(s_queue)) {
      if (q->marked || q->deactivated) continue;
      Collector c{q};
      s_tree->Search(RectOf(q), CollectPair, &c);
      const CSprite* mask = Collision_MaskSprite(q);
      if (q->preciseBox && mask && mask->frameCount >= 2) s_setAside.push_back(q);
      q->collisionStamp = s_pass;
    }
  }
  ++s_pass;
  s_candidates = 0;
  s_collisions = 0;
  for (CInstance* i : s_setAside) PushHead(s_queue, i);
  s_setAside.clear();
  // Events can destroy instances of later pairs; a destroyed instance is
  // marked (never freed) until the removal pass, so the pointers hold.
  for (size_t n = 0; n < s_pairs.size(); ++n) {
    CInstance* a = s_pairs[n].a;
    CInstance* b = s_pairs[n].b;
    if (a->deactivated || b->deactivated || !a->Collision_Instance(b, true)) continue;
    ++s_collisions;
    Collision_QueueTreeUpdate(b);
    HandlePair(a, b);
  }
}

}  // namespace

void Collision_AddInstance(CInstance* i) {
  if (!g_Options.spatialIndex) return;
  Tree();
  Collision_ComputeBox(i, true);
  Collision_QueueTreeUpdate(i);
}

void Collision_MarkDirty(CInstance* i) {
  if (!g_Options.spatialIndex) return;
  Tree();
  PushHead(s_dirty, i);
  Collision_QueueTreeUpdate(i);
}

void Collision_QueueTreeUpdate(CInstance* i) {
  if (g_Options.spatialIndex) PushHead(s_queue, i);
}

void Collision_UpdateBoundingBoxes() {
  while (CInstance* i = PopHead(s_dirty)) {
    if (!i->marked && !i->deactivated) Collision_ComputeBox(i, true);
  }
}

void Collision_UpdateInTree(CInstance* i, const int32_t oldBox[4]) {
  if (!g_Options.spatialIndex || !InTreeKind(i)) return;
  RTreeRect old{oldBox[0], oldBox[1], oldBox[2], oldBox[3]};
  if (old.minX > old.maxX) std::swap(old.minX, old.maxX);
  if (old.minY > old.maxY) std::swap(old.minY, old.maxY);
  RTree* t = Tree();
  t->Remove(old, i);
  t->Insert(RectOf(i), i);
}

void Collision_RemoveInstance(CInstance* i) {
  Unlink(s_queue, i);
  Unlink(s_dirty, i);
  if (!s_tree) return;
  if (s_tree->Remove(RectOf(i), i)) ++s_removals;
}

void Collision_RebuildTree() {
  delete s_tree;
  s_tree = new RTree();
  s_removals = 0;
  if (!Run_Room) return;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    if (!InTreeKind(i)) continue;
    if (i->bboxDirty) {
      Collision_ComputeBox(i, true);
    } else {
      s_tree->Insert(RectOf(i), i);
    }
  }
}

void Collision_RoomEntered() {
  if (!g_Options.spatialIndex) return;
  EmptyList(s_queue);
  EmptyList(s_dirty);
  Collision_RebuildTree();
  if (!Run_Room) return;
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (InTreeKind(i)) PushHead(s_queue, i);
}

RTree* Collision_Tree() { return s_tree; }

void Collision_Free() {
  delete s_tree;
  s_tree = nullptr;
  EmptyList(s_queue);
  EmptyList(s_dirty);
  s_pairs.clear();
  s_setAside.clear();
  s_removals = 0;
}

void HandleCollision() {
  if (g_Options.spatialIndex) {
    HandleCollisionByTree();
  } else {
    HandleCollisionByList();
  }
}

int32_t Collision_LastCandidates() { return s_candidates; }
int32_t Collision_LastCollisions() { return s_collisions; }
