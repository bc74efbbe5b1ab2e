// What the object model needs of the world (rooms, object definitions, the
// spatial index, layers, events) and of the asset tables. The world installs
// its own implementation at start-up; until then a simple stand-in answers,
// whose lists tests fill by hand.
#pragma once

#include <cstddef>
#include <cstdint>

class CInstance;
struct CObjectDef;  // the world's object definition; opaque here
struct InstanceList;

// Flag bits of an object definition.
constexpr uint32_t OBJECT_DEF_SOLID = 1;
constexpr uint32_t OBJECT_DEF_VISIBLE = 2;
constexpr uint32_t OBJECT_DEF_PERSISTENT = 4;
constexpr uint32_t OBJECT_DEF_PHYSICS = 8;

struct ObjectDefInfo {
  int32_t index;
  int32_t parentIndex;  // -1 for none
  int32_t spriteIndex;
  int32_t maskIndex;
  float depth;
  uint32_t flags;
  const char* name;
};

struct SpriteInfo {
  int32_t frameCount;
  int32_t width;
  int32_t height;
  int32_t xOrigin;
  int32_t yOrigin;
};

// A room's background and view records, as the built-in variables see them.
struct RoomBackgroundVars {
  uint8_t visible, foreground, htiled, vtiled;
  int32_t index;
  float x, y, xscale, yscale, hspeed, vspeed;
  uint32_t blend;
  float alpha;
};
struct RoomViewVars {
  uint8_t visible;
  float xview, yview, wview, hview;
  int32_t xport, yport, wport, hport;
  float angle;
  int32_t hborder, vborder, hspeed, vspeed;
  int32_t object;
  int32_t surfaceId;
  int32_t camera;
};
// The current room's script-visible fields; the world's room record holds one.
struct RoomVars {
  int32_t index;
  int32_t width, height;
  int32_t speed;
  uint8_t persistent;
  uint32_t colour;
  uint8_t showColour;
  uint8_t viewsEnabled;
  char* caption;  // owned, from the memory manager; null for none
  RoomBackgroundVars backgrounds[8];
  RoomViewVars views[8];
};

class IInstanceWorld {
 public:
  virtual ~IInstanceWorld() = default;

  // Object definitions.
  virtual CObjectDef* ObjectByIndex(int32_t index) = 0;
  virtual bool ObjectInfo(const CObjectDef* def, ObjectDefInfo* out) = 0;
  virtual void ObjectAddInstance(CObjectDef* def, CInstance* instance) = 0;
  virtual void ObjectRemoveInstance(CObjectDef* def, CInstance* instance) = 0;
  // Takes many instances off the lists at once, each from the lists of the
  // object it is changing from, else of its object; the instances keep their
  // object fields. The runner's world compacts each list once; this one
  // removes them one by one.
  virtual void ObjectRemoveInstances(CInstance* const* instances, size_t count);
  // The instances of the object and of its descendants, in list order; the
  // array stays valid until the lists change.
  virtual int32_t ObjectInstances(CObjectDef* def, CInstance* const** items) = 0;

  // The current room; null lists and vars when no room is current.
  virtual InstanceList* RoomActiveList() = 0;
  virtual InstanceList* RoomDeactivatedList() = 0;
  virtual RoomVars* CurrentRoomVars() = 0;
  virtual int32_t RoomFirst() = 0;
  virtual int32_t RoomLast() = 0;
  virtual void RoomGoto(int32_t room) = 0;

  // Events and the spatial index.
  virtual void PerformEventAll(int32_t type, int32_t subtype) = 0;
  virtual void CollisionMarkDirty(CInstance* instance) = 0;
  // An instance going away leaves the spatial index and its change lists.
  virtual void CollisionRemove(CInstance*) {}
  // The instance's physics body: freed, or rebuilt in the current room after
  // its object changed.
  virtual void PhysicsDestroy(CInstance*) {}
  virtual void PhysicsRebuild(CInstance*) {}
  // The instance's skeleton: freed (with the instance or before a new
  // sprite), copied from another instance, and the frame count of its
  // animation (-1 when it has none).
  virtual void SkeletonFree(CInstance*) {}
  virtual void SkeletonCopy(CInstance*, const CInstance*) {}
  virtual int32_t SkeletonFrameCount(CInstance*) { return -1; }
  virtual void LayerDepthChanged(CInstance* instance) = 0;
  // The id of the room layer the instance sits on, -1 for none.
  virtual int32_t InstanceLayer(CInstance* instance) = 0;
  virtual void SetInstanceLayer(CInstance* instance, int32_t layer) = 0;
  virtual void ComputeBoundingBox(CInstance* instance) = 0;

  // Assets.
  virtual bool Sprite(int32_t index, SpriteInfo* out) = 0;
  virtual bool BackgroundSize(int32_t index, int32_t* width, int32_t* height) = 0;
};

// A world of plain arrays: definitions by index with a parent, instances on
// one active list. The runner's world replaces it.
class SimpleInstanceWorld : public IInstanceWorld {
 public:
  SimpleInstanceWorld();
  ~SimpleInstanceWorld() override;
  SimpleInstanceWorld(const SimpleInstanceWorld&) = delete;
  SimpleInstanceWorld& operator=(const SimpleInstanceWorld&) = delete;

  // Test set-up.
  void Reset();
  void AddObject(const ObjectDefInfo& info);
  void AddSprite(int32_t index, const SpriteInfo& info);
  void SetRoom(bool present);
  // Appends to the active list and to the instance-id map.
  void AddToRoom(CInstance* instance);
  void RemoveFromRoom(CInstance* instance);
  int32_t performEventCalls = 0;
  int32_t lastEventType = -1, lastEventSubtype = -1;
  int32_t lastRoomGoto = -1;

  CObjectDef* ObjectByIndex(int32_t index) override;
  bool ObjectInfo(const CObjectDef* def, ObjectDefInfo* out) override;
  void ObjectAddInstance(CObjectDef* def, CInstance* instance) override;
  void ObjectRemoveInstance(CObjectDef* def, CInstance* instance) override;
  int32_t ObjectInstances(CObjectDef* def, CInstance* const** items) override;
  InstanceList* RoomActiveList() override;
  InstanceList* RoomDeactivatedList() override;
  RoomVars* CurrentRoomVars() override;
  int32_t RoomFirst() override { return 0; }
  int32_t RoomLast() override { return 0; }
  void RoomGoto(int32_t room) override { lastRoomGoto = room; }
  void PerformEventAll(int32_t type, int32_t subtype) override;
  void CollisionMarkDirty(CInstance*) override {}
  void LayerDepthChanged(CInstance*) override {}
  int32_t InstanceLayer(CInstance*) override { return -1; }
  void SetInstanceLayer(CInstance*, int32_t) override {}
  void ComputeBoundingBox(CInstance* instance) override;
  bool Sprite(int32_t index, SpriteInfo* out) override;
  bool BackgroundSize(int32_t, int32_t*, int32_t*) override { return false; }

 private:
  struct Impl;
  Impl* impl;
};

extern IInstanceWorld* g_InstanceWorld;
// The stand-in world installed at start-up.
SimpleInstanceWorld* SimpleWorld();
