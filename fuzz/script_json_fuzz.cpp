// The script runtime's JSON reader: each input is parsed, the value written
// back as JSON and that text parsed again. A finding is a crash, a sanitizer
// report, a hang or runaway memory.
#include <cstdint>
#include <string>

#include "script_runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartScriptRuntime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  {
    JSNativeCatch guard;
    RValue value, text, again;
    RValue_SetUndefined(&value);
    RValue_SetUndefined(&text);
    RValue_SetUndefined(&again);
    if (JS_JsonParse(reinterpret_cast<const char*>(data), size, &value)) {
      JS_JsonStringify(&value, &text);
      const char* written = RValue_GetString(&text);
      if (written && !JS_JsonParse(written, std::string(written).size(), &again)) __builtin_trap();
    }
    RValue_Release(&value);
    RValue_Release(&text);
    RValue_Release(&again);
    JS_ClearException();
  }
  Fuzz_EndScriptInput();
  return 0;
}
