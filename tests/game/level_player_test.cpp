// The level objects met by the real player, steered by keys: blocks bumped
// by its jumps, coins, the door and the gate, switches, the platforms that
// carry it, the raft, the portal and the leaf.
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
        {"rm_elsewhere", Floor()},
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
  // It walks away from the player, who stands right of its middle.
  EXPECT_EQ(m->hspeed, -1);
  EXPECT_EQ(p->gravity, 0);
  EXPECT_FLOAT_EQ(p->y, 144);

  // The used block still bounces under the next jump and gives nothing.
  EXPECT_TRUE(JumpUnder(block));
  Step(20);
  EXPECT_EQ(room->Count(obj::o_item_sprout), 0);
  EXPECT_EQ(room->Count(obj::o_mushroom, false) + int(Var(p, slot::hp) == 6), 1);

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
}

}  // namespace
