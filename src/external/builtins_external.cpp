// The external_ built-ins: thin front ends of the library calls.
#include "external/builtins_external.h"

#include "core/builtin_table.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "external/dll_call.h"
#include "object/function_registry.h"
#include "object/object_modes.h"

namespace {

// Every validation failure in the define built-ins ends here, which leaves -1 as the script's
// result.
void Fail(RValue* result, const char* message) {
  RValue_SetReal(result, -1.0);
  ReportError(message, false);
}

// The id from DLL_Define is stored as a real; -1 is both that result and the signal to report an
// error.
void Define(RValue* result, const char* library, const char* function, int32_t convention, int32_t count,
            const int32_t* kinds, int32_t resultKind) {
  const int32_t id = DLL_Define(library, function, convention, count, kinds, resultKind);
  RValue_SetReal(result, double(id));
  if (id == -1) ReportError("Error defining an external function.", false);
}

// Kind code 1 selects a string, and every other value, 0 included, selects a real.
int32_t KindOf(const RValue* args, int32_t n) { return KWGetInt32(args, n) == 1 ? DLL_STRING : DLL_REAL; }

// (dll, name, calltype, restype, argnumber, argtype...)
GG_BUILTIN(F_ExternalDefine) {
  RValue_SetReal(result, -1.0);
  if (argc < 5) return Fail(result, "Wrong number of arguments to external_define()");
  const int32_t count = KWGetInt32(args, 4);
  // The fifth argument counts the kind codes that follow, so argc must equal it plus five; a count
  // of 2 needs 7 arguments.
  if (argc != count + 5) return Fail(result, "Wrong number of arguments to external_define()");
  if (count > kDllMaxArguments) return Fail(result, "DLL functions can have at most 16 arguments");
  int32_t kinds[kDllMaxArguments] = {};
  for (int32_t i = 0; i < count; ++i) {
    kinds[i] = KindOf(args, 5 + i);
    // Past kDllMaxMixedArguments only kind code 0 is accepted: any other code fails, even one that
    // KindOf would map to a real.
    if (count > kDllMaxMixedArguments && KWGetInt32(args, 5 + i) != 0) {
      return Fail(result, "DLL functions with more than 4 arguments cannot have string arguments");
    }
  }
  Define(result, KWGetString(args, 0), KWGetString(args, 1), KWGetInt32(args, 2), count, kinds, KindOf(args, 3));
}

// (dll, name, argtype1 .. argtypeN, restype) for N = argc - 3, N <= 4.
GG_BUILTIN(F_ExternalDefineMixed) {
  // The table registers this with argc 3 to 7, so count runs from 0 to 4; for argc 5 the kinds are
  // arguments 2 and 3 and the result kind is argument 4.
  const int32_t count = argc - 3;
  if (count < 0 || count > kDllMaxMixedArguments) return Fail(result, "Error defining an external function.");
  int32_t kinds[kDllMaxMixedArguments] = {};
  for (int32_t i = 0; i < count; ++i) kinds[i] = KindOf(args, 2 + i);
  Define(result, KWGetString(args, 0), KWGetString(args, 1), 0, count, kinds, KindOf(args, argc - 1));
}

// Only the result kind is read, from argument 2; the N argument kinds are left at zero.
template <int32_t N>
GG_BUILTIN(F_ExternalDefineReals) {
  const int32_t kinds[N] = {};
  Define(result, KWGetString(args, 0), KWGetString(args, 1), 0, N, kinds, KindOf(args, 2));
}

// (id, a1 .. aN)
GG_BUILTIN(F_ExternalCallN) {
  // With no id this returns 0, whereas external_call returns -1 in the same case.
  if (argc < 1) return RValue_SetReal(result, 0.0);
  DLL_Call(KWGetInt32(args, 0), argc - 1, args + 1, result);
}

GG_BUILTIN(F_ExternalCall) {
  if (argc < 1) return RValue_SetReal(result, -1.0);
  const int32_t id = KWGetInt32(args, 0);
  // A negative id is refused here and never reaches DLL_Call.
  if (id < 0) return RValue_SetReal(result, -1.0);
  int32_t count = argc - 1;
  // Arguments beyond kDllMaxArguments are dropped rather than refused.
  if (count > kDllMaxArguments) count = kDllMaxArguments;
  DLL_Call(id, count, args + 1, result);
}

GG_BUILTIN(F_ExternalFree) {
  const char* library = KWGetString(args, 0);
  // A null or empty library name is ignored.
  if (library && *library) DLL_Free(library);
}

}  // namespace

void External_RegisterBuiltins() {
  // When external calls are off, none of these names are registered.
  if (g_ObjectModes.externalCallsOff) return;
  static const BuiltinSpec kExternal[] = {
      {"external_define", F_ExternalDefine, BUILTIN_ANY_ARGC, 1},
      {"external_call", F_ExternalCall, BUILTIN_ANY_ARGC, 1},
      {"external_free", F_ExternalFree, 1, 1},
      {"external_define0", F_ExternalDefineMixed, 3, 1},
      {"external_define1", F_ExternalDefineMixed, 4, 1},
      {"external_define2", F_ExternalDefineMixed, 5, 1},
      {"external_define3", F_ExternalDefineMixed, 6, 1},
      {"external_define4", F_ExternalDefineMixed, 7, 1},
      {"external_define5", F_ExternalDefineReals<5>, 3, 1},
      {"external_define6", F_ExternalDefineReals<6>, 3, 1},
      {"external_define7", F_ExternalDefineReals<7>, 3, 1},
      {"external_define8", F_ExternalDefineReals<8>, 3, 1},
      {"external_call0", F_ExternalCallN, 1, 1},
      {"external_call1", F_ExternalCallN, 2, 1},
      {"external_call2", F_ExternalCallN, 3, 1},
      {"external_call3", F_ExternalCallN, 4, 1},
      {"external_call4", F_ExternalCallN, 5, 1},
      {"external_call5", F_ExternalCallN, 6, 1},
      {"external_call6", F_ExternalCallN, 7, 1},
      {"external_call7", F_ExternalCallN, 8, 1},
      {"external_call8", F_ExternalCallN, 9, 1},
  };
  Function_RegisterTable(kExternal);
}
