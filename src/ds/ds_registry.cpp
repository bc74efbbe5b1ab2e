#include <mutex>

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
  for (int32_t i = 0; i < count; ++i)
    if (!entries[i]) return i;
  if (count >= capacity) {
    entries = static_cast<T**>(
        Ds_ReAlloc(entries, sizeof(T*) * size_t(capacity), sizeof(T*) * size_t(count + 16)));
    capacity = count + 16;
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
  g_DsMaps.entries[id] = nullptr;
  delete m;
  return true;
}

bool DsList_DestroyIndex(int32_t id) {
  if (!g_DsLists.InRange(id)) return false;
  CDS_List* l = g_DsLists.entries[id];
  g_DsLists.entries[id] = nullptr;
  delete l;
  return true;
}

void Ds_DestroyMarked(const RValue* v) {
  const bool isMap = Ds_IsMarkedMap(v), isList = Ds_IsMarkedList(v);
  if (!isMap && !isList) return;
  const double d = v->val;
  if (!(d > -2147483649.0 && d < 2147483648.0)) return;
  const int32_t id = int32_t(d);
  DsMutexHold hold;
  if (isMap) {
    CDS_Map* m = g_DsMaps.Get(id);
    if (m && !m->clearing) DsMap_DestroyIndex(id);
  } else {
    CDS_List* l = g_DsLists.Get(id);
    if (l && !l->clearing) DsList_DestroyIndex(id);
  }
}

int32_t DsMap_Create(int32_t count, const DsMapEntry* entries) {
  auto* m = new CDS_Map();
  for (int32_t i = 0; i < count; ++i) m->AddText(entries[i].key, entries[i].real, entries[i].text);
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
    t.entries[i] = nullptr;
    delete c;
  }
}
}  // namespace

void DS_FreeAll() {
  DsMutexHold hold;
  for (int32_t i = 0; i < g_DsMaps.count; ++i) DsMap_DestroyIndex(i);
  for (int32_t i = 0; i < g_DsLists.count; ++i) DsList_DestroyIndex(i);
  FreeTable(g_DsStacks);
  FreeTable(g_DsQueues);
  FreeTable(g_DsGrids);
  FreeTable(g_DsPriorities);
}
