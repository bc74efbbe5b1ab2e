// The player in small rooms of the real game: running, jumping, falling,
// landing, walls and ceilings, water, damage and its timers, the fall out of
// the room, the powers and the debug key, checked step by step.
#include <algorithm>

#include "game/game_functions.h"
#include "os/keys.h"
#include "player_room.h"

using namespace game;

namespace {

// A floor of solid blocks along the room at y 160; a player on it stands at y 144.
const std::string kFloor = Place("o_solid", 0, 160, 20, 1);

// Recomputes the box first, so the right edge follows the current x.
int32_t Right(CInstance* i) {
  i->Compute_BoundingBox();
  return i->bbox_right;
}

class PlayerTest : public PlayerRoomTest {};

// Made without control, the player keeps what its create event gave it. Its mask box, traced from
// x 64 and y 144, runs from 54 to 73 across and 130 to 159 down, which ends one pixel above the
// floor at 160.
TEST_F(PlayerTest, ANewPlayerWalksInLockedAndItsBoxIsTheMasks) {
  Room(kFloor);
  CInstance* p = Player(64, 144, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Var(p, slot::win), 2);
  EXPECT_EQ(Var(p, slot::hp), 5);
  EXPECT_FLOAT_EQ(p->hspeed, 2);
  EXPECT_EQ(Var(p, slot::key_A), kJumpKey);
  EXPECT_EQ(Var(p, slot::mysword), -4);
  p->Compute_BoundingBox();
  EXPECT_EQ(p->bbox_left, 54);
  EXPECT_EQ(p->bbox_right, 73);
  EXPECT_EQ(p->bbox_top, 130);
  EXPECT_EQ(p->bbox_bottom, 159);
  // Keys do nothing under the lock; it walks on at 2 and shows the walk.
  room->Hold(os::VK_LEFT);
  Step(4);
  // Four steps at 2 from 64 give 72; the held left key changes nothing.
  EXPECT_FLOAT_EQ(p->x, 72);
  EXPECT_EQ(p->sprite_index, spr::s_player);
  EXPECT_FLOAT_EQ(p->image_speed, 0.45f);
  EXPECT_FLOAT_EQ(p->gravity, 0);
}

TEST_F(PlayerTest, RunningClimbsByTheAccelerationToTheLimitAndFrictionStopsIt) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  room->Hold(os::VK_RIGHT);
  double x = 64;
  // The expected speed is min(0.25 n, 2). The speed first reaches 2 at step 8, when x is 64 + 0.25
  // × (1 + … + 8) = 73; each later step adds 2.
  for (int n = 1; n <= 10; ++n) {
    Step();
    const double expected = std::min(0.25 * n, 2.0);
    EXPECT_FLOAT_EQ(p->hspeed, float(expected)) << "step " << n;
    x += expected;
    EXPECT_FLOAT_EQ(p->x, float(x)) << "step " << n;
  }
  EXPECT_EQ(Var(p, slot::_add), 1);
  EXPECT_EQ(Var(p, slot::_xscale), 1);
  room->Release(os::VK_RIGHT);
  Step();
  // Friction takes 0.25 a step, so 2 becomes 1.75 and seven more steps reach 0.
  EXPECT_FLOAT_EQ(p->hspeed, 1.75f);
  Step(7);
  EXPECT_FLOAT_EQ(p->hspeed, 0);
  EXPECT_EQ(p->sprite_index, spr::s_player_stand);

  // Left turns the facing; both keys held give no input and keep it.
  room->Hold(os::VK_LEFT);
  Step(2);
  EXPECT_FLOAT_EQ(p->hspeed, -0.5f);
  EXPECT_EQ(Var(p, slot::_xscale), -1);
  room->Hold(os::VK_RIGHT);
  Step();
  EXPECT_EQ(Var(p, slot::_add), 0);
  EXPECT_EQ(Var(p, slot::_xscale), -1);
  // With no input, friction pulls -0.5 one 0.25 step toward zero.
  EXPECT_FLOAT_EQ(p->hspeed, -0.25f);

  // A speed off the grid of the acceleration settles just under the limit.
  room->Release(os::VK_LEFT);
  Step();
  p->SetHSpeed(0.1f);
  Step();
  // 0.1 plus one acceleration step gives 0.35, and six more give 1.85. The next step would give
  // 2.1, so the speed stays at 1.85 instead of being clamped to 2.
  EXPECT_FLOAT_EQ(p->hspeed, 0.35f);
  Step(7);
  EXPECT_FLOAT_EQ(p->hspeed, 1.85f);
  Step();
  EXPECT_FLOAT_EQ(p->hspeed, 1.85f);
}

TEST_F(PlayerTest, AWallStopsThePlayerAtItsPreviousPlace) {
  // The wall is one block wide and two tall, standing at x 96 from y 128, across the player's
  // whole height.
  Room(kFloor + Place("o_solid", 96, 128, 1, 2));
  CInstance* p = Player(64, 144);
  room->Hold(os::VK_RIGHT);
  Step(20);
  EXPECT_EQ(Var(p, slot::free_r), 0);
  EXPECT_FLOAT_EQ(p->hspeed, 0);
  const float stopped = p->x;
  // The right edge stops between 92 and 95, short of the wall's left side at 96.
  EXPECT_LT(Right(p), 96);
  EXPECT_GE(Right(p), 92);
  Step(5);
  EXPECT_FLOAT_EQ(p->x, stopped);
  // Pushing against it shows the walk, not the stand.
  EXPECT_EQ(p->sprite_index, spr::s_player);
  room->Release(os::VK_RIGHT);
  room->Hold(os::VK_LEFT);
  Step(5);
  EXPECT_EQ(Var(p, slot::free_r), 1);
  EXPECT_LT(p->x, stopped);
}

TEST_F(PlayerTest, TheRoomEdgesHoldThePlayer) {
  Room(kFloor);
  // From x 2 the edge is reached within a step. After that x is held at 0, and the speed keeps at
  // most one acceleration step of -0.25.
  CInstance* p = Player(2, 144);
  room->Hold(os::VK_LEFT);
  Step(6);
  EXPECT_FLOAT_EQ(p->x, 0);
  EXPECT_EQ(Var(p, slot::free_l), 0);
  EXPECT_LE(p->hspeed, 0);
  EXPECT_GE(p->hspeed, -0.25f);
}

TEST_F(PlayerTest, AJumpRisesOneHundredAndFivePixelsAndLandsBackOnTheFloor) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  room->Hold(kJumpKey);
  Step();
  // The jump sets -10, and the same step moves by it at once, from 144 to 134.
  EXPECT_FLOAT_EQ(p->vspeed, -10);
  EXPECT_FLOAT_EQ(p->y, 134);
  EXPECT_EQ(room->Count(obj::o_explosion), 1);  // dust at the feet
  float top = p->y;
  int landedAfter = 0;
  // Landing is detected when gravity returns to 0; the loop stops at that step or after 60.
  for (int n = 2; n <= 60 && !landedAfter; ++n) {
    Step();
    top = std::min(top, p->y);
    EXPECT_LE(p->vspeed, 8.5f);
    if (p->gravity == 0) landedAfter = n;
  }
  // The top is 39, which is 105 above the standing y of 144.
  EXPECT_FLOAT_EQ(top, 39);
  ASSERT_GT(landedAfter, 0);
  EXPECT_FLOAT_EQ(p->y, 144);
  EXPECT_FLOAT_EQ(p->vspeed, 0);
  // Holding the key on the ground does not jump again.
  Step(3);
  // A new jump needs a new press, so the held key leaves y at 144.
  EXPECT_FLOAT_EQ(p->y, 144);
}

TEST_F(PlayerTest, ReleasingTheKeyCutsTheRiseButNotAFall) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  room->Press(kJumpKey);
  Step();
  // -10 / 6 - 0.1 in the step, then the gravity of the motion.
  EXPECT_NEAR(p->vspeed, -10.0 / 6 - 0.1 + 0.5, 1e-5);

  // Pressed in the air: no jump, the buffer is set and counts down.
  Step(3);
  room->Hold(kJumpKey);
  Step();
  // The buffer starts at 15 and loses one each step.
  EXPECT_EQ(Var(p, slot::jump_bonus), 15);
  Step();
  EXPECT_EQ(Var(p, slot::jump_bonus), 14);
  const float falling = p->vspeed;
  EXPECT_GT(falling, 0);
  room->Release(kJumpKey);
  Step();
  // Releasing clears the buffer, and the falling speed gains only the 0.5 of gravity: no cut
  // applies to a descent.
  EXPECT_EQ(Var(p, slot::jump_bonus), 0);
  EXPECT_FLOAT_EQ(p->vspeed, falling + 0.5f);

  // After a stomp's bounce the rise cannot be cut.
  Step(30);
  ASSERT_FLOAT_EQ(p->gravity, 0);
  room->Hold(kJumpKey);
  Step();
  SetVar(p, slot::bounced, 1);
  room->Release(kJumpKey);
  Step();
  // With bounced set, the release keeps the rise: -10 plus one 0.5 of gravity gives -9.5.
  EXPECT_FLOAT_EQ(p->vspeed, -9.5f);
}

TEST_F(PlayerTest, AFallIsLimitedToEightAndAHalfAStep) {
  // The room is empty and twice as tall, so nothing stops the fall during the test.
  Room("", 320, 480);
  CInstance* p = Player(64, 20);
  Step();
  EXPECT_FLOAT_EQ(p->gravity, 0.5f);
  Step(29);
  // By 30 steps the speed is at the limit, and the next step moves by exactly 8.5.
  EXPECT_FLOAT_EQ(p->vspeed, 8.5f);
  const float y = p->y;
  Step();
  EXPECT_FLOAT_EQ(p->y, y + 8.5f);
  EXPECT_EQ(p->sprite_index, spr::s_player_jump);
  EXPECT_FLOAT_EQ(p->image_index, 1);
}

TEST_F(PlayerTest, AHeadBumpStopsTheJumpAtOnceAndLeavesABumperForFourSteps) {
  // A solid three blocks wide at y 112 covers x 48 to 95, directly over the player's head.
  Room(kFloor + Place("o_solid", 48, 112, 3, 1));
  CInstance* p = Player(64, 144);
  room->Press(kJumpKey);
  // These checks come after Press with no Step, so Press itself advances the room. The head hits
  // at once, leaving vspeed 0 and y 144.
  EXPECT_FLOAT_EQ(p->vspeed, 0);
  EXPECT_FLOAT_EQ(p->y, 144);
  ASSERT_EQ(room->Count(obj::o_bumper), 1);
  CInstance* bumper = room->First(obj::o_bumper);
  // The bumper appears at the player's x and 16 above its y.
  EXPECT_FLOAT_EQ(bumper->x, 64);
  EXPECT_FLOAT_EQ(bumper->y, 128);
  EXPECT_EQ(Var(bumper, slot::killable), 0);
  // The bumper is still there three steps after the press and gone after the fourth.
  Step(3);
  EXPECT_EQ(room->Count(obj::o_bumper), 1);
  Step();
  EXPECT_EQ(room->Count(obj::o_bumper), 0);
}

TEST_F(PlayerTest, AJumpPassesUpThroughAPlatformAndLandsOnItFromAbove) {
  Room(kFloor + Place("o_solidtop", 48, 80, 3, 1));
  CInstance* p = Player(64, 144);
  room->Hold(kJumpKey);
  Step(60);
  // Passing up through the platform raises no bumper. The landing puts the player at y 64, 16
  // above the platform's top, just as 144 is 16 above the floor at 160.
  EXPECT_EQ(room->Count(obj::o_bumper), 0);
  EXPECT_FLOAT_EQ(p->y, 64);
  EXPECT_FLOAT_EQ(p->gravity, 0);
  EXPECT_EQ(Var(p, slot::jump_bonus), 0);
  EXPECT_EQ(Var(p, slot::flap), -1);
}

TEST_F(PlayerTest, WaterSplashesAtItsLinesAndSlowsThePlayer) {
  // Surface at 200; the feet (y + 16) enter 4 below it and leave above it.
  Room(Place("o_waterlayer", 0, 200), 320, 480);
  CInstance* p = Player(64, 150);
  int steps = 0;
  while (Var(p, slot::in_water) == 0 && steps < 60) {
    Step();
    ++steps;
  }
  ASSERT_EQ(Var(p, slot::in_water), 1);
  EXPECT_GT(p->y + 16 - p->vspeed, 204);  // crossed in the step's probe
  EXPECT_EQ(room->Count(obj::o_splash), 1);
  EXPECT_NEAR(room->First(obj::o_splash)->y, 200, 4);  // made at the surface
  EXPECT_EQ(room->First(obj::o_splash)->depth, p->depth - 1);
  Step();
  // The next step applies the water limits: 1 across, 2 down, acceleration 0.125.
  EXPECT_EQ(Var(p, slot::_hmax), 1);
  EXPECT_EQ(Var(p, slot::_vmax), 2);
  EXPECT_EQ(Var(p, slot::_accl), 0.125);
  Step(20);
  EXPECT_FLOAT_EQ(p->vspeed, 2.5f);
  // Brought up above the surface: the second splash, dry limits again.
  p->SetPosition(p->x, 180);
  Step();
  EXPECT_EQ(Var(p, slot::in_water), 0);
  EXPECT_EQ(Var(p, slot::shallow_water), 1);
  EXPECT_EQ(room->Count(obj::o_splash), 2);
}

TEST_F(PlayerTest, AHitHurtsKnocksBackAndProtectsForOneHundredAndFiftySteps) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  SetVar(p, slot::damage, 1);
  mvl_Object_o_player_Other_10(p, p);
  EXPECT_EQ(Var(p, slot::hp), 4);
  EXPECT_EQ(Var(p, slot::hurt), 1);
  // Facing right, the knockback is -4 across and -3 up.
  EXPECT_FLOAT_EQ(p->hspeed, -4);
  EXPECT_FLOAT_EQ(p->vspeed, -3);
  EXPECT_EQ(p->alarm[0], 60);
  // Hurt: keys are ignored, the hurt sprite shows.
  room->Hold(os::VK_RIGHT);
  Step();
  EXPECT_EQ(Var(p, slot::_add), 0);
  EXPECT_EQ(p->sprite_index, spr::s_player_hurt);
  // A second hit while hurt changes nothing.
  SetVar(p, slot::damage, 3);
  mvl_Object_o_player_Other_10(p, p);
  EXPECT_EQ(Var(p, slot::hp), 4);
  // 1 + 59 = 60 steps run alarm 0 out; hurt becomes 2 and the alarm restarts at 90.
  Step(59);
  EXPECT_EQ(Var(p, slot::hurt), 2);
  EXPECT_EQ(p->alarm[0], 90);
  Step(89);
  EXPECT_EQ(Var(p, slot::hurt), 2);
  // After 60 + 90 = 150 steps the protection ends and hurt is 0 again.
  Step();
  EXPECT_EQ(Var(p, slot::hurt), 0);
}

TEST_F(PlayerTest, TheLeafTakesAnyHitOnTheGroundButNotInFlight) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  SetGlobal(gslot::leaf, 1);
  SetVar(p, slot::damage, 9);
  mvl_Object_o_player_Other_10(p, p);
  // On the ground the leaf is used up and takes the whole 9: hp stays 5, yet hurt is still set.
  EXPECT_EQ(Global(gslot::leaf), 0);
  EXPECT_EQ(Var(p, slot::hp), 5);
  EXPECT_EQ(Var(p, slot::hurt), 1);

  SetVar(p, slot::hurt, 0);
  SetGlobal(gslot::leaf, 1);
  SetVar(p, slot::fly, 1);
  SetVar(p, slot::damage, 2);
  mvl_Object_o_player_Other_10(p, p);
  // In flight the leaf stays, the full 2 comes off 5, and the knockback is -1 instead of -4.
  EXPECT_EQ(Global(gslot::leaf), 1);
  EXPECT_EQ(Var(p, slot::hp), 3);
  EXPECT_FLOAT_EQ(p->hspeed, -1);
}

TEST_F(PlayerTest, AHitAsStrongAsTheHealthKillsOnceAndTheBodyRisesEightySevenPixels) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  SetVar(p, slot::_xscale, -1);
  SetVar(p, slot::hp, 2);
  SetVar(p, slot::damage, 2);
  // An outright kill asked for in the same hit still leaves one body.
  SetVar(p, slot::manual_kill, 1);
  SetGlobal(gslot::sword, 1);
  mvl_Object_o_player_Other_10(p, p);
  // The body exists right after the event; the player is gone after one step.
  ASSERT_EQ(room->Count(obj::o_player_dead), 1);
  Step();
  EXPECT_EQ(room->Count(obj::o_player), 0);
  CInstance* dead = room->First(obj::o_player_dead);
  EXPECT_FLOAT_EQ(dead->x, 64);
  EXPECT_FLOAT_EQ(dead->y, 144);
  EXPECT_EQ(Var(dead, slot::_xscale), -1);
  EXPECT_EQ(Global(gslot::hp), 0);
  EXPECT_EQ(Global(gslot::sword), 0);
  EXPECT_EQ(Var(dead, slot::step), 0);
  // Still for 40 steps, then the hop.
  Step(38);
  EXPECT_FLOAT_EQ(dead->y, 144);
  Step();
  EXPECT_EQ(Var(dead, slot::step), 1);
  float top = dead->y;
  for (int n = 0; n < 60; ++n) {
    Step();
    top = std::min(top, dead->y);
    // The hop's fall speed is capped at 4.2, and the top it reaches is 87 above 144.
    EXPECT_LE(dead->vspeed, 4.2f + 1e-5f);
  }
  EXPECT_NEAR(top, 144 - 87, 1e-2);
  // Below the room, with no tune playing: 60 steps to the transition.
  SetGlobal(gslot::checkpoint, 5);
  // switch_red is set here so that its reset to 0 can be seen when the transition is made.
  SetGlobal(gslot::switch_red, 1);
  int waited = 0;
  while (Var(dead, slot::step) != 2 && waited < 200) {
    Step();
    ++waited;
  }
  ASSERT_EQ(Var(dead, slot::step), 2);
  // Step 2 begins only once the body is more than 32 below the room's bottom at 240.
  EXPECT_GT(dead->y, 240 + 32);
  Step(59);
  EXPECT_EQ(room->Count(obj::o_goroom), 0);
  Step();
  ASSERT_EQ(room->Count(obj::o_goroom), 1);
  CInstance* transition = room->First(obj::o_goroom);
  // The transition's target is the checkpoint set above.
  EXPECT_EQ(Var(transition, slot::myroom), 5);
  EXPECT_EQ(Global(gslot::switch_red), 0);
}

TEST_F(PlayerTest, AFallOutOfTheRoomCostsTwoAndReturnsThePlayerToItsStart) {
  // The floors are 8 blocks from x 0 and 5 blocks from x 200, which leaves a gap from 128 to 200.
  Room(Place("o_solid", 0, 160, 8, 1) + Place("o_solid", 200, 160, 5, 1), 320, 240);
  CInstance* p = Player(64, 144);
  // Off the floor into a gap of the room's bottom.
  p->SetPosition(160, 230);
  int steps = 0;
  while (Var(p, slot::fall) == 0 && steps < 60) {
    Step();
    ++steps;
  }
  ASSERT_EQ(Var(p, slot::fall), 1);
  // The fall takes 2 from 5, sets hurt, and starts alarm 1 at 30.
  EXPECT_EQ(Var(p, slot::hp), 3);
  EXPECT_EQ(Var(p, slot::hurt), 1);
  EXPECT_EQ(room->Count(obj::o_player_fall_refresh), 1);
  EXPECT_EQ(p->alarm[1], 30);
  Step(29);
  EXPECT_EQ(Var(p, slot::fall), 1);
  Step();
  // When the alarm runs out, the player is walked back in under lock 2 from its start.
  EXPECT_EQ(Var(p, slot::fall), 2);
  EXPECT_EQ(Var(p, slot::win), 2);
  EXPECT_FLOAT_EQ(p->hspeed, 2);
  EXPECT_NEAR(p->x, 64 + 2, 1e-4);  // put back, then the walk-in's first step
  EXPECT_FLOAT_EQ(p->y, 144);
  Step(120);
  // 120 steps later both the fall and hurt flags are clear.
  EXPECT_EQ(Var(p, slot::fall), 0);
  EXPECT_EQ(Var(p, slot::hurt), 0);
}

TEST_F(PlayerTest, AFallWithLittleHealthKillsThirtyTwoPixelsLower) {
  Room("", 320, 240);
  CInstance* p = Player(64, 200);
  // With hp 2, a fall that costs 2, as in the test above, makes a body instead.
  SetVar(p, slot::hp, 2);
  int steps = 0;
  while (room->Count(obj::o_player_dead) == 0 && steps < 60) {
    Step();
    ++steps;
  }
  ASSERT_EQ(room->Count(obj::o_player_dead), 1);
  CInstance* dead = room->First(obj::o_player_dead);
  EXPECT_GT(dead->y, 240 + 32);
}

TEST_F(PlayerTest, RoomEndCarriesTheHealthOnlyUnderTheLocks) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  SetVar(p, slot::hp, 3);
  // The room-end event is called directly. Under win 0 the global keeps 5; under win 6 the
  // player's 3 is copied.
  mvl_Object_o_player_Other_5(p, p);
  EXPECT_EQ(Global(gslot::hp), 5);
  SetVar(p, slot::win, 6);
  mvl_Object_o_player_Other_5(p, p);
  EXPECT_EQ(Global(gslot::hp), 3);
}

TEST_F(PlayerTest, TheDebugKeysActOnlyInDebugMode) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  // Without DEBUG both keys do nothing: no health is lost and no dialog is shown.
  room->Press('K');
  room->Press('Q');
  EXPECT_EQ(Var(p, slot::hp), 5);
  EXPECT_TRUE(room->harness.dialogs.shown.empty());
  SetGlobal(gslot::DEBUG, 1);
  room->Press('Q');
  ASSERT_EQ(room->harness.dialogs.shown.size(), 1u);
  EXPECT_EQ(room->harness.dialogs.shown[0].text, "The current room name is \"rm_test\".");
  room->Press('K');
  // K takes 3 from 5 and records the damage as 3.
  EXPECT_EQ(Var(p, slot::hp), 2);
  EXPECT_EQ(Var(p, slot::damage), 3);
}

TEST_F(PlayerTest, TheHitFlashAndTheProtectedPulseAdvanceOncePerDraw) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  SetVar(p, slot::damage, 1);
  mvl_Object_o_player_Other_10(p, p);
  // The hit flash counts 1, 2, 3 and wraps to 0, one value per step.
  const double flashes[] = {1, 2, 3, 0, 1};
  for (double expected : flashes) {
    Step();
    EXPECT_EQ(Var(p, slot::damage_flash), expected);
  }
  SetVar(p, slot::hurt, 2);
  // With hurt 2 the pulse climbs by 0.25 to 1, jumps to -0.75 and climbs again, a cycle of eight
  // steps.
  const double pulse[] = {0.25, 0.5, 0.75, 1, -0.75, -0.5, -0.25, 0, 0.25};
  for (double expected : pulse) {
    Step();
    EXPECT_EQ(Var(p, slot::flash), expected);
  }
  // A value outside the cycle starts again at 1.
  SetVar(p, slot::flash, 0.3);
  Step();
  EXPECT_EQ(Var(p, slot::flash), 1);
}

TEST_F(PlayerTest, AScriptedWalkHopsAtEveryApexOffTheFloor) {
  // A floor of six blocks ends at x 96, in a room 640 wide.
  Room(Place("o_solid", 0, 160, 6, 1), 640, 240);
  CInstance* p = Player(40, 144);
  SetVar(p, slot::win, 6);
  Step();
  // Lock 6 drives the player right at 3 with the leaf run sprite.
  EXPECT_FLOAT_EQ(p->hspeed, 3);
  EXPECT_FLOAT_EQ(p->gravity, 0);
  EXPECT_EQ(p->sprite_index, spr::s_player_leaf_run);
  // Past the floor's end: a hop of -3, and another when the rise is spent.
  int steps = 0;
  while (p->gravity == 0 && steps < 60) {
    Step();
    ++steps;
  }
  // -2.5 is the hop of -3 after one 0.5 of gravity.
  EXPECT_FLOAT_EQ(p->vspeed, -2.5f);
  Step(5);
  // Five steps of 0.5 bring -2.5 to 0, the apex; the next step hops again.
  EXPECT_NEAR(p->vspeed, 0, 1e-6);
  Step();
  EXPECT_FLOAT_EQ(p->vspeed, -2.5f);
}

TEST_F(PlayerTest, ATextBoxStopsThePlayerButItStillFallsAndLands) {
  Room(kFloor);
  CInstance* p = Player(64, 100);
  SetVar(p, slot::win, -1);
  p->SetHSpeed(2);
  room->Hold(os::VK_RIGHT);
  Step();
  // Lock -1 removes the speed and ignores the held key.
  EXPECT_NEAR(p->hspeed, 0, 1e-6);
  EXPECT_EQ(Var(p, slot::_add), 0);
  Step(30);
  // Gravity still acts: from y 100 the player lands at 144 within 30 steps, and x stays at 64.
  EXPECT_FLOAT_EQ(p->y, 144);
  EXPECT_FLOAT_EQ(p->gravity, 0);
  EXPECT_FLOAT_EQ(p->x, 64);
  // Held at the far side of a room it leaves under the lock 5.
  SetVar(p, slot::win, 5);
  p->SetPosition(400, 144);
  p->SetHSpeed(1);
  Step();
  // From x 400 at speed 1 the player is placed at 369, and it is held there on the next step.
  EXPECT_FLOAT_EQ(p->x, 320 + 48 + 1);
  Step();
  EXPECT_FLOAT_EQ(p->x, 320 + 48 + 1);
}

TEST_F(PlayerTest, InTheColdTheBreathComesAfterSixtyStepsAndThenEveryHundredAndTwenty) {
  Room(kFloor + Place("o_snowmaker", 0, 0));
  CInstance* p = Player(64, 144);
  SetVar(p, slot::_xscale, -1);
  Step(59);
  // Alarm 2 is at 1 after 59 steps. The 60th step runs it and restarts it at 120, and 120 steps
  // later it reads 120 again.
  EXPECT_EQ(p->alarm[2], 1);
  Step();
  EXPECT_EQ(p->alarm[2], 120);
  Step(120);
  EXPECT_EQ(p->alarm[2], 120);
}

TEST_F(PlayerTest, AGuardedPlayerTakesNoHitButAnOutrightKillStillKills) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  const struct {
    int32_t slot;
    double value;
  } kGuards[] = {{slot::hurt, 2}, {slot::win, -1}, {slot::win, 2}, {slot::SUPER, 1}};
  // Each guard is set alone and a hit of 9 is sent; the slot is restored before the next guard. No
  // guard may change hp or make a body.
  for (const auto& guard : kGuards) {
    const double before = Var(p, guard.slot);
    SetVar(p, guard.slot, guard.value);
    SetVar(p, slot::damage, 9);
    mvl_Object_o_player_Other_10(p, p);
    EXPECT_EQ(Var(p, slot::hp), 5) << guard.slot;
    EXPECT_EQ(room->Count(obj::o_player_dead), 0) << guard.slot;
    SetVar(p, guard.slot, before);
  }
  // The chasing entity's catch: locked, then killed outright.
  SetVar(p, slot::win, 2);
  SetVar(p, slot::manual_kill, 1);
  // manual_kill gets past lock 2, which stopped the plain hit.
  mvl_Object_o_player_Other_10(p, p);
  EXPECT_EQ(room->Count(obj::o_player_dead), 1);
}

TEST_F(PlayerTest, TheReturnAfterAFallInFlightLeavesThePlayerWhereItIs) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  p->SetPosition(100, 144);
  SetVar(p, slot::fall, 2);
  // Alarm 1 is called directly. With fall 2 the player is not moved and win becomes 0.
  mvl_Object_o_player_Alarm_1(p, p);
  EXPECT_FLOAT_EQ(p->x, 100);
  EXPECT_EQ(Var(p, slot::win), 0);
  SetVar(p, slot::fall, 1);
  SetVar(p, slot::fly, 1);
  // With fall 1 and in flight, the player goes back to its start at x 64 and gets lock 6 and the
  // leaf.
  mvl_Object_o_player_Alarm_1(p, p);
  EXPECT_FLOAT_EQ(p->x, 64);
  EXPECT_EQ(Var(p, slot::win), 6);
  EXPECT_EQ(Global(gslot::leaf), 1);
}

}  // namespace
