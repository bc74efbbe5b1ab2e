/*
 * Walks the instances a built-in acts on, as a small state machine driven by Current and Advance.
 * Init picks a state from the target code. For an object index, the walk goes through the object's
 * instances-with-children list, then the changed-object and activation pending lists (matched on
 * the exact object only), then, when asked for, the room's deactivated list (matched on the object
 * or a descendant). Advance leaves the object list, but Current makes every later phase change, so
 * Current must be called before each Advance.
 */
#include "world/rooms/instance_iterator.h"

#include "object/instance.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

namespace {

// Negative states are one-list walks; 0 to 3 are the phases of an object walk, in order.
enum : int32_t {
  kStateRoom = -2, kStateSingle = -1, kStateObject = 0, kStateChanged = 1, kStateActivated = 2,
  kStateDeactivated = 3,
};

}  // namespace

void InstanceIterator::Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated) {
  *this = InstanceIterator();
  target_ = target;
  includeDeactivated_ = includeDeactivated;
  if (target == -1) {
    single_ = self;
  } else if (target == -2) {
    single_ = other;
  } else if (target == -3) {
    state_ = kStateRoom;
    roomCursor_ = Run_Room ? Run_Room->active.head : nullptr;
  } else if (target >= 0 && target < INSTANCE_ID_FIRST) {
    state_ = kStateObject;
    object_ = Object_ByIndex(target);
    // A missing definition leaves the walk empty; an object without
    // instances goes straight on to the pending lists.
    if (object_ && object_->instancesWithChildren.empty()) state_ = kStateChanged;
  } else if (target >= INSTANCE_ID_FIRST) {
    single_ = InstanceById(target);
  }
}

CInstance* InstanceIterator::FromPending(const PtrArray* list) {
  // index_ stays on the match, so repeated Current calls return the same entry until Advance steps
  // past it; null entries are skipped.
  for (; index_ < list->count; ++index_) {
    CInstance* i = static_cast<CInstance*>(list->items[index_]);
    if (i && i->object_index == target_) return i;
  }
  return nullptr;
}

bool InstanceIterator::InTargetFamily(const CInstance* instance) const {
  if (instance->object_index == target_) return true;
  // An instance whose object has no definition matches only on the exact index.
  CObjectDef* d = Object_ByIndex(instance->object_index);
  return d && d->IsChildOf(target_);
}

CInstance* InstanceIterator::Current() {
  switch (state_) {
    case kStateRoom: return roomCursor_;
    case kStateSingle: return single_;
    case kStateObject:
      return (object_ && node_ < object_->instancesWithChildren.size()) ? object_->instancesWithChildren[node_]
                                                                         : nullptr;
    default: break;
  }
  if (state_ == kStateChanged) {
    if (CInstance* i = FromPending(&g_ChangedObjectList)) return i;
    state_ = kStateActivated;
    index_ = 0;
  }
  if (state_ == kStateActivated) {
    if (CInstance* i = FromPending(&g_ActivationList)) return i;
    state_ = kStateDeactivated;
    index_ = 0;
  }
  // The deactivated phase runs only when requested and a room is running; otherwise the walk ends
  // after the pending lists.
  if (!includeDeactivated_ || !Run_Room) return nullptr;
  // The cursor is seeded only on first arrival, so later calls continue where Advance left it.
  if (!deactivatedStarted_) {
    deactivatedStarted_ = true;
    deactivatedCursor_ = Run_Room->deactivated.head;
  }
  while (deactivatedCursor_ && !InTargetFamily(deactivatedCursor_)) deactivatedCursor_ = deactivatedCursor_->next;
  return deactivatedCursor_;
}

void InstanceIterator::Advance() {
  switch (state_) {
    case kStateRoom:
      if (roomCursor_) roomCursor_ = roomCursor_->next;
      break;
    case kStateSingle: single_ = nullptr; break;
    case kStateObject:
      // With two nodes, node_ goes 0 to 1 and stays in this phase, then 1 to 2 and moves to the
      // changed list.
      if (object_ && ++node_ >= object_->instancesWithChildren.size()) {
        state_ = kStateChanged;
        index_ = 0;
      }
      break;
    case kStateChanged:
    case kStateActivated: ++index_; break;
    default:
      if (deactivatedCursor_) deactivatedCursor_ = deactivatedCursor_->next;
      break;
  }
}
