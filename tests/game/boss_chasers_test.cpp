// The chasing entity of the dark rooms and its hiding spot, and the small
// entities: their chases, catches and touches, the sword's hits, the fade
// and the crowding.
#include <gtest/gtest.h>

#include <cmath>

#include "os/keys.h"
#include "tests/game/boss_room.h"

using namespace game;
using namespace boss_test;

namespace {

class ChaserTest : public BossTest {
 protected:
  double Distance(CInstance* a, CInstance* b) { return std::hypot(a->x - b->x, a->y - b->y); }
};

TEST_F(ChaserTest, TheEntityWarpsChasesFastThenSlowerAndDarkensTheRoom) {
  CInstance* p = Player(380, kFloorY - 16);
  CInstance* e = Make(0, p->y, obj::o_evil_entity);
  SetVar(p, slot::win, 2);
  Step(5);
  EXPECT_EQ(Var(e, slot::move), 0) << "it waits while the player is locked";
  EXPECT_FLOAT_EQ(e->x, 0);
  SetVar(p, slot::win, 0);
  Step();
  EXPECT_EQ(Var(e, slot::move), 1);
  EXPECT_FLOAT_EQ(e->x, 380 - 320 + 3) << "warped behind the player's start, then 3 a step";
  EXPECT_FLOAT_EQ(e->speed, 3);
  // Within 120 pixels it slows to 1.5; the veil starts at 64 and is whole at 32.
  int n = 0;
  double before = Distance(e, p);
  while (Var(e, slot::move) == 1 && n++ < 500) {
    Step();
    if (Var(e, slot::move) != 1) break;
    if (before <= 120) {
      EXPECT_FLOAT_EQ(e->speed, 1.5) << before;
    }
    else EXPECT_FLOAT_EQ(e->speed, 3) << before;
    if (before < 64 && before >= 32) {
      EXPECT_NEAR(Var(e, slot::fade_alpha), (64 - before) / 32, 1e-6);
    }
    before = Distance(e, p);
  }
  // The catch: 3 health, the lock and the black room; the catch leaves the
  // entity's own speed as the chase set it.
  EXPECT_LT(before, 32);
  EXPECT_EQ(Var(e, slot::move), 2);
  EXPECT_EQ(Var(e, slot::fade_alpha), 0);
  EXPECT_FLOAT_EQ(e->speed, 1.5);
  EXPECT_EQ(Var(p, slot::hp), 2);
  EXPECT_EQ(Var(p, slot::win), 2);
  EXPECT_EQ(Var(p, slot::fall), 1);
  EXPECT_EQ(p->alarm[1], 120);
  EXPECT_EQ(e->alarm[0], 120);
  const double caughtX = e->x;
  Step();
  EXPECT_EQ(Var(e, slot::move), 0) << "the black room lasts one step";
  EXPECT_GT(e->x, caughtX) << "released at once, it drifts on until its alarm";
  Step(118);
  Step();
  EXPECT_FLOAT_EQ(e->x, 380 - 320 + 1.5) << "warped behind the player's start, still carried by its chase speed";
  EXPECT_FLOAT_EQ(p->x, 380 + 2) << "the player back at its start, walking in";
  EXPECT_EQ(Var(p, slot::hurt), 2);
  EXPECT_EQ(p->alarm[0], 90);
}

// A player given control back while the room is black (as the stopper at a
// dark room's start does) stays caught: the entity leaves the room and pins
// him, whatever keys he holds, until its alarm sends him to his start.
TEST_F(ChaserTest, APlayerFreedDuringTheBlackOutIsHeldUntilTheEntitysAlarm) {
  CInstance* p = Player(300, kFloorY - 16);
  CInstance* e = Make(300 - 31, p->y, obj::o_evil_entity);
  SetVar(e, slot::nowarp, 1);
  Step();
  ASSERT_EQ(Var(e, slot::move), 2) << "caught in its first step";
  SetVar(p, slot::win, 0);
  room->Hold(os::VK_RIGHT);
  const double caughtX = p->x, caughtY = p->y;
  for (int i = 0; i < 60; ++i) {
    Step();
    ASSERT_EQ(Var(e, slot::move), 2) << i;
    EXPECT_FLOAT_EQ(p->x, caughtX) << i;
    EXPECT_FLOAT_EQ(p->y, caughtY) << i;
  }
  EXPECT_FLOAT_EQ(e->x, -999);
  EXPECT_FLOAT_EQ(e->y, -999);
  EXPECT_EQ(e->speed, 0);
  EXPECT_EQ(p->hspeed, 0);
  EXPECT_EQ(p->vspeed, 0);
  EXPECT_EQ(p->gravity, 0);
  room->Release(os::VK_RIGHT);
  Step(60);
  EXPECT_EQ(Var(e, slot::move), 0) << "its alarm ends the hold";
  EXPECT_FLOAT_EQ(e->x, p->xstart - 320) << "warped, and still since the hold";
  EXPECT_EQ(Var(p, slot::hurt), 2);
}

TEST_F(ChaserTest, ACatchOfTheLastHealthLeavesTheRoomBlack) {
  CInstance* p = Player(380, kFloorY - 16);
  SetVar(p, slot::hp, 3);
  CInstance* e = Make(360, p->y, obj::o_evil_entity);
  SetVar(e, slot::nowarp, 1);
  Step(2);
  EXPECT_EQ(Count(obj::o_player), 0);
  EXPECT_EQ(Count(obj::o_player_dead), 1);
  Step(30);
  EXPECT_EQ(Var(e, slot::move), 2);
}

TEST_F(ChaserTest, TheSlowChaserKeepsItsBandUntil240) {
  CInstance* p = Player(400, kFloorY - 16);
  CInstance* e = Make(100, p->y, obj::o_evil_entity);
  SetVar(e, slot::nowarp, 1);
  SetVar(e, slot::slow, 1);
  Step();
  EXPECT_FLOAT_EQ(e->x, 101) << "no warp, and 1 a step while far";
  Set(e, bvar::x, 300);
  Step();
  EXPECT_FLOAT_EQ(e->speed, 1.5);
  Set(e, bvar::x, 400 - 200);
  Step();
  EXPECT_FLOAT_EQ(e->speed, 1.5) << "between 120 and 240 the band holds";
  Set(e, bvar::x, 400 - 250);
  Step();
  EXPECT_FLOAT_EQ(e->speed, 1);
}

TEST_F(ChaserTest, AtSixtyFourTheVeilKeepsItsValueAndAtThirtyTwoItIsWholeWithoutACatch) {
  CInstance* p = Player(300, kFloorY - 16);
  CInstance* e = Make(300 - 64, p->y, obj::o_evil_entity);
  SetVar(e, slot::nowarp, 1);
  SetVar(e, slot::fade_alpha, 0.25);
  Step();
  EXPECT_EQ(Var(e, slot::fade_alpha), 0.25);
  Set(e, bvar::x, 300 - 32);
  Step();
  EXPECT_EQ(Var(e, slot::fade_alpha), 1);
  EXPECT_EQ(Var(e, slot::move), 1);
  EXPECT_EQ(Var(p, slot::hp), 5);
  Step();
  EXPECT_EQ(Var(e, slot::move), 2) << "closer than 32 now";
  EXPECT_EQ(Var(p, slot::hp), 2);
}

TEST_F(ChaserTest, TheHidingSpotShowsItselfAndBecomesAChaser) {
  CInstance* p = Player(100, kFloorY - 16);
  CInstance* spot = Make(52, p->y, obj::o_evil_entity_hidingspot);
  EXPECT_FALSE(spot->visible);
  Step(3);
  EXPECT_EQ(Var(spot, slot::ready), 0) << "48 pixels past is not enough";
  Set(p, bvar::x, 101);
  Step();
  EXPECT_EQ(Var(spot, slot::ready), 1);
  EXPECT_TRUE(spot->visible);
  Step(18);
  EXPECT_EQ(Count(obj::o_evil_entity), 0);
  Step();
  ASSERT_EQ(Count(obj::o_evil_entity), 1);
  EXPECT_EQ(Count(obj::o_evil_entity_hidingspot), 0);
  CInstance* e = First(obj::o_evil_entity);
  EXPECT_EQ(Var(e, slot::nowarp), 1);
  EXPECT_EQ(Var(e, slot::slow), 1);
  EXPECT_EQ(Global(gslot::music), snd::mus_insidious);
}

class MiniTest : public BossTest {};

TEST_F(MiniTest, APlacedMiniChasesTouchesGoesHomeAndComesAgain) {
  CInstance* p = Player(60, kFloorY - 16);
  CInstance* m = Make(300, p->y, obj::o_evil_entity_mini);
  Step();
  EXPECT_EQ(Var(m, slot::move), 1);
  EXPECT_FLOAT_EQ(m->speed, 1) << "slow while farther than 80";
  int n = 0;
  while (Var(m, slot::move) == 1 && n++ < 500) {
    Step();
    if (std::abs(m->x - p->x) < 78 && Var(m, slot::move) == 1) {
      EXPECT_FLOAT_EQ(m->speed, 2);
    }
  }
  EXPECT_EQ(Var(m, slot::move), 2);
  EXPECT_EQ(Var(p, slot::damage), 2);
  EXPECT_EQ(Var(p, slot::hp), 3);
  EXPECT_EQ(Var(p, slot::hurt), 1);
  // Home at 1 a step while the player is hurt (60 + 90 steps), then again.
  Step(2);
  EXPECT_FLOAT_EQ(m->speed, 1);
  EXPECT_GT(m->x, p->x);
  n = 0;
  while (Var(m, slot::move) == 2 && n++ < 400) Step();
  EXPECT_NEAR(n, 148, 2);
  EXPECT_EQ(Var(p, slot::hurt), 0);
  Step();
  EXPECT_EQ(Var(m, slot::move), 1);
}

TEST_F(MiniTest, SwordHitsKnockItBackAndFiveFadeIt) {
  CInstance* p = Player(60, kFloorY - 16);
  SetVar(p, slot::win, 2);  // held, so that the mini stays home
  CInstance* m = Make(300, 100, obj::o_evil_entity_mini);
  SetVar(m, slot::auto_, 1);
  for (int hit = 1; hit <= 5; ++hit) {
    SCOPED_TRACE(hit);
    Make(m->x - 20, m->y, obj::o_sword_beam)->SetHSpeed(12);
    Step();
    EXPECT_EQ(Count(obj::o_sword_beam), 0);
    EXPECT_EQ(Var(m, slot::hp), 5 - hit);
    if (hit == 5) break;
    EXPECT_EQ(Var(m, slot::move), 3);
    EXPECT_EQ(m->sprite_index, spr::s_evil_entity_hurt);
    Step();
    EXPECT_FLOAT_EQ(m->speed, -4) << "a negative speed towards the player: away";
    EXPECT_GT(m->x, 300);
    Step(8);
    EXPECT_EQ(Var(m, slot::move), 3);
    Step();
    EXPECT_EQ(Var(m, slot::move), 0);
    EXPECT_EQ(Var(m, slot::fast), 2);
    Set(m, bvar::x, 300);
    Set(m, bvar::y, 100);
    m->SetSpeed(0);
  }
  EXPECT_EQ(Var(m, slot::dying), 1);
  EXPECT_EQ(Var(m, slot::move), 0);
  // A dying mini ignores the sword.
  Make(m->x - 20, m->y, obj::o_sword_beam)->SetHSpeed(12);
  Step();
  EXPECT_EQ(Var(m, slot::hp), 0);
  // The fade: 0.02 a step, the halo shrinking to 0.25; made by a spawner,
  // it is gone when faded (after 50 steps; the alpha is held in single
  // precision, which may take one more).
  EXPECT_NEAR(m->image_alpha, 1 - 0.02, 1e-5);
  Step(9);
  EXPECT_NEAR(Var(m, slot::ff_scale), 0.25, 1e-9);
  int n = 10;
  while (Count(obj::o_evil_entity_mini) > 0 && n < 100) {
    Step();
    ++n;
  }
  EXPECT_NEAR(n, 50, 1);
}

TEST_F(MiniTest, APlacedMiniStaysFadedUntilThePlayersReturn) {
  CInstance* p = Player(60, kFloorY - 16);
  CInstance* m = Make(300, 100, obj::o_evil_entity_mini);
  SetVar(m, slot::dying, 1);
  Step(60);
  EXPECT_EQ(Var(m, slot::dead), 1);
  EXPECT_EQ(Var(m, slot::hp), 0);
  EXPECT_EQ(Count(obj::o_evil_entity_mini), 1);
  // The player's fall-back resets every mini.
  SetVar(p, slot::fall, 1);
  p->alarm[1] = 1;
  Step();
  EXPECT_EQ(Var(m, slot::dead), 0);
  EXPECT_EQ(Var(m, slot::hp), 5);
  EXPECT_FLOAT_EQ(m->image_alpha, 1);
  EXPECT_EQ(Var(m, slot::ff_scale), 0.5);
}

TEST_F(MiniTest, TwoMinisOnOnePointStepApart) {
  CInstance* a = Make(200, 100, obj::o_evil_entity_mini);
  CInstance* b = Make(200, 100, obj::o_evil_entity_mini);
  Step();
  // The same point: direction 0, so the first steps left and the second
  // away from where the first now stands. The room's collision phase runs
  // a pair of one object's instances from both sides, so each event runs
  // twice: 2 pixels each time.
  EXPECT_FLOAT_EQ(a->x, 196);
  EXPECT_FLOAT_EQ(b->x, 204);
  EXPECT_FLOAT_EQ(a->y, 100);
}

TEST_F(MiniTest, ASneakyMiniWaitsForThePlayerToPassItsMark) {
  CInstance* p = Player(250, kFloorY - 16);
  CInstance* m = Make(200, 100, obj::o_evil_entity_mini);
  SetVar(m, slot::sneaky, 1);
  SetVar(m, slot::x_offset, 96);
  Step(3);
  EXPECT_EQ(Var(m, slot::move), 0);
  Set(p, bvar::x, 297);
  Step();
  EXPECT_EQ(Var(m, slot::move), 1);
  EXPECT_EQ(Var(m, slot::sneaky), 2);
  // Out of view with its home out of view: home, and sneaky again.
  SetBuiltinReal(m, bvar::view_xview, 1000, 0);
  Step();
  EXPECT_EQ(Var(m, slot::move), 0);
  EXPECT_EQ(Var(m, slot::sneaky), 1);
  EXPECT_NEAR(m->x, 200, 1) << "put home, then moved on once by the speed it had";
}

TEST_F(MiniTest, TheHaloFollowsHealthByAHundredthAStep) {
  CInstance* m = Make(200, 100, obj::o_evil_entity_mini);
  SetVar(m, slot::hp, 3);
  Step(9);
  EXPECT_NEAR(Var(m, slot::ff_scale), 0.41, 1e-9);
  Step();
  EXPECT_EQ(Var(m, slot::ff_scale), 0.4);
  SetVar(m, slot::hp, 7.5);
  Step();
  EXPECT_EQ(Var(m, slot::scale), 0.5);
}

}  // namespace
