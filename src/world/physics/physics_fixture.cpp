// Fixture records, the physics object of an instance with a body, the body an
// instance gets from its object's physics settings, and the joint registry.
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/error.h"
#include "object/instance.h"
#include "world/physics/physics_internal.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

namespace {

// Degree-to-radian conversions below multiply by kPi / 180, so 90 degrees gives about 1.5708.
constexpr float kPi = 3.1415927410125732f;

// Records by id; ids count up from 1 and are never given twice in a game.
template <class T>
struct IdTable {
  // Owns each record. Raw pointers handed out stay valid until their entry is erased or Clear
  // runs.
  std::unordered_map<int32_t, std::unique_ptr<T>> items;
  // Holds the last id given. Add pre-increments it, so the first record gets 1.
  int32_t last = 0;

  // Overwrites whatever id the record carried.
  T* Add(std::unique_ptr<T> item) {
    item->id = ++last;
    T* raw = item.get();
    items[raw->id] = std::move(item);
    return raw;
  }
  // Returns null for an unknown or erased id.
  T* Find(int32_t id) const {
    auto it = items.find(id);
    return it == items.end() ? nullptr : it->second.get();
  }
  // Frees every record and resets the counter, so the next Add gives 1 again.
  void Clear() {
    items.clear();
    last = 0;
  }
};

IdTable<CPhysicsFixture> s_fixtureTable;
IdTable<PhysicsJoint> s_jointTable;
// Aliases of the maps for direct erasure. Erasing through them leaves last unchanged, so deleted
// ids are not given again.
auto& s_fixtures = s_fixtureTable.items;
auto& s_joints = s_jointTable.items;

}  // namespace

// ---- fixture records ----

void CPhysicsFixture::ClearShape() {
  // Only the shape is reset. Density, friction, damping, the flags and the chain's loop flag keep
  // their values.
  kind = FixtureShape::None;
  points.clear();
  radius = halfWidth = halfHeight = 0;
}

void CPhysicsFixture::SetCircle(float r) {
  ClearShape();
  kind = FixtureShape::Circle;
  radius = r;
}

void CPhysicsFixture::SetBox(float hw, float hh) {
  ClearShape();
  kind = FixtureShape::Box;
  halfWidth = hw;
  halfHeight = hh;
}

void CPhysicsFixture::SetEdge(float x1, float y1, float x2, float y2) {
  ClearShape();
  kind = FixtureShape::Edge;
  points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
}

void CPhysicsFixture::SetPolygon() {
  ClearShape();
  kind = FixtureShape::Polygon;
  // Reserves room for the library's polygon vertex limit, which AddPoint enforces.
  points.reserve(b2_maxPolygonVertices);
}

void CPhysicsFixture::SetChain(bool closed) {
  ClearShape();
  kind = FixtureShape::Chain;
  loop = closed;
  points.reserve(8);
}

// Chain points are unbounded and polygon points stop at b2_maxPolygonVertices. Circle, box, edge
// and no shape refuse every point.
bool CPhysicsFixture::AddPoint(float x, float y) {
  if (kind == FixtureShape::Chain) {
    points.emplace_back(x, y);
    return true;
  }
  if (kind != FixtureShape::Polygon || points.size() >= size_t(b2_maxPolygonVertices)) return false;
  points.emplace_back(x, y);
  const size_t n = points.size();
  // Winding can't be judged before three points exist.
  if (n < 3) return true;
  // Every point must lie on the inner side of every edge: clockwise on the
  // screen, with y growing downwards.
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2& p = points[i];
    const b2Vec2 e = points[(i + 1) % n] - p;
    for (size_t k = 0; k < n; ++k) {
      if (k == i || k == (i + 1) % n) continue;
      // Takes the cross product of edge e with the vector from p to point k. For
      // (0,0),(1,0),(1,1), the first edge is (1,0) and point (1,1) gives 1, which is accepted. The
      // order (0,0),(1,1),(1,0) gives -1 and is reported.
      const float cross = (points[k].y - p.y) * e.x - (points[k].x - p.x) * e.y;
      // The small tolerance lets collinear points through, and the negated test also catches NaN.
      if (!(cross > -0.00001f)) {
        KWError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
        // After the report, the point stays in the list and true is still returned.
        return true;
      }
    }
  }
  return true;
}

// Each call takes a fresh id, temporary records included.
CPhysicsFixture* PhysicsFixture_Create() { return s_fixtureTable.Add(std::make_unique<CPhysicsFixture>()); }

CPhysicsFixture* PhysicsFixture_Find(int32_t id) { return s_fixtureTable.Find(id); }

// True only when the id existed. The id counter is not touched.
bool PhysicsFixture_Delete(int32_t id) { return s_fixtures.erase(id) != 0; }

void PhysicsFixture_FreeAll() { s_fixtureTable.Clear(); }

// ---- the physics object ----

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
  // Ids inside a body count from 0 and advance on every call. This happens even when the fixture
  // is not on this body and nothing is stored under the id.
  const int32_t id = nextFixtureId++;
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    if (f == fixture) fixtures[id] = fixture;
  }
  return id;
}

b2Fixture* CPhysicsObject::Fixture(int32_t id) const {
  auto it = fixtures.find(id);
  return it == fixtures.end() ? nullptr : it->second;
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
  auto it = fixtures.find(id);
  if (it == fixtures.end()) return false;
  // Contact records hold raw fixture pointers, so the world drops those naming this fixture before
  // the library frees it.
  world->RemoveContactReferences(it->second);
  body->DestroyFixture(it->second);
  fixtures.erase(it);
  return true;
}

void CPhysicsObject::SetPosition(float x, float y) {
  // Keeps the current angle. Waking the body makes the library simulate it again at the next step.
  body->SetTransform(b2Vec2(x, y), body->GetAngle());
  body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
  body->SetTransform(body->GetPosition(), degrees * kPi / 180.0f);
  body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float x, float y) {
  const bool moving = x != 0 || y != 0;
  // A static body given a nonzero velocity becomes kinematic so the velocity takes effect. A
  // velocity of (0, 0) leaves it static and sets no velocity.
  if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
  if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(x, y));
  body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degrees) {
  // Static bodies ignore the call and keep their type, unlike in SetLinearVelocity. Degrees are
  // turned into radians, so 180 gives about 3.1416.
  if (body->GetType() != b2_staticBody) body->SetAngularVelocity(degrees * kPi / 180.0f);
  body->SetAwake(true);
}

// ---- bodies from the objects' physics settings ----

void Physics_CreateBody(CRoom* room, CInstance* i) {
  CObjectDef* d = i->object;
  // Nothing happens without a room with a world, an object, physics enabled on it, and a sprite.
  if (!room || !room->physics || !d || !d->usesPhysics || i->sprite_index < 0) return;
  CPhysicsWorld* w = room->physics;
  const char* name = Object_Name(i->object_index);
  // A temporary fixture record carries the object's settings to BindFixture and is deleted on
  // every path.
  CPhysicsFixture* f = PhysicsFixture_Create();
  const float m = w->scale;
  float ox = 0, oy = 0;
  // Shape 0 is a circle: point 0 is its centre in pixels and point 1's x is its radius.
  if (d->shape == 0) {
    if (d->points.size() < 2) {
      Physics_Error("Corrupt shape data for %s\n", name);
      PhysicsFixture_Delete(f->id);
      return;
    }
    float k = i->image_xscale;
    // A circle can't stretch, so unequal x and y image scales are reported and the scale falls
    // back to 1.
    if (std::fabs(i->image_xscale - i->image_yscale) >= 0.0001f) {
      Physics_Error("Image scale for physics object using circle collision should not vary across axes: %s\n", name);
      k = 1;
    }
    // Example: centre (16, 16), radius 8, scale 0.1 and image scale 2 give a 1.6 metre radius and
    // a pixel offset of (-32, -32).
    f->SetCircle(d->points[1].x * m * k);
    ox = -d->points[0].x * k;
    oy = -d->points[0].y * k;
  } else {
    f->SetPolygon();
    // Mirroring on one axis reverses the winding, so the points are taken backwards to stay
    // clockwise. Flipping both axes keeps the order.
    const bool mirrored = i->image_xscale * i->image_yscale < 0;
    const size_t n = d->points.size();
    for (size_t k = 0; k < n; ++k) {
      const ShapePointF& p = d->points[mirrored ? n - 1 - k : k];
      // Stops at the first point the polygon refuses, which happens once the vertex limit is
      // reached.
      if (!f->AddPoint(p.x * m * i->image_xscale, p.y * m * i->image_yscale)) break;
    }
  }
  f->linearDamping = d->linearDamping;
  f->angularDamping = d->angularDamping;
  f->sensor = d->isSensor;
  // Only the low 16 bits of the group reach the library's 16-bit filter.
  f->group = int16_t(d->group & 0xFFFF);
  f->density = d->density;
  f->restitution = d->restitution;
  f->friction = d->friction;
  f->awake = d->awake;
  // Can only set kinematic, never clear it; the record starts false.
  if (d->kinematic) f->kinematic = true;
  // The object's values come from the data image: refuse what the library
  // would trip over instead of handing it on.
  bool usable = Physics_ValueOk(f->radius) && f->density >= 0 && f->linearDamping >= 0 && f->angularDamping >= 0 &&
                Physics_ValueOk(f->density) && Physics_ValueOk(f->friction) && Physics_ValueOk(f->restitution);
  // A circle also needs a radius above zero. Polygons leave radius at 0.
  if (d->shape == 0 && !(f->radius > 0)) usable = false;
  if (!usable) {
    Physics_Error("The physics settings of object %s cannot make a body", name);
  } else {
    w->BindFixture(f, i, ox, oy);
  }
  // Runs whether or not binding happened, so no record outlives the call.
  PhysicsFixture_Delete(f->id);
}

void Physics_DestroyBody(CInstance* instance) {
  // Does nothing when the instance has no body.
  if (instance && instance->physicsObject) instance->physicsObject->world->DestroyObject(instance);
}

void Physics_RebuildBody(CRoom* room, CInstance* instance) {
  // Destroying first means the instance never holds two bodies. The creation may still leave it
  // with none.
  Physics_DestroyBody(instance);
  Physics_CreateBody(room, instance);
}

// ---- joints ----

PhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, JointKind kind) {
  // The library joint is made in the given world, and the registry takes ownership of the record
  // and gives it its id.
  auto j = std::make_unique<PhysicsJoint>();
  j->world = world;
  j->joint = world->World()->CreateJoint(&def);
  j->kind = kind;
  return s_jointTable.Add(std::move(j));
}

PhysicsJoint* PhysicsJoint_Find(int32_t id) { return s_jointTable.Find(id); }

bool PhysicsJoint_Destroy(CPhysicsWorld* world, int32_t id) {
  auto it = s_joints.find(id);
  if (it == s_joints.end()) return false;
  b2Joint* joint = it->second->joint;
  CPhysicsWorld* owner = it->second->world;
  // The record is erased before the gear scan, so the loop meets only other joints.
  s_joints.erase(it);
  // A gear joint leans on its two joints: it goes first.
  for (auto g = s_joints.begin(); g != s_joints.end();) {
    PhysicsJoint* pj = g->second.get();
    // Only gear joints of the same world can refer to this joint.
    if (pj->kind == JointKind::Gear && pj->world == owner) {
      auto* gear = static_cast<b2GearJoint*>(pj->joint);
      if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) {
        owner->World()->DestroyJoint(pj->joint);
        // erase returns the next iterator, so the loop goes on without touching the erased entry.
        g = s_joints.erase(g);
        continue;
      }
    }
    ++g;
  }
  (world ? world : owner)->World()->DestroyJoint(joint);
  return true;
}

void PhysicsJoint_DestroyOnBody(b2Body* body) {
  // Rescans from the start after each destruction, because destroying a joint changes the body's
  // joint list and can take gear joints with it. Joints not in the registry are left alone.
  for (;;) {
    int32_t id = -1;
    for (b2JointEdge* e = body->GetJointList(); e && id < 0; e = e->next) {
      for (const auto& [key, record] : s_joints) {
        if (record->joint == e->joint) id = key;
      }
    }
    if (id < 0) break;
    PhysicsJoint_Destroy(nullptr, id);
  }
}

void PhysicsJoint_ForgetWorld(CPhysicsWorld* world) {
  for (auto it = s_joints.begin(); it != s_joints.end();) {
    // Only the records go; no library joint is destroyed here.
    if (it->second->world == world) it = s_joints.erase(it);
    else ++it;
  }
}

// Forgets every record, so ids start again from 1.
void PhysicsJoint_FreeAll() { s_jointTable.Clear(); }
