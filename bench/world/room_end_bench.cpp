// Ending a room of many instances: 1,000 and 100,000 instances of four
// objects (three of them children of the first), placed object by object or
// shuffled, each room ended by the runner's room end (events, object lists,
// id map, layers and the instances' own storage). Beside it, the same work
// in plain C++: heap objects indexed by id and listed by object, all dropped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"

namespace {

constexpr int kObjects = 4;

// The object of each placed instance: blocks of one object, or shuffled.
std::vector<int32_t> Placement(int32_t count, bool shuffled) {
  std::vector<int32_t> objects(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) objects[size_t(i)] = int32_t(int64_t(i) * kObjects / count);
  if (shuffled) std::shuffle(objects.begin(), objects.end(), std::mt19937(7));
  return objects;
}

std::vector<uint8_t> RoomEndImage(int32_t count, bool shuffled) {
  content::Game g;
  g.header.gameName = "RoomEndBench";
  g.header.lastInstanceId = 100000 + count;
  for (int o = 0; o < kObjects; ++o) {
    content::Object obj;
    obj.name = "obj_" + std::to_string(o);
    obj.parent = o == 0 ? -100 : 0;
    // One depth for all: the room's list is then in placing order (a room
    // started with many instances at mixed depths costs a walk of the list
    // for each, which is the start's cost, not the end's).
    obj.depth = 0;
    g.objects.push_back(obj);
  }
  content::Room full;
  full.name = "rm_full";
  const std::vector<int32_t> objects = Placement(count, shuffled);
  for (int32_t i = 0; i < count; ++i) {
    content::RoomInstance inst;
    inst.x = i % 640;
    inst.y = i / 640;
    inst.object = objects[size_t(i)];
    inst.id = 100001 + i;
    full.instances.push_back(inst);
  }
  g.rooms.push_back(full);
  content::Room empty;
  empty.name = "rm_empty";
  g.rooms.push_back(empty);
  std::vector<uint8_t> image;
  std::string fault;
  ImageBuilder_Build(g, &image, &fault);
  return image;
}

void BM_RoomEnd(benchmark::State& state) {
  const auto count = int32_t(state.range(0));
  RunnerHarness h;
  h.Boot("-headless", RoomEndImage(count, state.range(1) != 0));
  g_Frame.frameLimit = false;
  if (!Run_Room || Run_Room->active.count != count) {
    state.SkipWithError("the room did not fill");
    return;
  }
  for (auto _ : state) {
    EndRoom(false);
    state.PauseTiming();
    StartRoom(0, false);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The peer: what a program of its own keeps for the same instances (the
// object, its id, its place), ended by dropping every container.
struct PlainInstance {
  int32_t id;
  int32_t object;
  float x, y;
  std::string name;  // a member with storage of its own, as instances have
};

void BM_PlainObjectsDropped(benchmark::State& state) {
  const auto count = int32_t(state.range(0));
  const std::vector<int32_t> objects = Placement(count, state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<PlainInstance>> all;
    std::unordered_map<int32_t, PlainInstance*> byId;
    std::vector<PlainInstance*> byObject[kObjects];
    std::vector<PlainInstance*> withChildren;  // the parent's list
    for (int32_t i = 0; i < count; ++i) {
      auto p = std::make_unique<PlainInstance>(
          PlainInstance{100001 + i, objects[size_t(i)], float(i % 640), float(i / 640), "instance of an object"});
      byId.emplace(p->id, p.get());
      byObject[p->object].push_back(p.get());
      withChildren.push_back(p.get());
      all.push_back(std::move(p));
    }
    state.ResumeTiming();
    for (auto& list : byObject) list.clear();
    withChildren.clear();
    byId.clear();
    all.clear();
    benchmark::DoNotOptimize(all.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_RoomEnd)->ArgsProduct({{1000, 100000}, {0, 1}})->ArgNames({"instances", "shuffled"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainObjectsDropped)->ArgsProduct({{1000, 100000}, {0, 1}})->ArgNames({"instances", "shuffled"})
    ->Unit(benchmark::kMillisecond);
