// The debug overlay in a running game: what the world tells it (the room's
// size, the game's name and version, the marked object) and the hidden taps
// arriving as window messages through the whole frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/data_image.h"
#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "os/window.h"
#include "support/runner_harness.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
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

class DebugOverlayWorld : public ::testing::Test {
 protected:
  void Boot(std::vector<uint8_t> image) {
    ASSERT_FALSE(image.empty());
    h.Boot("", std::move(image));
    g_Frame.frameLimit = false;
    ASSERT_NE(Run_Room, nullptr);
    DebugOverlayFlags = 0;
    h.RunFrames(2);
  }
  void TearDown() override {
    DebugOverlayFlags = 0;
    h.EndPass();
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
  const uint32_t sprite = Word(image, at);
  ASSERT_EQ(sprite & 0xF0000000u, 0u);
  SetWord(&image, at, sprite | 0x80000000u);
  Boot(image);
  EXPECT_TRUE(Object_AnyMarked());
  // The mark is not part of the index.
  ASSERT_NE(Object_ByIndex(0), nullptr);
  EXPECT_EQ(Object_ByIndex(0)->sprite, int32_t(sprite));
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
  // The FPS switch in overlay units (the room's), which here are the window's.
  ASSERT_EQ(g_ClientWidth, Run_Room->width);
  Tap(20, 15);
  EXPECT_EQ(DebugOverlayFlags, uint32_t(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED | DEBUG_OVERLAY_FPS));
}

}  // namespace
