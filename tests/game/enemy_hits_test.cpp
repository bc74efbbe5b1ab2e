// Hits on the enemies and by them: the stomp against a hit against the
// walker's first steps, the block, tail-spin and sword defeats, and the
// defeated body's fall.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/enemy_room.h"

using namespace game;
using namespace enemy_test;

namespace {

// A floor under the enemies at y 200 and the player far away, standing
// still: the enemies start next to nothing.
std::string Floor(const std::string& enemies) {
  // The player starts at (600, 40), far to the right of and above every enemy these tests place at
  // x 300. It stays out of reach until PlacePlayer moves it.
  std::string s = "instance 600 40 t_player 900001\n";
  int id = 900100;
  // Floor blocks go every 16 pixels from x 0 to 624, which makes 640 / 16 = 40 solids with ids
  // 900100 to 900139. These ids never clash with the enemy ids 900002 and 900003.
  for (int x = 0; x < 640; x += 16) s += "instance " + std::to_string(x) + " 200 o_solid " + std::to_string(id++) + "\n";
  return s + enemies;
}

CInstance* Player(const GameRoom& room) { return room.First(Object("t_player")); }

// Puts the player at (x, y) with the given fall speed for the next step.
void PlacePlayer(const GameRoom& room, double x, double y, double vspeed, double jumpBonus = 0) {
  CInstance* p = Player(room);
  Set(p, bvar::x, x);
  Set(p, bvar::y, y);
  Set(p, bvar::vspeed, vspeed);
  GameRoom::SetVar(p, slot::jump_bonus, jumpBonus);
  GameRoom::SetVar(p, slot::_jump, -10);
  GameRoom::SetVar(p, slot::combo, 0);
  GameRoom::SetVar(p, slot::bounced, 0);
  GameRoom::SetVar(p, slot::damage, 0);
}

TEST(EnemyHits, AStompFromAboveAgainstAHitAgainstTheWalkersFirstSteps) {
  const struct {
    const char* what;
    const char* enemy;
    int age;           // steps before the touch
    double playerY;    // the player's y before the step that touches
    double vspeed;     // its fall in that step
    bool stomped;
    double damage;     // the player's damage after the touch
  } cases[] = {
      {"a stomp", "o_plodkin", 5, 160, 12, true, 0},
      {"a fall from just 16 pixels higher is a hit", "o_plodkin", 5, 174, 6, false, 1},
      {"a touch from the side", "o_plodkin", 5, 184, 0, false, 1},
      {"a stomp in the first 4 steps does nothing", "o_plodkin", 0, 160, 12, false, 0},
      {"a side touch in the first 4 steps does nothing", "o_plodkin", 2, 184, 0, false, 0},
      {"the spiked walker cannot be stomped", "o_brambit", 5, 160, 12, false, 1},
      {"and hurts from its first step", "o_brambit", 0, 184, 0, false, 1},
      {"the flyer has no first steps", "o_plodkin_fly", 0, 160, 12, true, 0},
      {"the flyer's side", "o_plodkin_fly", 0, 184, 0, false, 1},
      {"the bullet", "o_bullet", 0, 160, 12, true, 0},
  };
  // Each case builds a fresh room, so no enemy, puff or player state carries over from one case to
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRoom room(Floor(std::string("instance 300 184 ") + c.enemy + " 900002\n"), Small());
    ASSERT_TRUE(room.Started());
    // Finds which of the four kinds this case's room holds and falls through to o_bullet when none
    // of the first three is present. The id is kept because a stomped enemy is gone after the
    // step.
    const int32_t object = room.First(obj::o_plodkin) ? obj::o_plodkin : room.First(obj::o_brambit) ? obj::o_brambit
                           : room.First(obj::o_plodkin_fly) ? obj::o_plodkin_fly : obj::o_bullet;
    CInstance* enemy = room.First(object);
    // With no motion the enemy stays at x 300 through the aging steps, so the placement below
    // lines up with its box.
    Set(enemy, bvar::hspeed, 0);
    Set(enemy, bvar::speed, 0);
    // Ages 0 and 2 fall inside the walker's first 4 steps, where the cases expect a touch to do
    // nothing.
    room.Step(c.age);
    // The player's box reaches 10 pixels left of its x: from x 280 it
    // touches the enemy's box (x - 12) from the side.
    const double x = enemy->x - (c.playerY == 184 ? 20 : 0);
    // The player starts one fall above its target, so the step's motion brings it there. A stomp
    // case starts at 160 - 12 = 148 and lands on 160.
    PlacePlayer(room, x, c.playerY - c.vspeed, c.vspeed);
    room.Step(1);
    // A stomp removes the enemy and replaces it, with a kicked body for a walker or bullet, or
    // with a fresh walker for the flyer. Any other touch leaves the enemy where it was.
    EXPECT_EQ(room.Count(object), c.stomped ? 0 : 1);
    EXPECT_EQ(GameRoom::Var(Player(room), slot::damage), c.damage);
    EXPECT_EQ(GameRoom::Var(Player(room), slot::bounced), c.stomped ? 1 : 0);
    // Cases without a stomp end here, after the damage and bounce checks above.
    if (!c.stomped) continue;
    EXPECT_EQ(Player(room)->vspeed, -5) << "the low bounce";
    EXPECT_EQ(GameRoom::Var(Player(room), slot::combo), 1) << "the stomp chain's next kick";
    EXPECT_EQ(Puffs(room, spr::s_smack), 1);
    if (object == obj::o_plodkin_fly) {
      // The wings are clipped: a walker of its own, protected at first.
      ASSERT_EQ(room.Count(obj::o_plodkin), 1);
      EXPECT_EQ(room.Count(obj::o_enemy_kicked), 0);
      CInstance* walker = room.First(obj::o_plodkin);
      EXPECT_FLOAT_EQ(walker->x, 300);
      EXPECT_EQ(GameRoom::Var(walker, slot::nokill), 1);
      continue;
    }
    ASSERT_EQ(room.Count(obj::o_enemy_kicked), 1);
    CInstance* body = room.First(obj::o_enemy_kicked);
    // The bullet has its own defeat sprite. The walker and the flyer's wings both squish.
    EXPECT_EQ(body->sprite_index, object == obj::o_bullet ? spr::s_bullet_defeat : spr::s_plodkin_squish);
    EXPECT_FLOAT_EQ(body->x, 300);
    EXPECT_EQ(body->hspeed, 0) << "it drops straight down";
  }
}

// A jump bonus of 16 stands for a held jump. Compared with the plain stomp above, the bounce is
// -10 instead of -5, there are two smack puffs instead of one, and the body is thrown down at 8.
TEST(EnemyHits, AStompWithTheJumpHeldGivesAFullJumpAndThrowsTheBodyDown) {
  GameRoom room(Floor("instance 300 184 o_plodkin 900002\n"), Small());
  ASSERT_TRUE(room.Started());
  CInstance* walker = room.First(obj::o_plodkin);
  Set(walker, bvar::hspeed, 0);
  room.Step(5);
  PlacePlayer(room, 300, 160 - 12, 12, 16);
  room.Step(1);
  EXPECT_EQ(Player(room)->vspeed, -10);
  EXPECT_EQ(GameRoom::Var(Player(room), slot::combo), 1);
  EXPECT_EQ(Puffs(room, spr::s_smack), 2);
  CInstance* body = room.First(obj::o_enemy_kicked);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->vspeed, 8);
  room.Step(1);
  EXPECT_EQ(body->vspeed, 4.25) << "its own Step holds the fall to 4, then its gravity";
}

// The flyer is at y 120, and the player starts at 88 falling 12. The step brings the player to
// 100, above the flyer.
TEST(EnemyHits, AStompedFlyerWithTheJumpHeldDropsItsWalkerFast) {
  GameRoom room(Floor("instance 300 120 o_plodkin_fly 900002\n"), Small());
  ASSERT_TRUE(room.Started());
  CInstance* flyer = room.First(obj::o_plodkin_fly);
  Set(flyer, bvar::speed, 0);
  // The flyer is turned to face left so the test can check that the walker takes over that facing.
  GameRoom::SetVar(flyer, slot::_xscale, -1);
  PlacePlayer(room, 300, 100 - 12, 12, 16);
  room.Step(1);
  ASSERT_EQ(room.Count(obj::o_plodkin), 1);
  CInstance* walker = room.First(obj::o_plodkin);
  EXPECT_EQ(walker->vspeed, 8);
  EXPECT_EQ(walker->image_xscale, -1) << "the flyer's facing mirrors the walker's mask";
  EXPECT_EQ(walker->hspeed, 1) << "its own Create heads right, the player being level with it";
}

// A negative block speed means the block is rising. A walker is only knocked by a rising block,
// and a bullet only by a block moving down. A still block knocks neither.
TEST(EnemyHits, OnlyARisingBlockKnocksAWalkerAndOnlyASettlingOneABullet) {
  const struct {
    const char* enemy;
    double blockSpeed;
    bool knocked;
  } cases[] = {{"o_plodkin", -2, true}, {"o_plodkin", 2, false}, {"o_plodkin", 0, false},
               {"o_bullet", -2, false}, {"o_bullet", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.enemy) + " " + std::to_string(c.blockSpeed));
    GameRoom room(Floor(std::string("instance 300 184 ") + c.enemy + " 900002\n"), Small());
    ASSERT_TRUE(room.Started());
    // When the room holds no walker, it is the bullet case.
    CInstance* enemy = room.All(obj::o_plodkin).empty() ? room.First(obj::o_bullet) : room.First(obj::o_plodkin);
    Set(enemy, bvar::speed, 0);
    Set(enemy, bvar::hspeed, 1);
    // The block starts one move away from y 196, so its own motion in the step brings it to 196,
    // just under the enemy at 184.
    CInstance* block = Make(288, 196 - c.blockSpeed, Object("t_block"));
    Set(block, bvar::vspeed, c.blockSpeed);
    const int32_t kind = enemy->object_index;  // the enemy may be gone after the step
    room.Step(1);
    EXPECT_EQ(room.Count(kind), c.knocked ? 0 : 1);
    if (!c.knocked) continue;
    CInstance* body = room.First(obj::o_enemy_kicked);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->hspeed, 1) << "it keeps the walker's speed";
    EXPECT_EQ(body->vspeed, -5);
    EXPECT_EQ(body->image_yscale, -1);
    ASSERT_EQ(Puffs(room, spr::s_smack), 1);
    CInstance* puff = room.All(obj::o_explosion).front();
    // The walker's puff sits on the block's top, the bullet's at its own place.
    EXPECT_FLOAT_EQ(puff->y, c.enemy == std::string("o_bullet") ? 184 : 196);
  }
}

// The body is thrown away from the spin box's x: box 290 sends it right at 1, box 300.6 sends it
// left. A box exactly at the enemy's x (300) sends it right. A flyer's puff sits at 184, a
// walker's at 173.
TEST(EnemyHits, TheTailSpinThrowsTheBodyAwayFromItsXTiesGoingRight) {
  const struct {
    const char* enemy;
    double boxX;
    double throwSpeed;
    double puffY;
  } cases[] = {{"o_plodkin", 290, 1, 173}, {"o_plodkin", 300, 1, 173}, {"o_plodkin", 300.6, -1, 173},
               {"o_plodkin_fly", 310, -1, 184}, {"o_brambit", 310, -1, 173}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.enemy) + " " + std::to_string(c.boxX));
    GameRoom room(Floor(std::string("instance 300 184 ") + c.enemy + " 900002\n"), Small());
    ASSERT_TRUE(room.Started());
    // When the p_enemy query comes back empty, the enemy is taken to be the flyer and is looked up
    // by its own object.
    CInstance* enemy = room.All(obj::p_enemy, true).empty() ? room.First(obj::o_plodkin_fly)
                                                            : room.All(obj::p_enemy, true).front();
    Set(enemy, bvar::hspeed, 0);
    Set(enemy, bvar::speed, 0);
    Make(c.boxX, 184, Object("t_tailspin"));
    room.Step(1);
    CInstance* body = room.First(obj::o_enemy_kicked);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->hspeed, c.throwSpeed);
    EXPECT_EQ(body->vspeed, -5);
    EXPECT_EQ(GameRoom::Var(body, slot::swordkill), 0);
    EXPECT_EQ(body->sprite_index, c.enemy == std::string("o_brambit") ? spr::s_brambit_killed : spr::s_plodkin_squish);
    ASSERT_EQ(Puffs(room, spr::s_smack), 1);
    EXPECT_FLOAT_EQ(room.All(obj::o_explosion).front()->y, c.puffY);
  }
}

// A slash pushes by position: a box at 310 sends the body left at -4, and a tie at 300 sends it
// right. A beam pushes along its own motion instead: at 290 moving -3 the push is -4, and at 310
// moving 0.4 it is +4.
TEST(EnemyHits, TheSwordThrowsTheBodyAtFourPixelsAStepAndItSpins) {
  const struct {
    const char* box;
    double boxX, boxSpeed;
    double push;
  } cases[] = {{"t_slash", 310, 0, -4}, {"t_slash", 300, 0, 4}, {"t_beam", 290, -3, -4}, {"t_beam", 310, 0.4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + std::to_string(c.boxX));
    GameRoom room(Floor("instance 300 184 o_plodkin 900002\n"), Small());
    ASSERT_TRUE(room.Started());
    Set(room.First(obj::o_plodkin), bvar::hspeed, 0);
    CInstance* box = Make(c.boxX, 184 + 0, Object(c.box));
    Set(box, bvar::hspeed, c.boxSpeed);
    Set(box, bvar::x, c.boxX - c.boxSpeed);  // the motion brings it to boxX
    room.Step(1);
    EXPECT_EQ(room.Count(obj::o_plodkin), 0);
    CInstance* body = room.First(obj::o_enemy_kicked);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->hspeed, c.push);
    EXPECT_EQ(GameRoom::Var(body, slot::swordkill), 1);
    ASSERT_EQ(Puffs(room, spr::s_sword_slash), 1);
    // (A beam's own user event 0 may add a puff of its own.)
    int pushed = 0;
    for (CInstance* puff : room.All(obj::o_explosion)) {
      if (puff->sprite_index == spr::s_sword_slash) {
        // The slash puff sits 16 pixels on the side opposite the push: a push of +4 puts it at
        // 284, a push of -4 at 316.
        EXPECT_FLOAT_EQ(puff->x, 300 - (c.push > 0 ? 16 : -16));
      }
      // The drifting poof is recognised by its sprite, its speed equal to the push and its place
      // at the enemy's x.
      if (puff->sprite_index == spr::s_poof && puff->hspeed == c.push && puff->x == 300) ++pushed;
    }
    EXPECT_EQ(pushed, 1) << "the poof drifts with the push";
  }
}

TEST(EnemyHits, ACutBodySpinsAndLeavesACopyEveryFourthStep) {
  GameRoom room(Floor("instance 300 184 o_plodkin 900002\n"), Small());
  ASSERT_TRUE(room.Started());
  Set(room.First(obj::o_plodkin), bvar::hspeed, 0);
  Make(310, 184, Object("t_slash"));
  room.Step(1);
  CInstance* body = room.First(obj::o_enemy_kicked);
  ASSERT_NE(body, nullptr);
  std::vector<double> copies;
  // ffs counts the steps since the cut in fours, running 1, 2, 3, 0 and then again, and
  // image_angle grows by 10 each step, reaching 60 after six.
  const double ffs[] = {1, 2, 3, 0, 1, 2};
  for (int step = 1; step <= 6; ++step) {
    room.Step(1);
    EXPECT_EQ(GameRoom::Var(body, slot::ffs), ffs[step - 1]) << step;
    EXPECT_FLOAT_EQ(body->image_angle, 10 * step) << "flying left it turns counter-clockwise";
    // x_x holds the id of the latest copy. It stays the same through the first four steps and
    // changes at the fifth, when ffs has wrapped past 0.
    copies.push_back(GameRoom::Var(body, slot::x_x));
  }
  EXPECT_EQ(copies[0], copies[3]);
  EXPECT_NE(copies[3], copies[4]) << "the next copy in the fifth step";
  // The id read back from x_x is stored as a double, so it is cast back to an id before the
  // lookup.
  CInstance* copy = InstanceById(int32_t(copies[4]));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->object_index, obj::o_effect_fade);
  EXPECT_EQ(copy->sprite_index, spr::s_plodkin_squish);
  EXPECT_EQ(copy->image_yscale, -1);
}

TEST(EnemyHits, ABodyFallsThroughEverythingSinksSlowlyInWaterAndGoesBelowTheRoom) {
  // The water is at y 300, below the floor at 200, and the 640 by 480 room leaves space for the
  // body to sink beneath it.
  GameRoom room(Floor("instance 0 300 t_water 900003\ninstance 300 184 o_plodkin 900002\n"), Small(640, 480));
  ASSERT_TRUE(room.Started());
  Set(room.First(obj::o_plodkin), bvar::hspeed, 2);
  Make(290, 184, Object("t_tailspin"));
  room.Step(1);
  CInstance* body = room.First(obj::o_enemy_kicked);
  ASSERT_NE(body, nullptr);
  double fastest = 0;
  int steps = 0;
  // The loop stops after 200 steps, so a body that never reaches the water cannot keep the test
  // running.
  while (GameRoom::Var(body, slot::in_water) == 0 && steps++ < 200) {
    room.Step(1);
    fastest = std::max(fastest, double(body->vspeed));
  }
  EXPECT_LE(fastest, 4.25) << "held to 4 above the water, then gravity";
  EXPECT_EQ(room.Count(obj::o_splash), 1);
  // Entering the water halves the body's sideways speed, leaving 0.5. Only one splash is made, and
  // the count checked again after twenty more steps stays at 1.
  EXPECT_NEAR(body->hspeed, 0.5, 1e-5) << "halved";
  for (int i = 0; i < 20; ++i) {
    const float y = body->y;
    room.Step(1);
    // In the water the body never sinks more than 1.25 pixels in one step, against up to 4.25
    // above it.
    EXPECT_LE(body->y - y, 1.25f);
  }
  EXPECT_EQ(room.Count(obj::o_splash), 1);
  // A y of 500 is below the 480-high room, and the step after that removes the body.
  Set(body, bvar::y, 500);
  room.Step(1);
  EXPECT_EQ(room.Count(obj::o_enemy_kicked), 0);
}

}  // namespace
