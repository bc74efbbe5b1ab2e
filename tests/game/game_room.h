// A small room of the real game, run step by step: the game's own content
// (its manifest objects with their events, sprites, masks, sounds) plus a
// test room given as content text, built into an image in memory and booted
// with the real compiled game on the fake platform. Tests press keys, run
// steps and read the instances' variables.
//
//   GameRoom room(R"(
//     instance 64 160 o_player 1
//     instance 0 192 o_solid 2
//   )");
//   room.Hold(os::VK_RIGHT);
//   room.Step(10);
//   CInstance* p = room.First(game::obj::o_player);
//   EXPECT_EQ(room.Var(p, game::slot::_add), 1);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/value.h"
#include "object/instance.h"
#include "support/runner_harness.h"

namespace content {
struct Game;
}

class GameRoom {
 public:
  struct Options {
    int32_t width = 852;
    int32_t height = 480;
    int32_t speed = 60;
    // Further content text after the game's own and before the test room
    // (objects, sprites, rooms of the test's own).
    std::string extraContent;
    // Lines after "room rm_test" besides size and speed (views, backgrounds).
    std::string roomLines;
    // Called on the content read, before the image is built: for assets a
    // test makes itself (a texture of its own, a room's backgrounds).
    std::function<void(content::Game&)> adjust;
  };

  // The lines of the test room (instance, tile, layer lines of the content
  // text, indented or not). The test room is a new room after the game's
  // own, run first. Fails the test, with the builder's fault, when the content
  // does not build.
  explicit GameRoom(const std::string& instances);
  GameRoom(const std::string& instances, const Options& options);
  // Boots an image built before (another room's Image()), whose test room
  // has the index testRoom, without building it again.
  GameRoom(const std::vector<uint8_t>& image, int32_t testRoom);
  // Boots an image as it stands (the game's own as the build makes it) from
  // its first room; TestRoom() is then -1. With Windowing::Sdl(Shown) the game runs
  // in a real window and OpenGL device (SDL's offscreen driver in tests).
  explicit GameRoom(const std::vector<uint8_t>& image,
                    RunnerHarness::Windowing windowing = RunnerHarness::Windowing::Null);
  ~GameRoom();
  GameRoom(const GameRoom&) = delete;
  GameRoom& operator=(const GameRoom&) = delete;

  // False when the content did not build or the runner did not start.
  bool Started() const { return started_; }
  // The image the room was built into (for tests that boot it again).
  const std::vector<uint8_t>& Image() const { return image_; }
  // The index of the test room in the game's room table.
  int32_t TestRoom() const { return testRoom_; }

  // Runs n steps (frames); returns how many ran before the game ended.
  int Step(int n = 1);

  // Keys by their virtual-key code (os/keys.h; letters as 'A'...). A held
  // key stays down until released; Press is down for one step, then up.
  void Hold(int32_t key);
  void Release(int32_t key);
  void Press(int32_t key);

  // The live instances of an object (exactly that object, or with its
  // children), in the room's instance order.
  std::vector<CInstance*> All(int32_t object, bool withChildren = false) const;
  // The first of them; null when there is none.
  CInstance* First(int32_t object, bool withChildren = false) const;
  int32_t Count(int32_t object, bool withChildren = false) const;

  // Whether an instance the test holds is still in the room and live. Safe
  // for an instance the room has already freed: the pointer is only compared,
  // never read, unless the room still holds it.
  static bool Live(const CInstance* instance);

  // Game variable slots of an instance and of the global object (as numbers:
  // NaN for a value that is not one), and their setters.
  static double Var(KWObjectBase* instance, int32_t slot);
  static void SetVar(KWObjectBase* instance, int32_t slot, double value);
  static double Global(int32_t slot);
  static void SetGlobal(int32_t slot, double value);
  // The slot itself, for strings and other kinds.
  static RValue* Slot(KWObjectBase* instance, int32_t slot);

  // The index of the room being run.
  static int32_t RoomIndex();

  RunnerHarness harness;

 private:
  void Start(const std::string& instances, const Options& options);
  void Boot();
  std::vector<uint8_t> image_;
  std::string workingFolder_;
  int32_t testRoom_ = -1;
  bool started_ = false;
};
