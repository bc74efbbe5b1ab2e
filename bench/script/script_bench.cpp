// The script-object workloads that bench/run_peers.sh sets beside Duktape
// and Lua 5.4: method calls o.inc(1) and member reads and writes
// o.n = o.n + 1, as assembler text run through the real interpreter with the
// script-object runtime, in the forms the script compiler emits (+ as the
// script addition add.v.v 256, < as the script comparison set.v.v 7). Items
// are calls and accesses. Beside them, for the growth table, a text built
// with s = s + "x" at 25,000 and 400,000 characters (items: characters).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/gc.h"
#include "object/object_base.h"
#include "object/object_modes.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/vm.h"
#include "object/vm_assembler.h"
#include "script/js.h"

namespace {

std::vector<std::string> s_strings;
const char* StringAt(int32_t i) { return i >= 0 && size_t(i) < s_strings.size() ? s_strings[size_t(i)].c_str() : nullptr; }

// The runtime on a fresh global object, as the game sets it up.
class Runtime {
 public:
  Runtime() {
    g_ScriptObjectMode = true;
    global = AllocObject(0, int32_t(VALUE_UNSET), false);
    global->CreateSlotMap();
    JS_InitPrototypes(global);
    int32_t id = -1;
    if (!Function_FindId("@@This@@", &id)) JS_RegisterBuiltins();
    JS_InstallInterpreterHooks();
    g_VMStringAt = StringAt;
    g_GlobalScopeHead = global;
  }
  ~Runtime() {
    for (CCode* c : codes) delete c;
    g_VMStringAt = nullptr;
    g_GlobalScopeHead = nullptr;
    JS_ClearException();
    GC_FreeAllObjects();
    JS_ClearRoots();
    JS_RemoveInterpreterHooks();
    Function_Free();
    g_ScriptObjectMode = false;
  }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Locals are numbered per code from 1 (slot 0 holds the arguments); every
  // other name is a property name.
  CCode* Assemble(const std::string& text, std::string* error) {
    std::map<std::string, int32_t> locals;
    VMAssemblerNames names = VM_EngineNames(&s_strings);
    names.variable = [&](const std::string& scope, const std::string& name, uint32_t) -> int32_t {
      if (scope == "local") return VARIABLE_ID_SLOT_BASE + locals.try_emplace(name, int32_t(locals.size()) + 1).first->second;
      return VARIABLE_ID_SLOT_BASE + Variable_FindOrAddSlot(global, name.c_str());
    };
    std::vector<uint32_t> words;
    if (!VM_Assemble(text, names, &words, error)) return nullptr;
    g_ObjectModes.compiledCode = false;
    auto* code = new CCode(-1, 0);
    code->name = "gml_bench";
    code->bytecode = new VMBuffer();
    code->bytecode->SetOwnedCode(words.data(), int32_t(words.size()));
    code->localsCount = 8;
    codes.push_back(code);
    return code;
  }

  KWObjectBase* global = nullptr;
  std::vector<CCode*> codes;
};

// A loop of n turns around body, which finds the object in arg.0:
// for (i = 0; i < n; i = i + 1) body; return arg.0.n
std::string Loop(const std::string& body, const std::string& result = "push.v arg.0\npush.v -9.n\n") {
  return "push.i 0\nconv.i.v\npop.v.v local.i\n"
         "top: push.v local.i\npush.v arg.1\nset.v.v 7\nbf done\n" +
         body +
         "push.v local.i\npush.i 1\nconv.i.v\nadd.v.v 256\npop.v.v local.i\nb top\n"
         "done: " + result + "ret.v\n";
}

// o = {n: 0, inc: function (d) { this.n = this.n + d }}; the driver runs
// text n times over o and must leave o.n at n.
void RunOnObject(benchmark::State& state, const std::string& body) {
  Runtime rt;
  std::string error;
  CCode* inc = rt.Assemble(
      "call.i @@This@@ 0\npush.v -9.n\npush.v arg.0\nadd.v.v 256\ncall.i @@This@@ 0\npop.v.v -9.n\n"
      "push.i 0\nconv.i.v\nret.v\n",
      &error);
  CCode* driver = inc ? rt.Assemble(Loop(body), &error) : nullptr;
  if (!driver) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int32_t n = int32_t(state.range(0));
  RValue object = JS_ObjectValue(JS_NewPlainObject());
  const RValue noScope = JS_Unset();
  RValue function = JS_ObjectValue(JS_NewScriptFunction(nullptr, inc, 1, &noScope));
  JS_Put(object.pObj, &function, "inc", true);
  bool right = true;
  for (auto _ : state) {
    RValue zero = RValue_Real(0);
    JS_Put(object.pObj, &zero, "n", true);
    RValue args[2] = {object, RValue_Real(n)};
    RValue result;
    RValue_SetUndefined(&result);
    VM_Execute(driver, nullptr, nullptr, &result, nullptr, 2, args, nullptr);
    right = right && RValue_Kind(&result) == VALUE_REAL && result.val == n;
    RValue_Free(&result);
  }
  if (!right || g_ErrorState.errorOccurred) state.SkipWithError("the object did not count the turns");
  state.SetItemsProcessed(state.iterations() * n);
}

// o.inc(1)
void BM_ScriptMethodCall(benchmark::State& state) {
  RunOnObject(state, "push.i 1\nconv.i.v\npush.v arg.0\npush.v arg.0\npush.v -9.inc\ncallv.v 1\npopz.v\n");
}
BENCHMARK(BM_ScriptMethodCall)->Arg(200000);

// o.n = o.n + 1
void BM_ScriptMemberAccess(benchmark::State& state) {
  RunOnObject(state, "push.v arg.0\npush.v -9.n\npush.i 1\nconv.i.v\nadd.v.v 256\npush.v arg.0\npop.v.v -9.n\n");
}
BENCHMARK(BM_ScriptMemberAccess)->Arg(1000000);

// s = ""; for (i = 0; i < n; i = i + 1) s = s + "x"; the text must come
// out n characters long.
void BM_ScriptStringConcat(benchmark::State& state) {
  Runtime rt;
  std::string error;
  CCode* build = rt.Assemble("push.s \"\"\nconv.s.v\npop.v.v local.s\n" +
                                 Loop("push.v local.s\npush.s \"x\"\nconv.s.v\nadd.v.v 256\npop.v.v local.s\n",
                                      "push.v local.s\n"),
                             &error);
  if (!build) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int32_t n = int32_t(state.range(0));
  bool right = true;
  for (auto _ : state) {
    RValue args[2] = {JS_Unset(), RValue_Real(n)};
    RValue result;
    RValue_SetUndefined(&result);
    VM_Execute(build, nullptr, nullptr, &result, nullptr, 2, args, nullptr);
    const char* text = RValue_GetString(&result);
    right = right && text && std::strlen(text) == size_t(n);
    RValue_Free(&result);
  }
  if (!right || g_ErrorState.errorOccurred) state.SkipWithError("the text did not come out n characters long");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ScriptStringConcat)->Arg(25000)->Arg(400000)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
