// Cost per instruction of the bytecode interpreter on a loop-heavy script,
// beside the same script written as compiled game code (values and the
// value arithmetic compiled code uses).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/value.h"
#include "core/value_arith.h"
#include "core/value_convert.h"
#include "object/code_main.h"
#include "object/object_modes.h"
#include "object/vm.h"
#include "object/vm_assembler.h"

namespace {

constexpr int32_t kLoops = 1000;

// total = 0; for (i = 0; i < 1000; i += 1) total += i * 2; return total
// Locals: 100000 total, 100001 i. 13 instructions a turn.
const char* const kScript =
    "push.i 0\nconv.i.v\npop.v.v local.#100000\n"
    "push.i 0\nconv.i.v\npop.v.v local.#100001\n"
    "top: push.l.v #100001\npush.i 1000\nset.i.v lt\nbf done\n"
    "push.l.v #100000\npush.l.v #100001\npush.i 2\nmul.i.v\nadd.v.v\npop.v.v local.#100000\n"
    "push.l.v #100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\nb top\n"
    "done: push.l.v #100000\nret.v\n";
constexpr int64_t kInstructionsPerRun = 6 + int64_t(kLoops) * 15 + 4 + 2;

void BM_BytecodeLoop(benchmark::State& state) {
  std::vector<uint32_t> words;
  std::string error;
  std::vector<std::string> strings;
  if (!VM_Assemble(kScript, VM_EngineNames(&strings), &words, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  g_ObjectModes.compiledCode = false;
  CCode code(-1, 0);
  code.name = "gml_bench";
  code.localsCount = 2;
  code.bytecode = new VMBuffer();
  code.bytecode->SetOwnedCode(words.data(), int32_t(words.size()));
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    VM_Execute(&code, nullptr, nullptr, &result, nullptr, 0, nullptr, nullptr);
    benchmark::DoNotOptimize(&result);
    benchmark::ClobberMemory();
  }
  if (g_ErrorState.errorOccurred || RValue_Kind(&result) != VALUE_REAL || result.val != 999000.0)
    state.SkipWithError("the loop did not give its total");
  state.SetItemsProcessed(state.iterations() * kInstructionsPerRun);
}
BENCHMARK(BM_BytecodeLoop);

// The same script as compiled game code writes it: locals are values, the
// operators the value arithmetic, the comparison Value_Compare.
void BM_CompiledLoop(benchmark::State& state) {
  for (auto _ : state) {
    RValue total = RValue_Real(0), i = RValue_Real(0);
    const RValue limit = RValue_Real(kLoops), one = RValue_Real(1);
    while (Value_Compare(&i, &limit, g_CompareEpsilon) < 0) {
      RValue twice;
      RValue_MultiplyDouble(&twice, &i, 2.0);
      RValue_AddAssign(&total, &twice);
      RValue_AddAssign(&i, &one);
    }
    benchmark::DoNotOptimize(&total);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kInstructionsPerRun);
}
BENCHMARK(BM_CompiledLoop);

}  // namespace
