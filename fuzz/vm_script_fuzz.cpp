// Random bytecode through the interpreter with script objects on: the
// object and element scopes, calls of function values, delete, with over
// objects, the operators' script forms and try statements meet whatever
// the words hold. The run ends (an error or an exception stops it) without
// touching memory it does not own; an exception nobody catches is dropped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/object_modes.h"
#include "object/scripts.h"
#include "object/variable_names.h"
#include "object/vm.h"
#include "fuzz_bytecode.h"
#include "script_runtime.h"

namespace {

const char* StringAt(int32_t i) {
  static const char* const texts[] = {"", "a", "length", "12", "true", "prototype"};
  return i >= 0 && i < 6 ? texts[i] : nullptr;
}

void SetUpOnce() {
  g_ObjectModes.compiledCode = false;
  g_ErrorState.suppressErrors = true;
  BuiltinVariables_Init();
  Variable_Init(4, 4);
  Fuzz_StartScriptRuntime();
  JS_RegisterBuiltins();
  JS_InstallInterpreterHooks();
  g_GlobalScopeHead = g_GlobalObject;
  Fuzz_BindScript0(StringAt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (SetUpOnce(), true);
  (void)once;
  if (size > 4096) return 0;
  FuzzCode fuzz(data, size);
  CCode& code = fuzz.code;
  code.bytecode->argsCount = int32_t(size & 3) << 13;  // some inputs use an arguments object
  // The arguments: a number, an object, an array and the code itself as a
  // function value, so that callv recurses.
  const RValue none = JS_Unset();
  JSFunction* self = JS_NewScriptFunction(Script_Data(0), &code, 1, &none);
  RValue args[4];
  args[0] = RValue_Real(1);
  JS_NewPlainObjectValue(&args[1]);
  args[2] = JS_ObjectValue(JS_NewArray(1, &args[0]));
  args[3] = JS_ObjectValue(self);
  RValue result;
  RValue_SetUndefined(&result);
  {
    JSNativeCatch guard;
    VM_Execute(&code, JS_AsInstance(args[1].pObj), JS_AsInstance(args[1].pObj), &result, nullptr, 4, args, nullptr);
  }
  RValue_Release(&result);
  Script_Data(0)->code = nullptr;
  g_ErrorState.errorOccurred = false;
  Fuzz_EndScriptInput();
  return 0;
}
