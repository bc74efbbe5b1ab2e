// The table of built-in variables: getter and setter pairs registered by
// script name; a variable's id is its index.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

using BuiltinGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinSetter = bool (*)(CInstance* self, int32_t arrayIndex, const RValue* value);

struct BuiltinVariable {
  char* name;
  BuiltinGetter getter;
  BuiltinSetter setter;
  uint8_t writable;
};

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;
extern BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
extern int32_t g_BuiltinVariableCount;
// Ids below this are the instance family's (x, speed, alarm, ...); the
// game-wide ones (score, room, ...) follow.
extern int32_t g_BuiltinInstanceVariableCount;

void BuiltinVariables_Init();
void BuiltinVariable_Register(const char* name, BuiltinGetter getter, BuiltinSetter setter, int32_t ignored);
int32_t BuiltinVariable_Find(const char* name);
const char* BuiltinVariable_Name(int32_t id);
void BuiltinVariable_Free();

void VariableFlags_Init();
uint8_t Variable_IsInstanceFlagged(int32_t id);
// The saved game's copy of the flag bytes (at most 10000 are taken).
void VariableFlags_Restore(const uint8_t* bytes, int32_t count);
// Entries of the flag array; 0 before it is made or once freed.
int32_t VariableFlags_Count();
void VariableFlags_Free();

// The families, in registration order.
void Registrar_InstanceVariables();
void Registrar_GlobalVariables();
// Registered last; the platform layer installs its own registrar.
extern void (*g_Registrar_OSVariables)();
