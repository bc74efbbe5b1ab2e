// Fuzz targets keep the consoles quiet: no output per input.
#pragma once

#include "core/console.h"

inline void Fuzz_QuietConsoles() {
  g_ConsoleSettings.headless = true;
  Console_Configure();
}
