// Costs of the value operations compiled game code runs on every statement.
#include <benchmark/benchmark.h>

#include "core/value.h"
#include "core/value_arith.h"

namespace {

// The value is made undefined first so that SetString has a known state to write into. The caller
// owns the string and must release it.
RValue MakeString(const char* s) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, s);
  return v;
}

void BM_ValueCopyReal(benchmark::State& state) {
  RValue src = RValue_Real(3.5), dest;
  for (auto _ : state) {
    RValue_Copy(&dest, &src);
    benchmark::DoNotOptimize(dest);
    // The release call is made only when RValue_NeedsRelease asks for it, so the loop also times
    // that check.
    if (RValue_NeedsRelease(&dest)) RValue_Free(&dest);
  }
}
BENCHMARK(BM_ValueCopyReal);

void BM_ValueCopyString(benchmark::State& state) {
  RValue src = MakeString("shared text"), dest;
  for (auto _ : state) {
    RValue_Copy(&dest, &src);
    benchmark::DoNotOptimize(dest);
    // Releasing each copy inside the loop keeps copies from piling up. src keeps its own string
    // until the end.
    RValue_Release(&dest);
  }
  RValue_Release(&src);
}
BENCHMARK(BM_ValueCopyString);

void BM_ValueAddReal(benchmark::State& state) {
  RValue a = RValue_Real(1.5), b = RValue_Real(2.25), r;
  for (auto _ : state) {
    RValue_Add(&r, &a, &b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ValueAddReal);

void BM_ValueAddInt32(benchmark::State& state) {
  RValue a = RValue_Int32(7), b = RValue_Int32(2), r;
  for (auto _ : state) {
    RValue_Add(&r, &a, &b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ValueAddInt32);

void BM_StringConcat(benchmark::State& state) {
  RValue a = MakeString("player_"), b = MakeString("score"), r;
  for (auto _ : state) {
    RValue_Add(&r, &a, &b);
    benchmark::DoNotOptimize(r);
    // Each concatenation makes a new string, which is freed here so that memory stays flat across
    // passes.
    RValue_Release(&r);
  }
  RValue_Release(&a);
  RValue_Release(&b);
}
BENCHMARK(BM_StringConcat);

// Writes into an array the variable owns: no copy, cells already there.
void BM_ArrayWriteInPlace(benchmark::State& state) {
  RValue a;
  RValue_SetUndefined(&a);
  RValue v = RValue_Real(1);
  // Writing index 1023 first sizes the array to 1024 cells. The loop's i & 1023 then stays within
  // 0..1023 and lands on existing cells; for example, i=1025 writes cell 1.
  Array_SetElement(&a, &v, 1023);
  int32_t i = 0;
  for (auto _ : state) {
    // Only the payload changes, and v stays a real.
    v.val = i;
    Array_SetElement(&a, &v, i & 1023);
    ++i;
  }
  RValue_Release(&a);
}
BENCHMARK(BM_ArrayWriteInPlace);

// Appending one element at a time: every write grows the row.
void BM_ArrayWriteGrowing(benchmark::State& state) {
  RValue v = RValue_Real(1);
  for (auto _ : state) {
    RValue a;
    RValue_SetUndefined(&a);
    // The array is rebuilt from empty on each pass, so all 256 growing writes are timed, along
    // with the final release.
    for (int32_t i = 0; i < 256; ++i) Array_SetElement(&a, &v, i);
    RValue_Release(&a);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ArrayWriteGrowing);

// A write through a copy of a 64-element array: the copy on write.
void BM_ArrayWriteCopyOnWrite(benchmark::State& state) {
  RValue a;
  RValue_SetUndefined(&a);
  RValue v = RValue_Real(1);
  for (int32_t i = 0; i < 64; ++i) Array_SetElement(&a, &v, i);
  for (auto _ : state) {
    RValue b;
    RValue_SetUndefined(&b);
    // b is given a through ARRAY_INDEX_NONE. The write at index 5 then goes through that shared
    // array, which is the copy on write being measured, and a keeps its 64 cells.
    Array_SetElement(&b, &a, ARRAY_INDEX_NONE);
    Array_SetElement(&b, &v, 5);
    RValue_Release(&b);
  }
  RValue_Release(&a);
}
BENCHMARK(BM_ArrayWriteCopyOnWrite);

}  // namespace
