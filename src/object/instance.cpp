/*
 * Keeps the runtime's game instances: their construction from an object definition, the
 * id-to-instance map, their motion state and the doubly linked instance lists. Any change to
 * position, scale, angle, mask or sprite sets bboxDirty and tells the world's collision index;
 * Compute_BoundingBox later clears the flag. An object change takes two steps: ChangeObject
 * applies the new definition and queues the instance, and RelinkLists later moves it between
 * object lists. Setting either direction and speed or hspeed and vspeed recomputes the other pair,
 * snapping near-whole results.
 */
#include "object/instance.h"

#include <cmath>

#include "core/hashmap.h"
#include "core/memory.h"
#include "core/script_object.h"
#include "object/object_modes.h"
#include "object/world_iface.h"

ObjectModelModes g_ObjectModes;
// Copied into each new instance's creationStamp when it is constructed.
uint64_t g_CreationStamp = 0;
uint32_t g_InstanceListChanges = 0;
int32_t g_InstanceVariableCount = 0;
void (*g_InstanceAccessorsHook)(CInstance* instance) = nullptr;
PtrArray g_ChangedObjectList = {nullptr, 0, 0};
PtrArray g_DepthChangedList = {nullptr, 0, 0};
PtrArray g_ActivationList = {nullptr, 0, 0};

namespace {

// The id map and the pending lists exist, empty, before the entry point.
struct InstanceStartup {
  Hash<int32_t, CInstance*> idMap{512};
  InstanceStartup() {
    PtrArray_Init(&g_ChangedObjectList, 32);
    PtrArray_Init(&g_DepthChangedList, 32);
    PtrArray_Init(&g_ActivationList, 32);
  }
  ~InstanceStartup() {
    PtrArray_Free(&g_ChangedObjectList);
    PtrArray_Free(&g_DepthChangedList);
    PtrArray_Free(&g_ActivationList);
  }
};
// A function-local static is built on its first call, so the id map exists even when another
// file's static initialiser reaches it first.
InstanceStartup& Startup() {
  static InstanceStartup s;
  return s;
}
// Touch it during static initialisation so the order matches start-up.
[[maybe_unused]] InstanceStartup& s_instanceStartup = Startup();

// When the world cannot describe the definition the instance stays as it was. The sprite goes
// through SetSpriteIndex so the image index is checked against the new frame count and the box is
// marked dirty.
void ApplyDefinition(CInstance* inst, CObjectDef* def, bool withDepth) {
  ObjectDefInfo info{};
  if (!g_InstanceWorld->ObjectInfo(def, &info)) return;
  inst->mask_index = info.maskIndex;
  if (withDepth) inst->depth = info.depth;
  inst->solid = (info.flags & OBJECT_DEF_SOLID) ? 1 : 0;
  inst->visible = (info.flags & OBJECT_DEF_VISIBLE) ? 1 : 0;
  inst->persistent = (info.flags & OBJECT_DEF_PERSISTENT) ? 1 : 0;
  inst->SetSpriteIndex(info.spriteIndex);
}

constexpr double kPiF = 3.1415927410125732;  // pi as the single-precision value
constexpr float kSnap = 9.999999747e-05f;

// Rounds to the nearest whole number only within 1e-4 of it: 2.99995 becomes 3, while 2.9 stays.
// This removes float noise such as cos(90°) times 4, about -1.7e-7, which becomes 0.
float SnapWhole(float v) {
  double r = std::round(double(v));
  return std::fabs(double(v) - r) < double(kSnap) ? float(r) : v;
}

}  // namespace

void InstanceIdMap_Add(CInstance* instance) { Startup().idMap.Insert(instance->id, instance); }
void InstanceIdMap_Remove(int32_t id) { Startup().idMap.Delete(id); }
void InstanceIdMap_Clear() { Startup().idMap.Clear(); }
int32_t InstanceIdMap_Count() { return Startup().idMap.Count(); }

// Negative ids are never looked up and give null.
CInstance* InstanceById(int32_t id) {
  if (id < 0) return nullptr;
  CInstance** found = Startup().idMap.Find(id);
  return found ? *found : nullptr;
}

CObjectDef* ObjectByIndex(int32_t index) { return g_InstanceWorld->ObjectByIndex(index); }

// The variable slots start unset. Each spatial link points at itself, marking it as in no list.
// The instance enters the object table before the accessor hook runs, and kind is set only after
// the hook.
CInstance::CInstance(float nx, float ny, int32_t newId, int32_t objectIndex, bool addToObjectList)
    : KWObjectBase(g_InstanceVariableCount, int32_t(VALUE_UNSET)) {
  creationStamp = g_CreationStamp;
  for (InstanceLink& l : spatialLinks) l = {&l, &l, nullptr};
  for (int32_t& a : alarm) a = -1;
  SetObjectIndex(objectIndex, addToObjectList);
  x = xstart = xprevious = nx;
  y = ystart = yprevious = ny;
  id = newId;
  image_index = 0;
  image_speed = 1;
  image_xscale = image_yscale = 1;
  image_angle = 0;
  image_alpha = 1;
  image_blend = 0xFFFFFF;
  direction = speed = friction = gravity = hspeed = vspeed = 0;
  gravity_direction = 270;
  for (int32_t& a : alarm) a = -1;
  path_index = -1;
  path_position = path_positionprevious = path_speed = path_orientation = 0;
  path_scale = 1;
  path_endaction = 0;
  timeline_index = -1;
  timelinePrevious = timeline_position = 0;
  timeline_speed = 1;
  timeline_running = timeline_loop = 0;
  layerMode = 2;
  layer = -1;
  onLayer = 0;
  // Also an instance of no object: the spatial index must learn of it.
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
  ObjectTable_Add(this);
  if (g_ScriptObjectMode && g_InstanceAccessorsHook) g_InstanceAccessorsHook(this);
  kind = OBJECT_KIND_INSTANCE;
  MemoryManager::Free(creationStack);  // an instance is no script object: no creation stack
  creationStack = nullptr;
  creationScript = nullptr;
}

// The id map entry is removed only when it maps to this instance, because CopyFrom copies ids and
// another instance may own the entry.
CInstance::~CInstance() {
  if (physicsObject) g_InstanceWorld->PhysicsDestroy(this);
  if (skeleton) g_InstanceWorld->SkeletonFree(this);
  g_InstanceWorld->CollisionRemove(this);
  if (object) g_InstanceWorld->ObjectRemoveInstance(object, this);
  object = nullptr;
  ObjectTable_Remove(this);
  tableIndex = -1;
  if (InstanceById(id) == this) InstanceIdMap_Remove(id);
}

// The instance leaves its old object's list first. For an unknown object index, object stays null
// and no definition is applied.
void CInstance::SetObjectIndex(int32_t objectIndex, bool addToObjectList) {
  object_index = objectIndex;
  if (object) {
    g_InstanceWorld->ObjectRemoveInstance(object, this);
    object = nullptr;
  }
  if (object_index == -1) object_index = 0;
  CObjectDef* def = g_InstanceWorld->ObjectByIndex(objectIndex);
  if (!def) return;
  object = def;
  if (addToObjectList) g_InstanceWorld->ObjectAddInstance(def, this);
  ApplyDefinition(this, def, true);
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

// image_index resets to 0 when its whole part is not below the frame count: with 3 frames, 2.7 is
// kept and 3.2 becomes 0. A missing sprite counts 0 frames, so image_index always resets; NaN
// resets too, since the comparison fails.
void CInstance::SetSpriteIndex(int32_t sprite) {
  sprite_index = sprite;
  SpriteInfo info{};
  const bool exists = g_InstanceWorld->Sprite(sprite, &info);
  int32_t frames = exists ? info.frameCount : 0;
  // A new sprite that exists drops the old skeleton; a skeleton sprite's
  // own is made when first needed.
  if (exists && skeleton) g_InstanceWorld->SkeletonFree(this);
  if (!(std::trunc(image_index) < float(frames))) image_index = 0;
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

// A negative skeleton frame count means no skeleton, so the sprite's frames are used; an unknown
// sprite counts 0.
int32_t CInstance::GetImageNumber() const {
  // A skeleton sprite counts the frames of the skeleton's animation.
  const int32_t n = g_InstanceWorld->SkeletonFrameCount(const_cast<CInstance*>(this));
  if (n >= 0) return n;
  SpriteInfo info{};
  return g_InstanceWorld->Sprite(sprite_index, &info) ? info.frameCount : 0;
}

// Object list membership is not touched here; the instance is queued and RelinkLists moves it
// later. changedFrom keeps the first old object across several changes before relinking. Depth is
// applied and queued only in the legacy format. An unknown index still queues the instance, with a
// null object.
void CInstance::ChangeObject(int32_t objectIndex) {
  PtrArray_Add(&g_ChangedObjectList, this);
  if (!changedFrom) changedFrom = object;
  object_index = objectIndex;
  object = g_InstanceWorld->ObjectByIndex(objectIndex);
  if (!object) return;
  ApplyDefinition(this, object, !g_ObjectModes.newFormat);
  if (!g_ObjectModes.newFormat) PtrArray_AddUnique(&g_DepthChangedList, this);
  RebuildPhysicsBody();
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

void CInstance::RebuildPhysicsBody() { g_InstanceWorld->PhysicsRebuild(this); }

// Must follow ChangeObject; it removes the instance from the list of the object it had before the
// first queued change.
void CInstance::RelinkLists() {
  if (changedFrom) {
    g_InstanceWorld->ObjectRemoveInstance(changedFrom, this);
    changedFrom = nullptr;
  }
  if (object) g_InstanceWorld->ObjectAddInstance(object, this);
}

// The id is copied as well, so two instances can share an id. The copy joins its object's list
// only on request. The skeleton is copied whenever either side has one, so the destination's
// skeleton is replaced or dropped.
void CInstance::CopyFrom(const CInstance* src, bool addToObjectList) {
  if (src == this) return;
  if (object) g_InstanceWorld->ObjectRemoveInstance(object, this);
  object = nullptr;
  carried = 0;
  id = src->id;
  sprite_index = src->sprite_index;
  image_index = src->image_index;
  image_speed = src->image_speed;
  image_xscale = src->image_xscale;
  image_yscale = src->image_yscale;
  image_angle = src->image_angle;
  image_alpha = src->image_alpha;
  image_blend = src->image_blend;
  mask_index = src->mask_index;
  depth = src->depth;
  preciseBox = src->preciseBox;
  x = src->x, y = src->y, xstart = src->xstart, ystart = src->ystart;
  xprevious = src->xprevious, yprevious = src->yprevious;
  direction = src->direction, speed = src->speed, friction = src->friction;
  gravity_direction = src->gravity_direction, gravity = src->gravity;
  hspeed = src->hspeed, vspeed = src->vspeed;
  bboxDirty = src->bboxDirty;
  // A copy is a new entry of the spatial index even with a clean box.
  g_InstanceWorld->CollisionMarkDirty(this);
  bbox_left = src->bbox_left, bbox_top = src->bbox_top;
  bbox_right = src->bbox_right, bbox_bottom = src->bbox_bottom;
  visible = src->visible, solid = src->solid, persistent = src->persistent;
  object_index = src->object_index;
  object = src->object;
  if (addToObjectList && object) g_InstanceWorld->ObjectAddInstance(object, this);
  if (src->skeleton || skeleton) g_InstanceWorld->SkeletonCopy(this, src);
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) alarm[i] = src->alarm[i];
  CopyMapSlotsFrom(src);
  marked = src->marked, deactivated = src->deactivated;
  path_index = src->path_index;
  path_position = src->path_position, path_positionprevious = src->path_positionprevious;
  path_speed = src->path_speed, path_scale = src->path_scale, path_orientation = src->path_orientation;
  path_endaction = src->path_endaction;
  timeline_index = src->timeline_index;
  timelinePrevious = src->timelinePrevious;
  timeline_position = src->timeline_position;
  timeline_speed = src->timeline_speed;
  timeline_running = src->timeline_running;
  timeline_loop = src->timeline_loop;
  creationCode = src->creationCode;
  preCreateCode = src->preCreateCode;
  outsideRoom = src->outsideRoom;
  layer = src->layer;
}

// Equal values return early so the collision index is not dirtied without need; the scale, angle
// and mask setters below follow the same rule.
void CInstance::SetPosition(float nx, float ny) {
  if (nx == x && ny == y) return;
  x = nx;
  y = ny;
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

void CInstance::SetImageXScale(float v) {
  if (v == image_xscale) return;
  image_xscale = v;
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

void CInstance::SetImageYScale(float v) {
  if (v == image_yscale) return;
  image_yscale = v;
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

void CInstance::SetImageAngle(float v) {
  if (v == image_angle) return;
  image_angle = v;
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

void CInstance::SetMaskIndex(int32_t index) {
  if (index == mask_index) return;
  mask_index = index;
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

// Changing one component recomputes direction and speed from both components.
void CInstance::SetHSpeed(float v) {
  if (v == hspeed) return;
  hspeed = v;
  UpdateDirectionSpeed();
}

void CInstance::SetVSpeed(float v) {
  if (v == vspeed) return;
  vspeed = v;
  UpdateDirectionSpeed();
}

// A new speed recomputes hspeed and vspeed along the current direction.
void CInstance::SetSpeed(float v) {
  if (v == speed) return;
  speed = v;
  UpdateHVSpeed();
}

// Non-finite input becomes 0. The loops leave the value in 0 to 360, and the final fmod maps 360
// to 0: -30 gives 330, 370 gives 10, 720 gives 360 then 0.
void CInstance::SetDirection(double d) {
  if (!std::isfinite(d)) d = 0.0;
  // Stepping by 360 never ends for huge values; they are reduced first.
  if (std::fabs(d) >= 1e9) d = std::fmod(d, 360.0);
  while (d < 0) d += 360.0;
  while (d > 360.0) d -= 360.0;
  direction = float(std::fmod(d, 360.0));
  UpdateHVSpeed();
}

// The sine is negated, so direction 90 gives a negative vspeed. For direction 90 and speed 4,
// hspeed is about -1.7e-7 before snapping and 0 after, and vspeed is -4.
void CInstance::UpdateHVSpeed() {
  double a = double(direction) * kPiF / 180.0;
  hspeed = SnapWhole(float(double(float(std::cos(a))) * double(speed)));
  vspeed = SnapWhole(float(-double(float(std::sin(a))) * double(speed)));
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

// atan2 gives an angle in degrees up to 180 either way. A positive result becomes 360 minus it and
// a negative one is negated: hspeed 3 with vspeed -3 gives 45, and with vspeed 3 gives 315. Speed
// is always the non-negative magnitude, so 3 and 4 give 5.
void CInstance::UpdateDirectionSpeed() {
  if (hspeed == 0.0f) {
    direction = vspeed > 0 ? 270.0f : (vspeed < 0 ? 90.0f : 0.0f);
  } else {
    double a = std::atan2(double(vspeed), double(hspeed)) * 180.0 / kPiF;
    direction = float(a > 0 ? 360.0 - a : -a);
  }
  direction = float(std::fmod(double(SnapWhole(direction)), 360.0));
  speed = SnapWhole(float(std::sqrt(double(hspeed) * hspeed + double(vspeed) * vspeed)));
  bboxDirty = 1;
  g_InstanceWorld->CollisionMarkDirty(this);
}

// Indexes outside the alarm array read as -1; writes to them are ignored.
int32_t CInstance::GetAlarm(int32_t index) const {
  return (index >= 0 && index < INSTANCE_ALARM_COUNT) ? alarm[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
  if (index >= 0 && index < INSTANCE_ALARM_COUNT) alarm[index] = value;
}

// Adds a vector to the speed components, then derives direction and speed from the result. For
// gravity 0.5 at direction 270, vspeed grows by 0.5.
void CInstance::AddMotion(double dir, double length) {
  const double a = dir * kPiF / 180.0;
  hspeed = float(double(hspeed) + double(float(std::cos(a))) * length);
  vspeed = float(double(vspeed) - double(float(std::sin(a))) * length);
  UpdateDirectionSpeed();
}

// Friction moves speed toward zero and stops it at zero instead of crossing: speed 0.3 with
// friction 0.5 gives -0.2, which crosses, so speed becomes 0. Gravity is added after friction.
void CInstance::ApplyFrictionGravity() {
  if (friction != 0.0f && speed != 0.0f) {
    const float s = speed > 0 ? speed - friction : speed + friction;
    if ((speed > 0 && s < 0) || (speed < 0 && s > 0)) {
      speed = 0;
      UpdateHVSpeed();
    } else if (s != speed) {
      speed = s;
      UpdateHVSpeed();
    }
  }
  if (gravity != 0.0f) AddMotion(gravity_direction, gravity);
}

// Both path positions are clamped to the range 0 to 1.
void CInstance::SetPathPosition(float p) { path_position = p < 0 ? 0.0f : (p > 1 ? 1.0f : p); }
void CInstance::SetPathPositionPrevious(float p) { path_positionprevious = p < 0 ? 0.0f : (p > 1 ? 1.0f : p); }

void CInstance::Compute_BoundingBox() {
  g_InstanceWorld->ComputeBoundingBox(this);
  bboxDirty = 0;
}

// Every edit of any list bumps the global change counter.
void InstanceList_Append(InstanceList* list, CInstance* instance) {
  ++g_InstanceListChanges;
  instance->next = nullptr;
  instance->previous = list->tail;
  if (list->tail) list->tail->next = instance;
  else list->head = instance;
  list->tail = instance;
  ++list->count;
}

// The instance must be in this list; the count drops and the result is true in every case.
bool InstanceList_Remove(InstanceList* list, CInstance* instance) {
  ++g_InstanceListChanges;
  if (instance->previous) instance->previous->next = instance->next;
  else list->head = instance->next;
  if (instance->next) instance->next->previous = instance->previous;
  else list->tail = instance->previous;
  instance->next = nullptr;
  instance->previous = nullptr;
  --list->count;
  return true;
}

// Any mode other than 1 or 2 only unlinks, and the caller keeps the instance.
bool InstanceList_Delete(InstanceList* list, CInstance* instance, int32_t mode) {
  InstanceList_Remove(list, instance);
  if (mode == 1) delete instance;
  // Mode 2 hands the memory back without running the destructor; with
  // native objects that would leak the slots, so it deletes as well.
  else if (mode == 2) delete instance;
  return true;
}

// Walks back from the tail past instances of greater sortDepth, so the list stays in ascending
// depth and equal depths keep insertion order: inserting 10 into 0, 10, 20 places it after the
// existing 10. sortDepth records the depth the instance was sorted by.
void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance) {
  ++g_InstanceListChanges;
  ++list->count;
  instance->sortDepth = instance->depth;
  CInstance* after = list->tail;
  while (after && after->sortDepth > instance->depth) after = after->previous;
  instance->previous = after;
  if (after) {
    instance->next = after->next;
    after->next = instance;
  } else {
    instance->next = list->head;
    list->head = instance;
  }
  if (instance->next) instance->next->previous = instance;
  else list->tail = instance;
}
