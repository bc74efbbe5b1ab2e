// The collector of unreachable script objects and the context stack of
// objects under construction. Both act only in script-object mode; in the
// legacy mode every operation returns at once.
#pragma once

#include <cstdint>

class KWObjectBase;

// One collection. With a query object nothing is freed and the answer is
// true when the marking did not reach it.
bool GC_Collect(KWObjectBase* query);
void GC_FreeAllObjects();
// After GC_FreeAllObjects at shutdown: the sweep starts a new cycle and the
// context stack is emptied with its memory given back, so a game restarted
// in the same process finds no object of the last run there.
void GC_ResetGenerations();

void ContextStack_Push(KWObjectBase* object);
void ContextStack_Pop();
KWObjectBase* ContextStack_Top();
int32_t ContextStack_Count();

class ContextGuard {
 public:
  explicit ContextGuard(KWObjectBase* object) { ContextStack_Push(object); }
  ~ContextGuard() { ContextStack_Pop(); }
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;
};

// Extra roots held by other subsystems (the camera system, the layer drawing,
// the data structures): each traces what it holds.
using GC_RootTracer = void (*)(uint32_t* liveBits, int32_t tableCount);
extern GC_RootTracer g_GCExtraRoots;
