// Map insert/find and list add/find for 100,000 entries, and list sorts of
// 1,000 and 100,000 reals (in reverse order with ties, or shuffled), each
// beside the standard container doing the same work. The engine's map has a fixed 256
// buckets (chains grow with the count) and compares with the tolerance, and
// its list search is a linear scan: these figures show what that costs.
#include "ds/ds_containers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kEntries = 100000;

void BM_DsMapInsert(benchmark::State& state) {
  for (auto _ : state) {
    CDS_Map m;
    for (int32_t i = 0; i < kEntries; ++i) {
      const RValue k = RValue_Real(i), v = RValue_Real(i * 2.0);
      m.Add(&k, &v);
    }
    benchmark::DoNotOptimize(m.Size());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdUnorderedMapInsert(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_map<double, double> m;
    for (int32_t i = 0; i < kEntries; ++i) m.emplace(double(i), i * 2.0);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_DsMapFind(benchmark::State& state) {
  CDS_Map m;
  for (int32_t i = 0; i < kEntries; ++i) {
    const RValue k = RValue_Real(i), v = RValue_Real(i * 2.0);
    m.Add(&k, &v);
  }
  for (auto _ : state) {
    double sum = 0;
    for (int32_t i = 0; i < kEntries; ++i) {
      const RValue k = RValue_Real(i);
      sum += m.Find(&k)->value.val;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdUnorderedMapFind(benchmark::State& state) {
  std::unordered_map<double, double> m;
  for (int32_t i = 0; i < kEntries; ++i) m.emplace(double(i), i * 2.0);
  for (auto _ : state) {
    double sum = 0;
    for (int32_t i = 0; i < kEntries; ++i) sum += m.find(double(i))->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_DsListAdd(benchmark::State& state) {
  for (auto _ : state) {
    CDS_List l;
    for (int32_t i = 0; i < kEntries; ++i) {
      const RValue v = RValue_Real(i);
      l.Add(&v);
    }
    benchmark::DoNotOptimize(l.Size());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdVectorAdd(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<RValue> l;
    for (int32_t i = 0; i < kEntries; ++i) l.push_back(RValue_Real(i));
    benchmark::DoNotOptimize(l.size());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// One search for the last of the 100,000 entries: a full scan either way.
void BM_DsListFind(benchmark::State& state) {
  CDS_List l;
  for (int32_t i = 0; i < kEntries; ++i) {
    const RValue v = RValue_Real(i);
    l.Add(&v);
  }
  const RValue last = RValue_Real(kEntries - 1);
  for (auto _ : state) benchmark::DoNotOptimize(l.Find(&last));
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdVectorFind(benchmark::State& state) {
  std::vector<double> l;
  for (int32_t i = 0; i < kEntries; ++i) l.push_back(i);
  const double last = kEntries - 1;
  for (auto _ : state) {
    auto it = std::find_if(l.begin(), l.end(), [&](double d) { return std::abs(d - last) <= 1e-8; });
    benchmark::DoNotOptimize(it);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// Values for a sort: from high to low in runs of four equal values, or the
// same values shuffled.
std::vector<double> SortInput(int64_t count, bool shuffled) {
  std::vector<double> values;
  for (int64_t i = 0; i < count; ++i) values.push_back(double((count - i) / 4));
  if (shuffled) std::shuffle(values.begin(), values.end(), std::mt19937(11));
  return values;
}

void BM_DsListSort(benchmark::State& state) {
  const std::vector<double> values = SortInput(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    CDS_List l;
    for (double d : values) {
      const RValue v = RValue_Real(d);
      l.Add(&v);
    }
    state.ResumeTiming();
    l.Sort(true);
    benchmark::DoNotOptimize(l.GetItem(0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: a stable sort of the numbers with the same tolerance.
void BM_StdStableSort(benchmark::State& state) {
  const std::vector<double> values = SortInput(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> l = values;
    state.ResumeTiming();
    std::stable_sort(l.begin(), l.end(), [](double a, double b) { return b - a > 1e-8; });
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}


BENCHMARK(BM_DsMapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMapFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMapFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdVectorFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DsListSort)->ArgsProduct({{1000, 100000}, {0, 1}})->ArgNames({"values", "shuffled"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStableSort)->ArgsProduct({{1000, 100000}, {0, 1}})->ArgNames({"values", "shuffled"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
