// The one road of every event: the room-change filter, the nesting limit,
// the lookup through the parent chain, the event values that game code reads,
// and the per-event object lists that the step's phases walk.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CEvent;
struct CObjectDef;

constexpr int32_t EVENT_NESTING_LIMIT = 32;
constexpr int32_t EVENT_LIST_SUBTYPES = 256;


void Instance_PerformEvent(CInstance* instance, CInstance* other, int32_t type, int32_t subtype);
void PerformEventChecked(CInstance* instance, CInstance* other, int32_t object, int32_t type, int32_t subtype);
void PerformEvent(CInstance* instance, CInstance* other, int32_t object, int32_t type, int32_t subtype);
void PerformEventAll(int32_t type, int32_t subtype);
CEvent* Object_FindEventOwner(int32_t object, int32_t type, int32_t subtype, int32_t* owner);
// Nesting depth of event runs in progress.
int32_t Event_NestingDepth();

// The objects that have (type, subtype) themselves or through a parent, in
// ascending index; empty for the types and subtypes without a list.
const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype);
void ObjectLists_Rebuild();
void ObjectLists_Free();

struct CollisionPair {
  int32_t a, b;
  CObjectDef* defA;
  CObjectDef* defB;
  uint8_t enabled;
};
const std::vector<CollisionPair>& ObjectLists_CollisionPairs();

// True for an instance that a phase which started at `stamp` (the dispatch
// stamp before the phase raised it) hands events to: live, and not made
// during the phase.
bool Instance_QualifiesForPhase(const CInstance* instance, uint64_t stamp);
