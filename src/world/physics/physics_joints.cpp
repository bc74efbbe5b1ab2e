// The joint built-ins: joints between the bodies of two instances, made from
// script arguments, found by id, read and written by value number.
#include <cmath>

#include "core/builtin_table.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/instance.h"
#include "world/physics/physics_internal.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

namespace {

constexpr float kPi = 3.1415927410125732f;
// Messages reported as non-fatal errors by the built-ins below.
const char* const kNoWorld = "The current room does not have a physics world representation";
const char* const kNoJoint = "A joint does not exist";

// Joint values beyond the library's: the spring a script describes by its
// frequency and damping ratio (the library keeps stiffness and damping).
struct Spring {
  float frequency = 0, dampingRatio = 0;
};
// Holds spring settings by joint id, so a read returns the frequency and ratio a script set. The
// library keeps only stiffness and damping. Reads through operator[] add a zeroed entry for a
// joint that has none.
std::map<int32_t, Spring> s_springs;

// -1 self, -2 other, an instance id, or an object's first instance.
CInstance* FindInstance(int32_t value, CInstance* self, CInstance* other) {
  if (value == -1) return self;
  if (value == -2) return other;
  if (value >= INSTANCE_ID_FIRST) return InstanceById(value);
  // Any other value is taken as an object index. An unknown object or one with no instances gives
  // null.
  CObjectDef* d = Object_ByIndex(value);
  return d && !d->instances.empty() ? d->instances.front() : nullptr;
}

// The two bodies of a creation built-in, and the world; false (with the
// error reported) when either is missing.
struct Pair {
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* a = nullptr;
  CPhysicsObject* b = nullptr;
};
// Args 0 and 1 name the two instances, and args 2 up to argc-1 must be usable numbers. Callers
// pass the index of their first non-numeric argument, the collide flag. The gear built-in passes 0
// so that none are checked.
bool Bodies(const char* name, CInstance* self, CInstance* other, const RValue* args, int32_t argc, Pair* out) {
  CInstance* ia = nullptr;
  CInstance* ib = nullptr;
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t v = KWGetInt32(args, k);
    CInstance* i = FindInstance(v, self, other);
    if (!i) {
      Physics_Error("Unable to find instance: %d", v);
      return false;
    }
    (k == 0 ? ia : ib) = i;
  }
  out->world = Physics_CurrentWorld();
  if (!out->world) {
    ReportError(kNoWorld, false);
    return false;
  }
  if (!ia->physicsObject || !ib->physicsObject) {
    Physics_Error("%s: An instance does not have an associated physics representation", name);
    return false;
  }
  // Both bodies must be in the current room's world. A body in another world gets the no-world
  // message.
  if (ia->physicsObject->world != out->world || ib->physicsObject->world != out->world) {
    ReportError(kNoWorld, false);
    return false;
  }
  // Refuses one body on both sides, as when both arguments are -1.
  if (ia->physicsObject->body == ib->physicsObject->body) {
    Physics_Error("%s: a joint needs two different instances", name);
    return false;
  }
  for (int32_t k = 2; k < argc; ++k) {
    if (!Physics_CheckValue(name, KWGetReal(args, k))) return false;
  }
  out->a = ia->physicsObject;
  out->b = ib->physicsObject;
  // Waking both bodies makes the new joint act at the next step.
  out->a->body->SetAwake(true);
  out->b->body->SetAwake(true);
  return true;
}

float F(const RValue* args, int32_t n) { return KWGetFloat(args, n); }
// Turns arguments n and n+1, a pixel pair, into metres: (50, 20) at scale 0.1 gives (5, 2).
b2Vec2 Px(const RValue* args, int32_t n, float scale) { return b2Vec2(F(args, n) * scale, F(args, n + 1) * scale); }

bool Axis(const char* name, b2Vec2 axis) {
  // Refuses a direction whose length is at most 1e-6. The axis is passed on unscaled.
  if (axis.LengthSquared() > 1e-12f) return true;
  Physics_Error("%s: the axis has no direction", name);
  return false;
}
bool Ordered(const char* name, float lower, float upper) {
  // Equal limits pass, and NaN fails because the comparison is false.
  if (lower <= upper) return true;
  Physics_Error("%s: the lower limit %g is above the upper limit %g", name, double(lower), double(upper));
  return false;
}
bool NotNegative(const char* name, float v) {
  // Also false for NaN.
  if (v >= 0) return true;
  Physics_Error("%s: %g must not be negative", name, double(v));
  return false;
}

void Made(RValue* result, CPhysicsWorld* w, const b2JointDef& def, JointKind kind) {
  // The result is the new joint's registry id.
  RValue_SetReal(result, PhysicsJoint_Create(w, def, kind)->id);
}

// Turns the script's frequency and damping ratio into the library's stiffness and damping from the
// bodies' masses at this moment. Later mass changes don't update them. A weld uses the angular
// form, distance and wheel joints use the linear one, and other kinds only have the record stored.
void ApplySpring(PhysicsJoint* j, const Spring& s) {
  float stiffness = 0, damping = 0;
  b2Body* a = j->joint->GetBodyA();
  b2Body* b = j->joint->GetBodyB();
  if (j->kind == JointKind::Weld) {
    b2AngularStiffness(stiffness, damping, s.frequency, s.dampingRatio, a, b);
    static_cast<b2WeldJoint*>(j->joint)->SetStiffness(stiffness);
    static_cast<b2WeldJoint*>(j->joint)->SetDamping(damping);
  } else {
    b2LinearStiffness(stiffness, damping, s.frequency, s.dampingRatio, a, b);
    if (j->kind == JointKind::Distance) {
      static_cast<b2DistanceJoint*>(j->joint)->SetStiffness(stiffness);
      static_cast<b2DistanceJoint*>(j->joint)->SetDamping(damping);
    } else if (j->kind == JointKind::Wheel) {
      static_cast<b2WheelJoint*>(j->joint)->SetStiffness(stiffness);
      static_cast<b2WheelJoint*>(j->joint)->SetDamping(damping);
    }
  }
  s_springs[j->id] = s;
}

}  // namespace

GG_BUILTIN(F_PhysicsJointDistanceCreate) {
  // Every creation built-in answers -1 unless a joint is made.
  RValue_SetReal(result, -1);
  Pair p;
  if (!Bodies("physics_joint_distance_create", self, other, args, 6, &p)) return;
  const float s = p.world->scale;
  b2DistanceJointDef d;
  // Args 2-3 and 4-5 are the anchors in room pixels, and Initialize takes the rest length from
  // their distance.
  d.Initialize(p.a->body, p.b->body, Px(args, 2, s), Px(args, 4, s));
  d.collideConnected = KWGetBool(args, 6);
  Made(result, p.world, d, JointKind::Distance);
}

GG_BUILTIN(F_PhysicsJointRopeCreate) {
  RValue_SetReal(result, -1);
  Pair p;
  if (!Bodies("physics_rope_distance_create", self, other, args, 7, &p)) return;
  const float s = p.world->scale;
  const float length = F(args, 6) * s;
  // The length in pixels times the scale must exceed the library's linear slop of 0.005 m. At
  // scale 0.1, that refuses anything up to 0.05 pixels.
  if (!(length > b2_linearSlop)) {
    Physics_Error("physics_joint_rope_create: the maximum length %g is too short", double(F(args, 6)));
    return;
  }
  // A rope is a distance joint that holds only at its greatest length.
  b2DistanceJointDef d;
  d.bodyA = p.a->body;
  d.bodyB = p.b->body;
  // Anchors are given in room pixels and stored relative to each body.
  d.localAnchorA = p.a->body->GetLocalPoint(Px(args, 2, s));
  d.localAnchorB = p.b->body->GetLocalPoint(Px(args, 4, s));
  d.length = length;
  // A minimum of 0 lets the bodies come closer freely, while the maximum stops them going farther
  // apart than the rope.
  d.minLength = 0;
  d.maxLength = length;
  d.collideConnected = KWGetBool(args, 7);
  Made(result, p.world, d, JointKind::Rope);
}

GG_BUILTIN(F_PhysicsJointRevoluteCreate) {
  RValue_SetReal(result, -1);
  Pair p;
  const char* name = "physics_joint_revolute_create";
  if (!Bodies(name, self, other, args, 10, &p)) return;
  b2RevoluteJointDef d;
  // Args 2-3 are the shared anchor in room pixels.
  d.Initialize(p.a->body, p.b->body, Px(args, 2, p.world->scale));
  // Limits come in degrees, so -45 and 45 become about -0.785 and 0.785 radians.
  d.lowerAngle = F(args, 4) * kPi / 180.0f;
  d.upperAngle = F(args, 5) * kPi / 180.0f;
  d.enableLimit = KWGetBool(args, 6);
  d.maxMotorTorque = F(args, 7);
  // Motor speed and torque go to the library unconverted.
  d.motorSpeed = F(args, 8);
  d.enableMotor = KWGetBool(args, 9);
  d.collideConnected = KWGetBool(args, 10);
  // Checked after every field is set. An inverted range leaves the result at -1 with no joint
  // made.
  if (!Ordered(name, d.lowerAngle, d.upperAngle)) return;
  Made(result, p.world, d, JointKind::Revolute);
}

GG_BUILTIN(F_PhysicsJointPrismaticCreate) {
  RValue_SetReal(result, -1);
  Pair p;
  const char* name = "physics_joint_prismatic_create";
  if (!Bodies(name, self, other, args, 12, &p)) return;
  const float s = p.world->scale;
  // Args 4-5 give the slide direction, unscaled.
  const b2Vec2 axis(F(args, 4), F(args, 5));
  if (!Axis(name, axis)) return;
  b2PrismaticJointDef d;
  d.Initialize(p.a->body, p.b->body, Px(args, 2, s), axis);
  // Translation limits are pixels along the axis, turned into metres.
  d.lowerTranslation = F(args, 6) * s;
  d.upperTranslation = F(args, 7) * s;
  d.enableLimit = KWGetBool(args, 8);
  d.maxMotorForce = F(args, 9);
  d.motorSpeed = F(args, 10);
  d.enableMotor = KWGetBool(args, 11);
  d.collideConnected = KWGetBool(args, 12);
  if (!Ordered(name, d.lowerTranslation, d.upperTranslation)) return;
  Made(result, p.world, d, JointKind::Prismatic);
}

GG_BUILTIN(F_PhysicsJointPulleyCreate) {
  RValue_SetReal(result, -1);
  Pair p;
  const char* name = "physics_joint_pulley_create";
  if (!Bodies(name, self, other, args, 11, &p)) return;
  const float s = p.world->scale;
  // Ground anchors are room pixels. Args 6-9 are pixel offsets from each body's origin, turned
  // into world points.
  const b2Vec2 groundA = Px(args, 2, s), groundB = Px(args, 4, s);
  const b2Vec2 anchorA = p.a->body->GetWorldPoint(Px(args, 6, s));
  const b2Vec2 anchorB = p.b->body->GetWorldPoint(Px(args, 8, s));
  const float ratio = F(args, 10);
  // The library needs a ratio above zero and ropes of some length.
  if (!(ratio > b2_epsilon) || b2Distance(groundA, anchorA) < b2_epsilon ||
      b2Distance(groundB, anchorB) < b2_epsilon) {
    Physics_Error("%s: the ratio must be above zero and each anchor away from its ground anchor", name);
    return;
  }
  b2PulleyJointDef d;
  d.Initialize(p.a->body, p.b->body, groundA, groundB, anchorA, anchorB, ratio);
  d.collideConnected = KWGetBool(args, 11);
  Made(result, p.world, d, JointKind::Pulley);
}

GG_BUILTIN(F_PhysicsJointWheelCreate) {
  RValue_SetReal(result, -1);
  Pair p;
  const char* name = "physics_joint_wheel_create";
  if (!Bodies(name, self, other, args, 11, &p)) return;
  const b2Vec2 axis(F(args, 4), F(args, 5));
  // Args 9 and 10 are the spring frequency and damping ratio, and neither may be negative.
  if (!Axis(name, axis) || !NotNegative(name, F(args, 9)) || !NotNegative(name, F(args, 10))) return;
  b2WheelJointDef d;
  d.Initialize(p.a->body, p.b->body, Px(args, 2, p.world->scale), axis);
  d.enableMotor = KWGetBool(args, 6);
  d.maxMotorTorque = F(args, 7);
  d.motorSpeed = F(args, 8);
  d.collideConnected = KWGetBool(args, 11);
  PhysicsJoint* j = PhysicsJoint_Create(p.world, d, JointKind::Wheel);
  // The spring needs the created joint's bodies and id, so it is applied after creation.
  ApplySpring(j, {F(args, 9), F(args, 10)});
  RValue_SetReal(result, j->id);
}

GG_BUILTIN(F_PhysicsJointWeldCreate) {
  RValue_SetReal(result, -1);
  Pair p;
  const char* name = "physics_joint_weld_create";
  if (!Bodies(name, self, other, args, 7, &p)) return;
  if (!NotNegative(name, F(args, 5)) || !NotNegative(name, F(args, 6))) return;
  b2WeldJointDef d;
  d.Initialize(p.a->body, p.b->body, Px(args, 2, p.world->scale));
  // The reference angle arrives in degrees with its sign flipped, so 30 becomes about -0.5236
  // radians.
  d.referenceAngle = -F(args, 4) * kPi / 180.0f;
  d.collideConnected = KWGetBool(args, 7);
  PhysicsJoint* j = PhysicsJoint_Create(p.world, d, JointKind::Weld);
  ApplySpring(j, {F(args, 5), F(args, 6)});
  RValue_SetReal(result, j->id);
}

GG_BUILTIN(F_PhysicsJointFrictionCreate) {
  RValue_SetReal(result, -1);
  Pair p;
  const char* name = "physics_joint_friction_create";
  if (!Bodies(name, self, other, args, 6, &p)) return;
  if (!NotNegative(name, F(args, 4)) || !NotNegative(name, F(args, 5))) return;
  b2FrictionJointDef d;
  d.Initialize(p.a->body, p.b->body, Px(args, 2, p.world->scale));
  // Arg 4 is the greatest force and arg 5 the greatest torque, both checked as non-negative above.
  d.maxForce = F(args, 4);
  d.maxTorque = F(args, 5);
  d.collideConnected = KWGetBool(args, 6);
  Made(result, p.world, d, JointKind::Friction);
}

GG_BUILTIN(F_PhysicsJointGearCreate) {
  RValue_SetReal(result, -1);
  Pair p;
  // Only the instances and the world are checked here. Args 2-3 are joint ids and arg 4 is the
  // ratio, all checked below.
  if (!Bodies("physics_joint_gear_create", self, other, args, 0, &p)) return;
  PhysicsJoint* j1 = PhysicsJoint_Find(KWGetInt32(args, 2));
  PhysicsJoint* j2 = PhysicsJoint_Find(KWGetInt32(args, 3));
  if (!j1 || !j2) {
    ReportError(kNoJoint, false);
    return;
  }
  auto turns = [](const PhysicsJoint* j) { return j->kind == JointKind::Revolute || j->kind == JointKind::Prismatic; };
  const float ratio = KWGetFloat(args, 4);
  // Each joint must be revolute or prismatic, the two must differ, and both must be in this world.
  // These refusals report nothing and leave -1.
  if (!turns(j1) || !turns(j2) || j1 == j2 || j1->world != p.world || j2->world != p.world ||
      !Physics_CheckValue("physics_joint_gear_create", ratio)) {
    return;
  }
  b2GearJointDef d;
  d.joint1 = j1->joint;
  d.joint2 = j2->joint;
  d.bodyA = p.a->body;
  d.bodyB = p.b->body;
  d.ratio = ratio;
  d.collideConnected = false;
  Made(result, p.world, d, JointKind::Gear);
}

GG_BUILTIN(F_PhysicsJointEnableMotor) {
  PhysicsJoint* j = PhysicsJoint_Find(KWGetInt32(args, 0));
  if (!j) {
    ReportError(kNoJoint, false);
    return;
  }
  const bool on = KWGetBool(args, 1);
  // Other joint kinds are ignored without a report.
  if (j->kind != JointKind::Revolute && j->kind != JointKind::Prismatic && j->kind != JointKind::Wheel) return;
  j->joint->GetBodyA()->SetAwake(true);
  j->joint->GetBodyB()->SetAwake(true);
  if (j->kind == JointKind::Revolute) static_cast<b2RevoluteJoint*>(j->joint)->EnableMotor(on);
  if (j->kind == JointKind::Prismatic) static_cast<b2PrismaticJoint*>(j->joint)->EnableMotor(on);
  if (j->kind == JointKind::Wheel) static_cast<b2WheelJoint*>(j->joint)->EnableMotor(on);
}

namespace {

// The script's field number picks the value. Unknown fields, and fields that don't fit the joint's
// kind, give 0.
double JointValue(PhysicsJoint* pj, int32_t field) {
  CPhysicsWorld* current = Physics_CurrentWorld();
  // Pixel results use the current room's scale when there is one, and otherwise the joint's own
  // world's.
  const float scale = current ? current->scale : pj->world->scale;
  // Reaction force and torque come from the library with the current world's update speed as the
  // inverse step. With no current world that is 0, and so are the results.
  const float invCurrent = current && current->updateSpeed != 0 ? float(current->updateSpeed) : 0;
  // Motor torque and force use the update speed of the joint's own world.
  const float invOwn = float(pj->world->updateSpeed);
  b2Joint* j = pj->joint;
  auto* rev = pj->kind == JointKind::Revolute ? static_cast<b2RevoluteJoint*>(j) : nullptr;
  auto* pri = pj->kind == JointKind::Prismatic ? static_cast<b2PrismaticJoint*>(j) : nullptr;
  auto* whe = pj->kind == JointKind::Wheel ? static_cast<b2WheelJoint*>(j) : nullptr;
  auto* dis = pj->kind == JointKind::Distance || pj->kind == JointKind::Rope ? static_cast<b2DistanceJoint*>(j) : nullptr;
  auto* pul = pj->kind == JointKind::Pulley ? static_cast<b2PulleyJoint*>(j) : nullptr;
  const bool spring = pj->kind == JointKind::Distance || pj->kind == JointKind::Wheel || pj->kind == JointKind::Weld;
  switch (field) {
    // Anchors in metres are divided by the scale, so 5 m at scale 0.1 reads 50 pixels.
    case 0: return j->GetAnchorA().x / scale;
    case 1: return j->GetAnchorA().y / scale;
    case 2: return j->GetAnchorB().x / scale;
    case 3: return j->GetAnchorB().y / scale;
    case 4: return j->GetReactionForce(invCurrent).x;
    case 5: return j->GetReactionForce(invCurrent).y;
    case 6: return j->GetReactionTorque(invCurrent);
    case 7: return rev ? rev->GetMotorSpeed() : pri ? pri->GetMotorSpeed() : whe ? whe->GetMotorSpeed() : 0;
    case 8:
      // Returns the joint angle in radians, as the library keeps it.
      if (rev) return rev->GetJointAngle();
      if (pj->kind == JointKind::Weld) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
      return 0;
    case 9: return rev ? rev->GetMotorTorque(invOwn) : whe ? whe->GetMotorTorque(invOwn) : 0;
    case 10: return rev ? rev->GetMaxMotorTorque() : whe ? whe->GetMaxMotorTorque() : 0;
    case 11: return pri ? pri->GetJointTranslation() / scale : whe ? whe->GetJointTranslation() / scale : 0;
    case 12: return pri ? pri->GetJointSpeed() : whe ? whe->GetJointLinearSpeed() : 0;
    case 13: return pri ? pri->GetMotorForce(invOwn) : 0;
    case 14: return pri ? pri->GetMaxMotorForce() : 0;
    case 15:
      // Field 15 is a distance joint's length or a pulley's rope A. A rope reads 0 here and gives
      // its length through field 22.
      if (dis && pj->kind == JointKind::Distance) return dis->GetLength() / scale;
      return pul ? pul->GetLengthA() / scale : 0;
    case 16: return pul ? pul->GetLengthB() / scale : 0;
    // Springs answer from the record, not from the library.
    case 17: return spring ? s_springs[pj->id].dampingRatio : 0;
    case 18: return spring ? s_springs[pj->id].frequency : 0;
    // Limits are read back in degrees.
    case 19: return rev ? rev->GetLowerLimit() * 180.0f / kPi : 0;
    case 20: return rev ? rev->GetUpperLimit() * 180.0f / kPi : 0;
    case 21: return rev && rev->IsLimitEnabled() ? 1 : 0;
    case 22: return pj->kind == JointKind::Rope ? dis->GetMaxLength() / scale : 0;
    case 23: return pj->kind == JointKind::Friction ? static_cast<b2FrictionJoint*>(j)->GetMaxTorque() : 0;
    case 24: return pj->kind == JointKind::Friction ? static_cast<b2FrictionJoint*>(j)->GetMaxForce() : 0;
    default: return 0;
  }
}

// v has already passed the value check in the caller.
void SetJointValue(PhysicsJoint* pj, int32_t field, float v) {
  b2Joint* j = pj->joint;
  auto* rev = pj->kind == JointKind::Revolute ? static_cast<b2RevoluteJoint*>(j) : nullptr;
  switch (field) {
    case 7:
      // Both bodies are woken for any kind, even when no motor is set.
      j->GetBodyA()->SetAwake(true);
      j->GetBodyB()->SetAwake(true);
      if (rev) rev->SetMotorSpeed(v);
      if (pj->kind == JointKind::Prismatic) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(v);
      if (pj->kind == JointKind::Wheel) static_cast<b2WheelJoint*>(j)->SetMotorSpeed(v);
      break;
    case 10:
      if (rev) rev->SetMaxMotorTorque(v);
      if (pj->kind == JointKind::Wheel) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(v);
      break;
    case 14:
      if (pj->kind == JointKind::Prismatic) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(v);
      break;
    case 15:
      // Length, minimum and maximum are set alike, so the distance is held fixed. Zero or negative
      // values are ignored.
      if (pj->kind == JointKind::Distance && v > 0) {
        auto* d = static_cast<b2DistanceJoint*>(j);
        d->SetLength(v);
        d->SetMinLength(v);
        d->SetMaxLength(v);
      }
      break;
    case 17:
    case 18:
      if ((pj->kind == JointKind::Distance || pj->kind == JointKind::Wheel || pj->kind == JointKind::Weld) && v >= 0) {
        // Copies the stored spring so that only one half changes. Setting 18 to 4 on a spring of
        // (2, 0.7) applies (4, 0.7).
        Spring s = s_springs[pj->id];
        (field == 17 ? s.dampingRatio : s.frequency) = v;
        ApplySpring(pj, s);
      }
      break;
    case 19:
    case 20:
      if (rev) {
        // Only the named limit changes, given in degrees, and the other is kept. An inverted pair
        // is reported and not applied.
        const float lower = field == 19 ? v * kPi / 180.0f : rev->GetLowerLimit();
        const float upper = field == 20 ? v * kPi / 180.0f : rev->GetUpperLimit();
        if (Ordered("physics_joint_set_value", lower, upper)) rev->SetLimits(lower, upper);
      }
      break;
    case 21:
      // Any value above 0.5 turns the limit on.
      if (rev) rev->EnableLimit(v > 0.5f);
      break;
    case 22:
      if (pj->kind == JointKind::Rope && v > b2_linearSlop) {
        auto* d = static_cast<b2DistanceJoint*>(j);
        // The maximum is set before the rest length.
        d->SetMaxLength(v);
        d->SetLength(v);
      }
      break;
    case 23:
      if (pj->kind == JointKind::Friction && v >= 0) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(v);
      break;
    case 24:
      if (pj->kind == JointKind::Friction && v >= 0) static_cast<b2FrictionJoint*>(j)->SetMaxForce(v);
      break;
    default:
      break;
  }
}

}  // namespace

GG_BUILTIN(F_PhysicsJointGetValue) {
  // Answers -1 when no joint has the id.
  RValue_SetReal(result, -1);
  PhysicsJoint* j = PhysicsJoint_Find(KWGetInt32(args, 0));
  if (!j) {
    ReportError(kNoJoint, false);
    return;
  }
  RValue_SetReal(result, JointValue(j, KWGetInt32(args, 1)));
}

GG_BUILTIN(F_PhysicsJointSetValue) {
  PhysicsJoint* j = PhysicsJoint_Find(KWGetInt32(args, 0));
  if (!j) {
    ReportError(kNoJoint, false);
    return;
  }
  const float v = KWGetFloat(args, 2);
  // An unusable number is reported and nothing is set.
  if (Physics_CheckValue("physics_joint_set_value", v)) SetJointValue(j, KWGetInt32(args, 1), v);
}

GG_BUILTIN(F_PhysicsJointDelete) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) {
    ReportError(kNoWorld, false);
    return;
  }
  const int32_t id = KWGetInt32(args, 0);
  PhysicsJoint* j = PhysicsJoint_Find(id);
  // A joint of another room's world is left untouched without a report.
  if (j && j->world == w) PhysicsJoint_Destroy(w, id);
}
