// One sub-step of the physics particles for a pool of water resting in a
// box, at 1,000 and 30,000 particles, with the particles stored in the order
// of their places (as a group makes them) or shuffled (as single particles
// made in any order are). Beside it, the least any neighbour search over a
// grid must do in a step: the cell of every particle, their sort by cell and
// the move. The solver's time per particle staying level from the small pool
// to the large one shows its cost is linear in the count.
//
// Then the crowds that used to cost time growing with the square of the
// count, each beside the same work without the crowding: a step of 10,000
// and 20,000 particles on one point, and of as many as a system holds (its
// ceiling, 262,144), beside a pool as large; a spring group
// of 100,000 made beside a water group as large; 60,000 particles deleted
// one by one beside all of them deleted as one region.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "world/physics/physics_particles.h"

namespace {

constexpr float kRadius = 0.1f;  // metres
constexpr float kStride = 1.5f * kRadius;
constexpr float kDt = 1.0f / 60;

// The places of a pool of `count` particles, 100 across, resting on y = 0.
std::vector<b2Vec2> Pool(int32_t count, bool shuffled) {
  std::vector<b2Vec2> at;
  at.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) at.emplace_back(float(i % 100) * kStride, -kRadius - float(i / 100) * kStride);
  if (shuffled) std::shuffle(at.begin(), at.end(), std::mt19937(7));
  return at;
}

// The box: a floor and two walls around the pool.
void Container(b2World* world) {
  b2BodyDef d;
  b2Body* box = world->CreateBody(&d);
  b2PolygonShape side;
  side.SetAsBox(10, 0.5f, b2Vec2(7.5f, 0.5f), 0);
  box->CreateFixture(&side, 0);
  side.SetAsBox(0.5f, 60, b2Vec2(-0.6f, -60), 0);
  box->CreateFixture(&side, 0);
  side.SetAsBox(0.5f, 60, b2Vec2(100 * kStride + 0.5f, -60), 0);
  box->CreateFixture(&side, 0);
}

// A system of particles of the benchmark's radius at the places given.
void Fill(PhysicsParticleSystem* system, const std::vector<b2Vec2>& at) {
  system->radius = kRadius;
  for (const b2Vec2& p : at) {
    PhysicsParticle particle;
    particle.position = p;
    system->Create(particle);
  }
}

void BM_ParticleStep(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  b2World world(b2Vec2(0, 10));
  Container(&world);
  PhysicsParticleSystem system;
  Fill(&system, Pool(count, state.range(1) != 0));
  for (int k = 0; k < 30; ++k) system.Step(&world, kDt);  // the pool settles
  int64_t contacts = 0, steps = 0;
  for (auto _ : state) {
    system.Step(&world, kDt);
    contacts += system.stats.contacts;
    ++steps;
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["contacts_per_particle"] = steps ? double(contacts) / double(steps) / count : 0;
}
BENCHMARK(BM_ParticleStep)->ArgsProduct({{1000, 30000}, {0, 1}})->ArgNames({"particles", "shuffled"})
    ->Unit(benchmark::kMicrosecond);

// The floor under any grid search: cells, their sort, the move.
void BM_GridSortAndMove(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  std::vector<b2Vec2> at = Pool(count, state.range(1) != 0), velocity(at.size(), b2Vec2(0, 0));
  std::vector<std::pair<int64_t, int32_t>> cells(at.size());
  const float inverse = 1.0f / (2 * kRadius);
  for (auto _ : state) {
    for (size_t i = 0; i < at.size(); ++i) {
      const int64_t cx = int64_t(std::floor(at[i].x * inverse)), cy = int64_t(std::floor(at[i].y * inverse));
      cells[i] = {(cy << 32) + cx, int32_t(i)};
    }
    std::sort(cells.begin(), cells.end());
    for (size_t i = 0; i < at.size(); ++i) {
      velocity[i].y += 10 * kDt;
      at[i] += kDt * velocity[i];
      if (at[i].y > -kRadius) at[i].y = -kRadius, velocity[i].y = 0;
    }
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GridSortAndMove)->ArgsProduct({{1000, 30000}, {0, 1}})->ArgNames({"particles", "shuffled"})
    ->Unit(benchmark::kMicrosecond);

void BM_CrowdAtOnePoint(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  b2World world(b2Vec2(0, 10));
  Container(&world);
  const bool crowded = state.range(1) != 0;
  const std::vector<b2Vec2> at = Pool(count, false);
  PhysicsParticleSystem system;
  Fill(&system, at);
  int64_t pairs = 0;
  for (auto _ : state) {
    // Each step starts from the crowd (or the pool), still.
    state.PauseTiming();
    for (int32_t i = 0; i < count; ++i) {
      system.particles[size_t(i)].position = crowded ? b2Vec2(5, -5) : at[size_t(i)];
      system.particles[size_t(i)].velocity.SetZero();
    }
    state.ResumeTiming();
    system.Step(&world, kDt);
    pairs += system.stats.pairsTried;
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["pairs_per_particle"] = double(pairs) / double(state.iterations()) / count;
}
BENCHMARK(BM_CrowdAtOnePoint)
    ->ArgsProduct({{10000, 20000, PHYSICS_PARTICLE_CEILING}, {1, 0}})
    ->ArgNames({"particles", "one_point"})
    ->Unit(benchmark::kMillisecond);

// A square group of about `count` particles, springs or water.
void BM_GroupMade(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  PhysicsParticleGroupDef def;
  def.particleFlags = state.range(1) ? PHYSICS_PARTICLE_SPRING : 0;
  def.shape.kind = ParticleShapeKind::Box;
  def.shape.halfWidth = def.shape.halfHeight = 0.5f * std::sqrt(float(count)) * kStride;
  for (auto _ : state) {
    PhysicsParticleSystem system;
    system.radius = kRadius;
    benchmark::DoNotOptimize(system.CreateGroup(def));
    state.counters["springs"] = double(system.springs.size());
    state.counters["made"] = double(system.Count());
  }
}
BENCHMARK(BM_GroupMade)->ArgsProduct({{100000}, {1, 0}})->ArgNames({"particles", "springs"})
    ->Unit(benchmark::kMillisecond);

// Deleting every particle, one index at a time or as one region, and the
// step that removes them.
void BM_Deleted(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  b2World world(b2Vec2(0, 10));
  const std::vector<b2Vec2> at = Pool(count, false);
  for (auto _ : state) {
    state.PauseTiming();
    PhysicsParticleSystem system;
    Fill(&system, at);
    state.ResumeTiming();
    if (state.range(1)) {
      for (int32_t i = 0; i < count; ++i) system.Destroy(i);
    } else {
      PhysicsParticleShape everything;
      everything.kind = ParticleShapeKind::Box;
      everything.halfWidth = everything.halfHeight = 1e6f;
      system.DestroyInShape(everything, b2Vec2(0, 0));
    }
    system.Step(&world, kDt);
    benchmark::DoNotOptimize(system.Count());
  }
}
BENCHMARK(BM_Deleted)->ArgsProduct({{60000}, {1, 0}})->ArgNames({"particles", "one_by_one"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
