// Debug drawing of the physics state in the room's pixels: the library's own
// drawing of the whole world through our drawer, and an instance's fixtures
// and joints in the current draw colour.
#include <cmath>

#include "gfx/primitives.h"
#include "object/instance.h"
#include "world/physics/physics_internal.h"

namespace {

// Maps a library colour channel in 0..1 to a byte: 0.5 gives 128, and 1.0 gives 256, which is
// clamped to 255. Values below 0 give 0.
uint8_t ColourByte(float c) {
  const float v = c * 256.0f;
  return v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(v);
}

// Feeds the library's debug drawing to the runner's primitives, turning each position from metres
// into pixels.
class DebugDrawer : public b2Draw {
 public:
  // inv is pixels per metre. A scale of 0.1 metres per pixel gives 10, so a vertex at (2, 3) m
  // lands at (20, 30) px.
  explicit DebugDrawer(float s) : inv(1.0f / s) {}

  // Each vertex joins the next, and the modulo joins the last vertex back to the first.
  void DrawPolygon(const b2Vec2* v, int32 n, const b2Color& c) override {
    SetColour(c);
    for (int32 k = 0; k < n; ++k) {
      const b2Vec2& a = v[k];
      const b2Vec2& b = v[(k + 1) % n];
      GR_Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
    }
  }
  // Filled as a fan from vertex 0: a quad gives triangles (0,1,2) and (0,2,3), and fewer than
  // three vertices draw nothing.
  void DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& c) override {
    SetColour(c);
    for (int32 k = 1; k + 1 < n; ++k) {
      GR_Draw_Triangle(v[0].x * inv, v[0].y * inv, v[k].x * inv, v[k].y * inv, v[k + 1].x * inv, v[k + 1].y * inv,
                       0);
    }
  }
  // The ellipse's box is the centre plus and minus the radius on both axes. The last argument is 1
  // here and 0 for the solid circle.
  void DrawCircle(const b2Vec2& p, float r, const b2Color& c) override {
    SetColour(c);
    GR_Draw_Ellipse((p.x - r) * inv, (p.y - r) * inv, (p.x + r) * inv, (p.y + r) * inv, 1);
  }
  // The axis the library passes is not drawn.
  void DrawSolidCircle(const b2Vec2& p, float r, const b2Vec2&, const b2Color& c) override {
    SetColour(c);
    GR_Draw_Ellipse((p.x - r) * inv, (p.y - r) * inv, (p.x + r) * inv, (p.y + r) * inv, 0);
  }
  void DrawSegment(const b2Vec2& a, const b2Vec2& b, const b2Color& c) override {
    SetColour(c);
    GR_Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
  }
  // Draws the body's local x and y axes, each 0.4 metres long and each in a fixed colour of its
  // own. The colour set here stays in force until the next SetColour.
  void DrawTransform(const b2Transform& xf) override {
    const b2Vec2 p = xf.p;
    const b2Vec2 xa = p + 0.4f * xf.q.GetXAxis();
    const b2Vec2 ya = p + 0.4f * xf.q.GetYAxis();
    GR_Draw_SetColour(255);
    GR_Draw_Line(p.x * inv, p.y * inv, xa.x * inv, xa.y * inv);
    GR_Draw_SetColour(255u * 65536u);
    GR_Draw_Line(p.x * inv, p.y * inv, ya.x * inv, ya.y * inv);
  }
  // The size the library passes is unused, so every point is a single primitive point.
  void DrawPoint(const b2Vec2& p, float, const b2Color& c) override {
    SetColour(c);
    GR_Draw_Point(p.x * inv, p.y * inv);
  }

 private:
  // Static, because it uses only the colour passed in.
  static void SetColour(const b2Color& c) { GR_Draw_SetColour(GR_MakeColour(ColourByte(c.r), ColourByte(c.g), ColourByte(c.b))); }
  float inv;
};

}  // namespace

// Translates the script's flag bits into the library's: 1 shapes, 2 joints, 4 centres of mass, 8
// bounding boxes, 64 broad-phase pairs. Other bits are ignored, and flags 3 draw shapes and
// joints.
void PhysicsDebug_DrawWorld(CPhysicsWorld* w, uint32_t flags) {
  uint32 library = 0;
  if (flags & 1) library |= b2Draw::e_shapeBit;
  if (flags & 2) library |= b2Draw::e_jointBit;
  if (flags & 4) library |= b2Draw::e_centerOfMassBit;
  if (flags & 8) library |= b2Draw::e_aabbBit;
  if (flags & 64) library |= b2Draw::e_pairBit;
  // With no known bit set, the world is not touched at all.
  if (library == 0) return;
  DebugDrawer drawer(w->scale);
  drawer.SetFlags(library);
  // The drawer lives on this stack frame, so the world holds it only for this one call. It is
  // taken back before it goes out of scope.
  w->World()->SetDebugDraw(&drawer);
  w->World()->DebugDraw();
  w->World()->SetDebugDraw(nullptr);
}

// Unlike the world drawing, sets no colour, so everything appears in whatever draw colour is
// current. Nothing is drawn for a null object or one without a body.
void PhysicsDebug_DrawObject(const CPhysicsObject* po) {
  if (!po || !po->body) return;
  const float inv = 1.0f / po->world->scale;
  b2Body* body = po->body;
  const b2Transform& xf = body->GetTransform();
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    const b2Shape* s = f->GetShape();
    if (s->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(s);
      for (int32 k = 0; k < p->m_count; ++k) {
        // Polygon vertices are body-local, so the body transform moves them into world metres
        // before they are scaled to pixels.
        const b2Vec2 a = b2Mul(xf, p->m_vertices[k]);
        const b2Vec2 b = b2Mul(xf, p->m_vertices[(k + 1) % p->m_count]);
        GR_Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
      }
    } else if (s->GetType() == b2Shape::e_circle) {
      // The circle is centred on the body's position, with its radius taken from the shape.
      const b2Vec2 c = body->GetPosition();
      const float r = s->m_radius;
      GR_Draw_Ellipse((c.x - r) * inv, (c.y - r) * inv, (c.x + r) * inv, (c.y + r) * inv, 1);
    }
  }
  for (b2JointEdge* e = body->GetJointList(); e; e = e->next) {
    b2Joint* j = e->joint;
    const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
    switch (j->GetType()) {
      // A revolute joint shows as a small X reaching two pixels each way from anchor A.
      case e_revoluteJoint: {
        const float x = a.x * inv, y = a.y * inv;
        GR_Draw_Line(x - 2, y - 2, x + 2, y + 2);
        GR_Draw_Line(x - 2, y + 2, x + 2, y - 2);
        break;
      }
      case e_prismaticJoint:
        // Draws a line from anchor A to the body's position.
        GR_Draw_Line(a.x * inv, a.y * inv, body->GetPosition().x * inv, body->GetPosition().y * inv);
        break;
      case e_distanceJoint:
        GR_Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
        break;
      // Draws this body's rope to its ground anchor, picking side A or B by which body of the
      // joint this one is. It then draws the bar between the two ground anchors.
      case e_pulleyJoint: {
        const auto* p = static_cast<b2PulleyJoint*>(j);
        const bool onA = j->GetBodyA() == body;
        const b2Vec2 mine = onA ? a : b;
        const b2Vec2 ground = onA ? p->GetGroundAnchorA() : p->GetGroundAnchorB();
        GR_Draw_Line(mine.x * inv, mine.y * inv, ground.x * inv, ground.y * inv);
        GR_Draw_Line(p->GetGroundAnchorA().x * inv, p->GetGroundAnchorA().y * inv, p->GetGroundAnchorB().x * inv,
                     p->GetGroundAnchorB().y * inv);
        break;
      }
      // Other joint kinds draw nothing.
      default:
        break;
    }
  }
}
