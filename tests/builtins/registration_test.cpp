#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "object/function_registry.h"
#include "tests/builtins/builtins_fixture.h"

using ::testing::HasSubstr;

namespace {

using Registration = BuiltinsTest;

int32_t IdOf(const char* name) {
  int32_t id = -1;
  Function_FindId(name, &id);
  return id;
}

TEST_F(Registration, FamiliesTakeTheirIdsInStartUpOrder) {
  // Mathematics first: numbers (62), then types and arrays (32), then strings (23).
  EXPECT_EQ(IdOf("random"), 0);
  EXPECT_EQ(IdOf("choose"), 9);
  EXPECT_EQ(IdOf("abs"), 10);
  EXPECT_EQ(IdOf("sin"), 26);
  EXPECT_EQ(IdOf("min"), 40);
  EXPECT_EQ(IdOf("point_distance"), 48);
  EXPECT_EQ(IdOf("math_get_epsilon"), 61);
  EXPECT_EQ(IdOf("is_real"), 62);
  EXPECT_EQ(IdOf("array_length_1d"), 74);
  EXPECT_EQ(IdOf("real"), 88);
  EXPECT_EQ(IdOf("string_format"), 93);
  EXPECT_EQ(IdOf("string_length"), 94);
  EXPECT_EQ(IdOf("ord"), 116);
  // Then the graphics family (drawing state first), the action library, the
  // interaction family's input built-ins, the miscellaneous family's dates,
  // the buffers and the views. Families still to come land between these, so
  // only their order is fixed here.
  EXPECT_EQ(IdOf("draw_set_colour"), 117);
  const char* order[] = {"draw_set_colour",  "draw_sprite",           "surface_create",    "action_if",
                         "action_inherited", "keyboard_check",        "F_GPIO_Set_Function", "date_current_datetime",
                         "date_get_timezone", "buffer_create",        "view_get_visible"};
  for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
    EXPECT_LT(IdOf(order[i - 1]), IdOf(order[i])) << order[i - 1] << " before " << order[i];
  EXPECT_EQ(IdOf("action_inherited") - IdOf("action_if"), 2);
  EXPECT_EQ(IdOf("F_GPIO_Set_Function") - IdOf("keyboard_check"), 42);
  EXPECT_EQ(IdOf("view_get_visible") - IdOf("buffer_create"), 32);
}

TEST_F(Registration, ArgumentCountsAndAliases) {
  struct Case {
    const char* name;
    int32_t argc;
  } cases[] = {{"choose", -1}, {"min", -1}, {"min3", 3}, {"array_create", -1}, {"array_copy", 5},
               {"string_copy", 3}, {"date_create_datetime", 6}, {"action_if_variable", 3}, {"random_get_seed", 0}};
  for (const Case& c : cases) {
    BuiltinFunction* record = Function_Record(IdOf(c.name));
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->argc, c.argc) << c.name;
  }
  // Spelling twins are distinct records sharing one handler.
  const char* twins[][2] = {{"dot_product_normalised", "dot_product_normalized"},
                            {"dot_product_3d_normalised", "dot_product_3d_normalized"},
                            {"randomize", "randomise"},
                            {"min", "min3"},
                            {"date_current_datetime", "date_current_time"}};
  for (auto& pair : twins) {
    EXPECT_NE(IdOf(pair[0]), IdOf(pair[1]));
    EXPECT_EQ(Function_Handler(IdOf(pair[0])), Function_Handler(IdOf(pair[1]))) << pair[0];
  }
}

TEST_F(Registration, ABuiltinThatWritesNothingLeavesUndefinedAndReleasesTheOldResult) {
  RValue_SetString(&result, "held before the call");
  const RValue& r = Call("math_set_epsilon", {Num(0.5)});
  EXPECT_EQ(r.kind, uint32_t(VALUE_UNDEFINED));
  Call("array_set", {Num(1), Num(0), Num(2)});  // reports, writes nothing
  EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
  TakeError();
}

TEST_F(Registration, GettersConvertNumericTextByTheScriptGrammar) {
  EXPECT_EQ(Real("abs", {Str(" -12.5 ")}), 12.5);
  EXPECT_EQ(Real("abs", {Str("0x1F")}), 31);
  EXPECT_EQ(Real("sqr", {Str("1d1")}), 100);
  // NaN and the infinities reach a real parameter as 0.
  EXPECT_EQ(Real("abs", {Str("abc")}), 0);
  EXPECT_EQ(Real("abs", {Str("Infinity")}), 0);
  EXPECT_EQ(Real("abs", {Num(INFINITY)}), 0);
  EXPECT_EQ(Real("string_length", {Str("abc")}), 3);
  EXPECT_EQ(Text("string_copy", {Str("hello"), Str("2"), Str("3")}), "ell");
  EXPECT_EQ(TakeError(), "");
}

TEST_F(Registration, RefusedKindsNameTheBuiltinTheArgumentAndTheKind) {
  RValue undefined;
  RValue_SetUndefined(&undefined);
  Call("sin", {Str("1")});
  EXPECT_THAT(TakeError(), HasSubstr("sin argument 1 incorrect type (string) expecting a Number (KWGF)"));
  Call("point_direction", {Num(0), Num(0), Num(1), undefined});
  EXPECT_THAT(TakeError(), HasSubstr("point_direction argument 4 incorrect type (undefined) expecting a Number (KWGF)"));
  Call("abs", {undefined});
  EXPECT_THAT(TakeError(), HasSubstr("abs argument 1 incorrect type (undefined) expecting a Number (KWGR)"));
  Call("string_copy", {Str("abc"), undefined, Num(1)});
  EXPECT_THAT(TakeError(), HasSubstr("string_copy argument 2 incorrect type (undefined) expecting a Number (KWGI32)"));
  Call("string_length", {undefined});
  EXPECT_THAT(TakeError(), HasSubstr("string_length argument 1 incorrect type (undefined) expecting a String (KWGS)"));
  EXPECT_EQ(Real("string_length", {undefined}), 0) << "a refused text reads as empty";
  TakeError();
}

TEST_F(Registration, WrongArgumentCountIsABareReport) {
  Builtin_ReportArgumentCount("layer_get_depth");
  EXPECT_EQ(TakeError(), "layer_get_depth() - wrong number of arguments") << "no frame around the text";
  EXPECT_FALSE(g_ErrorState.fatalShown);
}

TEST_F(Registration, RegisteringAgainKeepsTheFirstIds) {
  // Registering twice appends a second set: lookups keep finding the first.
  const int32_t once = Function_Count();
  InitMVLFunctions();
  EXPECT_EQ(Function_Count(), 2 * once);
  EXPECT_EQ(IdOf("ord"), 116);
}

}  // namespace
