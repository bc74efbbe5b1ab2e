/*
 * Keeps the built-in function records in one growable array indexed by id, and resolves a name to
 * an id by trying scripts, then extension functions, then script_execute, then built-ins.
 * Registration only appends, so an id stays fixed until Function_Free empties the table.
 * Function_Replace swaps a handler in place without moving any id.
 */
#include "object/function_registry.h"

#include <cstring>

#include "core/memory.h"
#include "object/object_modes.h"
#include "object/scripts.h"

int32_t (*g_ExtensionFunctionFind)(const char* name) = nullptr;
void (*g_ExtensionFunctionCall)(int32_t id, int32_t argc, const RValue* args, RValue* result) = nullptr;

namespace {

BuiltinFunction* s_records = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

}  // namespace

// A name of 64 bytes or more is dropped silently, since the record keeps the terminator: 63
// characters is the longest that fits. The array grows by 500 records at a time, so record
// pointers taken earlier go stale on growth.
void Function_Register(const char* name, BuiltinHandler handler, int32_t argc, uint8_t flag) {
  // The registrars register no longer names; one would not fit the record.
  if (!name || std::strlen(name) >= sizeof(BuiltinFunction::name)) return;
  if (s_count >= s_capacity) {
    int32_t grown = s_capacity + 500;
    auto* records = static_cast<BuiltinFunction*>(MEM_REALLOC(s_records, sizeof(BuiltinFunction) * size_t(grown)));
    if (!records) MemoryManager_OutOfMemory(sizeof(BuiltinFunction) * size_t(grown));
    s_records = records;
    s_capacity = grown;
  }
  BuiltinFunction& r = s_records[s_count++];
  std::memcpy(r.name, name, std::strlen(name) + 1);
  r.handler = handler;
  r.argc = argc;
  r.flag = flag;
  r.lastWord = -1;
}

void Function_RegisterTable(const BuiltinSpec* table, size_t count, bool newFormat) {
  // With newFormat the legacy-only entries are skipped, otherwise the new-format-only ones;
  // entries of any other format are always registered.
  const BuiltinFormat other = newFormat ? BUILTIN_LEGACY_ONLY : BUILTIN_NEW_FORMAT_ONLY;
  for (size_t i = 0; i < count; ++i) {
    const BuiltinSpec& e = table[i];
    if (e.format != other) Function_Register(e.name, e.handler, e.argc, e.flag);
  }
}

// Only the first record of that name changes; an unknown name does nothing and registers nothing.
void Function_Replace(const char* name, BuiltinHandler handler) {
  if (!name) return;
  for (int32_t i = 0; i < s_count; ++i) {
    if (std::strcmp(s_records[i].name, name) == 0) {
      s_records[i].handler = handler;
      return;
    }
  }
}

// The base arithmetic detects a miss: any negative lookup result lands below its base, for example
// -1 gives 99999, and the search falls through; script 3 gives 100003.
bool Function_FindId(const char* name, int32_t* id) {
  *id = -1;
  if (!name || !*name) return false;
  int32_t n = Script_Find(name);
  *id = n + FUNCTION_ID_SCRIPT_BASE;
  if (*id >= FUNCTION_ID_SCRIPT_BASE) return true;
  n = g_ExtensionFunctionFind ? g_ExtensionFunctionFind(name) : -1;
  *id = n + FUNCTION_ID_EXTENSION_BASE;
  if (*id >= FUNCTION_ID_EXTENSION_BASE) return true;
  // script_execute gets its own id only when the game runs without compiled code; otherwise it
  // resolves as an ordinary built-in.
  if (!g_ObjectModes.compiledCode && std::strcmp(name, "script_execute") == 0) {
    *id = FUNCTION_ID_SCRIPT_EXECUTE;
    return true;
  }
  for (int32_t i = 0; i < s_count; ++i) {
    if (std::strcmp(s_records[i].name, name) == 0) {
      *id = i;
      return true;
    }
  }
  *id = -1;
  return false;
}

// Out-of-range ids leave all four outputs untouched, so callers must preset them.
void GetFunctionInfo(int32_t id, BuiltinFunction** record, BuiltinHandler* handler, int32_t* argc, uint8_t* flag) {
  if (id < 0 || id >= s_count) return;
  *record = &s_records[id];
  *handler = s_records[id].handler;
  *argc = s_records[id].argc;
  *flag = s_records[id].flag;
}

BuiltinFunction* Function_Record(int32_t id) { return (id >= 0 && id < s_count) ? &s_records[id] : nullptr; }
BuiltinHandler Function_Handler(int32_t id) { return (id >= 0 && id < s_count) ? s_records[id].handler : nullptr; }
int32_t Function_Count() { return s_count; }
int32_t Function_Capacity() { return s_capacity; }

// Ids handed out earlier become invalid; registering again restarts at id 0.
void Function_Free() {
  MemoryManager::Free(s_records);
  s_records = nullptr;
  s_count = 0;
  s_capacity = 0;
}
