// The physics world's particles and their built-ins.
#include "world/physics/physics_particles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/builtin_table.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "gfx/batcher.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "world/physics/physics_internal.h"

namespace {

// Keeps the physics world's particles in one vector, along with the groups that each own a
// contiguous run of them, and exposes both to scripts as built-ins. Deleting a particle only sets
// its zombie flag. Compact later drops the flagged particles through Reorder, which also remaps
// springs and rebuilds every group's first and count. Making a group is a staged protocol:
// group_begin fills the world's shared particleGroupDef, a shape call sets its shape, add_point
// grows a polygon, and group_end fills the shape with a grid of particles joined by springs.
// Built-ins turn room units into world units by multiplying by the world's scale and divide by it
// on the way out, and they create the particle system lazily on first use.
constexpr float kPi = 3.1415927410125732f;

// Even-odd ray test: each polygon edge that a ray from p towards +x crosses toggles inside, so an
// odd number of crossings means p is inside. The strict test (a.y > p.y) != (b.y > p.y) skips
// horizontal edges, so the division never has b.y equal to a.y.
bool PolygonContains(const std::vector<b2Vec2>& poly, b2Vec2 p) {
  bool inside = false;
  const size_t n = poly.size();
  // j trails i and starts at the last vertex, so each pass tests the edge from vertex j to vertex
  // i, and the last pass closes the polygon. With n of 0 the loop body never runs.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const b2Vec2 a = poly[i], b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace

// ---- the system ----

float PhysicsParticleSystem::ParticleMass() const {
  // Particles sit on a grid whose spacing is 1.5 radii, and each particle gets the mass of one
  // grid cell: radius 0.1 gives spacing 0.15 and mass density × 0.0225.
  const float stride = 0.75f * 2 * radius;
  return density * stride * stride;
}

int32_t PhysicsParticleSystem::Limit() const {
  // A maxCount of zero or less means no script limit, so only the ceiling applies.
  return maxCount > 0 ? std::min(maxCount, PHYSICS_PARTICLE_CEILING) : PHYSICS_PARTICLE_CEILING;
}

namespace {
void ReportFull(const char* caller) {
  Physics_Error("%s() The particle system already holds its most particles (%d)", caller, PHYSICS_PARTICLE_CEILING);
}
}  // namespace

// Appends a copy of p and returns its index, or -1 when the system is at its limit. Nothing else
// is checked here; callers validate values beforehand.
int32_t PhysicsParticleSystem::Create(const PhysicsParticle& p, const char* caller) {
  if (Count() >= Limit()) {
    // The script's own maximum refuses quietly; the ceiling says why.
    if (Count() >= PHYSICS_PARTICLE_CEILING) ReportFull(caller);
    return -1;
  }
  particles.push_back(p);
  return Count() - 1;
}

void PhysicsParticleSystem::Destroy(int32_t index) {
  // Only marks the particle, so every index stays valid until Compact runs. Out-of-range indices
  // are ignored.
  if (index >= 0 && index < Count()) particles[size_t(index)].flags |= PHYSICS_PARTICLE_ZOMBIE;
}

// p is relative to the shape's centre. Circle and box are centred on the origin, and a polygon
// needs at least three points to count anything as inside.
bool PhysicsParticleSystem::Inside(const PhysicsParticleShape& s, b2Vec2 p) const {
  switch (s.kind) {
    case ParticleShapeKind::Circle: return p.x * p.x + p.y * p.y <= s.radius * s.radius;
    case ParticleShapeKind::Box: return std::fabs(p.x) <= s.halfWidth && std::fabs(p.y) <= s.halfHeight;
    case ParticleShapeKind::Polygon: return s.points.size() >= 3 && PolygonContains(s.points, p);
    default: return false;
  }
}

// Marks every live particle whose position, taken relative to offset, falls inside the shape, and
// returns how many it marked. Particles that were already zombies are neither counted nor touched.
int32_t PhysicsParticleSystem::DestroyInShape(const PhysicsParticleShape& shape, b2Vec2 offset) {
  int32_t n = 0;
  for (PhysicsParticle& p : particles)
    if (!(p.flags & PHYSICS_PARTICLE_ZOMBIE) && Inside(shape, p.position - offset)) {
      p.flags |= PHYSICS_PARTICLE_ZOMBIE;
      ++n;
    }
  return n;
}

// order lists old indices in their new order. Any index it omits is dropped, and newIndex leaves
// it at -1. Springs are remapped through newIndex, and a spring loses its place when either end
// was dropped.
void PhysicsParticleSystem::Reorder(const std::vector<int32_t>& order) {
  std::vector<int32_t> newIndex(particles.size(), -1);
  std::vector<PhysicsParticle> ordered;
  ordered.reserve(order.size());
  for (int32_t old : order) {
    newIndex[size_t(old)] = int32_t(ordered.size());
    ordered.push_back(particles[size_t(old)]);
  }
  particles.swap(ordered);
  std::vector<PhysicsParticleSpring> kept;
  kept.reserve(springs.size());
  for (PhysicsParticleSpring s : springs) {
    s.a = newIndex[size_t(s.a)];
    s.b = newIndex[size_t(s.b)];
    if (s.a >= 0 && s.b >= 0) kept.push_back(s);
  }
  springs.swap(kept);
  // Group ranges are rebuilt from the particles' group labels. first becomes the index of a
  // group's first particle and count counts all of its particles, which is right only while each
  // group's particles stay contiguous in the new order.
  for (auto& g : groups)
    if (g) g->count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    PhysicsParticleGroup* g = Group(particles[size_t(i)].group);
    if (!g) continue;
    if (g->count == 0) g->first = i;
    ++g->count;
  }
}

// Keeps the non-zombie particles in their current relative order. stats.compacted records how many
// were removed, and is 0 when nothing was.
void PhysicsParticleSystem::Compact() {
  std::vector<int32_t> order;
  order.reserve(particles.size());
  for (int32_t i = 0; i < Count(); ++i)
    if (!(particles[size_t(i)].flags & PHYSICS_PARTICLE_ZOMBIE)) order.push_back(i);
  stats.compacted = int64_t(particles.size() - order.size());
  if (order.size() == particles.size()) return;
  Reorder(order);
  // A group whose particles were all removed no longer exists, which frees its slot for
  // NewGroupEntry to reuse.
  for (auto& g : groups)
    if (g && g->count == 0) g.reset();
}

// Reuses the first empty slot. With none free, the table grows to (old × 3 + 3) / 2 slots (0→1,
// 1→3, 3→6, 6→10), and the first new slot is returned. It stays empty until the caller stores a
// group in it.
int32_t PhysicsParticleSystem::NewGroupEntry() {
  for (size_t i = 0; i < groups.size(); ++i)
    if (!groups[i]) return int32_t(i);
  const size_t old = groups.size();
  groups.resize((old * 3 + 3) / 2);
  return int32_t(old);
}

// Fills the definition's shape with a grid of particles and returns the new group's slot, or -1
// when no group can be made. The extents give the half-size of a box around the shape, centred on
// the origin.
int32_t PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def) {
  const PhysicsParticleShape& s = def.shape;
  float extentX = 0, extentY = 0;
  switch (s.kind) {
    case ParticleShapeKind::Circle: extentX = extentY = s.radius; break;
    case ParticleShapeKind::Box: extentX = s.halfWidth, extentY = s.halfHeight; break;
    case ParticleShapeKind::Polygon:
      // Fewer than three points enclose nothing: no group.
      if (s.points.size() < 3) return -1;
      for (const b2Vec2& p : s.points) extentX = std::max(extentX, std::fabs(p.x)), extentY = std::max(extentY, std::fabs(p.y));
      break;
    default: return -1;
  }
  const float stride = 0.75f * 2 * radius;
  // The negated comparisons also reject NaN. An extent of 1000 spacings or more would need over a
  // million grid points per axis product, so no group is made.
  if (!(stride > 0) || !(extentX / stride < 1000) || !(extentY / stride < 1000)) return -1;
  const int32_t entry = NewGroupEntry();
  auto g = std::make_unique<PhysicsParticleGroup>();
  g->first = Count();
  g->flags = def.groupFlags;
  g->position = def.position;
  g->angle = def.angle;
  g->strength = def.strength;
  g->category = def.category;
  g->restAngle = def.angle;
  const int32_t limit = Limit();
  bool full = false;
  const float c = std::cos(def.angle), sn = std::sin(def.angle);
  // Each axis starts at the multiple of the spacing nearest to -extent from inside. For example,
  // extent 0.5 and spacing 0.15 give floor(3.33) = 3, so the points run -0.45, -0.30, … 0.45,
  // seven per axis. The grid is symmetric about the centre.
  for (float y = -std::floor(extentY / stride) * stride; y <= extentY; y += stride)
    for (float x = -std::floor(extentX / stride) * stride; x <= extentX; x += stride) {
      if (!Inside(s, b2Vec2(x, y))) continue;
      if (Count() >= limit) {
        full = true;
        // This break leaves only the row. Later rows break at their first inside point, so no
        // particle is added once the limit is hit.
        break;
      }
      PhysicsParticle p;
      p.flags = def.particleFlags;
      // The grid point is rotated by the group's angle and then moved to the group's position. Its
      // velocity adds the rigid-spin term ω × offset, written as (-ω·y, ω·x), to the linear
      // velocity.
      const b2Vec2 offset(c * x - sn * y, sn * x + c * y);
      p.position = def.position + offset;
      p.velocity = def.linearVelocity + b2Vec2(-def.angularVelocity * offset.y, def.angularVelocity * offset.x);
      std::copy(def.colour, def.colour + 4, p.colour);
      p.category = def.category;
      p.group = entry;
      // rest keeps the rotated offset from the group's position, measured at restAngle.
      p.rest = offset;
      particles.push_back(p);
    }
  // The group keeps the particles that fitted.
  if (full && Count() >= PHYSICS_PARTICLE_CEILING) ReportFull("physics_particle_group_end");
  g->count = Count() - g->first;
  const int32_t first = g->first;
  groups[size_t(entry)] = std::move(g);
  // The new particles occupy [first, Count()), which matches the group's contiguous range.
  ConnectSprings(first, Count());
  return entry;
}

// Springs join the spring particles of [first, end) to the neighbours that
// touch them, across the square and the diagonal of the group's grid.
void PhysicsParticleSystem::ConnectSprings(int32_t first, int32_t end) {
  std::vector<PhysicsParticlePair> pairs;
  int64_t tried = 0;
  // With a grid spacing of 1.5 radii, the reach of 2.2 radii takes in side neighbours (1.5r) and
  // diagonal ones (about 2.12r) but not points two steps away (3r). The spring flag and the
  // per-particle cap are passed on to the pair search, and each pair's distance becomes the
  // spring's length.
  PhysicsParticles_FindPairs(particles, first, end, 2 * radius * 1.1f, PHYSICS_PARTICLE_SPRING,
                             PHYSICS_PARTICLE_MAX_SPRINGS, &pairs, &tried);
  springs.reserve(springs.size() + pairs.size());
  for (const PhysicsParticlePair& p : pairs) springs.push_back({p.a, p.b, p.distance});
}

PhysicsParticleGroup* PhysicsParticleSystem::Group(int32_t group) {
  // Returns null for an index out of range or for a freed slot.
  return group >= 0 && size_t(group) < groups.size() ? groups[size_t(group)].get() : nullptr;
}

void PhysicsParticleSystem::JoinGroups(int32_t a, int32_t b) {
  PhysicsParticleGroup* ga = Group(a);
  PhysicsParticleGroup* gb = Group(b);
  // Both groups must exist and differ. Otherwise nothing changes.
  if (!ga || !gb || a == b) return;
  // b's particles move next to a's, keeping everyone else's order; the
  // joined group's shape is the one it has now.
  const int32_t lastOfA = ga->first + ga->count - 1;
  std::vector<int32_t> order;
  order.reserve(particles.size());
  for (int32_t i = 0; i < Count(); ++i) {
    if (particles[size_t(i)].group == b) continue;
    order.push_back(i);
    if (i == lastOfA)
      for (int32_t j = 0; j < Count(); ++j)
        if (particles[size_t(j)].group == b) order.push_back(j);
  }
  // Relabelling before Reorder lets the rebuild count b's particles into a, so a's first and count
  // afterwards cover the joined run.
  for (PhysicsParticle& p : particles)
    if (p.group == b) p.group = a;
  groups[size_t(b)].reset();
  Reorder(order);
  // Rest places are taken from the group's position as it stands, at its
  // present angle.
  for (int32_t i = ga->first; i < ga->first + ga->count; ++i)
    particles[size_t(i)].rest = particles[size_t(i)].position - ga->position;
  ga->restAngle = ga->angle;
}

// Marks the group's particles as zombies and unlabels them, then frees the slot at once. Compact
// removes the particles later.
void PhysicsParticleSystem::DestroyGroup(int32_t group) {
  PhysicsParticleGroup* g = Group(group);
  if (!g) return;
  // The particles go at the next step; until then they belong to no group.
  for (int32_t i = g->first; i < g->first + g->count; ++i) {
    particles[size_t(i)].flags |= PHYSICS_PARTICLE_ZOMBIE;
    particles[size_t(i)].group = -1;
  }
  groups[size_t(group)].reset();
}

float PhysicsParticleSystem::GroupMass(int32_t group) {
  PhysicsParticleGroup* g = Group(group);
  // Every particle has the same mass, so the group mass is the particle mass times the count. A
  // missing group gives 0.
  return g ? ParticleMass() * float(g->count) : 0;
}

b2Vec2 PhysicsParticleSystem::GroupCentre(int32_t group) {
  PhysicsParticleGroup* g = Group(group);
  if (!g || g->count == 0) return b2Vec2(0, 0);
  b2Vec2 sum(0, 0);
  for (int32_t i = g->first; i < g->first + g->count; ++i) sum += particles[size_t(i)].position;
  // A plain average of positions. An empty or missing group gives the origin.
  return (1.0f / float(g->count)) * sum;
}

b2Vec2 PhysicsParticleSystem::GroupVelocity(int32_t group) {
  PhysicsParticleGroup* g = Group(group);
  if (!g || g->count == 0) return b2Vec2(0, 0);
  b2Vec2 sum(0, 0);
  for (int32_t i = g->first; i < g->first + g->count; ++i) sum += particles[size_t(i)].velocity;
  return (1.0f / float(g->count)) * sum;
}

// The sum over particles of mass × squared distance from the group centre. A single particle gives
// 0.
float PhysicsParticleSystem::GroupInertia(int32_t group) {
  PhysicsParticleGroup* g = Group(group);
  if (!g) return 0;
  const b2Vec2 c = GroupCentre(group);
  float sum = 0;
  for (int32_t i = g->first; i < g->first + g->count; ++i) sum += (particles[size_t(i)].position - c).LengthSquared();
  return ParticleMass() * sum;
}

// Sums the angular momentum about the centre, relative to the mean velocity, and divides it by the
// inertia. For example, particles at (±1, 0) moving at (0, ±1) give a sum of 2 and an inertia of
// 2m, so ω is 1. A group with zero inertia gives 0.
float PhysicsParticleSystem::GroupAngularVelocity(int32_t group) {
  PhysicsParticleGroup* g = Group(group);
  const float inertia = GroupInertia(group);
  if (!g || !(inertia > 0)) return 0;
  const b2Vec2 c = GroupCentre(group), v = GroupVelocity(group);
  float sum = 0;
  for (int32_t i = g->first; i < g->first + g->count; ++i)
    sum += b2Cross(particles[size_t(i)].position - c, particles[size_t(i)].velocity - v);
  return ParticleMass() * sum / inertia;
}

// ---- the built-ins ----

namespace {


const char* const kNoWorldSuffix = " The current room does not have a physics world representation";

// Reports the error as "<name>() …" without aborting, and returns null so that the built-in can
// stop.
CPhysicsWorld* WorldOr(const char* name) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) ReportError((std::string(name) + "()" + kNoWorldSuffix).c_str(), false);
  return w;
}

PhysicsParticleSystem& System(CPhysicsWorld* w) {
  // The particle system exists only once a built-in first asks for it, and the world owns it.
  if (!w->particles) w->particles = std::make_unique<PhysicsParticleSystem>();
  return *w->particles;
}

// Bytes 0–2 take the colour's low, middle and high bytes. The alpha byte is the low eight bits of
// alpha × 255 truncated, so 1 gives 255, 0.5 gives 127 and 2 gives 254.
void ColourBytes(uint32_t colour, float alpha, uint8_t out[4]) {
  out[0] = uint8_t(colour & 255);
  out[1] = uint8_t((colour >> 8) & 255);
  out[2] = uint8_t((colour >> 16) & 255);
  const float a = alpha * 255.0f;
  // The low eight bits of the truncated value; beyond 2^63 those are 0.
  out[3] = std::fabs(a) < 9.0e18f ? uint8_t(int64_t(a) & 255) : 0;
}

// The data of particles [first, end) appended to the buffer, its position
// then set back to where it stood.
void WriteData(PhysicsParticleSystem& s, float scale, int32_t bufferIndex, uint32_t what, int32_t first,
               int32_t end) {
  // A bad buffer index is reported. A bad particle range returns silently without writing.
  IBuffer* b = Buffer_Get(bufferIndex);
  if (!b) {
    ReportError("Illegal Buffer Index", false);
    return;
  }
  // An empty system fails first < Count(), so nothing is written.
  if (first < 0 || first >= s.Count() || end < first || end > s.Count()) return;
  const int32_t start = b->cursor;
  for (int32_t i = first; i < end; ++i) {
    const PhysicsParticle& p = s.particles[size_t(i)];
    // Each set bit of what adds one field per particle in this fixed order: flags, position,
    // velocity, colour, category. Positions and velocities are divided by the world scale.
    if (what & 1) b->Write(eBuffer_U32, BufferArg::Integer(p.flags));
    if (what & 2) {
      b->Write(eBuffer_F32, BufferArg::Real(p.position.x / scale));
      b->Write(eBuffer_F32, BufferArg::Real(p.position.y / scale));
    }
    if (what & 4) {
      b->Write(eBuffer_F32, BufferArg::Real(p.velocity.x / scale));
      b->Write(eBuffer_F32, BufferArg::Real(p.velocity.y / scale));
    }
    if (what & 8)
      b->Write(eBuffer_U32, BufferArg::Integer(uint32_t(p.colour[3]) << 24 | uint32_t(p.colour[0]) << 16 |
                                               uint32_t(p.colour[1]) << 8 | p.colour[2]));
    if (what & 16) b->Write(eBuffer_S32, BufferArg::Integer(p.category));
  }
  // The cursor returns to where writing began, so the script can read the data straight back.
  b->Seek(eBuffer_SeekStart, start);
}

// Every scaled or converted script value goes through this before it is stored.
bool Usable(float v) { return Physics_ValueOk(double(v)); }

}  // namespace

GG_BUILTIN(F_ParticleCreate) {
  // The result stays -1 when there is no world, when a value is rejected or when the system is
  // full. Otherwise it is the new particle's index.
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr("physics_particle_create");
  if (!w) return;
  // Arguments 1–4 are position and velocity in room units, turned into world units by the scale.
  const float x = KWGetFloat(args, 1) * w->scale, y = KWGetFloat(args, 2) * w->scale;
  const float vx = KWGetFloat(args, 3) * w->scale, vy = KWGetFloat(args, 4) * w->scale;
  if (!Usable(x) || !Usable(y) || !Usable(vx) || !Usable(vy)) return;
  PhysicsParticle p;
  p.flags = uint32_t(KWGetInt32(args, 0));
  p.position.Set(x, y);
  p.velocity.Set(vx, vy);
  ColourBytes(uint32_t(KWGetInt32(args, 5)), KWGetFloat(args, 6), p.colour);
  p.category = KWGetInt32(args, 7);
  RValue_SetReal(result, System(w).Create(p));
}

GG_BUILTIN(F_ParticleDelete) {
  CPhysicsWorld* w = WorldOr("physics_particle_delete");
  // A particle index that names no particle deletes nothing.
  if (w) System(w).Destroy(KWGetInt32(args, 0));  // an index naming no particle deletes nothing
}

GG_BUILTIN(F_ParticleDeleteRegionCircle) {
  CPhysicsWorld* w = WorldOr("physics_particle_delete_region_circle");
  if (!w) return;
  PhysicsParticleShape s;
  s.kind = ParticleShapeKind::Circle;
  s.radius = KWGetFloat(args, 2) * w->scale;
  // The circle's centre is passed as the offset, so particles are tested relative to it.
  System(w).DestroyInShape(s, b2Vec2(KWGetFloat(args, 0) * w->scale, KWGetFloat(args, 1) * w->scale));
}

GG_BUILTIN(F_ParticleDeleteRegionBox) {
  CPhysicsWorld* w = WorldOr("physics_particle_delete_region_box");
  if (!w) return;
  PhysicsParticleShape s;
  s.kind = ParticleShapeKind::Box;
  s.halfWidth = KWGetFloat(args, 2) * w->scale;
  s.halfHeight = KWGetFloat(args, 3) * w->scale;
  System(w).DestroyInShape(s, b2Vec2(KWGetFloat(args, 0) * w->scale, KWGetFloat(args, 1) * w->scale));
}

GG_BUILTIN(F_ParticleDeleteRegionPoly) {
  CPhysicsWorld* w = WorldOr("physics_particle_delete_region_poly");
  if (!w) return;
  CDS_List* list = g_DsLists.Get(KWGetInt32(args, 0));
  if (!list) {
    ReportError("Data structure with index does not exist.", false);
    return;
  }
  PhysicsParticleShape s;
  s.kind = ParticleShapeKind::Polygon;
  // The list holds x, y pairs. A trailing odd item is ignored, and at most
  // PHYSICS_PARTICLE_MAX_POINTS points are read.
  for (int32_t i = 0; i + 1 < list->Size() && int32_t(s.points.size()) < PHYSICS_PARTICLE_MAX_POINTS; i += 2)
    s.points.emplace_back(float(KWGetReal(list->GetItem(i), 0)) * w->scale,
                          float(KWGetReal(list->GetItem(i + 1), 0)) * w->scale);
  // Fewer than three points enclose nothing: nothing is deleted.
  if (s.points.size() >= 3) System(w).DestroyInShape(s, b2Vec2(0, 0));
}

GG_BUILTIN(F_ParticleSetFlags) {
  CPhysicsWorld* w = WorldOr("physics_particle_set_flags");
  if (!w) return;
  const int32_t i = KWGetInt32(args, 0);
  PhysicsParticleSystem& s = System(w);
  // Replaces the whole flag word. Out-of-range indices are ignored.
  if (i >= 0 && i < s.Count()) s.particles[size_t(i)].flags = uint32_t(KWGetInt32(args, 1));
}

GG_BUILTIN(F_ParticleSetCategoryFlags) {
  CPhysicsWorld* w = WorldOr("physics_particle_set_category_flags");
  if (!w) return;
  const int32_t category = KWGetInt32(args, 0);
  const uint32_t flags = uint32_t(KWGetInt32(args, 1));
  for (PhysicsParticle& p : System(w).particles)
    if (category == 0 || p.category == category) p.flags = flags;
}

namespace {
// Draws one sprite frame as a textured quad centred on each matching particle. Only non-null
// oneColour replaces the particle colours, with a tint and alpha.
void DrawParticles(CPhysicsWorld* w, uint32_t typeFlags, int32_t category, int32_t sprite, int32_t image,
                   float xscale, float yscale, float angleDeg, const uint32_t* oneColour, float alpha) {
  CSprite* s = Sprite_Data(sprite);
  if (!s || s->frameCount <= 0 || !s->pageEntries) return;
  // Wraps the image index into the frame range, so -1 with four frames gives frame 3.
  int32_t f = image % s->frameCount;
  if (f < 0) f += s->frameCount;
  const TexturePageEntry* e = s->pageEntries[f];
  const TextureSlot* slot = e ? Texture_GetSlot(e->tpage) : nullptr;
  if (!slot || !Texture_Exists(e->tpage)) return;
  NativeTexture* texture = Texture_Get(e->tpage);
  // Texture coordinates come from the frame's source rectangle times the page's texel size.
  const float u0 = e->sourceX * slot->texelWidth, v0 = e->sourceY * slot->texelHeight;
  const float u1 = (e->sourceX + e->sourceW) * slot->texelWidth, v1 = (e->sourceY + e->sourceH) * slot->texelHeight;
  const float tw = e->targetW ? float(e->targetW) : 1.0f, th = e->targetH ? float(e->targetH) : 1.0f;
  // Quad corners are measured from the sprite's origin, shifted by the frame's trimmed placement
  // and scaled.
  const float left = -(float(s->xOrigin) - e->targetX) * xscale, top = -(float(s->yOrigin) - e->targetY) * yscale;
  const float right = left + tw * xscale, bottom = top + th * yscale;
  const float a = angleDeg * kPi / 180.0f;
  // Angles under 0.001 radians skip the rotation.
  const bool turn = std::fabs(a) >= 0.001f;
  const float ca = std::cos(a), sa = std::sin(a);
  // Each particle takes six vertices, so the batch size is rounded down to a multiple of 6 with a
  // minimum of 6, and each allocation holds maxBatch / 6 particles.
  const int maxBatch = std::max(6, GR_Batch_GetMaxVertices() / 6 * 6);
  std::vector<const PhysicsParticle*> matched;
  for (const PhysicsParticle& p : System(w).particles)
    if ((p.flags == 0 || (p.flags & typeFlags)) && (category == 0 || p.category == category)) matched.push_back(&p);
  size_t at = 0;
  while (at < matched.size()) {
    const size_t n = std::min(matched.size() - at, size_t(maxBatch / 6));
    auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, int(n * 6)));
    // A failed allocation ends drawing, and the remaining particles are skipped.
    if (!v) return;
    for (size_t k = 0; k < n; ++k, ++at) {
      const PhysicsParticle& p = *matched[at];
      const float px = p.position.x / w->scale, py = p.position.y / w->scale;
      uint32_t colour;
      if (oneColour) {
        const float scaled = alpha * 255.0f;
        const float al = scaled > 0 ? std::min(scaled, 255.0f) : 0.0f;  // NaN draws clear
        // The tint's low byte goes to bits 16–23 and its high byte to bits 0–7, which matches the
        // packing of particle colours below.
        colour = uint32_t(al) << 24 | (*oneColour & 0xFF) << 16 | (*oneColour & 0xFF00) | ((*oneColour >> 16) & 0xFF);
      } else {
        colour = uint32_t(p.colour[3]) << 24 | uint32_t(p.colour[0]) << 16 | uint32_t(p.colour[1]) << 8 | p.colour[2];
      }
      const float cx[4] = {left, right, right, left}, cy[4] = {top, top, bottom, bottom};
      const float uu[4] = {u0, u1, u1, u0}, vv[4] = {v0, v0, v1, v1};
      // Two triangles, corners 0-1-2 and 2-3-0, cover the quad.
      const int order[6] = {0, 1, 2, 2, 3, 0};
      for (int q = 0; q < 6; ++q) {
        const int c = order[q];
        float x = px + cx[c], y = py + cy[c];
        if (turn) x = px + cx[c] * ca + cy[c] * sa, y = py - cx[c] * sa + cy[c] * ca;
        v[k * 6 + size_t(q)] = {x, y, g_DrawDepth, colour, uu[c], vv[c]};
      }
    }
  }
}
}  // namespace

GG_BUILTIN(F_ParticleDraw) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) {
    ReportError((std::string("physics_particles_draw()") + kNoWorldSuffix).c_str(), false);
    return;
  }
  // Plain draw: scale 1, no rotation, the particles' own colours, alpha 1.
  DrawParticles(w, uint32_t(KWGetInt32(args, 0)), KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3), 1, 1,
                0, nullptr, 1);
}

GG_BUILTIN(F_ParticleDrawExt) {
  CPhysicsWorld* w = WorldOr("physics_particle_draw_ext");
  if (!w) return;
  const uint32_t colour = uint32_t(KWGetInt32(args, 7));
  // Arguments 4–8 are x and y scale, the angle in degrees, the tint colour and the alpha.
  DrawParticles(w, uint32_t(KWGetInt32(args, 0)), KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3),
                KWGetFloat(args, 4), KWGetFloat(args, 5), KWGetFloat(args, 6), &colour, KWGetFloat(args, 8));
}

GG_BUILTIN(F_ParticleCount) {
  // The result is -1 when there is no world.
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr("physics_particle_count");
  if (w) RValue_SetReal(result, System(w).Count());
}

GG_BUILTIN(F_ParticleGetData) {
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr("physics_particle_data");
  // Writes every particle. The result stays -1 either way.
  if (w) WriteData(System(w), w->scale, KWGetInt32(args, 0), uint32_t(KWGetInt32(args, 1)), 0, System(w).Count());
}

GG_BUILTIN(F_ParticleGetDataParticle) {
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr("physics_particle_get_data_particle");
  if (!w) return;
  const int32_t i = KWGetInt32(args, 0);
  // A range of one particle: an index out of range writes nothing.
  WriteData(System(w), w->scale, KWGetInt32(args, 1), uint32_t(KWGetInt32(args, 2)), i, i + 1);
}

GG_BUILTIN(F_ParticleGroupBegin) {
  CPhysicsWorld* w = WorldOr("physics_particle_group_begin");
  if (!w) return;
  // Only stores values in the world's shared definition. No group exists until group_end.
  PhysicsParticleGroupDef& d = w->particleGroupDef;
  const float x = KWGetFloat(args, 2) * w->scale, y = KWGetFloat(args, 3) * w->scale;
  const float vx = KWGetFloat(args, 5) * w->scale, vy = KWGetFloat(args, 6) * w->scale;
  // The script angle is negated and converted to radians. The spin is converted but not negated.
  const float angle = -KWGetFloat(args, 4) * kPi / 180.0f, spin = KWGetFloat(args, 7) * kPi / 180.0f;
  // Every value is checked before any field is set, so a rejected call leaves the previous
  // definition whole.
  if (!Usable(x) || !Usable(y) || !Usable(vx) || !Usable(vy) || !Usable(angle) || !Usable(spin)) return;
  d.particleFlags = uint32_t(KWGetInt32(args, 0));
  d.groupFlags = uint32_t(KWGetInt32(args, 1));
  d.position.Set(x, y);
  d.angle = angle;
  d.linearVelocity.Set(vx, vy);
  d.angularVelocity = spin;
  ColourBytes(uint32_t(KWGetInt32(args, 8)), KWGetFloat(args, 9), d.colour);
  d.strength = KWGetFloat(args, 10);
  d.destroyAutomatically = true;
  d.category = KWGetInt32(args, 11);
}

GG_BUILTIN(F_ParticleGroupCircle) {
  CPhysicsWorld* w = WorldOr("physics_particle_group_circle");
  if (!w) return;
  PhysicsParticleShape s;
  s.kind = ParticleShapeKind::Circle;
  // A negative radius is taken as its magnitude.
  s.radius = std::fabs(KWGetFloat(args, 0)) * w->scale;
  w->particleGroupDef.shape = s;
}

GG_BUILTIN(F_ParticleGroupBox) {
  CPhysicsWorld* w = WorldOr("physics_particle_group_box");
  if (!w) return;
  float hw = KWGetFloat(args, 0), hh = KWGetFloat(args, 1);
  if (hw == 0) hw = 1;  // a half extent of exactly 0 counts as one pixel
  if (hh == 0) hh = 1;
  PhysicsParticleShape s;
  s.kind = ParticleShapeKind::Box;
  s.halfWidth = std::fabs(hw) * w->scale;
  s.halfHeight = std::fabs(hh) * w->scale;
  w->particleGroupDef.shape = s;
}

GG_BUILTIN(F_ParticleGroupPolygon) {
  CPhysicsWorld* w = WorldOr("physics_particle_group_polygon");
  if (!w) return;
  PhysicsParticleShape s;
  s.kind = ParticleShapeKind::Polygon;
  // Starts an empty polygon. add_point must follow before group_end can make a group.
  w->particleGroupDef.shape = s;
}

GG_BUILTIN(F_ParticleGroupAddPoint) {
  CPhysicsWorld* w = WorldOr("physics_particle_group_add_point");
  if (!w) return;
  PhysicsParticleShape& s = w->particleGroupDef.shape;
  // Points are added only while the current shape is a polygon, up to PHYSICS_PARTICLE_MAX_POINTS.
  if (s.kind != ParticleShapeKind::Polygon || int32_t(s.points.size()) >= PHYSICS_PARTICLE_MAX_POINTS) return;
  const float x = KWGetFloat(args, 0) * w->scale, y = KWGetFloat(args, 1) * w->scale;
  if (Usable(x) && Usable(y)) s.points.emplace_back(x, y);
}

GG_BUILTIN(F_ParticleGroupEnd) {
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr("physics_particle_group_end");
  if (!w) return;
  // A polygon of fewer than three points makes no group.
  RValue_SetReal(result, System(w).CreateGroup(w->particleGroupDef));
}

GG_BUILTIN(F_ParticleGroupJoin) {
  CPhysicsWorld* w = WorldOr("physics_particle_group_join");
  if (w) System(w).JoinGroups(KWGetInt32(args, 0), KWGetInt32(args, 1));
}

GG_BUILTIN(F_ParticleGroupDelete) {
  CPhysicsWorld* w = WorldOr("physics_particle_group_delete");
  if (w) System(w).DestroyGroup(KWGetInt32(args, 0));
}

GG_BUILTIN(F_ParticleGroupCount) {
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr("physics_particle_group_count");
  if (!w) return;
  PhysicsParticleGroup* g = System(w).Group(KWGetInt32(args, 0));
  // A missing group gives 0, and no world gives -1.
  RValue_SetReal(result, g ? g->count : 0);
}

GG_BUILTIN(F_ParticleGroupGetData) {
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr("physics_particle_group_get_data");
  if (!w) return;
  PhysicsParticleGroup* g = System(w).Group(KWGetInt32(args, 0));
  // Writes the group's contiguous range. A missing group writes nothing.
  if (g) WriteData(System(w), w->scale, KWGetInt32(args, 1), uint32_t(KWGetInt32(args, 2)), g->first, g->first + g->count);
}

namespace {
enum class GroupValue { Mass, Inertia, CentreX, CentreY, VelX, VelY, AngVel, X, Y, Angle, Flags };
// Gives -1 without a world and 0 for a missing group. Otherwise it converts world values back to
// room units through the scale, and radians to degrees.
void GroupGetter(RValue* result, const RValue* args, const char* name, GroupValue what) {
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr(name);
  if (!w) return;
  PhysicsParticleSystem& s = System(w);
  const int32_t gi = KWGetInt32(args, 0);
  PhysicsParticleGroup* g = s.Group(gi);
  double v = 0;
  if (g) {
    switch (what) {
      case GroupValue::Mass: v = s.GroupMass(gi); break;
      case GroupValue::Inertia: v = s.GroupInertia(gi); break;
      case GroupValue::CentreX: v = s.GroupCentre(gi).x / w->scale; break;
      case GroupValue::CentreY: v = s.GroupCentre(gi).y / w->scale; break;
      case GroupValue::VelX: v = s.GroupVelocity(gi).x / w->scale; break;
      case GroupValue::VelY: v = s.GroupVelocity(gi).y / w->scale; break;
      case GroupValue::AngVel: v = s.GroupAngularVelocity(gi) * 180.0f / kPi; break;
      case GroupValue::X: v = g->position.x / w->scale; break;
      case GroupValue::Y: v = g->position.y / w->scale; break;
      case GroupValue::Angle: v = g->angle * 180.0f / kPi; break;
      case GroupValue::Flags: v = g->flags; break;
    }
  }
  RValue_SetReal(result, v);
}

enum class Setting { MaxCount, Radius, Density, Damping, GravityScale };
// Only the radius is unscaled on the way out. The other settings are stored as given.
void SettingGet(RValue* result, const char* name, Setting what) {
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr(name);
  if (!w) return;
  PhysicsParticleSystem& s = System(w);
  switch (what) {
    case Setting::MaxCount: RValue_SetReal(result, s.maxCount); break;
    case Setting::Radius: RValue_SetReal(result, s.radius / w->scale); break;
    case Setting::Density: RValue_SetReal(result, s.density); break;
    case Setting::Damping: RValue_SetReal(result, s.damping); break;
    case Setting::GravityScale: RValue_SetReal(result, s.gravityScale); break;
  }
}
void SettingSet(RValue* result, const RValue* args, const char* name, Setting what) {
  RValue_SetReal(result, -1);
  CPhysicsWorld* w = WorldOr(name);
  if (!w) return;
  PhysicsParticleSystem& s = System(w);
  // The value is read as a float for the check, while MaxCount rereads it as an integer. A
  // negative maximum becomes 0, which Limit treats as no script limit.
  const float v = KWGetFloat(args, 0);
  if (!Usable(v)) return;
  switch (what) {
    case Setting::MaxCount: s.maxCount = std::max(0, KWGetInt32(args, 0)); break;
    case Setting::Radius:
      // A radius of zero or less would make groups of endless particles.
      if (v * w->scale > 0 && Usable(v * w->scale)) s.radius = v * w->scale;
      break;
    // Density must stay positive, and any other value leaves it unchanged.
    case Setting::Density: if (v > 0) s.density = v; break;
    case Setting::Damping: s.damping = v; break;
    case Setting::GravityScale: s.gravityScale = v; break;
  }
  // The result is the setting as it now stands, so a rejected value returns the unchanged one.
  SettingGet(result, name, what);
}
}  // namespace

// Each group getter passes its script name for error text and its field to GroupGetter.
GG_BUILTIN(F_ParticleGroupGetMass) { GroupGetter(result, args, "physics_particle_group_get_mass", GroupValue::Mass); }
GG_BUILTIN(F_ParticleGroupGetInertia) {
  GroupGetter(result, args, "physics_particle_group_get_inertia", GroupValue::Inertia);
}
GG_BUILTIN(F_ParticleGroupGetCentreX) {
  GroupGetter(result, args, "physics_particle_group_get_centre_x", GroupValue::CentreX);
}
GG_BUILTIN(F_ParticleGroupGetCentreY) {
  GroupGetter(result, args, "physics_particle_group_get_centre_y", GroupValue::CentreY);
}
GG_BUILTIN(F_ParticleGroupGetVelX) { GroupGetter(result, args, "physics_particle_group_get_vel_x", GroupValue::VelX); }
GG_BUILTIN(F_ParticleGroupGetVelY) { GroupGetter(result, args, "physics_particle_group_get_vel_y", GroupValue::VelY); }
GG_BUILTIN(F_ParticleGroupGetAngVel) {
  GroupGetter(result, args, "physics_particle_group_get_ang_vel", GroupValue::AngVel);
}
GG_BUILTIN(F_ParticleGroupGetX) { GroupGetter(result, args, "physics_particle_group_get_x", GroupValue::X); }
GG_BUILTIN(F_ParticleGroupGetY) { GroupGetter(result, args, "physics_particle_group_get_y", GroupValue::Y); }
GG_BUILTIN(F_ParticleGroupGetAngle) {
  GroupGetter(result, args, "physics_particle_group_get_angle", GroupValue::Angle);
}
GG_BUILTIN(F_ParticleSetGroupFlags) {
  CPhysicsWorld* w = WorldOr("physics_particle_set_group_flags");
  if (!w) return;
  // A missing group is ignored silently.
  if (PhysicsParticleGroup* g = System(w).Group(KWGetInt32(args, 0))) g->flags = uint32_t(KWGetInt32(args, 1));
}
GG_BUILTIN(F_ParticleGetGroupFlags) {
  GroupGetter(result, args, "physics_particle_get_group_flags", GroupValue::Flags);
}
// Setting getters return the stored values. The setters below return the value after the attempt.
GG_BUILTIN(F_ParticleGetMaxCount) { SettingGet(result, "physics_particle_max_count", Setting::MaxCount); }
GG_BUILTIN(F_ParticleGetRadius) { SettingGet(result, "physics_particle_radius", Setting::Radius); }
GG_BUILTIN(F_ParticleGetDensity) { SettingGet(result, "physics_particle_density", Setting::Density); }
GG_BUILTIN(F_ParticleGetDamping) { SettingGet(result, "physics_particle_damping", Setting::Damping); }
GG_BUILTIN(F_ParticleGetGravityScale) { SettingGet(result, "physics_particle_gravity_scale", Setting::GravityScale); }
GG_BUILTIN(F_ParticleSetMaxCount) {
  SettingSet(result, args, "physics_particle_set_max_count", Setting::MaxCount);
}
GG_BUILTIN(F_ParticleSetRadius) { SettingSet(result, args, "physics_particle_set_radius", Setting::Radius); }
GG_BUILTIN(F_ParticleSetDensity) { SettingSet(result, args, "physics_particle_set_density", Setting::Density); }
GG_BUILTIN(F_ParticleSetDamping) { SettingSet(result, args, "physics_particle_set_damping", Setting::Damping); }
GG_BUILTIN(F_ParticleSetGravityScale) {
  SettingSet(result, args, "physics_particle_set_gravity_scale", Setting::GravityScale);
}
