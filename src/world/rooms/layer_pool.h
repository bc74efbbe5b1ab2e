// The pools the layer records come from: one free list per kind of record,
// filled grow-count records at a time (the grow count doubling after each
// refill) and never given back to the allocator while the program runs.
// Records are built and torn down by their constructors and destructors;
// the pools hold their storage, routed through the records' own operator
// new and delete, so every creation and deletion of a layer or an element
// takes from and gives back to its pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

struct LayerPoolState {
  void* first;
  int32_t count;      // records on the free list
  int32_t growCount;  // records added by the next refill
  size_t size;
};

void* LayerPool_Get(LayerPoolState* pool);
void LayerPool_Return(LayerPoolState* pool, void* record);
// Frees the records on every pool's free list (at program exit).
void LayerPool_FreeAll();

template <typename T, int32_t InitialGrow>
struct LayerRecordPool {
  static inline LayerPoolState state{nullptr, 0, InitialGrow, sizeof(T)};
  static void* Get() { return LayerPool_Get(&state); }
  static void Return(void* record) { LayerPool_Return(&state, record); }
  static int32_t FreeCount() { return state.count; }
  static int32_t GrowCount() { return state.growCount; }
};

struct CLayer;
struct CLayerPool : LayerRecordPool<CLayer, 32> {};
template <typename T, int32_t InitialGrow>
struct CLayerElementPool : LayerRecordPool<T, InitialGrow> {};

// Storage of the record type from its pool; other sizes (none today) from
// the allocator.
#define GG_LAYER_POOLED(Type, ...)                                          \
  using RecordPool = __VA_ARGS__;                                           \
  static void* operator new(std::size_t n) {                                \
    return n == sizeof(Type) ? RecordPool::Get() : ::operator new(n);       \
  }                                                                         \
  static void operator delete(void* p, std::size_t n) {                     \
    if (!p) return;                                                         \
    if (n == sizeof(Type)) RecordPool::Return(p);                           \
    else ::operator delete(p);                                              \
  }
