// Object definitions: the defaults and the event table from which instances
// are made, the table of all definitions by index, and the lookup of an
// event through the parent chain.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
struct CCode;
struct ObjectRecord;

enum EventType : int32_t {
  ev_create = 0,
  ev_destroy = 1,
  ev_alarm = 2,
  ev_step = 3,
  ev_collision = 4,
  ev_keyboard = 5,
  ev_mouse = 6,
  ev_other = 7,
  ev_draw = 8,
  ev_keypress = 9,
  ev_keyrelease = 10,
  ev_trigger = 11,
  ev_clean_up = 12,
  ev_gesture = 13,
  ev_pre_create = 14,
};
constexpr int32_t EVENT_TYPE_COUNT = 15;
// Stands in the event-type position while a time-line moment runs.
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;

enum : int32_t { ev_step_normal = 0, ev_step_begin = 1, ev_step_end = 2 };
enum : int32_t {
  ev_outside = 0, ev_boundary = 1, ev_game_start = 2, ev_game_end = 3, ev_room_start = 4, ev_room_end = 5,
  ev_animation_end = 7, ev_end_of_path = 8, ev_outside_view0 = 40, ev_boundary_view0 = 50, ev_networking = 68,
};

// Flag bits of a definition.
constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_FLAG_COLLISION_PAIR = 0x8;
constexpr uint32_t OBJECT_FLAG_SPATIAL_INDEX = 0x10;

class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Binds the event to its compiled code; without compiled code and without
  // a CODE chunk the event stays absent.
  bool LoadFromCodeId(int32_t codeId);
  bool Execute(CInstance* self, CInstance* other);
  bool Prepare() { return true; }
  bool Present() const { return text != nullptr; }

  CCode* code = nullptr;
  const char* text = nullptr;   // "" once bound
};

struct ShapePointF {
  float x, y;
};

struct CObjectDef {
  explicit CObjectDef(int32_t index);
  ~CObjectDef();
  CObjectDef(const CObjectDef&) = delete;
  CObjectDef& operator=(const CObjectDef&) = delete;

  void Clear();
  void SetName(const char* text);
  bool LoadFromRecord(const ObjectRecord& record, int32_t formatVersion);
  bool Prepare();
  CEvent* GetEvent(int32_t type, int32_t subtype);
  CEvent* FindEvent(int32_t type, int32_t subtype);
  // The same, also naming the definition whose own table holds the event.
  CEvent* FindEventOwner(int32_t type, int32_t subtype, int32_t* owner);
  bool HasEvent(int32_t type, int32_t subtype);
  bool IsChildOf(int32_t objectIndex);
  void AddInstance(CInstance* instance);
  bool RemoveInstance(CInstance* instance);

  uint32_t flags = 18;
  int32_t sprite = -1;
  int32_t depth = 0;
  int32_t parent = -1;
  int32_t mask = -1;
  char* name = nullptr;
  int32_t index;
  bool usesPhysics = false, isSensor = false;
  int32_t shape = 0, group = 0;
  float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0.2f;
  bool awake = true, kinematic = false;
  std::vector<ShapePointF> points;
  CObjectDef* parentDef = nullptr;
  std::vector<CEvent*> events[EVENT_TYPE_COUNT];
  // The lists never own the instances.
  std::vector<CInstance*> instances;
  std::vector<CInstance*> instancesWithChildren;
};

// ---- the object table ----
void Object_Init();
// Builds the definitions from the OBJT records of the loaded image.
bool Object_Load(const std::vector<ObjectRecord>& records, int32_t formatVersion);
void Object_LinkParents();
bool Object_Prepare();
CObjectDef* Object_ByIndex(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_Name(int32_t index);
int32_t Object_Find(const char* name);
int32_t Object_Add();
bool Object_Delete(int32_t index);
// The number of indices (holes included); the next index Object_Add uses.
int32_t Object_Count();
void Object_ClearInstanceLists();
void Object_Free();
// Counts the changes to the table, its parents and its events (loads, adds,
// deletes, parents set, the event lists rebuilt): what is worked out from
// the definitions may be kept while it stays the same.
uint64_t Object_DefinitionsStamp();
void Object_DefinitionsChanged();
// Whether a definition of the loaded image came with its sprite word marked
// (bit 31 alone); the debug overlay's banner shows it.
bool Object_AnyMarked();
