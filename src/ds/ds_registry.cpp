#include <mutex>
#include <vector>

#include "core/ds_memory.h"
#include "ds/ds_containers.h"

double g_DsPrecision = 1e-08;

DsTable<CDS_Map> g_DsMaps;
DsTable<CDS_List> g_DsLists;
DsTable<CDS_Stack> g_DsStacks;
DsTable<CDS_Queue> g_DsQueues;
DsTable<CDS_Priority> g_DsPriorities;
DsTable<CDS_Grid> g_DsGrids;

namespace {
std::recursive_mutex& DsMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;  // never destroyed
  return *m;
}
}  // namespace

void DsMutex_Lock() { DsMutex().lock(); }
void DsMutex_Unlock() { DsMutex().unlock(); }

template <typename T>
int32_t DsTable<T>::NewIndex() {
  for (int32_t i = firstFree < 0 ? 0 : firstFree; i < count; ++i) {
    if (!entries[i]) {
      firstFree = i;
      return i;
    }
  }
  firstFree = count;
  if (count >= capacity) {
    // Geometric growth: a run making many containers copies the table a
    // logarithmic number of times.
    int32_t grow = capacity / 2;
    if (grow < 16) grow = 16;
    entries = static_cast<T**>(
        Ds_ReAlloc(entries, sizeof(T*) * size_t(capacity), sizeof(T*) * size_t(count + grow)));
    capacity = count + grow;
  }
  return count++;
}
template struct DsTable<CDS_Map>;
template struct DsTable<CDS_List>;
template struct DsTable<CDS_Stack>;
template struct DsTable<CDS_Queue>;
template struct DsTable<CDS_Priority>;
template struct DsTable<CDS_Grid>;

int32_t DsMap_NewIndex() {
  DsMutexHold hold;
  return g_DsMaps.NewIndex();
}

int32_t DsList_NewIndex() { return g_DsLists.NewIndex(); }

int32_t DsStack_Create() {
  const int32_t id = g_DsStacks.NewIndex();
  g_DsStacks.entries[id] = new CDS_Stack;
  return id;
}

int32_t DsGrid_Create(int32_t width, int32_t height) {
  const int32_t id = g_DsGrids.NewIndex();
  g_DsGrids.entries[id] = new CDS_Grid(width, height);
  return id;
}

bool Ds_Exists(int32_t kind, int32_t id) {
  DsMutexHold hold;
  switch (kind) {
    case DS_KIND_MAP: return g_DsMaps.Get(id) != nullptr;
    case DS_KIND_LIST: return g_DsLists.Get(id) != nullptr;
    case DS_KIND_STACK: return g_DsStacks.Get(id) != nullptr;
    case DS_KIND_QUEUE: return g_DsQueues.Get(id) != nullptr;
    case DS_KIND_GRID: return g_DsGrids.Get(id) != nullptr;
    case DS_KIND_PRIORITY: return g_DsPriorities.Get(id) != nullptr;
    default: return false;
  }
}

bool DsMap_DestroyIndex(int32_t id) {
  DsMutexHold hold;
  if (!g_DsMaps.InRange(id)) return false;
  // The entry is emptied first, so that a mark naming this map from inside
  // its own nested containers finds nothing to destroy.
  CDS_Map* m = g_DsMaps.entries[id];
  g_DsMaps.Release(id);
  delete m;
  return true;
}

bool DsList_DestroyIndex(int32_t id) {
  if (!g_DsLists.InRange(id)) return false;
  CDS_List* l = g_DsLists.entries[id];
  g_DsLists.Release(id);
  delete l;
  return true;
}

namespace {
// Containers named by marks met while another container is being destroyed
// or cleared. Destroying them on the spot would recurse once per level of
// nesting (maps nested a hundred thousand deep overflow the native stack),
// so the outermost destruction works through this list until it is empty,
// while its own container still counts as being cleared.
struct PendingDestroy {
  bool map;
  int32_t id;
};
std::vector<PendingDestroy> s_pending;
int32_t s_destroyDepth = 0;

void DestroyNow(bool isMap, int32_t id) {
  if (isMap) {
    CDS_Map* m = g_DsMaps.Get(id);
    if (m && !m->Clearing()) DsMap_DestroyIndex(id);
  } else {
    CDS_List* l = g_DsLists.Get(id);
    if (l && !l->Clearing()) DsList_DestroyIndex(id);
  }
}
}  // namespace

DsNestedDestroy::DsNestedDestroy() {
  DsMutex_Lock();
  ++s_destroyDepth;
}

DsNestedDestroy::~DsNestedDestroy() {
  if (s_destroyDepth == 1) {
    while (!s_pending.empty()) {
      const PendingDestroy p = s_pending.back();
      s_pending.pop_back();
      DestroyNow(p.map, p.id);
    }
  }
  --s_destroyDepth;
  DsMutex_Unlock();
}

void Ds_DestroyMarked(const RValue* v) {
  const bool isMap = Ds_IsMarkedMap(v), isList = Ds_IsMarkedList(v);
  if (!isMap && !isList) return;
  const double d = v->val;
  if (!(d > -2147483649.0 && d < 2147483648.0)) return;
  const int32_t id = int32_t(d);
  DsMutexHold hold;
  if (s_destroyDepth > 0) {
    s_pending.push_back({isMap, id});
    return;
  }
  DsNestedDestroy outermost;
  DestroyNow(isMap, id);
}

int32_t DsMap_Create(int32_t count, const DsMapEntry* entries) {
  auto* m = new CDS_Map();
  for (int32_t i = 0; i < count; ++i) {
    if (!entries[i].record) {
      m->AddText(entries[i].key, entries[i].real, entries[i].text);
      continue;
    }
    RValue k, v;
    RValue_SetUndefined(&k);
    RValue_SetUndefined(&v);
    RValue_SetString(&k, entries[i].key);
    RValue_SetFromStringRecord(&v, entries[i].record);
    m->Add(&k, &v);
    RValue_Release(&k);
    RValue_Release(&v);
  }
  DsMutexHold hold;
  const int32_t id = DsMap_NewIndex();
  g_DsMaps.entries[id] = m;
  return id;
}

bool DsMap_AddReal(int32_t index, const char* key, double value) {
  if (!key) return false;
  DsMutexHold hold;
  CDS_Map* m = g_DsMaps.Get(index);
  return m ? m->AddText(key, value, nullptr) : false;
}

CDS_Map* DsMap_Get(int32_t index) {
  DsMutexHold hold;
  return g_DsMaps.Get(index);
}

namespace {
template <typename T>
void FreeTable(DsTable<T>& t) {
  for (int32_t i = 0; i < t.count; ++i) {
    T* c = t.entries[i];
    t.Release(i);
    delete c;
  }
}

// The emptied table is dropped: the next pass (a game change, or another
// run in the same process) starts with no ids, as a new process does, so
// whether an id lies inside the table does not depend on an earlier pass.
template <typename T>
void DropTable(DsTable<T>& t) {
  Ds_Free(t.entries);
  t = DsTable<T>{};
}
}  // namespace

namespace {
constexpr int32_t kMaxFreeAllListeners = 8;
void (*s_freeAllListeners[kMaxFreeAllListeners])() = {};
}  // namespace

bool DS_AddFreeAllListener(void (*listener)()) {
  DsMutexHold hold;
  for (auto& slot : s_freeAllListeners) {
    if (slot == listener) return true;
    if (!slot) {
      slot = listener;
      return true;
    }
  }
  return false;
}

void DS_FreeAll() {
  DsMutexHold hold;
  for (int32_t i = 0; i < g_DsMaps.count; ++i) DsMap_DestroyIndex(i);
  for (int32_t i = 0; i < g_DsLists.count; ++i) DsList_DestroyIndex(i);
  FreeTable(g_DsStacks);
  FreeTable(g_DsQueues);
  FreeTable(g_DsGrids);
  FreeTable(g_DsPriorities);
  DropTable(g_DsMaps);
  DropTable(g_DsLists);
  DropTable(g_DsStacks);
  DropTable(g_DsQueues);
  DropTable(g_DsGrids);
  DropTable(g_DsPriorities);
  for (auto* listener : s_freeAllListeners)
    if (listener) listener();
}
