// The built-in function registry: every built-in registered once by name with
// its handler and argument count. A function's id is its registration index;
// scripts and extension functions take the ids 100000 + n and 500000 + n.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/builtin_table.h"

struct RValue;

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

// One built-in appended (test fixtures register their stand-ins this way; the
// engine's families register tables).
void Function_Register(const char* name, BuiltinHandler handler, int32_t argc, uint8_t flag);
inline void Function_Add(const char* name, BuiltinHandler handler, int32_t argc, bool flag) {
  Function_Register(name, handler, argc, flag ? 1 : 0);
}
// Appends a family's table in order (see core/builtin_table.h), leaving out
// the entries of the other image format.
void Function_RegisterTable(const BuiltinSpec* table, size_t count, bool newFormat);
template <size_t N>
void Function_RegisterTable(const BuiltinSpec (&table)[N], bool newFormat = false) {
  Function_RegisterTable(table, N, newFormat);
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
// The call of an extension function by its own id (the id less 500000).
extern void (*g_ExtensionFunctionCall)(int32_t id, int32_t argc, const RValue* args, RValue* result);
