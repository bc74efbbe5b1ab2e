// One sub-step of the physics particles. Particles that lie closer than one
// diameter touch; each touching pair has a weight from 1 (on top of each
// other) down to 0 (just touching) and a direction. The flags of the pair
// decide which velocity changes it makes; then every particle moves and is
// pushed back out of any fixture it entered, keeping the velocity along the
// fixture's surface.
#include <algorithm>
#include <cmath>
#include <cstdint>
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

struct Contact {
  int32_t a, b;
  float weight;
  b2Vec2 normal;  // from a to b
};

bool Movable(const PhysicsParticle& p) { return !(p.flags & PHYSICS_PARTICLE_WALL); }

// The touching pairs, from a grid of one-diameter cells: each particle meets
// the particles of its own cell and of the four cells after it.
void FindContacts(const std::vector<PhysicsParticle>& particles, float diameter, std::vector<Contact>* out) {
  out->clear();
  const size_t n = particles.size();
  struct Entry {
    int64_t key;
    int32_t index;
  };
  std::vector<Entry> cells(n);
  const float inverse = 1.0f / diameter;
  // Far-off or unusable positions share the cells at the grid's edges.
  const auto cellIndex = [&](float v) {
    const float cell = std::floor(v * inverse);
    return std::isnan(cell) ? 0 : int32_t(std::clamp(cell, -1.0e9f, 1.0e9f));
  };
  const auto cellOf = [&](b2Vec2 p, int32_t* cx, int32_t* cy) {
    *cx = cellIndex(p.x);
    *cy = cellIndex(p.y);
  };
  const auto key = [](int64_t cx, int64_t cy) { return (cy << 32) + cx; };
  for (size_t i = 0; i < n; ++i) {
    int32_t cx, cy;
    cellOf(particles[i].position, &cx, &cy);
    cells[i] = {key(cx, cy), int32_t(i)};
  }
  std::sort(cells.begin(), cells.end(), [](const Entry& x, const Entry& y) {
    return x.key != y.key ? x.key < y.key : x.index < y.index;
  });
  const float reach2 = diameter * diameter;
  const int32_t after[5][2] = {{0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (size_t i = 0; i < n; ++i) {
    const PhysicsParticle& pa = particles[size_t(cells[i].index)];
    int32_t cx, cy;
    cellOf(pa.position, &cx, &cy);
    for (const auto& d : after) {
      const int64_t k = key(int64_t(cx) + d[0], int64_t(cy) + d[1]);
      auto it = std::lower_bound(cells.begin(), cells.end(), k, [](const Entry& e, int64_t v) { return e.key < v; });
      for (; it != cells.end() && it->key == k; ++it) {
        // Within the own cell each pair is met once, from its first entry.
        if (d[0] == 0 && d[1] == 0 && it - cells.begin() <= std::ptrdiff_t(i)) continue;
        const PhysicsParticle& pb = particles[size_t(it->index)];
        const b2Vec2 delta = pb.position - pa.position;
        const float d2 = delta.LengthSquared();
        if (d2 >= reach2) continue;
        const float distance = std::sqrt(d2);
        Contact c{cells[i].index, it->index, 1.0f - distance / diameter, b2Vec2(0, 0)};
        // Particles on the same spot push apart along an arbitrary but
        // fixed direction.
        c.normal = distance > 1e-6f * diameter ? (1.0f / distance) * delta : b2Vec2(1, 0);
        out->push_back(c);
      }
    }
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

// Elastic groups keep their shape: each elastic particle is drawn towards
// its place in the group's shape as the group now lies (its centre moved and
// turned by the best-fitting angle).
void KeepShapes(std::vector<PhysicsParticle>& particles, const std::vector<std::unique_ptr<PhysicsParticleGroup>>& groups,
                float dt) {
  for (const auto& g : groups) {
    if (!g || g->count == 0) continue;
    const int32_t first = g->first, end = g->first + g->count;
    bool elastic = false;
    b2Vec2 centre(0, 0), restCentre(0, 0), motion(0, 0);
    for (int32_t i = first; i < end; ++i) {
      elastic |= (particles[size_t(i)].flags & PHYSICS_PARTICLE_ELASTIC) != 0;
      centre += particles[size_t(i)].position;
      restCentre += particles[size_t(i)].rest;
      motion += particles[size_t(i)].velocity;
    }
    if (!elastic) continue;
    centre *= 1.0f / float(g->count);
    restCentre *= 1.0f / float(g->count);
    motion *= 1.0f / float(g->count);
    float dotSum = 0, crossSum = 0;
    for (int32_t i = first; i < end; ++i) {
      const b2Vec2 q = particles[size_t(i)].rest - restCentre, p = particles[size_t(i)].position - centre;
      dotSum += b2Dot(q, p);
      crossSum += b2Cross(q, p);
    }
    const b2Rot turn(std::atan2(crossSum, dotSum));
    const float pull = kElastic * std::max(g->strength, 0.0f) / dt;
    for (int32_t i = first; i < end; ++i) {
      PhysicsParticle& p = particles[size_t(i)];
      if (!(p.flags & PHYSICS_PARTICLE_ELASTIC) || !Movable(p)) continue;
      const b2Vec2 target = centre + b2Mul(turn, p.rest - restCentre);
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
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    if (fixture->IsSensor()) return -1;
    hit = true;
    at = point;
    surfaceNormal = normal;
    return fraction;
  }
  bool hit = false;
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

// Puts the particle back on the outer side of the surface and takes away the
// velocity into it; powder does not slide on fixtures either.
void Rest(PhysicsParticle& p, b2Vec2 at, b2Vec2 normal, float gap) {
  p.position = at + gap * normal;
  const float into = b2Dot(p.velocity, normal);
  if (into < 0) p.velocity -= into * normal;
  if (p.flags & PHYSICS_PARTICLE_POWDER) p.velocity = b2Dot(p.velocity, normal) * normal;
}

void MoveOutsideFixtures(b2World* world, PhysicsParticle& p, b2Vec2 from, float gap) {
  FirstSurface crossing;
  if ((p.position - from).LengthSquared() > 0) world->RayCast(&crossing, from, p.position);
  if (crossing.hit) Rest(p, crossing.at, crossing.surfaceNormal, gap);
  Around around;
  b2AABB box;
  box.lowerBound = p.position - b2Vec2(gap, gap);
  box.upperBound = p.position + b2Vec2(gap, gap);
  world->QueryAABB(&around, box);
  for (const b2Fixture* f : around.found) {
    b2Vec2 at, normal;
    if (WayOut(f, p.position, &at, &normal)) Rest(p, at, normal, gap);
  }
}

}  // namespace

void PhysicsParticleSystem::Step(b2World* world, float dt) {
  if (particles.empty() || !(dt > 0)) return;
  // Particles of no size never touch: they only fall and meet fixtures.
  const float diameter = radius > 0 ? 2 * radius : 0.0f;
  const float critical = diameter / dt;  // one diameter per sub-step
  const b2Vec2 gravity = gravityScale * world->GetGravity();
  const float keep = 1.0f / (1.0f + std::max(damping, 0.0f) * dt);
  for (PhysicsParticle& p : particles)
    if (Movable(p)) p.velocity = keep * (p.velocity + dt * gravity);

  std::vector<Contact> contacts;
  if (diameter > 0) FindContacts(particles, diameter, &contacts);
  std::vector<float> weight(particles.size(), 0.0f);
  for (const Contact& c : contacts) {
    weight[size_t(c.a)] += c.weight;
    weight[size_t(c.b)] += c.weight;
  }
  // Liquid pressure grows with how crowded a particle is; powder has none,
  // so a heap does not flow apart under its own weight.
  std::vector<float> pressure(particles.size(), 0.0f);
  for (size_t i = 0; i < particles.size(); ++i)
    if (!(particles[i].flags & PHYSICS_PARTICLE_POWDER))
      pressure[i] = std::min(kPressure * std::max(0.0f, weight[i] - kRestWeight), kMaxPressure);

  for (const Contact& c : contacts) {
    PhysicsParticle& a = particles[size_t(c.a)];
    PhysicsParticle& b = particles[size_t(c.b)];
    const uint32_t either = a.flags | b.flags, both = a.flags & b.flags;
    const float push = (pressure[size_t(c.a)] + pressure[size_t(c.b)]) * c.weight * critical;
    if (push > 0) Push(a, b, push * c.normal);
    if (either & PHYSICS_PARTICLE_POWDER) {
      if (c.weight > kPowderMinWeight) Push(a, b, (kPowder * (c.weight - kPowderMinWeight) * critical) * c.normal);
      // Grains do not bounce off each other.
      const float approach = b2Dot(b.velocity - a.velocity, c.normal);
      if (approach < 0) Push(a, b, -approach * c.normal);
    }
    if (either & PHYSICS_PARTICLE_VISCOUS) {
      // Viscosity resists shearing only; squeezing is the pressure's.
      const b2Vec2 relative = b.velocity - a.velocity;
      Push(a, b, (-std::min(kViscous * c.weight, 1.0f)) * (relative - b2Dot(relative, c.normal) * c.normal));
    }
    if (both & PHYSICS_PARTICLE_TENSILE)
      Push(a, b, (kTensile * (c.weight - kTensileRestWeight) * critical) * c.normal);
    if (both & PHYSICS_PARTICLE_COLOUR_MIXING) MixColours(a, b, 0.5f * kColourMixing * c.weight);
  }
  KeepShapes(particles, groups, dt);
  PullSprings(particles, springs, dt);

  const float gap = diameter > 0 ? kSurfaceGap * diameter : 0.001f;
  const float maxSpeed = diameter > 0 ? kMaxSpeed * critical : INFINITY;
  for (PhysicsParticle& p : particles) {
    if (!Movable(p)) {
      p.velocity.SetZero();
      continue;
    }
    const float speed = p.velocity.Length();
    if (speed > maxSpeed) p.velocity *= maxSpeed / speed;
    const b2Vec2 from = p.position;
    p.position += dt * p.velocity;
    if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y)) {
      p.position = from;
      p.velocity.SetZero();
      continue;
    }
    MoveOutsideFixtures(world, p, from, gap);
  }
  Compact();
}
