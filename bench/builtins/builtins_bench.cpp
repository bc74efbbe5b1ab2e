// Cost per call of representative built-ins through the built-in bridge, as
// compiled code calls them by id, and through their direct-call cores.
#include <benchmark/benchmark.h>

#include "builtins/builtins.h"
#include "core/value.h"
#include "object/code_main.h"
#include "object/function_registry.h"

namespace {

// The first call clears the function table and registers the built-ins, once per process. If
// Function_FindId does not find the name, the id stays -1.
int32_t IdOf(const char* name) {
  static bool registered = false;
  if (!registered) {
    Function_Free();
    InitMVLFunctions();
    registered = true;
  }
  int32_t id = -1;
  Function_FindId(name, &id);
  return id;
}

// Calls the named built-in with the given arguments over and over.
void CallThroughBridge(benchmark::State& state, const char* name, RValue* args, int32_t argc) {
  int32_t id = IdOf(name);
  RValue* pointers[8];
  // There are only eight slots, so argc must not exceed 8. The arguments stay owned by the caller,
  // who releases any strings after this returns.
  for (int32_t i = 0; i < argc; ++i) pointers[i] = &args[i];
  RValue result;
  // The result starts undefined, so the first call writes into a known state. Each later call
  // reuses the same slot.
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    Builtin_Call(nullptr, nullptr, &result, argc, id, pointers);
    // The whole value, not its payload: a string result must stay intact.
    benchmark::DoNotOptimize(&result);
    benchmark::ClobberMemory();
  }
  // Frees whatever the last call left in the result, such as a string from "string" or
  // "string_copy".
  RValue_Release(&result);
}

void BM_Bridge_PointDirection(benchmark::State& state) {
  RValue args[4] = {RValue_Real(10), RValue_Real(20), RValue_Real(-35.5), RValue_Real(71.25)};
  CallThroughBridge(state, "point_direction", args, 4);
}
BENCHMARK(BM_Bridge_PointDirection);

void BM_Fast_PointDirection(benchmark::State& state) {
  float x2 = -35.5f;
  for (auto _ : state) {
    // Passing x2 through DoNotOptimize hides its value, so the call cannot be folded into a
    // constant.
    benchmark::DoNotOptimize(x2);
    benchmark::DoNotOptimize(Math_PointDirection(10, 20, x2, 71.25f));
  }
}
BENCHMARK(BM_Fast_PointDirection);

void BM_Bridge_LengthDirX(benchmark::State& state) {
  RValue args[2] = {RValue_Real(12.5), RValue_Real(33)};
  CallThroughBridge(state, "lengthdir_x", args, 2);
}
BENCHMARK(BM_Bridge_LengthDirX);

void BM_Fast_LengthDirX(benchmark::State& state) {
  float direction = 33;
  for (auto _ : state) {
    benchmark::DoNotOptimize(direction);
    benchmark::DoNotOptimize(Math_LengthDirX(12.5f, direction));
  }
}
BENCHMARK(BM_Fast_LengthDirX);

void BM_Bridge_IRandom(benchmark::State& state) {
  RValue args[1] = {RValue_Real(100)};
  CallThroughBridge(state, "irandom", args, 1);
}
BENCHMARK(BM_Bridge_IRandom);

void BM_Fast_IRandom(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Math_IRandom(100));
}
BENCHMARK(BM_Fast_IRandom);

void BM_Bridge_Min(benchmark::State& state) {
  RValue args[3] = {RValue_Real(4), RValue_Real(-2), RValue_Real(9)};
  CallThroughBridge(state, "min", args, 3);
}
BENCHMARK(BM_Bridge_Min);

void BM_Fast_Min(benchmark::State& state) {
  RValue args[3] = {RValue_Real(4), RValue_Real(-2), RValue_Real(9)};
  // The same array of argument pointers that the bridge builds, so only the bridge's own dispatch
  // differs between the two runs.
  RValue* pointers[3] = {&args[0], &args[1], &args[2]};
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    Math_Min(&result, 3, pointers);
    // Only the payload is read; the result stays a real here, with nothing to release.
    benchmark::DoNotOptimize(result.val);
  }
}
BENCHMARK(BM_Fast_Min);

void BM_Bridge_Sin(benchmark::State& state) {
  RValue args[1] = {RValue_Real(1.25)};
  CallThroughBridge(state, "sin", args, 1);
}
BENCHMARK(BM_Bridge_Sin);

void BM_Bridge_Round(benchmark::State& state) {
  RValue args[1] = {RValue_Real(2.5)};
  CallThroughBridge(state, "round", args, 1);
}
BENCHMARK(BM_Bridge_Round);

// A number argument given as text goes through the script number grammar.
void BM_Bridge_AbsOfText(benchmark::State& state) {
  RValue args[1];
  // Set to undefined before the string is stored, so SetString starts from a known state. The
  // string is released after the benchmark.
  RValue_SetUndefined(&args[0]);
  RValue_SetString(&args[0], " -12.5 ");
  CallThroughBridge(state, "abs", args, 1);
  RValue_Release(&args[0]);
}
BENCHMARK(BM_Bridge_AbsOfText);

void BM_Bridge_String(benchmark::State& state) {
  RValue args[1] = {RValue_Real(1234.5)};
  CallThroughBridge(state, "string", args, 1);
}
BENCHMARK(BM_Bridge_String);

void BM_Bridge_StringCopy(benchmark::State& state) {
  RValue args[3];
  RValue_SetUndefined(&args[0]);
  RValue_SetString(&args[0], "The quick brown fox jumps over the lazy dog");
  // Arguments for string_copy: the text, then 5 and 11.
  args[1] = RValue_Real(5);
  args[2] = RValue_Real(11);
  CallThroughBridge(state, "string_copy", args, 3);
  RValue_Release(&args[0]);
}
BENCHMARK(BM_Bridge_StringCopy);

void BM_Bridge_DateGetHour(benchmark::State& state) {
  // A global setting, so it stays on for any benchmark that runs after this one. It keeps the hour
  // from depending on the machine's time zone.
  g_DateTimezoneUTC = true;
  RValue args[1] = {RValue_Real(45000.375)};
  CallThroughBridge(state, "date_get_hour", args, 1);
}
BENCHMARK(BM_Bridge_DateGetHour);

}  // namespace
