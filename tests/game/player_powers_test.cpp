// The player's powers and attack boxes (leaf, sword, jetpack) and the
// objects that stand in for the player (pipe travel, ejection, waking up).
#include <algorithm>

#include "game/game_functions.h"
#include "os/keys.h"
#include "player_room.h"
#include "world/builtins_world.h"

using namespace game;

namespace {

const std::string kFloor = Place("o_solid", 0, 160, 20, 1);

class PlayerPowersTest : public PlayerRoomTest {};

TEST_F(PlayerPowersTest, TheTailSpinBoxFollowsThePlayerUntilTheSpinEnds) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  SetGlobal(gslot::leaf, 1);
  room->Hold(os::VK_RIGHT);
  room->Press(kAttackKey);
  EXPECT_EQ(Var(p, slot::spin), 1);
  ASSERT_EQ(room->Count(obj::o_tailspin), 1);
  CInstance* box = room->First(obj::o_tailspin);
  EXPECT_FLOAT_EQ(box->x, p->x + p->hspeed);
  EXPECT_FLOAT_EQ(box->y, p->y);
  EXPECT_FLOAT_EQ(box->image_xscale, 1);
  EXPECT_EQ(p->sprite_index, spr::s_player_leaf_spin);
  EXPECT_FLOAT_EQ(p->image_speed, 0.25f);
  // A second press during the spin asks for one more cycle from frame 0.
  Step(2);
  room->Press(kAttackKey);
  EXPECT_EQ(Var(p, slot::spin), 2);
  EXPECT_EQ(room->Count(obj::o_tailspin), 1);
  EXPECT_FLOAT_EQ(p->image_speed, 0.5f);
  int steps = 0;
  while (Var(p, slot::spin) != 0 && steps < 400) {
    EXPECT_EQ(room->Count(obj::o_tailspin), 1) << "step " << steps;
    EXPECT_FLOAT_EQ(box->x, p->x + p->hspeed);
    Step();
    ++steps;
  }
  EXPECT_EQ(Var(p, slot::spin), 0);
  Step();
  EXPECT_EQ(room->Count(obj::o_tailspin), 0);
  EXPECT_EQ(p->sprite_index, spr::s_player_leaf);
}

TEST_F(PlayerPowersTest, ATailSpinBoxLivesFourStepsAndThenEndsWithTheSpinSprite) {
  Room(kFloor);
  CInstance* p = Player(64, 144);
  SetGlobal(gslot::leaf, 1);
  room->Press(kAttackKey);
  ASSERT_EQ(room->Count(obj::o_tailspin), 1);
  // The spin taken away at once: the box still waits for its fourth step.
  SetVar(p, slot::spin, 0);
  Step(3);
  ASSERT_EQ(room->Count(obj::o_tailspin), 1);
  EXPECT_EQ(Var(room->First(obj::o_tailspin), slot::killable), 0);
  Step();
  EXPECT_EQ(room->Count(obj::o_tailspin), 0);
}

TEST_F(PlayerPowersTest, SlashesAlternateTheirMasksAndEachFiresABeam) {
  Room(kFloor, 640, 240);
  CInstance* p = Player(64, 144);
  SetGlobal(gslot::sword, 1);
  room->Press(kAttackKey);
  EXPECT_EQ(Var(p, slot::slash), 1);
  ASSERT_EQ(room->Count(obj::o_sword_slash), 1);
  CInstance* box = room->First(obj::o_sword_slash);
  EXPECT_EQ(Var(p, slot::mysword), box->id);
  EXPECT_EQ(box->sprite_index, spr::s_sword_mask1);
  EXPECT_EQ(box->mask_index, spr::s_sword_mask1);
  EXPECT_EQ(p->sprite_index, spr::s_player_sword_slash);
  EXPECT_FLOAT_EQ(p->image_speed, 1);
  ASSERT_EQ(room->Count(obj::o_sword_beam), 1);
  CInstance* beam = room->First(obj::o_sword_beam);
  EXPECT_FLOAT_EQ(beam->hspeed, 12);
  EXPECT_FLOAT_EQ(beam->x, 64 + 12);
  EXPECT_FLOAT_EQ(beam->image_xscale, 1);
  Step();
  EXPECT_FLOAT_EQ(beam->x, 64 + 24);
  // A press during the slash does nothing.
  room->Press(kAttackKey);
  EXPECT_EQ(room->Count(obj::o_sword_beam), 1);
  int steps = 0;
  while (Var(p, slot::slash) != 0 && steps < 100) {
    EXPECT_FLOAT_EQ(box->image_index, p->image_index);
    Step();
    ++steps;
  }
  EXPECT_EQ(Var(p, slot::slash), 0);
  EXPECT_EQ(Var(p, slot::sword_c), 1);
  Step();
  EXPECT_EQ(room->Count(obj::o_sword_slash), 0);

  // Facing left: the second mask and sprite, a beam flying left.
  room->Hold(os::VK_LEFT);
  Step();
  room->Release(os::VK_LEFT);
  room->Press(kAttackKey);
  ASSERT_EQ(room->Count(obj::o_sword_slash), 1);
  EXPECT_EQ(room->First(obj::o_sword_slash)->sprite_index, spr::s_sword_mask2);
  EXPECT_FLOAT_EQ(room->First(obj::o_sword_slash)->image_xscale, -1);
  EXPECT_EQ(p->sprite_index, spr::s_player_sword_slash2);
  CInstance* back = room->All(obj::o_sword_beam).back();
  EXPECT_FLOAT_EQ(back->hspeed, -12);
  Step();
  EXPECT_FLOAT_EQ(back->image_xscale, -1);
  // Beams leave the view and are gone.
  Step(60);
  EXPECT_EQ(room->Count(obj::o_sword_beam), 0);

  // A hit during a slash ends it; its box goes, and with it the beam in
  // flight: both are kinds of tail-spin box, which the hit clears.
  room->Press(kAttackKey);
  ASSERT_EQ(room->Count(obj::o_sword_slash), 1);
  ASSERT_EQ(room->Count(obj::o_sword_beam), 1);
  SetVar(p, slot::damage, 1);
  mvl_Object_o_player_Other_10(p, p);
  EXPECT_EQ(Var(p, slot::slash), 0);
  Step();
  EXPECT_EQ(room->Count(obj::o_sword_slash), 0);
  EXPECT_EQ(room->Count(obj::o_sword_beam), 0);
}

TEST_F(PlayerPowersTest, ABeamBurstsOnAPlainWallButPassesTheSolidOfABlock) {
  Room(kFloor + Place("o_solid", 160, 112, 1, 3) + Place("o_solid", 112, 128, 1, 1), 640, 240);
  CInstance* p = Player(64, 144);
  // The nearer solid belongs to a block.
  CInstance* blockSolid = room->All(obj::o_solid).back();
  SetVar(blockSolid, slot::blk, 1);
  for (CInstance* s : room->All(obj::o_solid))
    if (s != blockSolid) SetVar(s, slot::blk, 0);
  SetGlobal(gslot::sword, 1);
  room->Press(kAttackKey);
  int steps = 0;
  while (room->Count(obj::o_sword_beam) > 0 && steps < 20) {
    Step();
    ++steps;
  }
  EXPECT_EQ(room->Count(obj::o_sword_beam), 0);
  std::vector<CInstance*> puffs = room->All(obj::o_explosion);
  ASSERT_FALSE(puffs.empty());
  CInstance* puff = puffs.back();
  EXPECT_EQ(puff->sprite_index, spr::s_poof);
  EXPECT_FLOAT_EQ(puff->image_speed, 0.3f);
  // Past the block's solid (112 to 127), at the wall (160 to 175).
  EXPECT_GT(puff->x, 127);
  EXPECT_LE(puff->x, 176);
  (void)p;
}

TEST_F(PlayerPowersTest, TheLeafGlidesAtOnePixelAStepWhileTheJumpKeyIsHeld) {
  Room(kFloor, 320, 480);
  CInstance* p = Player(64, 144);
  SetGlobal(gslot::leaf, 1);
  p->SetPosition(64, 40);
  room->Hold(kJumpKey);
  int steps = 0;
  while (Var(p, slot::float_) == 0 && steps < 20) {
    Step();
    ++steps;
  }
  ASSERT_EQ(Var(p, slot::float_), 1);
  EXPECT_GT(p->vspeed - 0.5f, 0.5f);  // glides once the fall passes 0.5
  Step();
  EXPECT_EQ(Var(p, slot::_vmax), 0.5);
  Step();
  EXPECT_FLOAT_EQ(p->vspeed, 1);
  EXPECT_EQ(p->sprite_index, spr::s_player_leaf_float);
  const float y = p->y;
  Step();
  EXPECT_FLOAT_EQ(p->y, y + 1);
  // No friction while gliding.
  p->SetHSpeed(1);
  Step();
  EXPECT_FLOAT_EQ(p->hspeed, 1);
  room->Release(kJumpKey);
  Step();
  EXPECT_EQ(Var(p, slot::float_), 0);
}

TEST_F(PlayerPowersTest, AFlapInFlightGivesMinusFiveAndRunsNineSteps) {
  Room("", 320, 480);
  CInstance* p = Player(64, 100);
  SetGlobal(gslot::leaf, 1);
  SetVar(p, slot::fly, 1);
  Step();
  EXPECT_EQ(Var(p, slot::float_), 1);
  room->Press(kJumpKey);
  EXPECT_NEAR(Var(p, slot::flap), 0.4, 1e-9);
  EXPECT_EQ(Var(p, slot::float_), 0);
  EXPECT_FLOAT_EQ(p->vspeed, -4.5f);
  EXPECT_EQ(p->sprite_index, spr::s_player_leaf_fly);
  Step();
  EXPECT_EQ(Var(p, slot::float_), 1);  // gliding again between flaps
  Step(7);
  EXPECT_NEAR(Var(p, slot::flap), 3.6, 1e-9);
  Step();
  EXPECT_EQ(Var(p, slot::flap), -1);
}

TEST_F(PlayerPowersTest, TheJetpackLightsAtTheFirstFallAndSteersWithTheArrows) {
  Room(Place("o_solid", 0, 480, 20, 1), 320, 496);
  CInstance* p = Player(64, 100);
  SetGlobal(gslot::jetpack, 1);
  Step(2);
  EXPECT_EQ(Var(p, slot::jetpack_fly), 1);
  EXPECT_FLOAT_EQ(p->gravity, 0);
  EXPECT_FLOAT_EQ(p->vspeed, 0);
  EXPECT_EQ(Var(p, slot::_hmax), 3);
  EXPECT_EQ(p->alarm[4], 2);
  EXPECT_EQ(p->sprite_index, spr::s_player_sword_fly);
  const float hover = p->y;
  Step(2);
  EXPECT_FLOAT_EQ(p->y, hover);
  ASSERT_EQ(room->Count(obj::o_explosion), 1);
  CInstance* puff = room->First(obj::o_explosion);
  EXPECT_FLOAT_EQ(puff->x, 64 - 6);
  EXPECT_EQ(puff->sprite_index, spr::s_poof);
  EXPECT_GE(puff->vspeed, 3);
  EXPECT_LE(puff->vspeed, 5);
  EXPECT_FLOAT_EQ(puff->depth, p->depth + 1);
  EXPECT_EQ(Var(puff, slot::stopsolid), 1);
  Step(2);
  EXPECT_EQ(room->Count(obj::o_explosion), 2);

  room->Hold(os::VK_UP);
  Step();
  EXPECT_FLOAT_EQ(p->vspeed, -0.25f);
  Step(15);
  EXPECT_FLOAT_EQ(p->vspeed, -3);
  room->Release(os::VK_UP);
  Step(12);
  EXPECT_NEAR(p->vspeed, 0, 1e-6);
  // Landing on a floor keeps the flight.
  p->SetPosition(64, 400);
  room->Hold(os::VK_DOWN);
  Step(30);
  room->Release(os::VK_DOWN);
  Step();
  EXPECT_FLOAT_EQ(p->y, 464);
  EXPECT_EQ(Var(p, slot::jetpack_fly), 1);
  EXPECT_FLOAT_EQ(p->gravity, 0);
  // The jump key does nothing in flight; the room's top holds the player.
  room->Press(kJumpKey);
  EXPECT_NEAR(p->vspeed, 0, 1e-6);
  p->SetPosition(64, -5);
  Step();
  EXPECT_GE(p->y, 0);
}

TEST_F(PlayerPowersTest, APipeTravellerBecomesAPlayerWhereItsCornersAreClear) {
  // A shaft of two walls from the top of the room down to y 95.
  Room(kFloor + Place("o_solid", 22, 0, 1, 6) + Place("o_solid", 58, 0, 1, 6));
  const int32_t id = Instance_Create(48, 0, obj::o_player_pipe);
  CInstance* pipe = room->First(obj::o_player_pipe);
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(pipe->id, id);
  EXPECT_FLOAT_EQ(pipe->depth, 1000011);
  pipe->SetDirection(270);
  SetVar(pipe, slot::hp, 3);
  int steps = 0;
  while (room->Count(obj::o_player) == 0 && steps < 200) {
    Step();
    ++steps;
  }
  ASSERT_EQ(room->Count(obj::o_player), 1);
  CInstance* p = room->First(obj::o_player);
  EXPECT_NEAR(p->x, 48, 1e-3);
  EXPECT_FLOAT_EQ(p->y, 111);  // the first place where the top corners are below the walls
  EXPECT_EQ(Var(p, slot::hp), 3);
  EXPECT_EQ(Var(p, slot::win), 0);
  EXPECT_FLOAT_EQ(p->hspeed, 0);
  EXPECT_EQ(room->Count(obj::o_player_pipe), 0);
}

TEST_F(PlayerPowersTest, TheEjectedPlayerLandsOnceAndFadesOutAfterThreeSeconds) {
  Room(kFloor);
  Instance_Create(64, 100, obj::o_player_eject);
  CInstance* e = room->First(obj::o_player_eject);
  ASSERT_NE(e, nullptr);
  int steps = 0;
  while (Var(e, slot::ready) == 0 && steps < 100) {
    EXPECT_LE(e->vspeed, 8.5f);
    Step();
    ++steps;
  }
  ASSERT_EQ(Var(e, slot::ready), 1);
  EXPECT_FLOAT_EQ(e->y, 144);
  EXPECT_FLOAT_EQ(e->hspeed, 0);
  EXPECT_EQ(e->alarm[0], 180);
  EXPECT_EQ(e->sprite_index, spr::s_player_knockedout);
  EXPECT_EQ(room->Count(obj::o_explosion), 1);
  Step(179);
  EXPECT_EQ(room->Count(obj::o_goroom_fade), 0);
  Step();
  ASSERT_EQ(room->Count(obj::o_goroom_fade), 1);
  CInstance* fade = room->First(obj::o_goroom_fade);
  EXPECT_EQ(Var(fade, slot::myroom), room::rm_intro4);
  EXPECT_EQ(Var(fade, slot::slow), 1);
}

TEST_F(PlayerPowersTest, TheWakeUpGivesThePlayer182StepsAfterItStarts) {
  Room("");
  SetGlobal(gslot::hp, 4);
  Instance_Create(124, 144, obj::o_player_wakeup);
  CInstance* w = room->First(obj::o_player_wakeup);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Var(w, slot::x_x), -4);
  Step();
  EXPECT_EQ(Var(w, slot::ready), 1);
  Step(30);
  EXPECT_EQ(Var(w, slot::ready), 2);
  EXPECT_FLOAT_EQ(w->image_index, 1);
  Step(151);
  EXPECT_EQ(room->Count(obj::o_player), 0);
  Step();
  ASSERT_EQ(room->Count(obj::o_player), 1);
  CInstance* p = room->First(obj::o_player);
  EXPECT_EQ(Var(w, slot::x_x), p->id);
  EXPECT_EQ(Var(p, slot::hp), 4);
  EXPECT_EQ(Var(p, slot::win), 2);
  // (The engine's gravity adds a trace of horizontal speed in the air.)
  EXPECT_NEAR(p->hspeed, 0, 1e-6);
  EXPECT_LT(p->vspeed, 0);
  EXPECT_FALSE(w->visible);
  Step(60);
  EXPECT_FLOAT_EQ(p->hspeed, 2);
  Step(12);
  EXPECT_NEAR(p->hspeed, 0, 1e-6);
  Step(30);
  EXPECT_EQ(Var(p, slot::_xscale), -1);
  Step(60);
  EXPECT_FLOAT_EQ(p->hspeed, 2);
  EXPECT_EQ(Var(p, slot::_xscale), 1);
  EXPECT_EQ(Var(w, slot::ready), 11);
}

TEST_F(PlayerPowersTest, TheExplosiveDeathRunsItsPhasesOnTime) {
  Room("");
  SetGlobal(gslot::checkpoint, 7);
  SetGlobal(gslot::leaf, 1);
  SetGlobal(gslot::sword, 1);
  Instance_Create(100, 100, obj::o_player_dead2);
  CInstance* d = room->First(obj::o_player_dead2);
  ASSERT_NE(d, nullptr);
  SetVar(d, slot::_xscale, 1);
  EXPECT_EQ(Global(gslot::hp), 0);
  EXPECT_EQ(Global(gslot::leaf), 0);
  EXPECT_EQ(Global(gslot::sword), 1);
  // The step at the end of each frame counted from the creation. (The
  // engine counts an alarm down in the frame in which a lower alarm's event
  // sets it, so from the first flash on each phase comes one frame early.)
  const struct {
    int frame;
    double step;
  } kPhases[] = {{59, 0}, {60, 0}, {118, 0}, {119, 1}, {178, 1}, {179, 2}, {183, 3}, {187, 4},
                 {191, 5}, {220, 5}, {221, 6}, {320, 6}, {321, 7}, {327, 7}, {328, 8}, {347, 8},
                 {348, 9}, {447, 9}, {448, 10}};
  int frame = 0;
  for (const auto& phase : kPhases) {
    Step(phase.frame - frame);
    frame = phase.frame;
    EXPECT_EQ(Var(d, slot::step), phase.step) << "frame " << frame;
    if (frame == 59) {
      EXPECT_EQ(Var(d, slot::explode), 0);
    }
    if (frame == 60) {
      EXPECT_EQ(Var(d, slot::explode), 1);
      EXPECT_GE(room->Count(obj::o_explosion), 1);
    }
    if (frame == 179 || frame == 187) {
      EXPECT_EQ(Var(d, slot::bg_alpha), 1) << "frame " << frame;
    }
    if (frame == 183 || frame == 191) {
      EXPECT_EQ(Var(d, slot::bg_alpha), 0) << "frame " << frame;
    }
    if (frame == 321) {
      EXPECT_FLOAT_EQ(d->image_alpha, 0);
      EXPECT_EQ(Var(d, slot::burnt_alpha), 1);
    }
  }
  EXPECT_LE(d->alarm[0], 0);  // the explosions are over
  EXPECT_EQ(room->Count(obj::o_goroom), 0);
  Step(60);
  ASSERT_EQ(room->Count(obj::o_goroom), 1);
  EXPECT_EQ(Var(room->First(obj::o_goroom), slot::myroom), 7);
}

}  // namespace
