// Cost of the collision phase with moving instances: the pair list walked
// instance by instance against the spatial index's queries, at 1,000 and
// 10,000 instances spread at the same density, so that the crossing point
// of the two ways shows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "object/game_descriptor.h"
#include "gfx/sprite.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/collision/collision.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"

namespace {

// Room area per instance: a 16x16 box in a 64x64 square.
constexpr int32_t kSpacing = 64;
int64_t g_events = 0;

void Hit(CInstance*, CInstance*) { ++g_events; }
const CompiledFunctionEntry kTable[] = {{"hit", reinterpret_cast<CompiledEntryPoint>(&Hit)}};

CSprite* BoxSprite(int32_t index) {
  static CSprite* box = [] {
    CSprite* s = new CSprite();
    s->frameCount = 1;
    s->width = s->height = 16;
    s->bboxRight = s->bboxBottom = 15;
    s->precise = 0;
    return s;
  }();
  return index == 0 ? box : nullptr;
}

std::vector<uint8_t> Image(int32_t count, bool tree, int32_t* side) {
  content::Game g;
  g.header.gameName = "CollisionBench";
  g.header.lastInstanceId = 100000 + count;
  if (tree) g.options.flags |= 0x4000000;
  content::Object a, b;
  a.name = "obj_a";
  a.sprite = 0;
  content::Event hit;
  hit.type = 4;
  hit.subtype = 1;
  hit.codeIds = {0};
  a.events.push_back(hit);
  b.name = "obj_b";
  b.sprite = 0;
  g.objects = {a, b};
  content::Room r;
  r.name = "rm_bench";
  *side = int32_t(std::ceil(std::sqrt(double(count)))) * kSpacing;
  r.width = r.height = *side;
  uint32_t seed = 7;
  for (int32_t k = 0; k < count; ++k) {
    seed = seed * 1103515245u + 12345u;
    content::RoomInstance inst;
    inst.x = int32_t((seed >> 8) % uint32_t(*side));
    seed = seed * 1103515245u + 12345u;
    inst.y = int32_t((seed >> 8) % uint32_t(*side));
    inst.object = k % 2;
    inst.id = 100001 + k;
    r.instances.push_back(inst);
  }
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  ImageBuilder_Build(g, &image, &fault);
  return image;
}

// Every instance moves by its own speed and wraps round the room, so boxes
// change (and the tree is updated) every step. The moves are not timed.
void MoveAll(float side) {
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    float x = i->x + i->hspeed, y = i->y + i->vspeed;
    if (x < 0) x += side;
    if (x >= side) x -= side;
    if (y < 0) y += side;
    if (y >= side) y -= side;
    i->SetPosition(x, y);
  }
}

void CollisionPhase(benchmark::State& state, bool tree) {
  const int32_t count = int32_t(state.range(0));
  Collision_SetSpriteLookup(BoxSprite);
  RunnerHarness h;
  h.BindGame(kTable, 1);
  int32_t side = 0;
  h.Boot("-headless", Image(count, tree, &side));
  if (!Run_Room || Run_Room->active.count != count || g_Options.spatialIndex != tree) {
    state.SkipWithError("the room did not fill");
    Collision_SetSpriteLookup(nullptr);
    return;
  }
  int32_t k = 0;
  for (CInstance* i = Run_Room->active.head; i; i = i->next, ++k) {
    i->SetDirection(double((k * 37) % 360));
    i->SetSpeed(float(1 + k % 3));
  }
  g_events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MoveAll(float(side));
    state.ResumeTiming();
    HandleCollision();
  }
  state.counters["events_per_step"] = double(g_events) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * count);
  h.EndPass();
  g_Options.spatialIndex = false;
  Collision_SetSpriteLookup(nullptr);
}

}  // namespace

static void BM_CollisionList(benchmark::State& state) { CollisionPhase(state, false); }
static void BM_CollisionTree(benchmark::State& state) { CollisionPhase(state, true); }
BENCHMARK(BM_CollisionList)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionTree)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
