/*
 * Manages the life of script-visible objects: their variable cells (a dense array or a map made on
 * first use), the table that numbers live objects, and two free lists for reuse. AllocObject takes
 * a recycled object from the general pool or makes a new one, then enters it in the table. Recycle
 * takes an object out of the table, clears it and pushes it back on that pool; function objects
 * are deleted instead. Locals objects have their own bounded pool, which keeps their cell arrays.
 * Trace marks an object and everything reachable from its prototype and cells by setting the bit
 * of its table index.
 */
#include "object/object_base.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "core/script_object.h"
#include "object/gc.h"
#include "object/object_support.h"
#include "object/script_ref.h"
#include "object/variable_access.h"
#include "object/variable_names.h"

ObjectTable g_ObjectTable = {nullptr, 0, 0, 0};
KWObjectBase* g_ObjectPoolHead = nullptr;
uint32_t g_CollectorEpoch = 0;
int32_t g_CollectorGeneration = 0;
bool g_CollectorForceTrace = false;
int64_t g_CollectorVisits = 0;
bool g_DisposeCallsEnabled = true;
bool g_VMTraceCreation = false;

// Frames are numbered downward, so the first frame backtrace reports gets count-1 and the last
// gets 0. The text is copied into MemoryManager memory because the std::string buffer dies on
// return.
char* DumpBacktrace() {
  constexpr int kMaxFrames = 100;
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  char** names = backtrace_symbols(frames, count);  // null when out of memory: addresses only
  std::string text;
  char line[512];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%i: %s - 0x%0lX\r\n", count - 1 - i, names ? names[i] : "?",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frames[i])));
    text += line;
  }
  // backtrace_symbols returns one malloc block holding all the names, so one std::free releases
  // it, and free of null does nothing.
  std::free(names);
  char* out = static_cast<char*>(MemoryManager::Alloc(text.size() + 1, __FILE__, __LINE__, false));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}
void (*g_ObjectDisposeHook)(KWObjectBase* object) = nullptr;

namespace {

// The table exists with 128 empty slots before the entry point runs, so the
// first object never waits for a reallocation.
struct ObjectTableStartup {
  ObjectTableStartup() {
    g_ObjectTable.items = static_cast<KWObjectBase**>(MEM_ALLOC_CLEAR(sizeof(KWObjectBase*) * 128));
    // A failed allocation leaves capacity 0, and the first ObjectTable_Add then grows the table to
    // 8 entries, since 0 * 3 / 2 is below the minimum.
    g_ObjectTable.capacity = g_ObjectTable.items ? 128 : 0;
    g_ObjectTable.count = 0;
    g_ObjectTable.lowestFreeHint = 0;
  }
  // Resetting the table to zero capacity makes any later ObjectTable_Remove, such as one from a
  // destructor that runs afterwards, return at its range test instead of touching the freed array.
  ~ObjectTableStartup() {
    MemoryManager::Free(g_ObjectTable.items);
    g_ObjectTable = {nullptr, 0, 0, 0};
  }
} s_objectTableStartup;

// Every map cell is its own allocation; a failure goes to the out-of-memory handler, and the cell
// starts with a zero payload, no flags and the given kind.
RValue* NewValueCell(uint32_t kind) {
  auto* cell = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue)));
  if (!cell) MemoryManager_OutOfMemory(sizeof(RValue));
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = kind;
  return cell;
}

// Frees what the value owns, then leaves the cell undefined with a zero payload and flags, the
// state every named setter starts from.
void ReleaseCell(RValue* v) {
  RValue_Free(v);
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}

// Each cell is both released (its payload) and freed (its own allocation) before the map itself is
// deleted; Next returns null once the walk ends.
void FreeSlotMap(SlotMap* map) {
  int32_t key;
  for (int32_t cursor = 0; RValue** cell = map->Next(&cursor, &key);) {
    ReleaseCell(*cell);
    MemoryManager::Free(*cell);
  }
  delete map;
}

}  // namespace

void Object_CopyValue(RValue* dest, const RValue* src) {
  RValue_Copy(dest, src);
  // A slot keeps no stray payload bits beyond what its kind holds.
  switch (RValue_Kind(src)) {
    // The whole word is cleared and then the 32-bit value written back, so high payload bits from
    // the source do not survive.
    case VALUE_INT32:
    case VALUE_ITERATOR: {
      const int32_t v = src->v32;
      dest->v64 = 0;
      dest->v32 = v;
      break;
    }
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_OBJECT:
      break;
    // Kinds not listed above, such as undefined or unset, end with a zero payload word.
    default:
      dest->v64 = 0;
      break;
  }
}

// Both epochs start at the collector's current epoch, so Trace treats a new object as already
// visited until the epoch is raised.
KWObjectBase::KWObjectBase(int32_t count, int32_t defKind)
    : slotCount(count), slotCapacity(count), markEpoch(g_CollectorEpoch), creationEpoch(g_CollectorEpoch),
      defaultKind(uint32_t(defKind)) {
  if (g_VMTraceCreation) creationStack = DumpBacktrace();
}

KWObjectBase::~KWObjectBase() {
  // A deleted object never stays behind in the table of live objects.
  if (tableIndex >= 0) ObjectTable_Remove(this);
  FreeSlots();
}

// Makes a fresh map without freeing one already present, so callers either check slotMap first or
// free the old map before calling.
void KWObjectBase::CreateSlotMap() {
  mapWord = 0;
  slotMap = new SlotMap(8);
}

RValue* KWObjectBase::FindMapSlot(int32_t id) const {
  if (!slotMap) return nullptr;
  RValue** cell = slotMap->Find(id);
  return cell ? *cell : nullptr;
}

// New cells take the object's defaultKind, so a first access to a missing variable on a map-backed
// object creates it with that kind.
RValue* KWObjectBase::FindOrAddMapSlot(int32_t id) {
  if (!slotMap) CreateSlotMap();
  if (RValue** cell = slotMap->Find(id)) return *cell;
  RValue* cell = NewValueCell(defaultKind);
  slotMap->Insert(id, cell);
  return cell;
}

// A negative id means the name is unknown. The range test applies only to a dense array, because a
// map takes any id; on a map-backed object SlotAt adds a cell when the id has none.
RValue* KWObjectBase::FindSlotByName(const char* name) {
  int32_t id = Variable_FindSlot(this, name);
  if (id < 0 || (slots && id >= slotCount)) return nullptr;
  return SlotAt(id);
}

// Differs from FindSlotByName only in the name lookup it calls.
RValue* KWObjectBase::SlotByName(const char* name) {
  int32_t id = Variable_FindOrAddSlot(this, name);
  if (id < 0 || (slots && id >= slotCount)) return nullptr;
  return SlotAt(id);
}

// Only map-backed objects can answer true; a dense-array object always reports false. A cell left
// unset counts as absent, and the test never creates a cell.
bool KWObjectBase::HasProperty(const char* name) {
  if (!slotMap) return false;
  int32_t id = Variable_FindSlot(this, name);
  if (id < 0) return false;
  RValue* cell = FindMapSlot(id);
  return cell && RValue_Kind(cell) != VALUE_UNSET;
}

RValue* KWObjectBase::PrepareNamedCell(const char* name) {
  // A non-extensible object turns every Add setter into a silent no-op.
  if (!IsExtensible()) return nullptr;
  RValue* cell = SlotByName(name);
  // The old value is released first, so replacing a string property does not leak the old string.
  if (cell) ReleaseCell(cell);
  return cell;
}

void KWObjectBase::AddObject(const char* name, KWObjectBase* object, uint32_t attributeFlags) {
  if (RValue* c = PrepareNamedCell(name)) {
    c->pObj = object;
    c->kind = VALUE_OBJECT;
    c->flags = attributeFlags;
  }
}

void KWObjectBase::AddBool(const char* name, bool value, uint32_t attributeFlags) {
  if (RValue* c = PrepareNamedCell(name)) {
    // Booleans are held as the reals 1.0 and 0.0 with the bool kind.
    c->val = value ? 1.0 : 0.0;
    c->kind = VALUE_BOOL;
    c->flags = attributeFlags;
  }
}

void KWObjectBase::AddInt(const char* name, int64_t value, uint32_t attributeFlags) {
  // Stored as a real, so an int64 beyond 2^53 loses precision: 2^53+1 becomes 2^53.
  AddReal(name, double(value), attributeFlags);
}

void KWObjectBase::AddReal(const char* name, double value, uint32_t attributeFlags) {
  if (RValue* c = PrepareNamedCell(name)) {
    c->val = value;
    c->kind = VALUE_REAL;
    c->flags = attributeFlags;
  }
}

void KWObjectBase::AddString(const char* name, const char* text, uint32_t attributeFlags) {
  if (RValue* c = PrepareNamedCell(name)) {
    // A null text stores the empty string.
    RValue_MakeString(c, text ? text : "");
    c->flags = attributeFlags;
  }
}

void KWObjectBase::AddPtr(const char* name, void* ptr, uint32_t attributeFlags) {
  if (RValue* c = PrepareNamedCell(name)) {
    c->ptr = ptr;
    c->kind = VALUE_PTR;
    c->flags = attributeFlags;
  }
}

void KWObjectBase::AddRValue(const char* name, const RValue* value, uint32_t attributeFlags) {
  if (RValue* c = PrepareNamedCell(name)) {
    // The object stays on the context stack only for the copy, so the push and the pop must remain
    // paired.
    ContextStack_Push(this);
    Object_CopyValue(c, value);
    c->flags = attributeFlags;
    ContextStack_Pop();
  }
}

void KWObjectBase::CopyMapSlotsFrom(const KWObjectBase* source) {
  // Copying from itself is refused because the old map is freed below, which would destroy the
  // source before its walk.
  if (!source->slotMap || source == this) return;
  // The old map's cells are released rather than leaked.
  if (slotMap) FreeSlotMap(slotMap);
  slotMap = nullptr;
  CreateSlotMap();
  int32_t key;
  for (int32_t cursor = 0; RValue** cell = source->slotMap->Next(&cursor, &key);) {
    // Keys are kept as they are, so a slot id means the same variable in both objects.
    RValue* copy = NewValueCell(VALUE_UNDEFINED);
    Object_CopyValue(copy, *cell);
    slotMap->Insert(key, copy);
  }
}

// Leaves the object empty but still numbered in the table; only the destructor and Recycle take it
// out.
void KWObjectBase::FreeSlots() {
  if (slotMap) {
    FreeSlotMap(slotMap);
    slotMap = nullptr;
  }
  if (slots) {
    for (int32_t i = 0; i < slotCount; ++i) ReleaseCell(&slots[i]);
    MemoryManager::Free(slots);
    slots = nullptr;
  }
  prototype = nullptr;
  slotCount = 0;
  MemoryManager::Free(creationStack);
  MemoryManager::Free(creationScript);
  creationStack = nullptr;
  creationScript = nullptr;
}

// Function objects are deleted outright; every other kind is cleared and pushed on the general
// pool for AllocObject. The tableIndex of -1 also keeps the destructor away from the table if
// ObjectPool_Clear later deletes the object.
void KWObjectBase::Recycle() {
  ObjectTable_Remove(this);
  if (kind == OBJECT_KIND_FUNCTION) {
    delete this;
    return;
  }
  tableIndex = -1;
  generation = 0;
  // A plain script object may say goodbye first.
  if (kind == OBJECT_KIND_PLAIN && !slots && g_DisposeCallsEnabled && g_ObjectDisposeHook) g_ObjectDisposeHook(this);
  className = nullptr;
  prototype = nullptr;
  if (slotMap) {
    FreeSlotMap(slotMap);
    slotMap = nullptr;
  }
  if (slots) {
    for (int32_t i = 0; i < slotCount; ++i) ReleaseCell(&slots[i]);
    MemoryManager::Free(slots);
    slots = nullptr;
  }
  slotCount = 0;
  slotCapacity = 0;
  scopeNext = nullptr;
  // The next owner gets a new object: a frozen or sealed one's flags and an
  // exotic one's methods would otherwise carry over to it.
  flags = OBJECT_FLAG_EXTENSIBLE;
  for (InternalMethod& m : internalMethods) m = nullptr;
  mapWord = 0;
  nextFree = g_ObjectPoolHead;
  g_ObjectPoolHead = this;
}

void KWObjectBase::Trace(uint32_t* liveBits, int32_t tableCount) {
  // An object whose generation is above the collector's generation is skipped unless the force
  // flag is set. Only the call that finds the flag set gets through, because the flag is cleared
  // at once.
  if (!g_CollectorForceTrace && generation > g_CollectorGeneration) return;
  g_CollectorForceTrace = false;
  // The epoch mark stops revisits, so cycles through prototypes or cells end.
  if (markEpoch >= g_CollectorEpoch) return;
  markEpoch = g_CollectorEpoch;
  ++g_CollectorVisits;
  flags &= ~OBJECT_FLAG_TRACE_CLEAR;
  if (kind == OBJECT_KIND_FUNCTION) ScriptRef_TraceBound(this, liveBits, tableCount);
  // Index 70, for example, sets bit 6 of word 2. An object outside the table (index -1) or beyond
  // tableCount is traced through but sets no bit.
  if (tableIndex >= 0 && tableIndex < tableCount) liveBits[tableIndex / 32] |= 1u << (tableIndex % 32);
  if (prototype) prototype->Trace(liveBits, tableCount);
  if (slotMap) {
    int32_t key;
    for (int32_t cursor = 0; RValue** cell = slotMap->Next(&cursor, &key);) RValue_TraceObject(*cell, liveBits, tableCount);
  }
  for (int32_t i = 0; slots && i < slotCount; ++i) RValue_TraceObject(&slots[i], liveBits, tableCount);
}

// Growth is by half, with a minimum of 8: 128 entries become 192, and an empty table becomes 8.
int32_t ObjectTable_Add(KWObjectBase* object) {
  ObjectTable& t = g_ObjectTable;
  if (t.count >= t.capacity) {
    int32_t grown = t.capacity * 3 / 2;
    if (grown < 8) grown = 8;
    auto* items = static_cast<KWObjectBase**>(MEM_REALLOC(t.items, sizeof(KWObjectBase*) * size_t(grown)));
    if (!items) MemoryManager_OutOfMemory(sizeof(KWObjectBase*) * size_t(grown));
    // ReAlloc zero-fills the new tail.
    t.items = items;
    t.capacity = grown;
  }
  // An out-of-range hint, as after the table was reset, restarts the search at 0.
  int32_t start = (t.lowestFreeHint >= t.capacity || t.lowestFreeHint < 0) ? 0 : t.lowestFreeHint;
  // Wrapped by a compare, not a division: every call's locals come
  // through here, and the hint is nearly always free at once.
  for (int32_t n = 0, i = start; n < t.capacity; ++n, i = i + 1 < t.capacity ? i + 1 : 0) {
    if (!t.items[i]) {
      t.items[i] = object;
      ++t.count;
      // The hint points at the entry just taken, so the next search starts there and moves one
      // step on.
      t.lowestFreeHint = i;
      object->tableIndex = i;
      return i;
    }
  }
  ++t.count;
  // With no empty entry found, the object stays unnumbered and sets no live bit in Trace.
  object->tableIndex = -1;
  return -1;
}

void ObjectTable_Remove(KWObjectBase* object) {
  ObjectTable& t = g_ObjectTable;
  int32_t i = object->tableIndex;
  // Objects never added, already removed, or whose entry now holds another object are left alone.
  if (i < 0 || i >= t.capacity || t.items[i] != object) return;
  t.items[i] = nullptr;
  // Keeping the hint at the lowest freed entry lets the next Add fill holes from the low end.
  if (i < t.lowestFreeHint) t.lowestFreeHint = i;
  --t.count;
  object->tableIndex = -1;
}

// Locals objects of calls that have returned, kept with their cells so
// that the next call of a like size neither frees nor allocates them.
// Outside the table like the general pool, linked through nextFree.
namespace {
KWObjectBase* s_localsPoolHead = nullptr;
int32_t s_localsPooled = 0;
constexpr int32_t kLocalsPoolLimit = 64;
constexpr int32_t kLocalsPoolCells = 64;
}  // namespace

// Accepts only objects a later reuse can fully reset: plain, with a dense array of at most 64
// cells, and with no map, creation trace or internal methods. The pool also takes no more once 64
// objects wait.
bool Object_PoolLocals(KWObjectBase* object) {
  if (s_localsPooled >= kLocalsPoolLimit || object->kind != OBJECT_KIND_PLAIN || object->slotMap || !object->slots ||
      object->slotCapacity > kLocalsPoolCells || object->creationStack || object->creationScript ||
      object->internalMethods[0] || object->internalMethods[1] || object->internalMethods[2])
    return false;
  // Out of the table while pooled, so Trace sets no bit for it and its entry can serve another
  // object.
  ObjectTable_Remove(object);
  // The cells are cleared when the object is handed out again.
  for (int32_t i = 0; i < object->slotCount; ++i)
    if (RValue_NeedsRelease(&object->slots[i])) RValue_Free(&object->slots[i]);
  object->generation = 0;
  object->prototype = nullptr;
  object->scopeNext = nullptr;
  object->className = nullptr;
  object->mapWord = 0;
  object->nextFree = s_localsPoolHead;
  s_localsPoolHead = object;
  ++s_localsPooled;
  return true;
}

// Only the pool's head is tried, so a head too small for slotCount gives null even when a deeper
// entry would fit. Nothing is handed out while creation tracing is on.
KWObjectBase* Object_ReuseLocals(int32_t slotCount) {
  KWObjectBase* o = s_localsPoolHead;
  if (!o || slotCount <= 0 || slotCount > o->slotCapacity || g_VMTraceCreation) return nullptr;
  s_localsPoolHead = o->nextFree;
  --s_localsPooled;
  o->nextFree = nullptr;
  o->slotCount = slotCount;
  o->defaultKind = uint32_t(VALUE_UNSET);
  o->flags = OBJECT_FLAG_EXTENSIBLE;
  // As a new object's cells: cleared, then unset.
  std::memset(o->slots, 0, sizeof(RValue) * size_t(slotCount));
  for (int32_t i = 0; i < slotCount; ++i) o->slots[i].kind = uint32_t(VALUE_UNSET);
  ObjectTable_Add(o);
  o->creationEpoch = g_CollectorEpoch;
  return o;
}

// Pooled objects all have tableIndex -1, so their destructors leave the table alone.
void ObjectPool_Clear() {
  while (KWObjectBase* o = s_localsPoolHead) {
    s_localsPoolHead = o->nextFree;
    o->nextFree = nullptr;
    delete o;
  }
  s_localsPooled = 0;
  while (KWObjectBase* o = g_ObjectPoolHead) {
    g_ObjectPoolHead = o->nextFree;
    o->nextFree = nullptr;
    delete o;
  }
}

void MakeObjectValue(RValue* v) {
  // With allocSlots false the object is map-backed, and its cells appear on first use with the
  // unset kind; with no global object its slot count is 0.
  v->pObj = AllocObject(g_GlobalObject ? g_GlobalObject->slotCount : 0, int32_t(VALUE_UNSET), false);
  v->kind = VALUE_OBJECT;
}

KWObjectBase* AllocObject(int32_t slotCount, int32_t defaultKind, bool allocSlots) {
  // A negative count is treated as 0.
  if (slotCount < 0) slotCount = 0;
  KWObjectBase* o = g_ObjectPoolHead;
  if (o) {
    g_ObjectPoolHead = o->nextFree;
    o->nextFree = nullptr;
    // Capacity grows only for a larger request; without allocSlots only the number is raised, and
    // an object with no array stays map-backed.
    if (slotCount > o->slotCapacity) {
      o->slotCapacity = slotCount;
      if (allocSlots) {
        auto* grown = static_cast<RValue*>(MEM_REALLOC(o->slots, sizeof(RValue) * size_t(slotCount)));
        if (!grown) MemoryManager_OutOfMemory(sizeof(RValue) * size_t(slotCount));
        o->slots = grown;
      }
    }
    o->slotCount = slotCount;
    o->defaultKind = uint32_t(defaultKind);
    o->kind = OBJECT_KIND_PLAIN;
    // Kinds are filled only when the default is not undefined.
    if (defaultKind != VALUE_UNDEFINED && o->slots)
      for (int32_t i = 0; i < slotCount; ++i) o->slots[i].kind = uint32_t(defaultKind);
  } else {
    o = new KWObjectBase(slotCount, defaultKind);
  }
  // A new object, or a pooled one with no array, gets a cleared array here when allocSlots asks
  // for one.
  if (allocSlots && !o->slots && slotCount > 0) {
    o->slots = static_cast<RValue*>(MEM_ALLOC_CLEAR(sizeof(RValue) * size_t(slotCount)));
    if (!o->slots) MemoryManager_OutOfMemory(sizeof(RValue) * size_t(slotCount));
    o->slotCapacity = slotCount;
    if (defaultKind != VALUE_UNDEFINED)
      for (int32_t i = 0; i < slotCount; ++i) o->slots[i].kind = uint32_t(defaultKind);
  }
  // Every object handed out is numbered in the table, starts at generation 0 and records the epoch
  // it was made in.
  ObjectTable_Add(o);
  o->generation = 0;
  o->creationEpoch = g_CollectorEpoch;
  return o;
}
