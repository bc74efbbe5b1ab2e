// One instance of an object definition in a room: the record every event
// runs against as self or other.
#pragma once

#include <cstdint>

#include "object/object_base.h"
#include "object/object_support.h"

struct CObjectDef;
struct CCode;
struct CPhysicsObject;
class CSkeletonInstance;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;
constexpr int32_t INSTANCE_ID_FIRST = 100000;

class CInstance;

// Link of one of the spatial index's change lists.
struct InstanceLink {
  InstanceLink* prev;
  InstanceLink* next;
  void* owner;
};

class CInstance : public KWObjectBase {
 public:
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList);
  ~CInstance() override;

  void CopyFrom(const CInstance* source, bool addToObjectList);
  void ChangeObject(int32_t objectIndex);
  void RelinkLists();
  void SetObjectIndex(int32_t objectIndex, bool addToObjectList);
  void SetSpriteIndex(int32_t sprite);
  int32_t GetImageNumber() const;

  // Motion and geometry setters used by the built-in variables.
  void SetPosition(float nx, float ny);
  void SetHSpeed(float v);
  void SetVSpeed(float v);
  void SetSpeed(float v);
  void SetDirection(double degrees);
  void SetImageXScale(float v);
  void SetImageYScale(float v);
  void SetImageAngle(float v);
  void SetMaskIndex(int32_t index);
  void UpdateHVSpeed();
  void UpdateDirectionSpeed();
  // motion_add: the vector (direction in degrees, length) joins the motion.
  void AddMotion(double direction, double length);
  // One step of friction (towards speed 0, never past it) and gravity.
  void ApplyFrictionGravity();
  int32_t GetAlarm(int32_t index) const;
  void SetAlarm(int32_t index, int32_t value);
  void SetPathPosition(float p);
  void SetPathPositionPrevious(float p);
  void SetPathSpeed(float s) { path_speed = s; }
  void Compute_BoundingBox();

  // Collision tests: the integer box first, then the mask sprite's pixels
  // when precise is asked for and the mask is precise (defined by the world).
  bool CollisionPoint(float px, float py, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  bool Collision_Instance(CInstance* other, bool precise);
  // Path following (defined by the world).
  // Frees the body and, when the object uses physics, makes a new one in the
  // current room's world.
  void RebuildPhysicsBody();
  void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
  bool AdvancePath();

  uint8_t bboxDirty = 1;
  uint8_t visible = 1;
  uint8_t solid = 0;
  uint8_t persistent = 0;
  uint8_t marked = 0;
  uint8_t deactivated = 0;
  uint8_t destroyDone = 0;
  uint8_t carried = 0;
  uint8_t createDone = 0;
  uint64_t creationStamp = 0;
  // Mouse over the instance: bits 0-1 now (1 under the mouse, 2 not), bits
  // 2-3 the bits that changed at the last evaluation.
  uint32_t mouseOverState = 2;
  int32_t id = 0;
  int32_t object_index = 0;
  CObjectDef* object = nullptr;
  CPhysicsObject* physicsObject = nullptr;
  CSkeletonInstance* skeleton = nullptr;
  int32_t sprite_index = -1;
  float image_index = 0.0f;
  float image_speed = 1.0f;
  float image_xscale = 1.0f;
  float image_yscale = 1.0f;
  float image_angle = 0.0f;
  float image_alpha = 1.0f;
  uint32_t image_blend = 0xFFFFFF;
  int32_t mask_index = -1;
  uint8_t preciseBox = 0;
  float x = 0, y = 0;
  float xstart = 0, ystart = 0;
  float xprevious = 0, yprevious = 0;
  float direction = 0;
  float speed = 0;
  float friction = 0;
  float gravity_direction = 270;
  float gravity = 0;
  float hspeed = 0, vspeed = 0;
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t alarm[INSTANCE_ALARM_COUNT];
  int32_t path_index = -1;
  float path_position = 0;
  float path_positionprevious = 0;
  float path_speed = 0;
  float path_scale = 1;
  float path_orientation = 0;
  int32_t path_endaction = 0;
  float pathX = 0, pathY = 0;
  int32_t timeline_index = -1;
  float timelinePrevious = 0;
  float timeline_position = 0;
  float timeline_speed = 1;
  uint8_t timeline_running = 0;
  uint8_t timeline_loop = 0;
  uint8_t outsideRoom = 0;
  CCode* creationCode = nullptr;
  CCode* preCreateCode = nullptr;
  CObjectDef* changedFrom = nullptr;
  int32_t layerMode = 2;
  int32_t layer = -1;
  uint8_t onLayer = 0;
  CInstance* next = nullptr;
  CInstance* previous = nullptr;
  float depth = 0;
  float sortDepth = 0;
  int32_t collisionStamp = -1;
  InstanceLink spatialLinks[3];
  // The rectangle the spatial index holds the instance under, valid while
  // treeGeneration is the index's own generation.
  int32_t treeBox[4] = {0, 0, 0, 0};
  uint32_t treeGeneration = 0;
  // Order of the object lists: raised each time the instance joins them,
  // 0 while it is on none, so that an index search can answer the first
  // instance a walk of any of those lists would meet.
  uint64_t objectListStamp = 0;
  // Place in the room's active list, valid while activeOrderEpoch is the
  // epoch of the last numbering (see Collision_ActiveOrderEpoch).
  uint32_t activeOrderEpoch = 0;
  int32_t activeOrder = 0;
  // Links of the collection list that gathers instances for `with`.
  CInstance* collectNext = nullptr;
  CInstance* collectPrevious = nullptr;
  bool collected = false;
};

// A room's active or deactivated list, doubly linked through next/previous.
struct InstanceList {
  CInstance* head;
  CInstance* tail;
  int32_t count;
};
void InstanceList_Append(InstanceList* list, CInstance* instance);
bool InstanceList_Remove(InstanceList* list, CInstance* instance);
// Raised by every insertion into or removal from any instance list, so that
// a numbering of a list's order knows when it went stale.
extern uint32_t g_InstanceListChanges;
// Inserted after the last instance whose sort depth is not greater, so equal
// depths keep their order of insertion; records the sort depth.
void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance);
// mode 1 also deletes the instance; mode 2 frees its memory unrun.
bool InstanceList_Delete(InstanceList* list, CInstance* instance, int32_t mode);

// Live for variable access: neither marked for destruction nor deactivated.
inline bool Instance_IsLive(const CInstance* i) { return !i->marked && !i->deactivated; }

// Global creation stamp, raised by every event phase (dispatch skips newer
// instances).
extern uint64_t g_CreationStamp;
// Instance-variable slot count of the game (the descriptor's count).
extern int32_t g_InstanceVariableCount;
// In script-object mode every new instance gets, from the runtime, an
// accessor property for each built-in variable that belongs to instances.
extern void (*g_InstanceAccessorsHook)(CInstance* instance);

// Pending lists emptied by the world's list update after each step phase.
extern PtrArray g_ChangedObjectList;
extern PtrArray g_DepthChangedList;
extern PtrArray g_ActivationList;

// Instance-id map: the world adds every instance it creates and removes it
// when the instance is deleted.
void InstanceIdMap_Add(CInstance* instance);
void InstanceIdMap_Remove(int32_t id);
void InstanceIdMap_Clear();
int32_t InstanceIdMap_Count();
CInstance* InstanceById(int32_t id);
CObjectDef* ObjectByIndex(int32_t index);
