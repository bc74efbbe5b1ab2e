/*
 * Tests the code layer that runs compiled functions: Builtin_Call dispatch by id, the with
 * iterator, call frames from ScriptFrameScope, argument passing with Script_Perform, and the code
 * records made by Code_Add. The fixture binds a small compiled table, so CODE_* values select
 * functions defined in object_fixture.cpp, and g_Trace records what those functions saw. A with
 * loop always runs as With_Begin, then With_Next until it returns false, then With_End, which puts
 * self and other back even when nothing was visited.
 */
#include <gmock/gmock.h>

#include <string>

#include "core/value_convert.h"
#include "object/game_descriptor.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/object_modes.h"
#include "object/scripts.h"
#include "object/world_iface.h"
#include "tests/object/object_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class CodeTest : public ObjectTest {
 protected:
  // Renders one array element as text so call-stack arrays can be compared as strings; a missing
  // element or a value that is neither real nor string gets a marker.
  std::string Cell(const RValue* array, int32_t i) {
    const RValue* v = Array_ElementPtr(array, i);
    if (!v) return "<missing>";
    if (RValue_Kind(v) == VALUE_REAL) return "real " + std::to_string(int(v->val));
    const char* s = RValue_GetString(v);
    return s ? s : "<other>";
  }
};

TEST_F(CodeTest, BuiltinCallPassesArgumentsAndKeepsOwnership) {
  Val a(2), b(3), text("kept"), result("old");
  RValue* args[] = {a.p(), b.p(), text.p()};
  // argc 2 passes only the first two arguments, so the sum is 2 + 3 = 5 and the old string result
  // is replaced by a real.
  Builtin_Call(nullptr, nullptr, result.p(), 2, g_Bound.fnAdd, args);
  EXPECT_EQ(result.kind(), VALUE_REAL);
  EXPECT_EQ(result.real(), 5);
  // test_last reads the third argument; the string's count stays 1 because the arguments are
  // copied without taking references.
  Builtin_Call(nullptr, nullptr, result.p(), 3, g_Bound.fnLast, args);
  EXPECT_EQ(text.v.pRefString->refCount, 1) << "arguments are copied bit for bit";
  EXPECT_EQ(g_CurrentBuiltin, nullptr) << "the current built-in is restored";
}

TEST_F(CodeTest, BuiltinCallWithABadIdIsReported) {
  Val result(7);
  // -1, one past the last function id and 100000 + CODE_SCRIPT_SUM are all rejected: the result
  // becomes undefined and the error names the id.
  for (int32_t id : {-1, Function_Count(), 100000 + CODE_SCRIPT_SUM}) {
    Builtin_Call(nullptr, nullptr, result.p(), 0, id, nullptr);
    EXPECT_EQ(result.kind(), VALUE_UNDEFINED);
    EXPECT_THAT(TakeError(), HasSubstr("Calling an unknown built-in function (id " + std::to_string(id) + ")"));
  }
  // no_such_function was never added in SetUp, so binding left its reference at -1.
  EXPECT_EQ(g_Bound.fnMissing, -1) << "an unresolved reference keeps -1";
}

TEST_F(CodeTest, WithAllVisitsTheRoomListBackwards) {
  CInstance* a = Spawn(O_PARENT);
  CInstance* b = Spawn(O_CHILD);
  CInstance* c = Spawn(O_OTHER);
  CInstance* self = c;
  CInstance* other = nullptr;
  CCode* code = Code_Get(Code_Add(CODE_EVENT_WITH_ALL, 0));
  ASSERT_NE(code, nullptr);
  // The record takes the name of the compiled function entry that CODE_EVENT_WITH_ALL selects.
  EXPECT_STREQ(code->name, "mvl_Object_o_other_Step_0");
  EXPECT_TRUE(Code_Execute(self, other, code, nullptr, nullptr));
  // The with-all loop walks the room list from the last instance added to the first.
  EXPECT_THAT(g_Trace.visited, ElementsAre(c->id, b->id, a->id));
  g_Trace.visited.clear();
  // A marked instance is skipped by the next with loop.
  b->marked = 1;
  Code_Execute(self, other, code, nullptr, nullptr);
  EXPECT_THAT(g_Trace.visited, ElementsAre(c->id, a->id));
}

TEST_F(CodeTest, WithTargets) {
  CInstance* a = Spawn(O_PARENT);
  CInstance* b = Spawn(O_CHILD);
  CInstance* c = Spawn(O_OTHER);
  struct Case {
    int32_t target;
    int32_t count;
    std::vector<CInstance*> visits;
  } cases[] = {
      {-1, 1, {a}},         // self stays, other becomes self
      {-2, 1, {c}},         // other becomes self
      {O_PARENT, 2, {b, a}},  // the object and its descendants, last gathered first
      {O_CHILD, 1, {b}},
      {O_EMPTY, 0, {}},
      {b->id, 1, {b}},
      {100999, 0, {}},
      {-4, -1, {}},
      {-5, -1, {}},
      {-7, -1, {}},
      {-9, 0, {}},
  };
  // Each case starts with self a and other c. With_Begin returns the number of instances to visit,
  // or -1 for some targets; the loop runs only when that number is positive. O_PARENT visits b and
  // a, because O_CHILD descends from it.
  for (const Case& k : cases) {
    CInstance* self = a;
    CInstance* other = c;
    WithIterator it;
    int32_t n = With_Begin(&it, &self, &other, k.target);
    EXPECT_EQ(n, k.count) << k.target;
    std::vector<CInstance*> visits;
    if (n > 0) {
      EXPECT_EQ(other, k.target == -2 ? a : a) << "other is the former self";
      do visits.push_back(self);
      while (With_Next(&it, &self));
    }
    // With_End runs even when nothing was visited, and the checks below confirm self and other are
    // back to a and c.
    With_End(&it, &self, &other);
    EXPECT_EQ(visits, k.visits) << k.target;
    EXPECT_EQ(self, a);
    EXPECT_EQ(other, c);
  }
  // A destroyed instance is not visited by id.
  b->marked = 1;
  CInstance* self = a;
  CInstance* other = c;
  WithIterator it;
  // A marked instance is not found by its id, so the count is 0.
  EXPECT_EQ(With_Begin(&it, &self, &other, b->id), 0);
  With_End(&it, &self, &other);
  // The room empty: all visits nothing.
  for (CInstance* i : spawned) SimpleWorld()->RemoveFromRoom(i);
  EXPECT_EQ(With_Begin(&it, &self, &other, -3), 0);
  With_End(&it, &self, &other);
  for (CInstance* i : spawned) SimpleWorld()->AddToRoom(i);
}

TEST_F(CodeTest, CallstackFromAScriptCalledFromAnEvent) {
  CInstance* a = Spawn(O_PARENT);
  CCode* code = Code_Get(Code_Add(CODE_EVENT_STEP, 0));
  // The step event calls scr_stack, which calls debug_get_callstack: the array holds one row,
  // innermost frame first. Each cell shows one more than the number passed to Line, 6 as 7 and 2
  // as 3, followed by the real 0 in the last cell.
  Code_Execute(a, a, code, nullptr, nullptr);
  const RValue* stack = &g_Trace.callstack;
  ASSERT_EQ(RValue_Kind(stack), VALUE_ARRAY);
  EXPECT_EQ(stack->pRefArray->rowCount, 1);
  EXPECT_EQ(stack->pRefArray->rows[0].length, 3);
  EXPECT_EQ(Cell(stack, 0), "mvl_Script_scr_stack:7");
  EXPECT_EQ(Cell(stack, 1), "mvl_Object_o_parent_Step_0:3");
  EXPECT_EQ(Cell(stack, 2), "real 0");
}

TEST_F(CodeTest, ErrorReportsCarryTheCallFrames) {
  // The error text lists the frames innermost first, with the numbers passed to Line as they were
  // given.
  ScriptFrameScope event("mvl_Object_o_parent_Step_0");
  event.Line(4);
  {
    ScriptFrameScope script("mvl_Script_scr_sum");
    script.Line(1);
    // KWError returns here because the fixture sets exitGamePending.
    KWError("boom");
  }
  std::string text = TakeError();
  EXPECT_THAT(text, HasSubstr("boom"));
  EXPECT_THAT(text, HasSubstr("called from - mvl_Script_scr_sum (line 1)\ncalled from - mvl_Object_o_parent_Step_0 (line 4)"));
}

TEST_F(CodeTest, NestedScriptsSeeTheirOwnArguments) {
  RValue outerArgs[2] = {RValue_Real(1), RValue_Real(2)};
  ScriptArgs args{2, outerArgs};
  Val result;
  // scr_outer calls scr_inner with a single argument, 10: the inner script counts 1, and the outer
  // one still sees argument0 as 1 before and after, then argument_count 2. Afterwards
  // CurrentArguments is empty again and the outer arguments are left undefined.
  EXPECT_TRUE(Script_Perform(CODE_SCRIPT_OUTER, nullptr, nullptr, 2, result.p(), &args));
  EXPECT_THAT(g_Trace.innerCounts, ElementsAre(1));
  // argument0 before and after the inner call, then argument_count.
  EXPECT_THAT(g_Trace.outerSeen, ElementsAre(1, 1, 2));
  EXPECT_EQ(CurrentArguments.count, 0) << "restored after the run";
  EXPECT_EQ(outerArgs[0].kind, VALUE_UNDEFINED) << "the arguments are consumed";
}

TEST_F(CodeTest, ScriptsReturnTheirResult) {
  RValue values[2] = {RValue_Real(20), RValue_Real(22)};
  ScriptArgs args{2, values};
  Val result;
  // 20 + 22 = 42; with argc 0 and no list, each missing argument counts as 0.
  EXPECT_TRUE(Script_Perform(CODE_SCRIPT_SUM, nullptr, nullptr, 2, result.p(), &args));
  EXPECT_EQ(result.real(), 42);
  EXPECT_EQ(g_Trace.lastArgc, 2);
  EXPECT_TRUE(Script_Perform(CODE_SCRIPT_SUM, nullptr, nullptr, 0, result.p(), nullptr));
  EXPECT_EQ(result.real(), 0);
  EXPECT_EQ(g_Trace.lastArgc, 0);
}

TEST_F(CodeTest, AScriptWithoutItsFunctionIsReported) {
  const char* names[] = {"scr_unwritten", "scr_outside"};
  const int32_t codes[] = {CODE_EVENT_UNWRITTEN, CODE_COUNT};
  // The first script's entry in the compiled table has no function, and CODE_COUNT, 8, lies past
  // the table's 8 entries. Script_Prepare still succeeds but reports the second one, and each call
  // below reports its script and leaves the result at 3.
  Script_SetTable(2, names, codes);
  EXPECT_TRUE(Script_Prepare(nullptr, 0));
  EXPECT_THAT(TakeError(), HasSubstr("No compiled function for code index 8 (the game has 8)"));
  RValue values[1] = {RValue_Real(1)};
  ScriptArgs args{1, values};
  Val result(3);
  EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 1, result.p(), &args));
  EXPECT_THAT(TakeError(), HasSubstr("Script scr_unwritten has no compiled function"));
  EXPECT_EQ(result.real(), 3);
  EXPECT_TRUE(Script_Perform(1, nullptr, nullptr, 0, result.p(), nullptr));
  EXPECT_THAT(TakeError(), HasSubstr("Script scr_outside has no compiled function"));
}

TEST_F(CodeTest, CodeRecords) {
  int32_t first = Code_Add(CODE_EVENT_UNWRITTEN, 0);
  // A second argument of 1 gives a flagged record. Code -1 creates no record, so only two are
  // counted, and Code_Get is null for it and for ids outside the range.
  int32_t flagged = Code_Add(CODE_SCRIPT_SUM, 1);
  int32_t none = Code_Add(-1, 0);
  EXPECT_EQ(Code_Get(first)->kind, CODE_KIND_CODE);
  EXPECT_EQ(Code_Get(flagged)->kind, CODE_KIND_FLAGGED);
  EXPECT_EQ(Code_Get(none), nullptr);
  EXPECT_EQ(Code_Get(Code_Count()), nullptr);
  EXPECT_EQ(Code_Get(-1), nullptr);
  EXPECT_EQ(Code_RecordCount(), 2);
  // An entry whose function is not written yet runs as an empty event.
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, Code_Get(first), nullptr, nullptr));
  EXPECT_TRUE(TakeError().empty());

  // CODE_COUNT + 5 = 13 is past the table: the record gets a null entry and an error when added,
  // and executing it still returns true.
  int32_t outside = Code_Add(CODE_COUNT + 5, 0);
  EXPECT_EQ(Code_Get(outside)->compiledEntry, nullptr);
  EXPECT_THAT(TakeError(), HasSubstr("No compiled function for code index 13"));
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, Code_Get(outside), nullptr, nullptr));

  // "-oldexec": nothing runs.
  g_ObjectModes.codeExecution = false;
  CCode* with = Code_Get(Code_Add(CODE_EVENT_WITH_ALL, 0));
  Spawn(O_OTHER);
  Code_Execute(nullptr, nullptr, with, nullptr, nullptr);
  EXPECT_TRUE(g_Trace.visited.empty());
  g_ObjectModes.codeExecution = true;
}

}  // namespace
