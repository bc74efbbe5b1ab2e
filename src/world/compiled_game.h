// How the runner reaches the compiled game: the descriptor types are the
// game's own (game/compiled_game.h); the runner asks for them through one
// hook, which by default hands over only the image linked into the program.
#pragma once

#include "game/compiled_game.h"

// Fills the descriptor. The program (or a test) replaces it before the runner
// starts to bind a compiled game.
extern void (*Runner_FillDescriptor)(CompiledGameDescriptor* descriptor);
