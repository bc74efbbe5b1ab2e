// The player in the game's real window: walked, jumped and killed in a test
// room drawn through the OpenGL device. With GG_WRITE_SCREENSHOT set to a
// folder the test saves the window at each stage there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/image_decode.h"
#include "game/compiled_game.h"
#include "game/game_functions.h"
#include "gfx/device.h"
#include "os/keys.h"
#include "player_room.h"
#include "world/builtins/builtins_world.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"

using namespace game;

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> words;
  // Keeps the low 24 bits so any high byte never affects a comparison; pixels are stored row by
  // row, width words each.
  uint32_t At(int x, int y) const { return words[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
};

Picture Shown(const char* name) {
  Picture p;
  // A failed read is recorded as a non-fatal failure, and the picture is still returned (and saved
  // when the folder is set).
  EXPECT_EQ(g_pGpuDevice->GetFrontBufferData(&p.width, &p.height, &p.words), os::kGpuOk);
  if (const char* folder = std::getenv("GG_WRITE_SCREENSHOT")) {
    RunnerHarness::WritePicture(std::string(folder) + "/" + name + ".png", p.words, p.width, p.height);
  }
  return p;
}

// Whether any pixel of the box differs from the room's colour in the corner.
bool Drawn(const Picture& p, int left, int top, int right, int bottom) {
  // The top-right pixel is taken as the room's colour; the box is clamped to the picture and both
  // ends are inclusive.
  const uint32_t background = p.At(p.width - 1, 0);
  for (int y = std::max(top, 0); y <= std::min(bottom, p.height - 1); ++y)
    for (int x = std::max(left, 0); x <= std::min(right, p.width - 1); ++x)
      if (p.At(x, y) != background) return true;
  return false;
}

TEST(PlayerWindow, ThePlayerIsWalkedJumpedAndKilledInTheWindow) {
  std::vector<uint8_t> image;
  {
    // The room is built and its image copied inside this block, so the GameRoom is destroyed
    // before the harness boots that image.
    GameRoom built(Place("o_solid", 0, 400, 54, 1), PlayerRoomOptions(852, 480));
    ASSERT_TRUE(built.Started());
    image = built.Image();
  }
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  h->BindDescriptor(CompiledGame_FillDescriptor);
  h->Boot("", image);
  g_Frame.frameLimit = false;
  ASSERT_NE(g_pGpuDevice, nullptr);
  SetPlayerGlobals();
  h->RunFrames(1);
  // At x 100, y 384, so the standing check's box, 90 to 110 across and 360 to 400 down, surrounds
  // him down to y 400.
  Instance_Create(100, 384, obj::o_player);
  std::vector<CInstance*> players;
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (i->object_index == obj::o_player) players.push_back(i);
  ASSERT_EQ(players.size(), 1u);
  CInstance* p = players[0];
  // Both are set before the first drawn frame, so the standing picture is taken before any walk.
  GameRoom::SetVar(p, slot::win, 0);
  p->SetHSpeed(0);
  h->RunFrames(1);
  EXPECT_TRUE(Drawn(Shown("player_standing"), 90, 360, 110, 400));

  h->Post(os::WM_KEYDOWN, os::VK_RIGHT);
  h->RunFrames(40);
  EXPECT_GT(p->x, 160);
  const int walked = int(p->x);
  Picture walking = Shown("player_walking");
  EXPECT_TRUE(Drawn(walking, walked - 10, 360, walked + 10, 400));
  // Only rows 360 to 370 of the old spot are checked, so nothing drawn lower in the box can count
  // as the player still standing there.
  EXPECT_FALSE(Drawn(walking, 90, 360, 110, 370));

  h->Post(os::WM_KEYDOWN, kJumpKey);
  h->RunFrames(15);
  EXPECT_LT(p->y, 300);
  Picture jumping = Shown("player_jumping");
  // The box reaches 20 pixels above and 10 below the player's position.
  EXPECT_TRUE(Drawn(jumping, int(p->x) - 10, int(p->y) - 20, int(p->x) + 10, int(p->y) + 10));

  h->Post(os::WM_KEYUP, kJumpKey);
  h->Post(os::WM_KEYUP, os::VK_RIGHT);
  // With both keys up, 60 frames pass before the damage.
  h->RunFrames(60);
  GameRoom::SetVar(p, slot::damage, 9);
  // The event is run directly, with the player as both instances.
  mvl_Object_o_player_Other_10(p, p);
  h->RunFrames(20);
  CInstance* dead = nullptr;
  // If several o_player_dead instances exist, the last one in the active list is checked.
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (i->object_index == obj::o_player_dead) dead = i;
  ASSERT_NE(dead, nullptr);
  EXPECT_TRUE(Drawn(Shown("player_dead"), int(dead->x) - 10, int(dead->y) - 20, int(dead->x) + 10, int(dead->y) + 10));
  h->EndPass();
}

}  // namespace
