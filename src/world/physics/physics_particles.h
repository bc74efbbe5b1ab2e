// The particle layer of a room's physics world: single particles and groups
// of them that move as liquid, powder or soft bodies and are pushed out of
// the world's fixtures. The physics library has no particle system of its
// own, so this one is ours: particles live in one array (a group's particles
// side by side), are numbered by their place in it, and move in every
// sub-step of the world. Neighbours are found through a uniform grid of one
// particle diameter, and every particle meets a bounded number of them, so a
// step costs time linear in the particle count however they crowd.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

struct PhysicsParticle {
  uint32_t flags = 0;
  b2Vec2 position{0, 0}, velocity{0, 0};  // metres, metres per second
  uint8_t colour[4] = {0, 0, 0, 0};       // red, green, blue, alpha
  int32_t category = 0;
  int32_t group = -1;  // its entry in the group table, -1 for none
  b2Vec2 rest{0, 0};   // its place in its group's shape when the group was made (metres)
  // A static-pressure particle's pressure in the last step, where the next
  // step's relaxation starts (a part of the push that moves it a diameter
  // in a sub-step).
  float heldPressure = 0;
};

// Two particles held at the distance they had when their spring group was
// made, or when they touched as reactive particles of different groups.
struct PhysicsParticleSpring {
  int32_t a = 0, b = 0;
  float length = 0;
};

struct PhysicsParticleGroup {
  int32_t first = 0, count = 0;  // its particles' index range
  uint32_t flags = 0;
  b2Vec2 position{0, 0};
  float angle = 0;
  float strength = 1;
  int32_t category = 0;
  float restAngle = 0;  // its angle when its particles stood at their rest places
};

enum class ParticleShapeKind { None, Circle, Box, Polygon };
struct PhysicsParticleShape {
  ParticleShapeKind kind = ParticleShapeKind::None;
  float radius = 0;                  // circle, metres
  float halfWidth = 0, halfHeight = 0;  // box, metres
  std::vector<b2Vec2> points;        // polygon, metres from the group's position (at most 8)
};

// What physics_particle_group_begin fills and physics_particle_group_end makes.
struct PhysicsParticleGroupDef {
  uint32_t particleFlags = 0, groupFlags = 0;
  b2Vec2 position{0, 0};
  float angle = 0;
  b2Vec2 linearVelocity{0, 0};
  float angularVelocity = 0;
  uint8_t colour[4] = {0, 0, 0, 0};
  float strength = 1;
  PhysicsParticleShape shape;  // kept from group to group until replaced
  bool destroyAutomatically = true;
  int32_t category = 0;
};

// The particle flags a game sets. Without any a particle is liquid (it
// spreads under its neighbours' pressure). Zombie particles are removed at
// the next step; wall particles never move; spring particles keep their
// distances to their group's neighbours; elastic ones keep their group's
// shape; viscous ones take on their neighbours' sliding motion; powder is
// pushed apart only when packed, does not bounce off its grains and does not
// slide on fixtures, so it heaps;
// tensile particles draw their neighbours to one spacing, as a drop does;
// colour-mixing particles blend colours with colour-mixing neighbours;
// barrier particles stop other particles passing between two touching
// barrier particles; static-pressure particles pass pressure on to each
// other, so it adds up with the depth and a resting pool does not settle
// denser; reactive particles bind to the reactive particles of other groups
// they touch; repulsive particles push away the particles of other groups.
constexpr uint32_t PHYSICS_PARTICLE_ZOMBIE = 1u << 1;
constexpr uint32_t PHYSICS_PARTICLE_WALL = 1u << 2;
constexpr uint32_t PHYSICS_PARTICLE_SPRING = 1u << 3;
constexpr uint32_t PHYSICS_PARTICLE_ELASTIC = 1u << 4;
constexpr uint32_t PHYSICS_PARTICLE_VISCOUS = 1u << 5;
constexpr uint32_t PHYSICS_PARTICLE_POWDER = 1u << 6;
constexpr uint32_t PHYSICS_PARTICLE_TENSILE = 1u << 7;
constexpr uint32_t PHYSICS_PARTICLE_COLOUR_MIXING = 1u << 8;
constexpr uint32_t PHYSICS_PARTICLE_BARRIER = 1u << 10;
constexpr uint32_t PHYSICS_PARTICLE_STATIC_PRESSURE = 1u << 11;
constexpr uint32_t PHYSICS_PARTICLE_REACTIVE = 1u << 12;
constexpr uint32_t PHYSICS_PARTICLE_REPULSIVE = 1u << 13;
// Group flags: the particles of a solid group are not entered by other
// groups' particles; a rigid group moves as one rigid body.
constexpr uint32_t PHYSICS_PARTICLE_GROUP_SOLID = 1u << 0;
constexpr uint32_t PHYSICS_PARTICLE_GROUP_RIGID = 1u << 1;
constexpr int32_t PHYSICS_PARTICLE_MAX_POINTS = 8;

// The most particles a system holds whatever the script's maximum count:
// past it creation fails with an error instead of exhausting memory.
constexpr int32_t PHYSICS_PARTICLE_CEILING = 1 << 18;
// Bounds on a particle's part in a step: the entries of one grid cell it
// looks at, the touching pairs it takes part in, the springs it holds.
constexpr int32_t PHYSICS_PARTICLE_CELL_SCAN = 12;
constexpr int32_t PHYSICS_PARTICLE_MAX_CONTACTS = 24;
constexpr int32_t PHYSICS_PARTICLE_MAX_SPRINGS = 12;

// What the last step did, for tests and benchmarks.
struct PhysicsParticleStepStats {
  int64_t pairsTried = 0;   // particle pairs whose distance was measured
  int64_t contacts = 0;     // touching pairs that acted
  int64_t compacted = 0;    // particles removed at the step's start
};

// Two particles closer than a reach: their distance and the direction from
// a to b.
struct PhysicsParticlePair {
  int32_t a = 0, b = 0;
  float distance = 0;
  b2Vec2 normal{1, 0};
};
// The pairs of particles in [first, end) closer than `reach` (of those with
// a flag of `needFlags`, when that is not 0), found through a grid of cells
// `reach` wide: each particle looks at no more than
// PHYSICS_PARTICLE_CELL_SCAN entries of each neighbouring cell and takes
// part in no more than `maxPerParticle` pairs, so however the particles
// crowd the work is linear in their count. `tried` counts the distances
// measured.
void PhysicsParticles_FindPairs(const std::vector<PhysicsParticle>& particles, int32_t first, int32_t end, float reach,
                                uint32_t needFlags, int32_t maxPerParticle, std::vector<PhysicsParticlePair>* out,
                                int64_t* tried);

class PhysicsParticleSystem {
 public:
  // The index of the new particle, or -1 when the maximum count is reached
  // (past the ceiling with an error naming `caller`).
  int32_t Create(const PhysicsParticle& p, const char* caller = "physics_particle_create");
  // Marks the particle for removal at the next step (indices stay as they
  // are until then); an index naming no particle marks nothing.
  void Destroy(int32_t index);
  // Marks the particles inside the shape placed at the offset; the number
  // marked. They go at the next step, as Destroy's.
  int32_t DestroyInShape(const PhysicsParticleShape& shape, b2Vec2 offset);
  // The group made from the definition (its entry in the group table), -1
  // when there is no shape to fill.
  int32_t CreateGroup(const PhysicsParticleGroupDef& def);
  void JoinGroups(int32_t a, int32_t b);
  void DestroyGroup(int32_t group);
  PhysicsParticleGroup* Group(int32_t group);
  float GroupMass(int32_t group);
  float GroupInertia(int32_t group);
  b2Vec2 GroupCentre(int32_t group);
  b2Vec2 GroupVelocity(int32_t group);
  float GroupAngularVelocity(int32_t group);
  int32_t Count() const { return int32_t(particles.size()); }
  float ParticleMass() const;
  // How many particles may be made: the script's maximum count when it set
  // one, never more than the ceiling.
  int32_t Limit() const;
  // Removes the particles marked for removal, keeping the rest in order and
  // every group's range over its own particles; a group left empty goes.
  void Compact();

  // One sub-step of dt seconds: the marked particles removed, gravity and
  // damping, the forces between neighbours by their flags and their groups'
  // flags, the move, particles that entered a fixture pushed back out
  // through its surface (a dynamic body taking the opposite impulse), and
  // rigid groups set as one body (physics_particle_solver.cpp).
  void Step(b2World* world, float dt);

  std::vector<PhysicsParticle> particles;
  std::vector<PhysicsParticleSpring> springs;
  std::vector<std::unique_ptr<PhysicsParticleGroup>> groups;  // null entries are empty
  int32_t maxCount = 0;  // 0: none but the ceiling
  float radius = 1, density = 1, damping = 1, gravityScale = 1;
  PhysicsParticleStepStats stats;

 private:
  // Puts the particles in the order of `order` (old indices; those left out
  // are dropped), with the springs and the groups' ranges following them.
  void Reorder(const std::vector<int32_t>& order);
  void ConnectSprings(int32_t first, int32_t end);
  int32_t NewGroupEntry();
  bool Inside(const PhysicsParticleShape& shape, b2Vec2 point) const;
};

// The particle built-ins, in their registration order.
#define GG_PHYSICS_PARTICLE_BUILTINS(X)                                                                          \
  X(F_ParticleCreate) X(F_ParticleDelete) X(F_ParticleDeleteRegionCircle) X(F_ParticleDeleteRegionBox)            \
  X(F_ParticleDeleteRegionPoly) X(F_ParticleSetFlags) X(F_ParticleSetCategoryFlags) X(F_ParticleDraw)             \
  X(F_ParticleDrawExt) X(F_ParticleCount) X(F_ParticleGetData) X(F_ParticleGetDataParticle)                       \
  X(F_ParticleGroupBegin) X(F_ParticleGroupCircle) X(F_ParticleGroupBox) X(F_ParticleGroupPolygon)                \
  X(F_ParticleGroupAddPoint) X(F_ParticleGroupEnd) X(F_ParticleGroupJoin) X(F_ParticleGroupDelete)                \
  X(F_ParticleGroupCount) X(F_ParticleGroupGetData) X(F_ParticleGroupGetMass) X(F_ParticleGroupGetInertia)        \
  X(F_ParticleGroupGetCentreX) X(F_ParticleGroupGetCentreY) X(F_ParticleGroupGetVelX) X(F_ParticleGroupGetVelY)   \
  X(F_ParticleGroupGetAngVel) X(F_ParticleGroupGetX) X(F_ParticleGroupGetY) X(F_ParticleGroupGetAngle)            \
  X(F_ParticleSetGroupFlags) X(F_ParticleGetGroupFlags) X(F_ParticleGetMaxCount) X(F_ParticleGetRadius)           \
  X(F_ParticleGetDensity) X(F_ParticleGetDamping) X(F_ParticleGetGravityScale) X(F_ParticleSetMaxCount)           \
  X(F_ParticleSetRadius) X(F_ParticleSetDensity) X(F_ParticleSetDamping) X(F_ParticleSetGravityScale)
#define GG_PHYSICS_DECLARE(fn) void fn(RValue*, CInstance*, CInstance*, int32_t, RValue*);
struct RValue;
class CInstance;
GG_PHYSICS_PARTICLE_BUILTINS(GG_PHYSICS_DECLARE)
#undef GG_PHYSICS_DECLARE
