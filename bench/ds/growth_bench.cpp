// Cost per element of the workloads that grow one element at a time, each
// at 25,000 and 400,000 elements: with growth that is geometric and lookups
// that do not lengthen with the count, the cost per element at the larger
// size stays close to the one at the smaller (bench/run_peers.sh prints both
// and their ratio, beside the same work in Lua where it is installed).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "json_document.h"
#include "core/memory.h"
#include "core/value.h"
#include "core/value_arith.h"
#include "ds/ds_containers.h"
#include "ds/ds_json.h"

namespace {

// The runner starts the memory manager before anything else: large blocks
// then stay in the heap when freed instead of being mapped afresh.
const bool g_managerStarted = (MemoryManager::Start(), true);

int32_t Count(const benchmark::State& state) { return int32_t(state.range(0)); }

void PerElement(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * state.range(0)); }

// arr[i] = i for i = 0 .. n - 1 on one array value, as a script's loop does.
void BM_ArrayAppend(benchmark::State& state) {
  const int32_t n = Count(state);
  for (auto _ : state) {
    RValue arr;
    RValue_SetUndefined(&arr);
    for (int32_t i = 0; i < n; ++i) {
      const RValue v = RValue_Real(i);
      Array_SetElement(&arr, &v, i);
    }
    benchmark::DoNotOptimize(arr.pRefArray);
    RValue_Release(&arr);
  }
  PerElement(state);
}

void ListInsert(benchmark::State& state, bool atFront) {
  const int32_t n = Count(state);
  for (auto _ : state) {
    CDS_List l;
    for (int32_t i = 0; i < n; ++i) {
      const RValue v = RValue_Real(i);
      l.Insert(atFront ? 0 : l.Size(), &v);
    }
    benchmark::DoNotOptimize(l.Size());
  }
  PerElement(state);
}
void BM_DsListInsertBack(benchmark::State& state) { ListInsert(state, false); }
void BM_DsListInsertFront(benchmark::State& state) { ListInsert(state, true); }

// String keys, as games use them.
std::vector<RValue> Keys(int32_t n) {
  std::vector<RValue> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    RValue_SetUndefined(&keys[size_t(i)]);
    RValue_SetString(&keys[size_t(i)], ("key" + std::to_string(i)).c_str());
  }
  return keys;
}
void FreeKeys(std::vector<RValue>* keys) {
  for (RValue& k : *keys) RValue_Release(&k);
}

// Key i mapped to the real i, in the keys' order.
void Fill(CDS_Map* m, const std::vector<RValue>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const RValue v = RValue_Real(double(i));
    m->Add(&keys[i], &v);
  }
}

void BM_DsMapInsert(benchmark::State& state) {
  std::vector<RValue> keys = Keys(Count(state));
  auto fill = [&] {
    CDS_Map m;
    Fill(&m, keys);
    benchmark::DoNotOptimize(m.Size());
  };
  // One untimed pass first: the larger size runs once, and its first pass
  // alone would pay the kernel's first touch of every page.
  fill();
  for (auto _ : state) fill();
  FreeKeys(&keys);
  PerElement(state);
}

// One insert pass with nothing before it: a map's first growth pays the
// first touch of its pages, which the warmed passes of BM_DsMapInsert do
// not (bench/run_peers.sh runs it in a process of its own).
void BM_DsMapInsertCold(benchmark::State& state) {
  std::vector<RValue> keys = Keys(Count(state));
  for (auto _ : state) {
    CDS_Map m;
    Fill(&m, keys);
    benchmark::DoNotOptimize(m.Size());
  }
  FreeKeys(&keys);
  PerElement(state);
}

// Every key looked up once, in the order they were made or in a shuffled
// order (a fixed permutation), so that neither the keys' texts nor the
// map's nodes are met in the order they were made.
void FindAll(benchmark::State& state, bool shuffled) {
  std::vector<RValue> keys = Keys(Count(state));
  CDS_Map m;
  Fill(&m, keys);
  std::vector<const RValue*> order;
  for (const RValue& k : keys) order.push_back(&k);
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(12345));
  for (auto _ : state) {
    double sum = 0;
    for (const RValue* k : order) sum += m.Find(k)->value.val;
    benchmark::DoNotOptimize(sum);
  }
  FreeKeys(&keys);
  PerElement(state);
}
void BM_DsMapFind(benchmark::State& state) { FindAll(state, false); }
void BM_DsMapFindShuffled(benchmark::State& state) { FindAll(state, true); }

// A square grid of about n cells holding x + y (integers, as tile numbers
// and counts are), and one region operation
// over the whole of it per pass, as ds_grid_add_region, ds_grid_get_sum,
// ds_grid_get_mean and ds_grid_get_max run them. Items are cells.
template <typename Op>
void GridRegion(benchmark::State& state, Op op, double fraction = 0) {
  const int32_t side = int32_t(std::lround(std::sqrt(double(Count(state)))));
  CDS_Grid g(side, side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const RValue v = RValue_Real(x + y + fraction);
      g.CellOp(0, DS_GRID_SET, x, y, &v);
    }
  RValue out;
  RValue_SetUndefined(&out);
  for (auto _ : state) {
    op(&g, side, &out);
    benchmark::DoNotOptimize(out.val);
  }
  RValue_Release(&out);
  state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
void BM_DsGridAddRegion(benchmark::State& state) {
  const RValue one = RValue_Real(1);
  GridRegion(state, [&](CDS_Grid* g, int32_t side, RValue*) { g->RegionOp(DS_GRID_ADD, 0, 0, side - 1, side - 1, &one); });
}
void BM_DsGridSumRegion(benchmark::State& state) {
  GridRegion(state, [](CDS_Grid* g, int32_t side, RValue* out) { g->GetSum(out, 0, 0, side - 1, side - 1); });
}
// The same sum over cells holding x + y + 0.1, whose additions round: it
// keeps the column-by-column order of the additions.
void BM_DsGridSumRegionFractions(benchmark::State& state) {
  GridRegion(state, [](CDS_Grid* g, int32_t side, RValue* out) { g->GetSum(out, 0, 0, side - 1, side - 1); }, 0.1);
}
void BM_DsGridMeanRegion(benchmark::State& state) {
  GridRegion(state, [](CDS_Grid* g, int32_t side, RValue* out) { g->GetMean(out, 0, 0, side - 1, side - 1); });
}
void BM_DsGridMaxRegion(benchmark::State& state) {
  GridRegion(state, [](CDS_Grid* g, int32_t side, RValue* out) { g->GetMax(out, 0, 0, side - 1, side - 1); });
}

// n maps made under new ids (the lowest free id each time), then all freed.
void BM_DsIdAllocation(benchmark::State& state) {
  const int32_t n = Count(state);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(DsMap_Create(0, nullptr));
    state.PauseTiming();
    DS_FreeAll();
    state.ResumeTiming();
  }
  PerElement(state);
}

// s += "x" n times, as compiled code's += does.
void BM_StringConcat(benchmark::State& state) {
  const int32_t n = Count(state);
  RValue x;
  RValue_SetUndefined(&x);
  RValue_SetString(&x, "x");
  for (auto _ : state) {
    RValue s;
    RValue_SetUndefined(&s);
    RValue_SetString(&s, "");
    for (int32_t i = 0; i < n; ++i) RValue_AddAssign(&s, &x);
    benchmark::DoNotOptimize(s.pRefString);
    RValue_Release(&s);
  }
  RValue_Release(&x);
  PerElement(state);
}

// Timed decodes of text, each map freed untimed.
void DecodeEach(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const int32_t id = Json_Decode(text.c_str());
    benchmark::DoNotOptimize(id);
    state.PauseTiming();
    DS_FreeAll();
    state.ResumeTiming();
  }
}

void BM_JsonDecode(benchmark::State& state) {
  const std::string text = Bench_JsonDocument(Count(state));
  Json_Decode(text.c_str());  // untimed: pages touched once, as above
  DS_FreeAll();
  DecodeEach(state, text);
  PerElement(state);
}

// json_decode of one document of about 5 MB, once: the time and the peak
// resident size of the process (run on its own, as bench/run_peers.sh does,
// the peak is the decoder's).
void BM_JsonDocument5MB(benchmark::State& state) {
  const std::string text = Bench_JsonDocument(kBenchJsonDocumentItems);
  DecodeEach(state, text);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_mb"] = double(usage.ru_maxrss) / 1024.0;
  state.counters["doc_mb"] = double(text.size()) / 1e6;
}

#define GG_SIZES ->Arg(25000)->Arg(400000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ArrayAppend) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsListInsertBack) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsListInsertFront) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsMapInsert) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsMapFind) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsMapFindShuffled) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsMapInsertCold) GG_SIZES->Iterations(1);
BENCHMARK(BM_DsGridAddRegion) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsGridSumRegion) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsGridSumRegionFractions) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsGridMeanRegion) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsGridMaxRegion) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_DsIdAllocation) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_StringConcat) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_JsonDecode) GG_SIZES->MinTime(0.2);
BENCHMARK(BM_JsonDocument5MB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
