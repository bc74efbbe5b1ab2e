// The debug overlay on the OpenGL device (a hidden window; Mesa's software
// renderer without a display): the timing sections as bars across the top
// of the window, the quarter marks, the figures in the overlay's font, the
// panel with its banner, game line, CLOSE and switches, and nothing at all
// while the overlay is off.
#include <unistd.h>

#include <algorithm>

#include <string>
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

#include <cstdlib>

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
    g_DebugOverlayHooks = DebugOverlayHooks{};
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
  // One frame over a grey window with only the overlay's drawing.
  std::vector<uint32_t> PanelFrame(uint32_t flags) {
    DebugOverlayFlags = flags;
    Start_Frame();
    GR_Draw_Clear(kGrey);
    End_Frame(false);
    std::vector<uint32_t> px(size_t(kW) * kH);
    EXPECT_EQ(g_pGpuDevice->ReadPixels(nullptr, 0, 0, kW, kH, px.data()), os::kGpuOk);
    return px;
  }
  // Text pixels: the panel's texts are white and the strip darkens
  // everything under it to a quarter.
  static bool Bright(uint32_t c) { return (c & 0xFF) > 0xC0 && (c >> 8 & 0xFF) > 0xC0 && (c >> 16 & 0xFF) > 0xC0; }
  struct Ink {
    int count = 0, left = kW, right = -1;
  };
  // The bright pixels of rows [top, bottom) and columns [left, right).
  static Ink InkIn(const std::vector<uint32_t>& px, int left, int top, int right, int bottom) {
    Ink ink;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (Bright(At(px, x, y))) {
          ++ink.count;
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
        }
    return ink;
  }
  static constexpr uint32_t kGrey = 0xFF808080u;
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
  // The probe keeps clear of the white quarter marks (every 160 pixels).
  int probe = greenEnd + 20;
  if (std::abs(probe % 160 - 80) > 76) probe += 6;
  EXPECT_EQ(At(px, probe, 15), 0xFF800000u) << greenEnd;
  EXPECT_EQ(At(px, probe, 25), 0xFF000000u) << greenEnd;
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

TEST_F(DebugOverlayPixelTest, ThePanelIsADarkStripWithTheBannerCentredAndClose) {
  const std::vector<uint32_t> px = PanelFrame(DEBUG_OVERLAY_PANEL);
  // The strip: 0xC0 black over the grey, across the whole width down to 100.
  for (int x : {2, 320, 637}) {
    for (int y : {2, 70, 99}) {
      const uint32_t c = At(px, x, y);
      EXPECT_NEAR(int(c & 0xFF), 0x20, 3) << x << "," << y;
      EXPECT_NEAR(int(c >> 16 & 0xFF), 0x20, 3) << x << "," << y;
    }
    EXPECT_EQ(At(px, x, 100), kGrey) << x;
  }
  // The banner at y 40, centred in the window's width; without a marked
  // object its last character is a blank.
  const std::string banner = "Kiwo Games Runner v1.0(999)[r32908] ";
  const int width = DebugOverlay_TextWidth(banner.c_str());
  const int left = int((kW + 1 - width) * 0.5f);
  const Ink ink = InkIn(px, 0, 38, kW, 53);
  EXPECT_GT(ink.count, 100);
  EXPECT_GE(ink.left, left);
  EXPECT_LE(ink.left, left + 2);
  EXPECT_LT(ink.right, left + width - DebugOverlay_TextWidth(" "));
  EXPECT_GE(ink.right, left + width - DebugOverlay_TextWidth("] "));
  // No game line without a data image's header.
  EXPECT_EQ(InkIn(px, 0, 54, kW, 68).count, 0);
  // CLOSE at (W - 80, 80).
  const Ink close = InkIn(px, 0, 78, kW, 95);
  EXPECT_GT(close.count, 20);
  EXPECT_GE(close.left, kW - 80);
  EXPECT_LT(close.right, kW - 80 + DebugOverlay_TextWidth("CLOSE"));
  EXPECT_GE(close.right, kW - 80 + DebugOverlay_TextWidth("CLOS"));
  // Locked, the switches are not shown.
  EXPECT_EQ(InkIn(px, 0, 0, 120, 38).count, 0);
}

TEST_F(DebugOverlayPixelTest, ThePanelShowsTheGameLineAndTheMarkTheHooksReport) {
  g_DebugOverlayHooks.game = [](const char** name, int32_t* major, int32_t* minor) {
    *name = "Grubble";
    *major = 2;
    *minor = 17;
    return true;
  };
  g_DebugOverlayHooks.objectMarked = [] { return true; };
  const std::vector<uint32_t> px = PanelFrame(DEBUG_OVERLAY_PANEL);
  const std::string game = "Game : Grubble v2.17";
  const int gameWidth = DebugOverlay_TextWidth(game.c_str());
  const int gameLeft = int((kW + 1 - gameWidth) * 0.5f);
  const Ink line = InkIn(px, 0, 54, kW, 68);
  EXPECT_GT(line.count, 50);
  EXPECT_GE(line.left, gameLeft);
  EXPECT_LE(line.left, gameLeft + 2);
  EXPECT_LT(line.right, gameLeft + gameWidth);
  EXPECT_GE(line.right, gameLeft + gameWidth - DebugOverlay_TextWidth("7"));
  // The mark: a star in the banner's last place.
  const std::string banner = "Kiwo Games Runner v1.0(999)[r32908]*";
  const int width = DebugOverlay_TextWidth(banner.c_str());
  const int left = int((kW + 1 - width) * 0.5f);
  const int star = left + width - DebugOverlay_TextWidth("*");
  EXPECT_GT(InkIn(px, star, 38, left + width, 53).count, 3);
}

TEST_F(DebugOverlayPixelTest, UnlockedThePanelSaysWhereEachSwitchStands) {
  struct Case {
    uint32_t flags;
    const char* fps;
    const char* audio;
  };
  const uint32_t shown = DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED;
  const Case cases[] = {
      {shown, "FPS : OFF", "AUDIO : OFF"},
      {shown | DEBUG_OVERLAY_FPS, "FPS : ON", "AUDIO : OFF"},
      {shown | DEBUG_OVERLAY_AUDIO, "FPS : OFF", "AUDIO : ON"},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> px = PanelFrame(c.flags);
    // The texts at (10, 10) and (10, 30): their ink ends inside their last
    // letter. The bars and figures under the strip are darkened, not white.
    const std::string fps = c.fps, audio = c.audio;
    const Ink a = InkIn(px, 0, 8, 200, 24), b = InkIn(px, 0, 28, 200, 44);
    EXPECT_GE(a.left, 10) << fps;
    EXPECT_LE(a.left, 12) << fps;
    EXPECT_LT(a.right, 10 + DebugOverlay_TextWidth(fps.c_str())) << fps;
    EXPECT_GE(a.right, 10 + DebugOverlay_TextWidth(fps.substr(0, fps.size() - 1).c_str())) << fps;
    EXPECT_GE(b.left, 10) << audio;
    EXPECT_LT(b.right, 10 + DebugOverlay_TextWidth(audio.c_str())) << audio;
    EXPECT_GE(b.right, 10 + DebugOverlay_TextWidth(audio.substr(0, audio.size() - 1).c_str())) << audio;
  }
}

TEST_F(DebugOverlayPixelTest, ThePanelIsDrawnOverTheBarsAndTheBarsWaitWhileTheDebuggerHolds) {
  const std::vector<uint32_t> withPanel = Frame(DEBUG_OVERLAY_FPS | DEBUG_OVERLAY_PANEL);
  // The green bar, darkened to a quarter by the strip.
  const uint32_t c = At(withPanel, 60, 15);
  EXPECT_NEAR(int(c >> 8 & 0xFF), 0x40, 3);
  EXPECT_NEAR(int(c & 0xFF), 0, 3);
  g_DebugOverlayHooks.debuggerPaused = [] { return true; };
  const std::vector<uint32_t> paused = Frame(DEBUG_OVERLAY_FPS);
  for (int x = 20; x < kW; x += 7) ASSERT_EQ(At(paused, x, 15), 0xFF000000u) << x;
  // The figures are still drawn.
  int white = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) white += At(paused, x, y) == 0xFFFFFFFFu ? 1 : 0;
  EXPECT_GT(white, 10);
}

}  // namespace
