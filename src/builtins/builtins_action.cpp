// The action library's built-ins that compiled code calls in every kind of
// object: the conditional actions and the inherited action. None of them
// looks at the relative flag.
#include "builtins/builtins.h"
#include "core/value_convert.h"
#include "object/function_registry.h"

void (*g_pPerformInheritedEvent)(CInstance* self, CInstance* other) = nullptr;

// The caller tests the truth of the copy; nothing is converted.
void F_ActionIf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { RValue_Copy(result, &args[0]); }

void F_ActionIfVariable(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t order = Value_Compare(&args[0], &args[1], g_CompareEpsilon);
  bool holds;
  switch (KWGetInt32(args, 2)) {
    case 1: holds = order == -1; break;
    case 2: holds = order == 1; break;
    case 3: holds = order != 1; break;
    case 4: holds = order != -1; break;
    default: holds = order == 0; break;
  }
  RValue_SetReal(result, holds ? 1.0 : 0.0);
}

void F_ActionInherited(RValue*, CInstance* self, CInstance* other, int32_t, RValue*) {
  if (g_pPerformInheritedEvent) g_pPerformInheritedEvent(self, other);
}

void InitActionFunctions() {
  static const BuiltinSpec kAction[] = {
      {"action_if", F_ActionIf, 1, 1},
      {"action_if_variable", F_ActionIfVariable, 3, 1},
      {"action_inherited", F_ActionInherited, 0, 1},
  };
  Function_RegisterTable(kAction);
}
