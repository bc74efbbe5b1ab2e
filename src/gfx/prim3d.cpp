/*
 * Collects the vertices of one primitive at a time in g_Prim3D and hands each finished batch
 * either to the current recorder or to the device's vertex allocator. Prim3D_Begin resets the
 * batch and resolves the texture value to a texture id or a page entry. The vertex calls map
 * texture coordinates into that entry's part of its page and store a colour word. When a batch
 * reaches its kind's limit, Prim3D_Flush submits it and carries the last vertices over, so strips
 * and fans continue unbroken. The Shape3D calls build blocks, cylinders, cones, ellipsoids, walls
 * and floors from these calls, each inside a ShapeFrame that turns texture repeat on.
 */
#include "gfx/prim3d.h"

#include "gfx/primitives.h"
#include "gfx/recorder.h"
#include "gfx/render_state.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

#include <cmath>
#include <cstring>

Prim3D g_Prim3D;

namespace {

constexpr double kPi = 3.1415927410125732;

// 999 is a multiple of three, so a flushed triangle list always ends on a whole triangle; strips
// and fans get their continuity from Prim3D_Flush instead.
int32_t LimitOf(int32_t kind) {
  if (kind == 0) return 0;
  if (kind == kPrimTriangleList) return 999;
  // Kinds outside the table are collected and never drawn; any limit keeps
  // them inside the array.
  return 1000;
}

// Draw-colour vertices carry the draw colour with bit 0 cleared, the same word Model_Draw records
// and compares. An own colour gets bit 0 set before ConvertColour adds the alpha byte.
uint32_t DrawColourWord() { return g_DrawColour & ~1u; }
uint32_t OwnColourWord(uint32_t colour, float alpha) { return ConvertColour(colour | 1u, AlphaByte(alpha)); }

// With a page entry, u and v from 0 to 1 span the entry's rectangle and become whole-page
// coordinates: sourceX 64, targetW 32 and u 0.5 on a 256-wide page give (64 + 16) / 256 = 0.3125.
// Without an entry they pass unchanged.
void MapUV(float* u, float* v) {
  const TexturePageEntry* e = g_Prim3D.entry;
  if (!e) return;
  const float su = float(e->sourceX) + float(e->targetW) * *u;
  const float sv = float(e->sourceY) + float(e->targetH) * *v;
  *u = su / g_Prim3D.pageWidth;
  *v = sv / g_Prim3D.pageHeight;
}

void Put(const VertexPNCT& vertex) {
  Prim3D& p = g_Prim3D;
  // For strips and fans the flush leaves their last vertices in the batch, so the new vertex
  // continues the same shape.
  if (p.count >= p.limit) Prim3D_Flush();
  // The limit keeps count below the capacity; this only guards the array.
  if (p.count >= kPrim3DCapacity) return;
  p.vertices[p.count++] = vertex;
}

VertexPNCT Make(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  return VertexPNCT{x, y, z, nx, ny, nz, colour, u, v};
}

// A shape's vertex: mapped coordinates, the draw colour.
void ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v, bool limitTest = true) {
  MapUV(&u, &v);
  const VertexPNCT vertex = Make(x, y, z, nx, ny, nz, DrawColourWord(), u, v);
  if (limitTest) {
    Put(vertex);
  } else if (g_Prim3D.count < kPrim3DCapacity) {
    g_Prim3D.vertices[g_Prim3D.count++] = vertex;
  }
}

// Every shape draws with texture repeat on and then sets it back.
class ShapeFrame {
 public:
  // Flushing before switching repeat on keeps pending draws under the old setting.
  ShapeFrame() : repeat_(GR_GetTextureRepeat()) {
    GraphicsFlush();
    GR_SetTextureRepeat(true);
  }
  ~ShapeFrame() {
    // The shape's vertices are flushed while repeat is still on, then the saved setting returns.
    GraphicsFlush();
    GR_SetTextureRepeat(repeat_);
  }

 private:
  bool repeat_;
};

// 128 steps plus one closing entry: entry [steps] repeats the angle 2π, so rings close without
// wrapping the index.
struct Ring {
  int32_t steps;
  float cosine[129], sine[129];
};

void MakeRing(int32_t steps, Ring* r) {
  // Steps are clamped to 3..128; 4 steps give the angles 0, π/2, π, 3π/2 and 2π.
  r->steps = steps < 3 ? 3 : steps > 128 ? 128 : steps;
  for (int32_t i = 0; i <= r->steps; ++i) {
    const float a = float(double(i + i) * kPi / double(r->steps));
    r->cosine[i] = std::cos(a);
    r->sine[i] = std::sin(a);
  }
}

}  // namespace

void Prim3D_Begin(int32_t kind, int32_t texture) {
  Prim3D& p = g_Prim3D;
  p.count = 0;
  p.kind = kind;
  p.textureId = -1;
  p.entry = nullptr;
  // Tested first, so a value that is both a table id and a page-entry handle is taken as the id.
  if (Texture_Exists(texture)) {
    p.textureId = texture;
  } else if (texture != -1) {
    // Only a handle the page-entry table gave out is an entry.
    TexturePageEntry* e = TexturePage_FromValue(texture);
    NativeTexture* page = e ? Texture_Get(e->tpage) : nullptr;
    // The size test keeps MapUV from dividing by zero; an entry that fails it, like -1 or an
    // unknown value, leaves the primitive untextured.
    if (page && page->width > 0 && page->height > 0) {
      p.entry = e;
      p.textureId = e->tpage;
      p.pageWidth = float(page->width);
      p.pageHeight = float(page->height);
    }
  }
  p.limit = LimitOf(kind);
}

// Calls without texture coordinates store u and v as 0 and skip MapUV.
void Prim3D_Vertex(float x, float y, float z) { Put(Make(x, y, z, 0, 0, 0, DrawColourWord(), 0, 0)); }
void Prim3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  Put(Make(x, y, z, 0, 0, 0, OwnColourWord(colour, alpha), 0, 0));
}
void Prim3D_VertexTexture(float x, float y, float z, float u, float v) {
  MapUV(&u, &v);
  Put(Make(x, y, z, 0, 0, 0, DrawColourWord(), u, v));
}
void Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  MapUV(&u, &v);
  Put(Make(x, y, z, 0, 0, 0, OwnColourWord(colour, alpha), u, v));
}
void Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Put(Make(x, y, z, nx, ny, nz, DrawColourWord(), 0, 0));
}
void Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
  Put(Make(x, y, z, nx, ny, nz, OwnColourWord(colour, alpha), 0, 0));
}
void Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  MapUV(&u, &v);
  Put(Make(x, y, z, nx, ny, nz, DrawColourWord(), u, v));
}
void Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      uint32_t colour, float alpha) {
  MapUV(&u, &v);
  Put(Make(x, y, z, nx, ny, nz, OwnColourWord(colour, alpha), u, v));
}

void Prim3D_Submit() {
  Prim3D& p = g_Prim3D;
  // The count is not reset here; Prim3D_Begin and Prim3D_Flush do that.
  if (p.kind < kPrimPointList || p.kind > kPrimTriangleFan || p.count <= 0) return;
  // While a recorder listens, the finished primitive is kept, not drawn.
  if (g_CurrentRecorder) {
    GraphicsRecorder_AddPrimitive(g_CurrentRecorder, p.kind, p.count, p.vertices);
    return;
  }
  // If no space comes back, the batch's vertices are not drawn.
  void* out = Graphics_AllocVerts(p.kind, Texture_Get(p.textureId), 36, p.count);
  if (out) std::memcpy(out, p.vertices, sizeof(VertexPNCT) * size_t(p.count));
}

void Prim3D_Flush() {
  Prim3D& p = g_Prim3D;
  const int32_t n = p.count;
  // Copied before the submit because the carried vertices are written over the start of the same
  // array.
  const VertexPNCT first = n > 0 ? p.vertices[0] : VertexPNCT{};
  const VertexPNCT last = n > 0 ? p.vertices[n - 1] : VertexPNCT{};
  const VertexPNCT beforeLast = n > 1 ? p.vertices[n - 2] : VertexPNCT{};
  Prim3D_Submit();
  p.count = 0;
  if (n == 0) return;
  switch (p.kind) {
    case kPrimLineStrip:
      p.vertices[0] = last;
      p.count = 1;
      break;
    case kPrimTriangleFan:
      // The fan keeps its centre and its last rim vertex, so the next triangle shares that edge.
      p.vertices[0] = first;
      p.vertices[1] = last;
      p.count = 2;
      break;
    case kPrimTriangleStrip:
      if (n < 2) break;
      // With n = 1000 the carried pair is v998, v999. With n = 5 the batch restarts v3, v3, v4, so
      // v5 forms (v3, v4, v5) as its second triangle, odd as it was in the old strip.
      if (n % 2 == 0) {
        p.vertices[0] = beforeLast;
        p.vertices[1] = last;
        p.count = 2;
      } else {
        // The repeated vertex keeps the winding of the triangles that follow.
        p.vertices[0] = beforeLast;
        p.vertices[1] = beforeLast;
        p.vertices[2] = last;
        p.count = 3;
      }
      break;
    default:
      break;
  }
}

// Six corners make two triangles per face; u runs 0 to H and v 0 to V, so with repeat on, H and V
// count texture repeats across each face.
void Shape3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float H, float V) {
  ShapeFrame frame;
  Prim3D_Begin(kPrimTriangleList, texture);
  struct Corner {
    float a, b, u, v;
  };
  // Each face: its fixed coordinate and normal, then six (a, b : u, v).
  auto face = [&](int fixedAxis, float fixed, float nx, float ny, float nz, const Corner (&c)[6]) {
    for (const Corner& k : c) {
      float x, y, z;
      // fixedAxis 2 holds z, 1 holds y and 0 holds x at fixed; a and b fill the other two in x, y,
      // z order.
      if (fixedAxis == 2) { x = k.a; y = k.b; z = fixed; }
      else if (fixedAxis == 1) { x = k.a; y = fixed; z = k.b; }
      else { x = fixed; y = k.a; z = k.b; }
      ShapeVertex(x, y, z, nx, ny, nz, k.u, k.v, false);
    }
  };
  // Face normals in order: -z, +z, +y, +x, -y, -x.
  face(2, z1, 0, 0, -1, {{x1, y1, 0, 0}, {x1, y2, 0, V}, {x2, y2, H, V}, {x2, y2, H, V}, {x2, y1, H, 0}, {x1, y1, 0, 0}});
  face(2, z2, 0, 0, 1, {{x1, y1, 0, 0}, {x2, y1, H, 0}, {x2, y2, H, V}, {x2, y2, H, V}, {x1, y2, 0, V}, {x1, y1, 0, 0}});
  face(1, y2, 0, 1, 0, {{x1, z1, 0, 0}, {x1, z2, 0, V}, {x2, z2, H, V}, {x2, z2, H, V}, {x2, z1, H, 0}, {x1, z1, 0, 0}});
  face(0, x2, 1, 0, 0, {{y2, z1, 0, 0}, {y2, z2, 0, V}, {y1, z2, H, V}, {y1, z2, H, V}, {y1, z1, H, 0}, {y2, z1, 0, 0}});
  face(1, y1, 0, -1, 0, {{x2, z1, 0, 0}, {x2, z2, 0, V}, {x1, z2, H, V}, {x1, z2, H, V}, {x1, z1, H, 0}, {x2, z1, 0, 0}});
  face(0, x1, -1, 0, 0, {{y1, z1, 0, 0}, {y1, z2, 0, V}, {y2, z2, H, V}, {y2, z2, H, V}, {y2, z1, H, 0}, {y1, z1, 0, 0}});
  Prim3D_Submit();
}

void Shape3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float H, float V,
                      bool closed, int32_t steps) {
  ShapeFrame frame;
  Ring r;
  MakeRing(steps, &r);
  // The x and y extents give the centre and the two radii of an elliptic section; z1 is the bottom
  // and z2 the top.
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  const int32_t s = r.steps;
  if (closed) {
    Prim3D_Begin(kPrimTriangleFan, texture);
    // Top cap: a fan about the centre at z2, every vertex at texture coordinate (0, V).
    ShapeVertex(cx, cy, z2, 0, 0, 1, 0, V);
    for (int32_t i = 0; i <= s; ++i) ShapeVertex(cx + r.cosine[i] * rx, cy + r.sine[i] * ry, z2, 0, 0, 1, 0, V);
    Prim3D_Submit();
  }
  Prim3D_Begin(kPrimTriangleStrip, texture);
  // Each step adds a top and a bottom vertex with a radial normal, u stepping 0 to H; 4 steps give
  // 10 vertices.
  for (int32_t i = 0; i <= s; ++i) {
    const float px = cx + r.cosine[i] * rx, py = cy + r.sine[i] * ry, u = float(i) * H / float(s);
    ShapeVertex(px, py, z2, r.cosine[i], r.sine[i], 0, u, V);
    ShapeVertex(px, py, z1, r.cosine[i], r.sine[i], 0, u, 0);
  }
  Prim3D_Submit();
  if (closed) {
    Prim3D_Begin(kPrimTriangleFan, texture);
    ShapeVertex(cx, cy, z1, 0, 0, -1, 0, 0);
    // Walking the ring backwards winds the bottom cap opposite to the top one, facing -z.
    for (int32_t i = s; i >= 0; --i) ShapeVertex(cx + r.cosine[i] * rx, cy + r.sine[i] * ry, z1, 0, 0, -1, 0, 0);
    Prim3D_Submit();
  }
}

void Shape3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float H, float V,
                  bool closed, int32_t steps) {
  ShapeFrame frame;
  Ring r;
  MakeRing(steps, &r);
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  const int32_t s = r.steps;
  Prim3D_Begin(kPrimTriangleStrip, texture);
  for (int32_t i = 0; i <= s; ++i) {
    const float u = float(i) * H / float(s);
    // The apex is repeated once per step with that step's u, so each side triangle gets its own
    // texture column.
    ShapeVertex(cx, cy, z2, 0, 0, 1, u, V);
    ShapeVertex(cx + r.cosine[i] * rx, cy + r.sine[i] * ry, z1, r.cosine[i], r.sine[i], 0, u, 0);
  }
  Prim3D_Submit();
  if (closed) {
    Prim3D_Begin(kPrimTriangleFan, texture);
    ShapeVertex(cx, cy, z1, 0, 0, -1, 0, 0);
    for (int32_t i = s; i >= 0; --i) ShapeVertex(cx + r.cosine[i] * rx, cy + r.sine[i] * ry, z1, 0, 0, -1, 0, 0);
    Prim3D_Submit();
  }
}

void Shape3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float H, float V,
                       int32_t steps) {
  ShapeFrame frame;
  Ring r;
  MakeRing(steps, &r);
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
  const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
  // 8 steps give m = 4 bands of π/4 each.
  const int32_t s = r.steps, m = (s + 1) / 2;
  for (int32_t j = 0; j < m; ++j) {
    // j = 0 starts at the z2 pole (cos 0 = 1 puts it at cz + rz); v runs from 0 there to V at the
    // z1 pole.
    const float b0 = float(double(j) * kPi / double(m)), b1 = float(double(j + 1) * kPi / double(m));
    const float c0 = std::cos(b0), s0 = std::sin(b0), c1 = std::cos(b1), s1 = std::sin(b1);
    const float tv0 = float(j) * V / float(m), tv1 = float(j + 1) * V / float(m);
    Prim3D_Begin(kPrimTriangleStrip, texture);
    for (int32_t i = 0; i <= s; ++i) {
      const float u = float(i) * H / float(s);
      ShapeVertex(cx + r.cosine[i] * s0 * rx, cy + r.sine[i] * s0 * ry, cz + c0 * rz, r.cosine[i] * s0,
                  r.sine[i] * s0, c0, u, tv0);
      ShapeVertex(cx + r.cosine[i] * s1 * rx, cy + r.sine[i] * s1 * ry, cz + c1 * rz, r.cosine[i] * s1,
                  r.sine[i] * s1, c1, u, tv1);
    }
    Prim3D_Submit();
  }
}

void Shape3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float H, float V) {
  ShapeFrame frame;
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A zero-length base has no normal and draws nothing, though ShapeFrame still flushes.
  if (length == 0.0f) return;
  // From (0, 0) to (10, 0) the normal is (0, -1, 0).
  const float nx = dy / length, ny = -dx / length;
  Prim3D_Begin(kPrimTriangleFan, texture);
  ShapeVertex(x1, y1, z1, nx, ny, 0, 0, 0);
  ShapeVertex(x2, y2, z1, nx, ny, 0, H, 0);
  ShapeVertex(x2, y2, z2, nx, ny, 0, H, V);
  ShapeVertex(x1, y1, z2, nx, ny, 0, 0, V);
  Prim3D_Submit();
}

void Shape3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float H, float V) {
  ShapeFrame frame;
  const float dx = x2 - x1, dz = z2 - z1;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (length == 0.0f) return;
  // From x 0 to 10 with no change in z the normal is (0, 0, 1).
  const float nx = -dz / length, nz = dx / length;
  Prim3D_Begin(kPrimTriangleFan, texture);
  ShapeVertex(x1, y1, z1, nx, 0, nz, 0, 0);
  ShapeVertex(x1, y2, z1, nx, 0, nz, 0, V);
  ShapeVertex(x2, y2, z2, nx, 0, nz, H, V);
  ShapeVertex(x2, y1, z2, nx, 0, nz, H, 0);
  Prim3D_Submit();
}
