// The registrars of the motion, planning and collision built-ins, which work
// on the world's instances and therefore live beside it; the world installs
// Game_RegisterMovementFunctions as the built-in library's hook.
#pragma once

#include <cstdint>

#include "core/builtin_table.h"
#include "core/value.h"

class CInstance;

void Game_RegisterMotionFunctions();
void Game_RegisterPlanningFunctions();
void Game_RegisterCollisionFunctions();
// Motion, then planning, then collision.
void Game_RegisterMovementFunctions();
