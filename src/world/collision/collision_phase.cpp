// The spatial index's view of the instances (the tree, the query queue and
// the dirty-box list) and the collision phase of the step.
#include <algorithm>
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

// Instances the tree holds. Without the collision-tree option the tree also
// answers the searches of the collision commands for every live instance,
// so an instance without a definition is held as well.
bool InTreeKind(const CInstance* i) {
  if (i->marked || i->deactivated) return false;
  if (!i->object) return !g_Options.spatialIndex;
  return (i->object->flags & OBJECT_FLAG_SPATIAL_INDEX) != 0;
}

RTreeRect RectOf(const CInstance* i) {
  RTreeRect r{i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
  if (r.minX > r.maxX) std::swap(r.minX, r.maxX);
  if (r.minY > r.maxY) std::swap(r.minY, r.maxY);
  return r;
}

// Bumped whenever the tree is dropped, so that the rectangles instances
// remember for it go stale at once without visiting them.
uint32_t s_generation = 1;

RTree* Tree() {
  if (!s_tree) s_tree = new RTree();
  return s_tree;
}

bool InTree(const CInstance* i) { return s_tree && i->treeGeneration == s_generation; }

RTreeRect HeldRect(const CInstance* i) { return {i->treeBox[0], i->treeBox[1], i->treeBox[2], i->treeBox[3]}; }

void TreeInsert(CInstance* i) {
  const RTreeRect r = RectOf(i);
  Tree()->Insert(r, i);
  i->treeBox[0] = r.minX, i->treeBox[1] = r.minY, i->treeBox[2] = r.maxX, i->treeBox[3] = r.maxY;
  i->treeGeneration = s_generation;
}

bool TreeRemove(CInstance* i) {
  if (!InTree(i)) return false;
  i->treeGeneration = 0;
  return s_tree->Remove(HeldRect(i), i);
}

void DropTree() {
  delete s_tree;
  s_tree = nullptr;
  ++s_generation;
}

// A search of the collision commands answers the same as a walk of the
// lists only while every live instance of the lists is in the tree under
// its box; these changes break that until the game is loaded again.
bool s_ordered = true;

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

// The instances of B's own list that the tree holds over a's box, not
// after the one with stamp `after`, in the list's order.
void OwnCandidates(CInstance* a, const CObjectDef* B, uint64_t after, std::vector<CInstance*>* out) {
  if (a->bboxDirty) Collision_ComputeBox(a, true);
  Collision_Candidates(RectOf(a), out);
  size_t kept = 0;
  for (CInstance* b : *out) {
    if (b->objectListStamp > after && Collision_ListedObject(b) == B) (*out)[kept++] = b;
  }
  out->resize(kept);
  std::sort(out->begin(), out->end(),
            [](const CInstance* x, const CInstance* y) { return x->objectListStamp < y->objectListStamp; });
}

// The walk of B's list for one instance a, through the tree: the same pairs
// in the same order. An event may move any instance, so after each pair
// handled the candidates are gathered again past the last one.
void PairWithOwnList(CInstance* a, CObjectDef* B, uint64_t stamp, std::vector<CInstance*>* found) {
  uint64_t after = 0;
  for (;;) {
    if (!Instance_QualifiesForPhase(a, stamp)) return;
    OwnCandidates(a, B, after, found);
    CInstance* hit = nullptr;
    for (CInstance* b : *found) {
      if (Instance_QualifiesForPhase(b, stamp) && a->Collision_Instance(b, true)) {
        hit = b;
        break;
      }
    }
    if (!hit) return;
    after = hit->objectListStamp;
    HandlePair(a, hit);
  }
}

// Below this many instances in the other object's list the pairs are
// found by walking it.
constexpr size_t kWalkAtMost = 16;

void HandleCollisionByList() {
  std::vector<CInstance*> found;
  for (const CollisionPair& entry : ObjectLists_CollisionPairs()) {
    if (!entry.enabled || !entry.defA || !entry.defB) continue;
    CObjectDef* A = entry.defA;
    CObjectDef* B = entry.defB;
    if (A->instances.empty()) continue;
    const uint64_t stamp = g_CreationStamp++;
    const bool indexed = Collision_OrderedSearch() && B->instances.size() > kWalkAtMost;
    for (size_t n = 0; n < A->instances.size(); ++n) {
      CInstance* a = A->instances[n];
      if (!Instance_QualifiesForPhase(a, stamp)) continue;
      if (indexed) {
        PairWithOwnList(a, B, stamp, &found);
        continue;
      }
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
  Tree();
  Collision_ComputeBox(i, true);
  Collision_QueueTreeUpdate(i);
}

void Collision_MarkDirty(CInstance* i) {
  Tree();
  PushHead(s_dirty, i);
  Collision_QueueTreeUpdate(i);
}

void Collision_Reactivated(CInstance* i) {
  // Its box may have moved while it was left out; no query is queued, so
  // the collision phase sees the same instances as before.
  Tree();
  PushHead(s_dirty, i);
}

void Collision_QueueTreeUpdate(CInstance* i) {
  if (g_Options.spatialIndex) PushHead(s_queue, i);
}

void Collision_UpdateBoundingBoxes() {
  while (CInstance* i = PopHead(s_dirty)) {
    if (!i->marked && !i->deactivated) Collision_ComputeBox(i, true);
  }
}

void Collision_UpdateInTree(CInstance* i) {
  if (!InTreeKind(i)) {
    // Without the option a dead or deactivated entry leaves the tree, so
    // that its stale box cannot linger there.
    if (!g_Options.spatialIndex) TreeRemove(i);
    return;
  }
  if (InTree(i)) {
    // Without the option the tree's shape is nobody's business, and a box
    // that did not move is the common case (a speed change marks it).
    const RTreeRect r = RectOf(i);
    if (!g_Options.spatialIndex && r.minX == i->treeBox[0] && r.minY == i->treeBox[1] && r.maxX == i->treeBox[2] &&
        r.maxY == i->treeBox[3])
      return;
    TreeRemove(i);
  }
  TreeInsert(i);
}

void Collision_RemoveInstance(CInstance* i) {
  Unlink(s_queue, i);
  Unlink(s_dirty, i);
  if (TreeRemove(i)) ++s_removals;
}

void Collision_RebuildTree() {
  DropTree();
  Tree();
  s_removals = 0;
  if (!Run_Room) return;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    if (!InTreeKind(i)) continue;
    if (i->bboxDirty) {
      Collision_ComputeBox(i, true);
    } else {
      TreeInsert(i);
    }
  }
}

void Collision_RoomEntered() {
  EmptyList(s_queue);
  EmptyList(s_dirty);
  Collision_RebuildTree();
  if (!Run_Room || !g_Options.spatialIndex) return;
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (InTreeKind(i)) PushHead(s_queue, i);
}

RTree* Collision_Tree() { return s_tree; }

void Collision_Free() {
  DropTree();
  s_ordered = true;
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

void Collision_ListsChanged() { s_ordered = false; }

CObjectDef* Collision_ListedObject(const CInstance* i) {
  // An instance whose object changed stays on the old object's lists until
  // the lists are refreshed after the phase.
  return i->changedFrom ? i->changedFrom : i->object;
}

bool Collision_OrderedSearch() { return s_ordered && s_tree && !g_Options.spatialIndex; }

void Collision_Candidates(const RTreeRect& rect, std::vector<CInstance*>* found) {
  found->clear();
  if (!s_tree) return;
  Collision_UpdateBoundingBoxes();
  s_tree->Search(
      rect,
      [](CInstance* i, void* context) {
        static_cast<std::vector<CInstance*>*>(context)->push_back(i);
        return true;
      },
      found);
}

uint32_t Collision_ActiveOrderEpoch() {
  static uint32_t s_epoch = 0;
  static uint32_t s_numbered = 0;
  static const CRoom* s_room = nullptr;
  if (s_epoch != 0 && s_numbered == g_InstanceListChanges && s_room == Run_Room) return s_epoch;
  if (++s_epoch == 0) s_epoch = 1;
  s_numbered = g_InstanceListChanges;
  s_room = Run_Room;
  if (!Run_Room) return s_epoch;
  int32_t n = 0;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    i->activeOrderEpoch = s_epoch;
    i->activeOrder = n++;
  }
  return s_epoch;
}

int32_t Collision_LastCandidates() { return s_candidates; }
int32_t Collision_LastCollisions() { return s_collisions; }
