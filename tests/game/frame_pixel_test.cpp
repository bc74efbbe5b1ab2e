// The frame objects through the real window and OpenGL device: the title
// screen, the wipe over it and the HUD of the room it leads to. With
// GG_FRAME_SCREENSHOTS set to a folder the test saves the three pictures
// there (title.png, wipe.png, hud.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame_room.h"
#include "window_room.h"
#include "game/compiled_game.h"
#include "game/game_ids.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "input/io.h"
#include "object/instance.h"
#include "os/keys.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"

using namespace game;

namespace {

using window_test::First;
using window_test::Picture;

Picture Shown(const char* name) { return window_test::Shown("GG_FRAME_SCREENSHOTS", name); }

TEST(FramePixels, TheTitleTheWipeAndTheHudAreSeenInTheWindow) {
  // The image of a title room and a room with the player, built as the room
  // tests build theirs.
  std::vector<uint8_t> image;
  int32_t nextRoom = -1;
  {
    GameRoom::Options o = frame_test::FrameRoom(426, "instance 200 150 o_player 100001\n");
    GameRoom built("instance 48 0 o_SYSTEM 100000\ninstance 208 160 o_title 100002\n", o);
    ASSERT_TRUE(built.Started());
    image = built.Image();
    nextRoom = frame_test::NextRoom(built);
  }
  std::unique_ptr<RunnerHarness> h = window_test::Boot(image);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->RunFrames(3), 3);

  // The title: clouds, menu and picture; many colours.
  Picture title = Shown("title.png");
  ASSERT_EQ(title.w, 852);
  ASSERT_EQ(title.h, 480);
  std::set<uint32_t> colours(title.words.begin(), title.words.end());
  EXPECT_GT(colours.size(), 4u);

  // Start: the wipe, here in magenta, covers the view from the left.
  // (The key goes straight to the input state: the hidden window has no focus.)
  IO_OnKeyDown('Z', false);
  h->RunFrames(1);
  IO_OnKeyUp('Z');
  CInstance* wipe = First(obj::o_nextroom);
  ASSERT_NE(wipe, nullptr);
  GameRoom::SetVar(wipe, slot::color, 0xFF00FF);
  GameRoom::SetVar(wipe, slot::go_room, nextRoom);
  GameRoom::SetGlobal(gslot::music, -4);
  GameRoom::SetGlobal(gslot::hp, 3);
  GameRoom::SetGlobal(gslot::coins, 42);
  h->RunFrames(20);  // pos 320: the panel's edge at 240, the point to 320
  Picture covering = Shown("wipe.png");
  EXPECT_EQ(covering.At(20, 240), 0xFF00FFu);
  EXPECT_EQ(covering.At(400, 20), 0xFF00FFu);
  EXPECT_EQ(covering.At(620, 240), 0xFF00FFu);  // the point, at mid-height
  EXPECT_NE(covering.At(620, 10), 0xFF00FFu);
  EXPECT_NE(covering.At(800, 240), 0xFF00FFu);

  // The next room, uncovered: the HUD shows three of five hearts.
  h->RunFrames(80);
  ASSERT_EQ(Run_RoomIndex, nextRoom);
  ASSERT_EQ(First(obj::o_nextroom), nullptr);
  Picture hud = Shown("hud.png");
  // Heart i covers room x 6 + 16 i to 21 + 16 i, y 8 to 19 (twice that on screen).
  const auto heart = [&](int i) { return hud.At(2 * (14 + 16 * i), 2 * 13); };
  const uint32_t background = hud.At(2 * 200, 2 * 30);
  EXPECT_NE(heart(0), background);
  EXPECT_NE(heart(2), background);
  EXPECT_EQ(heart(3), background);
  EXPECT_EQ(heart(4), background);
  EXPECT_EQ(heart(0), heart(1));
  h->EndPass();
}

}  // namespace
