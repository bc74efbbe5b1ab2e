// Cost of a frame of the darkest, busiest effects room: total darkness cut
// by 50 lamp glows, the snow falling, three parallax layers behind and one in
// front, and the water layer, at the game's view and port. Run on the null
// device and on the OpenGL device (SDL's offscreen driver without a
// display), each beside the baseline: the same frame of an empty room with as
// many instances of an object without events.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/code_conventions.h"
#include "game/compiled_game.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/runner/run_command.h"

using namespace game;

namespace {

constexpr int kLights = 50;

std::string Line(int x, int y, const char* object, int id) {
  return "  instance " + std::to_string(x) + " " + std::to_string(y) + " " + object + " " + std::to_string(id) + "\n";
}

// Both rooms, with the game's view in the middle of a room twice its width.
std::string Rooms(int* instances) {
  const char* head = "  size 852 240\n  speed 60\n  colour 0x402020\n  view 0 213 0 426 240 0 0 852 480\n";
  std::string effects = std::string("room rm_bench_effects\n") + head;
  int slot = 0;
  for (int background : {bg::bg_sky_night, bg::bg_forest2, bg::bg_forest1, bg::bg_forest_bush})
    effects += "  background " + std::to_string(slot++) + " " + std::to_string(background) + " 0 0 1 0 0 0 0 0\n";
  int id = 920001, count = 0;
  for (const char* object : {"o_darkness", "o_snowmaker", "o_parallax", "o_parallax_foreground"}) {
    effects += Line(0, 0, object, id++);
    ++count;
  }
  effects += Line(0, 176, "o_waterlayer", id++);
  ++count;
  for (int i = 0; i < kLights; ++i) {
    effects += Line(10 + 85 * (i % 10), 8 + 48 * (i / 10), "o_lamp_glow", id++);
    ++count;
  }
  std::string plain = std::string("room rm_bench_plain\n") + head;
  for (int i = 0; i < count; ++i) plain += Line(16 * (i % 50), 16 * (i / 50), "o_up", id++);
  *instances = count;
  return effects + plain;
}

// The image with both rooms, built once.
const std::vector<uint8_t>& Image() {
  static std::vector<uint8_t> image;
  if (image.empty()) {
    int instances = 0;
    GameRoom::Options o;
    o.extraContent = Rooms(&instances);
    GameRoom built("", o);
    if (built.Started()) image = built.Image();
  }
  return image;
}

// One booted runner at a time, on the device asked for; changing devices
// ends the pass of the other.
RunnerHarness* Runner(RunnerHarness::Windowing windowing) {
  static std::unique_ptr<RunnerHarness> harness;
  static RunnerHarness::Windowing current = RunnerHarness::Windowing::Null;
  if (harness && current == windowing) return harness.get();
  const std::vector<uint8_t>& image = Image();
  if (image.empty()) return nullptr;
  harness.reset();
  try {
    harness = std::make_unique<RunnerHarness>(windowing);
  } catch (const std::exception&) {
    return nullptr;
  }
  current = windowing;
  harness->BindDescriptor(CompiledGame_FillDescriptor);
  harness->Boot("", image);
  g_Frame.frameLimit = false;
  return harness.get();
}

CInstance* First(int32_t object) {
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (i->object_index == object) return i;
  return nullptr;
}

// The layers as a forest room's creation code sets them: three behind at
// their own speeds, the bushes in front at half transparency.
void SetLayers() {
  CInstance* back = First(obj::o_parallax);
  CInstance* front = First(obj::o_parallax_foreground);
  if (!back || !front) return;
  const double factors[] = {0.9, 0.7, 0.5, 0};
  for (int i = 0; i < 4; ++i) {
    AssignReal(ElementForWrite(GameRoom::Slot(back, slot::bg_p), i), factors[i]);
    AssignReal(ElementForWrite(GameRoom::Slot(back, slot::ignore), i), i == 3);
    AssignReal(ElementForWrite(GameRoom::Slot(front, slot::ignore), i), i != 3);
  }
  AssignReal(ElementForWrite(GameRoom::Slot(front, slot::bg_p), 3), -0.5);
  AssignReal(ElementForWrite(GameRoom::Slot(front, slot::alpha), 3), 0.5);
  if (CInstance* dark = First(obj::o_darkness)) GameRoom::SetVar(dark, slot::darkness, 1);
}

}  // namespace

void RunRoom(benchmark::State& state, RunnerHarness::Windowing windowing, const char* name) {
  RunnerHarness* runner = Runner(windowing);
  if (!runner) {
    state.SkipWithError(windowing == RunnerHarness::Windowing::Sdl ? "SDL video could not start"
                                                                   : "the rooms did not build");
    return;
  }
  Command_RoomGoto(Room_Find(name));
  runner->RunFrames(1);
  SetLayers();
  runner->RunFrames(30);  // the darkness settled, the snow under way
  for (auto _ : state) runner->RunFrames(1);
  state.counters["instances"] = double(Run_Room ? Run_Room->active.count : 0);
}

using Windowing = RunnerHarness::Windowing;
BENCHMARK_CAPTURE(RunRoom, EffectsFrameNull, Windowing::Null, "rm_bench_effects")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunRoom, EventlessFrameNull, Windowing::Null, "rm_bench_plain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunRoom, EffectsFrameOpenGL, Windowing::Sdl, "rm_bench_effects")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunRoom, EventlessFrameOpenGL, Windowing::Sdl, "rm_bench_plain")->Unit(benchmark::kMicrosecond);
