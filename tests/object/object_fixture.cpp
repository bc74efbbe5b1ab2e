/*
 * Builds the world and the small compiled game shared by the object tests. SetUp resets the error
 * state, fills SimpleWorld with four objects and one sprite, registers built-in variables, test
 * built-ins, scripts and variables, then binds a descriptor whose name references receive ids that
 * are copied into g_Bound. The functions in kTable act as the compiled game: they push
 * ScriptFrameScope frames, call each other through Script_Perform and With_Begin, and record what
 * they see in g_Trace. TearDown deletes the spawned instances, frees the tables and checks that
 * every frame pushed was popped.
 */
#include "tests/object/object_fixture.h"

#include "core/console.h"
#include "core/value_arith.h"
#include "core/value_convert.h"
#include "object/game_descriptor.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/compiled_binding.h"
#include "object/function_registry.h"
#include "object/scripts.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/world_iface.h"

BoundIds g_Bound;
FixtureTrace g_Trace;

namespace {

// Its address becomes the descriptor's frame-chain head, and TearDown expects it null again.
ScriptFrame* s_gameFrameChain = nullptr;

// A missing argument counts as 0, so scr_sum with no arguments returns 0.
double ArgReal(RValue** argv, int32_t argc, int32_t n) { return n < argc ? RValue_ToReal(argv[n]) : 0.0; }

double ReadBuiltin(CInstance* self, int32_t id) {
  Val v;
  Variable_GetDirect(self, id, ARRAY_INDEX_NONE, v.p());
  // -999 stands for any non-real read.
  return v.kind() == VALUE_REAL ? v.real() : -999.0;
}

// ---- the compiled game ----

RValue* scr_sum(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** argv) {
  ScriptFrameScope frame("mvl_Script_scr_sum");
  g_Trace.lastArgc = argc;
  // The result is released before it is set, so a string it held is not leaked.
  RValue_Release(result);
  RValue_SetReal(result, ArgReal(argv, argc, 0) + ArgReal(argv, argc, 1));
  return result;
}

RValue* scr_inner(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  ScriptFrameScope frame("mvl_Script_scr_inner");
  // Records argument_count as seen inside the inner call.
  g_Trace.innerCounts.push_back(int32_t(ReadBuiltin(self, g_Bound.argumentCount)));
  return result;
}

RValue* scr_outer(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
  ScriptFrameScope frame("mvl_Script_scr_outer");
  // argument0 is read before and after the inner call, so the trace shows whether the outer
  // arguments were restored.
  g_Trace.outerSeen.push_back(ReadBuiltin(self, g_Bound.argument0));
  RValue innerArgs[1] = {RValue_Real(10)};
  ScriptArgs args{1, innerArgs};
  Val r;
  Script_Perform(CODE_SCRIPT_INNER, self, other, 1, r.p(), &args);
  g_Trace.outerSeen.push_back(ReadBuiltin(self, g_Bound.argument0));
  g_Trace.outerSeen.push_back(ReadBuiltin(self, g_Bound.argumentCount));
  return result;
}

RValue* scr_stack(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
  ScriptFrameScope frame("mvl_Script_scr_stack");
  frame.Line(6);
  // The call stack is written into g_Trace.callstack, which SetUp empties and TearDown releases.
  Builtin_Call(self, other, &g_Trace.callstack, 0, g_Bound.fnCallstack, nullptr);
  return result;
}

RValue* scr_show_debug_message(CInstance*, CInstance*, RValue* result, int32_t, RValue**) { return result; }

void ev_parent_step(CInstance* self, CInstance* other) {
  ScriptFrameScope frame("mvl_Object_o_parent_Step_0");
  frame.Line(2);
  Val r;
  Script_Perform(CODE_SCRIPT_STACK, self, other, 0, r.p(), nullptr);
}

void ev_with_all(CInstance* self, CInstance* other) {
  ScriptFrameScope frame("mvl_Object_o_other_Step_0");
  WithIterator it;
  // -3 is the target the with-all test uses; With_End runs whether or not anything was visited.
  if (With_Begin(&it, &self, &other, -3) > 0) {
    do {
      g_Trace.visited.push_back(self->id);
    } while (With_Next(&it, &self));
  }
  With_End(&it, &self, &other);
}

// Casts each function, whatever its signature, to the single entry-point type the table holds.
template <typename F>
CompiledEntryPoint Entry(F f) {
  return reinterpret_cast<CompiledEntryPoint>(f);
}

// The final entry has no function; code that selects it executes as an empty event.
const CompiledFunctionEntry kTable[CODE_COUNT] = {
    {"mvl_Script_scr_sum", Entry(scr_sum)},
    {"mvl_Script_scr_outer", Entry(scr_outer)},
    {"mvl_Script_scr_inner", Entry(scr_inner)},
    {"mvl_Script_scr_stack", Entry(scr_stack)},
    {"mvl_Script_show_debug_message", Entry(scr_show_debug_message)},
    {"mvl_Object_o_parent_Step_0", Entry(ev_parent_step)},
    {"mvl_Object_o_other_Step_0", Entry(ev_with_all)},
    {"mvl_Object_o_empty_Step_0", nullptr},
};

// ---- test built-ins ----

void F_TestAdd(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Sums every argument given, so argc alone decides how many are used.
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) sum += RValue_ToReal(&args[i]);
  RValue_SetReal(result, sum);
}
void F_TestLast(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // With no arguments the result is -1.
  RValue_SetReal(result, argc > 0 ? RValue_ToReal(&args[argc - 1]) : -1.0);
}
void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int32_t, RValue*) { ++g_Trace.showDebugCalls; }

// Installed as the room-change hook so errors during tests do not change the room.
void NoRoomChange(int32_t) {}

}  // namespace

void ObjectTest::SetUp() {
  g_ConsoleSettings.headless = true;
  ErrorState_Reset();
  g_ErrorState.exitGamePending = true;  // KWError returns instead of ending the process
  g_ErrorHooks.setNewRoom = NoRoomChange;

  SimpleWorld()->Reset();
  g_InstanceWorld = SimpleWorld();
  // O_CHILD names O_PARENT as its parent, which makes a with over O_PARENT visit both.
  SimpleWorld()->AddObject({O_PARENT, -1, kSpriteBlock, -1, 10.0f, OBJECT_DEF_VISIBLE, "o_parent"});
  SimpleWorld()->AddObject({O_CHILD, O_PARENT, -1, -1, 5.0f, OBJECT_DEF_SOLID | OBJECT_DEF_VISIBLE, "o_child"});
  SimpleWorld()->AddObject({O_OTHER, -1, -1, -1, 0.0f, OBJECT_DEF_VISIBLE, "o_other"});
  SimpleWorld()->AddObject({O_EMPTY, -1, -1, -1, 0.0f, 0, "o_empty"});
  // The sprite has 3 frames, 32 by 16, with origin (8, 4).
  SimpleWorld()->AddSprite(kSpriteBlock, {3, 32, 16, 8, 4});
  SimpleWorld()->SetRoom(true);

  BuiltinVariables_Init();
  // Functions are freed first so each test adds them again in the same order, with the same ids.
  Function_Free();
  Function_Add("test_add", F_TestAdd, -1, false);
  Function_Add("debug_get_callstack", F_DebugGetCallstack, 0, false);
  Function_Add("test_last", F_TestLast, -1, false);
  Function_Add("show_debug_message", F_ShowDebugMessage, 1, false);

  const char* scriptNames[] = {"scr_sum", "scr_outer", "scr_inner", "scr_stack", "show_debug_message"};
  const int32_t scriptCodes[] = {CODE_SCRIPT_SUM, CODE_SCRIPT_OUTER, CODE_SCRIPT_INNER, CODE_SCRIPT_STACK,
                                 CODE_SCRIPT_HIDE};
  // show_debug_message is also a script name here, mapped to CODE_SCRIPT_HIDE.
  Script_SetTable(5, scriptNames, scriptCodes);

  // The counts 4 and 8 match the descriptor's global and instance variable counts set below.
  Variable_Init(4, 8);
  Variable_Register("hp", -1, kSlotHp);
  Variable_Register("name", -1, kSlotName);
  Variable_Register("total", -5, kGlobalTotal);

  // Static so the descriptor's reference arrays stay valid after SetUp; each id starts at -1 until
  // binding fills it, and nullptr ends each array.
  static CodeNameRef vx{"x", -1}, vy{"y", -1}, vhp{"hp", -1}, vname{"name", -1}, vcount{"argument_count", -1},
      varg0{"argument0", -1}, varg1{"argument1", -1}, varg3{"argument3", -1};
  static CodeNameRef* variableRefs[] = {&vx, &vy, &vhp, &vname, &vcount, &varg0, &varg1, &varg3, nullptr};
  static CodeNameRef fadd{"test_add", -1}, fstack{"debug_get_callstack", -1}, flast{"test_last", -1},
      fshow{"show_debug_message", -1}, fmissing{"no_such_function", -1}, fscript{"scr_sum", -1};
  static CodeNameRef* functionRefs[] = {&fadd, &fstack, &flast, &fshow, &fmissing, &fscript, nullptr};
  CompiledGameDescriptor d{};
  d.global_variable_count = 4;
  d.instance_variable_count = 8;
  d.compiled_function_count = CODE_COUNT;
  d.variable_refs = variableRefs;
  d.function_refs = functionRefs;
  d.function_table = kTable;
  d.frame_chain_head = &s_gameFrameChain;
  Code_BindDescriptor(&d);
  ASSERT_TRUE(Script_Prepare(nullptr, 0));
  // The order must match BoundIds' members, since this is aggregate initialisation.
  g_Bound = {vx.id,    vy.id,     vhp.id,  vcount.id, varg0.id,    varg1.id,   varg3.id,
             vname.id, fadd.id,   fstack.id, flast.id, fshow.id, fmissing.id, fscript.id};
  TakeError();  // the unresolved reference is reported at binding

  g_Trace.visited.clear();
  g_Trace.innerCounts.clear();
  g_Trace.outerSeen.clear();
  g_Trace.showDebugCalls = 0;
  g_Trace.lastArgc = -1;
  RValue_SetUndefined(&g_Trace.callstack);
  // Instance ids start at 100001 in every test.
  nextId = 100001;
}

void ObjectTest::TearDown() {
  // Each instance leaves the room before it is deleted, so the room holds no dangling pointer.
  for (CInstance* i : spawned) {
    SimpleWorld()->RemoveFromRoom(i);
    delete i;
  }
  spawned.clear();
  InstanceIdMap_Clear();
  // These lists may point at the instances just deleted, so they are emptied.
  g_ChangedObjectList.count = 0;
  g_ActivationList.count = 0;
  g_DepthChangedList.count = 0;
  RValue_Release(&g_Trace.callstack);
  GlobalObject_Free();
  Script_Free();
  Code_Free();
  CurrentArguments = {0, nullptr};
  ErrorState_Reset();
  EXPECT_EQ(s_gameFrameChain, nullptr) << "every frame pushed was popped";
}

CInstance* ObjectTest::Spawn(int32_t objectIndex, float x, float y) {
  auto* i = new CInstance(x, y, nextId++, objectIndex, true);
  SimpleWorld()->AddToRoom(i);
  spawned.push_back(i);
  return i;
}

std::string ObjectTest::TakeError() {
  std::string text = ErrorState_LastError();
  // The stored message is released and the error flags cleared, so the next error is reported on
  // its own.
  RefString_ReleaseChecked(g_ErrorState.lastError);
  g_ErrorState.lastError = nullptr;
  g_ErrorState.fatalShown = false;
  g_ErrorState.errorOccurred = false;
  return text;
}
