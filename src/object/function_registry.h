// The built-in function registry: every built-in registered once by name with
// its handler and argument count. A function's id is its registration index;
// scripts and extension functions take the ids 100000 + n and 500000 + n.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

using BuiltinHandler = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

struct BuiltinFunction {
  char name[64];
  BuiltinHandler handler;
  int32_t argc;  // -1: any count
  uint8_t flag;
  int32_t lastWord;
};

constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_SCRIPT_EXECUTE = 499999;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

void Function_Register(const char* name, BuiltinHandler handler, int32_t argc, uint8_t flag);
// The registrars' short form.
inline void Function_Add(const char* name, BuiltinHandler handler, int32_t argc, bool flag) {
  Function_Register(name, handler, argc, flag ? 1 : 0);
}
void Function_Replace(const char* name, BuiltinHandler handler);
bool Function_FindId(const char* name, int32_t* id);
void GetFunctionInfo(int32_t id, BuiltinFunction** record, BuiltinHandler* handler, int32_t* argc, uint8_t* flag);
// The record of a built-in id, null outside 0 .. count - 1.
BuiltinFunction* Function_Record(int32_t id);
BuiltinHandler Function_Handler(int32_t id);
int32_t Function_Count();
int32_t Function_Capacity();
void Function_Free();

// Extension functions are the platform layer's; it installs the lookup.
extern int32_t (*g_ExtensionFunctionFind)(const char* name);
