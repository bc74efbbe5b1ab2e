// The entity boss: its entry, fill and move cycle, its three moves, the hits
// it takes and gives, its death sequence, and a fight that beats it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/game/boss_room.h"

using namespace game;
using namespace boss_test;

namespace {

class EntityBossTest : public BossTest {
 protected:
  // The boss where the boss room places it, right of the visible room.
  CInstance* Boss() { return Make(520, 120, obj::o_evil_entity_boss); }
  // Runs steps until the boss's fight state is the one given (at most limit).
  int StepUntilReady(CInstance* boss, double ready, int limit = 2000) {
    int n = 0;
    while (Var(boss, slot::ready) != ready && n < limit) {
      Step();
      ++n;
    }
    return n;
  }
};

TEST_F(EntityBossTest, FloatsInFillsItsHealthAndChoosesTheSweepsFirst) {
  Player(40, kFloorY - 16);
  CInstance* boss = Boss();
  EXPECT_EQ(Var(boss, slot::ready), -2);
  EXPECT_EQ(Var(boss, slot::maxhp), 80);
  EXPECT_FLOAT_EQ(boss->hspeed, -2);
  Step(64);
  EXPECT_FLOAT_EQ(boss->x, 392);
  EXPECT_EQ(Var(boss, slot::ready), -2);
  EXPECT_EQ(Var(boss, slot::hp), 0);
  // The entry ends and the fill begins in the same step.
  Step();
  EXPECT_EQ(Var(boss, slot::ready), -1);
  EXPECT_EQ(Var(boss, slot::hp), 1);
  EXPECT_FLOAT_EQ(boss->hspeed, 0);
  // A beam during the fill is spent and costs nothing.
  Make(boss->x, boss->y, obj::o_sword_beam);
  Step();
  EXPECT_EQ(Count(obj::o_sword_beam), 0);
  EXPECT_EQ(Var(boss, slot::hp), 2);
  EXPECT_EQ(Var(boss, slot::hurt), 0);
  Step(77);
  EXPECT_EQ(Var(boss, slot::hp), 79);
  Step();
  EXPECT_EQ(Var(boss, slot::hp), 80);
  EXPECT_EQ(Var(boss, slot::ready), 0);
  Step(10);
  EXPECT_EQ(Var(boss, slot::hp), 80) << "never beyond the full bar";
  EXPECT_EQ(Var(boss, slot::start), 0);
  // Hitting it now: nothing, and 0 health before the first choice is no death.
  Step(49);
  EXPECT_EQ(Var(boss, slot::ready), 0);
  Step();
  EXPECT_EQ(Var(boss, slot::ready), 2);
  EXPECT_EQ(Var(boss, slot::start), 1);
  EXPECT_EQ(Var(boss, slot::move), 0);
  EXPECT_EQ(Var(boss, slot::items), 2);
  EXPECT_EQ(Var(boss, slot::count), 9);
  EXPECT_FLOAT_EQ(boss->vspeed, 4) << "the sweep starts in the step of the choice";
}

TEST_F(EntityBossTest, SweepsChargesAndBurstsInTurn) {
  CInstance* p = Player(40, kFloorY - 16);
  SetVar(p, slot::hp, 1000);  // the moves are measured here, not survived
  CInstance* boss = Boss();
  StepUntilReady(boss, 2);
  ASSERT_EQ(Var(boss, slot::move), 0);

  // Move 0: nine turns, 16 pixels from the edges; a mini from each of the
  // first two; then the line-up with the player's height.
  std::vector<double> turns;
  double up = Var(boss, slot::up);
  int n = 0;
  while (Var(boss, slot::ready) == 2 && n++ < 1000) {
    Step();
    if (Var(boss, slot::up) != up) {
      up = Var(boss, slot::up);
      turns.push_back(boss->y);
      EXPECT_EQ(Count(obj::o_evil_entity_mini), std::min<int>(int(turns.size()), 2));
    }
  }
  ASSERT_EQ(turns.size(), 9u);
  // Turned on passing 224 or 16, and moved on once more in that step (the
  // ninth turn already heads for the player's height).
  for (size_t i = 0; i + 1 < turns.size(); ++i) {
    if (i % 2 == 0) {
      EXPECT_GT(turns[i], kHeight - 16 + 4) << i;
    }
    else EXPECT_LT(turns[i], 16 - 4) << i;
  }
  for (CInstance* m : room->All(obj::o_evil_entity_mini)) EXPECT_EQ(Var(m, slot::auto_), 1);
  EXPECT_EQ(Var(boss, slot::ready), 3);
  EXPECT_LT(std::abs(boss->y - p->y), 8 + 4);
  EXPECT_FLOAT_EQ(boss->vspeed, 0);
  EXPECT_EQ(boss->alarm[0], 60);

  // Move 1: across the room at 4, stopping 32 pixels from the far wall.
  StepUntilReady(boss, 2);
  EXPECT_EQ(Var(boss, slot::move), 1);
  EXPECT_FLOAT_EQ(boss->hspeed, -4);
  StepUntilReady(boss, 3);
  EXPECT_LE(boss->x, 32);
  EXPECT_GT(boss->x, 32 - 4);
  EXPECT_FLOAT_EQ(boss->hspeed, 0);

  // Move 2: to the centre, a hold of 60, bursts of four at 3 every 8 steps,
  // the first arm at the player; a full turn; back where it began.
  StepUntilReady(boss, 2);
  EXPECT_EQ(Var(boss, slot::move), 2);
  const double lastX = Var(boss, slot::last_x), lastY = Var(boss, slot::last_y);
  EXPECT_LE(lastX, 32);
  n = 0;
  while (Var(boss, slot::_pos) == 0 && n++ < 200) Step();
  EXPECT_LE(std::hypot(boss->x - kWidth / 2.0, boss->y - kHeight / 2.0), 4);
  EXPECT_EQ(boss->speed, 0);
  const int before = Count(obj::o_bullet_bad);
  Step(60);
  EXPECT_EQ(Var(boss, slot::_pos), 2);
  // Alarm 2 is set by alarm 1 in the same alarm phase, which counts it once
  // more at once: the first burst comes 3 steps later.
  Step(2);
  EXPECT_EQ(Count(obj::o_bullet_bad), before);
  Step();
  std::vector<CInstance*> burst = room->All(obj::o_bullet_bad);
  ASSERT_EQ(int(burst.size()), before + 4);
  const double aim = PointDirection(boss->x, boss->y, p->x, p->y);
  const double dirs[4] = {0, 90, -90, 180};
  for (int i = 0; i < 4; ++i) {
    CInstance* b = burst[size_t(before + i)];
    EXPECT_FLOAT_EQ(b->speed, 3);
    EXPECT_NEAR(std::remainder(b->direction - (aim + dirs[i]), 360), 0, 1e-3) << i;
  }
  Step(8);
  EXPECT_EQ(int(room->All(obj::o_bullet_bad).size()), before + 8);
  n = 0;
  while (Var(boss, slot::_pos) != 3 && n++ < 100) Step();
  const double saved = Var(boss, slot::_save_dir);
  n = 0;
  while (Var(boss, slot::_pos) == 3 && n++ < 1000) Step();
  EXPECT_EQ(n, 359) << "and one turned in the step the alarm began the turning";
  EXPECT_NEAR(Var(boss, slot::_dir) - saved, 360, 1e-9);
  StepUntilReady(boss, 3);
  EXPECT_LE(std::hypot(boss->x - lastX, boss->y - lastY), 8);
  EXPECT_EQ(Var(boss, slot::_pos), 0);
  // And the sweeps again.
  StepUntilReady(boss, 2);
  EXPECT_EQ(Var(boss, slot::move), 0);
}

TEST_F(EntityBossTest, FourMinisAboutSpendTheReleasesForNothing) {
  CInstance* p = Player(40, kFloorY - 16);
  SetVar(p, slot::hp, 1000);
  CInstance* boss = Boss();
  for (int i = 0; i < 4; ++i) Make(100 + 60 * i, 60, obj::o_evil_entity_mini);
  StepUntilReady(boss, 2);
  int n = 0;
  while (Var(boss, slot::count) > 6 && n++ < 1000) Step();
  EXPECT_EQ(Var(boss, slot::items), 0);
  EXPECT_EQ(Count(obj::o_evil_entity_mini), 4);
}

TEST_F(EntityBossTest, ABeamTakesOnePointAndContactOffersThree) {
  CInstance* p = Player(40, kFloorY - 16);
  CInstance* boss = Boss();
  StepUntilReady(boss, 2);
  boss->SetVSpeed(0);
  Set(boss, bvar::y, 100);
  AssignReal(GameRoom::Slot(boss, slot::ready), 3);  // held still between moves
  boss->alarm[0] = -1;
  const int smoke = Count(obj::o_evil_entity_smoke);
  CInstance* beam = Make(boss->x - 40, boss->y, obj::o_sword_beam);
  beam->SetHSpeed(12);
  Step();
  EXPECT_EQ(Count(obj::o_sword_beam), 0);
  EXPECT_EQ(Var(boss, slot::hp), 79);
  EXPECT_EQ(Var(boss, slot::hurt), 1);
  int sparks = 0;
  for (CInstance* e : room->All(obj::o_explosion))
    if (e->sprite_index == spr::s_sword_slash && e->x == boss->x - 16) ++sparks;
  EXPECT_EQ(sparks, 1) << "on the side the beam came from";
  EXPECT_GE(Count(obj::o_evil_entity_smoke) - smoke, 16);
  Step(9);
  EXPECT_EQ(Var(boss, slot::hurt), 1);
  Step();
  EXPECT_EQ(Var(boss, slot::hurt), 0);
  // Debug mode with T held: 20 at once.
  SetGlobal(gslot::DEBUG, 1);
  room->Hold('T');
  Make(boss->x + 40, boss->y, obj::o_sword_beam)->SetHSpeed(-12);
  Step();
  room->Release('T');
  EXPECT_EQ(Var(boss, slot::hp), 59);
  SetGlobal(gslot::DEBUG, 0);
  // The player within 32 pixels is offered 3.
  Set(p, bvar::x, boss->x - 20);
  Set(p, bvar::y, boss->y);
  Step();
  EXPECT_EQ(Var(p, slot::damage), 3);
  EXPECT_EQ(Var(p, slot::hp), 2);
  EXPECT_EQ(Var(p, slot::hurt), 1);
}

TEST_F(EntityBossTest, ItsDeathLeavesTheFinalBossTimer) {
  Player(40, kFloorY - 16);
  CInstance* boss = Boss();
  StepUntilReady(boss, 2);
  CInstance* mini = Make(100, 60, obj::o_evil_entity_mini);
  SetVar(boss, slot::hp, 0);
  Step();
  EXPECT_EQ(Var(boss, slot::dying), 1);
  EXPECT_EQ(boss->speed, 0);
  EXPECT_EQ(Var(mini, slot::dying), 1);
  EXPECT_EQ(boss->alarm[5], 120);
  Step(2);
  EXPECT_EQ(Var(boss, slot::hurt), 1) << "the blink";
  EXPECT_EQ(Var(boss, slot::death_seq), 15);
  Step(4);
  EXPECT_EQ(Var(boss, slot::hurt), 0);
  Step(30);
  EXPECT_EQ(Var(boss, slot::death_seq), 0);
  Step(83);
  ASSERT_EQ(Count(obj::o_evil_entity_boss), 1);
  EXPECT_EQ(Count(obj::o_finalboss_timed), 0);
  Step();
  EXPECT_EQ(Count(obj::o_evil_entity_boss), 0);
  EXPECT_EQ(Count(obj::o_finalboss_timed), 1);
  EXPECT_EQ(Count(obj::o_flash), 1);
  EXPECT_EQ(Count(obj::o_ring_explode), 1);
  ASSERT_EQ(Count(obj::o_shaker), 1);
  EXPECT_DOUBLE_EQ(Var(First(obj::o_shaker), slot::factor), 3 - 0.05) << "3, less its first decay";
  EXPECT_GE(Count(obj::o_explosion), 72);
  Step(179);
  EXPECT_EQ(Count(obj::o_finalboss), 0);
  Step();
  ASSERT_EQ(Count(obj::o_finalboss), 1);
  EXPECT_FLOAT_EQ(First(obj::o_finalboss)->x, kWidth * 0.5);
  EXPECT_FLOAT_EQ(First(obj::o_finalboss)->y, kHeight + 110 - 1) << "made there, and risen in its first step";
}

TEST_F(EntityBossTest, AFightWithTheSwordBeatsIt) {
  CInstance* p = Player(40, kFloorY - 16);
  CInstance* boss = Boss();
  Fighter fighter(*room, p);
  int n = 0;
  while (Count(obj::o_evil_entity_boss) == 1 && Var(boss, slot::dying) == 0 && Count(obj::o_player) == 1 && n++ < 6000) {
    const bool fighting = Var(boss, slot::ready) >= 1;
    fighter.Step(fighting, boss->x, boss->y);
  }
  ASSERT_EQ(Count(obj::o_player), 1) << "the fighter fell after " << n << " steps";
  ASSERT_EQ(Count(obj::o_evil_entity_boss), 1);
  EXPECT_EQ(Var(boss, slot::dying), 1) << "health left " << Var(boss, slot::hp) << " after " << fighter.beams << " beams";
  Step(121);
  EXPECT_EQ(Count(obj::o_evil_entity_boss), 0);
  EXPECT_EQ(Count(obj::o_finalboss_timed), 1);
}

}  // namespace
