// The pooled allocator against the C library's malloc and free, for the
// small sizes the pools serve: one block at a time, and batches as the
// engine allocates them (many live blocks, freed later).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/memory.h"

namespace {

void BM_PoolAllocFree(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(p);
    MemoryManager::Free(p);
  }
}

void BM_MallocFree(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

constexpr int kBatch = 1000;

void BM_PoolBatch(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  static void* blocks[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) blocks[i] = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    benchmark::ClobberMemory();
    for (int i = 0; i < kBatch; ++i) MemoryManager::Free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocBatch(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  static void* blocks[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) blocks[i] = std::malloc(size);
    benchmark::ClobberMemory();
    for (int i = 0; i < kBatch; ++i) std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

#define SIZES RangeMultiplier(2)->Range(16, 256)
BENCHMARK(BM_PoolAllocFree)->SIZES;
BENCHMARK(BM_MallocFree)->SIZES;
BENCHMARK(BM_PoolBatch)->SIZES;
BENCHMARK(BM_MallocBatch)->SIZES;

}  // namespace
