// The step's phase dispatchers and the list refresh that follows each phase.
#pragma once

#include <cstdint>

#include "world/rooms/event_dispatch.h"
#include "world/rooms/object_def.h"

class CInstance;

// Runs fn for every qualifying instance of every object in the list of
// (type, subtype). The lists of an object can change under an event
// (instances made, objects changed), so each object's list is walked by
// position and re-read on every turn.
template <typename Fn>
void ForEachListed(int32_t type, int32_t subtype, uint64_t stamp, Fn fn) {
  for (int32_t objectIndex : ObjectLists_Get(type, subtype)) {
    CObjectDef* def = Object_ByIndex(objectIndex);
    if (!def) continue;
    for (size_t n = 0; n < def->instances.size(); ++n) {
      CInstance* i = def->instances[n];
      if (Instance_QualifiesForPhase(i, stamp)) fn(i);
    }
  }
}

void HandleStep(int32_t subtype);
void HandleAlarm();
void HandleTimelines();
bool HandleInstanceMovement(bool anyPath);
void HandleOther();
void HandleAsyncEvents();
void PerformAsyncEvent(int32_t subtype);
// One networking event for every instance that has it; filtered events skip
// instances of a room being left, as ordinary dispatch does.
void PerformNetworkEvent(bool filtered);
void UpdateInstanceAnimation(CInstance* instance);
void UpdateActiveLists();
void ApplyObjectChanges();
void ApplyDepthChanges();
void ResetPendingLists();
