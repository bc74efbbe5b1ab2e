#include "object/world_iface.h"

#include <cmath>
#include <vector>

#include "core/memory.h"
#include "object/instance.h"

namespace {

struct SimpleObject {
  bool present = false;
  ObjectDefInfo info{};
  // ObjectInstances clears this on every call, so the array it returned for this object is
  // replaced by the next call.
  std::vector<CInstance*> gathered;  // scratch for ObjectInstances
};

}  // namespace

struct SimpleInstanceWorld::Impl {
  std::vector<SimpleObject> objects;
  std::vector<SpriteInfo> sprites;
  std::vector<bool> spritePresent;
  InstanceList active{nullptr, nullptr, 0};
  InstanceList deactivated{nullptr, nullptr, 0};
  RoomVars room{};
  bool roomPresent = false;

  Impl() = default;
  // The room caption comes from the memory manager, so Reset frees it too by destroying the Impl.
  ~Impl() { MemoryManager::Free(room.caption); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

SimpleInstanceWorld::SimpleInstanceWorld() : impl(new Impl) {}
SimpleInstanceWorld::~SimpleInstanceWorld() { delete impl; }

SimpleInstanceWorld* SimpleWorld() {
  static SimpleInstanceWorld world;
  return &world;
}
IInstanceWorld* g_InstanceWorld = SimpleWorld();

void SimpleInstanceWorld::Reset() {
  // This drops every definition, sprite, list and room record at once.
  delete impl;
  impl = new Impl;
  performEventCalls = 0;
  lastEventType = lastEventSubtype = lastRoomGoto = -1;
}

void SimpleInstanceWorld::AddObject(const ObjectDefInfo& info) {
  if (info.index < 0) return;
  // Adding index 3 to an empty world gives four slots, with slots 0 to 2 absent, so ObjectByIndex
  // returns null for them. A repeated index overwrites the earlier entry.
  if (size_t(info.index) >= impl->objects.size()) impl->objects.resize(size_t(info.index) + 1);
  impl->objects[size_t(info.index)].present = true;
  impl->objects[size_t(info.index)].info = info;
}

void SimpleInstanceWorld::AddSprite(int32_t index, const SpriteInfo& info) {
  if (index < 0) return;
  if (size_t(index) >= impl->sprites.size()) {
    impl->sprites.resize(size_t(index) + 1);
    impl->spritePresent.resize(size_t(index) + 1);
  }
  impl->sprites[size_t(index)] = info;
  impl->spritePresent[size_t(index)] = true;
}

void SimpleInstanceWorld::SetRoom(bool present) { impl->roomPresent = present; }

void SimpleInstanceWorld::AddToRoom(CInstance* instance) {
  InstanceList_Append(&impl->active, instance);
  InstanceIdMap_Add(instance);
}

void SimpleInstanceWorld::RemoveFromRoom(CInstance* instance) {
  InstanceList_Remove(&impl->active, instance);
  // The id entry is removed only while it still maps to this instance.
  if (InstanceById(instance->id) == instance) InstanceIdMap_Remove(instance->id);
}

CObjectDef* SimpleInstanceWorld::ObjectByIndex(int32_t index) {
  if (index < 0 || size_t(index) >= impl->objects.size() || !impl->objects[size_t(index)].present) return nullptr;
  // A later AddObject that grows the array moves its entries, so earlier definition pointers then
  // no longer point into it.
  return reinterpret_cast<CObjectDef*>(&impl->objects[size_t(index)]);
}

bool SimpleInstanceWorld::ObjectInfo(const CObjectDef* def, ObjectDefInfo* out) {
  if (!def) return false;
  *out = reinterpret_cast<const SimpleObject*>(def)->info;
  return true;
}

// Membership follows object_index over the room list, so nothing is kept.
void IInstanceWorld::ObjectRemoveInstances(CInstance* const* instances, size_t count) {
  for (size_t n = 0; n < count; ++n) {
    CInstance* i = instances[n];
    // An instance with neither a pending nor a current object is skipped.
    if (CObjectDef* from = i->changedFrom ? i->changedFrom : i->object) ObjectRemoveInstance(from, i);
  }
}

// Membership is worked out from the active list by ObjectInstances, so nothing needs updating
// here.
void SimpleInstanceWorld::ObjectAddInstance(CObjectDef*, CInstance*) {}
void SimpleInstanceWorld::ObjectRemoveInstance(CObjectDef*, CInstance*) {}

int32_t SimpleInstanceWorld::ObjectInstances(CObjectDef* def, CInstance* const** items) {
  auto* obj = reinterpret_cast<SimpleObject*>(def);
  obj->gathered.clear();
  const int32_t target = obj->info.index;
  for (CInstance* i = impl->active.head; i; i = i->next) {
    // Only instances still linked to a definition (the pending object
    // change keeps the old one until the lists are updated).
    CObjectDef* d = i->changedFrom ? i->changedFrom : i->object;
    int32_t guard = 0;
    // This walks up from the instance's object through its parents, stopping after 1000 steps if
    // the parents form a loop. For an instance of object 5 whose parent is 2, a target of 2 fails
    // at 5, moves to 2, and matches.
    for (int32_t idx = d ? reinterpret_cast<SimpleObject*>(d)->info.index : -1; idx >= 0 && guard < 1000; ++guard) {
      if (idx == target) {
        obj->gathered.push_back(i);
        break;
      }
      CObjectDef* p = ObjectByIndex(idx);
      // A parent with no present definition ends the walk.
      idx = p ? reinterpret_cast<SimpleObject*>(p)->info.parentIndex : -1;
    }
  }
  *items = obj->gathered.data();
  return int32_t(obj->gathered.size());
}

InstanceList* SimpleInstanceWorld::RoomActiveList() { return &impl->active; }
InstanceList* SimpleInstanceWorld::RoomDeactivatedList() { return &impl->deactivated; }
// This is null until SetRoom(true).
RoomVars* SimpleInstanceWorld::CurrentRoomVars() { return impl->roomPresent ? &impl->room : nullptr; }

void SimpleInstanceWorld::PerformEventAll(int32_t type, int32_t subtype) {
  ++performEventCalls;
  lastEventType = type;
  lastEventSubtype = subtype;
}

void SimpleInstanceWorld::ComputeBoundingBox(CInstance* i) {
  SpriteInfo s{};
  // The mask, when set, takes the place of the sprite.
  int32_t sprite = i->mask_index >= 0 ? i->mask_index : i->sprite_index;
  if (!Sprite(sprite, &s)) {
    // Without sprite data, the box shrinks to the truncated position.
    i->bbox_left = i->bbox_right = int32_t(std::trunc(i->x));
    i->bbox_top = i->bbox_bottom = int32_t(std::trunc(i->y));
    return;
  }
  i->bbox_left = int32_t(std::nearbyint(double(-s.xOrigin) * i->image_xscale + i->x));
  // The right edge builds on the rounded left edge. With xOrigin 16, width 32, scale 1 and x
  // 100.4, left is round(84.4) = 84 and right is 84 + 32 - 1 = 115.
  i->bbox_right = int32_t(std::nearbyint(double(s.width) * i->image_xscale + i->bbox_left)) - 1;
  i->bbox_top = int32_t(std::nearbyint(double(-s.yOrigin) * i->image_yscale + i->y));
  i->bbox_bottom = int32_t(std::nearbyint(double(s.height) * i->image_yscale + i->bbox_top)) - 1;
}

bool SimpleInstanceWorld::Sprite(int32_t index, SpriteInfo* out) {
  if (index < 0 || size_t(index) >= impl->sprites.size() || !impl->spritePresent[size_t(index)]) return false;
  *out = impl->sprites[size_t(index)];
  return true;
}
