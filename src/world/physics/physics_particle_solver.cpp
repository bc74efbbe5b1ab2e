// One sub-step of the physics particles. Particles that lie closer than one
// diameter touch; each touching pair has a weight from 1 (on top of each
// other) down to 0 (just touching) and a direction. The flags of the pair
// and of their groups decide which velocity changes it makes; then every
// particle moves and is pushed back out of any fixture it entered, keeping
// the velocity along the fixture's surface and giving a dynamic body the
// opposite impulse, and no particle crosses between two touching barrier
// particles. A rigid group then lies exactly as one body that fits where
// its particles went.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "world/physics/physics_particles.h"

namespace {

// Strengths of the particle forces, as parts of the velocity that moves a
// particle one diameter in one sub-step (or of the velocity or distance they
// correct), small enough that the usual overlaps settle without
// overshooting.
constexpr float kPressure = 0.05f;          // per unit of weight above the rest weight
constexpr float kRestWeight = 1.0f;         // a particle's neighbours in a loose grid weigh this much
constexpr float kMaxPressure = 0.25f;
constexpr float kPowder = 1.5f;             // push-apart of packed powder
constexpr float kPowderMinWeight = 0.25f;   // powder closer than a grid's spacing is packed
constexpr float kViscous = 2.0f;            // share of the shearing velocity taken away, per unit of weight
constexpr float kTensile = 0.2f;
constexpr float kTensileRestWeight = 0.25f;  // tensile pairs settle at a grid's spacing
constexpr float kElastic = 0.5f;
constexpr float kSpring = 0.8f;
// Share of a soft body's inner motion (against its own mean motion, or
// along a spring) taken away per sub-step, so it settles after a blow.
constexpr float kSoftDamping = 0.5f;
constexpr float kColourMixing = 0.5f;
constexpr float kMaxSpeed = 0.75f;          // diameters per sub-step
// How far outside a fixture's surface a pushed-out particle is put back.
constexpr float kSurfaceGap = 0.005f;       // diameters
constexpr float kRepulsive = 0.5f;          // push between repulsive particles of different groups, per unit of weight
constexpr float kSolid = 1.0f;              // push out of a solid group, per unit of weight
// Static pressure: a particle's squeezing (its weight above the rest
// weight) times kStaticGain adds to its neighbours' pressures, divided by
// the larger of its weight and the rest weight, plus kStaticRelax (so that
// pressure fades towards a pool's loose surface); kStaticRounds rounds of relaxation a step, the pressure
// held below kMaxHeldPressure; kStaticDamping is the share of the closing
// or parting speed of a static-pressure pair taken away per unit of weight.
constexpr float kStaticGain = 0.5f;
constexpr float kStaticRelax = 0.05f;
constexpr int kStaticRounds = 4;
constexpr float kMaxHeldPressure = 4.0f;
constexpr float kStaticDamping = 0.5f;
// How far back from a barrier a particle that would have crossed it is put.
constexpr float kBarrierGap = 0.01f;        // diameters

bool Movable(const PhysicsParticle& p) { return !(p.flags & PHYSICS_PARTICLE_WALL); }

// Grid cells of `size` metres. Far-off or unusable positions share the
// cells at the grid's edges.
struct Cell {
  int64_t x, y;
  int64_t Key() const { return (y << 32) + x; }
};
Cell CellOf(b2Vec2 p, float inverse) {
  const auto index = [](float v) {
    const float cell = std::floor(v);
    return std::isnan(cell) ? int64_t(0) : int64_t(std::clamp(cell, -1.0e9f, 1.0e9f));
  };
  return {index(p.x * inverse), index(p.y * inverse)};
}

struct CellEntry {
  int64_t key;
  int32_t index;  // a particle's, or any other item's
};
using CellRange = std::pair<std::vector<CellEntry>::const_iterator, std::vector<CellEntry>::const_iterator>;
CellRange FindCell(const std::vector<CellEntry>& cells, int64_t key) {
  const auto before = [](const CellEntry& e, int64_t v) { return e.key < v; };
  auto begin = std::lower_bound(cells.begin(), cells.end(), key, before);
  auto end = std::upper_bound(begin, cells.end(), key, [](int64_t v, const CellEntry& e) { return v < e.key; });
  return {begin, end};
}
void SortCells(std::vector<CellEntry>* cells) {
  std::sort(cells->begin(), cells->end(), [](const CellEntry& x, const CellEntry& y) {
    return x.key != y.key ? x.key < y.key : x.index < y.index;
  });
}

// Static pressure: each static-pressure particle's pressure is its
// squeezing plus the pressure of its static-pressure neighbours, weighted by
// how close they are, so it adds up with the depth of a pool and bears the
// weight above without the particles coming closer. A few rounds of
// relaxation a step, starting from the last step's pressures, settle it.
void HoldPressure(std::vector<PhysicsParticle>& particles, const std::vector<PhysicsParticlePair>& contacts,
                  const std::vector<float>& weight, float diameter, std::vector<float>* pressure) {
  const size_t n = particles.size();
  std::vector<float> sum(n);
  for (int round = 0; round < kStaticRounds; ++round) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (const PhysicsParticlePair& c : contacts) {
      const PhysicsParticle& a = particles[size_t(c.a)];
      const PhysicsParticle& b = particles[size_t(c.b)];
      if (!(a.flags & b.flags & PHYSICS_PARTICLE_STATIC_PRESSURE)) continue;
      const float w = 1.0f - c.distance / diameter;
      sum[size_t(c.a)] += w * b.heldPressure;
      sum[size_t(c.b)] += w * a.heldPressure;
    }
    for (size_t i = 0; i < n; ++i) {
      PhysicsParticle& p = particles[i];
      if (!(p.flags & PHYSICS_PARTICLE_STATIC_PRESSURE)) continue;
      const float squeeze = kStaticGain * (weight[i] - kRestWeight);
      const float held = (sum[i] + squeeze) / (std::max(weight[i], kRestWeight) + kStaticRelax);
      p.heldPressure = std::clamp(held, 0.0f, kMaxHeldPressure);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (particles[i].flags & PHYSICS_PARTICLE_STATIC_PRESSURE)
      (*pressure)[i] += particles[i].heldPressure;
    else
      particles[i].heldPressure = 0;
  }
}

// Changes the velocities of a pair by dv along the normal: b gains it and a
// loses it, each whole when the other cannot move.
void Push(PhysicsParticle& a, PhysicsParticle& b, b2Vec2 dv) {
  const bool ma = Movable(a), mb = Movable(b);
  if (ma && mb) {
    a.velocity -= 0.5f * dv;
    b.velocity += 0.5f * dv;
  } else if (ma) {
    a.velocity -= dv;
  } else if (mb) {
    b.velocity += dv;
  }
}

void MixColours(PhysicsParticle& a, PhysicsParticle& b, float share) {
  for (int c = 0; c < 4; ++c) {
    const int change = int(float(int(b.colour[c]) - int(a.colour[c])) * share);
    a.colour[c] = uint8_t(int(a.colour[c]) + change);
    b.colour[c] = uint8_t(int(b.colour[c]) - change);
  }
}

// How a group's particles lie against their rest places: the centre of each
// and the angle that turns the rest places best onto the particles.
struct Pose {
  b2Vec2 centre{0, 0}, restCentre{0, 0};
  float angle = 0;
};
Pose FitPose(const std::vector<PhysicsParticle>& particles, int32_t first, int32_t end) {
  Pose pose;
  const float share = 1.0f / float(end - first);
  for (int32_t i = first; i < end; ++i) {
    pose.centre += particles[size_t(i)].position;
    pose.restCentre += particles[size_t(i)].rest;
  }
  pose.centre *= share;
  pose.restCentre *= share;
  float dotSum = 0, crossSum = 0;
  for (int32_t i = first; i < end; ++i) {
    const b2Vec2 q = particles[size_t(i)].rest - pose.restCentre, p = particles[size_t(i)].position - pose.centre;
    dotSum += b2Dot(q, p);
    crossSum += b2Cross(q, p);
  }
  pose.angle = std::atan2(crossSum, dotSum);
  return pose;
}

// Elastic groups keep their shape: each elastic particle is drawn towards
// its place in the group's shape as the group now lies (its centre moved and
// turned by the best-fitting angle).
void KeepShapes(std::vector<PhysicsParticle>& particles, const std::vector<std::unique_ptr<PhysicsParticleGroup>>& groups,
                float dt) {
  for (const auto& g : groups) {
    if (!g || g->count == 0) continue;
    const int32_t first = g->first, end = g->first + g->count;
    bool elastic = false;
    b2Vec2 motion(0, 0);
    for (int32_t i = first; i < end; ++i) {
      elastic |= (particles[size_t(i)].flags & PHYSICS_PARTICLE_ELASTIC) != 0;
      motion += particles[size_t(i)].velocity;
    }
    if (!elastic) continue;
    motion *= 1.0f / float(g->count);
    const Pose pose = FitPose(particles, first, end);
    const b2Rot turn(pose.angle);
    const float pull = kElastic * std::max(g->strength, 0.0f) / dt;
    for (int32_t i = first; i < end; ++i) {
      PhysicsParticle& p = particles[size_t(i)];
      if (!(p.flags & PHYSICS_PARTICLE_ELASTIC) || !Movable(p)) continue;
      const b2Vec2 target = pose.centre + b2Mul(turn, p.rest - pose.restCentre);
      p.velocity -= kSoftDamping * (p.velocity - motion);
      p.velocity += pull * (target - p.position);
    }
  }
}

void PullSprings(std::vector<PhysicsParticle>& particles, const std::vector<PhysicsParticleSpring>& springs,
                 float dt) {
  for (const PhysicsParticleSpring& s : springs) {
    PhysicsParticle& a = particles[size_t(s.a)];
    PhysicsParticle& b = particles[size_t(s.b)];
    const b2Vec2 delta = b.position - a.position;
    const float d = delta.Length();
    if (!(d > 0)) continue;
    // Stretched springs pull, squeezed ones push; their stretching speed
    // is damped.
    const b2Vec2 along = (1.0f / d) * delta;
    const float stretching = b2Dot(b.velocity - a.velocity, along);
    Push(a, b, (-kSpring * (d - s.length) / dt - kSoftDamping * stretching) * along);
  }
}

// Finds the first fixture surface the move from `from` to `to` crosses.
class FirstSurface : public b2RayCastCallback {
 public:
  float ReportFixture(b2Fixture* hitFixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    if (hitFixture->IsSensor()) return -1;
    hit = true;
    fixture = hitFixture;
    at = point;
    surfaceNormal = normal;
    return fraction;
  }
  bool hit = false;
  const b2Fixture* fixture = nullptr;
  b2Vec2 at{0, 0}, surfaceNormal{0, 0};
};

// Fixtures around a point, for the particles that are inside one already.
class Around : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) found.push_back(fixture);
    return true;
  }
  std::vector<b2Fixture*> found;
};

// The way out of a solid fixture for a point inside it: the nearest point of
// its surface and the surface's outward normal. False when the point is not
// inside (edges and chains have no inside).
bool WayOut(const b2Fixture* fixture, b2Vec2 p, b2Vec2* out, b2Vec2* normal) {
  const b2Transform& xf = fixture->GetBody()->GetTransform();
  const b2Shape* shape = fixture->GetShape();
  if (shape->GetType() == b2Shape::e_circle) {
    const auto* circle = static_cast<const b2CircleShape*>(shape);
    const b2Vec2 centre = b2Mul(xf, circle->m_p);
    const b2Vec2 d = p - centre;
    const float length = d.Length();
    if (length >= circle->m_radius) return false;
    *normal = length > 0 ? (1.0f / length) * d : b2Vec2(0, -1);
    *out = centre + circle->m_radius * *normal;
    return true;
  }
  if (shape->GetType() != b2Shape::e_polygon) return false;
  const auto* polygon = static_cast<const b2PolygonShape*>(shape);
  const b2Vec2 local = b2MulT(xf, p);
  int32_t nearest = -1;
  float separation = -1e30f;
  for (int32_t i = 0; i < polygon->m_count; ++i) {
    const float s = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
    if (s > 0) return false;
    if (s > separation) separation = s, nearest = i;
  }
  if (nearest < 0) return false;
  *out = b2Mul(xf, local - separation * polygon->m_normals[nearest]);
  *normal = b2Mul(xf.q, polygon->m_normals[nearest]);
  return true;
}

// Puts the particle back on the outer side of the surface and takes away its
// velocity into the surface against the fixture's own motion there; powder
// does not slide on fixtures either. A dynamic body takes the opposite of
// the particle's change of momentum.
void Rest(PhysicsParticle& p, const b2Fixture* fixture, b2Vec2 at, b2Vec2 normal, float gap, float mass) {
  p.position = at + gap * normal;
  b2Body* body = const_cast<b2Fixture*>(fixture)->GetBody();
  const b2Vec2 surface = body->GetLinearVelocityFromWorldPoint(at);
  const b2Vec2 before = p.velocity;
  const b2Vec2 relative = p.velocity - surface;
  const float into = b2Dot(relative, normal);
  if (into < 0) p.velocity -= into * normal;
  if (p.flags & PHYSICS_PARTICLE_POWDER) p.velocity = surface + b2Dot(p.velocity - surface, normal) * normal;
  if (body->GetType() != b2_dynamicBody) return;
  const b2Vec2 impulse = -mass * (p.velocity - before);
  if (impulse.IsValid() && at.IsValid() && impulse.LengthSquared() > 0) body->ApplyLinearImpulse(impulse, at, true);
}

// How far a point must move to be outside every solid fixture around it, by
// the gap.
std::vector<b2Fixture*> FixturesAround(b2World* world, b2Vec2 p, float gap) {
  Around around;
  b2AABB box;
  box.lowerBound = p - b2Vec2(gap, gap);
  box.upperBound = p + b2Vec2(gap, gap);
  world->QueryAABB(&around, box);
  return std::move(around.found);
}

b2Vec2 OutOfFixtures(b2World* world, b2Vec2 p, float gap) {
  b2Vec2 move(0, 0);
  for (const b2Fixture* f : FixturesAround(world, p, gap)) {
    b2Vec2 at, normal;
    if (!WayOut(f, p + move, &at, &normal)) continue;
    move = at + gap * normal - p;
  }
  return move;
}

void MoveOutsideFixtures(b2World* world, PhysicsParticle& p, b2Vec2 from, float gap, float mass) {
  FirstSurface crossing;
  if ((p.position - from).LengthSquared() > 0) world->RayCast(&crossing, from, p.position);
  if (crossing.hit) Rest(p, crossing.fixture, crossing.at, crossing.surfaceNormal, gap, mass);
  for (const b2Fixture* f : FixturesAround(world, p.position, gap)) {
    b2Vec2 at, normal;
    if (WayOut(f, p.position, &at, &normal)) Rest(p, f, at, normal, gap, mass);
  }
}

// Whether the moves from s to e crosses the segment from a to b.
bool Crosses(b2Vec2 s, b2Vec2 e, b2Vec2 a, b2Vec2 b) {
  const float d1 = b2Cross(b - a, s - a), d2 = b2Cross(b - a, e - a);
  const float d3 = b2Cross(e - s, a - s), d4 = b2Cross(e - s, b - s);
  return ((d1 > 0 && d2 <= 0) || (d1 < 0 && d2 >= 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The particles that moved from `from` across the segment between two
// touching barrier particles are put back on their own side and lose their
// velocity across it. The segments are found through a grid of
// one-diameter cells by their middles: a segment is shorter than a
// diameter and a move no longer than kMaxSpeed diameters, so a crossing
// segment's middle lies in a cell next to the move's middle.
void HoldBarriers(std::vector<PhysicsParticle>& particles, const std::vector<b2Vec2>& from,
                  const std::vector<PhysicsParticlePair>& contacts, float diameter) {
  std::vector<PhysicsParticlePair> segments;
  for (const PhysicsParticlePair& c : contacts)
    if (particles[size_t(c.a)].flags & particles[size_t(c.b)].flags & PHYSICS_PARTICLE_BARRIER) segments.push_back(c);
  if (segments.empty()) return;
  const float inverse = 1.0f / diameter;
  std::vector<CellEntry> cells;
  cells.reserve(segments.size());
  for (size_t k = 0; k < segments.size(); ++k) {
    const b2Vec2 a = particles[size_t(segments[k].a)].position, b = particles[size_t(segments[k].b)].position;
    const b2Vec2 middle = 0.5f * (a + b);
    cells.push_back({CellOf(middle, inverse).Key(), int32_t(k)});
  }
  SortCells(&cells);
  for (size_t i = 0; i < particles.size(); ++i) {
    PhysicsParticle& p = particles[i];
    if ((p.flags & PHYSICS_PARTICLE_BARRIER) || !Movable(p)) continue;
    const b2Vec2 s = from[i];
    if (s.x == p.position.x && s.y == p.position.y) continue;
    const Cell at = CellOf(0.5f * (s + p.position), inverse);
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const CellRange range = FindCell(cells, Cell{at.x + dx, at.y + dy}.Key());
        int32_t looked = 0;
        for (auto it = range.first; it != range.second && looked < PHYSICS_PARTICLE_CELL_SCAN; ++it, ++looked) {
          const b2Vec2 a = particles[size_t(segments[size_t(it->index)].a)].position;
          const b2Vec2 b = particles[size_t(segments[size_t(it->index)].b)].position;
          if (!Crosses(s, p.position, a, b)) continue;
          b2Vec2 across(a.y - b.y, b.x - a.x);
          const float length = across.Normalize();
          if (!(length > 0)) continue;
          if (b2Dot(s - a, across) < 0) across = -across;  // towards the particle's own side
          p.position = s + (kBarrierGap * diameter) * across;
          const float into = b2Dot(p.velocity, across);
          if (into < 0) p.velocity -= into * across;
        }
      }
  }
}

// A rigid group's pose before the move, to tell how it moved.
struct RigidStart {
  int32_t group;
  Pose pose;
};

// Before the move: each rigid group's particles take the motion of one
// rigid body with the group's momentum and angular momentum.
void MoveAsOne(std::vector<PhysicsParticle>& particles, const PhysicsParticleGroup& g, const Pose& pose) {
  const int32_t first = g.first, end = g.first + g.count;
  b2Vec2 v(0, 0);
  for (int32_t i = first; i < end; ++i) v += particles[size_t(i)].velocity;
  v *= 1.0f / float(g.count);
  float spin = 0, inertia = 0;
  for (int32_t i = first; i < end; ++i) {
    const b2Vec2 r = particles[size_t(i)].position - pose.centre;
    spin += b2Cross(r, particles[size_t(i)].velocity - v);
    inertia += r.LengthSquared();
  }
  const float w = inertia > 0 ? spin / inertia : 0;
  for (int32_t i = first; i < end; ++i) {
    const b2Vec2 r = particles[size_t(i)].position - pose.centre;
    particles[size_t(i)].velocity = v + b2Cross(w, r);
  }
}

// After the move: the rigid body that fits where the particles went, its
// particles put exactly at their places in it and given its motion. The fit
// may leave some of them inside a fixture that pushed others out: the whole
// body then moves out by the furthest push each way.
void SettleRigid(b2World* world, std::vector<PhysicsParticle>& particles, PhysicsParticleGroup& g, const Pose& before,
                 float dt, float gap) {
  const int32_t first = g.first, end = g.first + g.count;
  Pose after = FitPose(particles, first, end);
  float turned = after.angle - before.angle;
  if (turned > b2_pi) turned -= 2 * b2_pi;
  if (turned < -b2_pi) turned += 2 * b2_pi;
  const b2Rot turn(after.angle);
  b2Vec2 most(0, 0), least(0, 0);
  for (int32_t i = first; i < end; ++i) {
    const b2Vec2 place = after.centre + b2Mul(turn, particles[size_t(i)].rest - after.restCentre);
    const b2Vec2 out = OutOfFixtures(world, place, gap);
    most = b2Max(most, out);
    least = b2Min(least, out);
  }
  const b2Vec2 correction = most + least;
  after.centre += correction;
  b2Vec2 v = (1.0f / dt) * (after.centre - before.centre);
  const float length = correction.Length();
  if (length > 0) {
    // No motion into what it was pushed out of.
    const b2Vec2 out = (1.0f / length) * correction;
    const float into = b2Dot(v, out);
    if (into < 0) v -= into * out;
  }
  const float w = turned / dt;
  for (int32_t i = first; i < end; ++i) {
    PhysicsParticle& p = particles[size_t(i)];
    const b2Vec2 r = b2Mul(turn, p.rest - after.restCentre);
    p.position = after.centre + r;
    p.velocity = v + b2Cross(w, r);
  }
  g.position = after.centre - b2Mul(turn, after.restCentre);
  g.angle += turned;
}

}  // namespace

void PhysicsParticles_FindPairs(const std::vector<PhysicsParticle>& particles, int32_t first, int32_t end, float reach,
                                uint32_t needFlags, int32_t maxPerParticle, std::vector<PhysicsParticlePair>* out,
                                int64_t* tried) {
  out->clear();
  if (end <= first || !(reach > 0)) return;
  const float inverse = 1.0f / reach;
  std::vector<CellEntry> cells;
  cells.reserve(size_t(end - first));
  for (int32_t i = first; i < end; ++i)
    if (!needFlags || (particles[size_t(i)].flags & needFlags))
      cells.push_back({CellOf(particles[size_t(i)].position, inverse).Key(), i});
  SortCells(&cells);
  std::vector<int32_t> pairsOf(size_t(end - first), 0);
  const float reach2 = reach * reach;
  int64_t measured = 0;
  const auto meet = [&](int32_t a, int32_t b) {
    int32_t& na = pairsOf[size_t(a - first)];
    int32_t& nb = pairsOf[size_t(b - first)];
    if (na >= maxPerParticle || nb >= maxPerParticle) return;
    ++measured;
    const b2Vec2 delta = particles[size_t(b)].position - particles[size_t(a)].position;
    const float d2 = delta.LengthSquared();
    if (!(d2 < reach2)) return;
    const float distance = std::sqrt(d2);
    // Particles on the same spot part along an arbitrary but fixed
    // direction.
    out->push_back({a, b, distance, distance > 1e-6f * reach ? (1.0f / distance) * delta : b2Vec2(1, 0)});
    ++na, ++nb;
  };
  // Each cell meets itself and the four cells after it, once per pair.
  const int64_t after[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (auto cell = cells.cbegin(); cell != cells.cend();) {
    const CellRange own = FindCell(cells, cell->key);
    const Cell at = CellOf(particles[size_t(cell->index)].position, inverse);
    CellRange next[4];
    for (int k = 0; k < 4; ++k) next[k] = FindCell(cells, Cell{at.x + after[k][0], at.y + after[k][1]}.Key());
    for (auto i = own.first; i != own.second; ++i) {
      // Within the own cell each entry meets the ones after it.
      auto j = i + 1;
      for (int32_t looked = 0; j != own.second && looked < PHYSICS_PARTICLE_CELL_SCAN; ++j, ++looked)
        meet(i->index, j->index);
      for (const CellRange& r : next) {
        j = r.first;
        for (int32_t looked = 0; j != r.second && looked < PHYSICS_PARTICLE_CELL_SCAN; ++j, ++looked)
          meet(i->index, j->index);
      }
    }
    cell = own.second;
  }
  *tried += measured;
}

void PhysicsParticleSystem::Step(b2World* world, float dt) {
  stats = PhysicsParticleStepStats{};
  Compact();
  if (particles.empty() || !(dt > 0)) return;
  // Particles of no size never touch: they only fall and meet fixtures.
  const float diameter = radius > 0 ? 2 * radius : 0.0f;
  const float critical = diameter / dt;  // one diameter per sub-step
  const float mass = ParticleMass();
  const b2Vec2 gravity = gravityScale * world->GetGravity();
  const float keep = 1.0f / (1.0f + std::max(damping, 0.0f) * dt);
  for (PhysicsParticle& p : particles)
    if (Movable(p)) p.velocity = keep * (p.velocity + dt * gravity);

  std::vector<PhysicsParticlePair> contacts;
  if (diameter > 0)
    PhysicsParticles_FindPairs(particles, 0, Count(), diameter, 0, PHYSICS_PARTICLE_MAX_CONTACTS, &contacts,
                               &stats.pairsTried);
  stats.contacts = int64_t(contacts.size());
  std::vector<float> weight(particles.size(), 0.0f);
  for (const PhysicsParticlePair& c : contacts) {
    const float w = 1.0f - c.distance / diameter;
    weight[size_t(c.a)] += w;
    weight[size_t(c.b)] += w;
  }
  // Liquid pressure grows with how crowded a particle is; powder has none,
  // so a heap does not flow apart under its own weight.
  std::vector<float> pressure(particles.size(), 0.0f);
  bool anyStatic = false;
  for (size_t i = 0; i < particles.size(); ++i) {
    const PhysicsParticle& p = particles[i];
    anyStatic |= (p.flags & PHYSICS_PARTICLE_STATIC_PRESSURE) != 0;
    if (!(p.flags & PHYSICS_PARTICLE_POWDER))
      pressure[i] = std::min(kPressure * std::max(0.0f, weight[i] - kRestWeight), kMaxPressure);
  }
  if (anyStatic) HoldPressure(particles, contacts, weight, diameter, &pressure);
  const auto groupFlags = [&](const PhysicsParticle& p) {
    const PhysicsParticleGroup* g = Group(p.group);
    return g ? g->flags : 0u;
  };
  // Reactive particles touching those of another group bind to them, once
  // per pair and no more often than a particle may hold springs.
  std::vector<int32_t> springsOf;
  std::vector<uint64_t> bound;
  const auto bind = [&](int32_t a, int32_t b, float length) {
    if (springsOf.empty()) {
      springsOf.assign(particles.size(), 0);
      for (const PhysicsParticleSpring& sp : springs) {
        ++springsOf[size_t(sp.a)], ++springsOf[size_t(sp.b)];
        bound.push_back(uint64_t(uint32_t(std::min(sp.a, sp.b))) << 32 | uint32_t(std::max(sp.a, sp.b)));
      }
      std::sort(bound.begin(), bound.end());
    }
    if (std::max(springsOf[size_t(a)], springsOf[size_t(b)]) >= PHYSICS_PARTICLE_MAX_SPRINGS) return;
    const uint64_t key = uint64_t(uint32_t(std::min(a, b))) << 32 | uint32_t(std::max(a, b));
    if (std::binary_search(bound.begin(), bound.end(), key)) return;
    springs.push_back({a, b, length});
    ++springsOf[size_t(a)], ++springsOf[size_t(b)];
  };

  for (const PhysicsParticlePair& c : contacts) {
    PhysicsParticle& a = particles[size_t(c.a)];
    PhysicsParticle& b = particles[size_t(c.b)];
    const float w = 1.0f - c.distance / diameter;
    const bool sameGroup = a.group >= 0 && a.group == b.group;
    const uint32_t groupsOfA = groupFlags(a), groupsOfB = groupFlags(b);
    // A rigid group's own particles do not act on each other.
    if (sameGroup && (groupsOfA & PHYSICS_PARTICLE_GROUP_RIGID)) continue;
    const uint32_t either = a.flags | b.flags, both = a.flags & b.flags;
    const float push = (pressure[size_t(c.a)] + pressure[size_t(c.b)]) * w * critical;
    if (push > 0) Push(a, b, push * c.normal);
    if (either & PHYSICS_PARTICLE_POWDER) {
      if (w > kPowderMinWeight) Push(a, b, (kPowder * (w - kPowderMinWeight) * critical) * c.normal);
      // Grains do not bounce off each other.
      const float approach = b2Dot(b.velocity - a.velocity, c.normal);
      if (approach < 0) Push(a, b, -approach * c.normal);
    }
    if (either & PHYSICS_PARTICLE_VISCOUS) {
      // Viscosity resists shearing only; squeezing is the pressure's.
      const b2Vec2 relative = b.velocity - a.velocity;
      Push(a, b, (-std::min(kViscous * w, 1.0f)) * (relative - b2Dot(relative, c.normal) * c.normal));
    }
    if (both & PHYSICS_PARTICLE_TENSILE) Push(a, b, (kTensile * (w - kTensileRestWeight) * critical) * c.normal);
    if (both & PHYSICS_PARTICLE_COLOUR_MIXING) MixColours(a, b, 0.5f * kColourMixing * w);
    if (both & PHYSICS_PARTICLE_STATIC_PRESSURE) {
      // Static pressure settles rather than rings: the pair's closing and
      // parting is damped.
      const float closing = b2Dot(b.velocity - a.velocity, c.normal);
      Push(a, b, (-std::min(kStaticDamping * w, 1.0f) * closing) * c.normal);
    }
    if (sameGroup) continue;
    if (either & PHYSICS_PARTICLE_REPULSIVE) Push(a, b, (kRepulsive * w * critical) * c.normal);
    if ((groupsOfA | groupsOfB) & PHYSICS_PARTICLE_GROUP_SOLID) {
      // The other group's particle is stopped at the solid group's surface
      // and pushed back out of it.
      const float approach = b2Dot(b.velocity - a.velocity, c.normal);
      if (approach < 0) Push(a, b, -approach * c.normal);
      Push(a, b, (kSolid * w * critical) * c.normal);
    }
    if (both & PHYSICS_PARTICLE_REACTIVE) bind(c.a, c.b, c.distance);
  }
  KeepShapes(particles, groups, dt);
  PullSprings(particles, springs, dt);

  std::vector<RigidStart> rigid;
  for (size_t k = 0; k < groups.size(); ++k) {
    PhysicsParticleGroup* g = groups[k].get();
    if (!g || g->count == 0 || !(g->flags & PHYSICS_PARTICLE_GROUP_RIGID)) continue;
    rigid.push_back({int32_t(k), FitPose(particles, g->first, g->first + g->count)});
    MoveAsOne(particles, *g, rigid.back().pose);
  }

  const float gap = diameter > 0 ? kSurfaceGap * diameter : 0.001f;
  const float maxSpeed = diameter > 0 ? kMaxSpeed * critical : INFINITY;
  std::vector<b2Vec2> from(particles.size());
  for (size_t i = 0; i < particles.size(); ++i) {
    PhysicsParticle& p = particles[i];
    from[i] = p.position;
    if (!Movable(p)) {
      p.velocity.SetZero();
      continue;
    }
    const float speed = p.velocity.Length();
    if (speed > maxSpeed) p.velocity *= maxSpeed / speed;
    p.position += dt * p.velocity;
    if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y)) {
      p.position = from[i];
      p.velocity.SetZero();
      continue;
    }
    MoveOutsideFixtures(world, p, from[i], gap, mass);
  }
  if (diameter > 0) HoldBarriers(particles, from, contacts, diameter);
  for (const RigidStart& r : rigid) SettleRigid(world, particles, *groups[size_t(r.group)], r.pose, dt, gap);
}
