// The HUD as music director: which tracks start, stay and stop as rooms
// change, the intros, and the two layered tracks.
#include <gtest/gtest.h>

#include "audio/audio_system.h"
#include "frame_room.h"
#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "world/room.h"

using namespace game;
using frame_test::EnterNext;
using frame_test::FrameRoom;

namespace {

// Instance lines for the system object and the player, with ids 100000 and 100001.
constexpr const char* kSystem = "instance 48 0 o_SYSTEM 100000\n";
constexpr const char* kPlayer = "instance 100 150 o_player 100001\n";

// A sound counts as playing if it has any live voice.
bool Playing(int32_t sound) { return Audio_CountLiveVoices(sound) > 0; }

TEST(RoomMusic, ARoomsTrackLoopsAndPlaysOnThroughRoomsThatShareIt) {
  GameRoom room(kSystem, FrameRoom(852, kPlayer));
  ASSERT_TRUE(room.Started());
  EnterNext(room, snd::mus_cave1);
  EXPECT_EQ(Audio_CountLiveVoices(snd::mus_cave1), 1);
  EXPECT_EQ(Audio_GetGain(snd::mus_cave1), 1);
  room.Step(120);

  // The same track again: left alone (a restart would set its gain to 1).
  Audio_SoundGain(snd::mus_cave1, 0.25f, 0);
  EnterNext(room, snd::mus_cave1);
  EXPECT_EQ(Audio_CountLiveVoices(snd::mus_cave1), 1);
  EXPECT_EQ(Audio_GetGain(snd::mus_cave1), 0.25);

  // No music named: whatever plays goes on.
  EnterNext(room, -4);
  EXPECT_TRUE(Playing(snd::mus_cave1));

  // Another track stops the first.
  EnterNext(room, snd::mus_town1);
  EXPECT_FALSE(Playing(snd::mus_cave1));
  EXPECT_EQ(Audio_CountLiveVoices(snd::mus_town1), 1);
  EXPECT_EQ(Audio_GetGain(snd::mus_town1), 1);
}

TEST(RoomMusic, AnIntroPlaysFirstAndItsLoopFollowsAfterTheGivenSteps) {
  struct Case {
    int32_t track, intro, steps;
  };
  // For each track: its loop, its intro, and the number of steps the HUD waits before starting the
  // loop.
  const Case cases[] = {{snd::mus_river, snd::mus_river_intro, 594},
                        {snd::mus_outside2, snd::mus_outside2_intro, 330},
                        {snd::mus_forest, snd::mus_forest_intro, 414},
                        {snd::mus_boss, snd::mus_boss_intro, 977}};
  for (const Case& c : cases) {
    GameRoom room(kSystem, FrameRoom(852, kPlayer));
    ASSERT_TRUE(room.Started());
    EnterNext(room, c.track);
    EXPECT_TRUE(Playing(c.intro)) << c.track;
    EXPECT_FALSE(Playing(c.track)) << c.track;
    // The HUD's alarm 1 holds that wait. The loop must be absent after steps - 1 steps and present
    // after exactly steps.
    EXPECT_EQ(BuiltinReal(room.First(obj::o_hud), bvar::alarm, 1), c.steps);
    room.Step(c.steps - 1);
    EXPECT_FALSE(Playing(c.track)) << c.track;
    room.Step();
    EXPECT_TRUE(Playing(c.track)) << c.track;
  }
}

TEST(RoomMusic, ARoomWithTheSameTrackWhileItsIntroPlaysStartsTheLoopAtOnce) {
  GameRoom room(kSystem, FrameRoom(852, kPlayer));
  ASSERT_TRUE(room.Started());
  EnterNext(room, snd::mus_river);
  ASSERT_TRUE(Playing(snd::mus_river_intro));
  // Entering a room with the same track while its intro still plays stops the intro and starts the
  // loop at once, with no wait for the alarm.
  EnterNext(room, snd::mus_river);
  EXPECT_FALSE(Playing(snd::mus_river_intro));
  EXPECT_TRUE(Playing(snd::mus_river));
}

TEST(RoomMusic, TheEntityLayerSwellsAsTheEntityNears) {
  GameRoom room(kSystem, FrameRoom(852, kPlayer));
  ASSERT_TRUE(room.Started());
  EnterNext(room, snd::mus_insidious);
  EXPECT_TRUE(Playing(snd::mus_insidious));
  EXPECT_TRUE(Playing(snd::mus_insidious_b));
  EXPECT_EQ(Audio_GetGain(snd::mus_insidious_b), 0);

  CInstance* player = room.First(obj::o_player);
  InstanceCreate(0, 0, obj::o_evil_entity);
  CInstance* entity = room.First(obj::o_evil_entity);
  ASSERT_NE(entity, nullptr);
  const struct {
    double distance, gain;
  } cases[] = {{120, 0.5}, {0, 1}, {239, 1.0 / 240}, {300, 0}};
  for (const auto& c : cases) {
    entity->x = player->x + float(c.distance);
    entity->y = player->y;
    room.Step();
    EXPECT_NEAR(Audio_GetGain(snd::mus_insidious_b), c.gain, 1e-6) << c.distance;
  }
  // At 60 the gain is 1 - 60/240 = 0.75, and it must stay there two steps after the entity is
  // destroyed.
  entity->x = player->x + 60;
  room.Step();
  InstanceDestroy(entity, entity);
  room.Step(2);
  EXPECT_NEAR(Audio_GetGain(snd::mus_insidious_b), 0.75, 1e-6);
}

TEST(RoomMusic, TheDreamBassFollowsTheLeafAndAnotherTrackStopsBothLayers) {
  GameRoom room(kSystem, FrameRoom(852, kPlayer));
  ASSERT_TRUE(room.Started());
  // With the leaf global at 1 the bass plays at gain 1. Clearing the global drops it to 0 on the
  // next step, and setting it again brings it back.
  GameRoom::SetGlobal(gslot::leaf, 1);
  EnterNext(room, snd::mus_dream);
  EXPECT_TRUE(Playing(snd::mus_dream));
  EXPECT_TRUE(Playing(snd::mus_dream_bass));
  EXPECT_EQ(Audio_GetGain(snd::mus_dream_bass), 1);
  GameRoom::SetGlobal(gslot::leaf, 0);
  room.Step();
  EXPECT_EQ(Audio_GetGain(snd::mus_dream_bass), 0);
  GameRoom::SetGlobal(gslot::leaf, 1);
  room.Step();
  EXPECT_EQ(Audio_GetGain(snd::mus_dream_bass), 1);

  // A different track stops the dream music and its bass together.
  EnterNext(room, snd::mus_cave1);
  EXPECT_FALSE(Playing(snd::mus_dream));
  EXPECT_FALSE(Playing(snd::mus_dream_bass));
  EXPECT_TRUE(Playing(snd::mus_cave1));
}

}  // namespace
