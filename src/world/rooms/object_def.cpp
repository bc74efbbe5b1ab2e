/*
 * Keeps the object definitions in a table indexed by object index, together with each definition's
 * event tables and instance lists. Object_Load builds the definitions from image records.
 * Object_LinkParents then resolves parent indices into parentDef links, and Object_Prepare
 * prepares every event and relinks. Event lookups climb the parent chain by index through
 * ParentOf, while the instance lists climb through parentDef, and every chain walk is capped at
 * the table size plus one. A definitions stamp rises whenever the table or its links change.
 */
#include "world/rooms/object_def.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/image_records.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "object/code_main.h"
#include "object/object_modes.h"

namespace {

// Indexed by object index; a hole is null. Walking it in index order is the
// table order every caller relies on.
std::vector<CObjectDef*> s_objects;
// Counts the slots including holes; Object_Add hands out this value as the next index and
// Object_Delete never lowers it.
int32_t s_objectCount = 0;
// Starts at 1 and only ever rises, so a caller holding an older value knows the definitions
// changed.
uint64_t s_definitionsStamp = 1;
// Set when any loaded record has spriteMarked, and cleared only by Object_Free.
bool s_anyMarked = false;

// Returns true after reporting for a negative subtype or an out-of-range type; callers then answer
// null instead of indexing events.
bool BadEventArgument(int32_t type, int32_t subtype) {
  if (subtype >= 0 && type >= 0 && type < EVENT_TYPE_COUNT) return false;
  ReportError("Invalid event argument", true);
  return true;
}

// Resolves the parent through the table rather than parentDef, so a deleted parent's hole ends the
// walk.
CObjectDef* ParentOf(const CObjectDef* d) {
  return (d->parent >= 0) ? Object_ByIndex(d->parent) : nullptr;
}

// A parent chain longer than the table has a loop in it; the image builder
// refuses those, and objects made at run time cannot form one either, but a
// walk never trusts that.
int32_t ChainLimit() { return s_objectCount + 1; }

}  // namespace

// ---- CEvent ----

CEvent::~CEvent() { delete code; }

// Without compiled code or a code chunk the event is left as it was; otherwise any earlier code is
// replaced by a new CCode for the id. It answers true either way.
bool CEvent::LoadFromCodeId(int32_t codeId) {
  if (!g_ObjectModes.compiledCode && !g_ObjectModes.hasCodeChunk) return true;
  text = "";
  delete code;
  code = new CCode(codeId, 0);
  return true;
}

// argumentRelative is cleared for the event's run and restored afterwards, so the caller's setting
// survives. The scratch result is released and only the success flag is returned.
bool CEvent::Execute(CInstance* self, CInstance* other) {
  const uint8_t relative = g_RunnerVars.argumentRelative;
  g_RunnerVars.argumentRelative = 0;
  RValue scratch;
  RValue_SetUndefined(&scratch);
  const bool ok = Code_ExecuteAndReport(self, other, code, &scratch, nullptr);
  RValue_Release(&scratch);
  g_RunnerVars.argumentRelative = relative;
  return ok;
}

// ---- CObjectDef ----

CObjectDef::CObjectDef(int32_t objectIndex) : index(objectIndex) { Clear(); }

// Clear frees the events and the name, so the destructor reuses it.
CObjectDef::~CObjectDef() { Clear(); }

// Resets to visible, spatially indexed, no sprite, parent or mask, and empty event and instance
// lists.
void CObjectDef::Clear() {
  flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SPATIAL_INDEX;
  sprite = -1;
  parent = -1;
  mask = -1;
  depth = 0;
  parentDef = nullptr;
  SetName(nullptr);
  for (std::vector<CEvent*>& table : events) {
    for (CEvent* e : table) delete e;
    table.clear();
  }
  instances.clear();
  instancesWithChildren.clear();
}

// A null or empty text leaves the name null; any other text is copied with its terminator.
void CObjectDef::SetName(const char* text) {
  MemoryManager::Free(name);
  name = nullptr;
  if (!text || !*text) return;
  const size_t n = std::strlen(text);
  name = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(name, text, n + 1);
}

namespace {

// Subtypes are key codes, mouse and other events (all below 256) or, for
// collisions, object indices. A forged record naming a larger one would
// otherwise size the table to it.
bool SubtypeFits(size_t type, uint32_t subtype, int32_t objectCount) {
  // The collision bound is the larger of the object count and 256: with 40 objects subtypes must
  // be below 256, with 300 objects below 300.
  if (type == size_t(ev_collision)) return subtype < uint32_t(objectCount > 256 ? objectCount : 256);
  return subtype < 256;
}

}  // namespace

// Spatial indexing is always on. Physics fields come from format 6; friction, awake and kinematic
// come from format 9, defaulting to 0.2, true and false. Always answers true.
bool CObjectDef::LoadFromRecord(const ObjectRecord& r, int32_t formatVersion) {
  Clear();
  sprite = r.sprite;
  flags = OBJECT_FLAG_SPATIAL_INDEX | (r.solid ? OBJECT_FLAG_SOLID : 0) | (r.visible ? OBJECT_FLAG_VISIBLE : 0) |
          (r.persistent ? OBJECT_FLAG_PERSISTENT : 0);
  depth = r.depth;
  parent = r.parent;
  mask = r.mask;
  usesPhysics = false;
  points.clear();
  if (formatVersion >= 6) {
    usesPhysics = r.usesPhysics;
    isSensor = r.isSensor;
    shape = r.collisionShape;
    density = r.density;
    restitution = r.restitution;
    group = r.group;
    linearDamping = r.linearDamping;
    angularDamping = r.angularDamping;
    friction = formatVersion >= 9 ? r.friction : 0.2f;
    awake = formatVersion >= 9 ? r.awake : true;
    kinematic = formatVersion >= 9 ? r.kinematic : false;
    for (const ShapePoint& p : r.points) points.push_back({p.x, p.y});
  }
  // Event types past EVENT_TYPE_COUNT in the record are dropped.
  const size_t types = std::min(r.events.size(), size_t(EVENT_TYPE_COUNT));
  for (size_t t = 0; t < types; ++t) {
    std::vector<CEvent*>& table = events[t];
    for (const EventRecord& e : r.events[t]) {
      if (!SubtypeFits(t, e.subtype, s_objectCount)) {
        err_csol->Output("Object %s: event %u of type %u ignored (no such subtype)\n", r.name ? r.name : "?",
                         e.subtype, unsigned(t));
        continue;
      }
      // An event without an action has no code to run: it stays absent.
      if (e.codeIds.empty()) continue;
      // The table grows with null holes: subtype 65 in an empty table makes 66 slots, 0 to 64
      // null.
      if (e.subtype >= table.size()) table.resize(size_t(e.subtype) + 1, nullptr);
      CEvent*& slot = table[e.subtype];
      if (!slot) slot = new CEvent();
      // Only the first code id is loaded; a duplicate subtype reuses the slot and replaces its
      // code.
      slot->LoadFromCodeId(e.codeIds.front());
    }
  }
  return true;
}

// The error context names each type and subtype before its event prepares, and the first failure
// stops the pass.
bool CObjectDef::Prepare() {
  for (int32_t t = 0; t < EVENT_TYPE_COUNT; ++t) {
    for (size_t s = 0; s < events[t].size(); ++s) {
      g_ErrorState.context.eventType = t;
      g_ErrorState.context.eventSubtype = int32_t(s);
      if (events[t][s] && events[t][s]->Present() && !events[t][s]->Prepare()) return false;
    }
  }
  return true;
}

// Looks only at this definition, giving null for a subtype past the table, a hole or an absent
// event.
CEvent* CObjectDef::GetEvent(int32_t type, int32_t subtype) {
  if (BadEventArgument(type, subtype)) return nullptr;
  const std::vector<CEvent*>& table = events[type];
  if (size_t(subtype) >= table.size()) return nullptr;
  CEvent* e = table[size_t(subtype)];
  return (e && e->Present()) ? e : nullptr;
}

CEvent* CObjectDef::FindEvent(int32_t type, int32_t subtype) {
  int32_t owner;
  return FindEventOwner(type, subtype, &owner);
}

// First climbs this chain for the exact event. For collisions only, it then tries each ancestor of
// the other object, nearest first, against this whole chain. For A child of B meeting C child of
// D, the order is A(C), B(C), A(D), B(D). owner is written only on a hit.
CEvent* CObjectDef::FindEventOwner(int32_t type, int32_t subtype, int32_t* owner) {
  int32_t guard = ChainLimit();
  for (CObjectDef* d = this; d && guard-- > 0; d = ParentOf(d)) {
    if (CEvent* e = d->GetEvent(type, subtype)) {
      *owner = d->index;
      return e;
    }
  }
  if (type != ev_collision) return nullptr;
  CObjectDef* other = Object_ByIndex(subtype);
  int32_t outer = ChainLimit();
  for (CObjectDef* a = other ? ParentOf(other) : nullptr; a && outer-- > 0; a = ParentOf(a)) {
    guard = ChainLimit();
    for (CObjectDef* d = this; d && guard-- > 0; d = ParentOf(d)) {
      if (CEvent* e = d->GetEvent(ev_collision, a->index)) {
        *owner = d->index;
        return e;
      }
    }
  }
  return nullptr;
}

// Like the first phase of FindEventOwner, without the collision fallback.
bool CObjectDef::HasEvent(int32_t type, int32_t subtype) {
  int32_t guard = ChainLimit();
  for (CObjectDef* d = this; d && guard-- > 0; d = ParentOf(d)) {
    if (d->GetEvent(type, subtype)) return true;
  }
  return false;
}

// Starts from the parent, so a definition is never its own child.
bool CObjectDef::IsChildOf(int32_t objectIndex) {
  int32_t guard = ChainLimit();
  for (CObjectDef* d = ParentOf(this); d && guard-- > 0; d = ParentOf(d)) {
    if (d->index == objectIndex) return true;
  }
  return false;
}

namespace {
// A rising counter; 0 on an instance means it is in no object list.
uint64_t s_objectListStamp = 0;
}  // namespace

// Walks parentDef, so it relies on Object_LinkParents having run, and the chain includes this
// definition. Nothing stops the same instance being added twice.
void CObjectDef::AddInstance(CInstance* instance) {
  // Every list of the chain takes the instance at its end at once, so one
  // rising stamp orders all of them.
  instance->objectListStamp = ++s_objectListStamp;
  instances.push_back(instance);
  int32_t guard = ChainLimit();
  for (CObjectDef* d = this; d && guard-- > 0; d = d->parentDef) d->instancesWithChildren.push_back(instance);
}

namespace {

// Removes only the first occurrence.
bool RemoveFirst(std::vector<CInstance*>& list, CInstance* instance) {
  auto it = std::find(list.begin(), list.end(), instance);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// The returned flag is overwritten at each chain step, so it reports the last list visited, the
// topmost ancestor's.
bool CObjectDef::RemoveInstance(CInstance* instance) {
  bool removed = RemoveFirst(instances, instance);
  instance->objectListStamp = 0;
  int32_t guard = ChainLimit();
  for (CObjectDef* d = this; d && guard-- > 0; d = d->parentDef) removed = RemoveFirst(d->instancesWithChildren, instance);
  return removed;
}

// ---- the table ----

void Object_Init() {
  Object_Free();
}

// The name is set after LoadFromRecord because its Clear resets the name. Absent records stay
// holes, and the call always answers true.
bool Object_Load(const std::vector<ObjectRecord>& records, int32_t formatVersion) {
  Object_Free();
  s_objectCount = int32_t(records.size());
  s_objects.assign(records.size(), nullptr);
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].present) continue;
    CObjectDef* d = new CObjectDef(int32_t(i));
    d->LoadFromRecord(records[i], formatVersion);
    d->SetName(records[i].name);
    if (records[i].spriteMarked) s_anyMarked = true;
    s_objects[i] = d;
  }
  Object_LinkParents();
  return true;
}

void Object_LinkParents() {
  ++s_definitionsStamp;
  for (CObjectDef* d : s_objects) {
    if (!d) continue;
    // Only parents from 0 to 99999 that exist get linked; any other parent index is left unlinked
    // here.
    if (d->parent >= 0 && d->parent <= 99999 && Object_Exists(d->parent)) d->parentDef = Object_ByIndex(d->parent);
  }
}

// Relinks parents after all prepare; a failure returns false before the relink.
bool Object_Prepare() {
  dbg_csol->Output("Preparing %d objects:\n", s_objectCount);
  for (CObjectDef* d : s_objects) {
    if (!d) continue;
    dbg_csol->Output("\tObjects %d: %s\n", d->index, d->name ? d->name : "");
    g_ErrorState.context.objectIndex = d->index;
    if (!d->Prepare()) return false;
  }
  Object_LinkParents();
  return true;
}

CObjectDef* Object_ByIndex(int32_t index) {
  if (index < 0 || size_t(index) >= s_objects.size()) return nullptr;
  return s_objects[size_t(index)];
}

bool Object_Exists(int32_t index) { return Object_ByIndex(index) != nullptr; }

// Holes and nameless definitions both read as "<undefined>".
const char* Object_Name(int32_t index) {
  CObjectDef* d = Object_ByIndex(index);
  return (d && d->name) ? d->name : "<undefined>";
}

// A linear search that returns the lowest index with that name, or -1 for none or a null name.
int32_t Object_Find(const char* name) {
  if (!name) return -1;
  for (CObjectDef* d : s_objects) {
    if (d && d->name && std::strcmp(d->name, name) == 0) return d->index;
  }
  return -1;
}

// The new index follows every slot ever counted: after loading 10 records it is 10, named
// __newobject10, with no parent.
int32_t Object_Add() {
  const int32_t index = s_objectCount;
  if (s_objects.size() <= size_t(index)) s_objects.resize(size_t(index) + 1, nullptr);
  CObjectDef* d = new CObjectDef(index);
  d->SetName(("__newobject" + std::to_string(index)).c_str());
  s_objects[size_t(index)] = d;
  ++s_objectCount;
  ++s_definitionsStamp;
  return index;
}

// An absent index counts as success. The slot becomes a hole and the count stays, so other indices
// never shift.
bool Object_Delete(int32_t index) {
  CObjectDef* d = Object_ByIndex(index);
  if (!d) return true;
  // Children keep their parent index, but their resolved link must not
  // outlive the definition.
  for (CObjectDef* c : s_objects) {
    if (c && c->parentDef == d) c->parentDef = nullptr;
  }
  s_objects[size_t(index)] = nullptr;
  delete d;
  ++s_definitionsStamp;
  return true;
}

int32_t Object_Count() { return s_objectCount; }

// Each instance sits in its own object's direct list, so zeroing stamps there covers every listed
// instance.
void Object_ClearInstanceLists() {
  for (CObjectDef* d : s_objects) {
    if (!d) continue;
    for (CInstance* i : d->instances) i->objectListStamp = 0;
    d->instances.clear();
    d->instancesWithChildren.clear();
  }
}

// Deleting holes is harmless since they are null.
void Object_Free() {
  for (CObjectDef* d : s_objects) delete d;
  s_objects.clear();
  s_objectCount = 0;
  s_anyMarked = false;
  ++s_definitionsStamp;
}

uint64_t Object_DefinitionsStamp() { return s_definitionsStamp; }
// Lets other code mark the definitions changed without touching the table.
void Object_DefinitionsChanged() { ++s_definitionsStamp; }

bool Object_AnyMarked() { return s_anyMarked; }
