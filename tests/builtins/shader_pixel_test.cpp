// The game's grayscale shader on the OpenGL device (Mesa's software renderer
// without a display): a coloured surface drawn through it comes out grey, the
// mean of its colour times the vertex colour.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "builtins/builtins.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "os/window.h"
#include "tests/builtins/gl_builtins_fixture.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShaderPixelTest : public GlBuiltinsTest {
 protected:
  void SetUp() override {
    GlBuiltinsTest::SetUp();
    if (!started_) return;
    vertex_ = FileText(GG_CONTENT_DIR "/shaders/shd_grayscale.vsh");
    fragment_ = FileText(GG_CONTENT_DIR "/shaders/shd_grayscale.fsh");
    ASSERT_FALSE(vertex_.empty());
    ASSERT_FALSE(fragment_.empty());
    grey_.name = "shd_grayscale";
    grey_.type = int32_t(0x80000001u);
    grey_.sources[kShaderSrcGlslVertex] = vertex_.c_str();
    grey_.sources[kShaderSrcGlslFragment] = fragment_.c_str();
    grey_.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    broken_ = grey_;
    broken_.name = "shd_broken";
    broken_.sources[kShaderSrcGlslFragment] = "out vec4 c;\nvoid main() { c = undeclared; }\n";
    Shader_Load({&grey_, &broken_});
  }
  void TearDown() override {
    if (started_) {
      Shader_Clear();
    }
    GlBuiltinsTest::TearDown();
  }
  // A surface cleared to one colour.
  double Solid(int r, int g, int b) {
    const double s = Real("surface_create", {Num(8), Num(8)});
    EXPECT_EQ(Real("surface_set_target", {Num(s)}), 1.0);
    Call("draw_clear", {Num(Real("make_colour_rgb", {Num(r), Num(g), Num(b)}))});
    Call("surface_reset_target");
    return s;
  }
  // The red, green and blue at (x, y) of a surface.
  std::vector<int> Pixel(double surface, int x = 3, int y = 3) {
    const int c = int(Real("surface_getpixel", {Num(surface), Num(x), Num(y)}));
    return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
  }
  static void Near(const std::vector<int>& got, const std::vector<int>& want, const char* what) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1) << what << " channel " << i;
  }

  std::string vertex_, fragment_;
  ShaderEntry grey_, broken_;
};

TEST_F(ShaderPixelTest, TheGrayscaleShaderTurnsAColouredQuadGreyTimesTheVertexColour) {
  ASSERT_EQ(Real("shader_is_compiled", {Num(0)}), 1.0) << Shader_Get(0)->compileError;
  const double source = Solid(200, 100, 50);   // mean 116.7
  const double target = Real("surface_create", {Num(8), Num(8)});

  ASSERT_EQ(Real("surface_set_target", {Num(target)}), 1.0);
  Call("draw_clear", {Num(0)});
  Call("draw_surface", {Num(source), Num(0), Num(0)});
  Call("surface_reset_target");
  Near(Pixel(target), {200, 100, 50}, "without the shader");

  ASSERT_EQ(Real("surface_set_target", {Num(target)}), 1.0);
  Call("draw_clear", {Num(0)});
  Call("shader_set", {Num(0)});
  Call("draw_surface", {Num(source), Num(0), Num(0)});
  Call("shader_reset");
  Call("surface_reset_target");
  Near(Pixel(target), {117, 117, 117}, "grey");

  // The vertex colour applies before the mean: full red, half green, no
  // blue give (200, 50, 0), whose mean is 83.4.
  ASSERT_EQ(Real("surface_set_target", {Num(target)}), 1.0);
  Call("draw_clear", {Num(0)});
  Call("shader_set", {Num(0)});
  const double tint = Real("make_colour_rgb", {Num(255), Num(128), Num(0)});
  Call("draw_surface_ext", {Num(source), Num(0), Num(0), Num(1), Num(1), Num(0), Num(tint), Num(1)});
  Call("shader_reset");
  Call("surface_reset_target");
  Near(Pixel(target), {83, 83, 83}, "tinted");

  // Placed as without a shader: drawn at (2, 4), the quad starts at that
  // pixel, right and down.
  ASSERT_EQ(Real("surface_set_target", {Num(target)}), 1.0);
  Call("draw_clear", {Num(0)});
  Call("shader_set", {Num(0)});
  Call("draw_surface", {Num(source), Num(2), Num(4)});
  Call("shader_reset");
  Call("surface_reset_target");
  Near(Pixel(target, 1, 5), {0, 0, 0}, "left of the quad");
  Near(Pixel(target, 2, 3), {0, 0, 0}, "above the quad");
  Near(Pixel(target, 2, 4), {117, 117, 117}, "the quad's first pixel");
  Near(Pixel(target, 7, 7), {117, 117, 117}, "inside the quad");
  EXPECT_EQ(TakeError(), "");
}

TEST_F(ShaderPixelTest, ACompilerErrorIsKeptWithItsStage) {
  EXPECT_EQ(Real("shader_is_compiled", {Num(1)}), 0.0);
  const ShaderRecord* r = Shader_Get(1);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->compileError.find("undeclared"), std::string::npos) << r->compileError;
  EXPECT_EQ(r->failingStage, 1);
  // The working shader's uniforms as the engine addresses them.
  EXPECT_GE(Real("shader_get_uniform", {Num(0), Str("mv_Matrices")}), 0.0);
  EXPECT_EQ(Real("shader_get_sampler_index", {Num(0), Str("mv_BaseTexture")}), 0.0);
}

// The blend switch of the 3D family on the same device.
using BlendPixelTest = ShaderPixelTest;

TEST_F(BlendPixelTest, WithAlphaBlendingOffAHalfTransparentRectangleReplacesThePixels) {
  const double target = Solid(0, 0, 255);
  const double red = Real("make_colour_rgb", {Num(255), Num(0), Num(0)});
  ASSERT_EQ(Real("surface_set_target", {Num(target)}), 1.0);
  Call("draw_set_colour", {Num(red)});
  Call("draw_set_alpha", {Num(0.5)});
  Call("draw_enable_alphablend", {Num(0)});
  Call("draw_rectangle", {Num(0), Num(0), Num(3), Num(7), Num(0)});
  Call("draw_enable_alphablend", {Num(1)});
  Call("draw_rectangle", {Num(4), Num(0), Num(7), Num(7), Num(0)});
  Call("surface_reset_target");
  Near(Pixel(target, 1, 3), {255, 0, 0}, "blending off");
  Near(Pixel(target, 5, 3), {127, 0, 128}, "blending on");
  EXPECT_EQ(TakeError(), "");
}

TEST_F(BlendPixelTest, ABuiltPrimitiveReachesTheTargetWithItsOwnColourMark) {
  const double target = Solid(0, 0, 0);
  ASSERT_EQ(Real("surface_set_target", {Num(target)}), 1.0);
  const double blue = Real("make_colour_rgb", {Num(0), Num(0), Num(255)});
  Call("d3d_primitive_begin", {Num(5)});
  for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 8}, {8, 8}})
    Call("d3d_vertex_colour", {Num(x), Num(y), Num(0), Num(blue), Num(1)});
  Call("d3d_primitive_end");
  Call("surface_reset_target");
  // A vertex with its own colour has the lowest bit of red set.
  EXPECT_EQ(Pixel(target, 3, 3), (std::vector<int>{1, 0, 255}));
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
