// The other enemies in small rooms: the flyer, the cannon and its bullets,
// the spawners and the remover, the circling hazard and the plants.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game_functions.h"
#include "object/fast_paths.h"
#include "os/window.h"
#include "tests/game/enemy_room.h"

using namespace game;
using namespace enemy_test;

namespace {

// Builds one room-file line "instance x y object id" ending in a newline, so several calls can be
// concatenated into one room description; each test gives every instance its own id.
std::string Line(int x, int y, const std::string& object, int id) {
  return "instance " + std::to_string(x) + " " + std::to_string(y) + " " + object + " " + std::to_string(id) + "\n";
}

// ---- the flyer ----

TEST(Flyer, FliesThroughEverythingAndTurnsOnlyAtMarkersTheLastOneWinning) {
  // The first flyer starts with a solid just ahead of it, and the second has an o_up and an o_left
  // marker both close in front of it.
  std::string l = Line(100, 100, "o_plodkin_fly", 900001) + Line(120, 96, "o_solid", 900002);
  l += Line(300, 300, "o_plodkin_fly", 900003) + Line(320, 290, "o_up", 900004) + Line(320, 305, "o_left", 900005);
  l += Line(600, 50, "o_plodkin_fly", 900006);
  l += Line(500, 200, "o_plodkin_fly", 900007);
  GameRoom room(l, Small());
  ASSERT_TRUE(room.Started());
  // The tests take f[0]..f[3] to be in the order their lines are listed: the flyers at x 100, 300,
  // 600 and 500.
  auto f = room.All(obj::o_plodkin_fly);
  ASSERT_EQ(f.size(), 4u);
  // An untouched flyer keeps the default of speed 1 heading right (direction 0).
  EXPECT_EQ(f[0]->speed, 1);
  EXPECT_EQ(f[0]->direction, 0);
  Set(f[1], bvar::speed, 2);
  Set(f[2], bvar::speed, 4);
  GameRoom::SetVar(f[3], slot::_xscale, -1);
  Set(f[3], bvar::direction, 270);
  // Five steps: the first flyer moves 5 × 1 to x 105, and the second 5 × 2 to x 310.
  room.Step(5);
  EXPECT_FLOAT_EQ(f[0]->x, 105);
  EXPECT_FLOAT_EQ(f[0]->y, 100);
  // Box right edge x + 11 reaches the markers (320) from x 309: seen at 310.
  EXPECT_FLOAT_EQ(f[1]->x, 310);
  // The turn and the move share a step: the flyer turns at x 310 and then moves 2 pixels left to
  // 308, now facing left.
  room.Step(1);
  EXPECT_EQ(f[1]->direction, 180) << "o_left is tested after o_up";
  EXPECT_FLOAT_EQ(f[1]->x, 308);
  EXPECT_EQ(GameRoom::Var(f[1], slot::_xscale), -1);
  // After 20 steps in all, the third flyer at speed 4 has gone 600 + 20 × 4 = 680, past the
  // 640-wide room's edge, and is still live.
  room.Step(14);
  EXPECT_FLOAT_EQ(f[2]->x, 680) << "out of the room it flies on";
  EXPECT_TRUE(GameRoom::Live(f[2]));
  // Straight down it keeps the facing it had.
  EXPECT_EQ(f[3]->direction, 270);
  EXPECT_EQ(GameRoom::Var(f[3], slot::_xscale), -1);
  EXPECT_FLOAT_EQ(f[0]->image_speed, 0.3f);
}

TEST(Flyer, WaterHalvesItsSpeedOnceAndRisingOutDoublesIt) {
  // The water starts at y 200, and the flyer starts 50 pixels above it heading down at speed 2.
  GameRoom room(Line(0, 200, "t_water", 900001) + Line(100, 150, "o_plodkin_fly", 900002), Small());
  ASSERT_TRUE(room.Started());
  CInstance* f = room.First(obj::o_plodkin_fly);
  Set(f, bvar::speed, 2);
  Set(f, bvar::direction, 270);
  room.Step(40);
  EXPECT_EQ(GameRoom::Var(f, slot::in_water), 1);
  // Entering the water halves the speed from 2 to 1 only once, however long it stays in the water.
  EXPECT_NEAR(f->speed, 1, 1e-5);
  EXPECT_EQ(room.Count(obj::o_splash), 1);
  Set(f, bvar::direction, 90);
  int steps = 0;
  while (GameRoom::Var(f, slot::in_water) == 1 && steps++ < 100) room.Step(1);
  // The flyer's bottom (y + 16) is back at the surface, within a pixel.
  EXPECT_LT(f->y + 16, 200 + 1);
  EXPECT_NEAR(f->speed, 2, 1e-5);
  // The entry's splash may have run its course by now: the newest one is
  // the surface's.
  ASSERT_GE(room.Count(obj::o_splash), 1);
  CInstance* surface = room.All(obj::o_splash).back();
  EXPECT_FLOAT_EQ(surface->ystart, 200) << "made at the surface";
  // The surface splash is made one depth below the flyer's own depth.
  EXPECT_EQ(surface->depth, f->depth - 1);
}

TEST(Flyer, TheDeathSequenceFreezesItFromTheNextStep) {
  GameRoom room(Line(100, 100, "o_plodkin_fly", 900001), Small());
  ASSERT_TRUE(room.Started());
  CInstance* f = room.First(obj::o_plodkin_fly);
  room.Step(2);
  // Making a t_dead instance starts the death sequence.
  Make(0, 0, Object("t_dead"));
  room.Step(1);
  // The flyer still moves in the step that sees the death, from x 102 to 103. From then on it
  // stays frozen with its animation stopped.
  EXPECT_FLOAT_EQ(f->x, 103);
  EXPECT_EQ(f->image_speed, 0);
  room.Step(5);
  EXPECT_FLOAT_EQ(f->x, 103);
  EXPECT_EQ(f->speed, 0);
}

// ---- the cannon and its bullets ----

int32_t Bullets(const GameRoom& room) { return room.Count(obj::o_bullet); }

TEST(Cannon, FiresEvery180StepsTowardsThePlayerWithADriftingPuff) {
  // A wide room seen through a view from x 320 to 960.
  GameRoom::Options wide = Small(1280, 480);
  // The view line shows x 320 to 960 of a room 1280 wide, so both the player at 400 and the cannon
  // at 640 are in view.
  wide.roomLines = "view 0 320 0 640 480 0 0 640 480\n";
  GameRoom room(Line(400, 200, "t_player", 900001) + Line(640, 200, "o_bullet_shooter", 900002), wide);
  ASSERT_TRUE(room.Started());
  room.Step(179);
  EXPECT_EQ(Bullets(room), 0);
  // The 180th step fires. The bullet heads left (direction 180) because the player is to the
  // cannon's left, and the puff drifts the same way at hspeed -1.
  room.Step(1);
  ASSERT_EQ(Bullets(room), 1);
  CInstance* b = room.First(obj::o_bullet);
  EXPECT_EQ(b->speed, 3);
  EXPECT_EQ(b->direction, 180);
  EXPECT_EQ(b->xstart, 640);
  std::vector<CInstance*> puffs = room.All(obj::o_explosion);
  ASSERT_EQ(puffs.size(), 1u);
  EXPECT_EQ(puffs[0]->sprite_index, spr::s_poof);
  EXPECT_EQ(puffs[0]->hspeed, -1);
  // Behind the scenery for its first ten moves (the first came in the step
  // that fired it), in front from the eleventh.
  EXPECT_EQ(b->depth, 2000000);
  // Ten moves at 3 pixels take the bullet from 640 to 610, and it is still behind the scenery.
  room.Step(9);
  EXPECT_FLOAT_EQ(b->x, 610);
  EXPECT_EQ(b->depth, 2000000);
  // On the eleventh move the bullet's depth changes to -2 and it faces left with xscale -1.
  room.Step(1);
  EXPECT_EQ(b->depth, -2);
  EXPECT_EQ(GameRoom::Var(b, slot::_xscale), -1);
  // 80 pixels left of the view it is gone: x 640 - 3n <= 240.
  room.Step(123);
  EXPECT_TRUE(GameRoom::Live(b));
  room.Step(1);
  EXPECT_FALSE(GameRoom::Live(b));
  // The steps so far are 180 + 9 + 1 + 123 + 1 + 45 = 359, so the next step is the 360th, when the
  // second shot comes.
  room.Step(45);
  EXPECT_EQ(Bullets(room), 0);
  room.Step(1);
  EXPECT_EQ(Bullets(room), 1) << "the next shot, 180 steps after the first";
}

TEST(Cannon, HoldsItsFireWhileThePlayerStandsWithin32PixelsAndLooksAgainEvery2Steps) {
  // The player stands exactly 32 pixels right of the cannon, which is close enough to hold its
  // fire.
  GameRoom room(Line(352, 200, "t_player", 900001) + Line(320, 200, "o_bullet_shooter", 900002), Small());
  ASSERT_TRUE(room.Started());
  room.Step(184);
  EXPECT_EQ(Bullets(room), 0);
  // Half a pixel farther, 32.5, is beyond the hold. The cannon only looks on even steps, though,
  // so the shot waits for step 186.
  Set(room.First(Object("t_player")), bvar::x, 352.5);
  room.Step(1);
  EXPECT_EQ(Bullets(room), 0) << "polls at 182, 184, 186";
  room.Step(1);
  ASSERT_EQ(Bullets(room), 1);
  // Here the shot goes right (direction 0) and the puff drifts right at hspeed 1.
  EXPECT_EQ(room.First(obj::o_bullet)->direction, 0);
  EXPECT_EQ(room.All(obj::o_explosion).front()->hspeed, 1);
}

TEST(Cannon, OutOfViewItDoesNotFire) {
  const struct {
    int x;
    bool fires;
  } cases[] = {{-48, false}, {-47, true}, {688, false}, {687, true}};
  for (const auto& c : cases) {
    GameRoom room(Line(320, 200, "t_player", 900001) + Line(c.x, 200, "o_bullet_shooter", 900002), Small());
    ASSERT_TRUE(room.Started());
    room.Step(180);
    // (A bullet fired out of the room is gone at once; its puff stays.)
    EXPECT_EQ(Puffs(room, spr::s_poof), c.fires ? 1 : 0) << c.x;
  }
}

TEST(Cannon, TheDeathSequenceStopsEveryBulletWhereItIs) {
  GameRoom room(Line(100, 200, "t_player", 900001) + Line(320, 200, "o_bullet_shooter", 900002), Small());
  ASSERT_TRUE(room.Started());
  room.Step(185);
  CInstance* b = room.First(obj::o_bullet);
  ASSERT_NE(b, nullptr);
  Make(0, 0, Object("t_dead"));
  // The position is taken before the step. Unlike the flyer, the bullet does not move even in the
  // step that sees the death.
  const float x = b->x;
  room.Step(3);
  EXPECT_FLOAT_EQ(b->x, x);
  EXPECT_EQ(b->speed, 0);
}

// ---- spawners and the remover ----

TEST(Spawners, TheFirstSpawnComesAfter60StepsWhateverTheTimingThenEveryTiming) {
  std::string l;
  // The floor is forty 16-pixel solids spanning x 0 to 624, each with a distinct id (900100 + x).
  for (int x = 0; x < 640; x += 16) l += Line(x, 200, "o_solid", 900100 + x);
  l += Line(500, 184, "o_plodkinmaker", 900001) + Line(300, -20, "o_flyplodkin_maker", 900002);
  GameRoom room(l, Small());
  ASSERT_TRUE(room.Started());
  CInstance* walkers = room.First(obj::o_plodkinmaker);
  CInstance* flyers = room.First(obj::o_flyplodkin_maker);
  // As the rooms' creation code does, after Create.
  GameRoom::SetVar(walkers, slot::timing, 120);
  GameRoom::SetVar(flyers, slot::mydirection, 270);
  GameRoom::SetVar(flyers, slot::myspeed, 0.5);
  room.Step(59);
  EXPECT_EQ(room.Count(obj::o_plodkin), 0);
  room.Step(1);
  ASSERT_EQ(room.Count(obj::o_plodkin), 1);
  ASSERT_EQ(room.Count(obj::o_plodkin_fly), 1);
  CInstance* w = room.First(obj::o_plodkin);
  EXPECT_EQ(w->depth, 1000009);
  EXPECT_EQ(w->hspeed, -2);
  EXPECT_EQ(GameRoom::Var(w, slot::orig_speed), -2);
  // xxx holds the id of the walker just made.
  EXPECT_EQ(GameRoom::Var(walkers, slot::xxx), w->id);
  CInstance* f = room.First(obj::o_plodkin_fly);
  EXPECT_EQ(f->depth, 1000009);
  EXPECT_EQ(f->speed, 0.5);
  EXPECT_EQ(f->direction, 270);
  // Changing myenemy switches what the spawner makes next. The next walker spawn is due at 60 +
  // 120 = 180 steps.
  GameRoom::SetVar(walkers, slot::myenemy, obj::o_brambit);
  // At step 179 there is no brambit yet, while the flyer spawner, on 60 steps, has already made
  // its second flyer at step 120.
  room.Step(119);
  EXPECT_EQ(room.Count(obj::o_brambit), 0);
  EXPECT_EQ(room.Count(obj::o_plodkin_fly), 2) << "the flyers keep their 60 steps";
  room.Step(1);
  EXPECT_EQ(room.Count(obj::o_brambit), 1);
}

TEST(Spawners, UnderWaterTheyGiveTheirEnemiesTheWaterAndTheDeathSequenceStopsThem) {
  // The water's surface is at y 150, so the maker at y 200 is in the water and the one at 100 is
  // not.
  GameRoom room(Line(0, 150, "t_water", 900001) + Line(300, 200, "o_flyplodkin_maker", 900002) +
                    Line(400, 100, "o_flyplodkin_maker", 900003),
                Small());
  ASSERT_TRUE(room.Started());
  auto makers = room.All(obj::o_flyplodkin_maker);
  EXPECT_EQ(GameRoom::Var(makers[0], slot::in_water), 1);
  EXPECT_EQ(GameRoom::Var(makers[1], slot::in_water), 0);
  room.Step(60);
  ASSERT_EQ(room.Count(obj::o_plodkin_fly), 2);
  // The tests take the first flyer to be the in-water maker's. It carries in_water = 1 and heads
  // left (direction 180).
  EXPECT_EQ(GameRoom::Var(room.All(obj::o_plodkin_fly)[0], slot::in_water), 1);
  EXPECT_EQ(room.All(obj::o_plodkin_fly)[0]->direction, 180);
  Make(0, 0, Object("t_dead"));
  room.Step(200);
  // Two hundred steps after the death, there are still only the two flyers made at step 60.
  EXPECT_EQ(room.Count(obj::o_plodkin_fly), 2);
}

TEST(Spawners, TheRemoverTakesFlyersSilentlyAndLetsWalkersPass) {
  // The flyer starts 60 pixels right of the remover and flies left into it. The walker stands on
  // two solids, overlapping the remover's area, with its hspeed zeroed so it stays there.
  GameRoom room(Line(200, 90, "o_flyplodkin_remover", 900001) + Line(260, 100, "o_plodkin_fly", 900002) +
                    Line(200, 116, "o_solid", 900003) + Line(216, 116, "o_solid", 900004) +
                    Line(210, 100, "o_plodkin", 900005),
                Small());
  ASSERT_TRUE(room.Started());
  CInstance* f = room.First(obj::o_plodkin_fly);
  Set(f, bvar::direction, 180);
  Set(room.First(obj::o_plodkin), bvar::hspeed, 0);
  room.Step(70);
  EXPECT_EQ(room.Count(obj::o_plodkin_fly), 0);
  // No explosion is made, so the flyer is removed without a puff.
  EXPECT_EQ(room.Count(obj::o_explosion), 0);
  EXPECT_EQ(room.Count(obj::o_plodkin), 1);
}

TEST(Spawners, TheDebugSpawnerMakesAWalkerAtTheMouseOnlyInDebugMode) {
  GameRoom room(Line(0, 0, "o_test_enemy", 900001), Small());
  ASSERT_TRUE(room.Started());
  auto click = [&](int x, int y) {
    // Each mouse message packs x into the low 16 bits of the parameter and y into the next 16.
    room.harness.Post(os::WM_MOUSEMOVE, 0, int64_t(x) | (int64_t(y) << 16));
    room.harness.Post(os::WM_LBUTTONDOWN, 0, int64_t(x) | (int64_t(y) << 16));
    // One click takes two steps: the move and the press in one step, the release in the next.
    room.Step(1);
    room.harness.Post(os::WM_LBUTTONUP, 0, int64_t(x) | (int64_t(y) << 16));
    room.Step(1);
  };
  GameRoom::SetGlobal(gslot::DEBUG, 0);
  click(100, 120);
  // With DEBUG at 0 the click makes no enemy.
  EXPECT_EQ(room.Count(obj::p_enemy, true), 0);
  GameRoom::SetGlobal(gslot::DEBUG, 1);
  for (int i = 0; i < 6; ++i) click(100 + 40 * i, 120);
  auto made = room.All(obj::p_enemy, true);
  ASSERT_EQ(made.size(), 6u);
  CInstance* tool = room.First(obj::o_test_enemy);
  // The sixth enemy starts at the tool's mouse position, and ene holds the object index of the
  // enemy just made.
  EXPECT_EQ(made[5]->xstart, Get(tool, bvar::mouse_x));
  EXPECT_EQ(made[5]->ystart, Get(tool, bvar::mouse_y));
  EXPECT_EQ(GameRoom::Var(room.First(obj::o_test_enemy), slot::ene), made[5]->object_index);
}

// ---- the circling hazard ----

TEST(CirclingHazard, CirclesItsPlaceFromTheFirstStepAndFreezesWithThePlayer) {
  GameRoom room(Line(300, 200, "o_nuclear_waffle", 900001) + Line(300, 200, "o_nuclear_waffle", 900002), Small());
  ASSERT_TRUE(room.Started());
  auto h = room.All(obj::o_nuclear_waffle);
  // Like a room's creation code: the second turns the other way on a
  // larger circle, from the left.
  GameRoom::SetVar(h[1], slot::radius, 64);
  GameRoom::SetVar(h[1], slot::turn_speed, -2);
  GameRoom::SetVar(h[1], slot::angle, 180);
  room.Step(1);
  // One step gives angle 1, so the position is (300 + 32 cos 1°, 200 − 32 sin 1°). y is subtracted
  // because y grows downward.
  const double a1 = 1 * 3.14159265358979 / 180;
  EXPECT_NEAR(h[0]->x, 300 + 32 * std::cos(a1), 1e-4);
  EXPECT_NEAR(h[0]->y, 200 - 32 * std::sin(a1), 1e-4);
  // After 90 steps the first hazard is at angle 90, the top of its circle (300, 168). The second
  // has gone 180 − 2 × 90 = 0 degrees, which puts it at (364, 200).
  room.Step(89);
  EXPECT_FLOAT_EQ(h[0]->x, 300) << "cos of 90 degrees is flushed to 0";
  EXPECT_FLOAT_EQ(h[0]->y, 168);
  EXPECT_FLOAT_EQ(h[1]->x, 364) << "180 - 180 degrees";
  EXPECT_FLOAT_EQ(h[1]->y, 200);
  EXPECT_EQ(GameRoom::Var(h[1], slot::angle), 0);
  Make(0, 0, Object("t_dead"));
  room.Step(1);
  // Unlike the flyer, the hazard does not advance in the step that sees the death: its angle stays
  // at 90.
  EXPECT_EQ(GameRoom::Var(h[0], slot::angle), 90) << "it stops in the step it sees the death";
  EXPECT_EQ(h[0]->image_speed, 0);
  room.Step(5);
  EXPECT_FLOAT_EQ(h[0]->y, 168);
}

// Holds the arguments of one drawSpriteExt call, so the draw test can check them.
struct Drawn {
  int32_t sprite, frame;
  float x, y, xscale, yscale, angle;
  int32_t colour;
  float alpha;
};
// The captureless hook lambdas below record into these globals.
std::vector<Drawn> g_drawn;
std::vector<CInstance*> g_selfDrawn;

TEST(CirclingHazard, DrawsAHalfTransparentCopyFourStepsBehindAndAFrameBefore) {
  GameRoom room(Line(300, 200, "o_nuclear_waffle", 900001), Small());
  ASSERT_TRUE(room.Started());
  CInstance* h = room.First(obj::o_nuclear_waffle);
  GameRoom::SetVar(h, slot::turn_speed, 2);
  // Ten steps at 2 degrees per step leave the hazard at angle 20.
  room.Step(10);  // angle 20
  // The hooks are restored before any ASSERT, so a failed assertion cannot leave the global draw
  // paths replaced for other tests.
  FastPaths saved = g_FastPaths;
  g_drawn.clear();
  g_selfDrawn.clear();
  g_FastPaths.drawSpriteExt = [](CInstance*, int32_t s, int32_t f, float x, float y, float xs, float ys, float a,
                                 int32_t c, float al) { g_drawn.push_back({s, f, x, y, xs, ys, a, c, al}); };
  g_FastPaths.drawSelf = [](CInstance* i) { g_selfDrawn.push_back(i); };
  const struct {
    float index;
    int32_t frame;
  } frames[] = {{2.7f, 1}, {1.0f, 0}, {0.35f, 3}};
  for (const auto& c : frames) {
    h->image_index = c.index;
    // Each call to the Draw event draws the copy first and then the hazard itself.
    mvl_Object_o_nuclear_waffle_Draw_0(h, h);
  }
  g_FastPaths = saved;
  ASSERT_EQ(g_drawn.size(), 3u);
  ASSERT_EQ(g_selfDrawn.size(), 3u);
  // Four steps back at 2 degrees per step puts the copy at 20 − 8 = 12 degrees.
  const double a = 12 * 3.14159265358979 / 180;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_drawn[i].frame, frames[i].frame);
    EXPECT_NEAR(g_drawn[i].x, 300 + 32 * std::cos(a), 1e-3) << "8 degrees behind";
    EXPECT_NEAR(g_drawn[i].y, 200 - 32 * std::sin(a), 1e-3);
    EXPECT_EQ(g_drawn[i].angle, 1);
    EXPECT_EQ(g_drawn[i].colour, 0xFFFFFF);
    EXPECT_FLOAT_EQ(g_drawn[i].alpha, 0.5f);
    EXPECT_EQ(g_selfDrawn[i], h) << "the hazard itself over its copy";
  }
}

TEST(CirclingHazard, HurtsOnContactAndShrugsOffTheSwordAndTheTailSpin) {
  GameRoom room(Line(300, 200, "o_nuclear_waffle", 900001), Small());
  ASSERT_TRUE(room.Started());
  CInstance* h = room.First(obj::o_nuclear_waffle);
  // With turn_speed 0 and the angle at 0, one step puts the hazard at (332, 200), where the slash,
  // tail spin and player are then made.
  GameRoom::SetVar(h, slot::turn_speed, 0);
  room.Step(1);  // at (332, 200)
  Make(332, 200, Object("t_slash"));
  Make(332, 200, Object("t_tailspin"));
  CInstance* p = Make(332, 200, Object("t_player"));
  room.Step(1);
  EXPECT_TRUE(GameRoom::Live(h));
  EXPECT_EQ(room.Count(Object("t_slash")), 1);
  EXPECT_EQ(room.Count(obj::o_enemy_kicked), 0);
  // The player takes one point of damage, while the slash survives and no kicked body appears.
  EXPECT_EQ(GameRoom::Var(p, slot::damage), 1);
}

// ---- the plants ----

TEST(Plants, ComeOutWaitGoInAndWaitInAFixedCycle) {
  GameRoom room(Line(300, 200, "o_plant", 900001) + Line(400, 100, "o_plant_down", 900002), Small());
  ASSERT_TRUE(room.Started());
  CInstance* up = room.First(obj::o_plant);
  CInstance* down = room.First(obj::o_plant_down);
  EXPECT_EQ(up->depth, 10000000);
  // The plant waits 60 steps and then comes out, moving 2 pixels per step, up for o_plant and down
  // for the hanging o_plant_down.
  room.Step(59);
  EXPECT_EQ(GameRoom::Var(up, slot::out), 0);
  EXPECT_FLOAT_EQ(up->y, 200);
  room.Step(1);
  EXPECT_EQ(GameRoom::Var(up, slot::out), 1);
  EXPECT_FLOAT_EQ(up->y, 198);
  EXPECT_FLOAT_EQ(down->y, 102);
  // Moves in steps 60 to 84: 25 moves × 2 = 50 pixels, two past the 48-pixel rise. In the next
  // step the plant steps back by 2 and out becomes 2.
  room.Step(24);  // step 84: 25 moves
  EXPECT_FLOAT_EQ(up->y, 150) << "drawn once 2 pixels beyond its end";
  EXPECT_FLOAT_EQ(down->y, 150);
  room.Step(1);
  EXPECT_FLOAT_EQ(up->y, 152);
  EXPECT_FLOAT_EQ(down->y, 148);
  EXPECT_EQ(GameRoom::Var(up, slot::out), 2);
  // The plant then waits 120 steps. At step 205 it starts back in (out 3), moving 2 pixels per
  // step.
  room.Step(119);  // step 204
  EXPECT_EQ(GameRoom::Var(up, slot::out), 2);
  room.Step(1);
  EXPECT_EQ(GameRoom::Var(up, slot::out), 3);
  EXPECT_FLOAT_EQ(up->y, 154);
  // By step 229 it is at 154 + 24 × 2 = 202. Step 230 puts it back at 200 with out 0, and the next
  // rise comes 120 steps later, at step 350.
  room.Step(24);  // step 229
  EXPECT_FLOAT_EQ(up->y, 202);
  room.Step(1);
  EXPECT_FLOAT_EQ(up->y, 200);
  EXPECT_FLOAT_EQ(down->y, 100);
  EXPECT_EQ(GameRoom::Var(up, slot::out), 0);
  room.Step(119);
  EXPECT_EQ(GameRoom::Var(up, slot::out), 0);
  room.Step(1);  // step 350
  EXPECT_EQ(GameRoom::Var(up, slot::out), 1);
}

TEST(Plants, StayInWhileThePlayerStandsWithin32PixelsAtTheEndOfTheWait) {
  const struct {
    double playerX;
    bool holds;
  } cases[] = {{300 - 31.9, true}, {300 + 31.9, true}, {300 - 32, false}, {332, false}};
  for (const auto& c : cases) {
    GameRoom room(Line(0, 0, "t_player", 900001) + Line(300, 200, "o_plant", 900002), Small());
    ASSERT_TRUE(room.Started());
    CInstance* player = room.First(Object("t_player"));
    // Only x is set. The player's y stays 0, 200 above the plant, so in this test the hold depends
    // on x alone.
    Set(player, bvar::x, c.playerX);
    CInstance* plant = room.First(obj::o_plant);
    room.Step(70);
    // At step 70 the 60-step wait is over. A plant that is still in (out 0) was held.
    EXPECT_EQ(GameRoom::Var(plant, slot::out), c.holds ? 0 : 1) << c.playerX;
    if (!c.holds) continue;
    Set(player, bvar::x, 100);
    // A held plant checks again every step, so it comes out in the first step after the player
    // leaves.
    room.Step(1);
    EXPECT_EQ(GameRoom::Var(plant, slot::out), 1) << "it looked again in this step";
  }
}

TEST(Plants, TheSwordSendsTheHeadFlyingTheTailSpinLeavesAPuffAndBothHurtNothingElse) {
  GameRoom room(Line(300, 200, "o_plant", 900001) + Line(400, 100, "o_plant_down", 900002) +
                    Line(500, 200, "o_plant", 900003),
                Small());
  ASSERT_TRUE(room.Started());
  // The two slashes overlap the standing and hanging plants, and the tail spin overlaps the third
  // plant.
  Make(290, 224, Object("t_slash"));
  Make(410, 76, Object("t_slash"));
  Make(500, 224, Object("t_tailspin"));
  room.Step(1);
  EXPECT_EQ(room.Count(obj::o_plant), 0);
  EXPECT_EQ(room.Count(obj::o_plant_down), 0);
  auto heads = room.All(obj::o_enemy_kicked);
  ASSERT_EQ(heads.size(), 2u);
  // Each head starts 16 pixels below its plant's y: 200 + 16 and 100 + 16.
  EXPECT_FLOAT_EQ(heads[0]->y, 216);
  EXPECT_FLOAT_EQ(heads[1]->y, 116) << "16 below the hanging plant's bottom, not flipped";
  for (CInstance* head : heads) {
    EXPECT_EQ(head->sprite_index, spr::s_plant_head);
    EXPECT_EQ(head->image_yscale, 1);
    EXPECT_EQ(head->vspeed, -5);
    EXPECT_EQ(GameRoom::Var(head, slot::swordkill), 1);
  }
  // Each head flies away from its slash: the slash left of the first plant sends its head right
  // (+4), and the slash right of the hanging plant sends its head left (−4).
  EXPECT_EQ(heads[0]->hspeed, 4);
  EXPECT_EQ(heads[1]->hspeed, -4);
  EXPECT_EQ(Puffs(room, spr::s_sword_slash), 2);
}

TEST(Plants, HurtOnContactAndFreezeAfterThePlayersDeath) {
  GameRoom room(Line(300, 200, "o_plant", 900001), Small());
  ASSERT_TRUE(room.Started());
  CInstance* plant = room.First(obj::o_plant);
  // After 70 steps the plant is partway out, so its y is changing.
  room.Step(70);
  Make(0, 0, Object("t_dead"));
  room.Step(1);
  const float y = plant->y;
  room.Step(5);
  // The plant makes one more move in the step that sees the death, then holds still.
  EXPECT_FLOAT_EQ(plant->y, y) << "still from the step after the one that saw the death";
  EXPECT_EQ(plant->image_speed, 0);
  CInstance* p = Make(300, plant->y + 20, Object("t_player"));
  room.Step(1);
  // A player made touching the frozen plant still takes one point of damage.
  EXPECT_EQ(GameRoom::Var(p, slot::damage), 1);
}

}  // namespace
