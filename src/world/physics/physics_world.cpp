// The room's physics world: its step in fixed sub-steps, the write-back of
// bodies into their instances, the contact stack and the collision events
// built from it, and the collision categories that decide which fixtures
// meet.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/console.h"
#include "core/error.h"
#include "object/instance.h"
#include "world/collision/collision.h"
#include "world/physics/physics_internal.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

namespace {

// Single-precision pi, used to turn between body angles in radians and image angles in degrees;
// the sign is flipped at each use (see the write-back in Step and the body angle in BindFixture).
constexpr float kPi = 3.1415927410125732f;
// Positions beyond this many metres (or pixels) would overflow the library's
// bounding-box arithmetic long before they meant anything.
constexpr double kLargest = 1e9;

}  // namespace

// Fails for NaN, for either infinity and for any magnitude past kLargest, so 2e9 is rejected while
// -1e9 passes.
bool Physics_ValueOk(double v) { return std::isfinite(v) && std::fabs(v) <= kLargest; }

// The formatted message is cut to fit the 512-byte buffer and then passed to ReportError with its
// second argument false.
void Physics_Error(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ReportError(text, false);
}

// True when the value is usable; otherwise it reports an error naming `what` and the value and
// returns false, so callers can simply bail out.
bool Physics_CheckValue(const char* what, double v) {
  if (Physics_ValueOk(v)) return true;
  Physics_Error("%s: %g is not a usable number", what, v);
  return false;
}

// Null when no room is running or the running room has no physics world.
CPhysicsWorld* Physics_CurrentWorld() { return Run_Room ? Run_Room->physics : nullptr; }

// ---- the world ----

CPhysicsWorld::CPhysicsWorld(float s, int32_t speed) : scale(s), updateSpeed(speed) { Init(b2Vec2(0, 10)); }

// Copies the scale, the update speed, the iterations and the gravity, but Init builds a fresh
// library world, so the copy starts with no bodies, no pending contacts and reset categories.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& other)
    : scale(other.scale), updateSpeed(other.updateSpeed), iterations(other.iterations) {
  Init(other.world_->GetGravity());
}

// The listener and the filter are members of this object, so the library world holding pointers to
// them is owned here too and is reset in the destructor before they go.
void CPhysicsWorld::Init(b2Vec2 gravity) {
  contacts.reserve(10);
  world_ = std::make_unique<b2World>(gravity);
  world_->SetContactListener(&listener_);
  world_->SetContactFilter(&filter_);
  for (PhysicsCollisionCategory& c : categories) c = PhysicsCollisionCategory{};
}

// The contact listener is detached before any body is destroyed below.
CPhysicsWorld::~CPhysicsWorld() {
  world_->SetContactListener(nullptr);
  // The room's instances keep no pointer into the library world.
  if (room) {
    // `room` is set only by PhysicsWorld_Delete just before deletion; both active and deactivated
    // instances are scanned, and only objects bound to this world are freed.
    for (InstanceList* list : {&room->active, &room->deactivated}) {
      for (CInstance* i = list->head; i; i = i->next) {
        if (i->physicsObject && i->physicsObject->world == this) {
          delete i->physicsObject;
          i->physicsObject = nullptr;
        }
      }
    }
  }
  // Joints drop their links to this world before the library world, with every body and joint in
  // it, is freed.
  PhysicsJoint_ForgetWorld(this);
  world_.reset();
}

// A change of gravity wakes every sleeping dynamic body so it starts to respond; zero gravity
// skips the wake-up because it gives no body a reason to move.
void CPhysicsWorld::SetGravity(float x, float y) {
  world_->SetGravity(b2Vec2(x, y));
  if (x == 0 && y == 0) return;
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
  }
}

// One room frame: paths first, even while paused, then the sub-steps, the write-back into
// instances and the collision events. A speed of zero or less does nothing at all.
void CPhysicsWorld::Step(CRoom* r, int32_t speed, bool pathsPending) {
  if (speed <= 0) return;
  if (pathsPending && r) {
    CInstance* next = nullptr;
    for (CInstance* i = r->active.head; i; i = next) {
      // The next instance is taken before the end-of-path event runs, since the event may change
      // this instance.
      next = i->next;
      if (i->path_index < 0) continue;
      if (i->AdvancePath()) Instance_PerformEvent(i, i, ev_other, ev_end_of_path);
      CPhysicsObject* po = i->physicsObject;
      // Only non-dynamic bodies are carried along their instance's path; dynamic bodies keep their
      // simulated place. Positions that would overflow are left alone.
      if (po && po->world == this && po->body->GetType() != b2_dynamicBody &&
          Physics_ValueOk(double(i->x) * scale) && Physics_ValueOk(double(i->y) * scale)) {
        po->body->SetTransform(b2Vec2(i->x * scale, i->y * scale), po->body->GetAngle());
        po->body->SetAwake(true);
      }
    }
  }
  if (paused) return;

  // Each instance's body position in metres at the start of the frame, before any sub-step.
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    CInstance* i = Physics_BodyInstance(b);
    if (i && i->physicsObject) {
      i->physicsObject->previousX = b->GetPosition().x;
      i->physicsObject->previousY = b->GetPosition().y;
    }
  }

  // The frame is cut into updateSpeed / speed sub-steps of 1/updateSpeed seconds, the last one
  // shorter. With updateSpeed 60 and speed 40, remaining is 1.5: one step of 1/60 s, then one of
  // 0.5 × 1/60 = 1/120 s, in all 1/40 s, one room frame.
  const float u = float(updateSpeed);
  const float dt = 1.0f / u;
  float remaining = u / float(speed);
  while (remaining > 0) {
    const float stepDt = remaining > 1 ? dt : remaining * dt;
    world_->Step(stepDt, iterations, iterations);
    // The particles move after each world sub-step with the same time, so they meet the fixtures
    // where the sub-step left them.
    if (particles) particles->Step(world_.get(), stepDt);
    remaining -= 1;
  }
  world_->ClearForces();

  // Write-back: metres are divided by the scale to give pixels, and the instance's offset, rotated
  // by the body angle, is added back, which undoes the subtraction in BindFixture. The image angle
  // is the body angle negated and in degrees, and the bounding box and collision data are marked
  // stale.
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    CInstance* i = Physics_BodyInstance(b);
    if (!i || !i->physicsObject) continue;
    const CPhysicsObject* po = i->physicsObject;
    const float a = b->GetAngle();
    float x = b->GetPosition().x / scale, y = b->GetPosition().y / scale;
    if (po->xOffset != 0 || po->yOffset != 0) {
      const float c = std::cos(a), s = std::sin(a);
      x += po->xOffset * c - po->yOffset * s;
      y += po->xOffset * s + po->yOffset * c;
    }
    i->x = x;
    i->y = y;
    i->SetImageAngle(-a * 180.0f / kPi);
    i->bboxDirty = 1;
    Collision_MarkDirty(i);
  }

  // Records are taken from the back, the last pushed first. While one is handled, `current` holds
  // it so the collision-point queries inside the event can find it, and each instance gets a
  // collision event naming the other's object.
  PhysicsContactRecord record;
  while (ContactPop(&record)) {
    // A fixture destroyed by an earlier event leaves a null here (RemoveContactReferences), and
    // the record is skipped.
    if (!record.a || !record.b) continue;
    CInstance* ia = Physics_BodyInstance(record.a->GetBody());
    CInstance* ib = Physics_BodyInstance(record.b->GetBody());
    if (!ia || !ib) continue;
    current = record;
    hasCurrent = true;
    Instance_PerformEvent(ia, ib, ev_collision, ib->object_index);
    Instance_PerformEvent(ib, ia, ev_collision, ia->object_index);
    hasCurrent = false;
  }
}

// ---- contacts ----

void CPhysicsWorld::Listener::BeginContact(b2Contact* contact) {
  // Only contacts with a sensor are taken at their beginning, since the library runs no solver,
  // and so no PostSolve, for sensors; solid contacts come through PostSolve below.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world->ContactPush(contact);
}

// PostSolve runs for a touching contact in each world step, so one frame's record can gather a
// manifold from every sub-step.
void CPhysicsWorld::Listener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { world->ContactPush(contact); }

// The same non-zero group index decides alone: positive always meets, negative never. Otherwise
// each fixture's mask must hold the other's category, both read from the bits packed into the user
// data rather than the library's own filter bits.
bool CPhysicsWorld::Filter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const b2Filter& fa = a->GetFilterData();
  const b2Filter& fb = b->GetFilterData();
  if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
  return (Physics_Mask(a) & Physics_Category(b)) != 0 && (Physics_Mask(b) & Physics_Category(a)) != 0;
}

// One record per unordered fixture pair, searched linearly, holding up to 8 manifolds; a ninth is
// dropped with a warning.
void CPhysicsWorld::ContactPush(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  for (PhysicsContactRecord& r : contacts) {
    if ((r.a == fa && r.b == fb) || (r.a == fb && r.b == fa)) {
      if (r.count >= 8) {
        err_csol->Output("WARNING: Too many manifolds in collision\n");
        return;
      }
      r.manifolds[r.count] = *contact->GetManifold();
      r.worldManifolds[r.count] = wm;
      ++r.count;
      return;
    }
  }
  PhysicsContactRecord r;
  r.count = 1;
  r.a = fa;
  r.b = fb;
  r.manifolds[0] = *contact->GetManifold();
  r.worldManifolds[0] = wm;
  // Capacity grows by 10 entries at a time.
  if (contacts.size() == contacts.capacity()) contacts.reserve(contacts.capacity() + 10);
  contacts.push_back(r);
}

bool CPhysicsWorld::ContactPop(PhysicsContactRecord* out) {
  if (contacts.empty()) return false;
  *out = contacts.back();
  contacts.pop_back();
  return true;
}

// Pending records and the record being handled lose their pointers to the fixture, so Step skips
// them and the point queries find no record.
void CPhysicsWorld::RemoveContactReferences(const b2Fixture* fixture) {
  for (PhysicsContactRecord& r : contacts) {
    if (r.a == fixture) r.a = nullptr;
    if (r.b == fixture) r.b = nullptr;
  }
  if (hasCurrent) {
    if (current.a == fixture) current.a = nullptr;
    if (current.b == fixture) current.b = nullptr;
  }
}

// The record being handled, but only for an instance on either side of it; null outside a
// collision event.
const PhysicsContactRecord* CPhysicsWorld::CurrentFor(const CInstance* instance) const {
  if (!hasCurrent || !instance) return nullptr;
  const bool inA = current.a && Physics_BodyInstance(current.a->GetBody()) == instance;
  const bool inB = current.b && Physics_BodyInstance(current.b->GetBody()) == instance;
  return inA || inB ? &current : nullptr;
}

// The points of all the record's manifolds added up; 0 outside a collision event.
int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  const PhysicsContactRecord* r = CurrentFor(instance);
  if (!r) return 0;
  int32_t n = 0;
  for (int32_t m = 0; m < r->count; ++m) n += r->manifolds[m].pointCount;
  return n;
}

namespace {
// The manifold that holds point n counted across the record's manifolds, and
// the point's index within it; -1 when n is past the last point.
int32_t ManifoldOfPoint(const PhysicsContactRecord* r, int32_t n, int32_t* local) {
  // Manifolds of 2 and 1 points: n = 2 gives manifold 1, point 0; n = 3 gives -1.
  if (n < 0) return -1;
  int32_t k = 0;
  for (int32_t m = 0; m < r->count; ++m) {
    const int32_t p = r->manifolds[m].pointCount;
    if (n < k + p) {
      *local = n - k;
      return m;
    }
    k += p;
  }
  return -1;
}
}  // namespace

// The world point is divided by the scale to give pixels; false for an instance outside the
// current record or an n past its points.
bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const {
  const PhysicsContactRecord* r = CurrentFor(instance);
  int32_t local = 0;
  const int32_t m = r ? ManifoldOfPoint(r, n, &local) : -1;
  if (m < 0) return false;
  *x = r->worldManifolds[m].points[local].x / scale;
  *y = r->worldManifolds[m].points[local].y / scale;
  return true;
}

// The normal is returned as the library gives it, with no scaling, and it is shared by every point
// of its manifold.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const {
  const PhysicsContactRecord* r = CurrentFor(instance);
  int32_t local = 0;
  const int32_t m = r ? ManifoldOfPoint(r, n, &local) : -1;
  if (m < 0) return false;
  *x = r->worldManifolds[m].normal.x;
  *y = r->worldManifolds[m].normal.y;
  return true;
}

// ---- collision categories ----

// The object pairs joined by collision events (an object's inherited events
// count), each unordered pair once; built from the definitions, so that it
// does not depend on how the collision phase keeps its own pair list.
const std::vector<std::pair<int32_t, int32_t>>& CPhysicsWorld::Pairs() {
  // Built once for this world and then returned as it is. Every ordered pair of objects is tested
  // for a collision event, and a pair already listed is not added again.
  if (pairsKnown_) return pairs_;
  pairsKnown_ = true;
  const int32_t count = Object_Count();
  for (int32_t a = 0; a < count; ++a) {
    CObjectDef* da = Object_ByIndex(a);
    if (!da) continue;
    for (int32_t b = 0; b < count; ++b) {
      if (!da->FindEvent(ev_collision, b)) continue;
      const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
      bool known = false;
      for (const auto& p : pairs_) known = known || (p.first == lo && p.second == hi);
      if (!known) pairs_.push_back({lo, hi});
    }
  }
  return pairs_;
}

namespace {
// The objects paired with `o`; entries of -1 are left out.
void Partners(const std::vector<std::pair<int32_t, int32_t>>& pairs, int32_t o, std::vector<int32_t>* out) {
  out->clear();
  for (const auto& p : pairs) {
    if (p.first == o && p.second != -1) out->push_back(p.second);
    else if (p.second == o && p.first != -1) out->push_back(p.first);
  }
}
}  // namespace

// The object's collision slot, shared with its ancestors where it can be; -1 when it has no
// collision partners, which gives its fixtures no category bits. It climbs to the parent while the
// parent has as many partners, the guard bounding the climb. If object 3 with parent 1 has two
// partners and so does 1, the slot is 1's.
int32_t CPhysicsWorld::CategorySlot(CInstance* instance) {
  const int32_t o = instance->object_index;
  std::vector<int32_t> partners;
  Partners(Pairs(), o, &partners);
  if (partners.empty()) return -1;
  int32_t base = o;
  std::vector<int32_t> parentPartners;
  for (int guard = 0; guard < 10000; ++guard) {
    CObjectDef* d = Object_ByIndex(base);
    const int32_t parent = d ? d->parent : -1;
    if (parent < 0 || !Object_Exists(parent)) break;
    Partners(Pairs(), parent, &parentPartners);
    if (parentPartners.size() != partners.size()) break;
    base = parent;
  }
  // The base object's slot if it has one, else the first free slot, taking bit 1 << s; with all 32
  // in use it fails with an error.
  int32_t slot = -1;
  for (int32_t s = 0; s < 32 && slot < 0; ++s)
    if (categories[s].object == base) slot = s;
  for (int32_t s = 0; s < 32 && slot < 0; ++s) {
    if (categories[s].object == -1) {
      slot = s;
      categories[s] = {base, 1u << s, 0};
    }
  }
  if (slot < 0) {
    Physics_Error(
        "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
        "overheads where possible.",
        Object_Name(base));
    return -1;
  }
  // Masks are joined both ways with every partner that already has a slot; a partner given its
  // slot later joins this one through its own call.
  for (int32_t p : partners) {
    for (int32_t j = 0; j < 32; ++j) {
      if (categories[j].object != p) continue;
      categories[slot].mask |= categories[j].category;
      categories[j].mask |= categories[slot].category;
    }
  }
  return slot;
}

// Linking a new slot changes the masks of slots already in use, so every bound fixture gets its
// bits again, and Refilter has the library check its contacts anew.
void CPhysicsWorld::RefreshFilters() {
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    CInstance* i = Physics_BodyInstance(b);
    if (!i || !i->physicsObject) continue;
    const int32_t s = i->physicsObject->categorySlot;
    const uintptr_t bits = s < 0 ? 0 : Physics_PackBits(categories[s].category, categories[s].mask);
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      f->GetUserData().pointer = bits;
      f->Refilter();
    }
  }
}

// ---- binding ----

namespace {
// Fills one of the caller's shapes and points the definition at it; null for None, so the fixture
// definition has no shape. The shapes live on the caller's stack, which holds while CreateFixture
// copies them.
b2Shape* MakeShape(const CPhysicsFixture& f, b2CircleShape* circle, b2PolygonShape* polygon, b2EdgeShape* edge,
                   b2ChainShape* chain) {
  switch (f.kind) {
    case FixtureShape::Circle:
      circle->m_radius = f.radius;
      return circle;
    case FixtureShape::Box:
      polygon->SetAsBox(f.halfWidth, f.halfHeight);
      return polygon;
    case FixtureShape::Edge:
      edge->SetTwoSided(f.points[0], f.points[1]);
      return edge;
    case FixtureShape::Polygon:
      polygon->Set(f.points.data(), int32(f.points.size()));
      return polygon;
    case FixtureShape::Chain:
      if (f.loop) chain->CreateLoop(f.points.data(), int32(f.points.size()));
      else chain->CreateChain(f.points.data(), int32(f.points.size()), f.points.front(), f.points.back());
      return chain;
    case FixtureShape::None:
      break;
  }
  return nullptr;
}

// Whether the chain's points make segments the library accepts: enough
// points, and no segment (the closing one of a loop included) shorter than
// its linear slop.
bool ChainOk(const CPhysicsFixture& f) {
  // An open chain needs 2 points and a loop 3; squared distances are compared with the squared
  // slop.
  const size_t n = f.points.size();
  if (n < (f.loop ? 3u : 2u)) return false;
  const float min = b2_linearSlop * b2_linearSlop;
  for (size_t k = 1; k < n; ++k)
    if (b2DistanceSquared(f.points[k - 1], f.points[k]) <= min) return false;
  return !f.loop || b2DistanceSquared(f.points[n - 1], f.points[0]) > min;
}

// Whether the polygon's points enclose an area the library can take: after
// merging points closer than its weld distance, at least three corners that
// do not lie on one line.
bool PolygonOk(const std::vector<b2Vec2>& pts) {
  std::vector<b2Vec2> kept;
  // Points closer than half the linear slop to a point already kept are merged away before the
  // corners are counted.
  const float weld = 0.5f * b2_linearSlop;
  for (const b2Vec2& p : pts) {
    bool unique = true;
    for (const b2Vec2& q : kept) unique = unique && b2DistanceSquared(p, q) >= weld * weld;
    if (unique) kept.push_back(p);
  }
  if (kept.size() < 3) return false;
  double area = 0;
  // The shoelace sum is twice the signed area, hence the half below; the area must pass 1e-5
  // square metres.
  for (size_t k = 0; k < kept.size(); ++k) {
    const b2Vec2& a = kept[k];
    const b2Vec2& b = kept[(k + 1) % kept.size()];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  return std::fabs(area) * 0.5 > 1e-5;
}
}  // namespace

// The checks run in order: a polygon of 1 or 2 points, no shape data, a flat polygon, an unusable
// chain; each returns -1 with its own message. Otherwise the fixture's id on the instance's body,
// which is made on first binding.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* f, CInstance* instance, float xOffset, float yOffset) {
  const char* objectName = Object_Name(instance->object_index);
  if (f->kind == FixtureShape::Polygon && !f->points.empty() && f->points.size() <= 2) {
    char text[300];
    std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", objectName);
    ReportError(text, true);
    return -1;
  }
  if (!f->HasShape() || (f->kind == FixtureShape::Polygon && f->points.empty()) ||
      (f->kind == FixtureShape::Chain && f->points.empty())) {
    char text[300];
    std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", objectName);
    ShowErrorMessage(text, true);
    return -1;
  }
  if (f->kind == FixtureShape::Polygon && !PolygonOk(f->points)) {
    Physics_Error("The polygon shape of fixture %d for %s encloses no area", f->id, objectName);
    return -1;
  }
  if (f->kind == FixtureShape::Chain && !ChainOk(*f)) {
    Physics_Error("The chain shape of fixture %d for %s needs %d points or more, none closer than %g pixels",
                  f->id, objectName, f->loop ? 3 : 2, double(b2_linearSlop / scale));
    return -1;
  }
  b2CircleShape circle;
  b2PolygonShape polygon;
  b2EdgeShape edge;
  b2ChainShape chain;
  b2FixtureDef def;
  def.shape = MakeShape(*f, &circle, &polygon, &edge, &chain);
  def.friction = f->friction;
  def.restitution = f->restitution;
  def.density = f->density;
  def.isSensor = f->sensor;
  // The library's own bits accept everything; the real filtering is done by ShouldCollide from the
  // user data.
  def.filter.categoryBits = 1;
  def.filter.maskBits = 0xFFFF;
  def.filter.groupIndex = f->group;

  const int32_t slot = CategorySlot(instance);
  def.userData.pointer = slot < 0 ? 0 : Physics_PackBits(categories[slot].category, categories[slot].mask);

  CPhysicsObject* po = instance->physicsObject;
  // An object bound to another world is destroyed, so the instance gets a new body in this one.
  if (po && po->world != this) {
    DestroyObject(instance);
    po = nullptr;
  }
  if (!po) {
    // The rotated offset is subtracted from the instance's position, so the body sits where the
    // write-back in Step returns the instance to the same place.
    const float angle = -instance->image_angle * kPi / 180.0f;
    float rx = xOffset, ry = yOffset;
    if (xOffset != 0 || yOffset != 0) {
      const float c = std::cos(angle), s = std::sin(angle);
      rx = xOffset * c - yOffset * s;
      ry = xOffset * s + yOffset * c;
    }
    const double px = (double(instance->x) - rx) * scale, py = (double(instance->y) - ry) * scale;
    if (!Physics_CheckValue("body position", px) || !Physics_CheckValue("body position", py) ||
        !Physics_CheckValue("body angle", angle)) {
      return -1;
    }
    b2BodyDef bd;
    // Any positive density makes a dynamic body; otherwise the kinematic flag decides between
    // kinematic and static.
    bd.type = f->density > 0 ? b2_dynamicBody : f->kinematic ? b2_kinematicBody : b2_staticBody;
    bd.linearDamping = f->linearDamping;
    bd.angularDamping = f->angularDamping;
    bd.allowSleep = true;
    bd.awake = f->awake;
    bd.angle = angle;
    bd.position.Set(float(px), float(py));
    bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* body = world_->CreateBody(&bd);
    b2Fixture* fixture = body->CreateFixture(&def);
    po = new CPhysicsObject();
    po->world = this;
    po->body = body;
    po->categorySlot = slot;
    po->xOffset = xOffset;
    po->yOffset = yOffset;
    po->previousX = body->GetPosition().x;
    po->previousY = body->GetPosition().y;
    instance->physicsObject = po;
    const int32_t id = po->AddFixture(fixture);
    // A new body may have taken a new slot and changed other slots' masks, so all fixtures are
    // refiltered; a fixture added to an existing body below is not.
    RefreshFilters();
    return id;
  }
  return po->AddFixture(po->body->CreateFixture(&def));
}

// The instance is detached first; joints on the body go before it, and every fixture's contact
// references are cleared, since destroying the body frees its fixtures.
void CPhysicsWorld::DestroyObject(CInstance* instance) {
  CPhysicsObject* po = instance->physicsObject;
  if (!po) return;
  instance->physicsObject = nullptr;
  if (po->body) {
    PhysicsJoint_DestroyOnBody(po->body);
    for (b2Fixture* f = po->body->GetFixtureList(); f; f = f->GetNext()) RemoveContactReferences(f);
    world_->DestroyBody(po->body);
  }
  delete po;
}

// ---- the world's life with its room ----

CPhysicsWorld* PhysicsWorld_New(float scale, int32_t updateSpeed) { return new CPhysicsWorld(scale, updateSpeed); }

CPhysicsWorld* PhysicsWorld_Copy(const CPhysicsWorld* other) { return new CPhysicsWorld(*other); }

// room->physics is cleared before deletion, and `room` is set so the destructor frees the objects
// of the room's instances.
void PhysicsWorld_Delete(CRoom* room) {
  if (!room || !room->physics) return;
  CPhysicsWorld* w = room->physics;
  room->physics = nullptr;
  w->room = room;
  delete w;
}

void PhysicsWorld_SetGravity(CPhysicsWorld* world, float x, float y) {
  // Unusable gravity values are ignored without an error.
  if (!world || !Physics_ValueOk(x) || !Physics_ValueOk(y)) return;
  world->SetGravity(x, y);
}
