// The level objects in small rooms of the real game: blocks and what they
// give, coins, doors and the gate, switches and their blocks, platforms, the
// raft, the portal, the leaf and the mushroom. The player stands in as a
// placed instance whose variables the tests set (its own steering is not
// what is tested here), and the player's hit boxes are made where a bump,
// spin or slash would make them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/enemy_room.h"
#include "game/game_room.h"
#include "os/keys.h"

using namespace game;

namespace {

class LevelRoom : public ::testing::Test {
 protected:
  // The room, with the globals that the system object would have set.
  void Open(const std::string& instances, GameRoom::Options options = Small()) {
    room_ = std::make_unique<GameRoom>(instances, options);
    ASSERT_TRUE(room_->Started());
    for (int32_t g : {gslot::coins, gslot::leaf, gslot::key, gslot::nogate, gslot::switch_green, gslot::switch_blue,
                      gslot::switch_red, gslot::warp, gslot::door, gslot::moon, gslot::sword, gslot::DEBUG})
      GameRoom::SetGlobal(g, 0);
    GameRoom::SetGlobal(gslot::hp, 5);
    GameRoom::SetGlobal(gslot::key_A, 'Z');
    GameRoom::SetGlobal(gslot::key_B, 'X');
    GameRoom::SetGlobal(gslot::key_left, os::VK_LEFT);
    GameRoom::SetGlobal(gslot::key_right, os::VK_RIGHT);
    GameRoom::SetGlobal(gslot::key_up, os::VK_UP);
    GameRoom::SetGlobal(gslot::key_down, os::VK_DOWN);
    GameRoom::SetGlobal(gslot::messagefont, 0);  // the text boxes' font
  }
  static GameRoom::Options Small() {
    GameRoom::Options o;
    o.width = 640;
    o.height = 240;
    o.extraContent = enemy_test::StandIns();
    return o;
  }
  GameRoom& Room() { return *room_; }

  static CInstance* Make(double x, double y, int32_t object) {
    return InstanceById(InstanceCreate(x, y, object));
  }
  // A player standing still: no control, on the ground. A stand-in of the
  // player without its events, so that only the level objects move it.
  static CInstance* Player(double x, double y) {
    CInstance* p = Make(x, y, enemy_test::Object("t_player"));
    SetBuiltinReal(p, bvar::hspeed, 0);
    SetBuiltinReal(p, bvar::vspeed, 0);
    SetBuiltinReal(p, bvar::gravity, 0);
    GameRoom::SetVar(p, slot::win, 0);
    GameRoom::SetVar(p, slot::hp, 5);
    GameRoom::SetVar(p, slot::_jump, -10);
    return p;
  }
  // A head bump under a 32 x 32 block at (x, y), gone after one step.
  void Bump(CInstance* block, int32_t hitbox = obj::o_bumper) {
    CInstance* b = Make(block->xstart + 16, block->ystart + 30, hitbox);
    Room().Step();
    if (GameRoom::Live(b)) InstanceDestroy(b, b);
  }
  static double V(CInstance* i, int32_t s) { return GameRoom::Var(i, s); }
  static double G(int32_t s) { return GameRoom::Global(s); }
  int Count(int32_t object) { return Room().Count(object); }

  std::unique_ptr<GameRoom> room_;
};

// ---- blocks ----

TEST_F(LevelRoom, AKnockedBlockRisesTwelvePixelsAndLandsOnTheSeventhStep) {
  Open("instance 64 96 o_qblock_shroom 900001\n");
  CInstance* block = Room().First(obj::o_qblock_shroom);
  // The parent's Create: a solid of the block's size with blk 1.
  CInstance* solid = InstanceById(int32_t(V(block, slot::myblock)));
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->object_index, obj::o_solid);
  EXPECT_EQ(BuiltinReal(solid, bvar::bbox_right) - BuiltinReal(solid, bvar::bbox_left), 31);
  EXPECT_EQ(V(solid, slot::blk), 1);

  Bump(block);  // step 1: the hit
  EXPECT_EQ(block->vspeed, -4);
  const double heights[] = {92, 88, 84, 88, 92, 96};
  for (double h : heights) {
    Room().Step();
    EXPECT_FLOAT_EQ(block->y, h);
  }
  EXPECT_EQ(Count(obj::o_item_sprout), 0);
  Room().Step();  // the seventh step lands the block and releases its item
  EXPECT_EQ(block->vspeed, 0);
  EXPECT_EQ(V(block, slot::used), 1);
  EXPECT_EQ(block->sprite_index, spr::s_qblock_used);
  ASSERT_EQ(Count(obj::o_item_sprout), 1);
  // The item rises 17 steps of 2 pixels before the mushroom is made.
  Room().Step(16);
  EXPECT_EQ(Count(obj::o_mushroom), 0);
  Room().Step();
  ASSERT_EQ(Count(obj::o_mushroom), 1);
  EXPECT_FLOAT_EQ(Room().First(obj::o_mushroom)->y, 96 - 34);
  EXPECT_EQ(Count(obj::o_item_sprout), 0);

  // A used block still bounces, and gives nothing again.
  Bump(block);
  Room().Step(8);
  EXPECT_FLOAT_EQ(block->y, 96);
  EXPECT_EQ(Count(obj::o_item_sprout), 0);
  EXPECT_EQ(Count(obj::o_mushroom), 1);
}

TEST_F(LevelRoom, ABlockKeepsOneBounceWhateverTouchesItMeanwhile) {
  Open("instance 64 96 o_qblock_coin 900001\n");
  CInstance* block = Room().First(obj::o_qblock_coin);
  // Two hit boxes of the family in one step make one bounce (one event per
  // pair, found through the hit box's parents).
  Make(80, 126, obj::o_tailspin);
  Make(80, 126, obj::o_sword_slash);
  Room().Step();
  EXPECT_EQ(block->vspeed, -4);
  for (CInstance* i : Room().All(obj::o_bumper, true)) InstanceDestroy(i, i);
  Room().Step();
  Bump(block);  // while it rises: no new bounce, the alarm is not set back to 4
  EXPECT_EQ(BuiltinReal(block, bvar::alarm, 0), 2);
  Room().Step(10);
  EXPECT_EQ(G(gslot::coins), 1);
}

struct CoinBlockCase {
  const char* object;
  int32_t index;
  int coins;
};

TEST_F(LevelRoom, CoinBlocksGiveOneFiveAndTenCoinsOneABounce) {
  for (CoinBlockCase c : {CoinBlockCase{"o_qblock_coin", obj::o_qblock_coin, 1},
                          CoinBlockCase{"o_qblock_5coins", obj::o_qblock_5coins, 5},
                          CoinBlockCase{"o_qblock_10coins", obj::o_qblock_10coins, 10}}) {
    SCOPED_TRACE(c.object);
    Open(std::string("instance 64 96 ") + c.object + " 900001\n");
    CInstance* block = Room().First(c.index);
    EXPECT_EQ(V(block, slot::hp), c.coins);  // the parent's Create ran first
    EXPECT_NE(InstanceById(int32_t(V(block, slot::myblock))), nullptr);
    for (int bounce = 1; bounce <= c.coins + 1; ++bounce) {
      Bump(block);
      // The coin comes at the start of the next step, before the block moves.
      Room().Step();
      EXPECT_EQ(G(gslot::coins), std::min(bounce, c.coins));
      Room().Step(6);
      EXPECT_EQ(V(block, slot::used), bounce >= c.coins ? 1 : 0);
    }
    room_.reset();
  }
}

TEST_F(LevelRoom, ThePoppingCoinCountsAtOnceAndSparklesWhenItFalls) {
  Open("instance 64 96 o_qblock_coin 900001\n");
  Bump(Room().First(obj::o_qblock_coin));
  Room().Step();
  ASSERT_EQ(Count(obj::o_coin_block), 1);
  CInstance* coin = Room().First(obj::o_coin_block);
  EXPECT_EQ(G(gslot::coins), 1);
  EXPECT_EQ(coin->vspeed, -6 + 0.25);  // made in the begin step, moved in the same step
  int steps = 0;
  while (GameRoom::Live(coin) && steps < 100) {
    Room().Step();
    ++steps;
  }
  EXPECT_EQ(steps, 33);
  bool sparkle = false;
  for (CInstance* e : Room().All(obj::o_explosion)) sparkle |= e->sprite_index == spr::s_coin_sparkle;
  EXPECT_TRUE(sparkle);
}

TEST_F(LevelRoom, ABrickBreaksIntoEightShardsAndTakesItsSolid) {
  Open("instance 64 96 o_brick 900001\n");
  CInstance* brick = Room().First(obj::o_brick);
  const int32_t solid = int32_t(V(brick, slot::myblock));
  Bump(brick);
  Room().Step(3);
  EXPECT_EQ(Count(obj::o_shard), 0);
  Room().Step();  // the alarm turns it back: it breaks 12 pixels up
  EXPECT_EQ(Count(obj::o_brick), 0);
  EXPECT_EQ(InstanceById(solid) == nullptr || !GameRoom::Live(InstanceById(solid)), true);
  ASSERT_EQ(Count(obj::o_shard), 8);
  // The bottom-centre shard drops straight down; the top-centre one flies up.
  int straightDown = 0;
  for (CInstance* s : Room().All(obj::o_shard))
    if (s->hspeed == 0 && s->vspeed >= 0 && s->x == 64 + 16) ++straightDown;
  EXPECT_EQ(straightDown, 1);
}

TEST_F(LevelRoom, ACoinOnABlockIsKnockedOutOnlyWhileTheBlockRises) {
  Open("instance 64 96 o_brick 900001\ninstance 64 64 o_coin 900002\ninstance 200 96 o_qblock_coin 900003\n"
       "instance 200 64 o_coin 900004\n");
  EXPECT_EQ(Count(obj::o_coin), 2);
  Bump(Room().First(obj::o_qblock_coin));
  Room().Step(2);
  EXPECT_EQ(Count(obj::o_coin), 1);
  EXPECT_EQ(G(gslot::coins), 2);  // the block's own coin and the knocked one
}

TEST_F(LevelRoom, TouchedCoinsCountAndSparkleAtTheirCellsCentre) {
  Open("instance 100 100 o_coin 900001\n");
  CInstance* p = Player(300, 160);
  Room().Step();
  EXPECT_EQ(G(gslot::coins), 0);
  SetBuiltinReal(p, bvar::x, 116);
  SetBuiltinReal(p, bvar::y, 130);
  Room().Step();
  EXPECT_EQ(G(gslot::coins), 1);
  EXPECT_EQ(Count(obj::o_coin), 0);
  CInstance* sparkle = Room().First(obj::o_explosion);
  ASSERT_NE(sparkle, nullptr);
  EXPECT_FLOAT_EQ(sparkle->x, 116);
  EXPECT_FLOAT_EQ(sparkle->y, 116);
}

// ---- mushroom and leaf ----

TEST_F(LevelRoom, AMushroomLandsWalksAwayTurnsAtWallsAndHeals) {
  Open("instance 0 200 o_solid 900001 -1 20 1 0xffffffff 0 -1\ninstance 160 168 o_solid 900002\n");
  CInstance* p = Player(40, 184);
  CInstance* m = Make(100, 150, obj::o_mushroom);
  EXPECT_EQ(m->hspeed, 1);  // away from the player
  Room().Step(20);
  EXPECT_EQ(m->gravity, 0);
  EXPECT_FLOAT_EQ(m->y, 200 - 32);
  EXPECT_EQ(m->hspeed, 1);
  Room().Step(30);
  EXPECT_EQ(m->hspeed, -1);  // the wall at 160 turned it
  EXPECT_LE(BuiltinReal(m, bvar::bbox_right), 159);
  SetBuiltinReal(p, bvar::x, BuiltinReal(m, bvar::x) + 16);
  SetBuiltinReal(p, bvar::y, BuiltinReal(m, bvar::y) + 16);
  Room().Step();
  EXPECT_FALSE(GameRoom::Live(m));
  EXPECT_EQ(V(p, slot::hp), 6);
}

TEST_F(LevelRoom, AMushroomThatFallsOutOfTheRoomIsRemoved) {
  Open("");
  CInstance* m = Make(100, 180, obj::o_mushroom);
  // The outside-room event comes once, as it leaves; it is removed once more
  // than 16 pixels below the room all the same.
  float last = 0;
  int steps = 0;
  while (GameRoom::Live(m) && steps < 200) {
    last = m->y;
    Room().Step();
    ++steps;
  }
  EXPECT_FALSE(GameRoom::Live(m));
  EXPECT_LE(last, 240 + 16 + 4);
  EXPECT_GT(last, 240 + 16);
}

TEST_F(LevelRoom, TheLeafRisesDriftsAndTransformsThePlayer) {
  Open("instance 64 96 o_qblock_leaf 900001\n");
  CInstance* p = Player(400, 160);
  Bump(Room().First(obj::o_qblock_leaf));
  Room().Step(7);
  ASSERT_EQ(Count(obj::o_leaf), 1);
  CInstance* leaf = Room().First(obj::o_leaf);
  // Made at the block's centre in its Step, then moved by that step's motion.
  EXPECT_FLOAT_EQ(leaf->x, 80);
  EXPECT_FLOAT_EQ(leaf->y, 112 - 6 + 0.25);
  Room().Step(23);
  EXPECT_EQ(V(leaf, slot::fall), 0);
  Room().Step();
  EXPECT_EQ(V(leaf, slot::fall), 1);
  EXPECT_EQ(leaf->depth, -1);
  for (int i = 0; i < 150; ++i) {
    Room().Step();
    ASSERT_LE(std::fabs(leaf->hspeed), 1.0);
    ASSERT_LE(leaf->vspeed, 0.3 + 1e-6);
  }
  // The touch: the leaf power, the player away for 30 steps.
  SetBuiltinReal(p, bvar::x, leaf->x);
  SetBuiltinReal(p, bvar::y, leaf->y);
  Room().Step();
  EXPECT_EQ(G(gslot::leaf), 1);
  EXPECT_EQ(G(gslot::hp), 5);
  EXPECT_EQ(Room().First(obj::o_player, true), nullptr);
  Room().Step(29);
  EXPECT_EQ(Room().First(obj::o_player, true), nullptr);
  Room().Step();
  EXPECT_EQ(Room().First(obj::o_player, true), p);
  EXPECT_FALSE(GameRoom::Live(leaf));
  EXPECT_EQ(Count(obj::o_ring_explode), 1);

  // Spent while the player holds the leaf, the block fills again once it is lost.
  CInstance* block = Room().First(obj::o_qblock_leaf);
  Room().Step();
  EXPECT_EQ(V(block, slot::used), 1);
  GameRoom::SetGlobal(gslot::leaf, 0);
  Room().Step();
  EXPECT_EQ(V(block, slot::used), 0);
  EXPECT_EQ(block->sprite_index, spr::s_qblock);
}

TEST_F(LevelRoom, ALeafTouchedByAPlayerWithTheLeafLeavesAMushroom) {
  Open("");
  GameRoom::SetGlobal(gslot::leaf, 1);
  CInstance* p = Player(200, 160);
  Make(200, 160, obj::o_leaf);
  Room().Step();
  EXPECT_EQ(Count(obj::o_leaf), 0);
  EXPECT_EQ(Room().First(obj::o_player, true), p);
  EXPECT_GE(Count(obj::o_mushroom) + int(V(p, slot::hp) == 6), 1);
}

TEST_F(LevelRoom, TheLeafZoneTakesTheLeafOncePerArming) {
  Open("instance 160 0 o_noleaf 900001 -1 1 16 0xffffffff 0 -1\n");
  CInstance* zone = Room().First(obj::o_noleaf);
  CInstance* p = Player(168, 160);
  Room().Step();
  EXPECT_EQ(V(zone, slot::ready), 0);  // no leaf: nothing
  GameRoom::SetGlobal(gslot::leaf, 1);
  Room().Step();
  EXPECT_EQ(G(gslot::leaf), 0);
  EXPECT_EQ(Room().First(obj::o_player, true), nullptr);
  Room().Step(30);
  EXPECT_EQ(Room().First(obj::o_player, true), p);
  EXPECT_EQ(V(zone, slot::ready), 2);
  Room().Step();
  EXPECT_EQ(V(zone, slot::ready), 2);  // standing in it afterwards does nothing
  SetBuiltinReal(p, bvar::x, 300);
  GameRoom::SetGlobal(gslot::leaf, 1);
  Room().Step();
  EXPECT_EQ(V(zone, slot::ready), 0);  // re-armed by the leaf
  EXPECT_EQ(G(gslot::leaf), 1);
  SetBuiltinReal(p, bvar::x, 168);
  Room().Step();
  EXPECT_EQ(G(gslot::leaf), 0);
  EXPECT_EQ(V(zone, slot::ready), 1);
}

// ---- doors, gate, exits ----

TEST_F(LevelRoom, ADoorOpensOnAFreshUpPressAfterItsDelay) {
  Open("");
  CInstance* door = Make(64, 128, obj::o_door);
  GameRoom::SetVar(door, slot::myroom, 3);
  GameRoom::SetVar(door, slot::warp, 1);
  CInstance* p = Player(80, 160);
  GameRoom::SetVar(p, slot::win, 2);  // a door does not look at the player's lock
  Room().Press(os::VK_UP);             // within its first four steps
  EXPECT_EQ(Count(obj::o_nextroom), 0);
  Room().Hold(os::VK_UP);
  Room().Step(5);  // held from before: not a fresh press
  EXPECT_EQ(Count(obj::o_nextroom), 0);
  Room().Release(os::VK_UP);
  Room().Step();
  Room().Press(os::VK_UP);
  ASSERT_EQ(Count(obj::o_nextroom), 1);
  EXPECT_EQ(V(Room().First(obj::o_nextroom), slot::go_room), 3);
  EXPECT_EQ(V(p, slot::win), 2);
  EXPECT_EQ(G(gslot::warp), 1);
  EXPECT_EQ(G(gslot::door), 1);
  EXPECT_EQ(door->image_index, 1);
  Room().Step();
  Room().Press(os::VK_UP);  // a wipe runs: no second one
  EXPECT_EQ(Count(obj::o_nextroom), 1);
}

TEST_F(LevelRoom, TheGateRefusesWithoutTheKeyAndOpensInStagesWithIt) {
  Open("");
  CInstance* gate = Make(200, 128, obj::o_gate);
  ASSERT_NE(gate, nullptr);
  const int32_t solid = int32_t(V(gate, slot::mysolid));
  CInstance* p = Player(100, 160);
  Room().Step();
  // The box's right edge on the strip's left edge counts (inclusive boxes).
  SetBuiltinReal(p, bvar::x, 200 - 4 - 10);
  Room().Step();
  EXPECT_EQ(V(gate, slot::ready), 0);
  SetBuiltinReal(p, bvar::x, 200 - 4 - 9);
  Room().Step();
  EXPECT_EQ(V(gate, slot::ready), 1);  // refused
  SetBuiltinReal(p, bvar::x, 150);
  Room().Step();
  EXPECT_EQ(V(gate, slot::ready), 0);

  GameRoom::SetGlobal(gslot::key, 1);
  SetBuiltinReal(p, bvar::x, 190);
  Room().Step();
  EXPECT_EQ(V(gate, slot::ready), 2);
  Room().Step(60);
  EXPECT_EQ(V(gate, slot::ready), 3);
  EXPECT_FLOAT_EQ(gate->image_speed, 0.2f);
  int opening = 0;
  while (GameRoom::Live(gate) && opening < 100) {
    Room().Step();
    ++opening;
  }
  // Six frames at 0.2: the animation wraps 30 steps on (31 where the frame
  // counter's sum of 0.2 falls short of 6).
  EXPECT_GE(opening, 30);
  EXPECT_LE(opening, 31);
  EXPECT_EQ(InstanceById(solid) == nullptr || !GameRoom::Live(InstanceById(solid)), true);
  CInstance* puff = Room().First(obj::o_explosion);
  ASSERT_NE(puff, nullptr);
  EXPECT_FLOAT_EQ(puff->x, 208);
  EXPECT_FLOAT_EQ(puff->y, 160);
}

TEST_F(LevelRoom, AnExitZoneTakesAFreePlayerOnceAndLeavesAWalkingOne) {
  Open("instance 300 128 o_go_nextroom 900001 -1 1 4 0xffffffff 0 -1\n"
       "instance 316 128 o_go_nextroom 900002 -1 1 4 0xffffffff 0 -1\n");
  CInstance* p = Player(310, 160);
  GameRoom::SetVar(p, slot::win, 2);
  Room().Step();
  EXPECT_EQ(Count(obj::o_nextroom), 0);
  GameRoom::SetVar(p, slot::win, 0);
  Room().Step();
  EXPECT_EQ(Count(obj::o_nextroom), 1);  // two zones, one wipe
  EXPECT_EQ(V(p, slot::win), 2);
  EXPECT_EQ(p->hspeed, 2);
  // The zone's defaults: a black wipe, the music kept, the next room left
  // to the wipe's own default.
  CInstance* wipe = Room().First(obj::o_nextroom);
  EXPECT_EQ(V(wipe, slot::color), 0);
  EXPECT_EQ(V(wipe, slot::fademusic), 0);
  EXPECT_NE(V(wipe, slot::go_room), 0);
}

// ---- switches ----

TEST_F(LevelRoom, ASwitchFlipsOncePerBounceAndItsBlocksFollowInTheSameStep) {
  Open("instance 64 96 o_switch_green 900001\n");
  CInstance* sw = Room().First(obj::o_switch_green);
  CInstance* on = Make(128, 96, obj::o_iblock_green_on);
  CInstance* off = Make(160, 96, obj::o_iblock_green_off);
  EXPECT_NE(V(on, slot::mysolid), -4);
  EXPECT_EQ(V(off, slot::mysolid), -4);
  for (int flip = 1; flip <= 2; ++flip) {
    Bump(sw);
    Bump(sw);  // a second touch while it bounces changes nothing
    int steps = 0;
    while (G(gslot::switch_green) != flip % 2 && steps < 20) {
      Room().Step();
      ++steps;
      // Whatever the state, the blocks agree with it after every step.
      const bool state = G(gslot::switch_green) == 1;
      EXPECT_EQ(V(on, slot::mysolid) == -4, state);
      EXPECT_EQ(V(off, slot::mysolid) != -4, state);
    }
    EXPECT_EQ(steps, 6);  // the seventh step after the first touch
    EXPECT_EQ(on->sprite_index, flip % 2 ? spr::s_iblock_green_off : spr::s_iblock_green);
    EXPECT_EQ(sw->sprite_index, spr::s_green_onoff);
    EXPECT_EQ(V(sw, slot::used), 0);
    Room().Step(3);
  }
}

TEST_F(LevelRoom, TheRedSwitchStartsItsSceneOnceAndTheDefectiveOneWaitsForTheEntity) {
  Open("instance 64 96 o_switch_red 900001\n");
  CInstance* red = Room().First(obj::o_switch_red);
  GameRoom::SetVar(red, slot::special_action, 1);
  Bump(red);
  Room().Step(7);
  EXPECT_EQ(G(gslot::switch_red), 1);
  EXPECT_EQ(Count(obj::o_scene_somethingisnotright), 1);
  Bump(red);
  Room().Step(7);
  EXPECT_EQ(G(gslot::switch_red), 0);
  EXPECT_EQ(Count(obj::o_scene_somethingisnotright), 1);

  CInstance* gray = Make(300, 96, obj::o_switch_defective);
  Bump(gray);
  Room().Step(7);
  EXPECT_EQ(G(gslot::switch_red), 0);
  EXPECT_EQ(gray->sprite_index, spr::s_gray_onoff);
  CInstance* entity = Make(236, 96, obj::o_evil_entity);  // exactly x - 64: not yet
  Room().Step();
  EXPECT_EQ(V(gray, slot::useable), 0);
  SetBuiltinReal(entity, bvar::x, 237);
  Room().Step();
  EXPECT_EQ(V(gray, slot::useable), 1);
  InstanceDestroy(entity, entity);
  Bump(gray);
  Room().Step(7);
  EXPECT_EQ(G(gslot::switch_red), 1);
  EXPECT_EQ(V(gray, slot::useable), 2);
  Bump(gray);
  Room().Step(7);
  EXPECT_EQ(G(gslot::switch_red), 1);  // it works once
}

TEST_F(LevelRoom, TheLabLightSwitchLightsTheRoomOnce) {
  Open("instance 64 96 o_lightblock 900001\ninstance 200 0 o_industrial_lights 900002\n");
  CInstance* block = Room().First(obj::o_lightblock);
  CInstance* lamp = Room().First(obj::o_industrial_lights);
  GameRoom::SetVar(block, slot::special, 1);
  Bump(block);
  Room().Step(7);
  EXPECT_EQ(V(lamp, slot::on), 1);
  EXPECT_EQ(lamp->image_index, 1);
  EXPECT_EQ(G(gslot::music), snd::mus_lab);
  EXPECT_EQ(V(block, slot::used), 1);
  EXPECT_EQ(block->sprite_index, spr::s_qblock_used);
  GameRoom::SetGlobal(gslot::music, 0);
  Bump(block);
  Room().Step(7);
  EXPECT_EQ(G(gslot::music), 0);  // spent
}

// ---- platforms and the raft ----

TEST_F(LevelRoom, AMovingPlatformCarriesThePlayerAndTurnsAtMarkers) {
  Open("instance 100 200 o_moving_platform 900001\ninstance 200 208 o_left 900002\n");
  CInstance* plat = Room().First(obj::o_moving_platform);
  CInstance* p = Player(116, 184);
  Room().Step();
  EXPECT_FLOAT_EQ(plat->x, 102);
  EXPECT_FLOAT_EQ(p->x, 118);  // carried after the motion of the same step
  EXPECT_FLOAT_EQ(p->y, 184);
  int steps = 1;
  while (plat->hspeed > 0 && steps < 100) {
    Room().Step();
    ++steps;
  }
  // The marker 8 pixels below its top turns it in the step after its right
  // edge has reached x 200.
  EXPECT_FLOAT_EQ(plat->x, 168);
  EXPECT_EQ(plat->hspeed, -2);
  EXPECT_FLOAT_EQ(p->x - plat->x, 16);

  // Moving down at 3 a step the player stays on its top.
  SetBuiltinReal(plat, bvar::direction, 270);
  SetBuiltinReal(plat, bvar::speed, 3);
  SetBuiltinReal(plat, bvar::y, 100);
  SetBuiltinReal(p, bvar::y, 84);
  for (int i = 0; i < 10; ++i) {
    Room().Step();
    ASSERT_FLOAT_EQ(p->y, std::ceil(plat->y - 16));
  }
  // In the air (gravity not 0) the player is not held.
  SetBuiltinReal(p, bvar::gravity, 0.5);
  Room().Step();
  EXPECT_FLOAT_EQ(p->y, 84 + 30 + 0.5f);
}

TEST_F(LevelRoom, AFallingPlatformFallsWhenStoodOnAndComesBack) {
  GameRoom::Options o = Small();
  o.roomLines = "view 0 0 0 320 240 0 0 320 240\n";
  Open("instance 100 120 o_fall_platform 900001 -1 2 1 0xffffffff 0 -1\n"
       "instance 500 120 o_fall_platform 900002\n", o);
  std::vector<CInstance*> plats = Room().All(obj::o_fall_platform);
  ASSERT_EQ(plats.size(), 2u);
  CInstance* near = plats[0];
  CInstance* far = plats[1];
  CInstance* p = Player(116, 104);
  Room().Step();
  EXPECT_EQ(V(near, slot::fall), 1);  // one step of standing is enough
  EXPECT_FLOAT_EQ(near->y, 120);
  Room().Step();
  EXPECT_GT(near->y, 120);
  EXPECT_FLOAT_EQ(p->y, std::ceil(BuiltinReal(near, bvar::bbox_top) - 16));
  SetBuiltinReal(p, bvar::x, 516);  // step over to the other one
  SetBuiltinReal(p, bvar::y, 104);
  Room().Step();
  EXPECT_EQ(V(far, slot::fall), 1);
  InstanceDestroy(p, p);

  // In view: back 300 steps after it passed below the room, with a puff a cell.
  int steps = 0;
  while (V(near, slot::fall) != 2 && steps < 400) {
    Room().Step();
    ++steps;
  }
  ASSERT_EQ(V(near, slot::fall), 2);
  // Out of view, the other comes back in the very step it passes below the
  // room, without its alarm.
  int since = 0;
  while (V(far, slot::fall) == 1 && since < 100) {
    const float before = far->y;
    Room().Step();
    ++since;
    if (V(far, slot::fall) == 0) {
      EXPECT_GT(before + 4.05f, 240);
    }
  }
  EXPECT_EQ(V(far, slot::fall), 0);
  EXPECT_FLOAT_EQ(far->y, 120);
  EXPECT_EQ(BuiltinReal(far, bvar::alarm, 0), 0);  // stopped: it lapses without its event
  Room().Step(299 - since);
  EXPECT_EQ(V(near, slot::fall), 2);
  Room().Step();
  EXPECT_EQ(V(near, slot::fall), 0);
  EXPECT_FLOAT_EQ(near->y, 120);
  int puffs = 0;
  for (CInstance* e : Room().All(obj::o_explosion))
    if (e->sprite_index == spr::s_poof) ++puffs;
  EXPECT_EQ(puffs, 2);
}

TEST_F(LevelRoom, TheRaftRideAndItsArrival) {
  GameRoom::Options o = Small();
  o.width = 720;
  Open("instance 592 187 o_raft 900001\ninstance 544 160 o_raft_rope 900002\n", o);
  CInstance* raft = Room().First(obj::o_raft);
  CInstance* rope = Room().First(obj::o_raft_rope);
  CInstance* p = Player(604, 171);
  // A beam and a spin leave the rope (stand-ins of the hit boxes, which do
  // not follow a player): the beam's own empty event answers it.
  Make(560, 176, enemy_test::Object("t_beam"));
  Make(560, 176, enemy_test::Object("t_tailspin"));
  Room().Step();
  EXPECT_TRUE(GameRoom::Live(rope));
  for (CInstance* i : Room().All(obj::o_bumper, true)) InstanceDestroy(i, i);
  Make(560, 176, enemy_test::Object("t_slash"));
  Room().Step();
  EXPECT_FALSE(GameRoom::Live(rope));
  EXPECT_EQ(V(raft, slot::ready), 1);
  EXPECT_EQ(V(p, slot::win), 2);
  for (CInstance* i : Room().All(obj::o_bumper, true)) InstanceDestroy(i, i);
  Room().Step(6);  // walked to the middle at 2 a step
  EXPECT_EQ(V(raft, slot::ready), 2);
  EXPECT_LE(std::fabs(p->x - 592), 2);
  Room().Step(61);
  EXPECT_FLOAT_EQ(raft->hspeed, 0.5f);
  const float before = p->x;
  Room().Step(10);
  EXPECT_FLOAT_EQ(p->x - before, 5);
  EXPECT_FLOAT_EQ(p->y, 171);
  int steps = 0;
  while (V(raft, slot::ready) != 3 && steps < 400) {
    Room().Step();
    ++steps;
  }
  EXPECT_EQ(Count(obj::o_goroom_fade), 1);
  EXPECT_NEAR(V(raft, slot::gain), 0.998, 1e-9);
}

TEST_F(LevelRoom, TheArrivingRaftStopsAtTheBankAndThePlayerJumpsOff) {
  Open("instance -32 203 o_raft_enter 900001\ninstance 64 208 o_solid 900002\n");
  CInstance* raft = Room().First(obj::o_raft_enter);
  CInstance* p = Player(-30, 187);
  GameRoom::SetVar(p, slot::win, 2);
  int steps = 0;
  while (V(raft, slot::ready) == 0 && steps < 400) {
    Room().Step();
    ++steps;
  }
  ASSERT_EQ(V(raft, slot::ready), 1);
  EXPECT_EQ(raft->hspeed, 0);
  EXPECT_FLOAT_EQ(p->y, 187);
  // Carried by 0.5 a step except in the last, whose speed the bank stopped
  // after the motion.
  EXPECT_FLOAT_EQ(p->x - raft->x, 1.5);
  Room().Step(59);
  EXPECT_EQ(V(raft, slot::ready), 1);
  Room().Step();
  EXPECT_EQ(V(raft, slot::ready), 2);
  EXPECT_EQ(p->hspeed, 2);
}

// ---- portal ----

TEST_F(LevelRoom, ThePortalGrowsRisingThenTakesAPlayerAtItsCentre) {
  Open("");
  CInstance* p = Player(200, 200);
  CInstance* portal = Make(200, 200, obj::o_portal);
  Room().Step(49);
  EXPECT_EQ(V(portal, slot::done), 0);  // growing: the player at its centre is not taken
  Room().Step();
  EXPECT_EQ(V(portal, slot::done), 1);
  EXPECT_EQ(V(portal, slot::_scale), 1);
  EXPECT_FLOAT_EQ(portal->y, 200 - 49);
  SetBuiltinReal(p, bvar::y, 151 + 8);  // exactly 8 away: not yet
  Room().Step();
  EXPECT_EQ(V(portal, slot::done), 1);
  SetBuiltinReal(p, bvar::y, 151 + 7);
  SetBuiltinReal(p, bvar::hspeed, 3);
  Room().Step();
  EXPECT_EQ(V(portal, slot::done), 2);
  ASSERT_EQ(Count(obj::o_goroom_fade), 1);
  EXPECT_EQ(V(Room().First(obj::o_goroom_fade), slot::color), 16777215);
  EXPECT_EQ(V(p, slot::win), 2);
  EXPECT_EQ(p->hspeed, 0);
  Room().Step(5);
  EXPECT_EQ(Count(obj::o_goroom_fade), 1);
}


// ---- markers, the trap, pipes and warps ----

TEST_F(LevelRoom, MarkersHandBackControlOnlyFromTheWalkInLocks) {
  Open("instance 100 160 o_stopper 900001\ninstance 308 160 o_eturner 900002\n"
       "instance 528 0 o_solidtop_boobytrap 900003 -1 2 1 0xffffffff 0 -1\n");
  CInstance* trap = Room().First(obj::o_solidtop_boobytrap);
  EXPECT_EQ(V(trap, slot::maxx), 528 - 64);
  GameRoom::SetVar(trap, slot::maxx, 400);
  CInstance* p = Player(108, 168);
  struct Case {
    double x, win, after;
  };
  // The stopper ends the walk-in (2) and the run (6); the turner the walk-in only.
  for (Case c : {Case{108, 2, 0}, Case{108, 6, 0}, Case{108, -1, -1}, Case{108, 3, 3}, Case{308, 2, 0},
                 Case{308, 6, 6}, Case{308, 5, 5}}) {
    SetBuiltinReal(p, bvar::x, c.x);
    GameRoom::SetVar(p, slot::win, c.win);
    Room().Step();
    EXPECT_EQ(V(p, slot::win), c.after) << "at " << c.x << " with " << c.win;
  }
  SetBuiltinReal(p, bvar::x, 400);  // exactly maxx: the trap stays
  Room().Step();
  EXPECT_TRUE(GameRoom::Live(trap));
  SetBuiltinReal(p, bvar::x, 400.5);
  Room().Step();
  EXPECT_FALSE(GameRoom::Live(trap));
}

TEST_F(LevelRoom, APipeAsksForTheGlimmetThenTakesThePlayerDown) {
  Open("instance 288 128 o_pipe_warp 900001\n");
  CInstance* pipe = Room().First(obj::o_pipe_warp);
  GameRoom::SetVar(pipe, slot::special, 1);
  CInstance* p = Player(288, 120);
  GameRoom::SetVar(p, slot::hp, 3);
  Room().Step();
  Room().Press(os::VK_DOWN);
  ASSERT_EQ(Count(obj::o_textmessage), 1);
  EXPECT_EQ(RValue_Kind(GameRoom::Slot(Room().First(obj::o_textmessage), slot::varmsg)), VALUE_STRING);
  EXPECT_TRUE(GameRoom::Live(p));
  // The box is read and closed: it lets the player go.
  CInstance* box = Room().First(obj::o_textmessage);
  InstanceDestroy(box, box);
  GameRoom::SetVar(p, slot::win, 0);
  Room().Step();
  SetBuiltinReal(p, bvar::gravity, 0.5);  // in the air: nothing
  GameRoom::SetGlobal(gslot::moon, 1);
  Room().Press(os::VK_DOWN);
  EXPECT_TRUE(GameRoom::Live(p));
  SetBuiltinReal(p, bvar::gravity, 0);
  SetBuiltinReal(p, bvar::vspeed, 0);
  Room().Press(os::VK_DOWN);
  EXPECT_FALSE(GameRoom::Live(p));
  CInstance* traveller = Room().First(obj::o_player_pipe);
  ASSERT_NE(traveller, nullptr);
  EXPECT_EQ(traveller->direction, 270);
  EXPECT_EQ(traveller->speed, 1);
  EXPECT_EQ(V(traveller, slot::hp), 3);
}

TEST_F(LevelRoom, AWarpDestinationPlacesThePlayerAndClearsTheRoomsTexts) {
  Open("instance 688 176 o_warp_dest 900001\ninstance 40 40 o_message_event 900002\n");
  CInstance* p = Player(-20, 160);
  GameRoom::SetVar(p, slot::win, 2);
  SetBuiltinReal(p, bvar::hspeed, 2);
  GameRoom::SetGlobal(gslot::warp, 1);
  mvl_Object_o_warp_dest_Other_4(Room().First(obj::o_warp_dest), nullptr);
  EXPECT_EQ(G(gslot::warp), 0);
  EXPECT_FLOAT_EQ(p->x, 688);
  EXPECT_FLOAT_EQ(p->y, 176);
  EXPECT_EQ(V(p, slot::win), 0);
  EXPECT_EQ(p->hspeed, 0);
  Room().Step();
  EXPECT_EQ(Count(obj::o_message_event), 0);
}

// ---- display objects ----

TEST_F(LevelRoom, TheObtainedItemFadesInRestsAndFadesOutOnce) {
  Open("");
  CInstance* item = Make(100, 100, obj::o_object_obtain);
  Room().Step(19);
  EXPECT_EQ(V(item, slot::ready), 0);
  Room().Step();
  EXPECT_EQ(V(item, slot::ready), 1);
  EXPECT_FLOAT_EQ(item->y, 100 - 40 + 2);  // the step that ends the fade-in stops it
  EXPECT_EQ(V(item, slot::angle), 20);
  mvl_Object_o_object_obtain_Other_10(item, nullptr);
  mvl_Object_o_object_obtain_Other_10(item, nullptr);
  EXPECT_EQ(V(item, slot::ready), 2);
  EXPECT_EQ(item->vspeed, 1);
  int steps = 0;
  while (GameRoom::Live(item) && steps < 100) {
    Room().Step();
    ++steps;
  }
  EXPECT_EQ(steps, 20);

  CInstance* fade = Make(50, 50, obj::o_effect_fade);
  steps = 0;
  while (GameRoom::Live(fade) && steps < 100) {
    Room().Step();
    ++steps;
  }
  EXPECT_GE(steps, 50);
  EXPECT_LE(steps, 51);
}

}  // namespace
