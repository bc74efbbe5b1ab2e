/*
 * Keeps the built-in variable table. Init clears any earlier table, runs the instance registrar,
 * notes how many ids it took, then lets the global registrar append the rest. Each registration
 * copies the name into the next slot and maps the name to that slot's index. A separate flag
 * array, indexed from VARIABLE_ID_SLOT_BASE, is made by VariableFlags_Init or on restore;
 * BuiltinVariable_Free releases the map, the names and the flags together.
 */
#include "object/builtin_variable.h"

#include <cstring>

#include "core/hashmap.h"
#include "core/memory.h"
#include "core/value.h"
#include "object/object_support.h"
#include "object/variable_names.h"

BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
int32_t g_BuiltinVariableCount = 0;
void (*g_Registrar_OSVariables)() = nullptr;

namespace {

constexpr int32_t kFlagBytes = 10000;

CHashMap<const char*, int32_t>* s_nameMap = nullptr;
uint8_t* s_flags = nullptr;

}  // namespace

int32_t g_BuiltinInstanceVariableCount = 0;

void BuiltinVariables_Init() {
  BuiltinVariable_Free();
  s_nameMap = new CHashMap<const char*, int32_t>(128);
  Registrar_InstanceVariables();
  // Taken between the two registrars, so ids below this count are exactly those the instance
  // registrar added.
  g_BuiltinInstanceVariableCount = g_BuiltinVariableCount;
  Registrar_GlobalVariables();
}

void BuiltinVariable_Register(const char* name, BuiltinGetter getter, BuiltinSetter setter, int32_t) {
  if (g_BuiltinVariableCount >= BUILTIN_VARIABLE_MAX) {
    Object_ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  if (!name) return;
  // Made here too, so a registration before Init still gets a map.
  if (!s_nameMap) s_nameMap = new CHashMap<const char*, int32_t>(128);
  BuiltinVariable& v = g_BuiltinVariables[g_BuiltinVariableCount];
  MemoryManager::Free(v.name);
  v.name = KWStrDup(name);
  v.getter = getter;
  v.setter = setter;
  v.writable = setter ? 1 : 0;
  // The first registration of a name keeps it: lookups find the lowest id.
  if (!s_nameMap->Find(v.name)) s_nameMap->Insert(v.name, g_BuiltinVariableCount);
  ++g_BuiltinVariableCount;
}

int32_t BuiltinVariable_Find(const char* name) {
  if (!name || !s_nameMap) return -1;
  int32_t* id = s_nameMap->Find(name);
  return id ? *id : -1;
}

const char* BuiltinVariable_Name(int32_t id) {
  if (id < 0 || id >= g_BuiltinVariableCount) return "<unknown built-in variable>";
  return g_BuiltinVariables[id].name;
}

void BuiltinVariable_Free() {
  delete s_nameMap;
  s_nameMap = nullptr;
  for (BuiltinVariable& v : g_BuiltinVariables) {
    MemoryManager::Free(v.name);
    v = BuiltinVariable{};
  }
  g_BuiltinVariableCount = 0;
  MemoryManager::Free(s_flags);
  s_flags = nullptr;
}

void VariableFlags_Init() {
  MemoryManager::Free(s_flags);
  s_flags = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(kFlagBytes));
}

uint8_t Variable_IsInstanceFlagged(int32_t id) {
  // Ids below the base, at base+10000 or beyond, or before the array exists read as 0; for
  // example, base+5 reads byte 5.
  int32_t n = id - VARIABLE_ID_SLOT_BASE;
  if (!s_flags || n < 0 || n >= kFlagBytes) return 0;
  return s_flags[n];
}

int32_t VariableFlags_Count() { return s_flags ? kFlagBytes : 0; }

void VariableFlags_Free() {
  MemoryManager::Free(s_flags);
  s_flags = nullptr;
}

void VariableFlags_Restore(const uint8_t* bytes, int32_t count) {
  if (!s_flags) VariableFlags_Init();
  if (!s_flags || !bytes) return;
  // A count of 0 or less copies nothing and leaves the current bytes, all zero if the array was
  // just made.
  if (count > kFlagBytes) count = kFlagBytes;
  if (count > 0) std::memcpy(s_flags, bytes, size_t(count));
}
