/*
 * Runs the events of instances. PerformEvent looks up the handler from the given object, refuses
 * runs nested past EVENT_NESTING_LIMIT, and sets the event values that game code reads and the
 * error-report context for the run, putting the outer values back afterwards. PerformEventChecked
 * drops most events while a room change is pending. PerformEventAll walks the current room's
 * active instances. ObjectLists_Rebuild rebuilds the per-event object lists and the collision
 * pairs from the object definitions, so it has to run again after they change.
 */
#include "world/rooms/event_dispatch.h"

#include "core/error.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "world/runner/main_loop.h"
#include "world/rooms/object_def.h"
#include "world/runner/options.h"
#include "world/rooms/room.h"

namespace {

// Count of PerformEvent runs in progress. It is raised before the limit test and lowered again on
// refusal, so it always matches the runs that are actually executing.
int32_t s_nesting = 0;

// Types with lists, and the last subtype each list covers.
constexpr int32_t kListLast[EVENT_TYPE_COUNT] = {0, 0, 12, 16, -1, 128, 128, 128, 0, 128, 128, -1, -1, 128, 0};

// Indexed [type][subtype]. Rebuild fills only subtypes 0..kListLast[type]; for example, type 2
// gets lists for subtypes 0 to 12. Types marked -1 and all higher subtypes stay empty.
std::vector<int32_t> s_lists[EVENT_TYPE_COUNT][EVENT_LIST_SUBTYPES];
std::vector<CollisionPair> s_pairs;
// Out-of-range queries get this list, so every caller still receives a reference that stays valid.
const std::vector<int32_t> kNoObjects;

}  // namespace

// An instance whose stamp equals `stamp` still qualifies; only later stamps are left out.
bool Instance_QualifiesForPhase(const CInstance* i, uint64_t stamp) {
  return !i->marked && !i->deactivated && i->creationStamp <= stamp;
}

int32_t Event_NestingDepth() { return s_nesting; }

// The owner is preset to the requested object, so it still names that object when the index is
// unknown and the result is null.
CEvent* Object_FindEventOwner(int32_t object, int32_t type, int32_t subtype, int32_t* owner) {
  *owner = object;
  CObjectDef* start = Object_ByIndex(object);
  return start ? start->FindEventOwner(type, subtype, owner) : nullptr;
}

void PerformEvent(CInstance* instance, CInstance* other, int32_t object, int32_t type, int32_t subtype) {
  int32_t owner = object;
  CEvent* e = Object_FindEventOwner(object, type, subtype, &owner);
  if (!e) return;
  // With a limit of 32, the 33rd nested run is reported, its count is taken back, and the event is
  // not executed.
  ++s_nesting;
  if (s_nesting > EVENT_NESTING_LIMIT) {
    ReportError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                true);
    --s_nesting;
    return;
  }
  // The outer event's values are kept so that an event run from inside another one hands them back
  // unchanged. eventObject is set to the owner that holds the event, not to the instance's own
  // object.
  RunnerVariables& v = g_RunnerVars;
  const int32_t savedType = v.eventType, savedNumber = v.eventNumber, savedObject = v.eventObject;
  const ErrorReportContext savedContext = g_ErrorState.context;
  v.eventObject = owner;
  v.eventType = type;
  v.eventNumber = subtype;
  g_ErrorState.context.eventType = type;
  g_ErrorState.context.eventSubtype = subtype;
  g_ErrorState.context.objectIndex = owner;
  e->Execute(instance, other);
  --s_nesting;
  v.eventType = savedType;
  v.eventNumber = savedNumber;
  v.eventObject = savedObject;
  g_ErrorState.context = savedContext;
}

void PerformEventChecked(CInstance* instance, CInstance* other, int32_t object, int32_t type, int32_t subtype) {
  // Clean-up events are dropped while errors are suppressed, but they bypass the room-change
  // filter below.
  if (type == ev_clean_up && g_ErrorState.suppressErrors) return;
  // While a room change is pending, only create, pre-create, destroy, alarm and other events run,
  // and only for a persistent instance or in a persistent room. For example, a step event is
  // dropped here.
  if (type != ev_clean_up && New_Room != kNewRoomNone) {
    const bool persistent = (instance && instance->persistent) || (Run_Room && Run_Room->persistent);
    const bool kept = type == ev_create || type == ev_pre_create || type == ev_destroy || type == ev_alarm ||
                      type == ev_other;
    if (!persistent || !kept) return;
  }
  PerformEvent(instance, other, object, type, subtype);
}

void Instance_PerformEvent(CInstance* instance, CInstance* other, int32_t type, int32_t subtype) {
  if (!instance) return;
  PerformEventChecked(instance, other, instance->object_index, type, subtype);
}

void PerformEventAll(int32_t type, int32_t subtype) {
  if (New_Room != kNewRoomNone || !Run_Room) return;
  CInstance* next = nullptr;
  // The next instance is read before the event runs, so the walk goes on even if the current
  // instance leaves the list during its event.
  for (CInstance* i = Run_Room->active.head; i; i = next) {
    next = i->next;
    if (i->marked || i->deactivated) continue;
    PerformEventChecked(i, i, i->object_index, type, subtype);
  }
}

const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype) {
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= EVENT_LIST_SUBTYPES) return kNoObjects;
  return s_lists[type][subtype];
}

const std::vector<CollisionPair>& ObjectLists_CollisionPairs() { return s_pairs; }

// Swapping with an empty vector releases the memory as well as the elements.
void ObjectLists_Free() {
  for (auto& type : s_lists) {
    for (std::vector<int32_t>& list : type) std::vector<int32_t>().swap(list);
  }
  std::vector<CollisionPair>().swap(s_pairs);
}

void ObjectLists_Rebuild() {
  Object_DefinitionsChanged();
  ObjectLists_Free();
  const int32_t count = Object_Count();
  // Objects form the innermost loop, so each list comes out in ascending object index.
  for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
    for (int32_t subtype = 0; subtype <= kListLast[type]; ++subtype) {
      for (int32_t o = 0; o < count; ++o) {
        CObjectDef* d = Object_ByIndex(o);
        if (d && d->FindEvent(type, subtype)) s_lists[type][subtype].push_back(o);
      }
    }
  }

  bool anyWithoutPhysics = false;
  for (int32_t o = 0; o < count; ++o) {
    CObjectDef* d = Object_ByIndex(o);
    if (d && !d->usesPhysics) anyWithoutPhysics = true;
  }
  // When the spatial index option is on and at least one object does without physics, only the
  // flags are set and no pairs are stored.
  const bool flagsOnly = g_Options.spatialIndex && anyWithoutPhysics;
  for (int32_t a = 0; a < count; ++a) {
    CObjectDef* da = Object_ByIndex(a);
    if (!da) continue;
    for (int32_t b = 0; b < count; ++b) {
      // A collision event with subtype b on object a marks a as colliding with object b.
      if (!da->FindEvent(ev_collision, b)) continue;
      CObjectDef* db = Object_ByIndex(b);
      da->flags |= OBJECT_FLAG_COLLISION_PAIR;
      if (db) db->flags |= OBJECT_FLAG_COLLISION_PAIR;
      if (flagsOnly) continue;
      // Pairs are stored in the order first found rather than as lo/hi, so both orientations are
      // compared. For example, 3→5 is stored as {3,5}; when 5→3 comes later it matches and is
      // skipped. A self-collision (a == b) is stored once.
      const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
      bool known = false;
      for (const CollisionPair& p : s_pairs) {
        if (p.a == lo && p.b == hi) known = true;
        if (p.a == hi && p.b == lo) known = true;
      }
      if (!known) s_pairs.push_back({a, b, da, db, 1});
    }
  }
}
