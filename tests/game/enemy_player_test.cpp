// The enemies met by the real player, steered by keys: stomps against hits
// and the walker's first steps, the three defeats by its bump, spin and
// sword, the flyer's fall to a walker, the cannon's shots, the spawners and
// the remover, the plant held in by a player at its pipe and the circling
// hazard.
#include <algorithm>
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "os/keys.h"
#include "player_room.h"

using namespace game;

namespace {

// A floor along a 320-pixel room at y 160: a player or walker on it stands
// at y 144.
std::string Floor() { return Place("o_solid", 0, 160, 20, 1); }

CInstance* Make(double x, double y, int32_t object) { return InstanceById(InstanceCreate(x, y, object)); }

class EnemyPlayerTest : public PlayerRoomsTest {
 protected:
  static void SetUpTestSuite() {
    BuildRooms({
        {"rm_floor", Floor()},
        // A wall at the left end and a ledge above the floor.
        {"rm_walk", Floor() + Place("o_solid", 0, 128, 1, 2) + Place("o_solid", 96, 96, 4, 1)},
        {"rm_block", Floor() + Place("o_qblock_coin", 144, 64)},
        {"rm_cannon", Floor() + Place("o_bullet_shooter", 280, 128)},
        {"rm_spawn", Floor() + Place("o_plodkinmaker", 304, 144) + Place("o_flyplodkin_maker", 304, 64) +
                         Place("o_flyplodkin_remover", 32, 32, 1, 8)},
        {"rm_plant", Floor() + Place("o_plant", 160, 160)},
        {"rm_hazard", Floor() + Place("o_nuclear_waffle", 160, 100)},
    });
  }

  // A walker at (x, y) that stands still (as a room's creation code makes
  // one), past its first steps.
  CInstance* StandingWalker(double x, double y, int32_t object = obj::o_plodkin) {
    CInstance* w = Make(x, y, object);
    w->SetHSpeed(0);
    SetVar(w, slot::orig_speed, 0);
    SetVar(w, slot::nokill, 0);
    return w;
  }

  // Steps one at a time until the instance is gone (at most n steps); true
  // when it went.
  bool StepUntilGone(CInstance* i, int n) {
    for (int k = 0; k < n && GameRoom::Live(i); ++k) Step();
    return !GameRoom::Live(i);
  }

  CInstance* Body() { return room->First(obj::o_enemy_kicked); }

  // A defeated body as the block, spin and sword defeats throw it, seen in
  // the step of the defeat: upside down, up at 5, sideways at hspeed, and
  // spinning after the sword alone.
  static void ExpectThrown(CInstance* body, double hspeed, bool sword) {
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->hspeed, hspeed);
    EXPECT_FLOAT_EQ(body->vspeed, -5);
    EXPECT_FLOAT_EQ(body->image_yscale, -1);
    EXPECT_EQ(Var(body, slot::swordkill), sword ? 1 : 0);
  }
};

// ---- walking ----

TEST_F(EnemyPlayerTest, AWalkerHeadsForThePlayerFallsOffALedgeLandsAndTurnsAtTheRoomsEdgeAndAWall) {
  Enter("rm_walk");
  CInstance* p = Player(280, 144);
  CInstance* w = Make(128, 80, obj::o_plodkin);  // on the ledge
  EXPECT_FLOAT_EQ(w->hspeed, 1);
  // Off the ledge's end it falls and lands on the floor with one puff.
  int steps = 0;
  while (w->gravity == 0 && steps < 100) {
    Step();
    ++steps;
  }
  w->Compute_BoundingBox();
  EXPECT_GT(w->bbox_left, 96 + 63 - 2);
  steps = 0;
  while (w->gravity != 0 && steps < 100) {
    Step();
    ++steps;
  }
  EXPECT_FLOAT_EQ(w->y, 144);
  int puffs = 0;
  for (CInstance* e : room->All(obj::o_explosion)) puffs += e->sprite_index == spr::s_landsmoke;
  EXPECT_EQ(puffs, 1);
  // It walks on through the player (a hit) to the room's right edge, turns
  // there, and back at the wall.
  float right = 0;
  steps = 0;
  while (w->hspeed > 0 && steps < 300) {
    Step();
    ++steps;
    right = std::max(right, w->x);
  }
  EXPECT_EQ(Var(p, slot::hp), 4);
  EXPECT_FLOAT_EQ(right, 320);
  // (The gravity of its fall, added along 270 degrees with the runner's
  // single-precision cosine, left its speed a few float steps above 1.)
  EXPECT_NEAR(w->hspeed, -1, 1e-5);
  steps = 0;
  while (w->hspeed < 0 && steps < 400) {
    Step();
    ++steps;
  }
  EXPECT_NEAR(w->hspeed, 1, 1e-5);
  // It turned in the step its 2-pixel strip met the wall's right column
  // (its box's left edge at 17), then moved a pixel away.
  w->Compute_BoundingBox();
  EXPECT_EQ(w->bbox_left, 18);
  EXPECT_TRUE(GameRoom::Live(w));
}

// ---- stomps and hits ----

TEST_F(EnemyPlayerTest, AFallOntoAWalkerStompsItAndTheJumpKeyHeldGivesTheFullBounce) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "jump held" : "no key");
    Enter("rm_floor");
    CInstance* p = Player(160, 40);
    CInstance* w = StandingWalker(160, 144);
    for (int n = 0; n < 60 && GameRoom::Live(w); ++n) {
      // Pressed in the air shortly before the touch, the key asks for the
      // jump the stomp then gives.
      if (held && p->y > 100) room->Hold(kJumpKey);
      Step();
    }
    ASSERT_FALSE(GameRoom::Live(w));
    EXPECT_EQ(Var(p, slot::bounced), 1);
    EXPECT_EQ(Var(p, slot::hp), 5);
    EXPECT_EQ(Var(p, slot::combo), 1);
    EXPECT_FLOAT_EQ(p->vspeed, held ? -10 : -5);
    ASSERT_NE(Body(), nullptr);
    EXPECT_EQ(Body()->sprite_index, spr::s_plodkin_squish);
    EXPECT_FLOAT_EQ(Body()->hspeed, 0);
    EXPECT_FLOAT_EQ(Body()->vspeed, held ? 8 : 0);
    // The rise of the bounce is not cut by letting go of the key.
    room->Release(kJumpKey);
    const float v = p->vspeed;
    Step();
    EXPECT_FLOAT_EQ(p->vspeed, v + 0.5f);
  }
}

TEST_F(EnemyPlayerTest, ASideTouchHurtsTheFirstStepsProtectAndTheSpikedWalkerAlwaysHurts) {
  // Walking into a standing walker's side: a hit, the walker stays.
  Enter("rm_floor");
  CInstance* p = Player(100, 144);
  CInstance* w = StandingWalker(160, 144);
  room->Hold(os::VK_RIGHT);
  for (int n = 0; n < 60 && Var(p, slot::hp) == 5; ++n) Step();
  room->Release(os::VK_RIGHT);
  EXPECT_EQ(Var(p, slot::hp), 4);
  EXPECT_EQ(Var(p, slot::hurt), 1);
  EXPECT_TRUE(GameRoom::Live(w));
  EXPECT_EQ(Body(), nullptr);

  // A walker made on the player neither hurts nor can be stomped in its
  // first steps; the touch in the step its protection ends hurts.
  Enter("rm_floor");
  p = Player(100, 144);
  w = Make(100, 144, obj::o_plodkin);
  Step(3);
  EXPECT_EQ(Var(w, slot::nokill), 1);
  EXPECT_EQ(Var(p, slot::hp), 5);
  Step();
  EXPECT_EQ(Var(w, slot::nokill), 0);
  EXPECT_EQ(Var(p, slot::hp), 4);
  EXPECT_TRUE(GameRoom::Live(w));

  // The spiked walker hurts from its first step, and a fall onto it is a hit.
  Enter("rm_floor");
  p = Player(100, 144);
  w = Make(100, 144, obj::o_brambit);
  Step();
  EXPECT_EQ(Var(p, slot::hp), 4);
  Enter("rm_floor");
  p = Player(160, 40);
  w = StandingWalker(160, 144, obj::o_brambit);
  for (int n = 0; n < 60 && Var(p, slot::hp) == 5; ++n) Step();
  EXPECT_EQ(Var(p, slot::hp), 4);
  EXPECT_TRUE(GameRoom::Live(w));
  EXPECT_EQ(Var(p, slot::bounced), 0);
}

// ---- a hero held by a text box ----

// Whether the two instances' boxes meet, as they stand now.
bool Touching(CInstance* a, CInstance* b) {
  a->Compute_BoundingBox();
  b->Compute_BoundingBox();
  return a->bbox_left <= b->bbox_right && b->bbox_left <= a->bbox_right && a->bbox_top <= b->bbox_bottom &&
         b->bbox_top <= a->bbox_bottom;
}

// The hero reads a line where he stands, as a zone makes him, while a walker
// walks into him: the box holds him still. A walker that came into him
// while he read (at his side, right inside him, half through; closed by the
// confirm key or by holding the second key) does not hurt him in the step
// of the close, nor in the steps it takes on through him; staying where he
// is, he is hurt as ever when it comes back. One still coming as the box
// closes never touched him while he read: it hurts him where it meets him.
// Letting him go puts him in no after-hit state.
TEST_F(EnemyPlayerTest, AWalkerThatCameIntoAHeroHeldByABoxDoesNotHurtHimUntilTheyHaveParted) {
  struct Case {
    double gap;  // the walker's x less the hero's as the box closes
    bool inside;
    bool skip;
  };
  for (const Case c : {Case{40, false, false}, Case{18, true, false}, Case{0, true, false}, Case{-16, true, false},
                       Case{0, true, true}}) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << (c.skip ? ", skipped" : ", confirmed"));
    Enter("rm_floor");
    GameRoom::SetGlobal(gslot::messagefont, 0);  // the text box's font
    CInstance* p = Player(100, 144);
    CInstance* zone = Make(100, 144, obj::o_message_event);
    AssignString(Slot(zone, slot::msg), "Snow again.");
    CInstance* w = Make(220, 144, obj::o_plodkin);
    for (int n = 0; n < 5 && room->Count(obj::o_textmessage) == 0; ++n) Step();
    CInstance* box = room->First(obj::o_textmessage);
    ASSERT_NE(box, nullptr);
    // The page typed out, waiting for the key, while the walker comes.
    for (int n = 0; n < 200 && (Var(box, slot::done) < 1 || w->x - p->x > c.gap + (c.skip ? 30 : 0)); ++n) Step();
    EXPECT_EQ(Var(p, slot::win), -1);
    if (c.skip) {
      room->Hold(kAttackKey);
    } else {
      room->Press(kJumpKey);
    }
    for (int n = 0; n < 40 && GameRoom::Live(box); ++n) Step();
    room->Release(kAttackKey);
    ASSERT_FALSE(GameRoom::Live(box));
    EXPECT_NEAR(w->x - p->x, c.gap, 2);
    EXPECT_EQ(Touching(p, w), c.inside);
    EXPECT_EQ(Var(p, slot::win), 0);
    EXPECT_EQ(Var(p, slot::hp), 5) << "hit in the step the box closed";
    EXPECT_EQ(Var(p, slot::hurt), 0) << "let go in the after-hit state";
    const double kept = Var(p, slot::held_touches);  // none kept yet: unset
    EXPECT_EQ(std::isnan(kept) ? 0 : kept, c.inside ? 1 : 0);
    if (!c.inside) {
      for (int n = 0; n < 60 && !Touching(p, w); ++n) {
        Step();
        if (!Touching(p, w)) {
          EXPECT_EQ(Var(p, slot::hp), 5);
        }
      }
      EXPECT_EQ(Var(p, slot::hp), 4) << "not hit where it met him";
      continue;
    }
    // The walker goes on through him and away.
    for (int n = 0; n < 100 && (Touching(p, w) || w->x > p->x); ++n) {
      Step();
      EXPECT_EQ(Var(p, slot::hurt), 0);
    }
    ASSERT_LT(w->x, p->x);
    EXPECT_FALSE(Touching(p, w));
    EXPECT_EQ(Var(p, slot::hp), 5) << "hit while the walker went through";
    EXPECT_EQ(Var(p, slot::held_touches), 0);
    EXPECT_EQ(Var(w, slot::held_touch), 0);
    // It turns at the room's edge and comes back into him: a hit, in the
    // step it meets him.
    for (int n = 0; n < 400 && !Touching(p, w); ++n) Step();
    EXPECT_EQ(Var(p, slot::hp), 4);
    EXPECT_EQ(Var(p, slot::hurt), 1);
    EXPECT_LT(w->x, p->x);
    EXPECT_GT(w->hspeed, 0);
  }
}

// Only the walker that came into him while he read is held back: a shot
// that meets him while it is still inside him hurts him at once, and a
// hero held by a scene after the box shows nothing of it.
TEST_F(EnemyPlayerTest, AHeldTouchShieldsHimFromNothingElse) {
  Enter("rm_floor");
  GameRoom::SetGlobal(gslot::messagefont, 0);  // the text box's font
  CInstance* p = Player(160, 144);
  CInstance* zone = Make(160, 144, obj::o_message_event);
  AssignString(Slot(zone, slot::msg), "Snow again.");
  for (int n = 0; n < 5 && room->Count(obj::o_textmessage) == 0; ++n) Step();
  CInstance* box = room->First(obj::o_textmessage);
  ASSERT_NE(box, nullptr);
  CInstance* inside = StandingWalker(160, 144);
  for (int n = 0; n < 200 && Var(box, slot::done) < 1; ++n) Step();
  room->Press(kJumpKey);
  for (int n = 0; n < 5 && GameRoom::Live(box); ++n) Step();
  ASSERT_FALSE(GameRoom::Live(box));
  EXPECT_EQ(Var(inside, slot::held_touch), p->id);
  // A scene takes him again: nothing shows, and nothing hurts him.
  SetVar(p, slot::win, 2);
  Step(30);
  EXPECT_EQ(Var(p, slot::hurt), 0);
  EXPECT_EQ(Var(p, slot::hp), 5);
  SetVar(p, slot::win, 0);
  Step(30);
  EXPECT_EQ(Var(p, slot::hp), 5) << "the walker that was inside him hurt him";
  // A cannon's shot flies into him: hurt at once.
  CInstance* second = Make(260, 140, obj::o_bullet);
  second->SetHSpeed(-2);
  for (int n = 0; n < 100 && !Touching(p, second); ++n) Step();
  ASSERT_TRUE(Touching(p, second));
  EXPECT_EQ(Var(p, slot::hp), 4);
  EXPECT_EQ(Var(p, slot::hurt), 1);
}

// ---- the three defeats ----

TEST_F(EnemyPlayerTest, ABlockBumpedUnderAWalkerThrowsItUpsideDownTheWayItWalked) {
  Enter("rm_block");
  CInstance* p = Player(150, 144);
  CInstance* w = Make(156, 48, obj::o_plodkin);  // on the block, walking left
  ASSERT_FLOAT_EQ(w->hspeed, -1);
  Step(5);
  room->Hold(kJumpKey);
  ASSERT_TRUE(StepUntilGone(w, 30));
  ExpectThrown(Body(), -1, false);
  EXPECT_EQ(Var(p, slot::hp), 5);
}

TEST_F(EnemyPlayerTest, TheTailSpinThrowsAWalkerAwayFromThePlayer) {
  Enter("rm_floor");
  SetGlobal(gslot::leaf, 1);
  CInstance* p = Player(100, 144);
  CInstance* w = Make(160, 144, obj::o_plodkin);  // walks left, towards the player
  for (int n = 0; n < 60 && w->x - p->x > 26; ++n) Step();
  ASSERT_TRUE(GameRoom::Live(w));
  room->Press(kAttackKey);
  ASSERT_TRUE(StepUntilGone(w, 10));
  ExpectThrown(Body(), 1, false);
  EXPECT_EQ(Var(p, slot::hp), 5);
}

TEST_F(EnemyPlayerTest, TheSwordThrowsAWalkerAwayFromTheSlashAndTheBeamTheWayItFlies) {
  Enter("rm_floor");
  SetGlobal(gslot::sword, 1);
  CInstance* p = Player(100, 144);
  CInstance* near = StandingWalker(124, 144);
  room->Press(kAttackKey);
  ASSERT_TRUE(StepUntilGone(near, 10));
  ExpectThrown(Body(), 4, true);
  Step(30);
  // Turned left, the beam flies to a walker far beyond the slash's reach.
  CInstance* far = StandingWalker(16, 144);
  room->Press(os::VK_LEFT);
  Step(8);
  room->Press(kAttackKey);
  ASSERT_EQ(room->Count(obj::o_sword_beam), 1);
  ASSERT_TRUE(StepUntilGone(far, 20));
  EXPECT_EQ(room->Count(obj::o_sword_beam), 0);
  ASSERT_FALSE(room->All(obj::o_enemy_kicked).empty());
  ExpectThrown(room->All(obj::o_enemy_kicked).back(), -4, true);
  EXPECT_EQ(Var(p, slot::hp), 5);
}

// ---- the flyer ----

TEST_F(EnemyPlayerTest, AStompedFlyerFallsAsAProtectedWalker) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "jump held" : "no key");
    Enter("rm_floor");
    CInstance* p = Player(160, 20);
    CInstance* fly = Make(160, 100, obj::o_plodkin_fly);
    SetBuiltinReal(fly, bvar::speed, 0);  // hovering
    for (int n = 0; n < 60 && GameRoom::Live(fly); ++n) {
      if (held && p->y > 60) room->Hold(kJumpKey);
      Step();
    }
    ASSERT_FALSE(GameRoom::Live(fly));
    ASSERT_EQ(room->Count(obj::o_plodkin), 1);
    CInstance* w = room->First(obj::o_plodkin);
    EXPECT_FLOAT_EQ(w->x, 160);
    EXPECT_FLOAT_EQ(w->y, 100);
    EXPECT_FLOAT_EQ(p->vspeed, held ? -10 : -5);
    EXPECT_FLOAT_EQ(w->vspeed, held ? 8 : 0);
    EXPECT_EQ(Var(w, slot::nokill), 1);
    room->Release(kJumpKey);
    // The bouncing player is neither hurt by it nor stomps it again.
    Step(4);
    EXPECT_EQ(Var(p, slot::hp), 5);
    EXPECT_TRUE(GameRoom::Live(w));
    // It falls to the floor and walks.
    for (int n = 0; n < 60 && w->gravity != 0; ++n) Step();
    for (int n = 0; n < 60 && w->gravity == 0 && w->y != 144; ++n) Step();
    for (int n = 0; n < 60 && w->gravity != 0; ++n) Step();
    EXPECT_FLOAT_EQ(w->y, 144);
    EXPECT_NE(w->hspeed, 0);
  }
}

// ---- the cannon ----

TEST_F(EnemyPlayerTest, TheCannonFiresAtThePlayerEvery180StepsAndHoldsWhileThePlayerStandsAtIt) {
  Enter("rm_cannon");
  CInstance* p = Player(100, 144);
  Step(179);
  EXPECT_EQ(room->Count(obj::o_bullet), 0);
  Step();
  ASSERT_EQ(room->Count(obj::o_bullet), 1);
  CInstance* bullet = room->First(obj::o_bullet);
  EXPECT_FLOAT_EQ(bullet->hspeed, -3);  // towards the player
  // Behind the tiles for its first ten moves (the first in the step of the
  // shot), then in front.
  for (int move = 1; move <= 12; ++move) {
    EXPECT_FLOAT_EQ(bullet->x, 280 - 3 * move);
    EXPECT_EQ(bullet->depth, move <= 10 ? 2000000 : -2) << "move " << move;
    Step();
  }
  // It flies through the player and hurts it.
  for (int n = 0; n < 100 && Var(p, slot::hp) == 5; ++n) Step();
  EXPECT_EQ(Var(p, slot::hp), 4);

  // Standing at the cannon the player holds its fire for good.
  Enter("rm_cannon");
  p = Player(262, 144);
  Step(400);
  EXPECT_EQ(room->Count(obj::o_bullet), 0);
  // Once it walks off, the next look two steps apart fires.
  room->Hold(os::VK_LEFT);
  int away = -1, fired = -1;
  for (int n = 0; n < 60 && fired < 0; ++n) {
    Step();
    if (away < 0 && p->x < 280 - 32) away = n;
    if (room->Count(obj::o_bullet) > 0) fired = n;
  }
  ASSERT_GE(away, 0);
  ASSERT_GE(fired, away);
  EXPECT_LE(fired - away, 2);
  EXPECT_FLOAT_EQ(room->First(obj::o_bullet)->hspeed, -3);
}

// ---- spawners and the remover ----

TEST_F(EnemyPlayerTest, SpawnersSendTheirFirstEnemiesAfter60StepsTheRemoverTakesFlyersAndTheDeathEndsThem) {
  Enter("rm_spawn");
  CInstance* p = Player(200, 144);
  Step(59);
  EXPECT_EQ(room->Count(obj::o_plodkin), 0);
  EXPECT_EQ(room->Count(obj::o_plodkin_fly), 0);
  Step();
  ASSERT_EQ(room->Count(obj::o_plodkin), 1);
  ASSERT_EQ(room->Count(obj::o_plodkin_fly), 1);
  CInstance* w = room->First(obj::o_plodkin);
  CInstance* fly = room->First(obj::o_plodkin_fly);
  EXPECT_FLOAT_EQ(w->hspeed, -2);
  EXPECT_EQ(w->depth, 1000009);
  // The walker meets the player on its way: a hit (it has left its first
  // steps), and it walks on past the remover; the flyer is taken there.
  for (int n = 0; n < 200 && GameRoom::Live(fly); ++n) Step();
  EXPECT_FALSE(GameRoom::Live(fly));
  EXPECT_EQ(room->Count(obj::o_explosion), 0);  // silently
  for (int n = 0; n < 200 && GameRoom::Live(w) && w->x > 24; ++n) Step();
  EXPECT_EQ(Var(p, slot::hp), 4);
  EXPECT_TRUE(GameRoom::Live(w));
  EXPECT_LE(w->x, 24);

  // The player's death stops every spawner.
  SetVar(p, slot::hp, 1);
  SetVar(p, slot::hurt, 0);
  for (int n = 0; n < 200 && room->Count(obj::o_player_dead) == 0; ++n) Step();
  ASSERT_EQ(room->Count(obj::o_player_dead), 1);
  const int32_t walkers = room->Count(obj::o_plodkin), flyers = room->Count(obj::o_plodkin_fly);
  Step(200);
  EXPECT_EQ(room->Count(obj::o_plodkin), walkers);
  EXPECT_EQ(room->Count(obj::o_plodkin_fly), flyers);
}

// ---- the plant ----

TEST_F(EnemyPlayerTest, APlantStaysInWhileThePlayerStandsAtItsPipeAndHurtsWhenOut) {
  Enter("rm_plant");
  CInstance* plant = room->First(obj::o_plant);
  CInstance* p = Player(140, 144);
  Step(200);
  EXPECT_EQ(Var(plant, slot::out), 0);
  EXPECT_FLOAT_EQ(plant->y, 160);
  // Walked away to 32 pixels or more, it comes out at the next look.
  room->Hold(os::VK_LEFT);
  int away = -1, out = -1;
  for (int n = 0; n < 40 && out < 0; ++n) {
    Step();
    if (away < 0 && p->x <= 128) away = n;
    if (Var(plant, slot::out) == 1) out = n;
  }
  room->Release(os::VK_LEFT);
  ASSERT_GE(away, 0);
  EXPECT_LE(out - away, 1);
  EXPECT_GE(out, away);
  // Out, it rises 48 pixels; a player walking up meanwhile does not stop it,
  // and the touch hurts.
  room->Hold(os::VK_RIGHT);
  for (int n = 0; n < 60 && Var(p, slot::hp) == 5; ++n) Step();
  room->Release(os::VK_RIGHT);
  EXPECT_EQ(Var(p, slot::hp), 4);
  for (int n = 0; n < 40 && Var(plant, slot::out) == 1; ++n) Step();
  EXPECT_EQ(Var(plant, slot::out), 2);
  EXPECT_FLOAT_EQ(plant->y, 160 - 48);
}

// ---- the circling hazard ----

TEST_F(EnemyPlayerTest, TheCirclingHazardHurtsThePlayerOnItsPathShrugsOffTheSwordAndFreezesWithTheDeath) {
  Enter("rm_hazard");
  CInstance* hazard = room->First(obj::o_nuclear_waffle);
  CInstance* p = Player(160, 144);
  SetGlobal(gslot::sword, 1);
  // Its default circle: radius 32 about its place, a degree a step.
  int hurtAt = -1;
  for (int n = 1; n <= 360; ++n) {
    Step();
    const double a = (Var(hazard, slot::angle)) * M_PI / 180;
    ASSERT_NEAR(hazard->x, 160 + 32 * std::cos(a), 0.01) << "step " << n;
    ASSERT_NEAR(hazard->y, 100 - 32 * std::sin(a), 0.01) << "step " << n;
    if (hurtAt < 0 && Var(p, slot::hp) == 4) hurtAt = n;
  }
  // It reaches the player standing under its centre near the bottom of the circle.
  EXPECT_GT(hurtAt, 180);
  EXPECT_LT(hurtAt, 360);

  // A slash passes through it; the hazard circles on.
  for (int n = 0; n < 200 && Var(p, slot::hurt) != 0; ++n) Step();
  room->Press(kAttackKey);
  Step(10);
  EXPECT_TRUE(GameRoom::Live(hazard));

  // The player's death stops it where it is.
  SetVar(p, slot::hp, 1);
  for (int n = 0; n < 400 && room->Count(obj::o_player_dead) == 0; ++n) Step();
  ASSERT_EQ(room->Count(obj::o_player_dead), 1);
  Step();
  const float x = hazard->x, y = hazard->y;
  Step(10);
  EXPECT_FLOAT_EQ(hazard->x, x);
  EXPECT_FLOAT_EQ(hazard->y, y);
  EXPECT_EQ(Var(hazard, slot::F), 1);
}

}  // namespace
