// Cost of a frame of a room full of level objects (moving and falling
// platforms, coins, question blocks, switch blocks), run and drawn on the
// null device, beside the same number of markers that have no events.
#include <benchmark/benchmark.h>

#include <string>

#include "game/game_room.h"
#include "world/main_loop.h"
#include "world/room.h"

namespace {

constexpr int kEach = 100;

std::string Line(int x, int y, const char* object, int id) {
  return "instance " + std::to_string(x) + " " + std::to_string(y) + " " + object + " " + std::to_string(id) + "\n";
}

std::string LevelRoom() {
  const char* objects[] = {"o_moving_platform", "o_fall_platform", "o_coin", "o_qblock_coin", "o_iblock_red_on"};
  std::string text;
  int id = 900001;
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < kEach; ++i) text += Line(40 * (i % 25), 64 * k + 40 * (i / 25), objects[k], id++);
  return text;
}

std::string MarkerRoom() {
  std::string text;
  for (int i = 0; i < 5 * kEach; ++i) text += Line(16 * (i % 50), 16 * (i / 50), "o_up", 900001 + i);
  return text;
}

void RunRoom(benchmark::State& state, const std::string& instances) {
  GameRoom::Options options;
  options.width = 1024;
  options.height = 480;
  GameRoom room(instances, options);
  if (!room.Started()) {
    state.SkipWithError("the room did not start");
    return;
  }
  g_Frame.frameLimit = false;
  for (auto _ : state) room.Step();
  state.counters["instances"] = double(Run_Room ? Run_Room->active.count : 0);
}

}  // namespace

static void BM_LevelObjectsFrame(benchmark::State& state) { RunRoom(state, LevelRoom()); }
BENCHMARK(BM_LevelObjectsFrame)->Unit(benchmark::kMicrosecond);

static void BM_EventlessMarkersFrame(benchmark::State& state) { RunRoom(state, MarkerRoom()); }
BENCHMARK(BM_EventlessMarkersFrame)->Unit(benchmark::kMicrosecond);
