// Cost of the enemies: a whole frame (step and drawing on the null device)
// of a room with 1,000 walking enemies on ten floors, beside the same room
// with 1,000 instances of an object without events wearing the same sprite,
// and beside the walkers with every collision search walking its lists.
#include <benchmark/benchmark.h>

#include <string>

#include "game/game_ids.h"
#include "game/game_room.h"
#include "world/collision/collision.h"
#include "world/runner/main_loop.h"

namespace {

constexpr int kRows = 10;
constexpr int kPerRow = 100;
constexpr int kWidth = 4000;

std::string Instance(int x, int y, const char* object, int* id) {
  return "instance " + std::to_string(x) + " " + std::to_string(y) + " " + object + " " + std::to_string((*id)++) +
         "\n";
}

// Ten floors of solid blocks, each with a hundred of the object on it.
std::string Floors(const char* object) {
  std::string s;
  int id = 900001;
  for (int row = 0; row < kRows; ++row) {
    const int floorY = 100 + row * 96;
    for (int x = 0; x < kWidth; x += 16) s += Instance(x, floorY, "o_solid", &id);
    for (int i = 0; i < kPerRow; ++i) s += Instance(20 + i * 40, floorY - 16, object, &id);
  }
  return s;
}

void RunFrames(benchmark::State& state, const char* object, int32_t objectIndex, bool walkLists = false) {
  GameRoom::Options o;
  o.width = kWidth;
  o.height = 1100;
  o.extraContent = "object b_still\n  sprite s_plodkin\n";
  GameRoom room(Floors(object), o);
  const int32_t count = objectIndex >= 0 ? room.Count(objectIndex) : kRows * kPerRow;
  if (!room.Started() || count != kRows * kPerRow) {
    state.SkipWithError("the room did not fill");
    return;
  }
  g_Frame.frameLimit = false;
  // The baseline of the searches: every collision command walks its lists.
  if (walkLists) Collision_ListsChanged();
  room.Step(10);  // past the walkers' first steps
  for (auto _ : state) room.Step(1);
  state.SetItemsProcessed(state.iterations() * kRows * kPerRow);
}

void BM_FrameWith1000Walkers(benchmark::State& state) { RunFrames(state, "o_plodkin", game::obj::o_plodkin); }
BENCHMARK(BM_FrameWith1000Walkers)->Unit(benchmark::kMillisecond);

// Baseline: the same walkers with the collision commands walking the
// object lists instance by instance instead of searching the index.
void BM_FrameWith1000WalkersListWalk(benchmark::State& state) {
  RunFrames(state, "o_plodkin", game::obj::o_plodkin, true);
}
BENCHMARK(BM_FrameWith1000WalkersListWalk)->Unit(benchmark::kMillisecond);

// Baseline: the same room and sprite, instances without events.
void BM_FrameWith1000StillInstances(benchmark::State& state) { RunFrames(state, "b_still", -1); }
BENCHMARK(BM_FrameWith1000StillInstances)->Unit(benchmark::kMillisecond);

}  // namespace
