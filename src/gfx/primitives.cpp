/*
 * Builds 2D shapes by asking the batcher for vertex space and filling it in: most drawers shift
 * coordinates by the primitive offset, place them at the draw depth and turn script colours into
 * device words with the current draw alpha. The draw colour and alpha live in globals that the
 * setters keep in step. Circles, ellipses and rounded rectangles read sine and cosine tables that
 * GR_Draw_SetCirclePrecision fills, so GR_Draw_Init must run before any of them is drawn. User
 * primitives collect vertices in a static buffer between GR_Draw_PrimitiveBegin and
 * GR_Draw_PrimitiveEnd, which copies them to the batcher in one allocation.
 */
#include "gfx/primitives.h"

#include "core/error.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Starts as opaque black; the setters rewrite the whole word, so drawers can store it in vertices
// as it is.
uint32_t g_DrawColour = 0xFF000000u;
uint8_t g_DrawAlpha = 255;
// Segments used for circles and ellipses; kept equal to the number of table entries last filled
// minus one.
int32_t g_CirclePrecision = 24;

namespace {

// AddUserVertex silently drops any vertex past this count.
constexpr int kMaxUserVertices = 1001;

// Unit-circle tables indexed 0..g_CirclePrecision; 65 entries so the closing point at index 64
// fits when the precision is 64, and entry n repeats entry 0 up to rounding, which closes
// outlines.
float s_Cos[65], s_Sin[65];

// The single primitive being built; GR_Draw_PrimitiveBegin resets kind, count and entry, while
// pageWidth and pageHeight are rewritten only when a page entry is given and are read only while
// entry is set.
struct UserPrimitive {
  int32_t kind = 0;
  int32_t count = 0;
  VertexPCT vertices[kMaxUserVertices];
  int32_t texture = -1;
  TexturePageEntry* entry = nullptr;
  float pageWidth = 1.0f, pageHeight = 1.0f;
};
UserPrimitive s_User;

// Shifts x by the global primitive offset; the sum is taken in double and rounded once to float.
float OX(float x) { return float(double(g_PrimitiveOffsetX) + double(x)); }
float OY(float y) { return float(double(g_PrimitiveOffsetY) + double(y)); }

// Null, like a failed allocation, where the device's draws leave no trace:
// then no primitive works out its vertices.
VertexPC* PC(int kind, int count) {
  if (GR_DrawsNothing()) return nullptr;
  return static_cast<VertexPC*>(Graphics_AllocVerts(kind, g_pWhiteTexture, 16, count));
}
// Like PC but with 24-byte vertices carrying texture coordinates; both pass the white texture to
// the batcher.
VertexPCT* PCT(int kind, int count) {
  if (GR_DrawsNothing()) return nullptr;
  return static_cast<VertexPCT*>(Graphics_AllocVerts(kind, g_pWhiteTexture, 24, count));
}

// Script colour to device word using the current draw alpha.
uint32_t WithAlpha(uint32_t colour) { return ConvertColour(colour, g_DrawAlpha); }

// Callers use this to add 0.01 to a right or bottom edge that is a whole number.
bool IsWhole(float v) { return std::floor(v) == v; }

}  // namespace

// Swaps red and blue into device order; bits above 24 of colour are dropped. Example: script red
// 0x0000FF with alpha 0x80 gives 0x80FF0000.
uint32_t ConvertColour(uint32_t colour, uint8_t alpha) {
  return uint32_t(alpha) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The negated test also sends NaN to 0. Example: 0.5 gives 127.5, truncated to 127.
uint8_t AlphaByte(float a) {
  if (!(a > 0.0f)) return 0;
  if (a > 1.0f) a = 1.0f;
  return uint8_t(a * 255.0f);
}

// Packs into script order 0xBBGGRR: (1, 2, 3) gives 0x030201.
uint32_t GR_MakeColour(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) + uint32_t(g) * 256 + uint32_t(b) * 65536; }

// Keeps the current draw alpha; only GR_Draw_SetAlpha changes it.
void GR_Draw_SetColour(uint32_t colour) { g_DrawColour = WithAlpha(colour); }

// Rewrites only the alpha byte of the draw colour and returns the new device word.
uint32_t GR_Draw_SetAlpha(float alpha) {
  g_DrawAlpha = AlphaByte(alpha);
  g_DrawColour = (g_DrawColour & 0x00FFFFFFu) | uint32_t(g_DrawAlpha) << 24;
  return g_DrawColour;
}

// Undoes ConvertColour's red/blue swap but leaves the alpha byte in bits 24..31, which callers
// mask off with 0xFFFFFF.
uint32_t GR_Draw_GetColour() {
  return (g_DrawColour & 0xFF00FF00u) | ((g_DrawColour >> 16) & 0xFF) | (g_DrawColour & 0xFF) << 16;
}

// Reads back the quantised byte, so an alpha of 0.5 comes back as 127/255, about 0.498.
float GR_Draw_GetAlpha() { return float(g_DrawAlpha) / 255.0f; }

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
  // Queued geometry is flushed first so shapes already batched reach the target before it is
  // cleared.
  GraphicsFlush();
  GR_D3D_Clear((colour & 0x00FFFFFFu) | uint32_t(AlphaByte(alpha)) << 24, 1.0f, 0, 7);
}

// Round-trips the draw colour to script order so GR_Draw_PointColour can reapply the draw alpha.
void GR_Draw_Point(float x, float y) { GR_Draw_PointColour(x, y, GR_Draw_GetColour() & 0xFFFFFF); }

void GR_Draw_PointColour(float x, float y, uint32_t colour) {
  VertexPC* v = PC(kPrimPointList, 1);
  // Nothing is written when the batcher hands back no space.
  if (v) v[0] = {OX(x), OY(y), g_DrawDepth, WithAlpha(colour)};
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
  const uint32_t c = GR_Draw_GetColour() & 0xFFFFFF;
  GR_Draw_LineColour(x1, y1, x2, y2, c, c);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  VertexPC* v = PC(kPrimLineList, 2);
  if (!v) return;
  v[0] = {OX(x1), OY(y1), g_DrawDepth, WithAlpha(c1)};
  v[1] = {OX(x2), OY(y2), g_DrawDepth, WithAlpha(c2)};
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float w) {
  const uint32_t c = GR_Draw_GetColour() & 0xFFFFFF;
  GR_Draw_LineWidthColour(x1, y1, x2, y2, w, c, c);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(float(dx * dx + dy * dy));
  // Zero length returns before len is used as a divisor.
  if (len == 0.0f) return;
  const float h = w * 0.5f;
  const float X1 = OX(x1), Y1 = OY(y1), X2 = OX(x2), Y2 = OY(y2);
  // Perpendicular offset of half the width. Example: (0,0) to (10,0) with w 4 gives px 0 and py 2,
  // so the fan's corners are (0,2), (10,2), (10,-2) and (0,-2).
  const float px = (Y2 - Y1) * h / len, py = (X2 - X1) * h / len;
  VertexPC* v = PC(kPrimTriangleFan, 4);
  if (!v) return;
  const uint32_t a = WithAlpha(c1), b = WithAlpha(c2);
  v[0] = {X1 - px, Y1 + py, g_DrawDepth, a};
  v[1] = {X2 - px, Y2 + py, g_DrawDepth, b};
  v[2] = {X2 + px, Y2 - py, g_DrawDepth, b};
  v[3] = {X1 + px, Y1 - py, g_DrawDepth, a};
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint8_t outline) {
  const uint32_t c = GR_Draw_GetColour() & 0xFFFFFF;
  GR_Draw_TriangleColour(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, uint8_t outline) {
  // Only outline value 1 draws lines; any other value fills. The line strip repeats the first
  // corner as a fourth vertex to close the triangle.
  const bool line = outline == 1;
  VertexPCT* v = PCT(line ? kPrimLineStrip : kPrimTriangleList, line ? 4 : 3);
  if (!v) return;
  v[0] = {OX(x1), OY(y1), g_DrawDepth, WithAlpha(c1), 0, 0};
  v[1] = {OX(x2), OY(y2), g_DrawDepth, WithAlpha(c2), 0, 0};
  v[2] = {OX(x3), OY(y3), g_DrawDepth, WithAlpha(c3), 0, 0};
  if (line) v[3] = v[0];
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, uint8_t outline) {
  // Corners are sorted first so swapped inputs give the same rectangle.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The draw colour word is used directly, alpha included, with no conversion.
  const uint32_t c = g_DrawColour;
  const float z = g_DrawDepth;
  // Any nonzero outline draws a strip of five corners, the fifth repeating the first.
  if (outline) {
    const float X1 = OX(x1), X2 = OX(x2), Y1 = OY(y1), Y2 = OY(y2);
    const float corners[5][2] = {{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}, {X1, Y1}};
    VertexPCT* v = PCT(kPrimLineStrip, 5);
    if (!v) return;
    for (int i = 0; i < 5; ++i) v[i] = {corners[i][0], corners[i][1], z, c, 0, 0};
    // Line rules may leave corner pixels unlit; points light them.
    VertexPCT* p = PCT(kPrimPointList, 4);
    if (!p) return;
    for (int i = 0; i < 4; ++i) p[i] = {corners[i][0], corners[i][1], z, c, 0, 0};
    return;
  }
  const float X2 = OX(x2), Y2 = OY(y2);
  // Filled as two triangles sharing the diagonal from top-left to bottom-right.
  VertexPCT* v = PCT(kPrimTriangleList, 6);
  if (!v) return;
  v[0] = {x1, y1, z, c, 0, 0};
  v[1] = {X2, y1, z, c, 0, 0};
  v[2] = {X2, Y2, z, c, 0, 0};
  v[3] = {X2, Y2, z, c, 0, 0};
  v[4] = {x1, Y2, z, c, 0, 0};
  v[5] = {x1, y1, z, c, 0, 0};
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             uint8_t outline) {
  // After sorting, colours follow the sorted corners rather than the input points: c1 is always
  // top-left, then clockwise to c4 at bottom-left.
  float left = x1, right = OX(x2), top = y1, bottom = OY(y2);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // A whole-number right or bottom edge is pushed out by 0.01.
  if (IsWhole(right)) right += 0.01f;
  if (IsWhole(bottom)) bottom += 0.01f;
  // Only outline value 1 draws lines; for the fan, the repeated fifth vertex adds just a
  // degenerate last triangle.
  VertexPCT* v = PCT(outline == 1 ? kPrimLineStrip : kPrimTriangleFan, 5);
  if (!v) return;
  const float z = g_DrawDepth;
  v[0] = {left, top, z, WithAlpha(c1), 0, 0};
  v[1] = {right, top, z, WithAlpha(c2), 0, 0};
  v[2] = {right, bottom, z, WithAlpha(c3), 0, 0};
  v[3] = {left, bottom, z, WithAlpha(c4), 0, 0};
  v[4] = v[0];
}

void GR_Draw_SetCirclePrecision(int32_t n) {
  // Clamps to 4..64 and rounds down to a multiple of 4, which lets RoundRectCore split the circle
  // into four equal quarter arcs; for example 30 becomes 28.
  n = std::clamp(n, 4, 64) & ~3;
  g_CirclePrecision = n;
  const float pi = 3.1415927f;
  // Fills entries 0..n; entries above n keep values from an earlier, larger precision, but readers
  // in this file stop at n.
  for (int32_t i = 0; i <= n; ++i) {
    // The angle is computed in double from the float pi.
    const float a = float((2.0 * i * double(pi)) / n);
    s_Cos[i] = std::cos(a);
    s_Sin[i] = std::sin(a);
  }
}

void GR_Draw_Circle(float x, float y, float r, uint8_t outline) {
  GR_Draw_EllipseCore(x - r, y - r, x + r, y + r, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, uint8_t outline) {
  // In the filled form c1 colours the centre and c2 the rim; an outline uses c2 only.
  GR_Draw_EllipseCore(x - r, y - r, x + r, y + r, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, uint8_t outline) {
  GR_Draw_EllipseCore(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint8_t outline) {
  GR_Draw_EllipseCore(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, uint8_t outline) {
  const float X1 = OX(x1), X2 = OX(x2), Y1 = OY(y1), Y2 = OY(y2);
  const float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
  const float rx = std::fabs(X1 - X2) * 0.5f, ry = std::fabs(Y1 - Y2) * 0.5f;
  const int32_t n = g_CirclePrecision;
  const float z = g_DrawDepth;
  // Outline: a strip of n+1 rim points, the last table entry closing the loop.
  if (outline == 1) {
    VertexPC* v = PC(kPrimLineStrip, n + 1);
    if (!v) return;
    for (int32_t i = 0; i <= n; ++i) v[i] = {s_Cos[i] * rx + cx, s_Sin[i] * ry + cy, z, edge};
    return;
  }
  // Filled: n separate triangles, each joining the centre to two neighbouring rim points, so the
  // centre colour blends out to the edge colour; a precision of 24 gives 72 vertices.
  VertexPC* v = PC(kPrimTriangleList, n * 3);
  if (!v) return;
  for (int32_t i = 0; i < n; ++i) {
    v[i * 3] = {cx, cy, z, centre};
    v[i * 3 + 1] = {s_Cos[i] * rx + cx, s_Sin[i] * ry + cy, z, edge};
    v[i * 3 + 2] = {s_Cos[i + 1] * rx + cx, s_Sin[i + 1] * ry + cy, z, edge};
  }
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, uint8_t outline) {
  GR_Draw_RoundRectColour(x1, y1, x2, y2, rx, ry, GR_Draw_GetColour() & 0xFFFFFF, GR_Draw_GetColour() & 0xFFFFFF,
                          outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                             uint8_t outline) {
  // Sorts corners and nudges whole-number right and bottom edges as RectangleColour does, then
  // converts colours with the draw alpha.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (IsWhole(x2)) x2 += 0.01f;
  if (IsWhole(y2)) y2 += 0.01f;
  GR_Draw_RoundRectCore(x1, y1, x2, y2, rx, ry, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_RoundRectCore(float left, float top, float right, float bottom, float rx, float ry, uint32_t centre,
                           uint32_t edge, uint8_t outline) {
  const float X1 = OX(left), X2 = OX(right), Y1 = OY(top), Y2 = OY(bottom);
  const float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
  // rx and ry act as full corner sizes: each arc's radius is half of them, and this clamp keeps
  // the two arcs on one side from reaching past each other.
  if (rx > w) rx = w;
  if (ry > h) ry = h;
  const float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
  // Offset from the centre to each arc's centre, inset by the arc radius. Example: w 100 and rx 20
  // give ax 40, so arcs of radius 10 centred 40 either side reach the edges at 50.
  const float ax = w * 0.5f - rx * 0.5f, ay = h * 0.5f - ry * 0.5f;
  const int32_t p = g_CirclePrecision;
  // p+6 vertices: the centre, four arcs of p/4+1 points each with straight sides joining
  // neighbouring arcs, and a repeat of the first rim point; p 24 gives 1+28+1 = 30.
  VertexPCT* v = PCT(outline == 1 ? kPrimLineStrip : kPrimTriangleFan, p + 6);
  if (!v) return;
  const float z = g_DrawDepth;
  v[0] = {cx, cy, z, centre, 0, 0};
  int32_t k = 1;
  // Arc i sweeps table angles i*90 to (i+1)*90 degrees around its corner centre, starting at the
  // +x,+y corner.
  const float arcX[4] = {cx + ax, cx - ax, cx - ax, cx + ax}, arcY[4] = {cy + ay, cy + ay, cy - ay, cy - ay};
  for (int arc = 0; arc < 4; ++arc)
    for (int32_t i = arc * p / 4; i <= (arc + 1) * p / 4; ++i)
      v[k++] = {s_Cos[i] * rx * 0.5f + arcX[arc], s_Sin[i] * ry * 0.5f + arcY[arc], z, edge, 0, 0};
  v[k] = v[1];
  // A line strip has no centre; overwriting it with the first rim point makes the first segment
  // zero length.
  if (outline == 1) v[0] = v[1];
}

void GR_Draw_PrimitiveBegin(int32_t kind, int32_t texture) {
  s_User.count = 0;
  s_User.kind = kind;
  s_User.entry = nullptr;
  // An existing texture id or -1 is stored as given; any other value is tried as a page entry,
  // whose page texture and size are kept so AddUserVertex can map coordinates into the entry's
  // region.
  if (texture == -1 || Texture_Exists(texture)) {
    s_User.texture = texture;
    return;
  }
  TexturePageEntry* entry = TexturePage_FromValue(texture);
  if (!entry) {
    s_User.texture = -1;
    KWError("Illegal texture supplied.");
    return;
  }
  s_User.entry = entry;
  s_User.texture = entry->tpage;
  NativeTexture* n = Texture_Get(entry->tpage);
  // A missing page texture leaves a size of 1, keeping the divisions in AddUserVertex finite.
  s_User.pageWidth = n ? float(n->width) : 1.0f;
  s_User.pageHeight = n ? float(n->height) : 1.0f;
}

namespace {

void AddUserVertex(float x, float y, uint32_t colour, float u, float v) {
  // Vertices beyond capacity are dropped without any error.
  if (s_User.count >= kMaxUserVertices) return;
  if (s_User.entry) {
    // Maps u from 0..1 onto the entry's region of the page. Example: sourceX 64 and targetW 32 on
    // a 256-wide page with u 0.5 give (64 + 16) / 256 = 0.3125.
    u = (float(s_User.entry->sourceX) + float(s_User.entry->targetW) * u) / s_User.pageWidth;
    v = (float(s_User.entry->sourceY) + float(s_User.entry->targetH) * v) / s_User.pageHeight;
  }
  s_User.vertices[s_User.count++] = {x, y, g_DrawDepth, colour, u, v};
}

}  // namespace

// Plain vertices take the draw colour word; the coloured variants use ConvertColour with their own
// alpha, independent of the draw alpha.
void GR_Draw_Vertex(float x, float y) { AddUserVertex(x, y, g_DrawColour, 0, 0); }
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
  AddUserVertex(x, y, ConvertColour(colour, AlphaByte(alpha)), 0, 0);
}
void GR_Draw_VertexTexture(float x, float y, float u, float v) { AddUserVertex(x, y, g_DrawColour, u, v); }
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  AddUserVertex(x, y, ConvertColour(colour, AlphaByte(alpha)), u, v);
}

void GR_Draw_PrimitiveEnd() {
  // Kinds outside the point-list to triangle-fan range are ignored, as are counts too small to
  // form one primitive of the kind.
  if (s_User.kind < kPrimPointList || s_User.kind > kPrimTriangleFan) return;
  if (Graphics_PrimitiveCount(s_User.kind, s_User.count) < 1) return;
  // Neither kind nor count is reset here, so ending twice submits the same vertices again; a
  // texture id no longer in use is passed as a null texture.
  NativeTexture* t = Texture_Exists(s_User.texture) ? Texture_Get(s_User.texture) : nullptr;
  void* v = Graphics_AllocVerts(s_User.kind, t, 24, s_User.count);
  if (v) std::memcpy(v, s_User.vertices, sizeof(VertexPCT) * size_t(s_User.count));
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(float(dx * dx + dy * dy));
  if (len == 0.0f) return;
  // The head size is capped at the line length.
  const float s = size > len ? len : size;
  // (a, b) is the direction scaled to the head size; the head's base corners sit a back from the
  // tip and a third of it to each side. Example: (0,0) to (10,0) with size 3 gives corners (7,1)
  // and (7,-1).
  const float a = s * dx / len, b = s * dy / len;
  const uint32_t c = g_DrawColour;
  const float z = g_DrawDepth;
  VertexPC* line = PC(kPrimLineList, 2);
  if (!line) return;
  line[0] = {OX(x1), OY(y1), z, c};
  line[1] = {OX(x2), OY(y2), z, c};
  VertexPC* head = PC(kPrimTriangleList, 3);
  if (!head) return;
  head[0] = {OX(x2 - a - b / 3), OY(y2 - b + a / 3), z, c};
  head[1] = {OX(x2), OY(y2), z, c};
  head[2] = {OX(x2 - a + b / 3), OY(y2 - b - a / 3), z, c};
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, uint8_t raised) {
  // White upper-left and grey lower-right triangles, swapped unless raised is 1, then a face in
  // the draw colour inset by 2 on every side.
  const uint32_t light = raised == 1 ? 0xFFFFFFu : 0x808080u, dark = raised == 1 ? 0x808080u : 0xFFFFFFu;
  GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, 0);
  GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, 0);
  GR_Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, 0);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
                       uint32_t middle, uint32_t high, int32_t direction, uint8_t showBack, uint8_t showBorder) {
  // The background and its border are drawn only with showBack; the bar's own border only with
  // showBorder.
  if (showBack) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, 0);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, 1);
  }
  amount = std::clamp(amount, 0.0f, 100.0f);
  if (amount == 0.0f) return;
  const float t = amount / 100.0f;
  float bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  // Direction 1 grows the bar from the right, 2 from the top, 3 from the bottom, and any other
  // value from the left.
  switch (direction) {
    case 1: bx1 = x2 - (x2 - x1) * t; break;
    case 2: by2 = y1 + (y2 - y1) * t; break;
    case 3: by1 = y2 - (y2 - y1) * t; break;
    default: bx2 = x1 + (x2 - x1) * t; break;
  }
  auto Mix = [](uint32_t a, uint32_t b, float f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const float v = float((a >> shift) & 0xFF) * (1.0f - f) + float((b >> shift) & 0xFF) * f;
      out |= uint32_t(std::clamp(std::lround(v), 0l, 255l)) << shift;
    }
    return out;
  };
  // Up to 50 the colour mixes low toward middle, above 50 middle toward high; 75 lands halfway
  // between middle and high, with each channel rounded.
  const uint32_t c = amount > 50.0f ? Mix(middle, high, (amount - 50.0f) / 50.0f) : Mix(low, middle, amount / 50.0f);
  GR_Draw_RectangleColour(bx1, by1, bx2, by2, c, c, c, c, 0);
  if (showBorder) GR_Draw_RectangleColour(bx1, by1, bx2, by2, 0, 0, 0, 0, 1);
}

// Fills the circle tables for the default precision of 24.
void GR_Draw_Init() { GR_Draw_SetCirclePrecision(24); }
