// Load time of a large generated image: both passes of the loader over a
// fresh copy, as every pass of the runner does. Reports ms per load and MB/s.
#include "image_builder/image_writer.h"
#include "world/runner/game_data.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds the image on the first call only, through a function-local static set by a lambda, so
// every later call returns the same bytes. If the build fails, the vector is left empty, and the
// benchmark reports an error instead of timing an empty load.
const std::vector<uint8_t>& LargeImage() {
  static std::vector<uint8_t> image = [] {
    content::Game g;
    g.header.gameName = "Large";
    g.header.displayName = "Large";
    for (int i = 0; i < 3000; ++i) {
      content::Object o;
      o.name = "obj_" + std::to_string(i);
      // Every tenth object gets parent -100 and the rest point to the object before them, so
      // parents form chains of ten: i=0 gives -100, i=1 gives 0, i=10 gives -100 again.
      o.parent = i % 10 == 0 ? -100 : i - 1;
      o.events = {{0, 0, {i}}, {3, 0, {i + 1}}, {8, 0, {i + 2}}, {2, uint32_t(i % 12), {i + 3}}};
      g.objects.push_back(o);
    }
    for (int r = 0; r < 1000; ++r) {
      content::Room room;
      room.name = "room_" + std::to_string(r);
      room.caption = "Room " + std::to_string(r);
      room.creationCode = r;
      for (int k = 0; k < 40; ++k) {
        content::RoomInstance inst;
        inst.x = k * 16;
        inst.y = r;
        // 1000 rooms of 40 instances make 40,000 instances, which cycle through the 3000 objects.
        // The ids 100001 + r*40 + k never repeat, because k stays below 40.
        inst.object = (r * 40 + k) % 3000;
        inst.id = 100001 + r * 40 + k;
        room.instances.push_back(inst);
      }
      for (int k = 0; k < 20; ++k) {
        content::RoomTile t;
        t.x = k * 16;
        t.id = 10000001 + r * 20 + k;
        room.tiles.push_back(t);
      }
      g.rooms.push_back(room);
    }
    for (int p = 0; p < 200; ++p) {
      content::Path path;
      path.name = "path_" + std::to_string(p);
      for (int k = 0; k < 16; ++k) path.points.push_back({float(k), float(p), 100});
      g.paths.push_back(path);
    }
    for (int t = 0; t < 100; ++t) g.timeLines.push_back({true, "tl_" + std::to_string(t), {{0, {t}}, {10, {t + 1}}}});
    std::vector<uint8_t> bytes;
    std::string fault;
    // The fault text is dropped here; an empty vector is the only sign of failure.
    if (!ImageBuilder_Build(g, &bytes, &fault)) bytes.clear();
    return bytes;
  }();
  return image;
}

void BM_LoadLargeImage(benchmark::State& state) {
  const std::vector<uint8_t>& image = LargeImage();
  if (image.empty()) {
    state.SkipWithError("the image could not be built");
    return;
  }
  std::vector<uint8_t> copy;
  for (auto _ : state) {
    // The copy is refreshed inside the timed loop, so each pass hands the loader a mutable buffer
    // with the built bytes, and the copy's cost counts in the time.
    copy = image;
    // The chunk pass runs only when the prescan succeeds.
    const bool ok = FormPrescan(copy.data(), copy.size()) && FormProcessChunks(copy.data(), copy.size());
    if (!ok) {
      state.SkipWithError(g_GameData.fault.c_str());
      break;
    }
    benchmark::DoNotOptimize(g_GameData.rooms.data());
    // Freed on each pass so that the next load starts from empty global game data.
    FreeGameData();
  }
  // Every iteration counts the whole image, so the library can report MB/s.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  state.counters["image_MB"] = double(image.size()) / 1e6;
}
BENCHMARK(BM_LoadLargeImage)->Unit(benchmark::kMillisecond);

}  // namespace
