// The game as the program starts it: the image the build makes, run from its
// first room through the disclaimer and the title to the first playable room.
#include <gtest/gtest.h>

#include "audio/audio_system.h"
#include "frame_room.h"
#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "gfx/font.h"
#include "os/keys.h"
#include "world/rooms/room.h"

using namespace game;
namespace {

constexpr int32_t kF2 = os::VK_F1 + 1;

// The wipe asks for the next room in its 45th step and is gone after its 90th.
constexpr int kWipeCovers = 45;
constexpr int kWipeSteps = 90;

std::vector<uint8_t> BuiltImage() {
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_GAME_IMAGE);
  EXPECT_FALSE(image.empty()) << GG_GAME_IMAGE;
  return image;
}

// The layout both opening rooms share: 426 x 240 at 60 steps, black, view 0
// showing the room at twice its size and following nothing; background 0 is
// the given one (-1: none shown).
void ExpectOpeningRoom(int32_t background) {
  ASSERT_NE(Run_Room, nullptr);
  SCOPED_TRACE(Run_RoomIndex);
  EXPECT_EQ(Run_Room->width, 426);
  EXPECT_EQ(Run_Room->height, 240);
  EXPECT_EQ(Run_Room->GetSpeed(), 60);
  EXPECT_EQ(Run_Room->colour, 0u);
  EXPECT_TRUE(Run_Room->viewsEnabled);
  const RoomViewVars& v = Run_Room->views[0];
  EXPECT_TRUE(v.visible);
  EXPECT_EQ(v.xview, 0);
  EXPECT_EQ(v.wview, 426);
  EXPECT_EQ(v.hview, 240);
  EXPECT_EQ(v.wport, 852);
  EXPECT_EQ(v.hport, 480);
  EXPECT_LT(v.object, 0);
  for (int i = 1; i < 8; ++i) EXPECT_FALSE(Run_Room->views[i].visible) << i;
  const RoomBackgroundVars& b = Run_Room->backgrounds[0];
  if (background < 0) {
    EXPECT_FALSE(b.visible);
  } else {
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.index, background);
    EXPECT_FALSE(b.foreground);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 0);
  }
  for (int i = 1; i < 8; ++i) EXPECT_FALSE(Run_Room->backgrounds[i].visible) << i;
}

// From start-up through the disclaimer: its notice fades in for 100 steps,
// then Enter (pressed for one step) wipes to the title.
void ReachTitle(GameRoom& game) {
  game.Step(100);
  game.Press(os::VK_RETURN);
  ASSERT_EQ(game.Count(obj::o_nextroom), 1);
  game.Step(kWipeCovers - 1);
  ASSERT_EQ(GameRoom::RoomIndex(), room::rm_title);
}

TEST(GameStart, TheFirstFramesShowTheDisclaimerAndEnterLeadsToTheTitle) {
  GameRoom game(BuiltImage());
  ASSERT_TRUE(game.Started());
  ASSERT_EQ(GameRoom::RoomIndex(), room::rm_tst);
  ASSERT_EQ(game.Count(obj::o_SYSTEM), 1);
  ASSERT_EQ(game.Count(obj::o_TESTWAIT), 1);
  EXPECT_EQ(game.Count(obj::o_hud), 0) << "no player, no HUD";
  EXPECT_EQ(game.First(obj::o_SYSTEM)->x, 48);
  EXPECT_EQ(game.First(obj::o_SYSTEM)->y, 0);
  ExpectOpeningRoom(-1);

  // The system object's first values, and the room's own code after them.
  for (const frame_test::FirstValue& e : frame_test::kFirstValues)
    EXPECT_EQ(GameRoom::Global(e.global), e.value) << "global slot " << e.global;
  EXPECT_EQ(GameRoom::Global(gslot::music), snd::mus_cave1);
  const double font = GameRoom::Global(gslot::messagefont);
  EXPECT_TRUE(Font_Exists(int32_t(font))) << font;

  // Enter is ignored while the notice fades in (steps 1 to 99).
  game.Step(50);
  game.Press(os::VK_RETURN);
  EXPECT_EQ(game.Count(obj::o_nextroom), 0);
  CInstance* notice = game.First(obj::o_TESTWAIT);
  ASSERT_NE(notice, nullptr);
  game.Step(48);
  EXPECT_LT(GameRoom::Var(notice, slot::alpha), 1);
  game.Step(1);
  EXPECT_EQ(GameRoom::Var(notice, slot::alpha), 1);

  // The wipe made in the key's step takes its first step in the same one.
  game.Press(os::VK_RETURN);
  game.Step(1);
  game.Press(os::VK_RETURN);
  EXPECT_EQ(game.Count(obj::o_nextroom), 1) << "a second Enter does nothing";
  game.Step(kWipeCovers - 4);
  EXPECT_EQ(GameRoom::RoomIndex(), room::rm_tst);
  game.Step(1);
  ASSERT_EQ(GameRoom::RoomIndex(), room::rm_title);

  // The title, with the controller carried in and the wipe uncovering it.
  EXPECT_EQ(game.Count(obj::o_SYSTEM), 1);
  EXPECT_EQ(game.Count(obj::o_TESTWAIT), 0);
  ASSERT_EQ(game.Count(obj::o_title), 1);
  EXPECT_EQ(game.First(obj::o_title)->x, 208);
  EXPECT_EQ(game.First(obj::o_title)->y, 160);
  ExpectOpeningRoom(bg::bg_titlebg);
  EXPECT_EQ(game.Count(obj::o_nextroom), 1);
  EXPECT_TRUE(Audio_IsPlaying(snd::mus_title));
  EXPECT_FALSE(Audio_IsPlaying(snd::mus_cave1)) << "nothing in the title plays the room's track";
  game.Step(kWipeSteps - kWipeCovers);
  EXPECT_EQ(game.Count(obj::o_nextroom), 0);
}

TEST(GameStart, AScriptedStartFromTheTitleReachesTheFirstPlayableRoom) {
  GameRoom game(BuiltImage());
  ASSERT_TRUE(game.Started());
  ReachTitle(game);
  game.Step(kWipeSteps - kWipeCovers);

  // Down and up again, then the first action key on "start".
  game.Press(os::VK_DOWN);
  game.Step(1);
  game.Press(os::VK_UP);
  game.Step(1);
  EXPECT_EQ(GameRoom::Var(game.First(obj::o_title), slot::option), 0);
  game.Press('Z');
  EXPECT_EQ(GameRoom::Var(game.First(obj::o_title), slot::ready), 1);
  EXPECT_EQ(Audio_CountLiveVoices(snd::mus_title), 0);
  // (The wipe made in the title's step takes its first step in the next.)
  game.Step(kWipeCovers - 1);
  EXPECT_EQ(GameRoom::RoomIndex(), room::rm_title);
  game.Step(1);
  ASSERT_EQ(GameRoom::RoomIndex(), room::rm_beginning);

  // The cave: the player walking in, its health from the controller, the
  // HUD on it, the room's track playing.
  EXPECT_EQ(game.Count(obj::o_SYSTEM), 1);
  EXPECT_EQ(game.Count(obj::o_title), 0);
  ASSERT_EQ(game.Count(obj::o_player), 1);
  CInstance* player = game.First(obj::o_player);
  EXPECT_EQ(GameRoom::Var(player, slot::hp), 5);
  EXPECT_EQ(GameRoom::Global(gslot::hp), 5);
  EXPECT_EQ(GameRoom::Global(gslot::checkpoint), 2);
  EXPECT_EQ(GameRoom::Global(gslot::music), snd::mus_cave1);
  ASSERT_EQ(game.Count(obj::o_hud), 1);
  EXPECT_TRUE(Audio_IsPlaying(snd::mus_cave1));
  EXPECT_EQ(GameRoom::Var(player, slot::win), 2) << "the walk-in holds the controls";

  // Once the walk-in has reached the stopper the player is in control.
  game.Step(kWipeSteps - kWipeCovers);
  EXPECT_EQ(game.Count(obj::o_nextroom), 0);
  EXPECT_EQ(GameRoom::Var(player, slot::win), 0);
  const double x = player->x;
  game.Hold(os::VK_RIGHT);
  game.Step(20);
  game.Release(os::VK_RIGHT);
  EXPECT_GT(player->x, x + 10);
  EXPECT_EQ(GameRoom::RoomIndex(), room::rm_beginning);
}

TEST(GameStart, F2StartsTheGameAgainWithOneControllerAndItsFirstValues) {
  GameRoom game(BuiltImage());
  ASSERT_TRUE(game.Started());
  ReachTitle(game);
  GameRoom::SetGlobal(gslot::coins, 42);
  GameRoom::SetGlobal(gslot::hp, 2);
  game.Press(kF2);
  ASSERT_EQ(GameRoom::RoomIndex(), room::rm_tst);
  EXPECT_EQ(game.Count(obj::o_SYSTEM), 1);
  EXPECT_EQ(game.Count(obj::o_TESTWAIT), 1);
  EXPECT_EQ(game.Count(obj::o_nextroom), 0) << "the wipe of the first start ends with it";
  EXPECT_EQ(GameRoom::Global(gslot::coins), 0);
  EXPECT_EQ(GameRoom::Global(gslot::hp), 5);
  // And the way through to the title works again.
  ReachTitle(game);
}

}  // namespace
