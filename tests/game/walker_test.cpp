// The walkers in small rooms: heading, turning, falling and landing, water,
// walls they were made in, the room's edges and the freeze.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/enemy_room.h"

using namespace game;
using namespace enemy_test;

namespace {

// Content lines of a test room, with ids of their own.
struct Layout {
  std::string text;
  int32_t id = 900001;
  Layout& Add(int x, int y, const std::string& object) {
    text += "instance " + std::to_string(x) + " " + std::to_string(y) + " " + object + " " + std::to_string(id++) +
            "\n";
    return *this;
  }
  // A floor of solid blocks from x0 to x1 (inclusive) with its top at y.
  Layout& Floor(int x0, int x1, int y) {
    for (int x = x0; x <= x1; x += 16) Add(x, y, "o_solid");
    return *this;
  }
};

TEST(Walkers, ANewWalkerHeadsForThePlayerAtOnePixelAStep) {
  const struct {
    const char* player;  // "" for none
    double speed;
  } cases[] = {{"", 1}, {"instance 100 100 t_player 900100\n", -1}, {"instance 320 100 t_player 900100\n", 1},
               {"instance 500 100 t_player 900100\n", 1}};
  for (const auto& c : cases) {
    Layout l;
    l.text = c.player;
    l.Floor(0, 624, 200).Add(320, 184, "o_plodkin").Floor(0, 624, 400).Add(320, 384, "o_brambit");
    GameRoom room(l.text, Small());
    ASSERT_TRUE(room.Started());
    CInstance* walker = room.First(obj::o_plodkin);
    CInstance* brambit = room.First(obj::o_brambit);
    EXPECT_EQ(walker->hspeed, c.speed) << c.player;
    EXPECT_EQ(GameRoom::Var(walker, slot::orig_speed), c.speed);
    EXPECT_EQ(GameRoom::Var(walker, slot::_xscale), c.speed);
    EXPECT_EQ(brambit->hspeed, c.speed);
    room.Step(10);
    EXPECT_FLOAT_EQ(walker->x, 320 + 10 * c.speed) << c.player;
    EXPECT_FLOAT_EQ(walker->y, 184) << "it walks on the floor";
    EXPECT_FLOAT_EQ(walker->image_speed, 0.4f);
    EXPECT_FLOAT_EQ(brambit->image_speed, 0.25f);
    EXPECT_FLOAT_EQ(brambit->x, 320 + 10 * c.speed);
  }
}

TEST(Walkers, TurnAtWallsMarkersOtherWalkersAndTheRoomsEdges) {
  Layout l;
  l.Floor(0, 624, 200);
  l.Add(200, 184, "o_solid");                                 // a wall block 200..215
  l.Add(400, 184, "o_eturner");                               // a marker 392..407
  l.Add(150, 184, "o_plodkin");                               // walks right into the wall
  l.Add(350, 184, "o_plodkin");                               // walks right into the marker
  l.Add(610, 184, "o_plodkin");                               // walks right to the room's edge
  l.Add(500, 184, "o_brambit").Add(560, 184, "o_brambit");    // walk into each other
  l.Add(20, 184, "o_brambit");                                // walks left to the room's edge
  GameRoom room(l.text, Small());
  ASSERT_TRUE(room.Started());
  auto p = room.All(obj::o_plodkin);
  auto b = room.All(obj::o_brambit);
  ASSERT_EQ(p.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  // Without a player they all head right; two are sent left.
  b[1]->hspeed = -1;
  b[2]->hspeed = -1;
  room.Step(37);
  // The wall turns the walker once its box (x + 11) is within 2 pixels of
  // it: the Step that sees x 187.
  EXPECT_FLOAT_EQ(p[0]->x, 187);
  EXPECT_EQ(p[0]->hspeed, 1);
  // A marker within 4 pixels: seen at x 377 in step 28, 9 steps back since.
  EXPECT_FLOAT_EQ(p[1]->x, 367);
  EXPECT_EQ(p[1]->hspeed, -1);
  // The right edge: at x 640 in step 31 it is put there and turned.
  EXPECT_FLOAT_EQ(p[2]->x, 633);
  EXPECT_EQ(p[2]->hspeed, -1);
  // Two walkers within 4 pixels of each other both turn (step 18).
  EXPECT_FLOAT_EQ(b[0]->x, 497);
  EXPECT_EQ(b[0]->hspeed, -1);
  EXPECT_FLOAT_EQ(b[1]->x, 563);
  EXPECT_EQ(b[1]->hspeed, 1);
  // The left edge: at x 0 in step 21 it is put there and sent right.
  EXPECT_FLOAT_EQ(b[2]->x, 17);
  EXPECT_EQ(b[2]->hspeed, 1);
  room.Step(1);
  EXPECT_FLOAT_EQ(p[0]->x, 186);
  EXPECT_EQ(p[0]->hspeed, -1);
  EXPECT_EQ(GameRoom::Var(p[0], slot::_xscale), -1) << "the End Step faces it the new way";
  EXPECT_EQ(Puffs(room, spr::s_landsmoke), 0) << "walking along a floor makes no puff";
  for (CInstance* w : room.All(obj::p_enemy, true)) EXPECT_FLOAT_EQ(w->y, 184);
}

TEST(Walkers, BlockedOnBothSidesAWalkerEndsItsStepWalkingRight) {
  Layout l;
  l.Floor(0, 624, 200).Add(300, 184, "o_solid").Add(264, 184, "o_solid").Add(290, 184, "o_plodkin");
  // Box 278..301: the wall on the right (300) and the one on the left
  // (264..279) are both within 2 pixels.
  GameRoom room(l.text, Small());
  ASSERT_TRUE(room.Started());
  CInstance* w = room.First(obj::o_plodkin);
  w->hspeed = -1;
  room.Step(1);
  EXPECT_EQ(w->hspeed, 1);
  room.Step(1);
  EXPECT_EQ(w->hspeed, 1);
}

TEST(Walkers, AStandingWalkerStaysAndNoflipKeepsItsFacing) {
  Layout l;
  l.Floor(0, 624, 200).Add(100, 184, "o_plodkin").Add(300, 184, "o_plodkin");
  GameRoom room(l.text, Small());
  ASSERT_TRUE(room.Started());
  auto w = room.All(obj::o_plodkin);
  for (CInstance* i : w) {
    i->hspeed = 0;
    GameRoom::SetVar(i, slot::_xscale, -1);
  }
  GameRoom::SetVar(w[1], slot::noflip, 1);
  room.Step(5);
  EXPECT_FLOAT_EQ(w[0]->x, 100);
  EXPECT_EQ(GameRoom::Var(w[0], slot::_xscale), -1) << "facing changes only while it moves";
  w[1]->hspeed = 1;
  room.Step(5);
  EXPECT_EQ(GameRoom::Var(w[1], slot::_xscale), -1) << "noflip keeps the facing";
  EXPECT_FLOAT_EQ(w[1]->x, 305);
}

TEST(Walkers, FallOffALedgeAndLandWithOnePuff) {
  Layout l;
  l.Floor(0, 127, 100).Floor(0, 624, 300).Add(100, 84, "o_plodkin");
  GameRoom room(l.text, Small());
  ASSERT_TRUE(room.Started());
  CInstance* w = room.First(obj::o_plodkin);
  // The box's left edge (x - 12) leaves the ledge's last block (112..127)
  // at x 140: the next Step finds no footing.
  double maxFall = 0;
  bool sawGravity = false;
  for (int i = 0; i < 120 && !(w->y == 284 && w->gravity == 0 && sawGravity); ++i) {
    room.Step(1);
    maxFall = std::max(maxFall, double(w->vspeed));
    if (w->gravity == 0.5f) sawGravity = true;
  }
  EXPECT_TRUE(sawGravity);
  EXPECT_LE(maxFall, 8 + 0.5) << "the Step holds the fall to 8 before gravity";
  EXPECT_FLOAT_EQ(w->y, 284) << "landed: its box ends one pixel above the floor";
  EXPECT_EQ(w->gravity, 0);
  EXPECT_EQ(w->vspeed, 0);
  EXPECT_EQ(Puffs(room, spr::s_landsmoke), 1);
  CInstance* puff = room.All(obj::o_explosion).front();
  EXPECT_FLOAT_EQ(puff->y, 300) << "the puff stands on the floor";
  const float x = w->x;
  room.Step(4);
  EXPECT_FLOAT_EQ(w->x, x + 4) << "it walks on at its own speed";
  EXPECT_EQ(Puffs(room, spr::s_landsmoke), 1);
}

TEST(Walkers, WaterSplashesHalvesTheSpeedAndSlowsTheFall) {
  Layout l;
  l.Add(0, 200, "t_water").Floor(0, 624, 400).Add(100, 100, "o_plodkin");
  GameRoom room(l.text, Small());
  ASSERT_TRUE(room.Started());
  CInstance* w = room.First(obj::o_plodkin);
  int steps = 0;
  while (GameRoom::Var(w, slot::in_water) == 0 && steps < 100) {
    room.Step(1);
    ++steps;
  }
  ASSERT_EQ(GameRoom::Var(w, slot::in_water), 1);
  EXPECT_GT(w->y, 192);
  EXPECT_EQ(room.Count(obj::o_splash), 1);
  EXPECT_NEAR(w->hspeed, 0.5, 1e-5);
  // Sinking: never more than 2 pixels a step below the band.
  for (int i = 0; i < 30; ++i) {
    const float y = w->y;
    room.Step(1);
    if (w->y > 192 + 2) {
      EXPECT_LE(w->y - y, 2.5) << i;
    }
  }
  // The entry's splash has run its course (26 steps); sinking makes no other.
  EXPECT_EQ(room.Count(obj::o_splash), 0);

  // Between 8 and 16 pixels above the surface the state holds; higher up it
  // leaves the water with a splash at the surface and its own speed back,
  // in the direction it walks now.
  w->hspeed = -0.5;
  Set(w, bvar::y, 190);
  w->gravity = 0;
  w->vspeed = 0;
  room.Step(1);
  EXPECT_EQ(GameRoom::Var(w, slot::in_water), 1);
  Set(w, bvar::y, 183);
  room.Step(1);
  EXPECT_EQ(GameRoom::Var(w, slot::in_water), 0);
  EXPECT_NEAR(w->hspeed, -1, 1e-5);
  ASSERT_EQ(room.Count(obj::o_splash), 1);
  EXPECT_FLOAT_EQ(room.All(obj::o_splash)[0]->ystart, 200) << "made at the surface";
  EXPECT_EQ(room.All(obj::o_splash)[0]->depth, w->depth - 1);
}

TEST(Walkers, AWalkerMadeInsideAWallWalksThroughWallsUntilItIsOut) {
  Layout l;
  l.Floor(0, 624, 200);
  for (int x = 96; x < 160; x += 16) l.Add(x, 176, "o_solid");  // a wall 96..159, 176..191
  l.Add(100, 184, "o_plodkin");
  GameRoom room(l.text, Small());
  ASSERT_TRUE(room.Started());
  CInstance* w = room.First(obj::o_plodkin);
  EXPECT_EQ(GameRoom::Var(w, slot::insolid), 1);
  room.Step(30);
  EXPECT_EQ(w->hspeed, 1) << "walls do not turn it while inside";
  room.Step(60);
  EXPECT_EQ(GameRoom::Var(w, slot::insolid), 0);
  EXPECT_GT(w->x, 159 + 12);
  EXPECT_EQ(w->hspeed, 1);
}

TEST(Walkers, StandingOnAnotherWalkerKeepsBeingPushedUp) {
  Layout l;
  l.Floor(0, 624, 200).Add(300, 184, "o_brambit").Add(300, 157, "o_plodkin");
  GameRoom room(l.text, Small());
  ASSERT_TRUE(room.Started());
  CInstance* below = room.First(obj::o_brambit);
  CInstance* above = room.First(obj::o_plodkin);
  below->hspeed = 0;
  above->hspeed = 0;
  for (int i = 0; i < 40; ++i) {
    room.Step(1);
    EXPECT_LE(above->y, 158) << "never rests on the other walker, step " << i;
  }
}

TEST(Walkers, TheDeathSequenceStopsTheAnimationAtOnceAndTheWalkNextStep) {
  Layout l;
  l.Floor(0, 624, 200).Add(300, 184, "o_plodkin");
  GameRoom room(l.text, Small());
  ASSERT_TRUE(room.Started());
  CInstance* w = room.First(obj::o_plodkin);
  room.Step(3);
  Make(0, 0, Object("t_dead"));
  room.Step(1);
  EXPECT_EQ(GameRoom::Var(w, slot::F), 1);
  EXPECT_EQ(w->image_speed, 0);
  EXPECT_FLOAT_EQ(w->x, 304) << "this step's walk still happens";
  const float frame = w->image_index;
  room.Step(10);
  EXPECT_FLOAT_EQ(w->x, 304);
  EXPECT_EQ(w->hspeed, 0);
  EXPECT_FLOAT_EQ(w->image_index, frame);
}

TEST(Walkers, AWalkerLeavingTheRoomBelowIsRemovedWhenMoreThan16PixelsDown) {
  Layout l;
  l.Add(300, 489, "o_plodkin").Add(100, 300, "o_plodkin");
  GameRoom room(l.text, Small(640, 480));
  ASSERT_TRUE(room.Started());
  auto w = room.All(obj::o_plodkin);
  // Falling at 8.5 it leaves the room (its box's top past 480) at y 497.5.
  Set(w[0], bvar::vspeed, 8);
  room.Step(1);
  EXPECT_FALSE(GameRoom::Live(w[0]));
  EXPECT_TRUE(GameRoom::Live(w[1]));
}

}  // namespace
