// The game's code reaches the runtime's descriptor types through this name
// too; they are the runtime's (object/game_descriptor.h).
#pragma once

#include "object/game_descriptor.h"
