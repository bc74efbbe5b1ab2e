// The resource built-ins over the world's tables (paths, scripts, time
// lines, objects, rooms), installed as the resource family's world hook.
#pragma once

void InitResourceWorldFunctions();
