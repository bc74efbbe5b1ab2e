// The level objects met by the real player, steered by keys: blocks bumped
// by its jumps, coins, the leaf, the door and the gate, the stopper, floors
// and the trap, switches, the platforms that carry it, the raft and the
// portal.
#include <algorithm>
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "os/keys.h"
#include "player_room.h"

using namespace game;

namespace {

// A floor along a 320-pixel room at y 160: a player on it stands at y 144.
std::string Floor() { return Place("o_solid", 0, 160, 20, 1); }

// The top of an instance's box, a whole pixel.
int32_t Top(CInstance* i) {
  i->Compute_BoundingBox();
  return i->bbox_top;
}

class LevelPlayerTest : public PlayerRoomsTest {
 protected:
  static void SetUpTestSuite() {
    BuildRooms({
        {"rm_blocks", Floor() + Place("o_qblock_shroom", 48, 64) + Place("o_brick", 208, 64)},
        {"rm_coins", Floor() + Place("o_qblock_coin", 16, 64) + Place("o_qblock_5coins", 128, 64) +
                         Place("o_qblock_10coins", 240, 64) + Place("o_coin", 128, 32) + Place("o_coin", 96, 128) +
                         Place("o_coin", 200, 128)},
        {"rm_leaf", Floor() + Place("o_qblock_leaf", 48, 64)},
        {"rm_door", Floor()},
        // The street a door leads back to: its player is placed beside the
        // door it came out of.
        {"rm_elsewhere", Floor() + Place("o_player", 20, 144) + Place("o_warp_dest", 240, 144)},
        {"rm_ground", Floor() + Place("o_stopper", 96, 144) + Place("o_solidtop", 128, 80, 4, 1) +
                          Place("o_solidtop_boobytrap", 240, 100, 2, 1)},
        {"rm_gate", Floor() + Place("o_gate", 200, 96)},
        // A gap at 160 to 191 that the off block fills while the state is 1,
        // and the on block standing on the floor as a wall while it is 0.
        {"rm_switch", Place("o_solid", 0, 160, 10, 1) + Place("o_solid", 192, 160, 8, 1) +
                          Place("o_switch_green", 48, 64) + Place("o_iblock_green_off", 160, 160) +
                          Place("o_iblock_green_on", 240, 128)},
        {"rm_moving", Place("o_moving_platform", 32, 160) + Place("o_solid", 176, 112, 1, 2)},
        {"rm_falling", Place("o_fall_platform", 96, 160, 2, 1) + Place("o_solid", 160, 160, 10, 1)},
        {"rm_raft", Place("o_solid", 0, 187, 35, 1) + Place("o_raft", 592, 187) + Place("o_raft_rope", 544, 160), 720},
        {"rm_raft_enter", Place("o_raft_enter", -32, 203) + Place("o_solid", 64, 208, 16, 1) +
                              Place("o_stopper", 200, 192)},
    });
  }

  // The player jumps with the key held until its head has bumped the block
  // (or 30 steps), then lets go and waits until it stands again and the block
  // rests. True when the block was bumped.
  bool JumpUnder(CInstance* block) {
    room->Hold(kJumpKey);
    bool bumped = false;
    for (int n = 0; n < 30 && !bumped; ++n) {
      Step();
      bumped = block->vspeed < 0;
    }
    room->Release(kJumpKey);
    CInstance* p = room->First(obj::o_player);
    for (int n = 0; n < 60 && (p->gravity != 0 || block->vspeed != 0); ++n) Step();
    return bumped;
  }
};

// ---- blocks and coins ----

TEST_F(LevelPlayerTest, AJumpUnderABlockGivesItsItemOnceAndABrickBreaks) {
  Enter("rm_blocks");
  CInstance* p = Player(72, 144);
  CInstance* block = room->First(obj::o_qblock_shroom);
  room->Hold(kJumpKey);
  int steps = 0;
  while (block->vspeed == 0 && steps < 30) {
    Step();
    ++steps;
  }
  // The head met the block's solid: the rise ends and a head bump box is left.
  ASSERT_EQ(block->vspeed, -4);
  EXPECT_GE(p->vspeed, 0);
  EXPECT_EQ(room->Count(obj::o_bumper), 1);
  room->Release(kJumpKey);
  Step(6);
  EXPECT_EQ(room->Count(obj::o_item_sprout), 0);
  Step();  // the seventh step after the hit lands the block
  EXPECT_EQ(Var(block, slot::used), 1);
  ASSERT_EQ(room->Count(obj::o_item_sprout), 1);
  Step(17);
  ASSERT_EQ(room->Count(obj::o_mushroom), 1);
  CInstance* m = room->First(obj::o_mushroom);
  // It walks away from the player, who stands right of its middle; the
  // player runs after it and takes it: one more hit point.
  EXPECT_EQ(m->hspeed, -1);
  EXPECT_EQ(p->gravity, 0);
  EXPECT_FLOAT_EQ(p->y, 144);
  room->Hold(os::VK_LEFT);
  for (int n = 0; n < 150 && GameRoom::Live(m); ++n) Step();
  room->Release(os::VK_LEFT);
  EXPECT_FALSE(GameRoom::Live(m));
  EXPECT_EQ(Var(p, slot::hp), 6);
  room->Hold(os::VK_RIGHT);
  for (int n = 0; n < 100 && p->x < 64; ++n) Step();
  room->Release(os::VK_RIGHT);
  Step(12);

  // The used block still bounces under the next jump and gives nothing.
  EXPECT_TRUE(JumpUnder(block));
  Step(20);
  EXPECT_EQ(room->Count(obj::o_item_sprout), 0);
  EXPECT_EQ(room->Count(obj::o_mushroom), 0);

  // The brick: one jump breaks it into its eight shards, its solid with it,
  // and the next jump rises its full height through where it was.
  CInstance* brick = room->First(obj::o_brick);
  const int32_t solid = int32_t(Var(brick, slot::myblock));
  SetBuiltinReal(p, bvar::x, 224);
  Step();
  room->Hold(kJumpKey);
  steps = 0;
  while (GameRoom::Live(brick) && steps < 30) {
    Step();
    ++steps;
  }
  EXPECT_FALSE(GameRoom::Live(brick));
  EXPECT_FALSE(GameRoom::Live(InstanceById(solid)));
  EXPECT_EQ(room->Count(obj::o_shard), 8);
  room->Release(kJumpKey);
  for (int n = 0; n < 60 && p->gravity != 0; ++n) Step();
  room->Hold(kJumpKey);
  float top = p->y;
  for (int n = 0; n < 60; ++n) {
    Step();
    top = std::min(top, p->y);
  }
  EXPECT_FLOAT_EQ(top, 39);
}

TEST_F(LevelPlayerTest, CoinBlocksGiveOneFiveAndTenCoinsToTheJumpsAndTouchedCoinsCount) {
  Enter("rm_coins");
  CInstance* p = Player(32, 144);
  // Walking right collects the two coins on the way, one each.
  room->Hold(os::VK_RIGHT);
  int steps = 0;
  while (p->x < 232 && steps < 300) {
    Step();
    ++steps;
  }
  room->Release(os::VK_RIGHT);
  EXPECT_EQ(Global(gslot::coins), 2);
  EXPECT_EQ(room->Count(obj::o_coin), 1);

  const struct {
    int32_t object;
    double x;
    int coins;
  } blocks[] = {{obj::o_qblock_coin, 32, 1}, {obj::o_qblock_5coins, 144, 5}, {obj::o_qblock_10coins, 256, 10}};
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.coins);
    CInstance* block = room->First(b.object);
    SetBuiltinReal(p, bvar::x, b.x);
    SetBuiltinReal(p, bvar::hspeed, 0);
    Step(20);
    SetGlobal(gslot::coins, 0);
    for (int jump = 1; jump <= b.coins + 1; ++jump) {
      ASSERT_TRUE(JumpUnder(block)) << "jump " << jump;
      Step(8);
      // The five-coin block also knocks out the coin lying on it, once.
      const int knocked = b.coins == 5 ? 1 : 0;
      EXPECT_EQ(Global(gslot::coins), std::min(jump, b.coins) + knocked) << "jump " << jump;
      EXPECT_EQ(Var(block, slot::used), jump >= b.coins ? 1 : 0);
    }
  }
  EXPECT_EQ(room->Count(obj::o_coin), 0);
}

TEST_F(LevelPlayerTest, TheLeafRisesFromItsBlockAndTransformsThePlayerItFallsOn) {
  Enter("rm_leaf");
  CInstance* p = Player(64, 144);
  CInstance* block = room->First(obj::o_qblock_leaf);
  ASSERT_TRUE(JumpUnder(block));
  for (int n = 0; n < 20 && room->Count(obj::o_leaf) == 0; ++n) Step();
  ASSERT_EQ(room->Count(obj::o_leaf), 1);
  CInstance* leaf = room->First(obj::o_leaf);
  // It pops up out of the block first, then drifts down swinging.
  const float born = leaf->y;
  float top = born;
  int steps = 0;
  while (Global(gslot::leaf) == 0 && steps < 600) {
    Step();
    ++steps;
    top = std::min(top, leaf->y);
    ASSERT_LE(std::fabs(leaf->hspeed), 1.0);
  }
  EXPECT_LT(top, born - 20);
  ASSERT_EQ(Global(gslot::leaf), 1);
  // The transformation: the player is away for 30 steps, then back where it
  // was with a ring above it; the leaf is spent.
  const float x = p->x;
  EXPECT_EQ(room->First(obj::o_player), nullptr);
  Step(29);
  EXPECT_EQ(room->First(obj::o_player), nullptr);
  Step();
  ASSERT_EQ(room->First(obj::o_player), p);
  EXPECT_FLOAT_EQ(p->x, x);
  EXPECT_EQ(room->Count(obj::o_ring_explode), 1);
  EXPECT_EQ(room->Count(obj::o_leaf), 0);
  // The block stays used while the player holds the leaf.
  Step();
  EXPECT_EQ(Var(block, slot::used), 1);
  // A second leaf touched with the leaf held leaves a mushroom on the player,
  // taken at once; the player is not sent away.
  InstanceCreate(p->x, p->y, obj::o_leaf);
  Step(2);
  EXPECT_EQ(room->Count(obj::o_leaf), 0);
  EXPECT_EQ(room->Count(obj::o_mushroom), 0);
  EXPECT_EQ(room->First(obj::o_player), p);
  EXPECT_EQ(Var(p, slot::hp), 6);
  EXPECT_EQ(Global(gslot::leaf), 1);
}


// ---- the door and the gate ----

TEST_F(LevelPlayerTest, TheDoorTakesThePlayerOnlyOnAFreshUpPressAfterItsDelay) {
  Enter("rm_door");
  CInstance* p = Player(176, 144);
  CInstance* door = InstanceById(InstanceCreate(160, 112, obj::o_door));
  SetVar(door, slot::myroom, RoomOf("rm_elsewhere"));
  SetVar(door, slot::warp, 1);  // a shop's door
  door->Compute_BoundingBox();
  p->Compute_BoundingBox();
  ASSERT_LE(door->bbox_top, p->bbox_bottom);
  ASSERT_GE(door->bbox_bottom, p->bbox_top);
  room->Press(os::VK_UP);  // within the door's first four steps
  EXPECT_EQ(room->Count(obj::o_nextroom), 0);
  room->Hold(os::VK_UP);
  Step(5);  // held from before the delay ended: not a fresh press
  EXPECT_EQ(room->Count(obj::o_nextroom), 0);
  room->Release(os::VK_UP);
  Step();
  room->Press(os::VK_UP);
  ASSERT_EQ(room->Count(obj::o_nextroom), 1);
  EXPECT_EQ(Var(p, slot::win), 2);
  EXPECT_EQ(Global(gslot::door), 1);
  EXPECT_EQ(door->image_index, 1);
  // The player stands held whatever it presses until the wipe changes room.
  const float x = p->x;
  room->Hold(os::VK_RIGHT);
  Step(10);
  EXPECT_FLOAT_EQ(p->x, x);
  EXPECT_EQ(room->Count(obj::o_nextroom), 1);
  EXPECT_EQ(Global(gslot::warp), 1);
  for (int n = 0; n < 100 && GameRoom::RoomIndex() != RoomOf("rm_elsewhere"); ++n) Step();
  ASSERT_EQ(GameRoom::RoomIndex(), RoomOf("rm_elsewhere"));
  // The street's player stands at the warp destination, in control.
  CInstance* placed = room->First(obj::o_player);
  ASSERT_NE(placed, nullptr);
  EXPECT_FLOAT_EQ(placed->x, 240);
  EXPECT_FLOAT_EQ(placed->y, 144);
  EXPECT_EQ(Var(placed, slot::win), 0);
  EXPECT_EQ(Global(gslot::warp), 0);
  room->Hold(os::VK_RIGHT);
  Step(4);
  EXPECT_GT(placed->x, 240);
}

// ---- ground and markers ----

TEST_F(LevelPlayerTest, TheStopperEndsTheWalkInAJumpThroughFloorIsPassedFromBelowAndTheTrapGoes) {
  Enter("rm_ground");
  CInstance* trap = room->First(obj::o_solidtop_boobytrap);
  CInstance* p = Player(40, 144, false);  // walking in by itself
  room->Hold(os::VK_LEFT);                // ignored during the walk-in
  int steps = 0;
  while (Var(p, slot::win) == 2 && steps < 60) {
    Step();
    ++steps;
    ASSERT_GE(p->hspeed, 0);
  }
  EXPECT_EQ(Var(p, slot::win), 0);
  p->Compute_BoundingBox();
  EXPECT_GE(p->bbox_right, 96);
  room->Release(os::VK_LEFT);
  // Walking under the floor and into its side is never blocked; the trap
  // stays until the player is past its mark.
  room->Hold(os::VK_RIGHT);
  for (int n = 0; n < 100 && p->x < 160; ++n) Step();
  room->Release(os::VK_RIGHT);
  Step(12);
  EXPECT_TRUE(GameRoom::Live(trap));
  // A jump passes up through the floor and comes down on it.
  room->Hold(kJumpKey);
  float top = p->y;
  steps = 0;
  for (int n = 0; n < 60 && !(p->gravity == 0 && n > 2); ++n) {
    Step();
    top = std::min(top, p->y);
  }
  room->Release(kJumpKey);
  EXPECT_LT(top, 80 - 16);
  EXPECT_FLOAT_EQ(p->y, 80 - 16);
  EXPECT_EQ(p->gravity, 0);
  room->Hold(os::VK_RIGHT);
  for (int n = 0; n < 100 && p->x <= 176; ++n) Step();
  EXPECT_GT(p->x, 176);
  Step();
  EXPECT_FALSE(GameRoom::Live(trap));
}

TEST_F(LevelPlayerTest, TheGateStopsThePlayerRefusesItOncePerApproachAndOpensInStagesForTheKey) {
  Enter("rm_gate");
  CInstance* gate = room->First(obj::o_gate);
  CInstance* p = Player(120, 144);
  auto walk = [&](int32_t key, int steps) {
    room->Hold(key);
    Step(steps);
    room->Release(key);
    Step(12);  // friction stops it
  };
  walk(os::VK_RIGHT, 60);
  EXPECT_LT(p->x, 200 - 9);  // its solid stops the player
  EXPECT_EQ(Var(gate, slot::ready), 1);
  walk(os::VK_LEFT, 4);  // still within 32 pixels: no new refusal
  EXPECT_EQ(Var(gate, slot::ready), 1);
  walk(os::VK_LEFT, 30);
  EXPECT_EQ(Var(gate, slot::ready), 0);
  walk(os::VK_RIGHT, 40);
  EXPECT_EQ(Var(gate, slot::ready), 1);

  SetGlobal(gslot::key, 1);
  walk(os::VK_LEFT, 30);
  room->Hold(os::VK_RIGHT);
  int steps = 0;
  while (Var(gate, slot::ready) != 2 && steps < 100) {
    Step();
    ++steps;
  }
  ASSERT_EQ(Var(gate, slot::ready), 2);
  Step(59);
  EXPECT_EQ(Var(gate, slot::ready), 2);
  Step();
  EXPECT_EQ(Var(gate, slot::ready), 3);
  steps = 0;
  while (GameRoom::Live(gate) && steps < 100) {
    EXPECT_LT(p->x, 200 - 9);  // held back while it opens
    Step();
    ++steps;
  }
  EXPECT_GE(steps, 30);
  EXPECT_LE(steps, 31);
  Step(30);
  EXPECT_GT(p->x, 232);  // through where the gate stood
}

// ---- switches ----

TEST_F(LevelPlayerTest, ASwitchFlipsOncePerJumpAndItsBlocksFollowInTheSameStep) {
  Enter("rm_switch");
  CInstance* sw = room->First(obj::o_switch_green);
  CInstance* off = room->First(obj::o_iblock_green_off);
  CInstance* on = room->First(obj::o_iblock_green_on);
  CInstance* p = Player(64, 144);
  auto agree = [&] {
    const bool state = Global(gslot::switch_green) == 1;
    return (Var(on, slot::mysolid) == -4) == state && (Var(off, slot::mysolid) != -4) == state;
  };
  EXPECT_TRUE(agree());
  for (int flip = 1; flip <= 2; ++flip) {
    SCOPED_TRACE(flip);
    // The jump key held the whole time: one bump, one bounce, one flip,
    // however many steps the bump box stays.
    room->Hold(kJumpKey);
    int flips = 0;
    double last = Global(gslot::switch_green);
    for (int n = 0; n < 60; ++n) {
      Step();
      flips += Global(gslot::switch_green) != last;
      last = Global(gslot::switch_green);
      ASSERT_TRUE(agree()) << "step " << n;
    }
    room->Release(kJumpKey);
    EXPECT_EQ(flips, 1);
    EXPECT_EQ(Global(gslot::switch_green), flip % 2);
    EXPECT_EQ(sw->vspeed, 0);
    Step(5);
  }
  // Switched on, the off block fills the gap and the on block gives way: the
  // player walks across both without falling.
  room->Hold(kJumpKey);
  for (int n = 0; n < 60; ++n) Step();
  room->Release(kJumpKey);
  ASSERT_EQ(Global(gslot::switch_green), 1);
  room->Hold(os::VK_RIGHT);
  for (int n = 0; n < 120 && p->x < 280; ++n) {
    Step();
    ASSERT_FLOAT_EQ(p->y, 144) << "at x " << p->x;
  }
  EXPECT_GE(p->x, 280);
}

// ---- platforms ----

TEST_F(LevelPlayerTest, AMovingPlatformCarriesThePlayerThatLandsOnItAndLeavesItAtAWall) {
  Enter("rm_moving");
  CInstance* plat = room->First(obj::o_moving_platform);
  CInstance* p = Player(76, 100);
  Step();  // it finds no footing and starts to fall
  int steps = 0;
  while (p->gravity != 0 && steps < 60) {
    Step();
    ++steps;
  }
  ASSERT_EQ(p->gravity, 0);
  EXPECT_FLOAT_EQ(p->y, Top(plat) - 16);
  // Standing: carried by the platform's 2 a step.
  float x = p->x;
  Step(5);
  EXPECT_FLOAT_EQ(p->x, x + 10);
  EXPECT_EQ(p->gravity, 0);
  // Running on it: its own speed and the platform's.
  x = p->x;
  room->Hold(os::VK_RIGHT);
  Step(8);  // 0.25 + 0.5 + ... + 2
  room->Release(os::VK_RIGHT);
  EXPECT_FLOAT_EQ(p->x, x + 16 + 9);
  // The wall at 176 holds the player while the platform runs on under it.
  float before = -1;
  for (int n = 0; n < 40 && p->x != before; ++n) {
    before = p->x;
    Step();
  }
  p->Compute_BoundingBox();
  EXPECT_LT(p->bbox_right, 176);
  EXPECT_GE(p->bbox_right, 172);
  const float held = p->x, platX = plat->x;
  Step(3);
  EXPECT_FLOAT_EQ(p->x, held);
  EXPECT_FLOAT_EQ(plat->x, platX + 6);
  EXPECT_EQ(p->gravity, 0);

  // A platform running down at 3 keeps the player on its top every step.
  SetBuiltinReal(plat, bvar::x, 32);
  SetBuiltinReal(plat, bvar::y, 60);
  SetBuiltinReal(plat, bvar::direction, 270);
  SetBuiltinReal(plat, bvar::speed, 3);
  SetBuiltinReal(p, bvar::x, 48);
  SetBuiltinReal(p, bvar::y, 44);
  for (int n = 0; n < 20; ++n) {
    Step();
    ASSERT_FLOAT_EQ(p->y, Top(plat) - 16) << "step " << n;
    ASSERT_EQ(p->gravity, 0);
  }
}

TEST_F(LevelPlayerTest, AFallingPlatformFallsWithThePlayerAndComesBack) {
  Enter("rm_falling");
  CInstance* plat = room->First(obj::o_fall_platform);
  CInstance* p = Player(128, 100);
  // Steps are counted from the player's making on, and the step in which the
  // platform passed below the room is noted.
  int clock = 0, below = -1;
  auto step = [&](int n = 1) {
    for (int i = 0; i < n; ++i) {
      Step();
      ++clock;
      if (below < 0 && Var(plat, slot::fall) == 2) below = clock;
    }
  };
  step();
  for (int n = 0; n < 60 && p->gravity != 0; ++n) step();
  // One step of standing starts the fall; it moves from the next step on.
  EXPECT_EQ(Var(plat, slot::fall), 1);
  EXPECT_FLOAT_EQ(plat->y, 160);
  step();
  EXPECT_GT(plat->y, 160);
  for (int n = 0; n < 20; ++n) {
    step();
    ASSERT_FLOAT_EQ(p->y, Top(plat) - 16);
    ASSERT_EQ(p->gravity, 0);
  }
  // The player jumps off onto the ledge beside it.
  room->Hold(os::VK_RIGHT);
  room->Hold(kJumpKey);
  step(20);
  room->Release(kJumpKey);
  for (int n = 0; n < 80 && p->gravity != 0; ++n) step();
  room->Release(os::VK_RIGHT);
  EXPECT_GT(p->x, 170);
  EXPECT_FLOAT_EQ(p->y, 144);
  EXPECT_EQ(p->gravity, 0);
  // In view, it comes back 300 steps after it passed below the room, with a
  // puff on each of its cells.
  for (int n = 0; n < 300 && below < 0; ++n) step();
  ASSERT_GT(below, 0);
  step(below + 299 - clock);
  EXPECT_EQ(Var(plat, slot::fall), 2);
  step();
  EXPECT_EQ(Var(plat, slot::fall), 0);
  EXPECT_FLOAT_EQ(plat->y, 160);
  int puffs = 0;
  for (CInstance* e : room->All(obj::o_explosion)) puffs += e->sprite_index == spr::s_poof;
  EXPECT_EQ(puffs, 2);
  // Stood on again, it falls again.
  room->Hold(os::VK_LEFT);
  for (int n = 0; n < 60 && Var(plat, slot::fall) == 0; ++n) step();
  room->Release(os::VK_LEFT);
  EXPECT_EQ(Var(plat, slot::fall), 1);
}

// ---- the raft ----

TEST_F(LevelPlayerTest, TheRaftRideStartsWithASlashAtTheRopeFromTheRaftAndCarriesThePlayer) {
  Enter("rm_raft");
  SetGlobal(gslot::sword, 1);
  CInstance* raft = room->First(obj::o_raft);
  CInstance* rope = room->First(obj::o_raft_rope);
  CInstance* p = Player(520, 171);
  Step(2);
  ASSERT_EQ(p->gravity, 0);
  // A slash at the rope from the land leaves it.
  room->Press(kAttackKey);
  Step(30);
  EXPECT_TRUE(GameRoom::Live(rope));
  // Onto the raft, turned back to the rope, and a slash from there cuts it.
  room->Hold(os::VK_RIGHT);
  for (int n = 0; n < 60 && p->x < 576; ++n) Step();
  room->Release(os::VK_RIGHT);
  Step(12);
  room->Press(os::VK_LEFT);
  Step(8);
  ASSERT_GT(p->x, 560);
  ASSERT_EQ(p->gravity, 0);
  room->Press(kAttackKey);
  Step();
  EXPECT_FALSE(GameRoom::Live(rope));
  EXPECT_EQ(Var(p, slot::win), 2);
  // Walked to the middle, then 60 steps later carried at half a pixel a step.
  int steps = 0;
  while (Var(raft, slot::ready) != 2 && steps < 60) {
    Step();
    ++steps;
  }
  ASSERT_EQ(Var(raft, slot::ready), 2);
  EXPECT_LE(std::fabs(p->x - 592), 2);
  EXPECT_EQ(Var(p, slot::_xscale), 1);
  room->Hold(os::VK_LEFT);  // its keys do nothing now
  Step(61);
  EXPECT_FLOAT_EQ(raft->hspeed, 0.5f);
  const float x = p->x;
  Step(10);
  EXPECT_FLOAT_EQ(p->x, x + 5);
  EXPECT_FLOAT_EQ(p->y, 171);
  EXPECT_EQ(p->gravity, 0);
}

TEST_F(LevelPlayerTest, TheArrivingRaftStopsAtTheBankAndThePlayerJumpsOffOntoIt) {
  Enter("rm_raft_enter");
  CInstance* raft = room->First(obj::o_raft_enter);
  // As the arrival room's player: held, standing still on the raft.
  CInstance* p = Player(-30, 187, false);
  p->SetHSpeed(0);
  int steps = 0;
  while (Var(raft, slot::ready) == 0 && steps < 400) {
    Step();
    ++steps;
    ASSERT_FLOAT_EQ(p->y, 187) << "step " << steps;
  }
  ASSERT_EQ(Var(raft, slot::ready), 1);
  EXPECT_FLOAT_EQ(p->x - raft->x, 1.5);
  Step(59);
  EXPECT_EQ(Var(raft, slot::ready), 1);
  Step();
  EXPECT_EQ(Var(raft, slot::ready), 2);
  EXPECT_FLOAT_EQ(p->vspeed, -10);
  EXPECT_FLOAT_EQ(p->hspeed, 2);
  // It lands on the bank and walks on by itself to the stopper, which hands
  // it control.
  steps = 0;
  while (p->gravity == 0 && steps < 10) {
    Step();
    ++steps;
  }
  steps = 0;
  while (p->gravity != 0 && steps < 100) {
    Step();
    ++steps;
  }
  EXPECT_FLOAT_EQ(p->y, 192);
  EXPECT_EQ(Var(p, slot::win), 2);
  for (int n = 0; n < 200 && Var(p, slot::win) == 2; ++n) Step();
  EXPECT_EQ(Var(p, slot::win), 0);
  p->Compute_BoundingBox();
  EXPECT_GE(p->bbox_right, 200);
}

// ---- the portal ----

TEST_F(LevelPlayerTest, ThePortalGrowsPastAPlayerAtItsCentreThenTakesTheJumpThroughIt) {
  Enter("rm_door");
  CInstance* p = Player(200, 144);
  CInstance* portal = InstanceById(InstanceCreate(200, 144, obj::o_portal));
  Step(49);
  EXPECT_EQ(Var(portal, slot::done), 0);
  Step();
  EXPECT_EQ(Var(portal, slot::done), 1);
  EXPECT_FLOAT_EQ(portal->y, 144 - 49);
  Step(5);
  EXPECT_EQ(Var(portal, slot::done), 1);
  // The jump carries the player's origin through the portal's centre.
  room->Hold(kJumpKey);
  int steps = 0;
  while (Var(portal, slot::done) == 1 && steps < 30) {
    Step();
    ++steps;
  }
  ASSERT_EQ(Var(portal, slot::done), 2);
  EXPECT_LT(std::fabs(p->y - portal->y), 8);
  ASSERT_EQ(room->Count(obj::o_goroom_fade), 1);
  EXPECT_EQ(Var(room->First(obj::o_goroom_fade), slot::color), 16777215);
  // Held there in the air whatever it presses.
  const float x = p->x, y = p->y;
  room->Release(kJumpKey);
  room->Hold(os::VK_RIGHT);
  Step(10);
  EXPECT_FLOAT_EQ(p->x, x);
  EXPECT_FLOAT_EQ(p->y, y);
  EXPECT_EQ(Var(p, slot::win), 2);
  EXPECT_EQ(room->Count(obj::o_goroom_fade), 1);
}

}  // namespace
