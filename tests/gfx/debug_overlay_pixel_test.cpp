// The debug overlay on the OpenGL device (a hidden window; Mesa's software
// renderer without a display): the timing sections as bars across the top
// of the window, the quarter marks, the figures in the overlay's font, and
// nothing at all while the overlay is off.
#include <unistd.h>

#include <vector>

#include "gfx/batcher.h"
#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/font.h"
#include "gfx/frame.h"
#include "os/gpu_device.h"
#include "os/window.h"
#include "support/gl_window.h"

#include <gtest/gtest.h>

namespace {

constexpr int kW = 640, kH = 480;

class DebugOverlayPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_test::SharedWindowSystem()) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(gl_test::SharedWindowSystem());
    ASSERT_NE(gl_test::SharedWindow(kW, kH), nullptr);
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(gl_test::SharedWindow(kW, kH), kW, kH, 0));
    started_ = true;
  }
  void TearDown() override {
    DebugOverlayFlags = 0;
    if (started_) {
      Font_FreeDefault();
      GR_D3D_Shutdown();
      os::SetWindowSystem(nullptr);
    }
  }
  // One frame with a section of about 13 ms (a fifth of the window) and a
  // nested one inside it, left unpresented for reading back.
  std::vector<uint32_t> Frame(uint32_t flags) {
    DebugOverlayFlags = flags;
    Start_Frame();
    GR_Draw_Clear(0xFF000000);
    DebugOverlay_TimingBegin(0xFF00FF00u, "Green");  // 0xAABBGGRR
    usleep(13000);
    DebugOverlay_TimingEnd();
    usleep(8000);
    End_Frame(false);
    std::vector<uint32_t> px(size_t(kW) * kH);
    EXPECT_EQ(g_pGpuDevice->ReadPixels(nullptr, 0, 0, kW, kH, px.data()), os::kGpuOk);
    return px;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] | 0xFF000000u; }
  bool started_ = false;
};

TEST_F(DebugOverlayPixelTest, SectionsAreBarsAcrossTheTopWithQuarterMarksAndTheFigures) {
  const std::vector<uint32_t> px = Frame(DEBUG_OVERLAY_FPS);
  // The green section from its start to about 13 ms (125 pixels): a bar
  // from y 10 to 20, over the "Total" bar, nothing below it.
  EXPECT_EQ(At(px, 60, 15), 0xFF00FF00u);
  EXPECT_EQ(At(px, 60, 19), 0xFF00FF00u);
  EXPECT_EQ(At(px, 60, 25), 0xFF000000u);
  // Past the green one only the frame's own section, "Total", in 0x000080
  // (red and blue swapped into the device's order): it runs on to the
  // frame's end, 8 ms (77 pixels) later.
  // A slow machine stretches the bar over the quarter mark at 160.
  int greenEnd = 60;
  while (greenEnd < kW && (At(px, greenEnd, 15) == 0xFF00FF00u || At(px, greenEnd, 15) == 0xFFFFFFFFu)) ++greenEnd;
  EXPECT_GE(greenEnd, 124);
  EXPECT_EQ(At(px, greenEnd + 20, 15), 0xFF800000u) << greenEnd;
  EXPECT_EQ(At(px, greenEnd + 20, 25), 0xFF000000u) << greenEnd;
  // Beyond the frame's end nothing is drawn at bar height.
  EXPECT_EQ(At(px, 630, 15), 0xFF000000u);
  // The quarter marks: white lines from y 8 to 20 at x 160, 320 and 480.
  for (int x : {320, 480}) {
    const bool white = At(px, x, 9) == 0xFFFFFFFFu || At(px, x - 1, 9) == 0xFFFFFFFFu;
    EXPECT_TRUE(white) << x;
    EXPECT_EQ(At(px, x + 3, 9), 0xFF000000u) << x;
  }
  // The figures start at the top left: white glyph pixels in the first
  // rows, inside the first 40 pixels ("NNfps").
  int white = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) white += At(px, x, y) == 0xFFFFFFFFu ? 1 : 0;
  EXPECT_GT(white, 10);
  EXPECT_GE(DebugOverlay_SectionCount(), 2);
}

TEST_F(DebugOverlayPixelTest, AnOverlaySwitchedOffDrawsNothingAndSectionsStillCount) {
  const std::vector<uint32_t> px = Frame(0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < kW; x += 3) ASSERT_EQ(At(px, x, y), 0xFF000000u) << x << "," << y;
  EXPECT_EQ(DebugOverlay_SectionCount(), 2);
  EXPECT_GT(g_FpsReal, 0.0f);
  EXPECT_LT(g_FpsReal, 1e6f / 13000.0f);
}

TEST_F(DebugOverlayPixelTest, SectionsBeyondTheTableAreDroppedAndAnEndWithoutBeginDoesNothing) {
  DebugOverlayFlags = 0;
  Start_Frame();
  for (int i = 0; i < kDebugOverlayMaxSections + 10; ++i) DebugOverlay_TimingBegin(0xFFFFFFFFu, "s");
  EXPECT_EQ(DebugOverlay_SectionCount(), kDebugOverlayMaxSections);
  for (int i = 0; i < kDebugOverlayMaxSections + 20; ++i) DebugOverlay_TimingEnd();
  End_Frame(false);
  EXPECT_EQ(DebugOverlay_SectionCount(), kDebugOverlayMaxSections);
  // The font: widths add the glyphs' advances; a tab moves the pen to the
  // next multiple of 64; the line height is a glyph's and 2.
  Frame(DEBUG_OVERLAY_FPS);
  EXPECT_EQ(DebugOverlay_TextWidth("ab", 10), 12);
  EXPECT_EQ(DebugOverlay_TextWidth("ab", 1), 6);
  EXPECT_EQ(DebugOverlay_LineHeight(), 13.0f);
  Start_Frame();
  EXPECT_EQ(DebugOverlay_DrawText(3, 0, 1, 1, 0xFFFFFFFFu, "ab\tc", 99), 64 + 6 - 3);
  EXPECT_EQ(DebugOverlay_DrawText(0, 0, 2, 1, 0xFFFFFFFFu, "a b", 99), 36);
  EXPECT_EQ(DebugOverlay_DrawText(0, 0, 1, 1, 0xFFFFFFFFu, "abc", 2), 12);
  End_Frame(false);
}

}  // namespace
