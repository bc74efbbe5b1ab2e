// The step's phase dispatchers and the list refresh that follows each phase.
#pragma once

#include <cstdint>

class CInstance;

void HandleStep(int32_t subtype);
void HandleAlarm();
void HandleTimelines();
bool HandleInstanceMovement(bool anyPath);
void HandleOther();
void HandleAsyncEvents();
void PerformAsyncEvent(int32_t subtype);
void UpdateInstanceAnimation(CInstance* instance);
void UpdateActiveLists();
void ApplyObjectChanges();
void ApplyDepthChanges();
void ResetPendingLists();
