// The last scene in a room laid out like the game's last room: the hero's
// walk past the statue, the sky clearing, the sun and the moon, the three
// crossers one after another and the credits pages to the last.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "world/rooms/room.h"

namespace {

namespace bvar = game::bvar;
namespace gslot = game::gslot;
namespace obj = game::obj;
namespace slot = game::slot;
namespace spr = game::spr;

constexpr const char* kEndingRoom = R"(
instance -64 208 o_solid 900000 -1 35 6 4294967295 0 -1
instance 16 32 o_endcredits 900001
instance -64 192 o_player_ending 900002
instance 208 208 o_statue_ending 900003
)";

GameRoom::Options EndingOptions() {
  GameRoom::Options o;
  o.width = 426;
  o.height = 240;
  o.roomLines =
      "view 0 0 0 426 240 0 0 852 480\n"
      "background 0 bg_sky_good 0 -112\n"
      "background 1 bg_sky_creepy 0 -112\n"
      "background 2 bg_clouds -144 -48 1 0 0 0 0 0\n";
  return o;
}

// Steps until done() holds; the number of steps taken, or -1 past the limit.
int StepUntil(GameRoom& room, const std::function<bool()>& done, int limit) {
  for (int n = 1; n <= limit; ++n) {
    room.Step();
    if (done()) return n;
  }
  return -1;
}

class Ending : public testing::Test {
 protected:
  void SetUp() override {
    room_ = std::make_unique<GameRoom>(kEndingRoom, EndingOptions());
    ASSERT_TRUE(room_->Started());
    GameRoom::SetGlobal(gslot::brightwispkill, 0);
    controller_ = room_->First(obj::o_endcredits);
    hero_ = room_->First(obj::o_player_ending);
    statue_ = room_->First(obj::o_statue_ending);
    ASSERT_NE(controller_, nullptr);
    ASSERT_NE(hero_, nullptr);
    ASSERT_NE(statue_, nullptr);
  }
  double Ready() const { return GameRoom::Var(controller_, slot::ready); }
  double Show() const { return GameRoom::Var(controller_, slot::show); }
  int UntilReady(double phase, int limit) {
    return StepUntil(*room_, [&] { return Ready() == phase; }, limit);
  }

  std::unique_ptr<GameRoom> room_;
  CInstance* controller_ = nullptr;
  CInstance* hero_ = nullptr;
  CInstance* statue_ = nullptr;
};

TEST_F(Ending, TheHeroWalksPastTheStatueLooksUpAndLeavesThenTheSkyClears) {
  // No transition is under way: the song starts in the first step and the
  // figure sets off 265 steps later.
  EXPECT_EQ(GameRoom::Var(controller_, slot::my), 192);
  EXPECT_EQ(UntilReady(1, 2), 1);
  EXPECT_EQ(UntilReady(2, 300), 265);
  EXPECT_EQ(hero_->hspeed, 2);
  // It stops once past the statue's x + 56 = 264: from -64 at 2 a step.
  const int walk = UntilReady(3, 400);
  EXPECT_GT(hero_->x, 264);
  EXPECT_NEAR(walk, 165, 2);
  EXPECT_EQ(hero_->hspeed, 0);
  room_->Step();
  EXPECT_EQ(hero_->sprite_index, spr::s_player_icecream_stand);
  // Turning back, looking up at the statue, facing right, walking on.
  EXPECT_EQ(UntilReady(4, 200), 119);
  EXPECT_EQ(hero_->image_xscale, -1);
  EXPECT_EQ(UntilReady(5, 100), 30);
  room_->Step();
  EXPECT_EQ(hero_->sprite_index, spr::s_player_icecream_lookup);
  EXPECT_EQ(UntilReady(6, 200), 119);
  EXPECT_EQ(GameRoom::Var(hero_, slot::lookup), 0);
  EXPECT_EQ(UntilReady(7, 100), 30);
  EXPECT_EQ(hero_->image_xscale, 1);
  EXPECT_EQ(UntilReady(8, 100), 60);
  EXPECT_EQ(hero_->hspeed, 2);
  room_->Step();
  EXPECT_EQ(hero_->sprite_index, spr::s_player_icecream_walk);
  EXPECT_GT(UntilReady(9, 200), 0);
  EXPECT_GT(hero_->x, 426 + 48);
  EXPECT_EQ(UntilReady(10, 200), 120);
  // The creepy sky fades out in 200 steps and is switched off.
  ASSERT_NE(Run_Room, nullptr);
  EXPECT_NEAR(UntilReady(11, 400), 200, 1);
  EXPECT_FALSE(Run_Room->backgrounds[1].visible);
  EXPECT_EQ(GameRoom::Var(controller_, slot::rain_alpha), 0);
}

TEST_F(Ending, SunAndMoonCircleOppositeAndTheCreditsRunToTheLastPage) {
  ASSERT_GT(UntilReady(11, 2000), 0);
  // The clouds speed up from still to -1 at 0.01 a step, then the sun and
  // the moon appear at the centre (213, 152) on opposite sides.
  EXPECT_NEAR(UntilReady(12, 200), 100, 1);
  std::vector<CInstance*> bodies = room_->All(obj::o_ending_sunmoon);
  ASSERT_EQ(bodies.size(), 2u);
  CInstance* sun = nullptr;
  CInstance* moon = nullptr;
  for (CInstance* b : bodies) (b->image_index == 1 ? moon : sun) = b;
  ASSERT_NE(sun, nullptr);
  ASSERT_NE(moon, nullptr);
  EXPECT_EQ(GameRoom::Var(sun, slot::angle), 180);
  EXPECT_EQ(GameRoom::Var(moon, slot::turn_speed), -1);
  room_->Step();  // 13: the first crosser and the credits start
  EXPECT_EQ(Ready(), 13);
  EXPECT_EQ(Show(), 1);
  ASSERT_EQ(room_->Count(obj::o_nps_ending1), 1);
  // After one more step each body has turned a degree clockwise.
  room_->Step();
  const double a = (180 - 2) * M_PI / 180;
  EXPECT_NEAR(sun->x, 213 + 120 * std::cos(a), 1e-4);  // positions are kept in single precision
  EXPECT_NEAR(sun->y, 152 - 120 * std::sin(a), 1e-3);
  EXPECT_NEAR(GameRoom::Var(sun, slot::angle) - GameRoom::Var(moon, slot::angle), 180, 1e-9);

  // The crossers go one after another; the statue starts to change with
  // the third.
  ASSERT_GT(UntilReady(14, 200), 0);
  EXPECT_EQ(room_->Count(obj::o_nps_ending1), 0);
  CInstance* second = room_->First(obj::o_nps_ending2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->sprite_index, spr::s_brightwisp_walk);
  // It pauses before the statue (x > 160) for 10 steps, standing.
  ASSERT_GT(StepUntil(*room_, [&] { return GameRoom::Var(second, slot::step) == 1; }, 100), 0);
  EXPECT_EQ(second->sprite_index, spr::s_brightwisp);
  EXPECT_EQ(StepUntil(*room_, [&] { return GameRoom::Var(second, slot::step) == 2; }, 100), 10);
  ASSERT_GT(UntilReady(15, 200), 0);
  EXPECT_NEAR(statue_->image_speed, 0.005, 1e-9);
  CInstance* third = room_->First(obj::o_nps_ending3);
  ASSERT_NE(third, nullptr);
  ASSERT_GT(StepUntil(*room_, [&] { return GameRoom::Var(third, slot::step) == 1; }, 100), 0);
  EXPECT_LT(third->x, 426 * 0.25);
  EXPECT_EQ(third->sprite_index, spr::s_vireel_smoke);
  ASSERT_GT(StepUntil(*room_, [&] { return GameRoom::Var(third, slot::step) == 2; }, 100), 0);
  EXPECT_EQ(third->hspeed, 6);
  // The sky speeds up to 4 degrees and 4 pixels a step, then waits.
  ASSERT_GT(UntilReady(16, 1000), 0);
  EXPECT_NEAR(GameRoom::Var(sun, slot::turn_speed), -4, 1e-9);

  // The last page (9) comes up and stays; the sky comes to rest.
  ASSERT_GT(UntilReady(17, 5000), 0);
  EXPECT_EQ(GameRoom::Var(controller_, slot::credit), 9);
  EXPECT_EQ(GameRoom::Var(controller_, slot::alpha), 1);
  room_->Step(420);
  EXPECT_EQ(GameRoom::Var(controller_, slot::alpha), 1);
  EXPECT_EQ(GameRoom::Var(sun, slot::turn_speed), 0);
  // The clouds' speed is kept in single precision, where -0.1 reads as a
  // little below -0.1: the rest alternates between -0.1 and -0.09.
  const float clouds = Run_Room->backgrounds[2].hspeed;
  room_->Step();
  EXPECT_NEAR(clouds + Run_Room->backgrounds[2].hspeed, -0.19, 1e-6);
  // The statue has played its frames once and rests on the last.
  EXPECT_EQ(statue_->image_speed, 0);
  EXPECT_EQ(statue_->image_index, 6);
}

TEST(EndingGhost, AKilledBrightwispCrossesAsAGhostThroughItsPause) {
  GameRoom room(kEndingRoom, EndingOptions());
  ASSERT_TRUE(room.Started());
  GameRoom::SetGlobal(gslot::brightwispkill, 1);
  CInstance* ghost = InstanceById(game::InstanceCreate(-48, 192, obj::o_nps_ending2));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->sprite_index, spr::s_brightwisp_ghost);
  ASSERT_GT(StepUntil(room, [&] { return GameRoom::Var(ghost, slot::step) == 1; }, 100), 0);
  EXPECT_EQ(ghost->sprite_index, spr::s_brightwisp_ghost);
  room.Step(11);
  EXPECT_EQ(GameRoom::Var(ghost, slot::step), 2);
  EXPECT_EQ(ghost->sprite_index, spr::s_brightwisp_ghost);
}

}  // namespace
