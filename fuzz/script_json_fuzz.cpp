// The script runtime's JSON reader: each input is parsed, the value written
// back as JSON and that text parsed again. A finding is a crash, a sanitizer
// report, a hang or runaway memory.
#include <cstdint>
#include <string>

#include "object/gc.h"
#include "quiet_console.h"
#include "script/js.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  g_ScriptObjectMode = true;
  KWObjectBase* global = AllocObject(0, int32_t(VALUE_UNSET), false);
  global->CreateSlotMap();
  JS_InitPrototypes(global);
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
  GC_FreeAllObjects();
  JS_ClearRoots();
  return 0;
}
