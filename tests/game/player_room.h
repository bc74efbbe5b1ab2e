// Test rooms for the player and its companions: the game's objects with
// their real sprites and masks, keys set up as the system object sets them,
// and a player made after them so that its create event copies them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_ids.h"
#include "game/game_room.h"

// The keys of the test rooms.
constexpr int32_t kJumpKey = 'Z';
constexpr int32_t kAttackKey = 'X';

// The game's variables as the tests read and write them.
struct GameVars {
  static double Var(CInstance* i, int32_t slot) { return GameRoom::Var(i, slot); }
  static void SetVar(CInstance* i, int32_t slot, double v) { GameRoom::SetVar(i, slot, v); }
  static double Global(int32_t slot) { return GameRoom::Global(slot); }
  static void SetGlobal(int32_t slot, double v) { GameRoom::SetGlobal(slot, v); }
};

class PlayerRoomTest : public ::testing::Test, protected GameVars {
 protected:
  // A 320 x 240 room (view 0 over all of it) with the given instance lines.
  void Room(const std::string& instances, int32_t width = 320, int32_t height = 240);
  // An o_player at (x, y), created as a room's placed player would be; with
  // control it is then freed (win 0) and stopped (hspeed 0).
  CInstance* Player(double x, double y, bool control = true);
  // Runs n steps.
  void Step(int n = 1) { room->Step(n); }

  std::unique_ptr<GameRoom> room;
};

// Test rooms for a whole suite in one image, built and booted once (the
// build of the game's image is what a test room costs): each test enters
// one of them, made anew as every room but the persistent one is on entry,
// with the globals of a new game. Instance ids must differ across the rooms:
// make each room's lines with their own Place calls.
//
//   class DoorTest : public PlayerRoomsTest {
//    protected:
//     static void SetUpTestSuite() { BuildRooms({{"rm_door", Place("o_solid", 0, 160, 20, 1)}}); }
//   };
//   TEST_F(DoorTest, ...) { Enter("rm_door"); CInstance* p = Player(64, 144); ... }
class PlayerRoomsTest : public ::testing::Test, protected GameVars {
 public:
  struct RoomSpec {
    std::string name;
    std::string instances;
    int32_t width = 320;
    int32_t height = 240;
  };
  // Builds the suite's image from the game's content and the rooms; call it
  // from the suite's SetUpTestSuite.
  static void BuildRooms(const std::vector<RoomSpec>& rooms);
  static void TearDownTestSuite();

 protected:
  // Enters the named room afresh: keys released, the wipes and fades of a
  // test before removed, the globals of a new game set before and after.
  void Enter(const std::string& name);
  // The index of a room of the suite.
  static int32_t RoomOf(const std::string& name);
  // As PlayerRoomTest::Player.
  CInstance* Player(double x, double y, bool control = true);
  void Step(int n = 1) { room->Step(n); }

  GameRoom* room = nullptr;

 private:
  static std::unique_ptr<GameRoom> shared_;
};

// An o_player at (x, y) in the running room, made as PlayerRoomTest::Player
// makes it.
CInstance* MakePlayer(const GameRoom& room, double x, double y, bool control);
// An instance line: object at (x, y) with the next id, scaled.
std::string Place(const char* object, int32_t x, int32_t y, double xscale = 1, double yscale = 1);
// The options of a player test room: its size and view 0 over all of it.
GameRoom::Options PlayerRoomOptions(int32_t width, int32_t height);
// The globals the system object gives a new game: keys, no powers, health 5,
// no coins, no key, glimmet or warp.
void SetPlayerGlobals();
