// The final boss: its timer and arrival, its fight cycle, the four attacks
// with the hands, the eye, the bullets and the laser, its death sequence,
// and a fight that beats it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/boss_room.h"

using namespace game;
using namespace boss_test;

namespace {

// Every test builds the boss through the entity boss's timer rather than placing it, so the boss
// and its hands start as that timer makes them; the helpers below read the boss's own variables by
// slot.
class FinalBossTest : public BossTest {
 protected:
  // The boss as the entity boss's timer brings it in, 180 steps after the
  // timer was made.
  CInstance* Boss() {
    Make(0, 0, obj::o_finalboss_timed);
    Step(180);
    // The timer is expected to have made the boss by now; a null here means it has not, which the
    // first test asserts against.
    return First(obj::o_finalboss);
  }
  // The boss keeps each hand as an instance id in a real variable, so the value is cast to int32_t
  // before the lookup.
  CInstance* Hand(CInstance* boss, int32_t which) { return InstanceById(int32_t(Var(boss, which))); }
  // The check runs before each step, so a slot already at the value returns 0; a return equal to
  // limit means the value never came, and tests that compare the count catch such a stall.
  int StepUntil(CInstance* boss, int32_t slotN, double value, int limit = 3000) {
    int n = 0;
    while (Var(boss, slotN) != value && n < limit) {
      Step();
      ++n;
    }
    return n;
  }
  // The boss filled and paused, then set to choose the attack given next.
  CInstance* BossAtAttack(double phase) {
    CInstance* boss = Boss();
    StepUntil(boss, slot::ready, 0);
    // Setting start skips the opening the cycle takes before its first choice.
    SetVar(boss, slot::start, 1);
    SetVar(boss, slot::phase, phase - 1);
    StepUntil(boss, slot::ready, 3);
    EXPECT_EQ(Var(boss, slot::phase), phase);
    return boss;
  }
  // A player on the floor who will not fall in these measurements.
  CInstance* SturdyPlayer(double x = 213) {
    CInstance* p = Player(x, kFloorY - 16);
    // 1000 health keeps the player standing through attacks that are only being measured.
    SetVar(p, slot::hp, 1000);
    return p;
  }
};

TEST_F(FinalBossTest, RisesFillsItsHealthAndStartsWithTheClap) {
  SturdyPlayer(40);
  CInstance* boss = Boss();
  ASSERT_NE(boss, nullptr);
  CInstance* left = Hand(boss, slot::handL);
  CInstance* right = Hand(boss, slot::handR);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_FLOAT_EQ(left->x, 40);
  EXPECT_FLOAT_EQ(right->x, kWidth - 40);
  EXPECT_EQ(Var(left, slot::_xscale), 1);
  EXPECT_EQ(Var(right, slot::_xscale), -1);
  // The right hand holds the first turn, which the shot test relies on for its sides.
  EXPECT_EQ(Var(right, slot::myturn), 1);
  EXPECT_EQ(Var(left, slot::myturn), 0);
  EXPECT_EQ(Global(gslot::music), snd::mus_finalboss);
  EXPECT_EQ(Var(boss, slot::maxhp), 80);
  // Rising at 1 a step from 110 below the room to 100 above its bottom
  // edge: 210 steps; the filling starts in the step that finds it there.
  EXPECT_EQ(StepUntil(boss, slot::ready, -1), 210);
  // With hp 1 here, the fill has already added its first point in the step that found the boss
  // risen.
  EXPECT_FLOAT_EQ(boss->y, kHeight - 100);
  EXPECT_EQ(Var(boss, slot::hp), 1);
  // 79 more steps take health from 1 to 80, one point a step.
  EXPECT_EQ(StepUntil(boss, slot::ready, 0), 79);
  EXPECT_EQ(Var(boss, slot::hp), 80);
  EXPECT_FLOAT_EQ(left->y, kHeight * 0.5) << "the hands rose to mid-height with the fill";
  EXPECT_FLOAT_EQ(right->y, kHeight * 0.5);
  EXPECT_FLOAT_EQ(boss->image_index, 2);
  // A pause of 60 steps before the first choice, and another 60 before the attack starts.
  EXPECT_EQ(StepUntil(boss, slot::ready, 2), 60);
  EXPECT_EQ(Var(boss, slot::start), 1);
  EXPECT_EQ(Var(boss, slot::phase), 0);
  EXPECT_EQ(Var(boss, slot::ammo), 3);
  EXPECT_FLOAT_EQ(left->image_index, 1);
  EXPECT_EQ(StepUntil(boss, slot::ready, 3), 60);
}

TEST_F(FinalBossTest, TheClapAimsWaitsMeetsAndReturnsThreeTimes) {
  CInstance* p = SturdyPlayer();
  CInstance* boss = BossAtAttack(0);
  CInstance* left = Hand(boss, slot::handL);
  CInstance* right = Hand(boss, slot::handR);
  // The hands head for the player's height at 8 a step before they meet.
  EXPECT_FLOAT_EQ(left->vspeed, 8) << "towards the player's height";
  StepUntil(boss, slot::step, 1);
  EXPECT_LE(std::abs(left->y - p->y), 12);
  EXPECT_LE(std::abs(right->y - p->y), 12);
  EXPECT_EQ(Var(left, slot::type), 1);
  // The hands wait 30 steps at that height before meeting.
  EXPECT_EQ(StepUntil(boss, slot::step, 2), 30);
  Step();
  EXPECT_FLOAT_EQ(left->hspeed, 8);
  EXPECT_FLOAT_EQ(right->hspeed, -8);
  const int puffs = Count(obj::o_explosion);
  StepUntil(boss, slot::step, 3);
  // Four new puffs, two from each hand, all where the hands meet at mid-width.
  EXPECT_EQ(Count(obj::o_explosion) - puffs, 4) << "two puffs from each hand";
  EXPECT_FLOAT_EQ(left->hspeed, -2);
  EXPECT_FLOAT_EQ(right->hspeed, 2);
  for (CInstance* e : room->All(obj::o_explosion)) EXPECT_FLOAT_EQ(e->x, kWidth * 0.5);
  StepUntil(boss, slot::step, 0);
  EXPECT_FLOAT_EQ(right->x, kWidth - 40);
  // ammo starts at 3 and drops once at each return, so it reads 2 after the first clap and 0 when
  // the attack ends.
  EXPECT_EQ(Var(boss, slot::ammo), 2);
  StepUntil(boss, slot::ready, 4);
  EXPECT_EQ(Var(boss, slot::ammo), 0);
  EXPECT_FLOAT_EQ(left->x, 40);
  EXPECT_FLOAT_EQ(right->x, kWidth - 40);
  EXPECT_EQ(Var(left, slot::type), 0);
  EXPECT_FLOAT_EQ(left->image_index, 0);
  EXPECT_GT(Var(p, slot::hp), 1000 - 2 * 3 - 1) << "a clap at the player's height hurts";
}

TEST_F(FinalBossTest, TheShotsTakeTurnsAndDoubleBelowHalfHealth) {
  for (double hp : {40.0, 39.0}) {
    SCOPED_TRACE(hp);
    // Resetting the room and running SetUp again gives each health value a fresh room and boss.
    room.reset();
    SetUp();
    CInstance* p = SturdyPlayer();
    CInstance* boss = Boss();
    StepUntil(boss, slot::ready, 0);
    SetVar(boss, slot::start, 1);
    SetVar(boss, slot::phase, 0);
    // At 40 health the boss is exactly at half of 80, so 40 takes the single shots and 39 the
    // doubled ones.
    SetVar(boss, slot::hp, hp);
    StepUntil(boss, slot::ready, 2);
    const double shots = hp < 40 ? 16 : 8;
    EXPECT_EQ(Var(boss, slot::ammo), shots);
    CInstance* left = Hand(boss, slot::handL);
    CInstance* right = Hand(boss, slot::handR);
    EXPECT_FLOAT_EQ(right->image_index, 2) << "the hand whose turn it is";
    EXPECT_FLOAT_EQ(left->image_index, 1);
    std::vector<double> sides;
    int made = 0, n = 0;
    while (Var(boss, slot::ready) != 4 && n++ < 3000) {
      const std::vector<CInstance*> before = room->All(obj::o_bullet_bad);
      Step();
      std::vector<CInstance*> now = room->All(obj::o_bullet_bad);
      for (CInstance* b : now) {
        if (std::find(before.begin(), before.end(), b) != before.end()) continue;
        ++made;
        sides.push_back(b->hspeed);
        // Below half each shot is a pair: the first made (made 1) goes up at -3, the second down
        // at 3.
        EXPECT_FLOAT_EQ(b->vspeed, hp < 40 ? (made % 2 ? -3 : 3) : 0);
      }
    }
    // At 39 health: 16 shots of two bullets each, 32 in all; at 40: 8 single bullets.
    EXPECT_EQ(made, shots * (hp < 40 ? 2 : 1));
    const size_t per = hp < 40 ? 2 : 1;
    // Sides alternate per shot: at 39, bullets 0 and 1 go left at -6, 2 and 3 right at 6; at 40,
    // every bullet alternates.
    for (size_t i = 0; i < sides.size(); ++i) EXPECT_FLOAT_EQ(sides[i], (i / per) % 2 ? 6 : -6) << i;
    EXPECT_EQ(Var(right, slot::myturn), 1) << "an even number of shots gives the turn back";
    (void)p;
  }
}

TEST_F(FinalBossTest, TheLaserChargesFiresAndThinsOut) {
  SturdyPlayer();
  CInstance* boss = BossAtAttack(2);
  CInstance* right = Hand(boss, slot::handR);
  StepUntil(boss, slot::step, 2);
  ASSERT_EQ(Count(obj::o_laser_charge), 1);
  CInstance* charge = First(obj::o_laser_charge);
  // The charge sits 48 pixels left of the right hand and 4 above it, facing left as its _x of -1
  // says.
  EXPECT_FLOAT_EQ(charge->x, right->x - 48);
  EXPECT_FLOAT_EQ(charge->y, right->y - 4);
  EXPECT_EQ(Var(charge, slot::_x), -1);
  EXPECT_EQ(Count(obj::o_sunburst), 1);
  int n = 0;
  while (Var(charge, slot::ready) == 0 && n++ < 100) Step();
  EXPECT_EQ(n, 50) << "full on its 50th step (made after its own step had run)";
  const double cx = charge->x;
  // The laser comes 30 steps after the charge is full, and replaces both the charge and the
  // sunburst.
  Step(29);
  EXPECT_EQ(Count(obj::o_laser), 0);
  Step();
  ASSERT_EQ(Count(obj::o_laser), 1);
  EXPECT_EQ(Count(obj::o_laser_charge), 0);
  EXPECT_EQ(Count(obj::o_sunburst), 0);
  CInstance* beam = First(obj::o_laser);
  // The beam starts 10 pixels right of the charge and is mirrored to point left.
  EXPECT_FLOAT_EQ(beam->x, cx + 10);
  EXPECT_FLOAT_EQ(beam->image_xscale, -1);
  n = 0;
  while (Count(obj::o_laser) > 0 && n++ < 200) Step();
  EXPECT_EQ(n, 100) << "gone in its 101st step, the first in the step it was made";
  EXPECT_EQ(Var(boss, slot::ready), 4) << "the attack ends once neither is left";
}

TEST_F(FinalBossTest, TheEyeOpensShootsTakesHitsAndCloses) {
  CInstance* p = SturdyPlayer(40);
  CInstance* boss = BossAtAttack(3);
  CInstance* left = Hand(boss, slot::handL);
  CInstance* right = Hand(boss, slot::handR);
  EXPECT_EQ(boss->sprite_index, spr::s_finalboss_eye);
  // 0.2 a frame from frame 2 to 5, the first in the step of the start; the
  // frame is held in single precision, which may take one step more.
  EXPECT_NEAR(StepUntil(boss, slot::step, 2), 14, 1);
  ASSERT_EQ(Count(obj::o_bosseye), 1);
  CInstance* eye = First(obj::o_bosseye);
  // The eye sits 5 left of and 31 above the boss's origin, with 3 shots to fire.
  EXPECT_FLOAT_EQ(eye->x, boss->x - 5);
  EXPECT_FLOAT_EQ(eye->y, boss->y - 31);
  EXPECT_EQ(Var(eye, slot::ammo), 3);
  // The first shot comes 60 steps after the eye appears.
  Step(59);
  EXPECT_EQ(Count(obj::o_bullet_bad2), 0);
  Step();
  ASSERT_EQ(Count(obj::o_bullet_bad2), 1);
  CInstance* shot = First(obj::o_bullet_bad2);
  EXPECT_FLOAT_EQ(shot->speed, 3);
  // std::remainder folds the angle difference into -180..180, so a shot aimed across 0 degrees
  // still compares within 2.
  EXPECT_NEAR(std::remainder(shot->direction - PointDirection(eye->x, eye->y, p->x, p->y), 360), 0, 2);
  // While the eye is open the hands wait at least 80 pixels outside the room.
  EXPECT_LE(left->x, -80);
  EXPECT_GE(right->x, kWidth + 80);
  // Two beams: 2 each, the hurt picture for 10 steps.
  for (double from : {-20.0, 20.0}) {
    Make(eye->x + from, eye->y, obj::o_sword_beam)->SetHSpeed(from < 0 ? 12 : -12);
  }
  // Both beams land in one step: 80 less 2 each gives 76.
  Step();
  EXPECT_EQ(Var(boss, slot::hp), 76);
  EXPECT_EQ(Var(boss, slot::hurt), 1);
  EXPECT_EQ(boss->sprite_index, spr::s_finalboss_hurt);
  Step(10);
  EXPECT_EQ(Var(boss, slot::hurt), 0);
  EXPECT_EQ(boss->sprite_index, spr::s_finalboss_eye);
  // After the hurt picture the eye picture comes back at its last open frame, 5.
  EXPECT_FLOAT_EQ(boss->image_index, 5);
  // Three shots, 120 steps apart; the eye is gone when the last has burst.
  int n = 0;
  while (Count(obj::o_bosseye) > 0 && n++ < 3000) Step();
  EXPECT_EQ(Count(obj::o_bullet_bad2), 0);
  // With the eye gone, step stays at 2 until the closing moves it on.
  EXPECT_EQ(Var(boss, slot::step), 2);
  StepUntil(boss, slot::step, 3);
  EXPECT_EQ(boss->sprite_index, spr::s_finalboss);
  StepUntil(boss, slot::ready, 4);
  EXPECT_FLOAT_EQ(left->x, 40);
  EXPECT_FLOAT_EQ(right->x, kWidth - 40);
}

TEST_F(FinalBossTest, TheLargeBulletBouncesFourTimesTheSmallOneBurstsOnThePlayer) {
  CInstance* p = Player(40, kFloorY - 16);
  CInstance* big = Make(100, 100, obj::o_bullet_bad2);
  Set(big, bvar::hspeed, -3);
  Set(big, bvar::vspeed, -3);
  int n = 0;
  // The large bullet starts with 4; each bounce takes one.
  double hp = 4;
  while (Count(obj::o_bullet_bad2) > 0 && n++ < 400) {
    Step();
    if (Count(obj::o_bullet_bad2) > 0 && Var(big, slot::hp) != hp) {
      hp = Var(big, slot::hp);
      // Each loss must come at a wall: 8 pixels from an edge plus one step of 3.
      EXPECT_TRUE(big->x <= 8 + 3 || big->x >= kWidth - 8 - 3 || big->y <= 8 + 3 || big->y >= kHeight - 8 - 3);
    }
  }
  EXPECT_EQ(Count(obj::o_bullet_bad2), 0);
  // The last value seen before it vanished is 1, so the fourth bounce bursts it rather than
  // leaving it at 0.
  EXPECT_EQ(hp, 1) << "the fourth bounce bursts it";
  // The small bullet: 1 offered, and it bursts.
  CInstance* small = Make(p->x + 30, p->y, obj::o_bullet_bad);
  small->SetHSpeed(-6);
  Step(5);
  EXPECT_EQ(Count(obj::o_bullet_bad), 0);
  // One point is taken from the player's 5.
  EXPECT_EQ(Var(p, slot::hp), 4);
  // Flying off: gone without a burst.
  Make(400, 50, obj::o_bullet_bad)->SetHSpeed(6);
  Step(10);
  EXPECT_EQ(Count(obj::o_bullet_bad), 0);
}

TEST_F(FinalBossTest, ItsDeathDropsTheHandsAndFadesWhiteToTheNextRoom) {
  CInstance* p = SturdyPlayer();
  CInstance* boss = BossAtAttack(3);
  StepUntil(boss, slot::step, 2);
  Step(60);
  ASSERT_EQ(Count(obj::o_bullet_bad2), 1);
  CInstance* left = Hand(boss, slot::handL);
  // A health below zero is brought back to 0 by the death.
  SetVar(boss, slot::hp, -3);
  Step();
  EXPECT_EQ(Var(boss, slot::hp), 0);
  EXPECT_EQ(Var(boss, slot::dying), 1);
  EXPECT_EQ(Count(obj::o_bosseye), 0);
  EXPECT_EQ(Count(obj::o_bullet_bad2), 0);
  EXPECT_EQ(Var(left, slot::free), 1);
  EXPECT_FLOAT_EQ(left->gravity, 0.25);
  ASSERT_EQ(Count(obj::o_shaker), 1);
  // A decay of 0 keeps the shaking at full strength through the death.
  EXPECT_EQ(Var(First(obj::o_shaker), slot::decay), 0);
  EXPECT_EQ(Var(p, slot::win), 2) << "the player is held";
  EXPECT_EQ(boss->sprite_index, spr::s_finalboss_dying);
  // The ticks: the first 4 steps after the death, then every 15.
  Step(3);
  // The ticks: the first 4 steps after the death, then one every 15 steps, so 90 more steps add 6
  // to reach 7 and 45 more add 3 to reach 10.
  EXPECT_EQ(Var(boss, slot::deathseq), 0);
  Step();
  EXPECT_EQ(Var(boss, slot::deathseq), 1);
  Step(90);
  EXPECT_EQ(Var(boss, slot::deathseq), 7);
  EXPECT_EQ(Var(boss, slot::dying), 2);
  Step(45);
  EXPECT_EQ(Var(boss, slot::deathseq), 10);
  // Alarm 4 is set by alarm 3 in the same alarm phase, which counts it
  // once more at once: the large explosions come at 123, 138 and then on
  // the 10-step pace from 153.
  EXPECT_EQ(Var(First(obj::o_shaker), slot::factor), 1);
  Step(14);
  EXPECT_EQ(Var(First(obj::o_shaker), slot::factor), 2);
  // 151 more steps bring the ticks to 21, the third dying stage and the fade.
  Step(151);
  EXPECT_EQ(Var(boss, slot::deathseq), 21);
  EXPECT_EQ(Var(boss, slot::dying), 3);
  ASSERT_EQ(Count(obj::o_goroom_fade), 1);
  CInstance* fade = First(obj::o_goroom_fade);
  // 16777215 is the colour value with every channel full, white.
  EXPECT_EQ(Var(fade, slot::color), 16777215);
  EXPECT_EQ(Var(fade, slot::slow), 1);
  // room_next is called on the current room's index so the fade's target can be compared with the
  // room that follows it.
  Value next(0.0), here(GameRoom::RoomIndex());
  Call(boss, boss, next, bfn::room_next, {here});
  EXPECT_EQ(Var(fade, slot::myroom), Real(next));
  EXPECT_FLOAT_EQ(left->vspeed, 8 + 0.25) << "held at 8 by its step, then its gravity";
}

TEST_F(FinalBossTest, AFightWithTheSwordBeatsIt) {
  CInstance* p = Player(40, kFloorY - 16);
  CInstance* boss = Boss();
  Fighter fighter(*room, p);
  int n = 0;
  while (Var(boss, slot::dying) == 0 && Count(obj::o_player) == 1 && n++ < 12000) {
    CInstance* eye = First(obj::o_bosseye);
    // The fighter aims only while the eye is out, the one time the boss's sword hits are checked
    // here; otherwise it steps without a target.
    if (eye) fighter.Step(true, eye->x, eye->y);
    else fighter.Step(false);
  }
  ASSERT_EQ(Count(obj::o_player), 1) << "the fighter fell after " << n << " steps, in phase " << Var(boss, slot::phase);
  EXPECT_EQ(Var(boss, slot::dying), 1) << "health left " << Var(boss, slot::hp) << " after " << fighter.beams
                                       << " beams";
  // The fade to the next room is expected 310 steps into the death.
  Step(310);
  EXPECT_EQ(Count(obj::o_goroom_fade), 1);
}

}  // namespace
