#include <gmock/gmock.h>

#include <string>

#include "builtins/builtins.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

using ActionBuiltins = BuiltinsTest;

TEST_F(ActionBuiltins, ActionIfReturnsTheValueItself) {
  EXPECT_EQ(Real("action_if", {Num(5)}), 5);
  EXPECT_EQ(Real("action_if", {Num(0.5)}), 0.5);
  EXPECT_EQ(Text("action_if", {Str("yes")}), "yes");
  EXPECT_EQ(Call("action_if", {RValue_Int32(3)}).kind, uint32_t(VALUE_INT32));
}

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
  EXPECT_EQ(Real("action_if_variable", {Str("abc"), Str("abc"), Num(0)}), 1);
  EXPECT_EQ(Real("action_if_variable", {Str("abc"), Str("abd"), Num(1)}), 1);
  Call("math_set_epsilon", {Num(0.5)});
  EXPECT_EQ(Real("action_if_variable", {Num(1), Num(1.4), Num(0)}), 1);
}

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
  EXPECT_EQ(Call("action_inherited").kind, uint32_t(VALUE_UNDEFINED)) << "nothing to run without a world";
  g_pPerformInheritedEvent = RecordInherited;
  auto* self = reinterpret_cast<CInstance*>(0x1000);
  auto* other = reinterpret_cast<CInstance*>(0x2000);
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId("action_inherited", &id));
  Builtin_Call(self, other, &result, 0, id, nullptr);
  g_pPerformInheritedEvent = nullptr;
  EXPECT_EQ(g_inherited.calls, 1);
  EXPECT_EQ(g_inherited.self, self);
  EXPECT_EQ(g_inherited.other, other);
  EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
}

}  // namespace
