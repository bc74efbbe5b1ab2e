// The debug overlay in a running game: what the world tells it (the room's
// size, the game's name and version, the marked object) and the hidden taps
// arriving as window messages through the whole frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assets/data_image.h"
#include "core/value.h"
#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "os/time.h"
#include "os/window.h"
#include "support/runner_harness.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/game_data.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
void SetWord(std::vector<uint8_t>* b, size_t at, uint32_t w) { std::memcpy(b->data() + at, &w, 4); }

// The sprite word of the image's first object.
size_t FirstObjectSpriteWord(const std::vector<uint8_t>& b) {
  const FormLayout form = Form_Parse(b.data(), b.size());
  const ChunkSpan* objt = Form_Find(form, "OBJT");
  return objt ? Word(b, objt->begin + 4) + 4 : 0;
}

// The tiny image's code names a variable and a built-in of its own.
int32_t TestVariable(const char* name, int32_t, int32_t) { return std::strcmp(name, "x") == 0 ? 0x1234 : 5; }
int32_t TestFunction(const char* name) { return std::strcmp(name, "no_such_builtin") == 0 ? 77 : -1; }
int32_t TestBuiltinVariable(const char* name) { return std::strcmp(name, "image_index") == 0 ? 12 : -1; }
const NameBinder kTestBinder = {TestBuiltinVariable, TestVariable, TestFunction};

class DebugOverlayWorld : public ::testing::Test {
 protected:
  void Boot(std::vector<uint8_t> image) {
    ASSERT_FALSE(image.empty());
    GameData_SetNameBinder(&kTestBinder);
    h.Boot("", std::move(image));
    g_Frame.frameLimit = false;
    ASSERT_NE(Run_Room, nullptr);
    DebugOverlayFlags = 0;
    h.RunFrames(2);
  }
  void TearDown() override {
    DebugOverlayFlags = 0;
    h.EndPass();
    GameData_SetNameBinder(nullptr);
  }
  // A left click in window pixels; the frame after the messages reads it.
  void Tap(int x, int y) {
    h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(x, y));
    h.Post(os::WM_LBUTTONDOWN, 0, os::MakeLParam(x, y));
    h.Post(os::WM_LBUTTONUP, 0, os::MakeLParam(x, y));
    h.RunFrames(2);
  }
  void TapEntry(uint32_t entry) {
    const int column = int(entry & 0xFF), row = int(entry >> 8 & 0xFF);
    Tap((2 * column + 1) * g_ClientWidth / 20, (2 * row + 1) * g_ClientHeight / 20);
  }
  RunnerHarness h;
};

TEST_F(DebugOverlayWorld, TheWorldTellsTheOverlayTheRoomTheGameAndTheMark) {
  Boot(RunnerHarness::ImageFile(GG_FIXTURE_DIR "/tiny.dat"));
  ASSERT_NE(g_DebugOverlayHooks.roomSize, nullptr);
  ASSERT_NE(g_DebugOverlayHooks.game, nullptr);
  ASSERT_NE(g_DebugOverlayHooks.objectMarked, nullptr);
  ASSERT_NE(g_DebugOverlayHooks.debuggerPaused, nullptr);
  int32_t w = 0, hh = 0;
  ASSERT_TRUE(g_DebugOverlayHooks.roomSize(&w, &hh));
  EXPECT_EQ(w, Run_Room->width);
  EXPECT_EQ(hh, Run_Room->height);
  // View 0 shown: its port's size.
  Run_Room->viewsEnabled = 1;
  Run_Room->views[0].visible = 1;
  Run_Room->views[0].wport = 111;
  Run_Room->views[0].hport = 77;
  ASSERT_TRUE(g_DebugOverlayHooks.roomSize(&w, &hh));
  EXPECT_EQ(w, 111);
  EXPECT_EQ(hh, 77);
  Run_Room->views[0].visible = 0;
  ASSERT_TRUE(g_DebugOverlayHooks.roomSize(&w, &hh));
  EXPECT_EQ(w, Run_Room->width);
  const char* name = nullptr;
  int32_t major = -1, minor = -1;
  ASSERT_TRUE(g_DebugOverlayHooks.game(&name, &major, &minor));
  EXPECT_STREQ(name, "Tiny");
  EXPECT_EQ(major, g_Options.versionMajor);
  EXPECT_EQ(minor, g_Options.versionMinor);
  EXPECT_FALSE(g_DebugOverlayHooks.objectMarked());
  EXPECT_FALSE(g_DebugOverlayHooks.debuggerPaused());
}

TEST_F(DebugOverlayWorld, AnObjectWhoseSpriteWordHasBit31AloneMarksTheImage) {
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/tiny.dat");
  const size_t at = FirstObjectSpriteWord(image);
  ASSERT_GT(at, 0u);
  SetWord(&image, at, 0x80000000u);
  Boot(image);
  EXPECT_TRUE(Object_AnyMarked());
  EXPECT_TRUE(g_DebugOverlayHooks.objectMarked());
  // The mark is not part of the index.
  ASSERT_NE(Object_ByIndex(0), nullptr);
  EXPECT_EQ(Object_ByIndex(0)->sprite, 0);
}

TEST_F(DebugOverlayWorld, ASpriteWordWithOtherHighBitsIsNoMark) {
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/tiny.dat");
  const size_t at = FirstObjectSpriteWord(image);
  ASSERT_GT(at, 0u);
  SetWord(&image, at, 0xFFFFFFFFu);  // no sprite
  Boot(image);
  EXPECT_FALSE(Object_AnyMarked());
  EXPECT_EQ(Object_ByIndex(0)->sprite, -1);
}

TEST_F(DebugOverlayWorld, TheHiddenTapsArriveAsWindowMessagesAndOpenThePanel) {
  Boot(RunnerHarness::ImageFile(GG_FIXTURE_DIR "/tiny.dat"));
  // The sequence with its fifth tap in the wrong place: nothing.
  for (int i = 0; i < kDebugOverlayOpenSteps; ++i) {
    TapEntry(i == 4 ? (5 | 5 << 8) : kDebugOverlayOpenSequence[i]);
  }
  EXPECT_EQ(DebugOverlayFlags, 0u);
  for (int i = 0; i < kDebugOverlayOpenSteps; ++i) {
    EXPECT_EQ(DebugOverlayFlags, 0u) << i;
    TapEntry(kDebugOverlayOpenSequence[i]);
  }
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL));
  for (int i = 0; i < kDebugOverlayUnlockSteps; ++i) TapEntry(kDebugOverlayUnlockSequence[i]);
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED));
  // The window without a display is far smaller than the room: the grid
  // follows the window all the same.
  EXPECT_NE(g_ClientWidth, Run_Room->width);
}


std::vector<std::string> SectionNames() {
  std::vector<std::string> names;
  for (int32_t n = 0; n < DebugOverlay_SectionCount(); ++n) names.emplace_back(DebugOverlay_SectionName(n));
  return names;
}
bool Has(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += n + ";";
  return text;
}

// draw_text of a short text at (4, 4), called as game code calls it.
void DrawText() {
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId("draw_text", &id));
  RValue args[3], result;
  RValue_SetReal(&args[0], 4);
  RValue_SetReal(&args[1], 4);
  RValue_SetString(&args[2], "hi");
  RValue_SetUndefined(&result);
  RValue* pointers[3] = {&args[0], &args[1], &args[2]};
  Builtin_Call(nullptr, nullptr, &result, 3, id, pointers);
  for (RValue& v : args) RValue_Release(&v);
}

// The step's drawing shows up as a section of the frame it ran in, and a
// draw_text call after the frame opens one of its own.
TEST_F(DebugOverlayWorld, TheDrawPhaseAndTextAreTimed) {
  Boot(RunnerHarness::ImageFile(GG_FIXTURE_DIR "/tiny.dat"));
  // The window without a display never has the focus: the step runs anyway.
  g_Options.pauseWhileInactive = false;
  h.RunFrames(1);
  std::vector<std::string> names = SectionNames();
  EXPECT_TRUE(Has(names, "Draw")) << Listed(names);
  EXPECT_FALSE(Has(names, "Text"));

  ASSERT_NO_FATAL_FAILURE(DrawText());
  EXPECT_TRUE(Has(SectionNames(), "Text"));
}

// The frame's clock as the harness keeps it, noting the newest section of the
// frame each time the runner sleeps or polls it.
class SectionsWhileWaiting final : public os::ITimeSource {
 public:
  explicit SectionsWhileWaiting(os::VirtualTimeSource* clock) : clock_(clock) {}
  int64_t Microseconds() override { return clock_->Microseconds(); }
  void SleepMicroseconds(int64_t us) override {
    Note();
    clock_->SleepMicroseconds(us);
  }
  void Yield() override {
    Note();
    clock_->Yield();
  }
  std::vector<std::pair<std::string, uint32_t>> seen;

 private:
  void Note() {
    const int32_t n = DebugOverlay_SectionCount() - 1;
    if (n >= 0) seen.emplace_back(DebugOverlay_SectionName(n), DebugOverlay_SectionColour(n));
  }
  os::VirtualTimeSource* clock_;
};

// Each section is opened with its own colour (0xAABBGGRR): the frame, the
// step's drawing, text drawn outside it, and, with the frame limit on, the
// wait before the frame.
TEST_F(DebugOverlayWorld, EachTimingSectionHasItsColour) {
  Boot(RunnerHarness::ImageFile(GG_FIXTURE_DIR "/tiny.dat"));
  g_Options.pauseWhileInactive = false;
  h.RunFrames(1);
  std::vector<std::pair<std::string, uint32_t>> sections;
  for (int32_t n = 0; n < DebugOverlay_SectionCount(); ++n)
    sections.emplace_back(DebugOverlay_SectionName(n), DebugOverlay_SectionColour(n));
  const std::pair<std::string, uint32_t> total{"Total", 0xFF000080u}, draw{"Draw", 0xFF00FFFFu};
  ASSERT_GE(sections.size(), 2u) << Listed(SectionNames());
  EXPECT_EQ(sections[0], total);
  EXPECT_NE(std::find(sections.begin(), sections.end(), draw), sections.end()) << Listed(SectionNames());
  EXPECT_EQ(DebugOverlay_SectionColour(DebugOverlay_SectionCount()), 0u);

  ASSERT_NO_FATAL_FAILURE(DrawText());
  const int32_t text = DebugOverlay_SectionCount() - 1;
  EXPECT_STREQ(DebugOverlay_SectionName(text), "Text");
  EXPECT_EQ(DebugOverlay_SectionColour(text), 0x00FFFF00u);

  SectionsWhileWaiting watch(&h.clock);
  os::SetTimeSource(&watch);
  g_Frame.frameLimit = true;
  h.RunFrames(2);
  g_Frame.frameLimit = false;
  os::SetTimeSource(&h.clock);
  const std::pair<std::string, uint32_t> wait{"TimingWait", 0xFF808080u};
  EXPECT_NE(std::find(watch.seen.begin(), watch.seen.end(), wait), watch.seen.end());
  // Without the frame limit the runner does not wait.
  watch.seen.clear();
  os::SetTimeSource(&watch);
  h.RunFrames(2);
  os::SetTimeSource(&h.clock);
  EXPECT_EQ(std::find(watch.seen.begin(), watch.seen.end(), wait), watch.seen.end());
}

}  // namespace
