// The room transitions: blinds, fade and wipe, step by step.
#include <gtest/gtest.h>

#include "audio/audio_system.h"
#include "frame_room.h"
#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "world/rooms/room.h"

using namespace game;
using namespace frame_test;

namespace {


// A transition created between two steps, as the creating object's event
// would; the assignments follow at once.
CInstance* Create(GameRoom& room, int32_t object) {
  // Creates the instance at the origin between steps; the helper then takes the last instance of
  // that object in the room's list as the one just made, so the test can set its variables before
  // its first step runs.
  InstanceCreate(0, 0, object);
  return room.All(object).back();
}

TEST(WipeTransition, CoversInFortyFiveStepsChangesTheRoomAndUncoversInFortyFiveMore) {
  GameRoom room(kSystem, FrameRoom());
  ASSERT_TRUE(room.Started());
  room.Step();
  CInstance* wipe = Create(room, obj::o_nextroom);
  // The wipe checks it at creation, before any step has run.
  EXPECT_EQ(wipe->depth, -1000000000);
  GameRoom::SetVar(wipe, slot::go_room, NextRoom(room));
  GameRoom::SetVar(wipe, slot::color, 0xFF0000);
  // The wipe covers 16 px a step: after 44 steps pos is 44 × 16 = 704, one step short of the full
  // 720 and of the room change.
  room.Step(44);
  EXPECT_EQ(GameRoom::RoomIndex(), room.TestRoom());
  EXPECT_EQ(GameRoom::Var(wipe, slot::pos), 704);
  room.Step();
  ASSERT_EQ(GameRoom::RoomIndex(), NextRoom(room));
  // The persistent instance uncovers the new room.
  wipe = room.First(obj::o_nextroom);
  ASSERT_NE(wipe, nullptr);
  EXPECT_EQ(GameRoom::Var(wipe, slot::pos), 720);
  EXPECT_EQ(GameRoom::Var(wipe, slot::gone), 1);
  EXPECT_EQ(GameRoom::Var(wipe, slot::color), 0xFF0000);
  // Uncovering counts pos down by the same 16 px: 720 − 44 × 16 = 16, and the next step removes
  // the wipe.
  room.Step(44);
  EXPECT_EQ(GameRoom::Var(wipe, slot::pos), 16);
  room.Step();
  EXPECT_EQ(room.Count(obj::o_nextroom), 0);
}

TEST(WipeTransition, SkipRunsInTwentyStepsToTheNextRoomInTheOrder) {
  GameRoom room(kSystem, FrameRoom());
  ASSERT_TRUE(room.Started());
  room.Step();
  CInstance* wipe = Create(room, obj::o_nextroom);
  // No go_room is set here; skip alone decides where the wipe leads.
  GameRoom::SetVar(wipe, slot::skip, 1);
  // Skip moves 72 px a step: 9 × 72 = 648, so the tenth step reaches 720 and changes the room, ten
  // steps each way for twenty in all.
  room.Step(9);
  EXPECT_EQ(GameRoom::Var(wipe, slot::pos), 648);
  EXPECT_EQ(GameRoom::RoomIndex(), room.TestRoom());
  room.Step();
  // The test room is first in the order; the game's first room follows.
  EXPECT_EQ(GameRoom::RoomIndex(), 0);
  wipe = room.First(obj::o_nextroom);
  ASSERT_NE(wipe, nullptr);
  room.Step(9);
  // Uncovering at the same rate: 720 − 9 × 72 = 72.
  EXPECT_EQ(GameRoom::Var(wipe, slot::pos), 72);
  room.Step();
  EXPECT_EQ(room.Count(obj::o_nextroom), 0);
}

TEST(WipeTransition, FadesTheRoomMusicOnce) {
  GameRoom room(kSystem, FrameRoom());
  ASSERT_TRUE(room.Started());
  Audio_PlaySound(snd::mus_cave1, 0, true);
  GameRoom::SetGlobal(gslot::music, snd::mus_cave1);
  room.Step();
  CInstance* wipe = Create(room, obj::o_nextroom);
  GameRoom::SetVar(wipe, slot::go_room, NextRoom(room));
  GameRoom::SetVar(wipe, slot::fademusic, 1);
  room.Step();
  // The flag moves from 1 to 2 after one step, which keeps the fade from being started again.
  EXPECT_EQ(GameRoom::Var(wipe, slot::fademusic), 2);
  room.Step(30);
  // After 31 steps the music has fallen to about half its gain, and after 71 it is silent.
  EXPECT_NEAR(Audio_GetGain(snd::mus_cave1), 0.5, 0.05);
  room.Step(40);
  EXPECT_NEAR(Audio_GetGain(snd::mus_cave1), 0, 1e-5);
  // Faded, not stopped.
  EXPECT_TRUE(Audio_IsPlaying(snd::mus_cave1));
}

TEST(FadeTransition, FadesInForAHundredStepsOrFourHundredWhenSlowAndOutForAHundred) {
  for (const bool slow : {false, true}) {
    GameRoom room(kSystem, FrameRoom());
    ASSERT_TRUE(room.Started());
    room.Step();
    CInstance* fade = Create(room, obj::o_goroom_fade);
    // Before myroom is set, the fade points at the room it was made in.
    EXPECT_EQ(GameRoom::Var(fade, slot::myroom), room.TestRoom());
    GameRoom::SetVar(fade, slot::myroom, NextRoom(room));
    GameRoom::SetVar(fade, slot::color, 16777215);
    if (slow) GameRoom::SetVar(fade, slot::slow, 1);
    const int in = slow ? 400 : 100;
    // Alpha rises 0.01 a step, or 0.0025 when slow: 99 × 0.01 = 0.99 and 399 × 0.0025 = 0.9975, so
    // the last step of the fade-in reaches 1 and changes the room.
    room.Step(in - 1);
    EXPECT_EQ(GameRoom::RoomIndex(), room.TestRoom()) << slow;
    EXPECT_NEAR(GameRoom::Var(fade, slot::alpha), slow ? 0.9975 : 0.99, 1e-9);
    room.Step();
    ASSERT_EQ(GameRoom::RoomIndex(), NextRoom(room)) << slow;
    fade = room.First(obj::o_goroom_fade);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(GameRoom::Var(fade, slot::alpha), 1);
    EXPECT_EQ(GameRoom::Var(fade, slot::out), 1);
    // Fading out takes 0.01 a step: 1 − 99 × 0.01 = 0.01, and the hundredth step removes the
    // instance.
    room.Step(99);
    ASSERT_EQ(room.Count(obj::o_goroom_fade), 1) << slow;
    EXPECT_NEAR(GameRoom::Var(fade, slot::alpha), 0.01, 1e-9);
    room.Step();
    EXPECT_EQ(room.Count(obj::o_goroom_fade), 0) << slow;
  }
}

TEST(BlindsTransition, ClosesInThirtyFourStepsChangesTheRoomAndIsGoneInTheFiftyEighth) {
  GameRoom room(kSystem, FrameRoom());
  ASSERT_TRUE(room.Started());
  room.Step();
  CInstance* blinds = Create(room, obj::o_goroom);
  GameRoom::SetVar(blinds, slot::myroom, NextRoom(room));
  room.Step();
  // Bands 0 and 1 start together, the next pair two steps later.
  EXPECT_EQ(GameRoom::Var(blinds, slot::step), 1);
  room.Step(2);
  RValue* blind = GameRoom::Slot(blinds, slot::blind);
  // After step 3, bands 0 and 1 hold 3, bands 2 and 3 hold 1, and bands 4 and 5 have not started.
  EXPECT_EQ(Element(blind, 0)->val, 3);
  EXPECT_EQ(Element(blind, 2)->val, 1);
  EXPECT_EQ(Element(blind, 4)->val, 0);
  // The last pair, bands 22 and 23, starts at step 1 + 2 × 11 = 23 and reaches 10 at step 32.
  room.Step(29);  // step 32: every band full
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(Element(blind, i)->val, 10) << i;
  EXPECT_EQ(GameRoom::RoomIndex(), room.TestRoom());
  room.Step();
  EXPECT_EQ(GameRoom::RoomIndex(), room.TestRoom());
  room.Step();  // step 34: the room changes
  ASSERT_EQ(GameRoom::RoomIndex(), NextRoom(room));
  blinds = room.First(obj::o_goroom);
  ASSERT_NE(blinds, nullptr);
  EXPECT_EQ(GameRoom::Var(blinds, slot::out), 1);
  room.Step(23);  // step 57
  ASSERT_EQ(room.Count(obj::o_goroom), 1);
  blind = GameRoom::Slot(blinds, slot::blind);
  // Opening runs in the same pairs, so at step 57 the first bands are empty while the last still
  // hold 9.
  EXPECT_EQ(Element(blind, 0)->val, 0);
  EXPECT_EQ(Element(blind, 14)->val, 1);
  EXPECT_EQ(Element(blind, 23)->val, 9);
  room.Step();
  EXPECT_EQ(room.Count(obj::o_goroom), 0);
}

TEST(BlindsTransition, AFallHoldsTheHudUntilFullCoverWithoutChangingTheRoom) {
  GameRoom room(kSystem, FrameRoom(852, "instance 100 150 o_player 900001\n"));
  ASSERT_TRUE(room.Started());
  frame_test::EnterNext(room, -4);
  CInstance* hud = room.First(obj::o_hud);
  ASSERT_NE(hud, nullptr);
  Create(room, obj::o_player_fall_refresh);
  EXPECT_EQ(GameRoom::Var(hud, slot::dontfollow), 1);
  // The HUD stays held for 33 steps and is released at the 34th, when the cover is full; 34 + 24 =
  // 58 steps then match the time the blinds take to be gone.
  room.Step(33);
  EXPECT_EQ(GameRoom::Var(hud, slot::dontfollow), 1);
  room.Step();
  EXPECT_EQ(GameRoom::Var(hud, slot::dontfollow), 0);
  room.Step(24);
  EXPECT_EQ(room.Count(obj::o_player_fall_refresh), 0);
  EXPECT_EQ(GameRoom::RoomIndex(), NextRoom(room));

  // Without a HUD it runs all the same.
  InstanceDestroy(hud, hud);
  room.Step();
  Create(room, obj::o_player_fall_refresh);
  // With the HUD destroyed, the same 58 steps still remove the instance.
  room.Step(58);
  EXPECT_EQ(room.Count(obj::o_player_fall_refresh), 0);
}

}  // namespace
