// Random bytecode through the interpreter: whatever the words, the run ends
// (an error stops it) without touching memory it does not own. The code is
// also script 0, so calls recurse into it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/scripts.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/vm.h"
#include "object/world_iface.h"
#include "fuzz_bytecode.h"
#include "quiet_console.h"

namespace {

// Both instances are made once in SetUpOnce and passed as self and other to every run; nothing
// frees them, so they last the whole process.
CInstance* s_self = nullptr;
CInstance* s_other = nullptr;

// Native registered as "sum" with argument count -1: it adds only the real arguments and counts
// any other kind as zero, so sum(1, "a", 2) gives 3.
void F_Sum(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) sum += RValue_Kind(&args[i]) == VALUE_REAL ? args[i].val : 0;
  RValue_SetReal(result, sum);
}
void F_Text(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(result, "text"); }

// Text lookup handed to Fuzz_BindScript0: indices 0 to 4 give a string, and any other index,
// negative ones included, gives nullptr.
const char* StringAt(int32_t i) {
  static const char* const texts[] = {"", "a", "abc", "12", "true"};
  return i >= 0 && i < 5 ? texts[i] : nullptr;
}

// World, natives, variables, globals and the two instances must all exist before the first
// bytecode runs, and they carry over from input to input.
void SetUpOnce() {
  Fuzz_QuietConsoles();
  g_ObjectModes.compiledCode = false;
  g_ErrorState.suppressErrors = true;
  g_InstanceWorld = SimpleWorld();
  SimpleWorld()->AddObject({0, -1, -1, -1, 0.0f, 0, "o_a"});
  SimpleWorld()->AddObject({1, 0, -1, -1, 0.0f, 0, "o_b"});
  SimpleWorld()->SetRoom(true);
  BuiltinVariables_Init();
  Function_Add("sum", F_Sum, -1, false);
  Function_Add("text", F_Text, 0, false);
  Variable_Init(4, 4);
  Variable_Register("hp", -1, 0);
  Variable_Register("g", -5, 0);
  GlobalObject_Create(4);
  s_self = new CInstance(0, 0, 100001, 0, true);
  s_other = new CInstance(0, 0, 100002, 1, true);
  SimpleWorld()->AddToRoom(s_self);
  SimpleWorld()->AddToRoom(s_other);
  InstanceIdMap_Add(s_self);
  InstanceIdMap_Add(s_other);
  Fuzz_BindScript0(StringAt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser runs SetUpOnce on the first input only.
  static bool once = (SetUpOnce(), true);
  (void)once;
  if (size > 4096) return 0;
  FuzzCode fuzz(data, size);
  CCode& code = fuzz.code;
  RValue result;
  RValue_SetUndefined(&result);
  RValue args[2] = {RValue_Real(1), RValue_Real(2)};
  // Each run gets the real arguments 1 and 2.
  VM_Execute(&code, s_self, s_other, &result, nullptr, 2, args, nullptr);
  RValue_Release(&result);
  // Script 0's code belongs to fuzz, which is destroyed when this call returns, so the pointer is
  // dropped first.
  Script_Data(0)->code = nullptr;
  // Clears the error flag so the next input does not start with this one's error.
  g_ErrorState.errorOccurred = false;
  return 0;
}
