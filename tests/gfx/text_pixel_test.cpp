// Text on the OpenGL device (a hidden window; Mesa's software renderer
// without a display): the default font's glyphs land texel for texel where
// the layout puts them, in the draw colour.
#include "gfx_test_util.h"

#include "gfx/font.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/text.h"
#include "os/window.h"
#include "support/gl_window.h"

#include <vector>

namespace {

constexpr int kW = 160, kH = 120;
constexpr uint32_t kBlack = 0xFF000000;

using gl_test::SharedWindowSystem;
os::WindowHandle SharedWindow() { return gl_test::SharedWindow(kW, kH); }

class TextPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = SharedWindowSystem();
    if (!ws_) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(ws_);
    ASSERT_NE(SharedWindow(), nullptr);
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(SharedWindow(), kW, kH, 0));
    Start_Frame();
    GR_Draw_Clear(kBlack);
    GR_SetTextureInterpolation(false);
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetColour(0xFFFFFF);
  }
  void TearDown() override {
    Draw_ResetTextState();
    if (g_pGpuDevice) {
      End_Frame(false);
      GR_D3D_Shutdown();
    }
    os::SetWindowSystem(nullptr);
  }
  std::vector<uint32_t> Read() {
    GraphicsFlush();
    std::vector<uint32_t> px(size_t(kW) * size_t(kH));
    EXPECT_EQ(g_pGpuDevice->ReadPixels(nullptr, 0, 0, kW, kH, px.data()), os::kGpuOk);
    return px;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] | 0xFF000000u; }

  os::IWindowSystem* ws_ = nullptr;
};

// Rows of "Hi", five pixels a glyph, one row below the line's top; glyphs
// advance six pixels.
const char* const kHi[] = {
    "X...X...X..",
    "X...X......",
    "X...X..XX..",
    "XXXXX...X..",
    "X...X...X..",
    "X...X...X..",
    "X...X..XXX.",
};

TEST_F(TextPixelTest, TheDefaultFontDrawsItsGlyphsTexelForTexel) {
  GR_Draw_SetColour(0x0000FF);
  Text_Draw(40, 30, "Hi", -1, -1);
  const std::vector<uint32_t> px = Read();
  int bad = 0, lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int gx = x - 40, gy = y - 31;
      const bool on = gx >= 0 && gx < 11 && gy >= 0 && gy < 7 && kHi[gy][gx] == 'X';
      if (At(px, x, y) != (on ? 0xFFFF0000u : kBlack)) ++bad;
      lit += on;
    }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(bad, 0);
}

TEST_F(TextPixelTest, CentredAndBottomAlignedLinesMoveByTheirSize) {
  Font_SetHAlign(kAlignCentre);
  Font_SetVAlign(kAlignBottom);
  Text_Draw(80, 60, "H", -1, -1);
  const std::vector<uint32_t> px = Read();
  // Six wide, so three to the left; one line of 11 above y.
  EXPECT_EQ(At(px, 77, 50), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 81, 50), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 78, 50), kBlack);
  EXPECT_EQ(At(px, 77, 49), kBlack);
  EXPECT_EQ(At(px, 78, 53), 0xFFFFFFFFu);
}

}  // namespace
