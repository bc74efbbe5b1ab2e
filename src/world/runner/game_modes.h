// Mode flags of the loaded game, set once per pass from the image header.
#pragma once

#include <cstdint>

struct GameModes {
  bool scriptObjects = false;   // script-object runtime on
  bool newFormat = false;       // new-format data: game timer, new text rules
  bool bytecodeVersion = true;
  int32_t dataVersion = 800;
  bool debuggerDisabled = false;
};
extern GameModes g_GameModes;
