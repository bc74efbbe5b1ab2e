// The room-test harness itself: a test room of the real game entered first,
// keys reaching the runner, instances found through the parent chain and
// variables read and written.
#include "game/game_room.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>

#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "input/io.h"
#include "os/keys.h"
#include "world/rooms/room.h"

namespace {

// The small size checks that Options reach the room: Run_Room takes 320 by 240.
TEST(GameRoomHarness, RunsTheTestRoomOfRealObjectsAndReadsThem) {
  GameRoom::Options small;
  small.width = 320;
  small.height = 240;
  GameRoom room(R"(
instance 64 160 o_solid 900001
instance 96 160 o_solid 900002
instance 128 160 o_solidtop 900003
)",
                small);
  ASSERT_TRUE(room.Started());
  EXPECT_EQ(Run_Room->width, 320);
  EXPECT_EQ(Run_Room->height, 240);

  ASSERT_EQ(room.Count(game::obj::o_solid), 2);
  // Instance order puts the o_solid at x 64 first.
  EXPECT_FLOAT_EQ(room.First(game::obj::o_solid)->x, 64);
  // o_solid is a child of o_solidtop.
  EXPECT_EQ(room.Count(game::obj::o_solidtop), 1);
  // With children, o_solidtop counts itself plus its two o_solid children, giving 3.
  EXPECT_EQ(room.Count(game::obj::o_solidtop, true), 3);
  EXPECT_EQ(room.First(game::obj::o_player), nullptr);

  // All three steps run because nothing ends the game.
  EXPECT_EQ(room.Step(3), 3);
  CInstance* solid = room.First(game::obj::o_solid);
  GameRoom::SetVar(solid, game::slot::hp, 7);
  EXPECT_EQ(GameRoom::Var(solid, game::slot::hp), 7);
  GameRoom::SetGlobal(game::gslot::hp, 4);
  EXPECT_EQ(GameRoom::Global(game::gslot::hp), 4);

  // A held key reads as down after one step, and reads as up one step after its release.
  room.Hold(os::VK_RIGHT);
  room.Step();
  EXPECT_TRUE(IO_KeyDown(os::VK_RIGHT));
  room.Release(os::VK_RIGHT);
  room.Step();
  EXPECT_FALSE(IO_KeyDown(os::VK_RIGHT));
}

TEST(GameRoomHarness, TheGamesDirectCallsReachTheRunner) {
  GameRoom room("instance 64 160 o_solid 900001\ninstance 96 160 o_solid 900002\n");
  ASSERT_TRUE(room.Started());
  CInstance* first = room.First(game::obj::o_solid);
  EXPECT_TRUE(game::InstanceExists(first, first, game::obj::o_solid));
  EXPECT_FALSE(game::InstanceExists(first, first, game::obj::o_player));
  // Asked for the parent, InstanceNumber counts both o_solid instances.
  EXPECT_EQ(game::InstanceNumber(first, first, game::obj::o_solidtop), 2);  // children count
  // Red sits in the low byte: 72 + 217*256 + 36*65536.
  EXPECT_EQ(game::MakeColour(72, 217, 36), 72 + 217 * 256 + 36 * 65536);
  EXPECT_DOUBLE_EQ(game::Abs(-2.5), 2.5);
  // A point straight up (y falling) lies at 90 degrees.
  EXPECT_DOUBLE_EQ(game::PointDirection(0, 0, 0, -10), 90);
  const double r = game::Random(3);
  EXPECT_GE(r, 0);
  EXPECT_LT(r, 3);
  RValue a = RValue_Real(4), b = RValue_Real(-1), result = RValue_Real(0);
  game::Min(&result, {&a, &b});
  EXPECT_EQ(result.val, -1);
  game::Choose(&result, {&a});
  EXPECT_EQ(result.val, 4);
  EXPECT_FALSE(game::KeyboardCheck(os::VK_LEFT));
  EXPECT_EQ(game::BuiltinReal(first, game::bvar::x), 64);
  game::SetBuiltinReal(first, game::bvar::x, 70.5);
  EXPECT_FLOAT_EQ(first->x, 70.5f);

  // Destroying marks at once; the instance is gone from the room's list
  // after the step.
  game::InstanceDestroy(first, first);
  // Live is already false before the step, though the instance is still in the room's list.
  EXPECT_FALSE(GameRoom::Live(first));
  room.Step();
  EXPECT_EQ(room.Count(game::obj::o_solid), 1);
  RValue target = RValue_Real(game::obj::o_solid);
  // The target o_solid destroys every remaining o_solid, so the count falls to 0 after the step.
  game::InstanceDestroy(first, first, &target);
  room.Step();
  EXPECT_EQ(room.Count(game::obj::o_solid), 0);
}

// The build sits in a function of its own because EXPECT_FATAL_FAILURE cannot use the test's local
// variables. Start's ASSERT on the content read fails with the reader's fault.
void BuildRoomOfAMissingObject() { GameRoom room("instance 0 0 o_no_such_object 900001\n"); }

TEST(GameRoomHarness, ContentThatDoesNotBuildFailsTheTestWithItsFault) {
  // The fault text only has to contain this substring.
  EXPECT_FATAL_FAILURE(BuildRoomOfAMissingObject(), "no object named \"o_no_such_object\"");
}

}  // namespace
