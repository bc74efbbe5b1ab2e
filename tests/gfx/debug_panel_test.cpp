// The debug panel's hidden taps, driven through the input layer one step at
// a time the way the window delivers them: a mouse move, a press and a
// release of the left button, then the step's input update and the end of
// the frame, which reads the taps. No device: nothing is drawn.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "core/console.h"
#include "input/io.h"

#include <gtest/gtest.h>

namespace {

constexpr int kW = 640, kH = 480;

class DebugPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ClientWidth = g_BackBufferWidth = kW;
    g_ClientHeight = g_BackBufferHeight = kH;
    IO_Init();
    DebugOverlayFlags = 0;
    g_DebugOverlayHooks = DebugOverlayHooks{};
    // A tap off both sequences' first cells starts them over.
    TapCell(5, 5);
    ASSERT_EQ(DebugOverlay_GestureCounter(), 0);
    DebugOverlayFlags = 0;
  }
  void TearDown() override {
    DebugOverlayFlags = 0;
    g_DebugOverlayHooks = DebugOverlayHooks{};
    IO_Init();
  }
  static void Step() {
    IO_Update();
    DebugOverlay_EndFrame();
  }
  static void Tap(int x, int y, int button = 1) {
    IO_OnMouseMove(x, y);
    IO_OnMouseDown(button, x, y);
    IO_OnMouseUp(button, x, y);
    Step();
  }
  // The middle of a cell of the 10 x 10 grid over the window.
  static void TapCell(int column, int row) { Tap(column * kW / 10 + kW / 20, row * kH / 10 + kH / 20); }
  static void TapEntry(uint32_t entry) { TapCell(int(entry & 0xFF), int(entry >> 8 & 0xFF)); }
  static void TapSequence(const uint32_t* sequence, int steps) {
    for (int i = 0; i < steps; ++i) TapEntry(sequence[i]);
  }
  static void Open() {
    TapSequence(kDebugOverlayOpenSequence, kDebugOverlayOpenSteps);
    ASSERT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_PANEL, DEBUG_OVERLAY_PANEL);
  }
  static void Unlock() {
    TapSequence(kDebugOverlayUnlockSequence, kDebugOverlayUnlockSteps);
    ASSERT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_UNLOCKED, DEBUG_OVERLAY_UNLOCKED);
  }
  static void MoveMouse(int x, int y) {
    IO_OnMouseMove(x, y);
    IO_Update();
  }
};

TEST_F(DebugPanelTest, TheOpeningSequenceAdvancesTapByTapAndOpensThePanelOnItsLastTap) {
  for (int i = 0; i < kDebugOverlayOpenSteps; ++i) {
    EXPECT_EQ(DebugOverlayFlags, 0u) << "before tap " << i;
    TapEntry(kDebugOverlayOpenSequence[i]);
    EXPECT_EQ(DebugOverlay_GestureCounter(), (i + 1) % kDebugOverlayOpenSteps) << i;
  }
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL));
  // Steps without a tap, and taps of other buttons, leave the panel be.
  for (int i = 0; i < 5; ++i) Step();
  Tap(kW - 50, 88, 2);
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL));
}

TEST_F(DebugPanelTest, AWrongSequenceNeverOpensThePanel) {
  const uint32_t* open = kDebugOverlayOpenSequence;
  struct Case {
    const char* what;
    std::vector<uint32_t> taps;
  };
  const uint32_t far = 5 | 5 << 8;  // a cell no entry accepts
  const std::vector<Case> cases = {
      {"a wrong tap before the last", {open[0], open[1], open[2], open[3], open[4], far, open[6]}},
      {"one tap missing", {open[0], open[1], open[2], open[3], open[5], open[6]}},
      {"two taps swapped", {open[0], open[2], open[1], open[3], open[4], open[5], open[6]}},
      {"the last six only", {open[1], open[2], open[3], open[4], open[5], open[6]}},
      {"the unlocking sequence", std::vector<uint32_t>(kDebugOverlayUnlockSequence,
                                                        kDebugOverlayUnlockSequence + kDebugOverlayUnlockSteps)},
  };
  for (const Case& c : cases) {
    TapCell(5, 5);
    for (uint32_t entry : c.taps) TapEntry(entry);
    EXPECT_EQ(DebugOverlayFlags, 0u) << c.what;
  }
  // The same taps, pressed and held without a release, are no taps.
  TapCell(5, 5);
  for (int i = 0; i < kDebugOverlayOpenSteps; ++i) {
    const int x = int(open[i] & 0xFF) * kW / 10 + 5, y = int(open[i] >> 8 & 0xFF) * kH / 10 + 5;
    IO_OnMouseMove(x, y);
    IO_OnMouseDown(1, x, y);
    Step();
  }
  EXPECT_EQ(DebugOverlayFlags, 0u);
  EXPECT_EQ(DebugOverlay_GestureCounter(), 0);
}

TEST_F(DebugPanelTest, AWrongTapStartsTheSequenceOverAndAWholeOneAfterItStillOpens) {
  TapSequence(kDebugOverlayOpenSequence, 4);
  EXPECT_EQ(DebugOverlay_GestureCounter(), 4);
  TapCell(5, 5);
  EXPECT_EQ(DebugOverlay_GestureCounter(), 0);
  // Steps without taps between the taps keep the count: the sequence has no
  // time limit.
  for (int i = 0; i < kDebugOverlayOpenSteps; ++i) {
    TapEntry(kDebugOverlayOpenSequence[i]);
    for (int idle = 0; idle < 30; ++idle) Step();
  }
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL));
}

TEST_F(DebugPanelTest, AStepMatchesItsCellWithinTheToleranceAndIgnoresTapsOffTheGrid) {
  // A sequence of three: (2, 3) exactly, (5, 5) give or take one, (9, 0).
  const uint32_t sequence[3] = {2 | 3 << 8, 5 | 5 << 8 | 1 << 16, 9};
  struct Case {
    const char* what;
    int x, y;       // window pixels
    int counterIn;
    bool done;
    int counterOut;
  };
  const Case cases[] = {
      {"the first cell", 2 * 64 + 1, 3 * 48 + 1, 0, false, 1},
      {"the first cell's last pixel", 3 * 64 - 1, 4 * 48 - 1, 0, false, 1},
      {"one column off with no tolerance", 3 * 64 + 1, 3 * 48 + 1, 0, false, 0},
      {"within the tolerance", 4 * 64, 6 * 48, 1, false, 2},
      {"two rows off", 5 * 64, 7 * 48 + 2, 1, false, 0},
      {"the last", 9 * 64 + 30, 20, 2, true, 0},
      {"left of the window", -70, 20, 2, false, 2},
      {"below the window", 9 * 64 + 30, kH + 50, 2, false, 2},
      {"a count past the end starts over", 2 * 64 + 1, 3 * 48 + 1, 7, false, 1},
  };
  for (const Case& c : cases) {
    MoveMouse(c.x, c.y);
    int32_t counter = c.counterIn;
    EXPECT_EQ(DebugOverlay_GestureStep(&counter, sequence, 3), c.done) << c.what;
    EXPECT_EQ(counter, c.counterOut) << c.what;
  }
}

TEST_F(DebugPanelTest, TheMouseIsMeasuredInTheRoomsUnitsAndTheGridStillSpansTheWindow) {
  static int32_t roomW, roomH;
  g_DebugOverlayHooks.roomSize = [](int32_t* w, int32_t* h) {
    *w = roomW;
    *h = roomH;
    return true;
  };
  struct Case {
    int32_t roomW, roomH;
    int x, y, expectX, expectY;
  };
  const Case cases[] = {
      {320, 240, 640, 480, 320, 240}, {320, 240, 99, 51, 49, 25}, {1280, 960, 100, 10, 200, 20},
      {0, 0, 100, 10, 100, 10},  // a room without a size: the window's
  };
  for (const Case& c : cases) {
    roomW = c.roomW;
    roomH = c.roomH;
    MoveMouse(c.x, c.y);
    int32_t x = 0, y = 0;
    DebugOverlay_MousePosition(&x, &y);
    EXPECT_EQ(x, c.expectX) << c.roomW;
    EXPECT_EQ(y, c.expectY) << c.roomW;
  }
  // A room half and one twice the window's size: the taps of the whole
  // window reach every cell of the sequence.
  for (int32_t size : {320, 1280}) {
    roomW = size;
    roomH = size * 3 / 4;
    DebugOverlayFlags = 0;
    TapCell(5, 5);
    Open();
  }
}

TEST_F(DebugPanelTest, TheSecondSequenceUnlocksTheSwitchesWhichTapsThenToggle) {
  Open();
  // Locked: the switch boxes are nothing but wrong taps.
  Tap(30, 18);
  Tap(30, 38);
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL));
  for (int i = 0; i < kDebugOverlayUnlockSteps; ++i) {
    EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_UNLOCKED, 0u) << i;
    TapEntry(kDebugOverlayUnlockSequence[i]);
  }
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED));
  // Unlocked, taps go to the switches alone: no sequence counts them.
  TapEntry(kDebugOverlayUnlockSequence[0]);
  EXPECT_EQ(DebugOverlay_GestureCounter(), 0);
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED));
  struct Case {
    const char* what;
    int x, y;
    uint32_t flagsAfter;
  };
  const uint32_t base = DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED;
  const Case cases[] = {
      {"FPS on", 11, 11, base | DEBUG_OVERLAY_FPS},
      {"FPS off at the box's far corner", 73, 25, base},
      {"just past the FPS box", 74, 18, base},
      {"AUDIO on", 11, 31, base | DEBUG_OVERLAY_AUDIO},
      {"AUDIO's top edge is outside", 40, 30, base | DEBUG_OVERLAY_AUDIO},
      {"AUDIO's right edge is outside", 74, 40, base | DEBUG_OVERLAY_AUDIO},
      {"AUDIO off", 73, 45, base},
      {"FPS on again", 40, 20, base | DEBUG_OVERLAY_FPS},
  };
  for (const Case& c : cases) {
    Tap(c.x, c.y);
    EXPECT_EQ(DebugOverlayFlags, c.flagsAfter) << c.what;
  }
}

TEST_F(DebugPanelTest, CloseHidesThePanelAndLocksTheSwitchesButKeepsWhatTheyChose) {
  struct Case {
    int x, y;
    bool closes;
  };
  // CLOSE answers strictly between W - 80 and W - 16, rows 81 to 95.
  const Case cases[] = {
      {kW - 79, 81, true}, {kW - 17, 95, true}, {kW - 80, 88, false}, {kW - 16, 88, false},
      {kW - 50, 80, false}, {kW - 50, 96, false},
  };
  for (const Case& c : cases) {
    DebugOverlayFlags = 0;
    TapCell(5, 5);
    Open();
    Unlock();
    Tap(11, 11);
    ASSERT_TRUE(DebugOverlayFlags & DEBUG_OVERLAY_FPS);
    Tap(c.x, c.y);
    const uint32_t open = DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED | DEBUG_OVERLAY_FPS;
    EXPECT_EQ(DebugOverlayFlags, c.closes ? uint32_t(DEBUG_OVERLAY_FPS) : open) << c.x << "," << c.y;
  }
  // Closed, the taps go to the opening sequence again, and the switches
  // want unlocking anew after it.
  DebugOverlayFlags = DEBUG_OVERLAY_FPS;
  TapCell(5, 5);
  Open();
  Tap(11, 11);
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_FPS));
}

TEST_F(DebugPanelTest, InsideARectangleExcludesItsEdges) {
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{11, 31, true}, {73, 45, true}, {10, 35, false}, {74, 35, false},
                        {40, 30, false}, {40, 46, false}, {-5, -5, false}};
  for (const Case& c : cases) EXPECT_EQ(DebugOverlay_MouseInRect(c.x, c.y, 10, 30, 64, 16), c.inside) << c.x << "," << c.y;
}

// The exit summary gives the rate the game was shown at: frames over wall
// clock per counted span, the lowest, the highest and the whole run's. It
// is debug output: without it asked for, nothing is printed.
TEST(FrameStatsSummary, GivesTheShownFrameRatesOfTheCountedSpans) {
  std::string printed;
  static std::string* sink = nullptr;
  sink = &printed;
  g_pConsoleForward = [](const char* text) { *sink += text; };
  tagIConsole* const debugConsole = dbg_csol;
  const std::string errorFile = g_ConsoleSettings.errorFile;
  g_ConsoleSettings.errorFile.clear();
  Console_Configure();
  FrameStats_CountInterval(60, 1'000'000);
  DebugOverlay_PrintFPSSummary();
  EXPECT_EQ(printed, "") << "printed without debug output asked for";
  dbg_csol = err_csol;  // as "-debugoutput" sets it
  const struct {
    std::vector<std::pair<int32_t, int64_t>> spans;  // frames, microseconds
    const char* figures;
  } kCases[] = {
      {{}, "0, 0, 0"},
      {{{60, 1'000'000}, {60, 1'000'000}, {59, 1'000'000}}, "59, 60, 60"},
      // A hitch of one slow second pulls the lowest down and the overall a little.
      {{{60, 1'000'000}, {12, 1'000'000}, {60, 1'000'000}}, "12, 60, 44"},
      // A span that is not a whole second still counts by its own length;
      // one too short to give a rate does not count at all.
      {{{3, 40'000}, {30, 500'000}, {60, 1'000'000}}, "60, 60, 60"},
  };
  for (const auto& c : kCases) {
    FrameStats_Reset();
    for (const auto& [frames, micros] : c.spans) FrameStats_CountInterval(frames, micros);
    printed.clear();
    DebugOverlay_PrintFPSSummary();
    EXPECT_NE(printed.find(std::string("minFPS, maxFPS, avgFPS\n") + c.figures + "\n"), std::string::npos)
        << c.figures << " in " << printed;
  }
  g_ConsoleSettings.errorFile = errorFile;
  dbg_csol = debugConsole;
  g_pConsoleForward = nullptr;
  FrameStats_Reset();
}

}  // namespace
