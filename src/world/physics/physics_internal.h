// The physics world over Box2D: the world of a room with its contact stack and
// collision categories, the fixture records scripts build, the physics object
// of an instance with a body, and the joint registry. Box2D asserts (and so
// aborts) on bad input: every value is checked here before it reaches it.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "world/physics/physics.h"
#include "world/physics/physics_particles.h"

class CInstance;
class CRoom;
class CPhysicsWorld;

// ---- values handed to the library ----
// Finite and within the range the library's float arithmetic keeps sound.
bool Physics_ValueOk(double v);
// Reports the non-fatal error "<what>: <value> is not a usable number" and
// answers false when the value is not usable.
bool Physics_CheckValue(const char* what, double v);
// A non-fatal error with printf-style text.
void Physics_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One contact pair of a step: a manifold per sub-step in which it touched.
struct PhysicsContactRecord {
  int32_t count = 0;
  b2Fixture* a = nullptr;
  b2Fixture* b = nullptr;
  b2Manifold manifolds[8];
  b2WorldManifold worldManifolds[8];
};

struct PhysicsCollisionCategory {
  int32_t object = -1;  // -1: a free slot
  uint32_t category = 0, mask = 0;
};

// Our 32-bit category and mask bits ride in each fixture's user data (the
// library's own filter bits are 16 bits wide); the group index stays in the
// library's filter.
inline uintptr_t Physics_PackBits(uint32_t category, uint32_t mask) {
  return (uintptr_t(category) << 32) | uintptr_t(mask);
}
inline uint32_t Physics_Category(b2Fixture* f) { return uint32_t(f->GetUserData().pointer >> 32); }
inline uint32_t Physics_Mask(b2Fixture* f) { return uint32_t(f->GetUserData().pointer & 0xFFFFFFFFu); }
inline CInstance* Physics_BodyInstance(b2Body* body) {
  return body ? reinterpret_cast<CInstance*>(body->GetUserData().pointer) : nullptr;
}

enum class FixtureShape { None, Circle, Box, Edge, Polygon, Chain };

// A fixture described by a script before it is bound to instances.
class CPhysicsFixture {
 public:
  float linearDamping = 0, angularDamping = 0;
  bool awake = true;
  bool kinematic = false;
  bool loop = false;
  int32_t id = 0;
  float density = 0, friction = 0.2f, restitution = 0;
  bool sensor = false;
  int16_t group = 0;
  FixtureShape kind = FixtureShape::None;
  float radius = 0;                  // circle, metres
  float halfWidth = 0, halfHeight = 0;  // box, metres
  std::vector<b2Vec2> points;        // polygon, chain and edge points, metres

  void ClearShape();
  void SetCircle(float r);
  void SetBox(float hw, float hh);
  void SetEdge(float x1, float y1, float x2, float y2);
  void SetPolygon();
  void SetChain(bool closed);
  // False (nothing kept) when the shape takes no more points; a polygon's
  // order is checked as each point arrives (a fatal error when it turns the
  // wrong way).
  bool AddPoint(float x, float y);
  bool HasShape() const { return kind != FixtureShape::None; }
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_FreeAll();

// The physics side of an instance that has a body.
struct CPhysicsObject {
  CPhysicsWorld* world = nullptr;
  b2Body* body = nullptr;
  float xOffset = 0, yOffset = 0;  // pixels
  float previousX = 0, previousY = 0;  // metres
  int32_t categorySlot = -1;
  int32_t nextFixtureId = 0;
  std::map<int32_t, b2Fixture*> fixtures;

  int32_t AddFixture(b2Fixture* fixture);
  b2Fixture* Fixture(int32_t id) const;
  bool RemoveFixture(int32_t id);
  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetLinearVelocity(float x, float y);
  void SetAngularVelocity(float degrees);
};

class CPhysicsWorld {
 public:
  CPhysicsWorld(float scale, int32_t updateSpeed);
  explicit CPhysicsWorld(const CPhysicsWorld& other);
  ~CPhysicsWorld();
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  void Step(CRoom* room, int32_t speed, bool pathsPending);
  void SetGravity(float x, float y);
  // Binds the fixture record to the instance, making its body on the first
  // binding; the id of the fixture within the body, or -1.
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset);
  // Destroys the body of the object (its joints first) and frees the object.
  void DestroyObject(CInstance* instance);
  void RemoveContactReferences(const b2Fixture* fixture);

  int32_t GetCollisionPointCount(const CInstance* instance) const;
  bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;

  void ContactPush(b2Contact* contact);
  bool ContactPop(PhysicsContactRecord* out);

  b2World* World() { return world_.get(); }
  float scale;
  int32_t updateSpeed;
  int32_t iterations = 10;
  bool paused = false;
  PhysicsCollisionCategory categories[32];
  std::vector<PhysicsContactRecord> contacts;
  bool hasCurrent = false;
  PhysicsContactRecord current;
  CRoom* room = nullptr;  // the owning room, once known
  // The particle layer, made when a script first uses it, and the group
  // definition that physics_particle_group_begin fills.
  std::unique_ptr<PhysicsParticleSystem> particles;
  PhysicsParticleGroupDef particleGroupDef;

 private:
  void Init(b2Vec2 gravity);
  // The category slot of the instance's object (new pairings join the masks).
  int32_t CategorySlot(CInstance* instance);
  void RefreshFilters();
  const std::vector<std::pair<int32_t, int32_t>>& Pairs();
  const PhysicsContactRecord* CurrentFor(const CInstance* instance) const;

  class Listener : public b2ContactListener {
   public:
    explicit Listener(CPhysicsWorld* w) : world(w) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;
    CPhysicsWorld* world;
  };
  class Filter : public b2ContactFilter {
   public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
  };
  std::unique_ptr<b2World> world_;
  Listener listener_{this};
  Filter filter_;
  std::vector<std::pair<int32_t, int32_t>> pairs_;
  bool pairsKnown_ = false;
};

// The world of the current room, or null.
CPhysicsWorld* Physics_CurrentWorld();

// ---- joints ----
enum class JointKind { Revolute, Prismatic, Distance, Pulley, Gear, Wheel, Weld, Friction, Rope };
struct PhysicsJoint {
  CPhysicsWorld* world = nullptr;
  b2Joint* joint = nullptr;
  JointKind kind = JointKind::Distance;
  int32_t id = 0;
};
PhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, JointKind kind);
PhysicsJoint* PhysicsJoint_Find(int32_t id);
bool PhysicsJoint_Destroy(CPhysicsWorld* world, int32_t id);
// Forgets (and destroys in the library) every joint on the body.
void PhysicsJoint_DestroyOnBody(b2Body* body);
// Forgets every joint of the world (the library world goes with them).
void PhysicsJoint_ForgetWorld(CPhysicsWorld* world);
void PhysicsJoint_FreeAll();

// The joint built-ins.
#define GG_PHYSICS_JOINT_BUILTINS(X)                                                                              \
  X(F_PhysicsJointDistanceCreate) X(F_PhysicsJointRopeCreate) X(F_PhysicsJointRevoluteCreate)                     \
  X(F_PhysicsJointPrismaticCreate) X(F_PhysicsJointPulleyCreate) X(F_PhysicsJointWheelCreate)                    \
  X(F_PhysicsJointGearCreate) X(F_PhysicsJointWeldCreate) X(F_PhysicsJointFrictionCreate)                        \
  X(F_PhysicsJointEnableMotor) X(F_PhysicsJointGetValue) X(F_PhysicsJointSetValue) X(F_PhysicsJointDelete)
#define GG_PHYSICS_DECLARE(fn) void fn(RValue*, CInstance*, CInstance*, int32_t, RValue*);
struct RValue;
GG_PHYSICS_JOINT_BUILTINS(GG_PHYSICS_DECLARE)
#undef GG_PHYSICS_DECLARE

// Debug drawing: the whole world as the script's flags ask, and one body's
// fixtures and joints in the current draw colour.
void PhysicsDebug_DrawWorld(CPhysicsWorld* world, uint32_t flags);
void PhysicsDebug_DrawObject(const CPhysicsObject* object);

// Registers the physics built-ins in their family's order.
void InitPhysicsFunctions();
