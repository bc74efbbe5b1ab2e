// Cost of the variable bridge and the built-in bridge as compiled game code
// uses them: slot, built-in and by-target reads and writes, Builtin_Call.
#include <benchmark/benchmark.h>

#include "core/value.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/world_iface.h"

namespace {

// Sums the val field of every argument, whatever its kind, so the benchmark's call with 1 and 2
// yields 3.
void F_Add(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) sum += args[i].val;
  RValue_SetReal(result, sum);
}

// A room of 64 instances of two objects, 8 instance slots, the built-ins.
struct World {
  // Index i holds the instance with id 100001 + i, so id 100033 used below is instances[32].
  CInstance* instances[64];
  // Stays -1 unless Function_FindId resolves "add".
  int32_t addId = -1;
  World() {
    SimpleWorld()->Reset();
    SimpleWorld()->AddObject({0, -1, -1, -1, 0.0f, OBJECT_DEF_VISIBLE, "o_a"});
    SimpleWorld()->AddObject({1, 0, -1, -1, 0.0f, OBJECT_DEF_VISIBLE, "o_b"});
    SimpleWorld()->SetRoom(true);
    g_InstanceVariableCount = 8;
    BuiltinVariables_Init();
    // Empties the function registry first, so "add" is registered into a fresh table each time a
    // World is built.
    Function_Free();
    Function_Add("add", F_Add, -1, false);
    Function_FindId("add", &addId);
    for (int32_t i = 0; i < 64; ++i) {
      // Objects alternate by index, giving 32 instances of object 0 (even indices) and 32 of
      // object 1 (odd), each placed at x = i.
      instances[i] = new CInstance(float(i), 0, 100001 + i, i % 2, true);
      SimpleWorld()->AddToRoom(instances[i]);
      RValue v = RValue_Real(i);
      // Seeds variable 100000 + 3 on each instance with its own index.
      Variable_SetDirect(instances[i], 100000 + 3, ARRAY_INDEX_NONE, &v);
    }
  }
  // Each instance leaves the room before it is deleted, so the room never holds a freed pointer.
  ~World() {
    for (CInstance* i : instances) {
      SimpleWorld()->RemoveFromRoom(i);
      delete i;
    }
  }
};

// The local static builds the room once on first use, shares it across all benchmarks and destroys
// it at program exit.
World& TheWorld() {
  static World w;
  return w;
}

// Instance 7 has an odd index, so it belongs to object 1, and its slot 3 starts at 7; the read
// reuses out each turn.
void BM_SlotRead(benchmark::State& state) {
  CInstance* self = TheWorld().instances[7];
  RValue out;
  RValue_SetUndefined(&out);
  for (auto _ : state) {
    Variable_GetDirect(self, 100000 + 3, ARRAY_INDEX_NONE, &out);
    benchmark::DoNotOptimize(out.val);
  }
}
BENCHMARK(BM_SlotRead);

void BM_SlotWrite(benchmark::State& state) {
  CInstance* self = TheWorld().instances[7];
  RValue v = RValue_Real(1);
  for (auto _ : state) {
    v.val += 1;
    Variable_SetDirect(self, 100000 + 3, ARRAY_INDEX_NONE, &v);
  }
}
BENCHMARK(BM_SlotWrite);

void BM_BuiltinRead(benchmark::State& state) {
  CInstance* self = TheWorld().instances[7];
  // The name is resolved once, outside the timed loop, so only the access itself is measured.
  const int32_t x = BuiltinVariable_Find("x");
  RValue out;
  RValue_SetUndefined(&out);
  for (auto _ : state) {
    Variable_GetDirect(self, x, ARRAY_INDEX_NONE, &out);
    benchmark::DoNotOptimize(out.val);
  }
}
BENCHMARK(BM_BuiltinRead);

void BM_BuiltinWrite(benchmark::State& state) {
  CInstance* self = TheWorld().instances[7];
  const int32_t x = BuiltinVariable_Find("x");
  RValue v = RValue_Real(1);
  for (auto _ : state) {
    v.val += 1;
    Variable_SetDirect(self, x, ARRAY_INDEX_NONE, &v);
  }
}
BENCHMARK(BM_BuiltinWrite);

// Target: 100000 + n an instance id, 1 an object (32 instances), -3 all (64).
void BM_ReadByTarget(benchmark::State& state) {
  // Called only so the room exists before the target id is resolved.
  TheWorld();
  const int32_t target = int32_t(state.range(0));
  RValue out;
  RValue_SetUndefined(&out);
  for (auto _ : state) {
    Variable_GetOn(target, 100000 + 3, ARRAY_INDEX_NONE, &out);
    benchmark::DoNotOptimize(out.val);
  }
}
BENCHMARK(BM_ReadByTarget)->Arg(100033)->Arg(1)->Arg(-3);

void BM_WriteByTarget(benchmark::State& state) {
  TheWorld();
  const int32_t target = int32_t(state.range(0));
  RValue v = RValue_Real(1);
  for (auto _ : state) {
    v.val += 1;
    Variable_SetOn(target, 100000 + 3, ARRAY_INDEX_NONE, &v);
  }
  // Counts follow the room's layout: -3 reaches all 64, object 1 its 32 odd-indexed instances,
  // 100033 the single instance instances[32].
  state.SetLabel(target == -3 ? "writes 64 instances" : target == 1 ? "writes 32 instances" : "writes 1 instance");
}
BENCHMARK(BM_WriteByTarget)->Arg(100033)->Arg(1)->Arg(-3);

void BM_BuiltinCall(benchmark::State& state) {
  World& w = TheWorld();
  RValue a = RValue_Real(1), b = RValue_Real(2), result;
  RValue_SetUndefined(&result);
  RValue* args[] = {&a, &b};
  for (auto _ : state) {
    Builtin_Call(w.instances[0], w.instances[1], &result, 2, w.addId, args);
    benchmark::DoNotOptimize(result.val);
  }
}
BENCHMARK(BM_BuiltinCall);

}  // namespace
