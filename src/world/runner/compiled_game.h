// The record through which the runner finds the game's compiled code (its
// types are the runtime's, see object/game_descriptor.h), and the entry point
// that fills it.
#pragma once

#include "object/game_descriptor.h"

// Fills the descriptor. The program points it at the compiled game's own
// filler; without one the runner finds only the image linked into it.
extern void (*g_pCompiledGameEntry)(CompiledGameDescriptor* descriptor);
