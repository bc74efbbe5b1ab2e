#include "tests/game/boss_room.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "object/instance.h"

using namespace boss_test;

std::vector<uint8_t> BossTest::image_;
int32_t BossTest::testRoom_ = -1;

void BossTest::SetUpTestSuite() {
  GameRoom built(Place("o_solid", 0, int32_t(kFloorY), kWidth / 16 + 1, 2), PlayerRoomOptions(kWidth, kHeight));
  ASSERT_TRUE(built.Started());
  image_ = built.Image();
  testRoom_ = built.TestRoom();
}

void BossTest::SetUp() {
  ASSERT_FALSE(image_.empty());
  room = std::make_unique<GameRoom>(image_, testRoom_);
  ASSERT_TRUE(room->Started());
  SetPlayerGlobals();
  // What the boss room's code gives.
  SetGlobal(game::gslot::sword, 1);
  SetGlobal(game::gslot::jetpack, 1);
  room->Step();
}

CInstance* BossTest::Make(double x, double y, int32_t object) {
  return InstanceById(game::InstanceCreate(x, y, object));
}

namespace boss_test {

namespace {

// How far from a hazard's centre the player is safe.
struct Reach {
  int32_t object;
  double radius;
};
constexpr Reach kReach[] = {
    {game::obj::o_evil_entity_boss, 60}, {game::obj::o_evil_entity_mini, 32}, {game::obj::o_bullet_bad, 26},
    {game::obj::o_bullet_bad2, 36},      {game::obj::o_boss_hand, 68},
};

}  // namespace

double Fighter::Clearance(double x, double y) const {
  double least = 1e9;
  for (const Hazard& h : hazards_) {
    if (h.radius > 0) {
      // Where it is and where it will be over the next few steps.
      for (double t : {0.0, 4.0, 8.0, 12.0})
        least = std::min(least, std::hypot(h.x + h.hspeed * t - x, h.y + h.vspeed * t - y) - h.radius);
    }
    if (h.band > 0) least = std::min(least, std::abs(h.y - y) - h.band);
  }
  return least;
}

void Fighter::Step(bool aim, double tx, double ty) {
  hazards_.clear();
  for (const Reach& r : kReach) {
    for (CInstance* h : room_.All(r.object)) {
      // A hand that has stopped at a height in an attack is about to sweep
      // or shoot along it.
      const bool sweeps = r.object == game::obj::o_boss_hand && h->x > -40 && h->x < kWidth + 40 &&
                          h->vspeed == 0 && GameRoom::Var(h, game::slot::type) != 0;
      hazards_.push_back({h->x, h->y, h->hspeed, h->vspeed, r.radius, sweeps ? 60.0 : 0.0});
    }
  }
  // The laser's band, and the band a charge is about to fire along.
  for (CInstance* l : room_.All(game::obj::o_laser)) hazards_.push_back({0, l->y, 0, 0, 0, 16 * l->image_yscale + 24});
  for (CInstance* c : room_.All(game::obj::o_laser_charge)) hazards_.push_back({0, c->y, 0, 0, 0, 44});
  double bestX = player_->x, bestY = player_->y, best = -1e9;
  bool bestAligned = false;
  for (double y = 16; y <= 188; y += 4) {
    for (double x = 24; x <= kWidth - 24; x += 16) {
      const bool aligned = aim && std::abs(y - ty) <= 6 && std::abs(x - tx) >= 72;
      const double c = Clearance(x, y);
      // A safe aligned spot beats any other; then the clearest, up to a
      // point, and then the nearest.
      const double score = (aligned && c > 8 ? 1e6 : 0) + std::min(c, 40.0) - std::hypot(x - player_->x, y - player_->y) * 0.01;
      if (score > best) {
        best = score;
        bestX = x;
        bestY = y;
        bestAligned = aligned && c > 8;
      }
    }
  }
  Set(player_, game::bvar::x, bestX);
  Set(player_, game::bvar::y, bestY);
  Set(player_, game::bvar::hspeed, 0);
  Set(player_, game::bvar::vspeed, 0);
  if (aim) GameRoom::SetVar(player_, game::slot::_xscale, tx >= bestX ? 1 : -1);
  const bool slash = bestAligned && GameRoom::Var(player_, game::slot::slash) == 0 &&
                     GameRoom::Var(player_, game::slot::hurt) != 1 && GameRoom::Var(player_, game::slot::win) == 0;
  if (slash) {
    room_.Hold(kAttackKey);
    room_.Step();
    room_.Release(kAttackKey);
    ++beams;
  } else {
    room_.Step();
  }
}

}  // namespace boss_test
