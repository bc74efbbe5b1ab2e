// The system object and the HUD's state and input in real rooms of the game.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/audio_system.h"
#include "frame_room.h"
#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "gfx/device.h"
#include "os/keys.h"
#include "world/rooms/room.h"
#include "world/runner/run_command.h"

using namespace game;
using namespace frame_test;

namespace {


TEST(SystemObject, GivesTheGlobalsTheirFirstValuesAndPutsAHudOnThePlayer) {
  GameRoom room(kSystem, FrameRoom(852, kPlayer));
  ASSERT_TRUE(room.Started());
  for (const FirstValue& e : kFirstValues) EXPECT_EQ(GameRoom::Global(e.global), e.value) << e.global;
  // A room without a player gets no HUD.
  EXPECT_EQ(room.Count(obj::o_hud), 0);

  EnterNext(room, -4);
  CInstance* player = room.First(obj::o_player);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(GameRoom::Var(player, slot::hp), 5);
  ASSERT_EQ(room.Count(obj::o_hud), 1);
  CInstance* hud = room.First(obj::o_hud);
  EXPECT_EQ(hud->x, 100);
  EXPECT_EQ(hud->y, 150);
  EXPECT_EQ(GameRoom::Var(hud, slot::special_alpha), 1);
  EXPECT_NEAR(GameRoom::Var(hud, slot::canread), 0, 1e-9);
}

TEST(SystemObject, HandsTheHealthOverClosesTheDoorAndResetsTheSwitches) {
  GameRoom room(kSystem, FrameRoom(852, kPlayer));
  ASSERT_TRUE(room.Started());
  // After a death the health is refilled to 5.
  GameRoom::SetGlobal(gslot::hp, 0);
  EnterNext(room, -4);
  EXPECT_EQ(GameRoom::Global(gslot::hp), 5);
  EXPECT_EQ(GameRoom::Var(room.First(obj::o_player), slot::hp), 5);
  EXPECT_FALSE(Audio_IsPlaying(snd::snd_door_close));
  // (The player's room end hands its health back to the global.)
  GameRoom::SetVar(room.First(obj::o_player), slot::hp, 3);

  // Through a door with 3 hit points; the room's code set a switch.
  GameRoom::SetGlobal(gslot::door, 1);
  GameRoom::SetGlobal(gslot::switch_blue, 1);
  EnterNext(room, -4);
  EXPECT_EQ(GameRoom::Var(room.First(obj::o_player), slot::hp), 3);
  EXPECT_EQ(GameRoom::Global(gslot::hp), 3);
  EXPECT_EQ(GameRoom::Global(gslot::door), 0);
  EXPECT_EQ(Audio_CountLiveVoices(snd::snd_door_close), 1);
  EXPECT_EQ(GameRoom::Global(gslot::switch_blue), 0);
  EXPECT_EQ(room.Count(obj::o_hud), 1);
}

TEST(SystemObject, APlayerAndAPipeTravellerGetAHudEach) {
  GameRoom room(kSystem, FrameRoom(852, std::string(kPlayer) + "instance 300 80 o_player_pipe 900002\n"));
  ASSERT_TRUE(room.Started());
  EnterNext(room, -4);
  const std::vector<CInstance*> huds = room.All(obj::o_hud);
  ASSERT_EQ(huds.size(), 2u);
  EXPECT_EQ(GameRoom::Var(room.First(obj::o_player_pipe), slot::hp), 5);
  EXPECT_EQ(huds[1]->x, 300);
  EXPECT_EQ(huds[1]->y, 80);
}

TEST(HudState, FlagsALossOfHealthForSixStepsAndTakesARiseSilently) {
  PlayerRoom p;
  CInstance* hud = p.Hud();
  ASSERT_NE(hud, nullptr);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(hud, slot::damage_report), 5);
  EXPECT_EQ(GameRoom::Var(hud, slot::ouch), 0);

  GameRoom::SetVar(p.Player(), slot::hp, 4);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(hud, slot::ouch), 1);
  EXPECT_EQ(GameRoom::Var(hud, slot::damage_report), 4);
  p.room.Step(5);
  EXPECT_EQ(GameRoom::Var(hud, slot::ouch), 1);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(hud, slot::ouch), 0);

  GameRoom::SetVar(p.Player(), slot::hp, 5);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(hud, slot::ouch), 0);
  EXPECT_EQ(GameRoom::Var(hud, slot::damage_report), 5);

  // The player gone with health left: one flag, and the report cleared.
  GameRoom::SetVar(p.Player(), slot::hp, 3);
  p.room.Step(7);
  InstanceDestroy(p.Player(), p.Player());
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(hud, slot::ouch), 1);
  EXPECT_EQ(GameRoom::Var(hud, slot::damage_report), 0);
}

TEST(HudState, TheHundredthCoinMakesAMushroomAtThePlayer) {
  PlayerRoom p;
  GameRoom::SetGlobal(gslot::coins, 99);
  p.room.Step();
  EXPECT_EQ(p.room.Count(obj::o_mushroom), 0);
  EXPECT_EQ(GameRoom::Global(gslot::coins), 99);
  GameRoom::SetGlobal(gslot::coins, 100);
  GameRoom::SetVar(p.room.First(obj::o_player), slot::hp, 3);
  p.room.Step();
  EXPECT_EQ(GameRoom::Global(gslot::coins), 0);
  // The mushroom appears on the player, who takes it at once: it heals.
  EXPECT_EQ(p.room.Count(obj::o_mushroom), 0);
  EXPECT_GT(GameRoom::Var(p.room.First(obj::o_player), slot::hp), 3);
}

TEST(HudState, FollowsThePlayerUnlessHeldAndFadesInTwentySteps) {
  PlayerRoom p;
  CInstance* hud = p.Hud();
  p.Player()->x = 200;
  p.room.Step();
  EXPECT_EQ(hud->x, p.Player()->x);
  const float held = hud->x;
  GameRoom::SetVar(hud, slot::dontfollow, 1);
  p.Player()->x = 250;
  p.room.Step();
  EXPECT_EQ(hud->x, held);
  EXPECT_EQ(hud->speed, 0);

  GameRoom::SetVar(hud, slot::special_fade, 1);
  p.room.Step(19);
  EXPECT_GT(GameRoom::Var(hud, slot::special_alpha), 0);
  p.room.Step();
  EXPECT_NEAR(GameRoom::Var(hud, slot::special_alpha), 0, 1e-9);
  GameRoom::SetVar(hud, slot::special_fade, 0);
  p.room.Step(20);
  EXPECT_NEAR(GameRoom::Var(hud, slot::special_alpha), 1, 1e-9);
}

TEST(HudState, TheReadPromptGrowsAtASignWhileThePlayerStandsFree) {
  // The player's box (room 90..109, 118..147) overlaps the sign's (96..127, 116..141).
  GameRoom room(kSystem, FrameRoom(852, std::string(kPlayer) + "instance 96 110 o_sign 900002\n"
                                             "instance 80 166 o_solid 900003\ninstance 112 166 o_solid 900004\n"));
  ASSERT_TRUE(room.Started());
  EnterNext(room, -4);
  CInstance* player = room.First(obj::o_player);
  CInstance* hud = room.First(obj::o_hud);
  const auto hold = [&] {
    player->x = 100;
    player->y = 150;
    player->gravity = 0;
  };
  GameRoom::SetVar(player, slot::win, 0);
  for (int k = 1; k <= 10; ++k) {
    hold();
    room.Step();
    EXPECT_NEAR(GameRoom::Var(hud, slot::canread), 0.1 * k, 1e-9) << k;
  }
  // Full size (0.1 added ten times is within the comparison's tolerance of 1).
  hold();
  room.Step();
  EXPECT_NEAR(GameRoom::Var(hud, slot::canread), 1, 1e-9);
  // Input locked by a scene: it shrinks again.
  GameRoom::SetVar(player, slot::win, 2);
  hold();
  room.Step();
  EXPECT_NEAR(GameRoom::Var(hud, slot::canread), 0.9, 1e-9);
  // Jumping, likewise.
  GameRoom::SetVar(player, slot::win, 0);
  hold();
  player->gravity = 0.5;
  room.Step();
  EXPECT_NEAR(GameRoom::Var(hud, slot::canread), 0.8, 1e-9);
  // Away from the sign it shrinks to nothing.
  for (int k = 0; k < 10; ++k) {
    player->x = 400;
    player->gravity = 0;
    room.Step();
  }
  EXPECT_NEAR(GameRoom::Var(hud, slot::canread), 0, 1e-9);
}

TEST(CutsceneHud, TurnsItsCoinAndFadesLikeTheHud) {
  GameRoom room(kSystem, FrameRoom(852, "instance 0 0 o_hud_cutscene 900002\n"));
  ASSERT_TRUE(room.Started());
  EnterNext(room, -4);
  CInstance* hud = room.First(obj::o_hud_cutscene);
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(room.Count(obj::o_hud), 0);
  EXPECT_EQ(GameRoom::Var(hud, slot::special_alpha), 1);
  room.Step(10);
  EXPECT_NEAR(GameRoom::Var(hud, slot::hud_ani), 1.5, 1e-9);
  GameRoom::SetVar(hud, slot::special_fade, 1);
  room.Step(20);
  EXPECT_NEAR(GameRoom::Var(hud, slot::special_alpha), 0, 1e-9);
  // A prompt asked for before any player was seen has no place: not drawn,
  // and the game goes on.
  GameRoom::SetVar(hud, slot::canread, 0.5);
  EXPECT_EQ(room.Step(2), 2);
  EXPECT_TRUE(std::isnan(GameRoom::Var(hud, slot::last_x)));
}

}  // namespace
