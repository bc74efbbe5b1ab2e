// One game step of a physics room with 1,000 dynamic boxes falling into a
// pile on a static ground, beside the bare library stepping the same bodies
// the same way; the difference is the engine's share (write-back, contact
// recording, collision events).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <ctime>
#include <string>
#include <vector>

#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/physics/physics_internal.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"

namespace {

// Processor time of this process in nanoseconds (the machine may be shared).
double CpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

constexpr int32_t kBoxes = 1000;
constexpr int32_t kColumns = 40;
constexpr float kScale = 0.1f;
double g_libraryCpuNs = 0;  // the bare library's step, measured first
int64_t g_events = 0;

void Hit(CInstance*, CInstance*) { ++g_events; }
const CompiledFunctionEntry kTable[] = {{"hit", reinterpret_cast<CompiledEntryPoint>(&Hit)}};

std::vector<uint8_t> Image() {
  content::Game g;
  g.header.gameName = "PhysicsBench";
  g.header.lastInstanceId = 100000 + kBoxes + 10;
  content::Object box, ground;
  box.name = "obj_box";
  box.sprite = 0;
  box.usesPhysics = true;
  box.collisionShape = 1;
  box.points = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
  box.density = 1;
  box.events.push_back({4, 0, {0}});
  box.events.push_back({4, 1, {0}});
  ground.name = "obj_ground";
  ground.sprite = 0;
  ground.usesPhysics = true;
  ground.collisionShape = 1;
  ground.points = {{0, 0}, {1000, 0}, {1000, 20}, {0, 20}};
  ground.density = 0;
  g.objects = {box, ground};
  content::Room r;
  r.name = "rm_pile";
  r.width = 1000;
  r.height = 1000;
  r.physics = true;
  r.pixelsToMetres = kScale;
  int32_t id = 100001;
  for (int32_t n = 0; n < kBoxes; ++n) {
    content::RoomInstance i;
    i.x = 100 + (n % kColumns) * 20;
    i.y = 950 - (n / kColumns) * 20;
    i.object = 0;
    i.id = id++;
    r.instances.push_back(i);
  }
  content::RoomInstance floor;
  floor.x = 0;
  floor.y = 970;
  floor.object = 1;
  floor.id = id;
  r.instances.push_back(floor);
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  ImageBuilder_Build(g, &image, &fault);
  return image;
}

// The library alone: the same boxes and ground, stepped in the same way.
void BM_LibraryStep(benchmark::State& state) {
  b2World world(b2Vec2(0, 10));
  b2PolygonShape box;
  box.SetAsBox(0.8f, 0.8f);
  for (int32_t n = 0; n < kBoxes; ++n) {
    b2BodyDef d;
    d.type = b2_dynamicBody;
    d.position.Set((100 + (n % kColumns) * 20) * kScale, (950 - (n / kColumns) * 20) * kScale);
    b2Body* b = world.CreateBody(&d);
    b->CreateFixture(&box, 1);
    b->SetSleepingAllowed(false);
  }
  b2BodyDef gd;
  gd.position.Set(50, 98);
  b2PolygonShape floor;
  floor.SetAsBox(50, 1);
  world.CreateBody(&gd)->CreateFixture(&floor, 0);
  for (int k = 0; k < 60; ++k) world.Step(1.0f / 30, 10, 10);  // let the pile settle
  int64_t steps = 0;
  const double start = CpuNs();
  for (auto _ : state) {
    world.Step(1.0f / 30, 10, 10);
    world.ClearForces();
    ++steps;
  }
  g_libraryCpuNs = steps ? (CpuNs() - start) / double(steps) : 0;
  state.counters["step_cpu_us"] = g_libraryCpuNs / 1000;
}
BENCHMARK(BM_LibraryStep)->Unit(benchmark::kMicrosecond);

// The engine's step of the same pile, with a collision event per touching
// pair; "outside_library" is the share of the step beyond the bare library's
// (run BM_LibraryStep first, as registered).
void BM_RoomStep(benchmark::State& state) {
  RunnerHarness h;
  h.BindGame(kTable, 1);
  h.Boot("", Image());
  g_Frame.frameLimit = false;
  CPhysicsWorld* w = Run_Room->physics;
  for (b2Body* b = w->World()->GetBodyList(); b; b = b->GetNext()) b->SetSleepingAllowed(false);
  for (int k = 0; k < 60; ++k) w->Step(Run_Room, 30, false);
  int64_t steps = 0;
  const double start = CpuNs();
  for (auto _ : state) {
    w->Step(Run_Room, 30, false);
    ++steps;
  }
  const double stepNs = steps ? (CpuNs() - start) / double(steps) : 0;
  // The share of the step beyond what the bare library spends on the pile.
  state.counters["outside_library"] = stepNs > 0 && g_libraryCpuNs > 0 ? 1 - g_libraryCpuNs / stepNs : 0;
  state.counters["events_per_step"] = steps ? double(g_events) / double(steps + 60) : 0;
  state.counters["step_cpu_us"] = stepNs / 1000;
  h.EndPass();
}
BENCHMARK(BM_RoomStep)->Unit(benchmark::kMicrosecond);

}  // namespace
