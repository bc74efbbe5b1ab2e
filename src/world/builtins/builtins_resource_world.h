// The resource built-ins over the world's tables (paths, scripts, time
// lines, objects, rooms), installed as the resource family's world hook.
#pragma once

#include <cstdint>

void Resource_RegisterWorldFunctions();
// Installed as the sprite edits' refresh of the current room's instances.
void Sprite_RefreshInstances(int32_t sprite);
// Installs the family's registrar, the sprite refresh and the asset tables'
// find-by-name functions that asset lookups by name go through.
void ResourceWorld_Install();
