// The script runtime's JSON reader: each input is parsed by the plain reader
// (where it takes the text) and by the JSON library alone, which must agree
// (written back as JSON, the two texts are the same), then the value is
// written back as JSON and that text parsed again. A finding is a crash, a
// sanitizer report, a hang or runaway memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ds/ds_json_plain.h"
#include "script_runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartScriptRuntime();
  return 0;
}

namespace {

// JSON.parse of the input; the value written back as text ("" when the
// parse fails).
bool ParseAndWrite(const uint8_t* data, size_t size, RValue* value, std::string* written) {
  JSNativeCatch guard;
  const bool ok = JS_JsonParse(reinterpret_cast<const char*>(data), size, value);
  written->clear();
  if (ok) {
    RValue text;
    RValue_SetUndefined(&text);
    JS_JsonStringify(value, &text);
    if (const char* t = RValue_GetString(&text)) *written = t;
    RValue_Release(&text);
  }
  JS_ClearException();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  {
    RValue value, library, again;
    RValue_SetUndefined(&value);
    RValue_SetUndefined(&library);
    RValue_SetUndefined(&again);
    std::string written, libraryWritten, againWritten;
    g_JsonPlainEnabled = false;
    const bool libraryOk = ParseAndWrite(data, size, &library, &libraryWritten);
    g_JsonPlainEnabled = true;
    const bool ok = ParseAndWrite(data, size, &value, &written);
    if (ok != libraryOk || written != libraryWritten || RValue_Kind(&value) != RValue_Kind(&library)) std::abort();
    if (ok && !written.empty()) {
      const auto* text = reinterpret_cast<const uint8_t*>(written.c_str());
      if (!ParseAndWrite(text, written.size(), &again, &againWritten)) __builtin_trap();
    }
    RValue_Release(&value);
    RValue_Release(&library);
    RValue_Release(&again);
  }
  Fuzz_EndScriptInput();
  return 0;
}
