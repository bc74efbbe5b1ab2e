// Saving and loading a room of 2,000 instances with 20 variables each
// (reals, with every fourth one a text), through a memory buffer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/value.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/rooms/room.h"
#include "world/runner/compiled_game.h"
#include "world/runner/main_loop.h"
#include "world/saves/saved_game.h"

namespace {

constexpr int kInstances = 2000;
constexpr int kVariables = 20;

// The fill function found in place after BindGame, kept so FillWithVariables can run it first.
void (*s_harnessFill)(CompiledGameDescriptor*) = nullptr;
// Runs the harness's own fill, then raises the per-instance variable count to kVariables, so each
// instance has the 20 slots BootRoom writes.
void FillWithVariables(CompiledGameDescriptor* d) {
  s_harnessFill(d);
  d->instance_variable_count = kVariables;
}

std::vector<uint8_t> RoomImage() {
  content::Game g;
  g.header.gameName = "SaveBench";
  g.header.lastInstanceId = 100000 + kInstances;
  content::Object o;
  o.name = "obj_saved";
  g.objects.push_back(o);
  content::Room r;
  r.name = "rm_bench";
  for (int i = 0; i < kInstances; ++i) {
    content::RoomInstance inst;
    inst.x = i % 640;
    inst.y = i / 640;
    inst.object = 0;
    inst.id = 100001 + i;
    r.instances.push_back(inst);
  }
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  ImageBuilder_Build(g, &image, &fault);
  return image;
}

// Boots the room and gives every instance its variables; false when the
// room did not fill.
bool BootRoom(RunnerHarness* h) {
  h->BindGame(nullptr, 0);
  s_harnessFill = g_pCompiledGameEntry;
  // Swapped in before Boot, so the boot sees the larger variable count.
  g_pCompiledGameEntry = FillWithVariables;
  h->Boot("-headless", RoomImage());
  g_Frame.frameLimit = false;
  if (!Run_Room || Run_Room->active.count != kInstances) return false;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    for (int v = 0; v < kVariables; ++v) {
      // v % 4 == 3 picks slots 3, 7, 11, 15 and 19: five texts and fifteen reals per instance; for
      // instance 100001, slot 2 holds 100001 * 0.5 + 2 = 50002.5.
      if (v % 4 == 3) RValue_SetString(i->SlotAt(v), "a saved text");
      else RValue_SetReal(i->SlotAt(v), i->id * 0.5 + v);
    }
  }
  return true;
}

}  // namespace

static void BM_SaveGame(benchmark::State& state) {
  RunnerHarness h;
  if (!BootRoom(&h)) {
    state.SkipWithError("the room did not fill");
    return;
  }
  // A 1 MiB buffer that can grow; each iteration rewinds it, so every save writes over the last
  // from the start.
  const int32_t index = Buffer_Create(1 << 20, eBuffer_Grow, 1);
  for (auto _ : state) {
    Buffer_Get(index)->Seek(eBuffer_SeekStart, 0);
    Game_SaveBuffer(index);
  }
  // The cursor after the last save is the size of one saved game.
  state.counters["bytes"] = double(Buffer_Get(index)->cursor);
  Buffer_Free(index);
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

static void BM_LoadGame(benchmark::State& state) {
  RunnerHarness h;
  if (!BootRoom(&h)) {
    state.SkipWithError("the room did not fill");
    return;
  }
  const int32_t index = Buffer_Create(1 << 20, eBuffer_Grow, 1);
  // One save, made before timing; each iteration rewinds and loads the same bytes.
  Game_SaveBuffer(index);
  for (auto _ : state) {
    Buffer_Get(index)->Seek(eBuffer_SeekStart, 0);
    Game_LoadBuffer(index);
    // The timed work is both the buffer read and its apply; a false apply ends the run with an
    // error rather than timing a refused load.
    if (!Game_ApplyPendingLoad()) {
      state.SkipWithError("the load was refused");
      break;
    }
  }
  Buffer_Free(index);
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);
