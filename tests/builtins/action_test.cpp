/*
 * Tests the action_* built-ins through the BuiltinsTest fixture. Each built-in is called by name
 * with the helpers Real, Text and Call, and results are checked either in the returned value or in
 * shared global state: g_RunnerVars, the g_pPerformInheritedEvent hook and the recording world
 * behind g_InstanceWorld. The tests that change score, lives or health write fixed values back at
 * their end, and the inherited-event hook is set back to null right after its one call, so later
 * tests do not see leftovers.
 */
#include <gmock/gmock.h>

#include <string>

#include "builtins/builtins.h"
#include "object/code_main.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"
#include "object/world_iface.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

using ActionBuiltins = BuiltinsTest;

// The argument comes back with its own kind. An int32 3 is still VALUE_INT32, so no conversion to
// a real takes place.
TEST_F(ActionBuiltins, ActionIfReturnsTheValueItself) {
  EXPECT_EQ(Real("action_if", {Num(5)}), 5);
  EXPECT_EQ(Real("action_if", {Num(0.5)}), 0.5);
  EXPECT_EQ(Text("action_if", {Str("yes")}), "yes");
  EXPECT_EQ(Call("action_if", {RValue_Int32(3)}).kind, uint32_t(VALUE_INT32));
}

// The operation codes read from the cases: 0 is equal within the epsilon, 1 is a < b, 2 is a > b,
// 3 is a <= b and 4 is a >= b. Code 7 acts as equal here. The first two cases place the epsilon in
// effect between 5e-11 and 2e-10.
TEST_F(ActionBuiltins, ActionIfVariableComparesWithTheEpsilon) {
  struct Case {
    double a, b;
    double operation;
    double expected;
  } cases[] = {{1, 1 + 5e-11, 0, 1}, {1, 1 + 2e-10, 0, 0}, {1, 1, 7, 1}, {1, 2, 7, 0},
               {1, 2, 1, 1},         {2, 1, 1, 0},         {2, 1, 2, 1}, {1, 1, 2, 0},
               {1, 1, 3, 1},         {2, 1, 3, 0},         {1, 1, 4, 1}, {1, 2, 4, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Real("action_if_variable", {Num(c.a), Num(c.b), Num(c.operation)}), c.expected)
        << c.a << " op " << c.operation << " " << c.b;
  }
  // Strings compare as text, so "abc" is smaller than "abd" under operation 1.
  EXPECT_EQ(Real("action_if_variable", {Str("abc"), Str("abc"), Num(0)}), 1);
  EXPECT_EQ(Real("action_if_variable", {Str("abc"), Str("abd"), Num(1)}), 1);
  // With the epsilon at 0.5, 1 and 1.4 differ by only 0.4, so operation 0 treats them as equal.
  Call("math_set_epsilon", {Num(0.5)});
  EXPECT_EQ(Real("action_if_variable", {Num(1), Num(1.4), Num(0)}), 1);
}

// This record holds the number of calls and the instance pointers from the most recent call to
// RecordInherited, so the test can see what action_inherited passed on.
struct InheritedCall {
  int calls = 0;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
} g_inherited;

void RecordInherited(CInstance* self, CInstance* other) {
  ++g_inherited.calls;
  g_inherited.self = self;
  g_inherited.other = other;
}

TEST_F(ActionBuiltins, ActionInheritedRunsTheParentEventForTheSameInstances) {
  // No hook is installed yet, so the call only yields undefined.
  EXPECT_EQ(Call("action_inherited").kind, uint32_t(VALUE_UNDEFINED)) << "nothing to run without a world";
  g_pPerformInheritedEvent = RecordInherited;
  // RecordInherited only stores these pointers and never follows them, so fixed addresses can
  // serve as two distinct markers.
  auto* self = reinterpret_cast<CInstance*>(0x1000);
  auto* other = reinterpret_cast<CInstance*>(0x2000);
  int32_t id = -1;
  // Builtin_Call is used directly so that a chosen self and other reach the hook. The id comes
  // from the function registry by name.
  ASSERT_TRUE(Function_FindId("action_inherited", &id));
  Builtin_Call(self, other, &result, 0, id, nullptr);
  // The hook is cleared straight after the call, before any check, so later tests run without it.
  g_pPerformInheritedEvent = nullptr;
  EXPECT_EQ(g_inherited.calls, 1);
  EXPECT_EQ(g_inherited.self, self);
  EXPECT_EQ(g_inherited.other, other);
  EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
}

// The set actions replace the value, or add to it in relative mode.
TEST_F(ActionBuiltins, SetActionsReplaceOrAddByTheRelativeFlag) {
  // Starting values for the trace. Absolute score 7.9 stores 7, so it is truncated. Relative +5
  // gives 12. Relative life +2 gives 5, and absolute 4 gives 4. Relative health -0.5 gives 49.5,
  // which is not truncated. Absolute 80 gives 80.
  g_RunnerVars.score = 10;
  g_RunnerVars.lives = 3;
  g_RunnerVars.health = 50;
  const struct {
    const char* action;
    bool relative;
    double argument;
    double score, lives, health;
  } steps[] = {
      {"action_set_score", false, 7.9, 7, 3, 50},  {"action_set_score", true, 5, 12, 3, 50},
      {"action_set_life", true, 2, 12, 5, 50},     {"action_set_life", false, 4, 12, 4, 50},
      {"action_set_health", true, -0.5, 12, 4, 49.5}, {"action_set_health", false, 80, 12, 4, 80},
  };
  for (const auto& st : steps) {
    // The relative flag is set before every step and shows up in argumentRelative as 0 or 1.
    Call("action_set_relative", {Num(st.relative ? 1 : 0)});
    EXPECT_EQ(g_RunnerVars.argumentRelative, st.relative ? 1 : 0);
    Call(st.action, {Num(st.argument)});
    EXPECT_EQ(g_RunnerVars.score, st.score) << st.action;
    EXPECT_EQ(g_RunnerVars.lives, st.lives) << st.action;
    EXPECT_EQ(g_RunnerVars.health, st.health) << st.action;
  }
  // Relative mode is switched off again so the compare calls and later tests start from absolute
  // mode.
  Call("action_set_relative", {Num(0)});
  // 1 smaller, 2 larger, anything else equal.
  EXPECT_EQ(Real("action_if_score", {Num(13), Num(1)}), 1);
  // The score is 12 here: 13 with mode 1 is true because 12 < 13, and 12 with mode 2 is false
  // because 12 is not > 12.
  EXPECT_EQ(Real("action_if_score", {Num(12), Num(2)}), 0);
  EXPECT_EQ(Real("action_if_life", {Num(4), Num(0)}), 1);
  // Health is 80 after the last step, and 80 is larger than 79.5.
  EXPECT_EQ(Real("action_if_health", {Num(79.5), Num(2)}), 1);
  // Runner values go back to these fixed values for the tests that follow.
  g_RunnerVars.score = 0;
  g_RunnerVars.lives = -1;
  g_RunnerVars.health = 100;
}

// The no-more events go to every instance only as the value crosses the line.
TEST_F(ActionBuiltins, NoMoreLivesAndHealthOnTheTransitionOnly) {
  // SimpleWorld installs a recording world as g_InstanceWorld. It counts the events it performs
  // and keeps the type and subtype of the last one.
  SimpleInstanceWorld* world = SimpleWorld();
  ASSERT_EQ(g_InstanceWorld, world);
  g_RunnerVars.lives = 3;
  g_RunnerVars.health = 10;
  const struct {
    const char* action;
    double argument;
    int32_t events;   // calls so far
    int32_t subtype;  // of the last one
  } steps[] = {
      {"action_set_life", 0, 1, 6},   {"action_set_life", 0, 1, 6},  {"action_set_life", -2, 1, 6},
      {"action_set_life", 1, 1, 6},   {"action_set_life", 0, 2, 6},  {"action_set_health", 0.5, 2, 6},
      {"action_set_health", 0, 3, 9}, {"action_set_health", -5, 3, 9},
  };
  // Counts are taken relative to the calls made before the loop. Trace for lives starting at 3: 0
  // fires event 1. 0 again and -2 fire nothing, since the value is already at or below zero. 1 and
  // then 0 fire event 2. Health goes 10 to 0.5 with no event, then 0 fires event 3 with subtype 9,
  // and -5 fires nothing.
  const int32_t base = world->performEventCalls;
  for (const auto& st : steps) {
    Call(st.action, {Num(st.argument)});
    EXPECT_EQ(world->performEventCalls - base, st.events) << st.action << " " << st.argument;
    // The first step already fires, so lastEventType is set for every step, and it stays 7 for
    // both lives and health.
    EXPECT_EQ(world->lastEventType, 7);
    EXPECT_EQ(world->lastEventSubtype, st.subtype);
  }
  g_RunnerVars.lives = -1;
  g_RunnerVars.health = 100;
}

}  // namespace
