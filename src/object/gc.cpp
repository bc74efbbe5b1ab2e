#include "object/gc.h"

#include <vector>

#include "core/memory.h"
#include "core/script_object.h"
#include "object/instance.h"
#include "object/object_base.h"
#include "object/variable_access.h"
#include "object/world_iface.h"

GC_RootTracer g_GCExtraRoots = nullptr;

namespace {

struct ContextStack {
  KWObjectBase** items;
  int32_t count;
  int32_t capacity;
} s_context = {nullptr, 0, 0};

struct SweepState {
  int32_t cursor;
  int32_t limit;
  int32_t step;
} s_sweep = {0, 0, 0};

void TraceInstanceList(InstanceList* list, uint32_t* bits, int32_t n) {
  for (CInstance* i = list ? list->head : nullptr; i; i = i->next) i->Trace(bits, n);
}

}  // namespace

void ContextStack_Push(KWObjectBase* object) {
  if (!g_ScriptObjectMode) return;
  if (s_context.count >= s_context.capacity) {
    int32_t grown = s_context.capacity ? s_context.capacity * 2 : 1;
    auto* items = static_cast<KWObjectBase**>(MEM_REALLOC(s_context.items, sizeof(KWObjectBase*) * size_t(grown)));
    if (!items) MemoryManager_OutOfMemory(sizeof(KWObjectBase*) * size_t(grown));
    s_context.items = items;
    s_context.capacity = grown;
  }
  s_context.items[s_context.count++] = object;
}

void ContextStack_Pop() {
  if (s_context.count > 0) --s_context.count;
}

KWObjectBase* ContextStack_Top() { return s_context.count > 0 ? s_context.items[s_context.count - 1] : nullptr; }

int32_t ContextStack_Count() { return s_context.count; }

bool GC_Collect(KWObjectBase* query) {
  if (!g_ScriptObjectMode) return false;
  const int32_t n = g_ObjectTable.capacity;
  ++g_CollectorEpoch;
  const int32_t words = (n + 31) / 32;
  auto* bits = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(sizeof(uint32_t) * size_t(words > 0 ? words : 1)));
  if (!bits) MemoryManager_OutOfMemory(sizeof(uint32_t) * size_t(words));

  if (g_GlobalObject) g_GlobalObject->Trace(bits, n);
  TraceInstanceList(g_InstanceWorld->RoomActiveList(), bits, n);
  TraceInstanceList(g_InstanceWorld->RoomDeactivatedList(), bits, n);
  if (g_GCExtraRoots) g_GCExtraRoots(bits, n);

  bool answer = false;
  if (query) {
    int32_t i = query->tableIndex;
    answer = !(i >= 0 && i < n && (bits[i / 32] >> (i % 32)) & 1u);
  } else {
    if (s_sweep.cursor == 0) {
      s_sweep.limit = n;
      s_sweep.step = n;
    }
    int32_t end = s_sweep.cursor + s_sweep.step;
    if (end > s_sweep.limit) end = s_sweep.limit;
    if (end > n) end = n;
    // The garbage is listed first and every dispose method runs while all
    // of it is still whole (a dispose function may itself be garbage of the
    // same sweep); objects a dispose method makes are not in the list and
    // live to the next collection.
    std::vector<KWObjectBase*> garbage;
    for (int32_t i = s_sweep.cursor; i < end; ++i) {
      if ((bits[i / 32] >> (i % 32)) & 1u) continue;
      if (KWObjectBase* o = g_ObjectTable.items[i]) garbage.push_back(o);
    }
    if (g_DisposeCallsEnabled && g_ObjectDisposeHook) {
      for (KWObjectBase* o : garbage)
        if (o->kind == OBJECT_KIND_PLAIN && !o->slots) g_ObjectDisposeHook(o);
    }
    const bool disposeCalls = g_DisposeCallsEnabled;
    g_DisposeCallsEnabled = false;
    for (KWObjectBase* o : garbage) o->Recycle();
    g_DisposeCallsEnabled = disposeCalls;
    s_sweep.cursor = end >= s_sweep.limit ? 0 : end;
  }
  MemoryManager::Free(bits);
  return answer;
}

void GC_FreeAllObjects() {
  if (!g_ScriptObjectMode) return;
  g_DisposeCallsEnabled = false;
  while (g_ObjectTable.count > 0) {
    bool any = false;
    for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
      if (KWObjectBase* o = g_ObjectTable.items[i]) {
        // Instances belong to the room and are freed by it.
        if (o->kind == OBJECT_KIND_INSTANCE) continue;
        o->Recycle();
        any = true;
      }
    }
    if (!any) break;
  }
  g_DisposeCallsEnabled = true;
}

void GC_ResetGenerations() {
  if (!g_ScriptObjectMode) return;
  // The epoch keeps counting: an instance that outlives this (the room frees
  // it) must never carry the stamp of a later collection.
  s_sweep = {0, 0, 0};
  MemoryManager::Free(s_context.items);
  s_context = {nullptr, 0, 0};
}
