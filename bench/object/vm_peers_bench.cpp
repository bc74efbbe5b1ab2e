// The interpreter workloads that bench/run_peers.sh sets beside Lua 5.4:
// a long arithmetic loop and a recursive fib, as assembler text run through
// the real interpreter. Items are loop turns and calls, so the time per item
// compares with the peer's time per turn or call of the same program.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/value.h"
#include "object/code_main.h"
#include "object/object_modes.h"
#include "object/scripts.h"
#include "object/vm.h"
#include "object/vm_assembler.h"

namespace {

// The texts of push.s, as the data image's string table would give them.
std::vector<std::string> s_strings;
const char* StringAt(int32_t i) { return i >= 0 && size_t(i) < s_strings.size() ? s_strings[size_t(i)].c_str() : nullptr; }

// A code record over assembled text; null (and the error skipped) when the
// text does not assemble.
CCode* Assembled(benchmark::State& state, const std::string& text, int32_t locals, const char* name) {
  std::vector<uint32_t> words;
  std::string error;
  g_VMStringAt = StringAt;
  if (!VM_Assemble(text, VM_EngineNames(&s_strings), &words, &error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  g_ObjectModes.compiledCode = false;
  auto* code = new CCode(-1, 0);
  code->name = name;
  code->localsCount = locals;
  code->bytecode = new VMBuffer();
  code->bytecode->SetOwnedCode(words.data(), int32_t(words.size()));
  return code;
}

double Run(CCode* code, int32_t argc, RValue* args) {
  RValue result;
  RValue_SetUndefined(&result);
  VM_Execute(code, nullptr, nullptr, &result, nullptr, argc, args, nullptr);
  const double v = RValue_Kind(&result) == VALUE_REAL ? result.val : -1;
  RValue_Free(&result);
  return v;
}

// total = 0; i = 0; while (i < n) { total = total + i * 2; i = i + 1 } return total
// (bench/peers/interp.lua: loop)
const char* const kLoop =
    "push.i 0\nconv.i.v\npop.v.v local.#100000\n"
    "push.i 0\nconv.i.v\npop.v.v local.#100001\n"
    "top: push.l.v #100001\npush.v arg.0\nset.v.v lt\nbf done\n"
    "push.l.v #100000\npush.l.v #100001\npush.i 2\nmul.i.v\nadd.v.v\npop.v.v local.#100000\n"
    "push.l.v #100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\nb top\n"
    "done: push.l.v #100000\nret.v\n";

void BM_InterpLoop(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  CCode* code = Assembled(state, kLoop, 2, "gml_loop");
  if (!code) return;
  RValue arg = RValue_Real(n);
  double total = 0;
  for (auto _ : state) total = Run(code, 1, &arg);
  if (g_ErrorState.errorOccurred || total != double(n) * double(n - 1))
    state.SkipWithError("the loop did not give its total");
  state.SetItemsProcessed(state.iterations() * n);
  delete code;
}
BENCHMARK(BM_InterpLoop)->Arg(1000000);

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), a bytecode script calling
// itself (bench/peers/interp.lua: fib). Items are calls.
void BM_InterpFib(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  const char* names[] = {"fib"};
  const int32_t codes[] = {0};
  Script_SetTable(1, names, codes);
  const std::string self = std::to_string(VM_FUNCTION_SCRIPT_FIRST);
  CCode* fib = Assembled(state,
                         "push.v arg.0\npush.i 2\nset.i.v lt\nbf rec\npush.v arg.0\nret.v\n"
                         "rec: push.v arg.0\npush.i 1\nsub.i.v\ncall.i #" + self + " 1\n"
                         "push.v arg.0\npush.i 2\nsub.i.v\ncall.i #" + self + " 1\nadd.v.v\nret.v\n",
                         0, "gml_Script_fib");
  if (!fib) return;
  Script_Data(0)->code = fib;
  CCode* driver = Assembled(state, "push.v arg.0\ncall.i #" + self + " 1\nret.v\n", 0, "gml_fib_driver");
  RValue arg = RValue_Real(n);
  double got = 0;
  for (auto _ : state) got = Run(driver, 1, &arg);
  double a = 0, b = 1;
  int64_t calls = 1, c0 = 1, c1 = 1;  // calls of fib(k): c(k) = c(k-1) + c(k-2) + 1
  for (int32_t k = 0; k < n; ++k) {
    const double t = a + b;
    a = b;
    b = t;
  }
  for (int32_t k = 2; k <= n; ++k) {
    calls = c0 + c1 + 1;
    c0 = c1;
    c1 = calls;
  }
  if (g_ErrorState.errorOccurred || got != a) state.SkipWithError("fib gave a wrong number");
  state.SetItemsProcessed(state.iterations() * calls);
  Script_Data(0)->code = nullptr;
  Script_Free();
  delete fib;
  delete driver;
}
BENCHMARK(BM_InterpFib)->Arg(25);

// s = ""; i = 0; while (i < n) { s = s + "x"; i = i + 1 } return s
// (bench/peers/growth.lua: BM_InterpStringConcat), at the growth table's
// sizes: items are appends, so a cost per append that grows with n shows.
void BM_InterpStringConcat(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  CCode* code = Assembled(state,
                          "push.s \"\"\nconv.s.v\npop.v.v local.#100000\n"
                          "push.i 0\nconv.i.v\npop.v.v local.#100001\n"
                          "top: push.l.v #100001\npush.v arg.0\nset.v.v lt\nbf done\n"
                          "push.l.v #100000\npush.s \"x\"\nadd.s.v\npop.v.v local.#100000\n"
                          "push.l.v #100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\nb top\n"
                          "done: push.l.v #100000\nret.v\n",
                          2, "gml_concat");
  if (!code) return;
  RValue arg = RValue_Real(n);
  int32_t length = 0;
  for (auto _ : state) {
    RValue result;
    RValue_SetUndefined(&result);
    VM_Execute(code, nullptr, nullptr, &result, nullptr, 1, &arg, nullptr);
    const char* text = RValue_Kind(&result) == VALUE_STRING ? RValue_GetString(&result) : nullptr;
    length = text ? int32_t(std::strlen(text)) : -1;
    RValue_Release(&result);
  }
  if (g_ErrorState.errorOccurred || length != n) state.SkipWithError("the text did not reach its length");
  state.SetItemsProcessed(state.iterations() * n);
  delete code;
}
BENCHMARK(BM_InterpStringConcat)->Arg(25000)->Arg(400000)->MinTime(0.2);

}  // namespace
