// The bytecode fuzz targets' common parts: the input's words made into a
// code entry that is also script 0 (so calls recurse into it), and a
// message pump that stops a run looping on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "object/code_main.h"
#include "object/scripts.h"
#include "object/vm.h"

inline int32_t g_FuzzPumps = 0;

// Called every 4096th branch: a long loop is stopped like a watch that runs away.
inline void Fuzz_Pump() {
  if (++g_FuzzPumps > 16 && g_VMCurrent) VMError(g_VMCurrent, "loop stopped");
}

// Script 0 is "scr" (the fuzz code while an input runs); strings come from
// stringAt and the pump stops loops.
inline void Fuzz_BindScript0(const char* (*stringAt)(int32_t)) {
  const char* names[] = {"scr"};
  const int32_t codes[] = {0};
  Script_SetTable(1, names, codes);
  g_VMStringAt = stringAt;
  g_VMProcessMessages = Fuzz_Pump;
}

// The input's whole words as the code of "gml_fuzz" with three locals, put
// in as script 0 (the caller takes it out when the run is over).
struct FuzzCode {
  FuzzCode(const uint8_t* data, size_t size) : words(size / 4) {
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    code.name = "gml_fuzz";
    code.localsCount = 3;
    code.bytecode = new VMBuffer();
    code.bytecode->SetOwnedCode(words.data(), int32_t(words.size()));
    Script_Data(0)->code = &code;
    g_FuzzPumps = 0;
  }
  FuzzCode(const FuzzCode&) = delete;
  FuzzCode& operator=(const FuzzCode&) = delete;

  std::vector<uint32_t> words;
  CCode code{-1, 0};
};
