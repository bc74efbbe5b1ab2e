/*
 * Keeps the names behind numbered variable slots: global names, instance names with a hash map
 * from name to slot, names met while binding compiled code, and the local names of each code
 * loaded from the data image. All of them live in one static NameTables reached through Tables().
 * Variable_Init sizes the global and instance arrays and recreates the map. Register and FindOrAdd
 * fill the tables, and the NameFromId functions turn ids (100000 + slot) back into names for
 * listings and the debugger. A 256-entry cache keyed by a name's address speeds instance lookups;
 * it is cleared, and a version counter bumped, whenever the map changes.
 */
#include "object/variable_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/hashmap.h"
#include "core/memory.h"
#include "core/script_object.h"
#include "object/builtin_variable.h"
#include "object/object_base.h"
#include "object/scripts.h"
#include "object/variable_access.h"

// Only Variable_FindIdForDebugger reads this; while it is null, no code's locals are searched.
const char* g_RunningCodeName = nullptr;
// When false, Variable_NameFromCompiledId names every id from the compiled table and ignores the
// scope.
bool g_CodeIsBytecodeVersion = true;

namespace {

// Returned instead of null by Variable_NameFromCompiledId for any id it cannot name.
const char* const kUnknownVariable = "<unknown variable>";

// Growable array of owned names; count is the highest used index + 1.
struct NameArray {
  char** items = nullptr;
  // Allocated slots; Resize only ever grows this, while count tracks the highest slot set.
  int32_t length = 0;
  int32_t count = 0;

  void Clear() {
    for (int32_t i = 0; i < length; ++i) MemoryManager::Free(items[i]);
    MemoryManager::Free(items);
    items = nullptr;
    length = count = 0;
  }
  // A request at or below the current length does nothing; a failed realloc goes to the
  // out-of-memory handler.
  void Resize(int32_t n) {
    if (n <= length) return;
    auto* grown = static_cast<char**>(MEM_REALLOC(items, sizeof(char*) * size_t(n)));
    if (!grown) MemoryManager_OutOfMemory(sizeof(char*) * size_t(n));
    items = grown;
    length = n;
  }
  // Requires i < length. Setting index 5 in an empty array makes count 6, even though slots 0-4
  // were never set.
  void Set(int32_t i, const char* name) {
    MemoryManager::Free(items[i]);
    items[i] = KWStrDup(name);
    if (i + 1 > count) count = i + 1;
  }
  // Linear scan below count that skips null slots; the first match wins, so a duplicated name
  // yields its lowest index.
  int32_t Find(const char* name) const {
    for (int32_t i = 0; i < count; ++i)
      if (items[i] && std::strcmp(items[i], name) == 0) return i;
    return -1;
  }
};

// One code's local names, indexed by local slot.
struct CodeLocals {
  char* codeName;
  int32_t count;
  char** names;
};

struct NameTables {
  NameArray globals;
  NameArray instances;
  // Keys are owned copies, freed with the map.
  CHashMap<const char*, int32_t>* instanceMap = nullptr;
  NameArray compiled;
  CodeLocals* locals = nullptr;
  // Entries filled so far, which can be fewer than allocated when loading stops on bad data.
  int32_t localsCount = 0;
  // Member access looks up the same name texts again and again (the
  // table's own by way of Variable_InstanceName, and the runtime's
  // literals): the index found is remembered by the text's address, so a
  // repeat skips hashing. Forgotten whenever a name is added, replaced or
  // the map is dropped.
  struct AddressHit {
    const char* name;
    int32_t n;
  };
  AddressHit hits[256] = {};
  // Incremented by every ForgetHits; callers compare it to tell whether a slot they remembered
  // still holds.
  uint32_t version = 0;

  // Gives globals and instances 8 slots before any Variable_Init runs.
  NameTables() {
    globals.Resize(8);
    instances.Resize(8);
  }
  ~NameTables() {
    globals.Clear();
    instances.Clear();
    compiled.Clear();
    ClearMap();
    ClearLocals();
  }
  void ForgetHits() {
    std::memset(hits, 0, sizeof hits);
    ++version;
  }
  // Drops the low three address bits and keeps the next eight: address 0x1008 gives 0x201 & 255 =
  // entry 1. Names that share those bits overwrite each other's entry.
  AddressHit& HitFor(const char* name) { return hits[(reinterpret_cast<uintptr_t>(name) >> 3) & 255]; }
  // The map owns its keys, so each one is freed through Next before the map itself is deleted.
  void ClearMap() {
    ForgetHits();
    if (!instanceMap) return;
    const char* key;
    for (int32_t cursor = 0; instanceMap->Next(&cursor, &key);) MemoryManager::Free(const_cast<char*>(key));
    delete instanceMap;
    instanceMap = nullptr;
  }
  void ClearLocals() {
    for (int32_t i = 0; i < localsCount; ++i) {
      MemoryManager::Free(locals[i].codeName);
      for (int32_t j = 0; j < locals[i].count; ++j) MemoryManager::Free(locals[i].names[j]);
      MemoryManager::Free(locals[i].names);
    }
    MemoryManager::Free(locals);
    locals = nullptr;
    localsCount = 0;
  }
  // Created on first use with 128 buckets.
  CHashMap<const char*, int32_t>* Map() {
    if (!instanceMap) instanceMap = new CHashMap<const char*, int32_t>(128);
    return instanceMap;
  }
  // A remembered address could now resolve to a different slot, so the hits are forgotten first.
  // An existing key keeps its owned copy and only its slot changes.
  void MapInsert(const char* name, int32_t n) {
    ForgetHits();
    auto* map = Map();
    if (int32_t* existing = map->Find(name)) {
      *existing = n;
      return;
    }
    map->Insert(KWStrDup(name), n);
  }
};

// Reached on every member access: inlined, so a lookup costs no extra call.
[[gnu::always_inline]] inline NameTables& Tables() {
  static NameTables t;
  return t;
}
// Calls Tables() during static initialization, so the tables are constructed then rather than at
// the first lookup.
[[maybe_unused]] NameTables& s_tablesAtStartup = Tables();

// The global object uses global names only outside script-object mode; a null object uses instance
// names.
bool UsesGlobalNames(KWObjectBase* object) { return !g_ScriptObjectMode && object && object == g_GlobalObject; }

const CodeLocals* FindLocals(const char* codeName) {
  NameTables& t = Tables();
  if (!codeName) return nullptr;
  for (int32_t i = 0; i < t.localsCount; ++i)
    if (t.locals[i].codeName && std::strcmp(t.locals[i].codeName, codeName) == 0) return &t.locals[i];
  return nullptr;
}

}  // namespace

// A count of zero or less still gets one slot. Old names are dropped, and an empty map is created
// so instance lookups reach the hash path.
void Variable_Init(int32_t globalCount, int32_t instanceCount) {
  NameTables& t = Tables();
  t.globals.Clear();
  t.instances.Clear();
  t.globals.Resize(globalCount > 0 ? globalCount : 1);
  t.instances.Resize(instanceCount > 0 ? instanceCount : 1);
  t.ClearMap();
  t.Map();
}

// The end of a pass: the next game's names start from nothing.
void Variable_Free() {
  NameTables& t = Tables();
  t.globals.Clear();
  t.instances.Clear();
  t.compiled.Clear();
  t.ClearMap();
  t.ClearLocals();
}

// Scope FIND searches globals, then instance names, then built-ins. Both slot kinds come back as
// 100000 + slot, so the caller cannot tell them apart.
int32_t Variable_Register(const char* name, int32_t scope, int32_t n) {
  NameTables& t = Tables();
  if (!name) return -1;
  if (scope == VARIABLE_SCOPE_FIND) {
    int32_t g = t.globals.Find(name);
    if (g >= 0) return VARIABLE_ID_SLOT_BASE + g;
    int32_t i = Variable_FindInstanceName(name);
    if (i >= 0) return VARIABLE_ID_SLOT_BASE + i;
    return BuiltinVariable_Find(name);
  }
  if (n < 0) return -1;
  if (scope == VARIABLE_SCOPE_GLOBAL) {
    // Grows to fit: n = 20 with length 8 resizes to 21.
    if (n >= t.globals.length) t.globals.Resize(n + 1);
    t.globals.Set(n, name);
    return VARIABLE_ID_SLOT_BASE + n;
  }
  // An instance name is recorded only when n fits the current length. A larger n, or any other
  // scope, still gets its id back with nothing stored.
  if (scope == VARIABLE_SCOPE_SELF && n < t.instances.length) {
    t.instances.Set(n, name);
    t.MapInsert(name, n);
  }
  return VARIABLE_ID_SLOT_BASE + n;
}

int32_t Variable_FindGlobalName(const char* name) { return name ? Tables().globals.Find(name) : -1; }

const char* Variable_InstanceName(int32_t n) {
  NameTables& t = Tables();
  return (n >= 0 && n < t.instances.count) ? t.instances.items[n] : nullptr;
}

// A cache hit skips hashing; a miss hashes, and the address is remembered only when the slot found
// has a name in the array.
int32_t Variable_FindInstanceName(const char* name) {
  NameTables& t = Tables();
  if (!name || !t.instanceMap) return -1;
  NameTables::AddressHit& hit = t.HitFor(name);
  // The text at a remembered address may have changed since (a passing
  // buffer): a hit is the table's own text or one equal to it.
  if (hit.name == name) {
    const char* own = t.instances.items[hit.n];
    if (own == name || std::strcmp(own, name) == 0) return hit.n;
  }
  int32_t* n = t.instanceMap->Find(name);
  const int32_t found = n ? *n : -1;
  if (found >= 0 && found < t.instances.count && t.instances.items[found]) hit = {name, found};
  return found;
}

uint32_t Variable_InstanceNamesVersion() { return Tables().version; }

// Returns the bare slot index, without the 100000 base that Variable_Register adds.
int32_t Variable_FindSlot(KWObjectBase* object, const char* name) {
  return UsesGlobalNames(object) ? Variable_FindGlobalName(name) : Variable_FindInstanceName(name);
}

// A missing name is appended at count. Only instance names enter the map and invalidate the hits.
int32_t Variable_FindOrAddSlot(KWObjectBase* object, const char* name) {
  if (!name) return -1;
  int32_t found = Variable_FindSlot(object, name);
  if (found >= 0) return found;
  NameTables& t = Tables();
  if (UsesGlobalNames(object)) {
    int32_t n = t.globals.count;
    t.globals.Resize(n + 1);
    t.globals.Set(n, name);
    return n;
  }
  int32_t n = t.instances.count;
  t.instances.Resize(n + 1);
  t.instances.Set(n, name);
  t.MapInsert(name, n);
  return n;
}

// A table of its own, separate from global and instance slots, which only grows until
// Variable_Free.
int32_t Variable_FindOrAddCompiledName(const char* name) {
  NameTables& t = Tables();
  if (!name) return -1;
  int32_t i = t.compiled.Find(name);
  if (i >= 0) return VARIABLE_ID_SLOT_BASE + i;
  int32_t n = t.compiled.count;
  t.compiled.Resize(n + 1);
  t.compiled.Set(n, name);
  return VARIABLE_ID_SLOT_BASE + n;
}

// Built-in names take precedence over compiled names.
int32_t Variable_FindId(const char* name) {
  int32_t builtin = BuiltinVariable_Find(name);
  return builtin >= 0 ? builtin : Variable_FindOrAddCompiledName(name);
}

const char* Variable_NameFromId(const char* codeName, int32_t scope, int32_t id) {
  if (id < VARIABLE_ID_SLOT_BASE) return BuiltinVariable_Name(id);
  return Variable_NameFromCompiledId(codeName, scope, id);
}

const char* Variable_NameFromCompiledId(const char* codeName, int32_t scope, int32_t id) {
  NameTables& t = Tables();
  const int32_t n = id - VARIABLE_ID_SLOT_BASE;
  // Before the bytecode-version check, each id indexes the compiled table regardless of scope.
  if (!g_CodeIsBytecodeVersion) {
    return (n >= 0 && n < t.compiled.count && t.compiled.items[n]) ? t.compiled.items[n] : kUnknownVariable;
  }
  if (n < 0) return kUnknownVariable;
  if (scope == VARIABLE_SCOPE_GLOBAL) {
    if (n >= t.globals.count) return kUnknownVariable;
    return t.globals.items[n];
  }
  // Tries the locals of the code named. In script-object mode it falls back to the record of a
  // script, e.g. script "foo" is looked up as "mvl_Script_foo".
  if (scope == VARIABLE_SCOPE_LOCAL || scope == -12) {
    const CodeLocals* l = FindLocals(codeName);
    if (!l && g_ScriptObjectMode && codeName) {
      int32_t s = Script_Find(codeName);
      if (s >= 0) {
        char formed[300];
        std::snprintf(formed, sizeof formed, "mvl_Script_%s", Script_GetName(s));
        l = FindLocals(formed);
      }
    }
    return (l && n < l->count && l->names[n]) ? l->names[n] : kUnknownVariable;
  }
  // Instance scopes and object ids above the base use the instance array first, then scan the
  // whole map, where the last key met with value n wins.
  if (scope == -1 || scope == -9 || scope == -11 || scope > VARIABLE_ID_SLOT_BASE) {
    if (n < t.instances.count && t.instances.items[n]) return t.instances.items[n];
    if (t.instanceMap) {
      const char* found = nullptr;
      const char* key;
      for (int32_t cursor = 0; int32_t* v = t.instanceMap->Next(&cursor, &key);)
        if (*v == n) found = key;
      if (found) return found;
    }
    return kUnknownVariable;
  }
  return kUnknownVariable;
}

int32_t Variable_FindIdForDebugger(const char* name, int32_t scopeKind) {
  if (!name) return -1;
  int32_t builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  // Order: built-in, instance, global, then the running code's locals; scopeKind 3 tries them all
  // in that order.
  if (scopeKind == 1 || scopeKind == 3) {
    int32_t n = Variable_FindInstanceName(name);
    if (n >= 0) return VARIABLE_ID_SLOT_BASE + n;
  }
  if (scopeKind == 0 || scopeKind == 3) {
    int32_t n = Variable_FindGlobalName(name);
    if (n >= 0) return VARIABLE_ID_SLOT_BASE + n;
  }
  if ((scopeKind == 2 || scopeKind == 3) && g_RunningCodeName) {
    if (const CodeLocals* l = FindLocals(g_RunningCodeName))
      for (int32_t i = 0; i < l->count; ++i)
        if (l->names[i] && std::strcmp(l->names[i], name) == 0) return VARIABLE_ID_SLOT_BASE + i;
  }
  return -1;
}

namespace {

// A NUL-terminated name at an offset of the image, or null when the offset
// or the text runs outside it.
const char* ImageText(const uint8_t* image, uint32_t length, uint32_t offset) {
  // A name must end in a NUL inside the image; otherwise the result is null.
  if (offset >= length) return nullptr;
  const void* end = std::memchr(image + offset, 0, length - offset);
  return end ? reinterpret_cast<const char*>(image + offset) : nullptr;
}

// memcpy reads unaligned bytes in host byte order.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// Layout: a u32 code count, then per code a u32 local count and a u32 name offset, followed by 8
// bytes per local whose second u32 is the name's offset. On bad data it returns false and keeps
// the codes read so far.
bool Variable_LoadCodeLocals(const uint8_t* block, const uint8_t* image, uint32_t imageLength) {
  NameTables& t = Tables();
  t.ClearLocals();
  if (!block || !image || block < image || block + 4 > image + imageLength) return false;
  const uint8_t* end = image + imageLength;
  const uint8_t* p = block;
  int32_t codes = int32_t(ReadU32(p));
  p += 4;
  // Computed in 64 bits so a huge count cannot overflow; each code needs at least its 8-byte
  // header, so 2 codes need 16 bytes after the count.
  if (codes < 0 || int64_t(codes) * 8 > end - p) return false;
  // Allocates at least one entry, even for zero codes.
  t.locals = static_cast<CodeLocals*>(MEM_ALLOC_CLEAR(sizeof(CodeLocals) * size_t(codes > 0 ? codes : 1)));
  for (int32_t c = 0; c < codes; ++c) {
    if (end - p < 8) return false;
    int32_t n = int32_t(ReadU32(p));
    const char* codeName = ImageText(image, imageLength, ReadU32(p + 4));
    p += 8;
    if (n < 0 || int64_t(n) * 8 > end - p || !codeName) return false;
    CodeLocals& l = t.locals[t.localsCount++];
    l.codeName = KWStrDup(codeName);
    l.names = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * size_t(n > 0 ? n : 1)));
    for (int32_t i = 0; i < n; ++i, p += 8) {
      const char* local = ImageText(image, imageLength, ReadU32(p + 4));
      // An offset outside the image gives the local an empty name, so its slot still counts.
      l.names[i] = KWStrDup(local ? local : "");
      l.count = i + 1;
    }
  }
  return true;
}

int32_t Variable_GlobalCount() { return Tables().globals.count; }
int32_t Variable_CompiledNameCount() { return Tables().compiled.count; }

const char* Variable_GlobalName(int32_t n) {
  NameTables& t = Tables();
  return (n >= 0 && n < t.globals.count) ? t.globals.items[n] : nullptr;
}

int32_t Variable_InstanceNameCount() { return Tables().instances.count; }

int32_t Variable_CodeLocalsCount() { return Tables().localsCount; }

// count and names are written only when i is in range.
const char* Variable_CodeLocals(int32_t i, int32_t* count, const char* const** names) {
  NameTables& t = Tables();
  if (i < 0 || i >= t.localsCount) return nullptr;
  *count = t.locals[i].count;
  *names = t.locals[i].names;
  return t.locals[i].codeName;
}
