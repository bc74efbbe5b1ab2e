// The registrars of the motion, planning and collision built-ins, which work
// on the world's instances and therefore live beside it; the world installs
// InitGameMotionFunctions as the built-in library's hook.
#pragma once

#include <cstdint>

#include "core/value.h"

class CInstance;

#define GG_GAME_BUILTIN(fn) void fn(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

void InitMotionFunctions();
void InitPlanningFunctions();
void InitCollisionFunctions();
// Motion, then planning, then collision.
void InitGameMotionFunctions();
