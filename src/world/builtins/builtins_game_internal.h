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
// move_random: up to `tries` random places (snapped) inside the room until
// one is free.
void Command_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries);
// place_snapped: the caller's position lies on both grids (a grid of 0 or
// less always holds); false without a caller.
bool Command_PlaceSnapped(CInstance* self, double hsnap, double vsnap);
