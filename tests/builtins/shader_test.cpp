// The Shaders family through the built-in bridge on the recording device:
// selection and when it draws the pending batch, uniform lookup and the
// setters' register layouts, compile failures, texture stages.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "core/value.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "os/gpu_device.h"
#include "tests/builtins/device_builtins_fixture.h"

namespace {

// The expected indices fit uniforms counted in declaration order across the vertex then the
// fragment source, samplers included: mv_Matrices 0, u_tint 1, _u_tint 2, mv_BaseTexture 3,
// s_extra 4, u_amount 5, u_cells 6. _u_tint is declared after u_tint, so a lookup of u_tint that
// answers 2 shows the underscore name is tried first.
const char kVertexA[] =
    "uniform mat4 mv_Matrices[5];\n"
    "uniform vec4 u_tint;\n"
    "uniform float _u_tint;   // found before u_tint\n"
    "void main() {}\n";
// The samplers take stages in the order declared here: mv_BaseTexture stage 0, s_extra stage 1.
// The highp qualifier and the ivec2 give u_amount and u_cells the float and int setter cases used
// below.
const char kFragmentA[] =
    "uniform sampler2D mv_BaseTexture;\n"
    "uniform sampler2D s_extra;\n"
    "uniform highp float u_amount;\n"
    "uniform ivec2 u_cells;\n"
    "void main() {}\n";
const char kPlain[] = "void main() {}\n";
// The #error line becomes the expected compileError text, with failingStage 1 for the fragment
// stage.
const char kBroken[] = "void main() {}\n#error broken here\n";

// The entry keeps the given source pointers. Every caller here passes string literals or member
// strings that outlive the loaded table.
ShaderEntry Entry(const char* name, const char* vs, const char* fs) {
  ShaderEntry e;
  e.name = name;
  e.type = int32_t(0x80000001u);
  e.sources[kShaderSrcGlslVertex] = vs;
  e.sources[kShaderSrcGlslFragment] = fs;
  e.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
  return e;
}

// An array of the given reals.
RValue Reals(std::initializer_list<double> values) {
  // The array starts undefined and is grown one element at a time by Array_SetElement at indices
  // 0, 1, 2 and so on, so Reals({1, 2, 3}) gives [1, 2, 3].
  RValue a;
  RValue_SetUndefined(&a);
  int32_t i = 0;
  for (double d : values) {
    RValue v = RValue_Real(d);
    Array_SetElement(&a, &v, i++);
  }
  return a;
}
// Element i holds i, written from the last index down, so Sequence(20) gives 0 to 19. Read as a
// row-major 4x4 matrix, its first column is 0 4 8 12.
RValue Sequence(int n) {
  RValue a;
  RValue_SetUndefined(&a);
  for (int i = n - 1; i >= 0; --i) {
    RValue v = RValue_Real(i);
    Array_SetElement(&a, &v, i);
  }
  return a;
}

class ShaderBuiltinsTest : public DeviceBuiltinsTest {
 protected:
  void SetUp() override {
    DeviceBuiltinsTest::SetUp();
    // With the null slot below taking no index, the handles are shd_a 0, shd_plain 1, shd_empty 2
    // and shd_broken 3. The device logs program ids one higher, so shd_a is SetProgram 1 and
    // shd_plain is SetProgram 2.
    entries_ = {Entry("shd_a", kVertexA, kFragmentA), Entry("shd_plain", kPlain, kPlain),
                Entry("shd_empty", "", kPlain), Entry("shd_broken", kPlain, kBroken)};
    std::vector<const ShaderEntry*> slots;
    for (const ShaderEntry& e : entries_) slots.push_back(&e);
    slots.insert(slots.begin() + 1, nullptr);   // an empty slot of the image takes no index
    Shader_Load(slots);
    // Discards any report left by loading, so each test starts with no error pending.
    TakeError();
  }
  void TearDown() override {
    Shader_Clear();
    // Also frees surfaces, since the texture test creates one and later tests would otherwise
    // inherit it.
    GR_Surface_FreeAll();
    DeviceBuiltinsTest::TearDown();
  }
  void DrawSomething() {
    Call("draw_rectangle", {Num(1), Num(1), Num(5), Num(5), Num(0)});
    // A kind of -1 marks an empty batch, so this proves something is pending for the flush checks.
    ASSERT_NE(g_Batch.kind, -1);
  }
  // Position of the first line starting with prefix, -1 when none.
  int Line(const std::string& prefix) const {
    // rfind(prefix, 0) == 0 is a starts-with test. A missing line gives -1, so order checks assert
    // presence first; otherwise EXPECT_LT against -1 could pass or fail wrongly.
    for (size_t i = 0; i < log_.lines.size(); ++i)
      if (log_.lines[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  }

  std::vector<ShaderEntry> entries_;
};

TEST_F(ShaderBuiltinsTest, SelectingDrawsThePendingBatchFirstAndOnlyWhenTheSelectionChanges) {
  EXPECT_EQ(Real("shader_current"), -1.0);
  DrawSomething();
  log_.Clear();
  Call("shader_set", {Num(0)});
  EXPECT_EQ(TakeError(), "");
  ASSERT_GE(Line("DrawPrimitiveUP"), 0);
  ASSERT_GE(Line("SetProgram 1"), 0);
  EXPECT_LT(Line("DrawPrimitiveUP"), Line("SetProgram 1"));
  // The five matrices as twenty registers, then the drawing goes on.
  EXPECT_GT(Line("SetProgramUniformF 0 20"), Line("SetProgram 1"));
  EXPECT_EQ(Real("shader_current"), 0.0);
  // shd_a declares mv_BaseTexture at sampler stage 0, so the batcher binds its texture there.
  EXPECT_EQ(g_Batch.baseStage, 0u);

  // The same shader again: no flush, no upload.
  DrawSomething();
  log_.Clear();
  Call("shader_set", {Num(0)});
  EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();
  EXPECT_NE(g_Batch.kind, -1);

  // A shader without mv_BaseTexture makes the batcher bind no texture.
  Call("shader_set", {Num(1)});
  // shd_plain declares no mv_BaseTexture, so the base stage becomes the no-texture value.
  EXPECT_EQ(g_Batch.baseStage, 0xFFFFFFFFu);
  EXPECT_EQ(Real("shader_current"), 1.0);

  log_.Clear();
  Call("shader_set", {Num(-1)});
  EXPECT_GE(Line("SetProgram none"), 0);
  EXPECT_EQ(Real("shader_current"), -1.0);
  EXPECT_EQ(g_Batch.baseStage, 0u);
}

TEST_F(ShaderBuiltinsTest, BadHandlesAndArgumentCountsChangeNothing) {
  Call("shader_set", {Num(0)});
  // 4 is one past the last handle, because the null slot took no index. -2 is below the -1 that
  // shader_set accepts as no shader.
  for (double bad : {4.0, 99.0, -2.0}) {
    log_.Clear();
    Call("shader_set", {Num(bad)});
    EXPECT_TRUE(errors.Reported("Illegal shader handle")) << bad;
    EXPECT_EQ(Real("shader_current"), 0.0);
    EXPECT_EQ(Line("SetProgram"), -1);
  }
  // One argument is a wrong count for reset, and the expected report names shader_set.
  Call("shader_reset", {Num(0)});
  EXPECT_TRUE(errors.Reported("shader_set: Illegal argument count"));
  EXPECT_EQ(Real("shader_current"), 0.0);

  DrawSomething();
  log_.Clear();
  Call("shader_reset");
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("shader_current"), -1.0);
  ASSERT_GE(Line("SetProgram none"), 0);
  EXPECT_LT(Line("DrawPrimitiveUP"), Line("SetProgram none"));
  // Reset with nothing selected draws what is pending and selects nothing.
  DrawSomething();
  log_.Clear();
  Call("shader_reset");
  EXPECT_GE(Line("DrawPrimitiveUP"), 0);
  EXPECT_EQ(Line("SetProgram"), -1);

  EXPECT_EQ(Real("shader_is_compiled", {Num(7)}), 0.0);
  EXPECT_TRUE(errors.Reported("Illegal shader handle"));
  EXPECT_EQ(Real("shader_get_uniform", {Num(7), Str("u_tint")}), -1.0);
  EXPECT_TRUE(errors.Reported("Illegal shader handle"));
}

TEST_F(ShaderBuiltinsTest, UniformsAreFoundUnderscoreFirstAndSamplersByStage) {
  EXPECT_EQ(Real("shader_get_uniform", {Num(0), Str("mv_Matrices")}), 0.0);
  EXPECT_EQ(Real("shader_get_uniform", {Num(0), Str("u_tint")}), 2.0);
  EXPECT_EQ(Real("shader_get_uniform", {Num(0), Str("_u_tint")}), 2.0);
  EXPECT_EQ(Real("shader_get_uniform", {Num(0), Str("u_amount")}), 5.0);
  EXPECT_EQ(Real("shader_get_uniform", {Num(0), Str("missing")}), -1.0);
  EXPECT_EQ(Real("shader_get_sampler_index", {Num(0), Str("s_extra")}), 1.0);
  EXPECT_EQ(Real("shader_get_sampler_index", {Num(0), Str("mv_BaseTexture")}), 0.0);
  EXPECT_EQ(Real("shader_get_sampler_index", {Num(1), Str("s_extra")}), -1.0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(ShaderBuiltinsTest, SettersSendRegistersToTheAppliedShaderOnly) {
  // Nothing applied: nothing sent.
  log_.Clear();
  Call("shader_set_uniform_f", {Num(5), Num(1)});
  EXPECT_EQ(Line("SetProgramUniform"), -1);

  Call("shader_set", {Num(0)});
  // Each expected line must be the first logged, as index, register count, then four values. Extra
  // values past four are dropped, missing ones become 0, and the integer setter truncates toward
  // zero: 2.9 gives 2 and -3.7 gives -3.
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* line;
  } cases[] = {
      {"shader_set_uniform_f", {5, 1}, "SetProgramUniformF 5 1 1 0 0 0"},
      {"shader_set_uniform_f", {1, 0.5, 2, 3, 4, 9}, "SetProgramUniformF 1 1 0.5 2 3 4"},
      {"shader_set_uniform_i", {6, 2.9, -3.7}, "SetProgramUniformI 6 1 2 -3 0 0"},
  };
  for (const Case& c : cases) {
    log_.Clear();
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Num(d));
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(c.name, &id));
    std::vector<RValue*> p;
    for (RValue& v : args) p.push_back(&v);
    // Builtin_Call is used directly because the argument count varies per case.
    Builtin_Call(nullptr, nullptr, &result, int32_t(p.size()), id, p.data());
    EXPECT_EQ(Line(c.line), 0) << c.name << (log_.lines.empty() ? "" : ": " + log_.lines.front());
  }
  // A uniform index of -1 (not found) is ignored.
  log_.Clear();
  Call("shader_set_uniform_f", {Num(-1), Num(1)});
  EXPECT_EQ(Line("SetProgramUniform"), -1);

  // Three values for a vec4: one register, the rest 0.
  log_.Clear();
  Call("shader_set_uniform_f_array", {Num(1), Reals({1, 2, 3})});
  EXPECT_EQ(Line("SetProgramUniformF 1 1 1 2 3 0"), 0);
  // Twenty reals send one matrix, transposed for a type 1 shader.
  log_.Clear();
  // Only one 16-value matrix is sent from the twenty reals. Its first register is 0 4 8 12, the
  // transpose of row-major 0 to 15.
  Call("shader_set_uniform_matrix_array", {Num(0), Sequence(20)});
  EXPECT_EQ(Line("SetProgramUniformF 0 4 0 4 8 12"), 0) << (log_.lines.empty() ? "" : log_.lines.front());
  log_.Clear();
  Call("shader_set_uniform_matrix", {Num(0)});
  EXPECT_EQ(Line("SetProgramUniformF 0 4 1 0 0 0"), 0);
  EXPECT_EQ(TakeError(), "");

  // Fifteen reals cannot fill one matrix, so the call is refused.
  Call("shader_set_uniform_matrix_array", {Num(0), Sequence(15)});
  EXPECT_TRUE(errors.Reported("Illegal array count"));
  Call("shader_set_uniform_f_array", {Num(1), Num(3)});
  EXPECT_TRUE(errors.Reported("Illegal argument type"));
  Call("shader_set_uniform_i_array", {Num(7), Str("x")});
  EXPECT_TRUE(errors.Reported("Illegal argument type"));
  // The empty array is held through Share before the next Call, since Call hands back a reference
  // to its result.
  const RValue& empty = Call("array_create", {Num(0)});
  RValue shared = Share(&empty);
  Call("shader_set_uniform_i_array", {Num(7), shared});
  EXPECT_TRUE(errors.Reported("Illegal array count"));
}

TEST_F(ShaderBuiltinsTest, MatricesFollowTheAppliedShaderAndAPendingOneIsAppliedBeforeASetter) {
  log_.Clear();
  // With no shader applied, a projection change sends no uniform registers.
  Call("d3d_set_projection_ortho", {Num(0), Num(0), Num(320), Num(240), Num(0)});
  EXPECT_EQ(Line("SetProgramUniformF"), -1);
  Call("shader_set", {Num(0)});
  log_.Clear();
  Call("d3d_set_projection_ortho", {Num(0), Num(0), Num(320), Num(240), Num(0)});
  EXPECT_GE(Line("SetProgramUniformF 0 20"), 0);

  // A selection made without applying it is applied by the next setter.
  Shader_SetPending(Shader_Get(1));
  EXPECT_TRUE(Shader_Changed());
  log_.Clear();
  Call("shader_set_uniform_f", {Num(0), Num(1)});
  EXPECT_GE(Line("SetProgram 2"), 0);
  EXPECT_FALSE(Shader_Changed());
  EXPECT_EQ(Shader_GetApplied(), Shader_Get(1));
}

TEST_F(ShaderBuiltinsTest, ADrawnClearLeavesTheShaderOutAndPutsItBack) {
  Call("shader_set", {Num(0)});
  // g_ManualClears is reset right after the call, before any ASSERT can return, so a failure
  // cannot leave it set for later tests.
  g_ManualClears = true;
  log_.Clear();
  Call("draw_clear", {Num(0x00FF00)});
  g_ManualClears = false;
  const int off = Line("SetProgram none"), draw = Line("DrawPrimitiveUP"), back = Line("SetProgram 1");
  ASSERT_GE(off, 0);
  EXPECT_LT(off, draw);
  EXPECT_LT(draw, back);
  EXPECT_EQ(Shader_GetApplied(), Shader_Get(0));
  EXPECT_EQ(g_Batch.baseStage, 0u);
}

TEST_F(ShaderBuiltinsTest, AShaderThatDidNotCompileEndsTheGameWhenSelected) {
  EXPECT_EQ(Real("shader_is_compiled", {Num(0)}), 1.0);
  EXPECT_EQ(Real("shader_is_compiled", {Num(2)}), 0.0);
  EXPECT_EQ(Real("shader_is_compiled", {Num(3)}), 0.0);
  // shd_empty has an empty vertex source, giving this fixed message rather than compiler output.
  EXPECT_EQ(Shader_Get(2)->compileError, "Invalid shader");
  EXPECT_EQ(Shader_Get(3)->compileError, "#error broken here");
  EXPECT_EQ(Shader_Get(3)->failingStage, 1);
  EXPECT_EQ(Shader_Find("shd_broken"), 3);
  EXPECT_EQ(Shader_Find("shd_missing"), -1);

  Call("shader_set", {Num(2)});
  // Selecting a failed shader reports a fatal error naming the stage, the shader and its compile
  // error.
  EXPECT_TRUE(errors.Reported("FATAL ERROR in Vertex Shader compilation\n\nShaderName: shd_empty\n\n\nInvalid shader"));
  Call("shader_reset");
  Call("shader_set", {Num(3)});
  EXPECT_TRUE(errors.Reported("FATAL ERROR in Fragment Shader compilation\n\nShaderName: shd_broken\n\n\n#error"));
}

// The runner leaves the image's shaders for their first use: each built-in
// answers as it does for a table compiled at load, compiling what it asks
// about (and only that) on the way.
TEST_F(ShaderBuiltinsTest, ShadersLeftForTheirFirstUseAnswerAsIfCompiledAtLoad) {
  // No null slot this time, yet the handles are the same 0 to 3, because empty slots take no
  // index.
  std::vector<const ShaderEntry*> slots;
  for (const ShaderEntry& e : entries_) slots.push_back(&e);
  Shader_Load(slots, ShaderCompileTime::kOnFirstUse);
  log_.Clear();
  EXPECT_EQ(Real("shader_is_compiled", {Num(3)}), 0.0);
  EXPECT_EQ(Shader_Get(3)->compileError, "#error broken here");
  EXPECT_EQ(Shader_Get(3)->failingStage, 1);
  // shader_is_compiled on handle 3 compiled only that shader.
  EXPECT_EQ(log_.Count("CreateProgram"), 1) << "only the shader asked about";
  EXPECT_EQ(Real("shader_get_uniform", {Num(0), Str("u_tint")}), 2.0);
  EXPECT_EQ(Real("shader_get_sampler_index", {Num(0), Str("s_extra")}), 1.0);
  // The uniform and sampler lookups on shader 0 compiled it too, leaving 1 and 2 pending.
  EXPECT_EQ(log_.Count("CreateProgram"), 2);
  EXPECT_TRUE(Shader_Get(1)->compilePending);
  EXPECT_TRUE(Shader_Get(2)->compilePending);
  EXPECT_EQ(TakeError(), "");
  // Selecting one not yet compiled: compiled, then bound with its uniforms
  // sent, or for a failed one the fatal report.
  Call("shader_set", {Num(2)});
  EXPECT_TRUE(errors.Reported("FATAL ERROR in Vertex Shader compilation\n\nShaderName: shd_empty\n\n\nInvalid shader"));
  Call("shader_reset");
  Call("shader_set", {Num(1)});
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Shader_GetApplied(), Shader_Get(1));
  // Both selections together add one program. Shader_CompilePending then finds nothing left, so
  // the count stays at 3.
  EXPECT_EQ(log_.Count("CreateProgram"), 3);
  Shader_CompilePending();
  EXPECT_EQ(log_.Count("CreateProgram"), 3) << "nothing was left";
}

TEST_F(ShaderBuiltinsTest, TextureStagesAndTexelSizes) {
  // An invalid texture answers a texel size of 1.
  EXPECT_EQ(Real("texture_get_texel_width", {Num(-1)}), 1.0);
  const double s = Real("surface_create", {Num(16), Num(8)});
  ASSERT_GE(s, 0);
  RValue texture = Share(&Call("surface_get_texture", {Num(s)}));
  // A 16 by 8 surface gives texel sizes 1/16 and 1/8.
  EXPECT_EQ(Real("texture_get_texel_width", {Share(&texture)}), 1.0 / 16);
  EXPECT_EQ(Real("texture_get_texel_height", {Share(&texture)}), 1.0 / 8);
  log_.Clear();
  Call("texture_set_stage", {Num(2), Share(&texture)});
  EXPECT_GE(Line("SetTexture 2 texture"), 0);
  // A texture of -1 unbinds the stage, logged as none.
  Call("texture_set_stage", {Num(2), Num(-1)});
  EXPECT_GE(Line("SetTexture 2 none"), 0);
  RValue_Release(&texture);
  EXPECT_EQ(Real("shaders_are_supported"), 1.0);
}

}  // namespace
