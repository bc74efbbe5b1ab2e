// The physics built-ins (world, fixtures, bodies, joints), the physics
// variables' access to bodies, and the motion phase's physics step.
#include <cmath>
#include <cstdio>

#include "builtins/builtins.h"
#include "core/builtin_table.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "world/physics/physics_internal.h"
#include "world/physics/physics_particles.h"
#include "world/rooms/instance_iterator.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/world.h"

namespace {

// Single-precision pi, used to convert between the library's radians and the degrees that scripts
// use.
constexpr float kPi = 3.1415927410125732f;
const char* const kNoRoom = "No room is available to create a physics world for";
const char* const kNoWorld = "The current room does not have a physics world representation";
const char* const kNoFixture = "The physics fixture does not exist";
const char* const kNoObject = "The instance does not have an associated physics representation";

// Steps per second of the room: its speed, or the game's in new-format data.
int32_t StepsPerSecond() {
  // Falls back to 30 when no room is loaded; the physics step and every per-step speed depend on
  // this value.
  if (g_ObjectModes.newFormat) return int32_t(g_GameTimer.GetSpeed());
  return Run_Room ? Run_Room->GetSpeed() : 30;
}

void Error(const char* text) { ReportError(text, false); }

// Returns the current room's world, or null after reporting kNoWorld; every caller must test the
// result before using it.
CPhysicsWorld* WorldOrError() {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) Error(kNoWorld);
  return w;
}

// The world, with the room checked first (the gravity, speed and iteration
// built-ins name the missing room before the missing world).
CPhysicsWorld* RoomWorldOrError() {
  if (!Run_Room) {
    Error(kNoRoom);
    return nullptr;
  }
  return WorldOrError();
}

// Argument 0 is the fixture id in every fixture built-in; an unknown id reports kNoFixture and
// returns null.
CPhysicsFixture* FixtureOrError(const RValue* args) {
  CPhysicsFixture* f = PhysicsFixture_Find(KWGetInt32(args, 0));
  if (!f) Error(kNoFixture);
  return f;
}

CPhysicsObject* ObjectOrError(CInstance* self) {
  // A null self and an instance with no physics object are treated alike.
  CPhysicsObject* po = self ? self->physicsObject : nullptr;
  if (!po) Error(kNoObject);
  return po;
}

// Reads argument n as a float the library can take, reporting it otherwise.
bool Arg(const RValue* args, int32_t n, const char* what, float* out) {
  const float v = KWGetFloat(args, n);
  // Physics_CheckValue reports the failure itself, so callers just return. *out is written only
  // when the value passes, so the target keeps its old value otherwise.
  if (!Physics_CheckValue(what, v)) return false;
  *out = v;
  return true;
}

// ---- world ----

GG_BUILTIN(F_PhysicsWorldCreate) {
  if (!Run_Room) {
    Error(kNoRoom);
    return;
  }
  const float scale = KWGetFloat(args, 0);
  // !(scale > 0) also rejects NaN, because every comparison with NaN is false.
  if (!(scale > 0) || !Physics_ValueOk(scale)) {
    Physics_Error("physics_world_create: the scale %g is not a positive number of metres per pixel", double(scale));
    return;
  }
  // A second call for the same room keeps the existing world and its bodies, and only updates the
  // scale and the update speed.
  if (Run_Room->physics) {
    Run_Room->physics->scale = scale;
    Run_Room->physics->updateSpeed = StepsPerSecond();
    return;
  }
  Run_Room->physics = PhysicsWorld_New(scale, StepsPerSecond());
  // The world keeps a pointer back to its room; StepPhysics refreshes it before each step.
  Run_Room->physics->room = Run_Room;
}

GG_BUILTIN(F_PhysicsWorldGravity) {
  CPhysicsWorld* w = RoomWorldOrError();
  float x = 0, y = 0;
  // Gravity changes only if both components pass. They are checked x then y, so a bad y leaves
  // gravity as it was.
  if (!w || !Arg(args, 0, "physics_world_gravity", &x) || !Arg(args, 1, "physics_world_gravity", &y)) return;
  w->SetGravity(x, y);
}

GG_BUILTIN(F_PhysicsWorldUpdateSpeed) {
  if (CPhysicsWorld* w = RoomWorldOrError()) w->updateSpeed = KWGetInt32(args, 0);
}

GG_BUILTIN(F_PhysicsWorldUpdateIterations) {
  if (CPhysicsWorld* w = RoomWorldOrError()) w->iterations = KWGetInt32(args, 0);
}

GG_BUILTIN(F_PhysicsPauseEnable) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  // Looks the world up directly rather than through WorldOrError, so the message can name this
  // built-in.
  if (!w) {
    Error("physics_pause_enable() The current room does not have a physics world representation");
    return;
  }
  w->paused = KWGetBool(args, 0);
}

GG_BUILTIN(F_PhysicsWorldDrawDebug) {
  if (CPhysicsWorld* w = WorldOrError()) PhysicsDebug_DrawWorld(w, KWGetUint32(args, 0));
}

GG_BUILTIN(F_PhysicsDrawDebug) {
  // A caller without a physics object draws nothing and reports nothing; only a missing world is
  // reported.
  if (WorldOrError() && self && self->physicsObject) PhysicsDebug_DrawObject(self->physicsObject);
}

// ---- fixtures ----

GG_BUILTIN(F_FixtureCreate) { RValue_SetReal(result, PhysicsFixture_Create()->id); }

GG_BUILTIN(F_FixtureSetKinematic) {
  // The fixture setters write only the fixture record. This one only ever sets kinematic to true,
  // so it cannot be turned off here.
  if (CPhysicsFixture* f = FixtureOrError(args)) f->kinematic = true;
}
GG_BUILTIN(F_FixtureSetAwake) {
  if (CPhysicsFixture* f = FixtureOrError(args)) f->awake = KWGetBool(args, 1);
}

// A material value: finite and, where the library asks for it, not negative.
bool Material(const RValue* args, const char* what, bool nonNegative, float* out) {
  float v = 0;
  // The value is argument 1, after the fixture id. Negative values are rejected only for density
  // and damping: density -1 reports an error and leaves the field unchanged, while restitution -1
  // is stored.
  if (!Arg(args, 1, what, &v)) return false;
  if (nonNegative && v < 0) {
    Physics_Error("%s: %g must not be negative", what, double(v));
    return false;
  }
  *out = v;
  return true;
}

GG_BUILTIN(F_FixtureSetDensity) {
  CPhysicsFixture* f = FixtureOrError(args);
  if (f) Material(args, "physics_fixture_set_density", true, &f->density);
}
GG_BUILTIN(F_FixtureSetRestitution) {
  CPhysicsFixture* f = FixtureOrError(args);
  if (f) Material(args, "physics_fixture_set_restitution", false, &f->restitution);
}
GG_BUILTIN(F_FixtureSetFriction) {
  CPhysicsFixture* f = FixtureOrError(args);
  if (f) Material(args, "physics_fixture_set_friction", false, &f->friction);
}
GG_BUILTIN(F_FixtureSetCollisionGroup) {
  // The integer keeps its low 16 bits, read as signed: 65535 becomes -1, 32768 becomes -32768 and
  // 70000 becomes 4464.
  if (CPhysicsFixture* f = FixtureOrError(args)) f->group = int16_t(uint16_t(uint32_t(KWGetInt32(args, 1)) & 0xFFFF));
}
GG_BUILTIN(F_FixtureSetSensor) {
  if (CPhysicsFixture* f = FixtureOrError(args)) f->sensor = KWGetBool(args, 1);
}
GG_BUILTIN(F_FixtureSetLinearDamping) {
  CPhysicsFixture* f = FixtureOrError(args);
  if (f) Material(args, "physics_fixture_set_linear_damping", true, &f->linearDamping);
}
GG_BUILTIN(F_FixtureSetAngularDamping) {
  CPhysicsFixture* f = FixtureOrError(args);
  if (f) Material(args, "physics_fixture_set_angular_damping", true, &f->angularDamping);
}

// The shape built-ins: the record and the world's scale, or null.
CPhysicsFixture* ShapeTarget(const RValue* args, float* scale) {
  // The fixture is looked up before the world, so a bad id is reported even when there is no
  // world. On a null return, *scale is left untouched.
  CPhysicsFixture* f = FixtureOrError(args);
  if (!f) return nullptr;
  CPhysicsWorld* w = WorldOrError();
  if (!w) return nullptr;
  *scale = w->scale;
  return f;
}

// A size in pixels that must be above zero, in metres.
bool Size(const RValue* args, int32_t n, const char* what, float scale, float* out) {
  // Converts pixels to metres by multiplying by the world's scale: a radius of 32 at scale 0.1
  // gives 3.2.
  float v = 0;
  if (!Arg(args, n, what, &v)) return false;
  if (!(v > 0)) {
    Physics_Error("%s: the size %g must be above zero", what, double(v));
    return false;
  }
  *out = v * scale;
  return true;
}

GG_BUILTIN(F_FixtureSetCircleShape) {
  float scale = 0, r = 0;
  CPhysicsFixture* f = ShapeTarget(args, &scale);
  if (f && Size(args, 1, "physics_fixture_set_circle_shape", scale, &r)) f->SetCircle(r);
}

GG_BUILTIN(F_FixtureSetBoxShape) {
  float scale = 0, hw = 0, hh = 0;
  CPhysicsFixture* f = ShapeTarget(args, &scale);
  // Argument 1 becomes hw and argument 2 becomes hh, both scaled; SetBox runs only when both pass.
  if (f && Size(args, 1, "physics_fixture_set_box_shape", scale, &hw) &&
      Size(args, 2, "physics_fixture_set_box_shape", scale, &hh)) {
    f->SetBox(hw, hh);
  }
}

GG_BUILTIN(F_FixtureSetEdgeShape) {
  float scale = 0, v[4] = {};
  CPhysicsFixture* f = ShapeTarget(args, &scale);
  if (!f) return;
  for (int32_t k = 0; k < 4; ++k)
    if (!Arg(args, k + 1, "physics_fixture_set_edge_shape", &v[k])) return;
  const float dx = (v[2] - v[0]) * scale, dy = (v[3] - v[1]) * scale;
  // Rejects an edge whose length in metres is within the library's linear slop, comparing squares
  // to avoid a square root. For example, points (0,0) and (3,4) at scale 0.1 give 0.09 + 0.16 =
  // 0.25, which is tested against the slop squared.
  if (dx * dx + dy * dy <= b2_linearSlop * b2_linearSlop) {
    Physics_Error("physics_fixture_set_edge_shape: the two points of the edge are too close together");
    return;
  }
  f->SetEdge(v[0] * scale, v[1] * scale, v[2] * scale, v[3] * scale);
}

GG_BUILTIN(F_FixtureSetPolygonShape) {
  float scale = 0;
  // The scale is fetched only so that a missing fixture or world is reported in the same way as
  // for the other shape built-ins.
  if (CPhysicsFixture* f = ShapeTarget(args, &scale)) f->SetPolygon();
}

GG_BUILTIN(F_FixtureSetChainShape) {
  float scale = 0;
  if (CPhysicsFixture* f = ShapeTarget(args, &scale)) f->SetChain(KWGetBool(args, 1));
}

GG_BUILTIN(F_FixtureAddPoint) {
  float scale = 0, x = 0, y = 0;
  CPhysicsFixture* f = ShapeTarget(args, &scale);
  if (!f || !Arg(args, 1, "physics_fixture_add_point", &x) || !Arg(args, 2, "physics_fixture_add_point", &y)) return;
  // Points are given in pixels and scaled to metres before AddPoint, which signals a refusal
  // through its return value.
  if (!f->AddPoint(x * scale, y * scale))
    Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void Bind(RValue* result, CInstance* self, const RValue* args, float xo, float yo) {
  // Binds the fixture to each instance selected by argument 1, skipping marked or deactivated
  // ones, and returns the value from the last BindFixture. The result stays -1 when the fixture or
  // world is missing or no instance qualifies.
  RValue_SetReal(result, -1);
  CPhysicsFixture* f = FixtureOrError(args);
  if (!f) return;
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) {
    Error("Cannot bind a fixture if no physics world exists for the current room");
    return;
  }
  InstanceIterator it;
  // Both self arguments of Init are the caller; physics_test_overlap and physics_remove_fixture
  // pass other as the second.
  it.Init(KWGetInt32(args, 1), self, self, false);
  for (CInstance* i = it.Current(); i; it.Advance(), i = it.Current()) {
    if (i->marked || i->deactivated) continue;
    RValue_SetReal(result, w->BindFixture(f, i, xo, yo));
  }
}

GG_BUILTIN(F_FixtureBind) { Bind(result, self, args, 0, 0); }

GG_BUILTIN(F_FixtureBindExt) {
  float xo = 0, yo = 0;
  // The offsets are checked before the fixture and the world, so a bad offset returns -1 without a
  // fixture error.
  if (!Arg(args, 2, "physics_fixture_bind_ext", &xo) || !Arg(args, 3, "physics_fixture_bind_ext", &yo)) {
    RValue_SetReal(result, -1);
    return;
  }
  Bind(result, self, args, xo, yo);
}

GG_BUILTIN(F_FixtureDelete) { PhysicsFixture_Delete(KWGetInt32(args, 0)); }

// ---- bodies ----

// The caller's physics object and the world for the body built-ins.
CPhysicsObject* BodyTarget(CInstance* self, bool needsWorld) {
  CPhysicsObject* po = ObjectOrError(self);
  if (!po) return nullptr;
  // With needsWorld false, only the physics object is required.
  if (needsWorld && !WorldOrError()) return nullptr;
  return po;
}

// Four usable floats from the arguments.
bool Four(const RValue* args, const char* what, float v[4]) {
  // Stops at the first bad argument and leaves the rest of v unset, so callers must not read v
  // after a false return.
  for (int32_t k = 0; k < 4; ++k)
    if (!Arg(args, k, what, &v[k])) return false;
  return true;
}

GG_BUILTIN(F_ApplyForce) {
  float v[4];
  CPhysicsObject* po = BodyTarget(self, true);
  // Only dynamic bodies are pushed; other body types are skipped without an error. Arguments 0 and
  // 1 are the point in pixels, scaled to metres, and 2 and 3 are the force, passed unscaled. The
  // final true wakes the body.
  if (!po || !Four(args, "physics_apply_force", v) || po->body->GetType() != b2_dynamicBody) return;
  const float s = po->world->scale;
  po->body->ApplyForce(b2Vec2(v[2], v[3]), b2Vec2(v[0] * s, v[1] * s), true);
}

GG_BUILTIN(F_ApplyImpulse) {
  float v[4];
  CPhysicsObject* po = BodyTarget(self, true);
  if (!po || !Four(args, "physics_apply_impulse", v) || po->body->GetType() != b2_dynamicBody) return;
  const float s = po->world->scale;
  po->body->ApplyLinearImpulse(b2Vec2(v[2], v[3]), b2Vec2(v[0] * s, v[1] * s), true);
}

GG_BUILTIN(F_ApplyLocalForce) {
  float v[4];
  CPhysicsObject* po = BodyTarget(self, true);
  if (!po || !Four(args, "physics_apply_local_force", v) || po->body->GetType() != b2_dynamicBody) return;
  const float s = po->world->scale;
  // GetWorldVector rotates the body-space force into world space and GetWorldPoint maps the
  // body-space point, so (0,0) means the body's origin.
  po->body->ApplyForce(po->body->GetWorldVector(b2Vec2(v[2], v[3])),
                       po->body->GetWorldPoint(b2Vec2(v[0] * s, v[1] * s)), true);
}

GG_BUILTIN(F_ApplyLocalImpulse) {
  float v[4];
  CPhysicsObject* po = BodyTarget(self, true);
  if (!po || !Four(args, "physics_apply_local_impulse", v) || po->body->GetType() != b2_dynamicBody) return;
  const float s = po->world->scale;
  po->body->ApplyLinearImpulse(po->body->GetWorldVector(b2Vec2(v[2], v[3])),
                               po->body->GetWorldPoint(b2Vec2(v[0] * s, v[1] * s)), true);
}

GG_BUILTIN(F_ApplyTorque) {
  float t = 0;
  CPhysicsObject* po = BodyTarget(self, false);
  // The torque goes to the library unscaled, and only a dynamic body takes it.
  if (po && Arg(args, 0, "physics_apply_torque", &t) && po->body->GetType() == b2_dynamicBody)
    po->body->ApplyTorque(t, true);
}

GG_BUILTIN(F_ApplyAngularImpulse) {
  float t = 0;
  CPhysicsObject* po = BodyTarget(self, true);
  if (po && Arg(args, 0, "physics_apply_angular_impulse", &t) && po->body->GetType() == b2_dynamicBody)
    po->body->ApplyAngularImpulse(t, true);
}

GG_BUILTIN(F_MassProperties) {
  float v[4];
  CPhysicsObject* po = BodyTarget(self, true);
  if (!po || !Four(args, "physics_mass_properties", v)) return;
  const float s = po->world->scale;
  b2MassData md;
  // Arguments are the mass, the centre's x and y in pixels (scaled to metres), and the inertia.
  md.mass = v[0];
  md.center.Set(v[1] * s, v[2] * s);
  md.I = v[3];
  // The library raises a mass of zero or less to 1, and needs the inertia
  // about the centre of mass to stay above zero.
  const float mass = md.mass > 0 ? md.mass : 1.0f;
  // The inertia given is about the body origin, so the check needs I - mass * |centre|^2 > 0. For
  // example, mass 2, centre (1,0) m and I 1.5 give 1.5 - 2 = -0.5, which is rejected. An inertia
  // of 0 or less, or a fixed-rotation body, skips the check.
  if (md.I > 0 && !po->body->IsFixedRotation() && !(md.I - mass * b2Dot(md.center, md.center) > 0)) {
    Physics_Error("physics_mass_properties: the inertia %g is too small for the mass and its centre", double(md.I));
    return;
  }
  po->body->SetMassData(&md);
}

GG_BUILTIN(F_TestOverlap) {
  RValue_SetReal(result, 0);
  float x = 0, y = 0, angle = 0;
  CPhysicsObject* po = BodyTarget(self, true);
  if (!po || !Arg(args, 0, "physics_test_overlap", &x) || !Arg(args, 1, "physics_test_overlap", &y) ||
      !Arg(args, 2, "physics_test_overlap", &angle)) {
    return;
  }
  const float s = po->world->scale;
  // The angle is in degrees. The caller's shapes are tested at this position and angle rather than
  // where the body is, against each target at its current transform.
  const b2Transform at(b2Vec2(x * s, y * s), b2Rot(angle * kPi / 180.0f));
  InstanceIterator it;
  it.Init(KWGetInt32(args, 3), self, other, false);
  for (CInstance* i = it.Current(); i; it.Advance(), i = it.Current()) {
    // Targets need a physics object; marked or deactivated instances are skipped.
    if (i->marked || i->deactivated || !i->physicsObject) continue;
    const b2Body* target = i->physicsObject->body;
    for (b2Fixture* fa = po->body->GetFixtureList(); fa; fa = fa->GetNext()) {
      for (const b2Fixture* fb = target->GetFixtureList(); fb; fb = fb->GetNext()) {
        if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, at, target->GetTransform())) {
          // Returns 1 at the first overlapping pair of fixtures; the result stays 0 when none
          // overlap.
          RValue_SetReal(result, 1);
          return;
        }
      }
    }
  }
}

GG_BUILTIN(F_RemoveFixture) {
  // Argument 0 selects the instances and argument 1 is the fixture id. The result comes from the
  // last qualifying instance: 1 if RemoveFixture succeeded there, 0 if not, and -1 when none
  // qualified or there is no world.
  RValue_SetReal(result, -1);
  if (!WorldOrError()) return;
  const int32_t id = KWGetInt32(args, 1);
  InstanceIterator it;
  it.Init(KWGetInt32(args, 0), self, other, false);
  for (CInstance* i = it.Current(); i; it.Advance(), i = it.Current()) {
    if (i->marked || i->deactivated || !i->physicsObject) continue;
    RValue_SetReal(result, i->physicsObject->RemoveFixture(id) ? 1 : 0);
  }
}

enum class MaterialKind { Friction, Density, Restitution };

void GetMaterial(RValue* result, CInstance* self, const RValue* args, MaterialKind m) {
  // Argument 0 picks the fixture on the caller's body; a missing physics object returns -1, and an
  // unknown fixture returns 0.
  RValue_SetReal(result, -1);
  CPhysicsObject* po = ObjectOrError(self);
  if (!po) return;
  const b2Fixture* f = po->Fixture(KWGetInt32(args, 0));
  double v = 0;
  if (f) v = m == MaterialKind::Friction ? f->GetFriction() : m == MaterialKind::Density ? f->GetDensity() : f->GetRestitution();
  RValue_SetReal(result, v);
}

void SetMaterial(RValue* result, CInstance* self, const RValue* args, MaterialKind m, const char* what) {
  // Always returns 0. Friction and restitution take any value that Arg accepts; density must not
  // be negative.
  RValue_SetReal(result, 0);
  CPhysicsObject* po = ObjectOrError(self);
  if (!po) return;
  b2Fixture* f = po->Fixture(KWGetInt32(args, 0));
  float v = 0;
  if (!f || !Arg(args, 1, what, &v)) return;
  if (m == MaterialKind::Friction) {
    f->SetFriction(v);
  } else if (m == MaterialKind::Restitution) {
    f->SetRestitution(v);
  } else if (v < 0) {
    Physics_Error("%s: %g must not be negative", what, double(v));
  } else {
    f->SetDensity(v);
    // Density changes the body's mass, so the mass data is recomputed from its fixtures.
    po->body->ResetMassData();
  }
}

GG_BUILTIN(F_GetFriction) { GetMaterial(result, self, args, MaterialKind::Friction); }
GG_BUILTIN(F_GetDensity) { GetMaterial(result, self, args, MaterialKind::Density); }
GG_BUILTIN(F_GetRestitution) { GetMaterial(result, self, args, MaterialKind::Restitution); }
GG_BUILTIN(F_SetFriction) { SetMaterial(result, self, args, MaterialKind::Friction, "physics_set_friction"); }
GG_BUILTIN(F_SetDensity) { SetMaterial(result, self, args, MaterialKind::Density, "physics_set_density"); }
GG_BUILTIN(F_SetRestitution) { SetMaterial(result, self, args, MaterialKind::Restitution, "physics_set_restitution"); }

}  // namespace


void InitPhysicsFunctions() {
  // Each entry gives the script name, its handler and its argument count; the joint and particle
  // handlers listed at the end are registered through the same table.
  static const BuiltinSpec kPhysics[] = {
      {"physics_world_create", F_PhysicsWorldCreate, 1, 1},
      {"physics_world_gravity", F_PhysicsWorldGravity, 2, 1},
      {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1, 1},
      {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1, 1},
      {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1, 1},
      {"physics_pause_enable", F_PhysicsPauseEnable, 1, 1},
      {"physics_fixture_create", F_FixtureCreate, 0, 1},
      {"physics_fixture_set_kinematic", F_FixtureSetKinematic, 1, 1},
      {"physics_fixture_set_awake", F_FixtureSetAwake, 2, 1},
      {"physics_fixture_set_density", F_FixtureSetDensity, 2, 1},
      {"physics_fixture_set_restitution", F_FixtureSetRestitution, 2, 1},
      {"physics_fixture_set_friction", F_FixtureSetFriction, 2, 1},
      {"physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2, 1},
      {"physics_fixture_set_sensor", F_FixtureSetSensor, 2, 1},
      {"physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2, 1},
      {"physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2, 1},
      {"physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2, 1},
      {"physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3, 1},
      {"physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5, 1},
      {"physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1, 1},
      {"physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2, 1},
      {"physics_fixture_add_point", F_FixtureAddPoint, 3, 1},
      {"physics_fixture_bind", F_FixtureBind, 2, 1},
      {"physics_fixture_bind_ext", F_FixtureBindExt, 4, 1},
      {"physics_fixture_delete", F_FixtureDelete, 1, 1},
      {"physics_apply_force", F_ApplyForce, 4, 1},
      {"physics_apply_impulse", F_ApplyImpulse, 4, 1},
      {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1, 1},
      {"physics_apply_local_force", F_ApplyLocalForce, 4, 1},
      {"physics_apply_local_impulse", F_ApplyLocalImpulse, 4, 1},
      {"physics_apply_torque", F_ApplyTorque, 1, 1},
      {"physics_mass_properties", F_MassProperties, 4, 1},
      {"physics_draw_debug", F_PhysicsDrawDebug, 0, 1},
      {"physics_test_overlap", F_TestOverlap, 4, 1},
      {"physics_remove_fixture", F_RemoveFixture, 2, 1},
      {"physics_get_friction", F_GetFriction, 1, 1},
      {"physics_get_density", F_GetDensity, 1, 1},
      {"physics_get_restitution", F_GetRestitution, 1, 1},
      {"physics_set_friction", F_SetFriction, 2, 1},
      {"physics_set_density", F_SetDensity, 2, 1},
      {"physics_set_restitution", F_SetRestitution, 2, 1},
      {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7, 1},
      {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8, 1},
      {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11, 1},
      {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13, 1},
      {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12, 1},
      {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12, 1},
      {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5, 1},
      {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8, 1},
      {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7, 0},
      {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2, 1},
      {"physics_joint_get_value", F_PhysicsJointGetValue, 2, 1},
      {"physics_joint_set_value", F_PhysicsJointSetValue, 3, 1},
      {"physics_joint_delete", F_PhysicsJointDelete, 1, 1},
      {"physics_particle_create", F_ParticleCreate, 8, 1},
      {"physics_particle_delete", F_ParticleDelete, 1, 1},
      {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle, 3, 0},
      {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox, 4, 0},
      {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly, 1, 0},
      {"physics_particle_set_flags", F_ParticleSetFlags, 2, 0},
      {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2, 0},
      {"physics_particle_draw", F_ParticleDraw, 4, 1},
      {"physics_particle_draw_ext", F_ParticleDrawExt, 9, 1},
      {"physics_particle_count", F_ParticleCount, 0, 1},
      {"physics_particle_get_data", F_ParticleGetData, 2, 1},
      {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 2, 1},
      {"physics_particle_group_begin", F_ParticleGroupBegin, 12, 1},
      {"physics_particle_group_circle", F_ParticleGroupCircle, 2, 1},
      {"physics_particle_group_box", F_ParticleGroupBox, 3, 1},
      {"physics_particle_group_polygon", F_ParticleGroupPolygon, 1, 1},
      {"physics_particle_group_add_point", F_ParticleGroupAddPoint, 3, 1},
      {"physics_particle_group_end", F_ParticleGroupEnd, 0, 1},
      {"physics_particle_group_join", F_ParticleGroupJoin, 2, 1},
      {"physics_particle_group_delete", F_ParticleGroupDelete, 1, 1},
      {"physics_particle_group_count", F_ParticleGroupCount, 1, 1},
      {"physics_particle_group_get_data", F_ParticleGroupGetData, 3, 1},
      {"physics_particle_group_get_mass", F_ParticleGroupGetMass, 1, 0},
      {"physics_particle_group_get_inertia", F_ParticleGroupGetInertia, 1, 0},
      {"physics_particle_group_get_centre_x", F_ParticleGroupGetCentreX, 1, 0},
      {"physics_particle_group_get_centre_y", F_ParticleGroupGetCentreY, 1, 0},
      {"physics_particle_group_get_vel_x", F_ParticleGroupGetVelX, 1, 0},
      {"physics_particle_group_get_vel_y", F_ParticleGroupGetVelY, 1, 0},
      {"physics_particle_group_get_ang_vel", F_ParticleGroupGetAngVel, 1, 0},
      {"physics_particle_group_get_x", F_ParticleGroupGetX, 1, 0},
      {"physics_particle_group_get_y", F_ParticleGroupGetY, 1, 0},
      {"physics_particle_group_get_angle", F_ParticleGroupGetAngle, 1, 0},
      {"physics_particle_set_group_flags", F_ParticleSetGroupFlags, 2, 0},
      {"physics_particle_get_group_flags", F_ParticleGetGroupFlags, 1, 0},
      {"physics_particle_get_max_count", F_ParticleGetMaxCount, 0, 0},
      {"physics_particle_get_radius", F_ParticleGetRadius, 0, 0},
      {"physics_particle_get_density", F_ParticleGetDensity, 0, 0},
      {"physics_particle_get_damping", F_ParticleGetDamping, 0, 0},
      {"physics_particle_get_gravity_scale", F_ParticleGetGravityScale, 0, 0},
      {"physics_particle_set_max_count", F_ParticleSetMaxCount, 1, 0},
      {"physics_particle_set_radius", F_ParticleSetRadius, 1, 0},
      {"physics_particle_set_density", F_ParticleSetDensity, 1, 0},
      {"physics_particle_set_damping", F_ParticleSetDamping, 1, 0},
      {"physics_particle_set_gravity_scale", F_ParticleSetGravityScale, 1, 0},
  };
  Function_RegisterTable(kPhysics);
}

// ---- the physics variables ----

namespace {

bool Property(CInstance* self, int32_t property, int32_t index, bool set, double* value) {
  // Reads one physics variable of self into *value, or writes *value into it. Returns false when
  // the variable does not apply: no physics object, no world for pixel values, a rejected set
  // value or an unknown property. Scripts work in pixels and degrees, while the library works in
  // metres and radians.
  CPhysicsObject* po = self->physicsObject;
  if (!po) return false;
  b2Body* b = po->body;
  CPhysicsWorld* w = Physics_CurrentWorld();
  // With no world, scale is 0, and every case that divides by it checks scaled first.
  const float scale = w ? w->scale : 0;
  const bool scaled = w != nullptr;
  const double v = *value;
  // Set values are checked once here; cases that scale the value check the scaled result again.
  if (set && !Physics_CheckValue("physics variable", v)) return false;
  const float f = float(v);
  switch (property) {
    case PHY_ROTATION:
      if (set) po->SetRotation(f);
      else *value = b->GetAngle() * 180.0f / kPi;
      return true;
    case PHY_POSITION_X:
    case PHY_POSITION_Y: {
      if (!scaled) return false;
      const bool isX = property == PHY_POSITION_X;
      if (set) {
        if (!Physics_CheckValue("physics variable", v * scale)) return false;
        // Only the chosen axis moves; the other keeps the body's current coordinate. Reading
        // divides by scale: 5 m at scale 0.1 reads as 50 pixels.
        po->SetPosition(isX ? f * scale : b->GetPosition().x, isX ? b->GetPosition().y : f * scale);
      } else {
        *value = (isX ? b->GetPosition().x : b->GetPosition().y) / scale;
      }
      return true;
    }
    case PHY_ANGULAR_VELOCITY:
      if (set) po->SetAngularVelocity(f);
      else *value = b->GetAngularVelocity() * 180.0f / kPi;
      return true;
    case PHY_LINEAR_VELOCITY_X:
    case PHY_LINEAR_VELOCITY_Y:
    case PHY_SPEED_X:
    case PHY_SPEED_Y: {
      if (!scaled) return false;
      const bool isX = property == PHY_LINEAR_VELOCITY_X || property == PHY_SPEED_X;
      const bool perStep = property == PHY_SPEED_X || property == PHY_SPEED_Y;
      // Speed variables are per step, while velocity variables are per second. Setting 2 pixels
      // per step at scale 0.1 and 30 steps per second gives 2 * 0.1 * 30 = 6 m/s.
      const float steps = perStep ? float(StepsPerSecond()) : 1.0f;
      if (set) {
        const double mps = v * scale * steps;
        if (!Physics_CheckValue("physics variable", mps)) return false;
        const b2Vec2 now = b->GetLinearVelocity();
        po->SetLinearVelocity(isX ? float(mps) : now.x, isX ? now.y : float(mps));
      } else {
        // Zero steps per second would divide by zero, so the read fails instead.
        if (steps == 0) return false;
        *value = (isX ? b->GetLinearVelocity().x : b->GetLinearVelocity().y) / scale / steps;
      }
      return true;
    }
    case PHY_ANGULAR_DAMPING:
    case PHY_LINEAR_DAMPING: {
      const bool angular = property == PHY_ANGULAR_DAMPING;
      if (set) {
        // Negative damping is reported and rejected; reads return the library's value unchanged.
        if (v < 0) {
          Physics_Error("physics damping: %g must not be negative", v);
          return false;
        }
        if (angular) b->SetAngularDamping(f);
        else b->SetLinearDamping(f);
      } else {
        *value = angular ? b->GetAngularDamping() : b->GetLinearDamping();
      }
      return true;
    }
    case PHY_BULLET:
      // These flags are set when the value is above 0.5, so 0.6 counts as true and 0.5 as false.
      if (set) b->SetBullet(v > 0.5);
      else *value = b->IsBullet() ? 1 : 0;
      return true;
    case PHY_FIXED_ROTATION:
      if (set) b->SetFixedRotation(v > 0.5);
      else *value = b->IsFixedRotation() ? 1 : 0;
      return true;
    case PHY_ACTIVE:
      if (set) b->SetEnabled(v > 0.5);
      else *value = b->IsEnabled() ? 1 : 0;
      return true;
    // Mass and inertia do not check set: a write changes nothing in the body and leaves the
    // current value in *value.
    case PHY_MASS: *value = b->GetMass(); return true;
    case PHY_INERTIA: *value = b->GetInertia(); return true;  // the library's is about the body's origin
    case PHY_COM_X: if (!scaled) return false; *value = b->GetWorldCenter().x / scale; return true;
    case PHY_COM_Y: if (!scaled) return false; *value = b->GetWorldCenter().y / scale; return true;
    case PHY_SPEED: {
      const float steps = float(StepsPerSecond());
      if (!scaled || steps == 0) return false;
      // The length of the per-step pixel velocity: (3,4) m/s at scale 0.1 and 10 steps per second
      // gives (3,4) and a speed of 5.
      const double sx = b->GetLinearVelocity().x / scale / steps, sy = b->GetLinearVelocity().y / scale / steps;
      *value = std::sqrt(sx * sx + sy * sy);
      return true;
    }
    case PHY_DYNAMIC: *value = b->GetType() == b2_dynamicBody ? 1 : 0; return true;
    case PHY_KINEMATIC: *value = b->GetType() == b2_kinematicBody ? 1 : 0; return true;
    case PHY_SLEEPING: *value = b->IsAwake() ? 0 : 1; return true;
    // previousX and previousY are converted like the current position, by dividing by scale.
    case PHY_POSITION_XPREVIOUS: if (!scaled) return false; *value = po->previousX / scale; return true;
    case PHY_POSITION_YPREVIOUS: if (!scaled) return false; *value = po->previousY / scale; return true;
    // Reads as 0 when there is no world.
    case PHY_COLLISION_POINTS: *value = w ? w->GetCollisionPointCount(self) : 0; return true;
    case PHY_COLLISION_X:
    case PHY_COLLISION_Y:
    case PHY_COL_NORMAL_X:
    case PHY_COL_NORMAL_Y: {
      if (!w) return false;
      float x = 0, y = 0;
      // A negative index reads entry 0. The world's getter decides whether the entry exists, and
      // the read fails when it does not.
      const int32_t n = index < 0 ? 0 : index;
      const bool point = property == PHY_COLLISION_X || property == PHY_COLLISION_Y;
      if (!(point ? w->GetCollisionPoint(self, n, &x, &y) : w->GetCollisionNormal(self, n, &x, &y))) return false;
      *value = property == PHY_COLLISION_X || property == PHY_COL_NORMAL_X ? x : y;
      return true;
    }
    default: return false;
  }
}

bool StepPhysics(bool anyPath) {
  // Returns false when the room has no world, so the caller knows no step ran. The room pointer is
  // refreshed before each step, which runs at the current steps per second.
  if (!Run_Room || !Run_Room->physics) return false;
  Run_Room->physics->room = Run_Room;
  Run_Room->physics->Step(Run_Room, StepsPerSecond(), anyPath);
  return true;
}

}  // namespace

void Physics_FreeAll() {
  // Frees every fixture record, then every joint.
  PhysicsFixture_FreeAll();
  PhysicsJoint_FreeAll();
}

void Physics_Install() {
  // Connects this file to the world step and the built-in variable code through shared hook
  // tables. The built-ins themselves are registered through g_WorldRegistrars.physics, not here.
  g_WorldHooks.stepPhysics = StepPhysics;
  // The room-has-world check uses Physics_CurrentWorld, the same lookup the built-ins use.
  g_BuiltinVariableHooks.roomHasPhysicsWorld = [] { return Physics_CurrentWorld() != nullptr; };
  g_BuiltinVariableHooks.physicsProperty = Property;
  g_WorldRegistrars.physics = InitPhysicsFunctions;
}
