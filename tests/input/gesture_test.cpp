// Gestures of the mouse (the one live pointer) in a new-format image whose
// gesture events record what they were given, the clock moving one frame
// (a sixtieth of a second) a step.
#include "support/builtin_call.h"
#include "support/runner_harness.h"

#include "core/timer.h"
#include "ds/ds_containers.h"
#include "gfx/device.h"
#include "input/gesture.h"
#include "object/builtin_variables.h"
#include "object/game_descriptor.h"
#include "os/keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCodes = 15;
const char* const kLabels[kCodes] = {"tap",         "double_tap", "drag_start",  "dragging", "drag_end",
                                     "flick",       "pinch_start", "pinch_in",   "pinch_out", "pinch_end",
                                     "rotate_start", "rotating",   "rotate_end", "global_tap", "global_double_tap"};

struct Raised {
  std::string label;
  std::map<std::string, double> data;
};
std::vector<Raised> g_raised;

template <int N>
void Record(CInstance*, CInstance*) {
  Raised r{kLabels[N], {}};
  const int32_t map = g_RunnerVars.eventData;
  for (const char* key : {"gesture", "touch", "posX", "posY", "rawposX", "diffX", "tapcount", "isflick",
                          "rawstartposX", "viewstartposX"}) {
    CDS_Map* m = DsMap_Get(map);
    RValue k;
    RValue_SetString(&k, key);
    if (const CDS_MapPair* pair = m ? m->Find(&k) : nullptr) r.data[key] = pair->value.val;
    RValue_Release(&k);
  }
  g_raised.push_back(std::move(r));
}

template <int... N>
std::vector<CompiledFunctionEntry> MakeTable(std::integer_sequence<int, N...>) {
  return {CompiledFunctionEntry{kLabels[N], reinterpret_cast<CompiledEntryPoint>(&Record<N>)}...};
}
const std::vector<CompiledFunctionEntry> kTable = MakeTable(std::make_integer_sequence<int, kCodes>());

class Gestures : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GestureSettings = GestureSettings{};
    image_ = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/gestures.dat");
    ASSERT_FALSE(image_.empty());
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", image_);
    // Window pixels are room pixels.
    h.nullWindows->SetClientRect(g_GameWindow, 0, 0, 200, 100);
    h.RunFrames(1);
    g_raised.clear();
  }
  void TearDown() override { g_GestureSettings = GestureSettings{}; }
  // The labels raised in the next n steps.
  std::vector<std::string> Steps(int n = 1) {
    g_raised.clear();
    h.RunFrames(n);
    std::vector<std::string> out;
    for (const Raised& r : g_raised) out.push_back(r.label);
    return out;
  }
  void Move(int x, int y) { h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(x, y)); }
  void Down(int x, int y) {
    Move(x, y);
    h.Post(os::WM_LBUTTONDOWN, 1, os::MakeLParam(x, y));
  }
  void Up(int x, int y) { h.Post(os::WM_LBUTTONUP, 0, os::MakeLParam(x, y)); }

  std::vector<uint8_t> image_;
  RunnerHarness h;
  BuiltinCaller call;
};

using Labels = std::vector<std::string>;

TEST_F(Gestures, AShortClickIsOneTapInTheStepOfItsRelease) {
  Down(20, 30);
  EXPECT_EQ(Steps(), Labels{});
  EXPECT_EQ(Steps(), Labels{});
  Up(20, 30);
  EXPECT_EQ(Steps(), (Labels{"tap", "global_tap"}));
  ASSERT_EQ(g_raised.size(), 2u);
  EXPECT_EQ(g_raised[0].data["tapcount"], 1);
  EXPECT_EQ(g_raised[0].data["posX"], 20);
  EXPECT_EQ(g_raised[0].data["touch"], 0);
  EXPECT_EQ(g_raised[1].data["gesture"], g_raised[0].data["gesture"]) << "both carry the same map";
  EXPECT_EQ(Steps(10), Labels{}) << "the wait for a second tap ends quietly";
  EXPECT_EQ(Gesture_ActiveCount(), 0);
}

TEST_F(Gestures, TwoQuickClicksAreTwoTapsThenADoubleTap) {
  Down(20, 30);
  Steps();
  Up(20, 30);
  EXPECT_EQ(Steps(), (Labels{"tap", "global_tap"}));
  Down(21, 30);
  EXPECT_EQ(Steps(), Labels{});
  Up(21, 30);
  EXPECT_EQ(Steps(), (Labels{"tap", "global_tap", "double_tap", "global_double_tap"}));
  EXPECT_EQ(g_raised[0].data["tapcount"], 2);

  // Off the instance only the global events arrive.
  Steps(10);
  Down(120, 30);
  Steps();
  Up(120, 30);
  EXPECT_EQ(Steps(), (Labels{"global_tap"}));
}

TEST_F(Gestures, HoldingStillBecomesADragAndAFastReleaseAFlick) {
  Down(20, 30);
  // 0.16 s is within the tenth step after the press.
  Labels all;
  for (int i = 0; i < 11; ++i)
    for (const std::string& s : Steps()) all.push_back(s);
  EXPECT_EQ(all, Labels{"drag_start"});
  Move(24, 30);
  EXPECT_EQ(Steps(), Labels{"dragging"});
  EXPECT_EQ(g_raised[0].data["diffX"], 4);
  EXPECT_EQ(g_raised[0].data["rawstartposX"], 20);
  EXPECT_EQ(Steps(), Labels{}) << "no movement, no dragging";
  Move(40, 30);  // 16 pixels in a sixtieth of a second: 10 inches a second
  Steps();
  Up(40, 30);
  EXPECT_EQ(Steps(), (Labels{"drag_end", "flick"}));
  EXPECT_EQ(g_raised[0].data["isflick"], 1);

  // A slow release is no flick.
  Steps(10);
  Down(20, 30);
  Steps(11);
  Move(21, 30);
  Steps();
  Up(21, 30);
  EXPECT_EQ(Steps(), Labels{"drag_end"});
  EXPECT_EQ(g_raised[0].data["isflick"], 0);
}

TEST_F(Gestures, AClickMovedTooFarInOneStepIsADrag) {
  Down(20, 30);
  Steps();
  Move(40, 30);  // 20 pixels: about 0.2 inch
  EXPECT_EQ(Steps(), Labels{"drag_start"});
  EXPECT_EQ(g_raised[0].data["posX"], 20) << "the drag starts where the press did";
}

TEST_F(Gestures, SettingsAreReadBackAndWithoutTapCountingASecondPressIsADoubleTapOnly) {
  EXPECT_EQ(call.Call("gesture_get_drag_time"), 0.16);
  call.Call("gesture_double_tap_time", {0.25});
  EXPECT_EQ(call.Call("gesture_get_double_tap_time"), 0.25);
  call.Call("gesture_flick_speed", {3.5});
  EXPECT_EQ(call.Call("gesture_get_flick_speed"), 3.5);
  EXPECT_EQ(call.Call("gesture_get_tap_count"), 1);
  call.Call("gesture_tap_count", {0.0});
  EXPECT_EQ(call.Call("gesture_get_tap_count"), 0);

  Down(20, 30);
  Steps();
  Up(20, 30);
  EXPECT_EQ(Steps(), Labels{}) << "the tap waits for a second press";
  Down(20, 30);
  EXPECT_EQ(Steps(), Labels{});
  Up(20, 30);
  EXPECT_EQ(Steps(), (Labels{"double_tap", "global_double_tap"}));

  // A lone press is one tap once the wait (now a quarter second) is over.
  Steps(20);
  Down(20, 30);
  Steps();
  Up(20, 30);
  Labels all;
  for (int i = 0; i < 20; ++i)
    for (const std::string& s : Steps()) all.push_back(s);
  EXPECT_EQ(all, (Labels{"tap", "global_tap"}));
}

// The image's game speed (60) paces the frames of a new-format image: six
// frames are a tenth of a second of the clock.
TEST_F(Gestures, TheImagesGameSpeedPacesTheFrames) {
  const int64_t before = Timer_GetMicroseconds();
  h.RunFrames(6);
  EXPECT_NEAR(double(Timer_GetMicroseconds() - before), 100000.0, 1500.0);
}

}  // namespace
