// The base of every script-visible object: instances, function objects and the
// plain objects of the script-object runtime. Variables live in a dense slot
// array or in a sparse map keyed by slot number; live objects are numbered in
// the ObjectTable and recycled objects wait in the ObjectPool.
#pragma once

#include <cstdint>

#include "core/hashmap.h"
#include "core/value.h"

enum ObjectKind : int32_t {
  OBJECT_KIND_PLAIN = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR = 2,
  OBJECT_KIND_FUNCTION = 3,
};

constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;
constexpr uint32_t OBJECT_FLAG_TRACE_CLEAR = 2;

class CInstanceBase {
 public:
  virtual ~CInstanceBase() = default;
  virtual RValue* GetSlot(int32_t id) = 0;
};

using SlotMap = CHashMap<int32_t, RValue*>;
using InternalMethod = void (*)();

class KWObjectBase : public CInstanceBase {
 public:
  KWObjectBase(int32_t slotCount, int32_t defaultKind);
  ~KWObjectBase() override;
  KWObjectBase(const KWObjectBase&) = delete;
  KWObjectBase& operator=(const KWObjectBase&) = delete;

  RValue* GetSlot(int32_t id) override { return SlotAt(id); }
  // No bounds test on a dense array: callers keep id below slotCount.
  RValue* SlotAt(int32_t id) { return slots ? &slots[id] : FindOrAddMapSlot(id); }
  RValue* FindOrAddMapSlot(int32_t id);
  // The cell of id without creating one; null when absent.
  RValue* FindMapSlot(int32_t id) const;
  void CreateSlotMap();

  RValue* FindSlotByName(const char* name);
  RValue* SlotByName(const char* name);
  bool HasProperty(const char* name);

  void AddObject(const char* name, KWObjectBase* object, uint32_t attributeFlags);
  void AddBool(const char* name, bool value, uint32_t attributeFlags);
  void AddInt(const char* name, int64_t value, uint32_t attributeFlags);
  void AddReal(const char* name, double value, uint32_t attributeFlags);
  void AddString(const char* name, const char* text, uint32_t attributeFlags);
  void AddPtr(const char* name, void* ptr, uint32_t attributeFlags);
  void AddRValue(const char* name, const RValue* value, uint32_t attributeFlags);

  void CopyMapSlotsFrom(const KWObjectBase* source);
  void FreeSlots();
  void Recycle();
  void Trace(uint32_t* liveBits, int32_t tableCount);
  bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

  RValue* slots = nullptr;
  KWObjectBase* nextFree = nullptr;
  KWObjectBase* scopeNext = nullptr;
  char* creationStack = nullptr;
  char* creationScript = nullptr;
  KWObjectBase* prototype = nullptr;
  int32_t slotCount = 0;
  uint32_t flags = OBJECT_FLAG_EXTENSIBLE;
  int32_t slotCapacity = 0;
  uint32_t markEpoch = 0;
  int32_t generation = 0;
  uint32_t creationEpoch = 0;
  const char* className = nullptr;
  int32_t tableIndex = -1;
  int32_t kind = OBJECT_KIND_PLAIN;
  InternalMethod internalMethods[3] = {nullptr, nullptr, nullptr};
  uint32_t defaultKind = VALUE_UNSET;
  int32_t mapWord = 0;
  SlotMap* slotMap = nullptr;

 private:
  // Named-property setter common part: the cell of name, released, or null
  // when the object is not extensible.
  RValue* PrepareNamedCell(const char* name);
};

// Table of live objects, indexed by each object's tableIndex.
struct ObjectTable {
  KWObjectBase** items;
  int32_t capacity;
  int32_t count;
  int32_t lowestFreeHint;
};
extern ObjectTable g_ObjectTable;
int32_t ObjectTable_Add(KWObjectBase* object);
void ObjectTable_Remove(KWObjectBase* object);

// Free list of recycled objects, linked through nextFree.
extern KWObjectBase* g_ObjectPoolHead;
void ObjectPool_Clear();

KWObjectBase* AllocObject(int32_t slotCount, int32_t defaultKind, bool allocSlots);
// The interpreter's locals objects: one that no one else holds may be
// returned here instead of recycled (false when it is of a kind that must
// be recycled), and the next request of at most its size gets it back with
// its cells unset, in the table as a new object. Null when none fits.
bool Object_PoolLocals(KWObjectBase* object);
KWObjectBase* Object_ReuseLocals(int32_t slotCount);
// v becomes an object value (flags untouched) holding a new plain object
// from the pool, sized to the global object's slot count, its slots unset.
void MakeObjectValue(RValue* v);

// Copy of a value into a slot: kind and flags taken over, strings and arrays
// shared, other pointer kinds copied as words.
void Object_CopyValue(RValue* dest, const RValue* src);

// Collector epoch (raised by each collection) and the one-shot force flag
// that lets a trace pass the generation test.
extern uint32_t g_CollectorEpoch;
extern int32_t g_CollectorGeneration;
extern bool g_CollectorForceTrace;
extern int64_t g_CollectorVisits;
// Cleared while the collector releases every object: no dispose calls then.
extern bool g_DisposeCallsEnabled;
// While on ("-vmtrace", debug_event "VMTraceOn") every new script object keeps
// the call stack that made it, so a leak can be traced to its maker.
extern bool g_VMTraceCreation;
// The current call stack, innermost frame last, one line per frame, as a
// text the caller frees with MemoryManager::Free.
char* DumpBacktrace();
// Runs a plain object's "dispose" method, when it has a callable one, just
// before the object is recycled (the script-object runtime installs it).
extern void (*g_ObjectDisposeHook)(KWObjectBase* object);
