// The registrars of the motion, planning and collision built-ins, which work
// on the world's instances and therefore live beside it; the world installs
// InitGameMotionFunctions as the built-in library's hook.
#pragma once

#include <cstdint>

#include "core/builtin_table.h"
#include "core/value.h"

class CInstance;

void InitMotionFunctions();
void InitPlanningFunctions();
void InitCollisionFunctions();
// Motion, then planning, then collision.
void InitGameMotionFunctions();
