// The effect objects in small rooms of the real game: how long each lives,
// what it leaves behind, and the numbers its steps produce.
#include <gtest/gtest.h>

#include <string>

#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "game/enemy_room.h"
#include "game/game_room.h"
#include "world/rooms/room.h"

namespace {

using game::obj::o_breath;

// The step (counting the first step after the room starts as 1) in which
// the only instance of object is destroyed; 0 when it outlives limit steps.
int StepOfEnd(GameRoom& room, int32_t object, int limit) {
  // The count is taken only after each step. So an object already gone before the first step also
  // gives 1, and an object destroyed in step n gives n.
  for (int step = 1; step <= limit; ++step) {
    room.Step();
    if (room.Count(object) == 0) return step;
  }
  return 0;
}

TEST(ShortLivedEffects, EachEndsInTheStepItsFadeOrAnimationGives) {
  struct Case {
    const char* object;
    int32_t index;
    int lastStep;
  } cases[] = {
      {"o_ring_explode", game::obj::o_ring_explode, 29}, {"o_time_ring", game::obj::o_time_ring, 29},
      {"o_time_ring2", game::obj::o_time_ring2, 161},    {"o_breath", o_breath, 66},
      {"o_explosion", game::obj::o_explosion, 44},       {"o_flash", game::obj::o_flash, 10},
      // Five frames at 0.2: the float frame counter is 4.9999995 after 25
      // steps, so the animation ends in the 26th.
      {"o_splash", game::obj::o_splash, 26},
  };
  for (const Case& c : cases) {
    // Each case boots a fresh room holding a single instance of the object at (100, 100).
    GameRoom room(std::string("instance 100 100 ") + c.object + " 900001\n");
    ASSERT_TRUE(room.Started());
    EXPECT_EQ(StepOfEnd(room, c.index, 400), c.lastStep) << c.object;
  }
}

// Alpha starts at 0 and reaches 0.9 after nine steps. Over 28 steps in all (9 + 1 + 18) the scale
// reaches 28 × 0.05 = 1.4, a growth of 0.05 a step.
TEST(ShortLivedEffects, ARingFadesInForTenStepsThenOutAndGrows) {
  GameRoom room("instance 100 100 o_ring_explode 900001\n");
  CInstance* ring = room.First(game::obj::o_ring_explode);
  ASSERT_NE(ring, nullptr);
  EXPECT_FLOAT_EQ(ring->image_alpha, 0);
  EXPECT_EQ(ring->image_blend, 16777215u);
  room.Step(9);
  EXPECT_NEAR(ring->image_alpha, 0.9, 1e-5);
  EXPECT_EQ(GameRoom::Var(ring, game::slot::step), 0);
  room.Step();
  EXPECT_EQ(GameRoom::Var(ring, game::slot::step), 2);
  EXPECT_NEAR(ring->image_alpha, 0.95, 1e-5) << "the fade-out starts in the step the fade-in ends";
  room.Step(18);
  EXPECT_NEAR(ring->image_xscale, 28 * 0.05, 1e-4);
}

// The shard starts above the water layer's top at y 120 with hspeed 4. The largest splash count
// seen over 60 steps is 1, and once in the water its speed is 4 / 8 = 0.5.
TEST(ShortLivedEffects, AShardEnteringWaterSplashesOnceAndSinksSlowly) {
  GameRoom room("instance 0 120 o_waterlayer 900001\ninstance 100 100 o_shard 900002\n");
  CInstance* shard = room.First(game::obj::o_shard);
  ASSERT_NE(shard, nullptr);
  shard->hspeed = 4;
  int splashes = 0;
  for (int i = 0; i < 60; ++i) {
    room.Step();
    splashes = std::max(splashes, room.Count(game::obj::o_splash));
  }
  EXPECT_EQ(splashes, 1);
  EXPECT_EQ(GameRoom::Var(shard, game::slot::in_water), 1);
  EXPECT_NEAR(shard->hspeed, 0.5, 1e-5) << "an eighth of its speed";
  EXPECT_LE(shard->vspeed, 1.25f) << "held to 1 by its step, then one step of gravity";
  // The angle is taken before one more step, so only that step's turn is measured.
  const float angle = shard->image_angle;
  room.Step();
  EXPECT_FLOAT_EQ(shard->image_angle, angle + 1) << "turning one degree a step under water";
}

// Without a darkness the burst is already gone when the room starts, before any step runs. With
// one, ready turns from 0 to 1 in the 30th step, and the 499 counted afterwards are steps after
// those 30.
TEST(ShortLivedEffects, ALightBurstWithoutDarknessRemovesItselfAndOtherwiseClearsTheRoom) {
  {
    GameRoom room("instance 100 100 o_lightindark 900001\n");
    EXPECT_EQ(room.Count(game::obj::o_lightindark), 0);
  }
  GameRoom room("instance 0 0 o_darkness 900001\ninstance 100 100 o_lightindark 900002\n");
  CInstance* burst = room.First(game::obj::o_lightindark);
  CInstance* dark = room.First(game::obj::o_darkness);
  ASSERT_NE(burst, nullptr);
  room.Step(29);
  EXPECT_EQ(GameRoom::Var(burst, game::slot::ready), 0);
  EXPECT_EQ(GameRoom::Var(burst, game::slot::radius), 435);
  room.Step();
  EXPECT_EQ(GameRoom::Var(burst, game::slot::ready), 1);
  EXPECT_NEAR(GameRoom::Var(dark, game::slot::darkness), 0.002, 1e-12) << "the darkness starts to return at once";
  EXPECT_EQ(StepOfEnd(room, game::obj::o_lightindark, 600), 499);
  EXPECT_EQ(GameRoom::Var(dark, game::slot::darkness), 1);
}

// Alpha rises 0.05 a step: after six steps it is 0.3. Setting ready to 2 turns the sunburst round,
// so one more step gives 0.25.
TEST(SunburstAndFlash, ASunburstToldToGoWhileFadingInFadesOutFromThere) {
  GameRoom room("instance 100 100 o_sunburst 900001\n");
  CInstance* sun = room.First(game::obj::o_sunburst);
  ASSERT_NE(sun, nullptr);
  room.Step(6);
  EXPECT_NEAR(sun->image_alpha, 0.3, 1e-5);
  EXPECT_EQ(GameRoom::Var(sun, game::slot::angle), 6) << "turning one degree a step";
  GameRoom::SetVar(sun, game::slot::ready, 2);
  room.Step();
  EXPECT_NEAR(sun->image_alpha, 0.25, 1e-5);
  // 0.25 less 0.05 a step, held as a float: just above 0 after five steps.
  float alpha = 0.25f;
  int steps = 0;
  // The loop repeats the stored subtraction, in double and then rounded back to float, until alpha
  // is no longer above 1e-10. That count is the step in which the sunburst must end.
  while (alpha > 1e-10) {
    alpha = float(double(alpha) - 0.05);
    ++steps;
  }
  EXPECT_EQ(StepOfEnd(room, game::obj::o_sunburst, 100), steps);
}

// With factor 3, view 1's x stays within 3 of 100 for fifty steps. The factor falls 0.05 a step,
// reaching 3 − 51 × 0.05 = 0.45 in step 51, when the shaker is gone and view 1 is hidden.
TEST(ScreenShake, AShakerMovesViewOneAroundViewZeroUntilItsFactorDecays) {
  GameRoom::Options options;
  options.roomLines = "view 0 100 0 426 240 0 0 852 480\n";
  GameRoom room("instance 0 0 o_shaker 900001\n", options);
  CInstance* shaker = room.First(game::obj::o_shaker);
  ASSERT_NE(shaker, nullptr);
  EXPECT_TRUE(Run_Room->views[1].visible);
  EXPECT_EQ(Run_Room->views[1].wport, 852);
  GameRoom::SetVar(shaker, game::slot::factor, 3);
  GameRoom::SetVar(shaker, game::slot::decay, 0.05);
  for (int step = 1; step <= 50; ++step) {
    room.Step();
    ASSERT_EQ(room.Count(game::obj::o_shaker), 1) << step;
    EXPECT_GE(Run_Room->views[1].xview, 100 - 3.0001f);
    EXPECT_LT(Run_Room->views[1].xview, 100 + 3.0001f);
  }
  room.Step();
  EXPECT_EQ(room.Count(game::obj::o_shaker), 0) << "destroyed in step 51";
  EXPECT_FALSE(Run_Room->views[1].visible);
  EXPECT_EQ(Run_Room->views[0].xview, 0) << "view 0 goes to the shaker's default position";
}

// A decay of 1 against a factor of 0.6 leaves the factor at 0.6 after twenty steps, and the shaker
// stays.
TEST(ScreenShake, ADecayLargerThanTheFactorNeverEndsTheShake) {
  GameRoom room("instance 0 0 o_shaker 900001\n");
  CInstance* shaker = room.First(game::obj::o_shaker);
  GameRoom::SetVar(shaker, game::slot::factor, 0.6);
  GameRoom::SetVar(shaker, game::slot::decay, 1);
  room.Step(20);
  EXPECT_EQ(room.Count(game::obj::o_shaker), 1);
  EXPECT_NEAR(GameRoom::Var(shaker, game::slot::factor), 0.6, 1e-12);
}

TEST(Distortion, StrengthAndTintFollowTheEntitysDistanceFromThePlayer) {
  // The distorter is placed first, so its step runs before the player's and
  // the entity's own and sees them where the test put them.
  // The player is a stand-in without events of its own.
  GameRoom::Options options;
  options.extraContent = enemy_test::StandIns();
  GameRoom room("instance 64 64 o_distorter 900001\ninstance 0 100 t_player 900002\n"
                "instance 300 100 o_evil_entity 900003\n",
                options);
  CInstance* distorter = room.First(game::obj::o_distorter);
  CInstance* player = room.First(game::obj::o_player, true);
  CInstance* entity = room.First(game::obj::o_evil_entity);
  ASSERT_TRUE(distorter && player && entity);
  // Rate and r rise as the entity nears the player: nothing at 300, 0.125 and 0.5 at 240, 0.75 and
  // 3 at 0. Colours are packed as red + 256 × green + 65536 × blue.
  struct Case {
    float distance;
    double rate, r;
    int32_t colour;  // 0 when the tint is not checked
  } cases[] = {
      {300, 0, 0, 0},
      {240, 0.125, 0.5, 0},  // 240 itself is not beyond 240
      {120, 0.5, 2, 187 + 232 * 256 + 120 * 65536},
      {0, 0.75, 3, 127 + 212 * 256},
  };
  for (const Case& c : cases) {
    // Both positions are reset before every step, so each case starts from the distance it names
    // whatever the previous step did to them.
    player->x = 0;
    player->y = 100;
    entity->x = c.distance;
    entity->y = 100;
    room.Step();
    EXPECT_EQ(GameRoom::Var(distorter, game::slot::rate), c.rate) << c.distance;
    EXPECT_EQ(GameRoom::Var(distorter, game::slot::r), c.r) << c.distance;
    if (c.colour) {
      EXPECT_EQ(GameRoom::Var(distorter, game::slot::mycolor), c.colour) << c.distance;
    }
  }
}

}  // namespace
