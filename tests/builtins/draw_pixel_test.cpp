// Drawing into surfaces through the built-ins on the OpenGL device (a hidden
// window; Mesa's software renderer without a display), read back through the
// pixel built-ins: the colour words must survive the whole round trip.
#include "builtins/builtins.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/surface.h"
#include "os/window.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

constexpr int kW = 64, kH = 48;

os::IWindowSystem* SharedWindowSystem() {
  static os::IWindowSystem* system = os::CreateSdlWindowSystem();
  return system;
}

os::WindowHandle SharedWindow() {
  static os::WindowHandle window =
      SharedWindowSystem() ? SharedWindowSystem()->CreateWindow(0, 0, kW, kH, os::kStyleOpenGL | os::kStyleHidden)
                           : nullptr;
  return window;
}

class DrawPixelTest : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    if (!SharedWindowSystem()) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(SharedWindowSystem());
    ASSERT_NE(SharedWindow(), nullptr);
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(SharedWindow(), kW, kH, 0));
    started_ = true;
    Start_Frame();
    GR_Draw_SetAlpha(1.0f);
  }
  void TearDown() override {
    if (started_) {
      GR_Surface_FreeAll();
      End_Frame(false);
      GR_D3D_Shutdown();
      os::SetWindowSystem(nullptr);
    }
    BuiltinsTest::TearDown();
  }
  bool started_ = false;
};

TEST_F(DrawPixelTest, ShapesDrawnIntoASurfaceReadBackAndCopyExactly) {
  const double a = Real("surface_create", {Num(16), Num(16)});
  const double b = Real("surface_create", {Num(16), Num(16)});
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(Real("surface_set_target", {Num(a)}), 1.0);
  const double background = Real("make_colour_rgb", {Num(10), Num(20), Num(30)});
  Call("draw_clear", {Num(background)});
  Call("draw_set_colour", {Num(255)});  // red
  Call("draw_rectangle", {Num(0), Num(0), Num(3), Num(3), Num(0)});
  EXPECT_EQ(Real("surface_reset_target"), 1.0);

  // 0xAABBGGRR with the alpha; the plain form without it.
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(a), Num(1), Num(1)}), double(0xFF0000FFu));
  EXPECT_EQ(Real("surface_getpixel", {Num(a), Num(10), Num(10)}), background);

  ASSERT_EQ(Real("surface_set_target", {Num(b)}), 1.0);
  Call("draw_clear_alpha", {Num(0xFF0000), Num(0.5)});
  Call("surface_reset_target");
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(0), Num(0)}), double(0x7FFF0000u));
  // The top-left 2x2 of a lands at (5, 5) of b, replacing its pixels.
  Call("surface_copy_part", {Num(b), Num(5), Num(5), Num(a), Num(0), Num(0), Num(2), Num(2)});
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(6), Num(6)}), double(0xFF0000FFu));
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(7), Num(7)}), double(0x7FFF0000u));
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(4), Num(4)}), double(0x7FFF0000u));
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
