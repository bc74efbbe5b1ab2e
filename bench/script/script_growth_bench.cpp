// The script-object runtime's workloads of bench/run_peers.sh, at 25,000 and
// 400,000 elements: JSON.parse of a document of n small objects, and the
// `.length` of a text of n characters as compiled script code reads it.
#include <benchmark/benchmark.h>

#include <string>

#include "../ds/json_document.h"
#include "core/memory.h"
#include "core/value.h"
#include "object/gc.h"
#include "object/object_base.h"
#include "object/variable_access.h"
#include "object/vm.h"
#include "script/js.h"

namespace {

const bool g_managerStarted = (MemoryManager::Start(), true);

// The runtime on one global object for the whole run.
struct Runtime {
  Runtime() {
    g_ScriptObjectMode = true;
    g_GlobalObject = AllocObject(0, int32_t(VALUE_UNSET), false);
    g_GlobalObject->CreateSlotMap();
    JS_InitPrototypes(g_GlobalObject);
    JS_InstallInterpreterHooks();
  }
};
void Start() { static Runtime runtime; }

void PerElement(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * state.range(0)); }

void BM_ScriptJsonParse(benchmark::State& state) {
  Start();
  const std::string text = Bench_JsonDocument(int32_t(state.range(0)));
  RValue out;
  RValue_SetUndefined(&out);
  // One untimed pass first: the larger size runs once, and its first pass
  // alone would pay the kernel's first touch of every page it allocates.
  JS_JsonParse(text.c_str(), text.size(), &out);
  RValue_Release(&out);
  GC_Collect(nullptr);
  for (auto _ : state) {
    JS_JsonParse(text.c_str(), text.size(), &out);
    benchmark::DoNotOptimize(out.pObj);
    state.PauseTiming();
    RValue_Release(&out);
    GC_Collect(nullptr);
    state.ResumeTiming();
  }
  PerElement(state);
}

void BM_ScriptStringLength(benchmark::State& state) {
  Start();
  // Mostly ASCII with a two-unit character now and then, as game texts are.
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += i % 64 == 63 ? "\xF0\x9F\x98\x80" : "a";
  RValue s, out;
  RValue_SetUndefined(&s);
  RValue_SetUndefined(&out);
  RValue_SetString(&s, text.c_str());
  for (auto _ : state) {
    g_VMScriptObjects.getMember(&s, "length", VMAccessText(""), &out);
    benchmark::DoNotOptimize(out.val);
  }
  RValue_Release(&s);
  PerElement(state);
}

BENCHMARK(BM_ScriptJsonParse)->Arg(25000)->Arg(400000)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_ScriptStringLength)->Arg(25000)->Arg(400000)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
