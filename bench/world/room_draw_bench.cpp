// Frame time of a busy room: 2,000 instances drawn by their sprite, 4,000
// tiles and 8 tiled backgrounds, the whole room drawn through the application
// surface each frame, on the OpenGL device (SDL's offscreen driver without a
// display) and on the null device (the engine's side of the work alone).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "support/runner_harness.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"
#include "world/runner/winmain.h"

namespace {

// RunBusyRoom checks the booted room against kInstances and kTiles, so these counts must match
// what BusyRoomImage writes, or every run is skipped.
constexpr int kInstances = 2000, kTiles = 4000, kBackgrounds = 8;

std::vector<uint8_t> BusyRoomImage() {
  std::string text =
      "header\n  name \"RoomDrawBench\"\n  size 1280 720\n  last_instance_id 110000\n  last_tile_id 10010000\n"
      "page_size 64\nsprite spr_gem\n  frame ../sprites/coin0.png\n"
      "texture page0.png\n"
      "page_entry 0 0 32 32 0 0 32 32 32 32 0\n"
      "page_entry 32 0 32 32 0 0 32 32 32 32 0\n"
      "page_entry 48 16 16 16 0 0 16 16 16 16 0\n";
  for (int b = 0; b < kBackgrounds; ++b)
    text += "background_image bg" + std::to_string(b) + " " + std::to_string(b % 3) + "\n";
  text += "object obj_gem\n  sprite spr_gem\nroom rm_busy\n  size 1280 720\n  flags 0\n";
  for (int b = 0; b < kBackgrounds; ++b)
    text += "  background " + std::to_string(b) + " " + std::to_string(b) + " " + std::to_string(b * 3) + " " +
            std::to_string(b * 5) + " 1 1 0 0 0 " + (b == 7 ? "1" : "0") + "\n";
  // A fixed seed makes the same text, and so the same room, on every run.
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t range) {
    // A linear congruential step; the low bits of such a generator repeat with short periods, so
    // only bits from the eighth up are used.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  // Tile corners fall in 0 to 1263 by 0 to 703, so a 16 x 16 tile stays inside the 1280 x 720
  // room; the two next(2) * 16 values pick 0 or 16, the next field is in -100 to 99, and tile ids
  // run from 10000001 up, below last_tile_id.
  for (int t = 0; t < kTiles; ++t)
    text += "  tile " + std::to_string(next(1264)) + " " + std::to_string(next(704)) + " 1 " +
            std::to_string(next(2) * 16) + " " + std::to_string(next(2) * 16) + " 16 16 " +
            std::to_string(int(next(200)) - 100) + " " + std::to_string(10000001 + t) + "\n";
  // Instance ids run from 100001 to 102000, below last_instance_id 110000.
  for (int i = 0; i < kInstances; ++i)
    text += "  instance " + std::to_string(next(1274)) + " " + std::to_string(next(714)) + " obj_gem " +
            std::to_string(100001 + i) + "\n";
  content::Game game;
  std::vector<uint8_t> image;
  std::string fault;
  // Either failure gives an empty image, which RunBusyRoom reports as a skipped run.
  if (!Content_ReadText(text, GG_TEST_DATA_DIR "/room_draw", &game, &fault)) return {};
  if (!ImageBuilder_Build(game, &image, &fault)) return {};
  return image;
}

void RunBusyRoom(benchmark::State& state, RunnerHarness::Windowing windowing) {
  std::vector<uint8_t> image = BusyRoomImage();
  if (image.empty()) {
    state.SkipWithError("the bench image could not be built");
    return;
  }
  RunnerHarness h(windowing);
  h.Boot("", image);
  // With the frame limit off, each Runner_RunFrame returns as soon as its work is done, so the
  // timing holds no wait.
  g_Frame.frameLimit = false;
  // Checked before timing, so a half-built room is never measured as if it were the busy one.
  if (!Run_Room || Run_Room->active.count != kInstances || Run_Room->tiles.size() != size_t(kTiles)) {
    state.SkipWithError("the room did not fill");
    h.EndPass();
    return;
  }
  for (auto _ : state) Runner_RunFrame();
  h.EndPass();
}

}  // namespace

static void BM_BusyRoomFrame_Null(benchmark::State& state) { RunBusyRoom(state, RunnerHarness::Windowing::Null); }
BENCHMARK(BM_BusyRoomFrame_Null)->Unit(benchmark::kMillisecond);

// The same image and loop as the null run; only the device differs.
static void BM_BusyRoomFrame_OpenGL(benchmark::State& state) { RunBusyRoom(state, RunnerHarness::Windowing::Sdl); }
BENCHMARK(BM_BusyRoomFrame_OpenGL)->Unit(benchmark::kMillisecond);
