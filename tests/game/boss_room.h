// Rooms for the boss tests: one image per test program, built once, holding
// a room of the boss room's size (426 x 240, view 0 over all of it) with a
// floor along its bottom. Each test boots that image afresh and makes the
// real objects it needs in it, among them the real player driven by keys.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "game/player_room.h"

namespace boss_test {

constexpr int32_t kWidth = 426;
constexpr int32_t kHeight = 240;
// The floor's top; a player standing on it has y kFloorY - 16.
constexpr double kFloorY = 208;

inline double Get(CInstance* i, int32_t bvar) { return game::BuiltinReal(i, bvar); }
inline void Set(CInstance* i, int32_t bvar, double v) { game::SetBuiltinReal(i, bvar, v); }

// A fighter the test plays through the real player. Every step it stands at
// the spot of the room farthest from the boss, its parts and its shots
// (where they are and where they are heading), at the height of its target
// while one is safe there; facing the target, it slashes whenever it can.
class Fighter {
 public:
  Fighter(GameRoom& room, CInstance* player) : room_(room), player_(player) {}
  // One step of play; with aim false it only keeps out of harm's way.
  void Step(bool aim, double tx = 0, double ty = 0);
  // Beams fired so far.
  int beams = 0;

 private:
  // A hazard of this step: a reach around where it is and will be, and a
  // horizontal band it is about to sweep or fire along.
  struct Hazard {
    double x, y, hspeed, vspeed, radius, band;
  };
  double Clearance(double x, double y) const;
  std::vector<Hazard> hazards_;
  GameRoom& room_;
  CInstance* player_;
};

}  // namespace boss_test

class BossTest : public PlayerRoomTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite() { image_.clear(); }
  // Boots the room (with the new-game globals and one step run).
  void SetUp() override;

  // A new instance in the running room, its Create run.
  static CInstance* Make(double x, double y, int32_t object);
  // The live instances of an object.
  int32_t Count(int32_t object) const { return room->Count(object); }
  CInstance* First(int32_t object) const { return room->First(object); }

 private:
  static std::vector<uint8_t> image_;
  static int32_t testRoom_;
};
