/*
 * Draws engine textures and texture-page entries as textured quads, gives page entries integer
 * handles, flushes device textures, and loads a table of images embedded in a data image. Most
 * drawers resolve a slot, build corners with MakeQuad (rotated or not), scale texel coordinates to
 * UVs by the slot's texelWidth/texelHeight, and pass two triangles to the batcher through
 * Texture_WriteQuad. The tiled drawers write their vertices directly. Page drawers work in an
 * entry's untrimmed bound space: targetX/Y/W/H place the stored part inside it and sourceX/Y/W/H
 * place that part on the page texture. Handles and the embedded table are file-wide state.
 */
#include "gfx/texture_page.h"

#include "gfx/batcher.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/texture_native.h"
#include "gfx/texture_table.h"
#include "gfx/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

// When set, drawers that pass ids as true tag each corner's colour word with its corner number
// (see ApplyCornerIds).
bool g_CornerIdSwitch = false;

namespace {

// The entry of handle h sits at index h - kTexturePageHandleBase; a forgotten handle leaves a null
// there so later handles never shift.
std::vector<TexturePageEntry*> s_Handles;
// Reverse lookup, so asking again for an entry returns the handle it already has.
std::unordered_map<TexturePageEntry*, int32_t> s_HandleOf;
// Filled only by EMBI_Load; its names and entries point into the caller's image.
std::vector<EmbeddedImage> s_Embedded;

constexpr uint32_t kWhite = 0xFFFFFF;

struct Quad {
  // Corner order matches the corner and colour order Texture_WriteQuad expects.
  float x[4], y[4];  // top-left, top-right, bottom-right, bottom-left
};

// Offsets l, t, r, b around the anchor, turned by angle unless it is below
// the drawer's threshold.
Quad MakeQuad(float x, float y, float l, float t, float r, float b, float angle, float threshold) {
  const float dx[4] = {l, r, r, l}, dy[4] = {t, t, b, b};
  Quad q;
  // A negative threshold means never rotate; below a positive threshold the corners are plain
  // offsets.
  if (threshold < 0.0f || std::fabs(angle) < threshold) {
    for (int i = 0; i < 4; ++i) {
      q.x[i] = x + dx[i];
      q.y[i] = y + dy[i];
    }
    return q;
  }
  // With y pointing down, offset (10, 0) at angle pi/2 becomes (0, -10), straight up, so positive
  // angles turn the quad anticlockwise on screen.
  const float s = std::sin(angle), c = std::cos(angle);
  for (int i = 0; i < 4; ++i) {
    q.x[i] = x + c * dx[i] + s * dy[i];
    q.y[i] = y - s * dx[i] + c * dy[i];
  }
  return q;
}

// Puts the corner number in bits 16 and 0 of each word: top-left 00, top-right 01, bottom-right
// 10, bottom-left 11; all other bits are kept.
void ApplyCornerIds(uint32_t c[4]) {
  c[0] &= ~0x00010001u;
  c[1] = (c[1] | 1u) & ~0x00010000u;
  c[2] = (c[2] & ~1u) | 0x00010000u;
  c[3] |= 0x00010001u;
}

// Writes corner ids into colours in place, so callers hand it a scratch copy.
void EmitQuad(NativeTexture* t, const Quad& q, float u1, float v1, float u2, float v2, uint32_t colours[4], bool ids) {
  if (ids && g_CornerIdSwitch) ApplyCornerIds(colours);
  const float corners[8] = {q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3]};
  Texture_WriteQuad(t, corners, u1, v1, u2, v2, colours);
}

void EmitQuad(NativeTexture* t, const Quad& q, float u1, float v1, float u2, float v2, uint32_t colour, bool ids) {
  uint32_t c[4] = {colour, colour, colour, colour};
  EmitQuad(t, q, u1, v1, u2, v2, c, ids);
}

// A null entry gives a null slot, so every page drawer returns false for a null entry.
TextureSlot* EntrySlot(const TexturePageEntry* e) { return e ? Texture_GetSlot(e->tpage) : nullptr; }

// Alpha 0.5 gives 128 here but 127 from AlphaTruncated; which drawer uses which decides the exact
// alpha byte.
uint8_t AlphaRounded(float alpha) { return uint8_t(std::nearbyint(std::clamp(alpha * 255.0f, 0.0f, 255.0f))); }
uint8_t AlphaTruncated(float alpha) {
  const float a = alpha * 255.0f;
  return uint8_t(a <= 0.0f ? 0 : a >= 255.0f ? 255 : int(a));
}

uint32_t Word(uint32_t colour, uint8_t alpha) { return ConvertColour(colour, alpha); }

bool DrawPageRect(TexturePageEntry* e, float left, float top, float width, float height, float x, float y, float xs,
                  float ys, float angle, const uint32_t colours[4], bool general, float threshold) {
  // Left, top, width and height are in bound space; the part falling in the empty margin before
  // the target rect is cut off by moving the anchor along the rotated axes in whole pixels, then
  // the rest is clipped to the target.
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  const float s = std::fabs(angle) < threshold ? 0.0f : std::sin(angle);
  const float c = std::fabs(angle) < threshold ? 1.0f : std::cos(angle);
  float lx, ly;
  if (e->targetX > left) {
    const float d = e->targetX - left;
    x += std::trunc(d * c * xs);
    y -= std::trunc(d * s * ys);
    width -= d;
    lx = 0;
  } else {
    lx = left - e->targetX;
  }
  if (e->targetY > top) {
    const float d = e->targetY - top;
    x += std::trunc(d * s * xs);
    y += std::trunc(d * c * ys);
    height -= d;
    ly = 0;
  } else {
    ly = top - e->targetY;
  }
  if (lx + width > e->targetW) width = e->targetW - lx;
  if (ly + height > e->targetH) height = e->targetH - ly;
  // A request lying wholly in the margin draws nothing but still counts as success.
  if (width <= 0 || height <= 0) return true;
  const Quad q = MakeQuad(x, y, 0, 0, width * xs, height * ys, angle, threshold);
  float u1, v1, u2, v2;
  // General draws map source texels one to one; otherwise by the source/target ratio, e.g. sourceW
  // 20 over targetW 10 gives rx 2, so lx 3 starts at sourceX + 6. A zero target side uses ratio 1.
  if (general) {
    u1 = e->sourceX + lx;
    v1 = e->sourceY + ly;
    u2 = u1 + width;
    v2 = v1 + height;
  } else {
    const float rx = e->targetW ? float(e->sourceW) / float(e->targetW) : 1.0f;
    const float ry = e->targetH ? float(e->sourceH) / float(e->targetH) : 1.0f;
    u1 = e->sourceX + rx * lx;
    v1 = e->sourceY + ry * ly;
    u2 = u1 + rx * width;
    v2 = v1 + ry * height;
  }
  // Copied because colours is const and EmitQuad may write corner ids into it.
  uint32_t cs[4] = {colours[0], colours[1], colours[2], colours[3]};
  EmitQuad(slot->texture, q, u1 * slot->texelWidth, v1 * slot->texelHeight, u2 * slot->texelWidth,
           v2 * slot->texelHeight, cs, true);
  return true;
}

}  // namespace

// Handles are given in order of first request from kTexturePageHandleBase up: the first entry gets
// the base, the second base + 1, and asking for the first again returns the base. Null gives -1.
int32_t TexturePage_Handle(TexturePageEntry* entry) {
  if (!entry) return -1;
  auto it = s_HandleOf.find(entry);
  if (it != s_HandleOf.end()) return it->second;
  const int32_t h = kTexturePageHandleBase + int32_t(s_Handles.size());
  s_Handles.push_back(entry);
  s_HandleOf[entry] = h;
  return h;
}

// A value naming an existing texture is taken as a texture id before it is tried as a handle.
NativeTexture* TexturePage_NativeOfValue(int32_t value) {
  if (value == -1) return nullptr;
  if (Texture_Exists(value)) return Texture_Get(value);
  TexturePageEntry* e = TexturePage_FromValue(value);
  return e ? Texture_Get(e->tpage) : nullptr;
}

// Values below the base, past the table, or forgotten give null.
TexturePageEntry* TexturePage_FromValue(int32_t value) {
  if (value < kTexturePageHandleBase) return nullptr;
  const size_t i = size_t(value - kTexturePageHandleBase);
  return i < s_Handles.size() ? s_Handles[i] : nullptr;
}

void TexturePage_ForgetHandle(TexturePageEntry* entry) {
  auto it = s_HandleOf.find(entry);
  if (it == s_HandleOf.end()) return;
  // The slot is nulled rather than removed so other handles keep their values; this one is not
  // reused until TexturePage_ClearHandles.
  s_Handles[size_t(it->second - kTexturePageHandleBase)] = nullptr;
  s_HandleOf.erase(it);
}

void TexturePage_ClearHandles() {
  // Numbering restarts at the base, so an old handle value may later name a different entry.
  s_Handles.clear();
  s_HandleOf.clear();
}

void Texture_WriteQuad(NativeTexture* texture, const float corners[8], float u1, float v1, float u2, float v2,
                       const uint32_t colours[4]) {
  // Reserves six 24-byte vertices in a triangle list for this texture and writes triangles
  // TL-TR-BR and BR-BL-TL at the current draw depth; if the reservation fails the quad is dropped.
  VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
  if (!v) return;
  const float z = g_DrawDepth;
  const VertexPCT tl = {corners[0], corners[1], z, colours[0], u1, v1};
  const VertexPCT tr = {corners[2], corners[3], z, colours[1], u2, v1};
  const VertexPCT br = {corners[4], corners[5], z, colours[2], u2, v2};
  const VertexPCT bl = {corners[6], corners[7], z, colours[3], u1, v2};
  v[0] = tl;
  v[1] = tr;
  v[2] = br;
  v[3] = br;
  v[4] = bl;
  v[5] = tl;
}

bool Texture_Draw(int32_t id, float x, float y) {
  TextureSlot* slot = Texture_GetSlot(id);
  if (!slot) return false;
  // The whole texture at its own size, unrotated, white, with the draw alpha truncated.
  const float w = slot->width, h = slot->height;
  const Quad q = MakeQuad(x, y, 0, 0, w, h, 0, -1);
  EmitQuad(slot->texture, q, 0, 0, w * slot->texelWidth, h * slot->texelHeight,
           Word(kWhite, AlphaTruncated(GR_Draw_GetAlpha())), true);
  return true;
}

bool TexturePage_Draw(TexturePageEntry* e, float x, float y) {
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  // Zero target sides are written back as 1 into the entry itself, so drawing changes it.
  if (e->targetW == 0) e->targetW = 1;
  if (e->targetH == 0) e->targetH = 1;
  const Quad q = MakeQuad(x, y, e->targetX, e->targetY, e->targetX + e->targetW, e->targetY + e->targetH, 0, -1);
  EmitQuad(slot->texture, q, e->sourceX * slot->texelWidth, e->sourceY * slot->texelHeight,
           (e->sourceX + e->sourceW) * slot->texelWidth, (e->sourceY + e->sourceH) * slot->texelHeight,
           Colour_ToDeviceARGB(kWhite, GR_Draw_GetAlpha()), true);
  return true;
}

bool TexturePage_DrawPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha) {
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  // The given points are the top-left, top-right, bottom-right and bottom-left corners, so the
  // source rectangle can be mapped onto any four-sided shape.
  Quad q = {{x1, x2, x3, x4}, {y1, y2, y3, y4}};
  EmitQuad(slot->texture, q, e->sourceX * slot->texelWidth, e->sourceY * slot->texelHeight,
           (e->sourceX + e->sourceW) * slot->texelWidth, (e->sourceY + e->sourceH) * slot->texelHeight,
           Colour_ToDeviceARGB(colour, alpha), true);
  return true;
}

bool Texture_DrawExt(int32_t id, float xorig, float yorig, float x, float y, float xs, float ys, float angle,
                     uint32_t colour, float alpha) {
  TextureSlot* slot = Texture_GetSlot(id);
  if (!slot) return false;
  // A texture with no recorded size becomes 8 by 8 with texel 1/8, so its UVs span 0 to 1; this
  // stays in the slot.
  if (slot->width == 0 || slot->height == 0) {
    slot->width = slot->height = 8;
    slot->texelWidth = slot->texelHeight = 0.125f;
  }
  const float w = slot->width, h = slot->height;
  // The origin is in texture pixels and scaled before turning about x, y; xorig 16 with xs 2 puts
  // the left edge 32 pixels left of x.
  const float l = -xorig * xs, t = -yorig * ys;
  const Quad q = MakeQuad(x, y, l, t, l + w * xs, t + h * ys, angle, 0.001f);
  EmitQuad(slot->texture, q, 0, 0, w * slot->texelWidth, h * slot->texelHeight, Colour_ToDeviceARGB(colour, alpha),
           false);
  return true;
}

bool TexturePage_DrawExt(TexturePageEntry* e, float xorig, float yorig, float x, float y, float xs, float ys,
                         float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  if (e->targetW == 0) e->targetW = 1;
  if (e->targetH == 0) e->targetH = 1;
  // The origin is in bound space, so the target offset of a trimmed entry shifts the quad away
  // from it.
  const float l = (e->targetX - xorig) * xs, t = (e->targetY - yorig) * ys;
  const Quad q = MakeQuad(x, y, l, t, l + e->targetW * xs, t + e->targetH * ys, angle, 0.001f);
  EmitQuad(slot->texture, q, e->sourceX * slot->texelWidth, e->sourceY * slot->texelHeight,
           (e->sourceX + e->sourceW) * slot->texelWidth, (e->sourceY + e->sourceH) * slot->texelHeight,
           Colour_ToDeviceARGB(colour, alpha), true);
  return true;
}

bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                      float ys, float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = Texture_GetSlot(id);
  if (!slot) return false;
  // Left, top, width and height are texels of the texture; no corner ids are written.
  const Quad q = MakeQuad(x, y, 0, 0, width * xs, height * ys, angle, 0.001f);
  EmitQuad(slot->texture, q, left * slot->texelWidth, top * slot->texelHeight, (left + width) * slot->texelWidth,
           (top + height) * slot->texelHeight, Colour_ToDeviceARGB(colour, alpha), false);
  return true;
}

bool TexturePage_DrawPart(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                          float xs, float ys, float angle, uint32_t colour, float alpha) {
  const uint32_t c = Colour_ToDeviceARGB(colour, alpha);
  const uint32_t cs[4] = {c, c, c, c};
  return DrawPageRect(e, left, top, width, height, x, y, xs, ys, angle, cs, false, 0.001f);
}

bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  TextureSlot* slot = Texture_GetSlot(id);
  if (!slot) return false;
  // Truncated here, whereas TexturePage_DrawGeneral rounds.
  const uint8_t a = AlphaTruncated(alpha);
  uint32_t cs[4] = {Word(c1, a), Word(c2, a), Word(c3, a), Word(c4, a)};
  const Quad q = MakeQuad(x, y, 0, 0, width * xs, height * ys, angle, 0.0001f);
  EmitQuad(slot->texture, q, left * slot->texelWidth, top * slot->texelHeight, (left + width) * slot->texelWidth,
           (top + height) * slot->texelHeight, cs, false);
  return true;
}

bool TexturePage_DrawGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                             float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             float alpha) {
  const uint8_t a = AlphaRounded(alpha);
  const uint32_t cs[4] = {Word(c1, a), Word(c2, a), Word(c3, a), Word(c4, a)};
  return DrawPageRect(e, left, top, width, height, x, y, xs, ys, angle, cs, true, 0.0001f);
}

bool Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xs, float ys, uint8_t htiled,
                       uint8_t vtiled, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                       uint32_t colour, float alpha) {
  TextureSlot* slot = Texture_GetSlot(id);
  if (!slot) return false;
  const float w = slot->width, h = slot->height;
  const float fx = w * xs, fy = h * ys;
  // Steps beyond any screen are refused with the negative ones.
  if (!(fx >= 1.0f && fx < 1e9f) || !(fy >= 1.0f && fy < 1e9f)) return false;
  // Steps are whole pixels while each quad keeps the full scaled size, so a 64.7-pixel tile is
  // placed every 64 pixels.
  const int64_t stepx = int64_t(fx), stepy = int64_t(fy);
  const uint32_t c = Word(colour, AlphaRounded(alpha));
  const float l = -xorig * xs, r = w * xs + l, t = -yorig * ys, b = h * ys + t;
  // Positions beyond any room cannot be stepped through as whole numbers.
  for (float v : {x, y, regionLeft, regionTop, regionWidth, regionHeight})
    if (!(std::fabs(v) <= 1e15f)) return true;
  // Example: x 130, step 64: 130 % 64 is 2, moved to -62; with regionLeft 300 the jump adds 5
  // steps to 258, whose tile reaches past 300.
  int64_t x0 = int64_t(std::nearbyint(x));
  if (htiled == 1) {
    x0 %= stepx;
    if (x0 > 0) x0 -= stepx;
    // Skips whole steps in one division so a far region needs no per-tile loop; the while settles
    // the last step, leaving x0 at the first tile reaching regionLeft.
    if (regionLeft > float(x0 + stepx)) x0 += (int64_t(regionLeft) - x0 - 1) / stepx * stepx;
    while (regionLeft > float(x0 + stepx)) x0 += stepx;
  }
  if (regionLeft + regionWidth <= float(x0)) return true;
  const float u2 = w * slot->texelWidth, v2 = h * slot->texelHeight;
  for (;;) {
    // The vertical start is worked out again for each column, the same way as x0.
    int64_t y0 = int64_t(std::nearbyint(y));
    if (vtiled == 1) {
      y0 %= stepy;
      if (y0 > 0) y0 -= stepy;
      if (regionTop > float(y0 + stepy)) y0 += (int64_t(regionTop) - y0 - 1) / stepy * stepy;
      while (regionTop > float(y0 + stepy)) y0 += stepy;
    }
    while (regionTop + regionHeight > float(y0)) {
      // Four-vertex fans covering the whole texture; no corner ids are written here.
      VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleFan, slot->texture, 24, 4));
      if (!v) return true;
      const float X = float(x0), Y = float(y0), z = g_DrawDepth;
      v[0] = {X + l, Y + t, z, c, 0, 0};
      v[1] = {X + r, Y + t, z, c, u2, 0};
      v[2] = {X + r, Y + b, z, c, u2, v2};
      v[3] = {X + l, Y + b, z, c, 0, v2};
      // Without vertical tiling each column gets a single tile.
      if (vtiled != 1) break;
      y0 += stepy;
    }
    // Moves to the next column only while it still starts inside the region.
    if (htiled != 1 || !(regionLeft + regionWidth > float(x0 + stepx))) break;
    x0 += stepx;
  }
  return true;
}

bool TexturePage_DrawTiled(TexturePageEntry* e, float xorig, float yorig, float x, float y, float xs, float ys,
                           uint8_t htiled, uint8_t vtiled, float, float, float, float, uint32_t colour, float alpha) {
  // Scales below 0.0001 are refused; the region arguments are ignored and the world cull rectangle
  // is covered instead.
  if (!e || xs < 0.0001f || ys < 0.0001f) return false;
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  if (!htiled && !vtiled) return TexturePage_DrawExt(e, xorig, yorig, x, y, xs, ys, 0, colour, alpha);
  if (g_WorldChanged) GR_UpdateWorldCullRect();
  const double left = g_WorldCullLeft, right = g_WorldCullRight, top = g_WorldCullTop, bottom = g_WorldCullBottom;
  // The pitch comes from the full untrimmed bounds, while each tile draws only its target rect at
  // the target offset inside its cell.
  const double W = double(e->boundW) * xs, H = double(e->boundH) * ys;
  if (!(W > 0) || !(H > 0)) return true;
  double spanX = W, spanY = H, px = x, py = y;
  if (htiled) {
    // Covers the view plus two extra tiles, starting one pitch before the left edge; e.g. left 0,
    // right 640, W 100, x 30 gives 9 columns from -70.
    spanX = (std::floor(((right - left) + W - 1) / W) + 2) * W;
    px = std::fmod(double(x) - left, W) + left - W;
  }
  if (vtiled) {
    spanY = (std::floor(((bottom - top) + H - 1) / H) + 2) * H;
    py = std::fmod(double(y) - top, H) + top - H;
  }
  const double colsD = std::trunc(spanX / W), rowsD = std::trunc(spanY / H);
  // A tiny scale on a huge view would ask for millions of tiles.
  if (!(colsD >= 1) || !(rowsD >= 1) || colsD * rowsD > 4e6) return true;
  const int64_t cols = int64_t(colsD), rows = int64_t(rowsD);
  uint32_t c = Colour_ToDeviceARGB(colour, alpha);
  uint32_t cs[4] = {c, c, c, c};
  // Corner ids are applied once and shared by every tile.
  if (g_CornerIdSwitch) ApplyCornerIds(cs);
  const float u1 = e->sourceX * slot->texelWidth, v1 = e->sourceY * slot->texelHeight;
  const float u2 = (e->sourceX + e->sourceW) * slot->texelWidth, v2 = (e->sourceY + e->sourceH) * slot->texelHeight;
  const float tw = e->targetW * xs, th = e->targetH * ys;
  // Counts vertices still to write, so the last chunk asks only for what is left.
  int64_t remaining = rows * cols * 6;
  const int maxVerts = GR_Batch_GetMaxVertices();
  VertexPCT* v = nullptr;
  int64_t room = 0;
  const float z = g_DrawDepth;
  for (int64_t row = 0; row < rows; ++row)
    for (int64_t col = 0; col < cols; ++col) {
      if (room == 0) {
        int64_t chunk = std::min<int64_t>(maxVerts, remaining);
        // Chunks are cut to a multiple of 6 so no tile straddles two reservations.
        if (chunk > 6) chunk -= chunk % 6;
        v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, slot->texture, 24, int(chunk)));
        if (!v) return true;
        room = chunk;
      }
      const float X = float(px + e->targetX * xs + double(col) * W), Y = float(py + e->targetY * ys + double(row) * H);
      const VertexPCT tl = {X, Y, z, cs[0], u1, v1}, tr = {X + tw, Y, z, cs[1], u2, v1};
      const VertexPCT br = {X + tw, Y + th, z, cs[2], u2, v2}, bl = {X, Y + th, z, cs[3], u1, v2};
      v[0] = tl;
      v[1] = tr;
      v[2] = br;
      v[3] = br;
      v[4] = bl;
      v[5] = tl;
      v += 6;
      room -= 6;
      remaining -= 6;
    }
  return true;
}

void Texture_FlushAll(bool all) {
  for (NativeTexture* t = g_NativeTextures; t; t = t->next)
    if (all || !(t->flags & kNativeTexKeepOnFlush)) NativeTexture_Flush(t);
}

namespace {

// Little-endian whatever the host order.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool EMBI_Load(const uint8_t* body, uint32_t bodySize, uint8_t* image, uint32_t imageSize) {
  // The body is version word 1, a count, then count pairs of name and entry offsets into image; an
  // offset of 0 means absent.
  if (!body || bodySize < 8 || ReadU32(body) != 1) return false;
  const uint32_t count = ReadU32(body + 4);
  // Widened to 64 bits so a huge count cannot wrap; bodySize - 8 cannot underflow after the check
  // above.
  if (uint64_t(count) * 8 > bodySize - 8) return false;
  std::vector<EmbeddedImage> table;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t name = ReadU32(body + 8 + 8ull * i), entry = ReadU32(body + 12 + 8ull * i);
    EmbeddedImage e = {nullptr, nullptr};
    if (name) {
      // The name must start inside the image and end with a zero byte before the image ends.
      if (name >= imageSize || !std::memchr(image + name, 0, imageSize - name)) return false;
      e.name = reinterpret_cast<const char*>(image + name);
    }
    if (entry) {
      // The whole entry must lie inside the image; entries are used in place, not copied, so the
      // image must outlive the table.
      if (uint64_t(entry) + sizeof(TexturePageEntry) > imageSize) return false;
      e.entry = reinterpret_cast<TexturePageEntry*>(image + entry);
    }
    table.push_back(e);
  }
  // Any bad pair returns before this, leaving the previous table as it was.
  s_Embedded = std::move(table);
  return true;
}

// Returns the first match in table order, skipping unnamed images; with substring the query may
// appear anywhere in a name. The pointer lasts until the next EMBI_Load or EMBI_Clear.
const EmbeddedImage* EMBI_Find(const char* name, bool substring) {
  if (!name) return nullptr;
  for (const EmbeddedImage& e : s_Embedded) {
    if (!e.name) continue;
    if (substring ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

void EMBI_Clear() { s_Embedded.clear(); }
