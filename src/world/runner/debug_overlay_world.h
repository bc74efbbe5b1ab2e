// What the debug overlay reads of the world: the room's size for its mouse,
// the game's header for its panel, and the remote debugger's pause.
#pragma once

void DebugOverlayWorld_Install();
