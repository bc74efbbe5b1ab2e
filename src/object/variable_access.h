// The variable bridge of game code: reads and writes by variable id on one
// object, or on a target naming one instance, all instances or the
// instances of an object. Ids 0..9999 are built-in variables, 100000 + n is
// game-variable slot n.
#pragma once

#include <cstdint>

class KWObjectBase;
struct RValue;

// Instance targets.
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;
constexpr int32_t TARGET_LOCAL = -7;

// The global object (game globals in its slots), made by the loader.
extern KWObjectBase* g_GlobalObject;
// Head of the chain of global scopes (script-object runtime only).
extern KWObjectBase* g_GlobalScopeHead;
// Set by a failed read; cleared at the start of Variable_GetOn.
extern uint8_t g_VariableAccessFailed;

// Makes the global object with the game's global slot count (loader).
KWObjectBase* GlobalObject_Create(int32_t globalSlotCount);
void GlobalObject_Free();

bool Variable_GetDirect(KWObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetDirect(KWObjectBase* self, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_GetOn(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetOn(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_GetSlotOn(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out);
bool Variable_SetSlotOn(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value);
bool Variable_GetOnId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_GetOnObject(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_GetSlotOnId(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out);
bool Variable_GetSlotOnObject(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out);
const char* Target_ObjectName(int32_t target);

bool VM_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out);
void VM_SetGlobal(int32_t id, int32_t arrayIndex, const RValue* value);
bool VM_GetGlobalScoped(int32_t id, int32_t arrayIndex, RValue* out);
void VM_SetGlobalScoped(int32_t id, int32_t arrayIndex, const RValue* value);
bool VM_DeleteGlobalScoped(int32_t id, int32_t arrayIndex);
