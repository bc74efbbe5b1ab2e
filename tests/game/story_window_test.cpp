// The time instability's capture through the real window and OpenGL device:
// the last frame is copied from the application surface into the strip's
// surface at the port's size, then drawn squeezed and washed out over a
// black room; with the surface lost the switch-off draws nothing at all.
// With GG_STORY_SCREENSHOTS set to a folder the test saves the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "game/code_conventions.h"
#include "game/compiled_game.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "game/window_room.h"
#include "gfx/device.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "object/instance.h"
#include "world/runner/main_loop.h"
#include "world/runner/run_command.h"
#include "world/rooms/room.h"

using namespace game;

namespace {

constexpr uint32_t kRoomColour = 0xCC6633;  // 0xBBGGRR: a blue the sewer never shows
// The same as the window's read-back words give it (0xRRGGBB).
constexpr uint32_t kShownRoomColour = 0x3366CC;

using window_test::First;
using window_test::Picture;

Picture Shown(const char* name) { return window_test::Shown("GG_STORY_SCREENSHOTS", name); }

// A read-back word as 0xBBGGRR, whichever of the two byte orders it has.
bool IsColour(uint32_t word, uint32_t colour) {
  const uint32_t c = word & 0xFFFFFF;
  const uint32_t swapped = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  return c == colour || swapped == colour;
}

// Every channel of a at least that of b, and a brighter somewhere.
bool Brighter(uint32_t a, uint32_t b) {
  bool more = false;
  for (int shift : {0, 8, 16}) {
    const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    if (ca < cb) return false;
    more |= ca > cb;
  }
  return more;
}

class StoryWindow : public ::testing::Test {
 protected:
  // The sewer's end in a room of the given colour with the game's view, the
  // hero standing in the strip, booted in a hidden window.
  void Boot() {
    {
      GameRoom::Options o;
      o.width = 852;
      o.height = 240;
      o.roomLines = "colour " + std::to_string(kRoomColour) + "\ncreation_code 596\nview 0 0 0 426 240 0 0 852 480\n";
      GameRoom built(
          "instance 48 0 o_SYSTEM 900100\n"
          "instance 0 128 o_solid 900101 -1 40 1 0xFFFFFFFF 0 -1\n"
          "instance 200 -96 o_timeinstability 900102 -1 1 14 0xFFFFFFFF 0 -1\n"
          "instance 208 112 o_player 900103\n",
          o);
      ASSERT_TRUE(built.Started());
      image_ = built.Image();
    }
    h_ = window_test::Boot(image_);
    ASSERT_NE(h_, nullptr);
    ASSERT_EQ(h_->RunFrames(2), 2);
    strip_ = First(obj::o_timeinstability);
    hero_ = First(obj::o_player);
    ASSERT_NE(strip_, nullptr);
    ASSERT_NE(hero_, nullptr);
    GameRoom::SetGlobal(gslot::music, -4);
    // The hero in control, standing: the strip takes him in the next step.
    GameRoom::SetVar(hero_, slot::win, 0);
    hero_->SetHSpeed(0);
    h_->RunFrames(1);
    ASSERT_EQ(GameRoom::Var(strip_, slot::ready), 1);
    for (CInstance* box = First(obj::o_textmessage); box; box = First(obj::o_textmessage))
      Command_DestroyInstance(box);
    h_->RunFrames(1);
    ASSERT_EQ(GameRoom::Var(strip_, slot::ready), 2);
  }

  int32_t Screen() const { return int32_t(GameRoom::Var(strip_, slot::SCREEN)); }

  // Runs frames until the capture has happened.
  void RunToCapture() {
    for (int i = 0; i < 130 && GameRoom::Var(strip_, slot::ready) != 3; ++i) h_->RunFrames(1);
    ASSERT_EQ(GameRoom::Var(strip_, slot::ready), 3);
  }

  void TearDown() override {
    if (h_) h_->EndPass();
  }

  std::vector<uint8_t> image_;
  std::unique_ptr<RunnerHarness> h_;
  CInstance* strip_ = nullptr;
  CInstance* hero_ = nullptr;
};

TEST_F(StoryWindow, TheLastFrameIsCapturedAtThePortSizeAndSwitchedOffOverBlack) {
  Boot();
  ASSERT_EQ(GR_Surface_GetWidth(Screen()), 852);
  ASSERT_EQ(GR_Surface_GetHeight(Screen()), 480);
  h_->RunFrames(1);
  Picture before = Shown("before_capture.png");
  ASSERT_EQ(before.w, 852);
  ASSERT_EQ(before.h, 480);
  ASSERT_EQ(before.At(840, 10), kShownRoomColour) << "the room's colour in the window's corner";
  RunToCapture();

  // The captured picture: the whole port, the room's colour to its corners.
  uint32_t* pixels = Surface_GrabPixels(GR_Surface_GetNative(Screen()), 0, 0, 852, 480);
  ASSERT_NE(pixels, nullptr);
  const uint32_t corners[] = {pixels[0], pixels[851], pixels[size_t(479) * 852], pixels[size_t(479) * 852 + 851]};
  for (uint32_t c : corners) EXPECT_TRUE(IsColour(c, kRoomColour)) << std::hex << c;
  MemoryManager::Free(pixels);

  // Squeezed to 216 pixels of the room: black above and below, the washed
  // picture in the middle, brighter than the room's colour.
  Picture squeezed = Shown("squeezed.png");
  EXPECT_EQ(squeezed.At(840, 4), 0x000000u);
  EXPECT_EQ(squeezed.At(840, 476), 0x000000u);
  const uint32_t middle = squeezed.At(840, 240);
  EXPECT_TRUE(Brighter(middle, kShownRoomColour)) << "washed towards white: " << std::hex << middle;

  // The line, then nothing: a black window.
  for (int i = 0; i < 30 && GameRoom::Var(strip_, slot::ready) != 5; ++i) h_->RunFrames(1);
  ASSERT_EQ(GameRoom::Var(strip_, slot::ready), 5);
  h_->RunFrames(1);
  Picture off = Shown("switched_off.png");
  EXPECT_EQ(off.At(426, 240), 0x000000u);
  EXPECT_EQ(off.At(840, 10), 0x000000u);
}

TEST_F(StoryWindow, WithTheSurfaceLostTheSwitchOffDrawsNothing) {
  Boot();
  GR_Surface_Free(Screen(), true);
  RunToCapture();
  h_->RunFrames(2);
  Picture shown = Shown("lost.png");
  EXPECT_EQ(shown.At(840, 10), kShownRoomColour) << "no black cover without the picture";
  EXPECT_EQ(shown.At(840, 470), kShownRoomColour);
}

}  // namespace
