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
  // Ids inside a family are fixed by its table; families land in start-up
  // order, so each one's ids are checked from its own first name.
  // Mathematics: numbers (62), then types and arrays (32), then strings (23).
  const int32_t math = IdOf("random");
  EXPECT_EQ(IdOf("choose") - math, 9);
  EXPECT_EQ(IdOf("abs") - math, 10);
  EXPECT_EQ(IdOf("sin") - math, 26);
  EXPECT_EQ(IdOf("min") - math, 40);
  EXPECT_EQ(IdOf("point_distance") - math, 48);
  EXPECT_EQ(IdOf("math_get_epsilon") - math, 61);
  EXPECT_EQ(IdOf("is_real") - math, 62);
  EXPECT_EQ(IdOf("array_length_1d") - math, 74);
  EXPECT_EQ(IdOf("real") - math, 88);
  EXPECT_EQ(IdOf("string_format") - math, 93);
  EXPECT_EQ(IdOf("string_length") - math, 94);
  EXPECT_EQ(IdOf("ord") - math, 116);
  // Then the graphics family (drawing state, sprite drawing, surfaces),
  // the action library, the resource family, the interaction family's
  // input built-ins (43), the 3D family (103 built-ins in legacy mode),
  // the particle family (64), then the miscellaneous family's dates.
  const int32_t action = IdOf("action_if");
  EXPECT_LT(IdOf("ord"), IdOf("draw_set_colour"));
  EXPECT_LT(IdOf("draw_set_colour"), IdOf("draw_sprite"));
  EXPECT_LT(IdOf("draw_sprite"), IdOf("surface_create"));
  EXPECT_LT(IdOf("surface_create"), action);
  EXPECT_EQ(IdOf("action_inherited") - action, 2);
  // The file family (73) sits between the action library (its last action
  // the health test so far) and the resources.
  const int32_t file = IdOf("file_bin_open");
  EXPECT_LT(IdOf("action_inherited"), IdOf("action_if_health"));
  EXPECT_EQ(file, IdOf("action_if_health") + 1);
  EXPECT_EQ(IdOf("json_encode") - file, 69);
  EXPECT_EQ(IdOf("load_csv") - file, 72);
  EXPECT_EQ(IdOf("sprite_exists"), IdOf("load_csv") + 1);
  EXPECT_LT(IdOf("sprite_exists"), IdOf("background_exists"));
  const int32_t input = IdOf("keyboard_check");
  EXPECT_LT(IdOf("background_delete"), input);
  EXPECT_EQ(IdOf("F_GPIO_Set_Function") - input, 42);
  const int32_t d3d = IdOf("d3d_start");
  EXPECT_EQ(d3d, IdOf("F_GPIO_Set_Function") + 1);
  EXPECT_EQ(IdOf("d3d_transform_set_identity") - d3d, 34);
  EXPECT_EQ(IdOf("d3d_model_create") - d3d, 54);
  EXPECT_EQ(IdOf("d3d_model_floor") - d3d, 81);
  EXPECT_EQ(IdOf("d3d_light_define_ambient") - d3d, 82);
  EXPECT_EQ(IdOf("d3d_set_lighting") - d3d, 86);
  EXPECT_EQ(IdOf("draw_enable_alphablend") - d3d, 88);
  EXPECT_EQ(IdOf("matrix_get") - d3d, 89);
  EXPECT_EQ(IdOf("draw_flush") - d3d, 102);
  const int32_t particle = IdOf("part_type_create");
  EXPECT_EQ(particle, IdOf("draw_flush") + 1);
  EXPECT_EQ(IdOf("effect_clear") - particle, 63);
  const int32_t date = IdOf("date_current_datetime");
  EXPECT_EQ(date, IdOf("effect_clear") + 1);
  EXPECT_EQ(IdOf("date_get_timezone") - date, 48);
  // The buffer family follows (37 built-ins), then the vertex buffers (23),
  // then the cameras (33) and the view built-ins (14).
  const int32_t buffer = IdOf("buffer_create");
  EXPECT_LT(IdOf("date_get_timezone"), buffer);
  EXPECT_EQ(IdOf("buffer_save_async") - buffer, 12);
  EXPECT_EQ(IdOf("vertex_create_buffer") - buffer, 37);
  EXPECT_EQ(IdOf("vertex_create_buffer_from_buffer_ext") - buffer, 59);
  EXPECT_EQ(IdOf("camera_create") - buffer, 60);
  EXPECT_EQ(IdOf("camera_get_view_target") - buffer, 92);
  EXPECT_EQ(IdOf("view_get_visible") - buffer, 93);
  EXPECT_EQ(IdOf("view_set_camera") - buffer, 106);
  // The vertex formats come right after the shaders.
  EXPECT_EQ(IdOf("vertex_format_begin"), IdOf("texture_get_texel_height") + 1);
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
  const int32_t first = Function_Count();
  const int32_t ord = IdOf("ord");
  InitMVLFunctions();
  EXPECT_EQ(Function_Count(), 2 * first);
  EXPECT_EQ(IdOf("ord"), ord);
}

}  // namespace
