// Names behind the numbered game-variable slots: global names, instance names
// with their map, the names met while binding compiled code, and the local
// names of each code. Slot n is variable id 100000 + n.
#pragma once

#include <cstdint>

class KWObjectBase;

constexpr int32_t VARIABLE_ID_SLOT_BASE = 100000;
constexpr int32_t VARIABLE_ID_BUILTIN_LIMIT = 10000;

// Name scopes of Variable_Register and Variable_NameFromId.
constexpr int32_t VARIABLE_SCOPE_SELF = -1;
constexpr int32_t VARIABLE_SCOPE_GLOBAL = -5;
constexpr int32_t VARIABLE_SCOPE_FIND = -6;
constexpr int32_t VARIABLE_SCOPE_LOCAL = -7;

void Variable_Init(int32_t globalCount, int32_t instanceCount);
void Variable_Free();
int32_t Variable_Register(const char* name, int32_t scope, int32_t n);
int32_t Variable_FindGlobalName(const char* name);
int32_t Variable_FindInstanceName(const char* name);
// Changes whenever an instance name is added, replaced or the tables are
// dropped: a slot remembered for a name holds while it stays the same.
uint32_t Variable_InstanceNamesVersion();
// The instance (property) name of slot n; null when there is none.
const char* Variable_InstanceName(int32_t n);
int32_t Variable_FindSlot(KWObjectBase* object, const char* name);
int32_t Variable_FindOrAddSlot(KWObjectBase* object, const char* name);
int32_t Variable_FindOrAddCompiledName(const char* name);
// The loader's binding of a compiled-code variable reference: a built-in
// variable id, else 100000 + the compiled name's index.
int32_t Variable_FindId(const char* name);
const char* Variable_NameFromId(const char* codeName, int32_t scope, int32_t id);
const char* Variable_NameFromCompiledId(const char* codeName, int32_t scope, int32_t id);
// scopeKind: 0 global, 1 instance, 2 local, 3 any.
int32_t Variable_FindIdForDebugger(const char* name, int32_t scopeKind);
// The image's code-locals section; imageStart bounds the name offsets.
bool Variable_LoadCodeLocals(const uint8_t* block, const uint8_t* imageStart, uint32_t imageLength);
int32_t Variable_GlobalCount();
// The names for the debugger: a global slot's name (null when none), the
// instance name count, and the local-name table entry i (its code's name,
// its local count and names; null outside the table).
const char* Variable_GlobalName(int32_t n);
int32_t Variable_InstanceNameCount();
int32_t Variable_CodeLocalsCount();
const char* Variable_CodeLocals(int32_t i, int32_t* count, const char* const** names);
int32_t Variable_CompiledNameCount();

// Code whose locals the debugger searches (set by the code runner).
extern const char* g_RunningCodeName;
// Whether the image's code is bytecode-version code.
extern bool g_CodeIsBytecodeVersion;
