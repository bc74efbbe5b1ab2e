/*
 * Backs the layer record pools with intrusive free lists: each free record's first pointer-sized
 * bytes hold the next free record, so a record must be at least a pointer wide. Get refills an
 * empty pool with growCount fresh records and then doubles growCount. Return pushes onto the list.
 * FreeAll, hooked to atexit on the first refill, deletes what sits on each registered list.
 */
#include "world/rooms/layer_pool.h"

#include <cstdlib>
#include <vector>

namespace {

// Every pool in use, for the frees at exit.
std::vector<LayerPoolState*>* s_Pools = nullptr;

void Register(LayerPoolState* pool) {
  if (!s_Pools) {
    s_Pools = new std::vector<LayerPoolState*>();
    std::atexit(LayerPool_FreeAll);
  }
  // A pool is registered once, however many refills it has.
  for (LayerPoolState* p : *s_Pools)
    if (p == pool) return;
  s_Pools->push_back(pool);
}

}  // namespace

void* LayerPool_Get(LayerPoolState* pool) {
  if (!pool->first) {
    Register(pool);
    for (int32_t i = 0; i < pool->growCount; ++i) {
      void* record = ::operator new(pool->size);
      *static_cast<void**>(record) = pool->first;
      pool->first = record;
      ++pool->count;
    }
    pool->growCount *= 2;
  }
  void* record = pool->first;
  pool->first = *static_cast<void**>(record);
  --pool->count;
  return record;
}

void LayerPool_Return(LayerPoolState* pool, void* record) {
  *static_cast<void**>(record) = pool->first;
  pool->first = record;
  ++pool->count;
}

void LayerPool_FreeAll() {
  if (!s_Pools) return;
  for (LayerPoolState* pool : *s_Pools) {
    while (pool->first) {
      void* record = pool->first;
      pool->first = *static_cast<void**>(record);
      ::operator delete(record);
    }
    pool->count = 0;
  }
}
