// Drawing vector sprites: the paint of each fill (colour, gradient, bitmap
// or the shader's texture), the placing of a shape's vertices and fringes into
// the batcher, the stencil counting of clip layers, and a frame's walk through
// its display objects.
#include "gfx/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/console.h"
#include "gfx/batcher.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/viewport.h"

// ---- drawing ----

bool g_VectorSpriteAA = false;
// Scales the anti-alias fringe: DrawShape divides it by the shape's half pixel size, so a larger
// level pushes fringe points further out from the shape's edge.
float g_VectorSpriteAALevel = 1.0f;

namespace {

// Caps the vertices of one group, which is also the range a 16-bit triangle index can name; fill
// groups above it are skipped and line groups are cut to it.
constexpr uint32_t kMaxVertices = 65536;
// Stencil compare functions and stencil operations, as passed to the render-state calls below;
// VectorClipStates defaults to the same ALWAYS function and KEEP pass values.
constexpr uint32_t kCmpEqual = 3, kCmpAlways = 8;
constexpr uint32_t kOpKeep = 1, kOpIncr = 7, kOpDecr = 8;

// Fixed scratch positions: transformed vertices and fringe points.
float s_Positions[kMaxVertices * 2];
// Shared by every group: Place fills both arrays and Emit reads them straight after, before the
// next group overwrites them.
float s_Outer[kMaxVertices * 2];

// How one group is painted: a texture (null for plain colour) with the
// affine map from data coordinates to texture coordinates, and the inner
// and outer vertex colours.
struct Paint {
  // Null draws plain coloured vertices (16-byte format); non-null adds texture coordinates
  // (24-byte format).
  NativeTexture* texture = nullptr;
  // Row-vector 4x4 matrix, of which Writer reads only entries 0, 1, 4, 5, 12 and 13 (the 2D affine
  // part).
  float uv[16] = {};
  // Device words for the shape's own vertices and for its fringe points.
  uint32_t inner = 0, outer = 0;
};

// The six data values (m00, m10, m30, m01, m11, m31) go in so that x' = x*m00 + y*m10 + m30 and y'
// = x*m01 + y*m11 + m31, matching how Place and Writer read the matrix.
void Affine(float out[16], const float m[6]) {
  Matrix_Identity(out);
  out[0] = m[0];
  out[4] = m[1];
  out[12] = m[2];
  out[1] = m[3];
  out[5] = m[4];
  out[13] = m[5];
}

void ScaleTranslate(float out[16], float sx, float sy, float tx, float ty) {
  Matrix_Identity(out);
  out[0] = sx;
  out[5] = sy;
  out[12] = tx;
  out[13] = ty;
}

// a x b into a.
void Then(float a[16], const float b[16]) {
  // Matrix_Multiply is given a separate target, so the product goes through t before it is copied
  // back; in row-vector form a is applied first, then b.
  float t[16];
  Matrix_Multiply(t, a, b);
  std::memcpy(a, t, sizeof t);
}

// Worked value: -7 gives 0, 300 gives 255 and 128 passes through unchanged.
uint8_t Clamp255(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// Solid colour c (device word) through a multiplier, the object's
// multiplier and an add term.
uint32_t SolidColour(uint32_t c, const int32_t mul[4], const int32_t objectMul[4], const int32_t add[4]) {
  uint32_t out = 0;
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t cc = int32_t((c >> (8 * ch)) & 0xFF);
    // Colour terms come from the data and may hold any 32-bit value.
    const int64_t v = ((int64_t(objectMul[ch]) * ((int64_t(cc) * mul[ch]) >> 8)) >> 8) + add[ch];
    out |= uint32_t(Clamp255(v)) << (8 * ch);
  }
  return out;
}

uint32_t TexturedColour(const int32_t mul[4], const int32_t objectMul[4], const int32_t add[4]) {
  uint32_t out = 0;
  for (int ch = 0; ch < 4; ++ch) {
    // Textured fills have no channel of their own, so the vertex colour is just the product of the
    // two multipliers plus the add; 255 times 256 gives 255.
    const int64_t v = ((int64_t(mul[ch]) * objectMul[ch]) >> 8) + add[ch];
    out |= uint32_t(Clamp255(v)) << (8 * ch);
  }
  return out;
}

// The page texture of entry e of the list and its texel size; null when the
// entry or its page does not exist.
NativeTexture* PageTexture(const VectorPages& pages, int32_t e, const TexturePageEntry** entry, float* tw, float* th) {
  // Any bad index, a null list or a null entry yields null without touching the out parameters.
  if (e < 0 || e >= pages.count || !pages.entries || !pages.entries[e]) return nullptr;
  const TexturePageEntry* en = pages.entries[e];
  TextureSlot* slot = Texture_GetSlot(en->tpage);
  if (!slot || !slot->texture) return nullptr;
  *entry = en;
  *tw = slot->texelWidth;
  *th = slot->texelHeight;
  return slot->texture;
}

// A fill's texture from a page entry; a missing one skips the rest of the
// subshape.
bool FillPageTexture(const VectorPages& pages, int32_t entry, Paint* p, const TexturePageEntry** e, float* tw,
                     float* th, bool* skipRest) {
  p->texture = PageTexture(pages, entry, e, tw, th);
  // The caller breaks out of the subshape's group loop on this flag, so one missing page stops its
  // later groups as well.
  if (!p->texture) *skipRest = true;
  return p->texture != nullptr;
}

// Where a fill takes its texture from. False when the group draws no fill;
// `skipRest` when a page texture is missing (the rest of the subshape is
// skipped).
bool FillPaint(const VectorData& data, const VectorFillStyle& f, const VectorPages& pages, Paint* p, bool* skipRest) {
  *skipRest = false;
  float m[16], step[16];
  if (f.type == VectorFillStyle::kGradient) {
    Affine(m, f.matrix);
    // Maps gradient space into 0..1: -16384 gives 0, 0 gives 0.5 and 16384 gives 1.
    ScaleTranslate(step, 1.0f / 32768.0f, 1.0f / 32768.0f, 0.5f, 0.5f);
    Then(m, step);
    if (f.pageEntry >= 0) {
      const TexturePageEntry* e = nullptr;
      float tw = 0, th = 0;
      if (!FillPageTexture(pages, f.pageEntry, p, &e, &tw, &th, skipRest)) return false;
      // Narrows 0..1 to the entry's area on the page. Example: sourceX 10, sourceW 256, texel
      // width 1/1024 takes u from 10/1024 to 265/1024.
      ScaleTranslate(step, float(e->sourceW - 1) * tw, float(e->sourceH - 1) * th, float(e->sourceX) * tw,
                     float(e->sourceY) * th);
      Then(m, step);
    } else {
      // With no page entry, the gradient uses its own texture made by VectorData_CreateTextures.
      p->texture = Texture_Get(f.textureId);
      if (!p->texture) return false;
    }
    // FillPaint changes stage-0 addressing itself; DrawFrame saves the addressing before the walk
    // and puts it back afterwards.
    g_RenderStates.SetSamplerState(0, kSS_AddressU, 1);
    g_RenderStates.SetSamplerState(0, kSS_AddressV, 1);
    std::memcpy(p->uv, m, sizeof m);
    return true;
  }
  if (f.type == VectorFillStyle::kBitmap) {
    // bitmapItem indexes the data's own items and must name a bitmap item; otherwise the group
    // draws no fill.
    if (f.bitmapItem < 0 || size_t(f.bitmapItem) >= data.items.size()) return false;
    const VectorItem& item = data.items[size_t(f.bitmapItem)];
    if (item.type != VectorItem::kBitmap) return false;
    Affine(m, f.matrix);
    if (item.pageEntry >= 0) {
      const TexturePageEntry* e = nullptr;
      float tw = 0, th = 0;
      if (!FillPageTexture(pages, item.pageEntry, p, &e, &tw, &th, skipRest)) return false;
      // Sizes below 1 are raised to 1 so that the divisions below never divide by zero.
      const float sw = float(std::max<int16_t>(e->sourceW, 1)), sh = float(std::max<int16_t>(e->sourceH, 1));
      const float bw = float(std::max<int16_t>(e->boundW, 1)), bh = float(std::max<int16_t>(e->boundH, 1));
      // The net map is u = (px*sw/bw + sourceX) * tw. Example: bound width 200, source width 100,
      // px 50 gives texel sourceX + 25.
      ScaleTranslate(step, 1, 1, float(e->sourceX) * bw / sw, float(e->sourceY) * bh / sh);
      Then(m, step);
      ScaleTranslate(step, sw / bw * tw, sh / bh * th, 0, 0);
      Then(m, step);
    } else {
      TextureSlot* slot = Texture_GetSlot(item.textureId);
      if (!slot || !slot->texture) return false;
      p->texture = slot->texture;
      // Decoded bitmap textures map pixel coordinates straight to texels through the slot's texel
      // size.
      ScaleTranslate(step, slot->texelWidth, slot->texelHeight, 0, 0);
      Then(m, step);
    }
    // Bitmap kinds 1 and 3 get the same addressing value as gradients; every other kind gets 0.
    const uint32_t address = (f.bitmapKind == 1 || f.bitmapKind == 3) ? 1 : 0;
    g_RenderStates.SetSamplerState(0, kSS_AddressU, address);
    g_RenderStates.SetSamplerState(0, kSS_AddressV, address);
    std::memcpy(p->uv, m, sizeof m);
    return true;
  }
  // Solid fills need no texture; empty fills, and any type not listed, draw nothing.
  return f.type == VectorFillStyle::kSolid;
}

// While a shader is set, solid fills and lines draw with the first page
// entry's page at the entry's top-left texel.
bool ShaderPaint(const VectorPages& pages, Paint* p) {
  // Either a requested or an applied shader is enough to switch solid fills and lines to page 0.
  if (!Shader_GetRequested() && !Shader_GetApplied()) return false;
  const TexturePageEntry* e = nullptr;
  float tw = 0, th = 0;
  p->texture = PageTexture(pages, 0, &e, &tw, &th);
  if (!p->texture) return false;
  // A zero linear part with only a translation gives every vertex the same texel.
  std::memset(p->uv, 0, sizeof p->uv);
  p->uv[12] = float(e->sourceX) * tw;
  p->uv[13] = float(e->sourceY) * th;
  return true;
}

// Transforms the first n vertices, and their fringe points when asked.
void Place(const std::vector<float>& vertices, size_t n, const std::vector<float>* offsets, const float m[16],
           float fringeScale) {
  for (size_t k = 0; k < n; ++k) {
    const float x = vertices[2 * k], y = vertices[2 * k + 1];
    // Row-vector transform into the batcher's coordinates, the same form Writer uses for texture
    // coordinates.
    s_Positions[2 * k] = x * m[0] + y * m[4] + m[12];
    s_Positions[2 * k + 1] = x * m[1] + y * m[5] + m[13];
  }
  if (!offsets) return;
  // Only vertices that have an offset pair get a fringe point, so Emit must check both ends of an
  // edge against this count.
  const size_t outer = std::min(n, offsets->size() / 2);
  for (size_t k = 0; k < outer; ++k) {
    const float ox = (*offsets)[2 * k] * fringeScale, oy = (*offsets)[2 * k + 1] * fringeScale;
    // Offsets go through the linear part only (no translation), because they are directions from
    // the placed vertex.
    s_Outer[2 * k] = s_Positions[2 * k] + ox * m[0] + oy * m[4];
    s_Outer[2 * k + 1] = s_Positions[2 * k + 1] + ox * m[1] + oy * m[5];
  }
}

struct Writer {
  const Paint& paint;
  const std::vector<float>& vertices;
  void* at;
  // Outer points reuse the data position of their inner vertex, so a fringe samples the same texel
  // as the edge it borders.
  void Put(size_t k, bool outer) {
    const float* pos = outer ? &s_Outer[2 * k] : &s_Positions[2 * k];
    const uint32_t colour = outer ? paint.outer : paint.inner;
    if (paint.texture) {
      const float x = vertices[2 * k], y = vertices[2 * k + 1];
      const float* m = paint.uv;
      auto* v = static_cast<VertexPCT*>(at);
      *v = {pos[0], pos[1], g_DrawDepth, colour, x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
      at = v + 1;
    } else {
      auto* v = static_cast<VertexPC*>(at);
      *v = {pos[0], pos[1], g_DrawDepth, colour};
      at = v + 1;
    }
  }
};

// The fringe quads of the edges whose both ends have fringe points, then
// the triangles.
int32_t Emit(const std::vector<float>& vertices, size_t n, const std::vector<uint16_t>& triangles,
             const std::vector<uint16_t>* edges, size_t outerCount, const Paint& paint) {
  // The vertex sizes in bytes: position, depth and colour make 16; the two texture coordinates add
  // 8 more.
  const int format = paint.texture ? 24 : 16;
  int32_t emitted = 0;
  if (edges) {
    auto usable = [&](size_t e) {
      const size_t a = (*edges)[e], b = (*edges)[e + 1];
      return a < outerCount && b < outerCount && a < n && b < n;
    };
    size_t total = 0;
    // Usable edges are counted first so that each allocation is sized exactly to the quads written
    // into it.
    for (size_t e = 0; e + 1 < edges->size(); e += 2) total += usable(e) ? 1 : 0;
    // Six vertices per edge quad. Example: 1000 batch vertices give chunks of 166 edges, so 400
    // edges go out as 166, 166 and 68.
    const size_t chunk = size_t(std::max(1, GR_Batch_GetMaxVertices() / 6));
    size_t e = 0;
    for (size_t done = 0; done < total; done += chunk) {
      const size_t count = std::min(chunk, total - done);
      Writer w{paint, vertices, Graphics_AllocVerts(kPrimTriangleList, paint.texture, format, int(count * 6))};
      // A failed allocation stops the group early and returns only what was already counted.
      if (!w.at) return emitted;
      // e advances over skipped edges too, and carries on across chunks so that no edge is written
      // twice.
      for (size_t i = 0; i < count; e += 2) {
        if (!usable(e)) continue;
        const size_t a = (*edges)[e], b = (*edges)[e + 1];
        // Each edge becomes two triangles spanning the inner edge and its outer points; the outer
        // colour usually has alpha 0, which fades the edge.
        w.Put(a, false), w.Put(b, false), w.Put(a, true);
        w.Put(a, true), w.Put(b, false), w.Put(b, true);
        ++i;
      }
      emitted += int32_t(count * 2);
    }
  }
  const size_t triangleCount = triangles.size() / 3;
  const size_t chunk = size_t(std::max(1, GR_Batch_GetMaxVertices() / 3));
  for (size_t done = 0; done < triangleCount; done += chunk) {
    const size_t count = std::min(chunk, triangleCount - done);
    Writer w{paint, vertices, Graphics_AllocVerts(kPrimTriangleList, paint.texture, format, int(count * 3))};
    if (!w.at) return emitted;
    for (size_t i = 0; i < count * 3; ++i) {
      const size_t k = triangles[done * 3 + i];
      // Line triangles may name vertices past the first 65536: those stand
      // at the last placed vertex.
      w.Put(k < n ? k : n - 1, false);
    }
    emitted += int32_t(count);
  }
  return emitted;
}

// Pixels per data unit of a shape transform on the screen, halved: the
// transform times world, view and projection applied to the origin and the
// unit axes, in viewport pixels.
float PixelSize(const float shape[16]) {
  float world[16], view[16], projection[16], m[16];
  Matrix_Get(kMatrixWorld, world);
  Matrix_Get(kMatrixView, view);
  Matrix_Get(kMatrixProjection, projection);
  std::memcpy(m, shape, sizeof m);
  Then(m, world);
  Then(m, view);
  Then(m, projection);
  const float vw = float(g_ViewportW > 0 ? g_ViewportW : g_ScreenWidth);
  const float vh = float(g_ViewportH > 0 ? g_ViewportH : g_ScreenHeight);
  const float z = g_DrawDepth;
  // Clip-space position divided by w is in -1..1; multiplying by half the viewport size turns
  // differences into pixels.
  auto screen = [&](float x, float y, float* sx, float* sy) {
    const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
    float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
    // A zero w would divide by zero, so it is treated as 1.
    if (cw == 0.0f) cw = 1.0f;
    *sx = cx / cw * vw * 0.5f;
    *sy = cy / cw * vh * 0.5f;
  };
  float ox, oy, ax, ay, bx, by;
  screen(0, 0, &ox, &oy);
  screen(1, 0, &ax, &ay);
  screen(0, 1, &bx, &by);
  const float la = std::hypot(ax - ox, ay - oy), lb = std::hypot(bx - ox, by - oy);
  // Example: 4 pixels per unit gives 2; DrawShape then uses level/2 as the fringe scale.
  const float s = std::max(la, lb) * 0.5f;
  // NaN or infinite results become 0, so DrawShape falls back to the unscaled level.
  return std::isfinite(s) ? s : 0.0f;
}

}  // namespace

int32_t VectorData_DrawShape(const VectorData& data, const VectorItem& item, const float transform[16], bool fringe,
                             const VectorColourTerms& terms, const VectorPages& pages) {
  if (item.type != VectorItem::kShape) return 0;
  float fringeScale = 0.0f;
  if (fringe) {
    const float s = PixelSize(transform);
    // Example: level 1 and s = 2 give offsets half their length in data units.
    fringeScale = s > 0.0f ? g_VectorSpriteAALevel / s : g_VectorSpriteAALevel;
  }
  Paint shaderPaint;
  // Worked out once per shape, because the shader state does not change between groups.
  const bool shaderTextured = ShaderPaint(pages, &shaderPaint);
  int32_t emitted = 0;
  for (const VectorSubshape& sub : item.subshapes)
    for (const VectorTriangleGroup& g : sub.groups) {
      if (g.fillStyle >= 0 && !g.fillTriangles.empty() && size_t(g.fillStyle) < sub.fills.size()) {
        const size_t n = g.fillVertices.size() / 2;
        const bool withFringe = fringe && !g.fillFringeOffsets.empty();
        // The fill limits match the scratch arrays: too many vertices or fringe offsets skip the
        // group with a console message instead of writing past the end.
        if (n > kMaxVertices) {
          err_csol->Output("SWF subshape has too many verts!!\n");
        } else if (withFringe && g.fillFringeOffsets.size() / 2 > kMaxVertices) {
          err_csol->Output("SWF subshape has too many aa verts!!\n");
        } else {
          const VectorFillStyle& f = sub.fills[size_t(g.fillStyle)];
          Paint paint;
          bool skipRest = false;
          const bool fills = FillPaint(data, f, pages, &paint, &skipRest);
          // Leaves only this subshape's group loop; the item's next subshape still draws.
          if (skipRest) break;
          if (fills) {
            if (f.type == VectorFillStyle::kSolid) {
              if (shaderTextured) {
                // Copies the shader's texture and fixed texel; the colours below then replace the
                // paint's colour words.
                paint = shaderPaint;
              }
              paint.inner = SolidColour(f.colour, terms.inner, terms.objectMul, terms.objectAdd);
              paint.outer = SolidColour(f.colour, terms.fringe, terms.objectMul, terms.fringeAdd);
            } else {
              paint.inner = TexturedColour(terms.inner, terms.objectMul, terms.objectAdd);
              paint.outer = TexturedColour(terms.fringe, terms.objectMul, terms.fringeAdd);
            }
            Place(g.fillVertices, n, withFringe ? &g.fillFringeOffsets : nullptr, transform, fringeScale);
            // The fringe count is the number of offset pairs, already checked against kMaxVertices
            // above.
            emitted += Emit(g.fillVertices, n, g.fillTriangles, withFringe ? &g.fillFringeEdges : nullptr,
                            g.fillFringeOffsets.size() / 2, paint);
          }
        }
      }
      if (g.lineStyle >= 0 && !g.lineTriangles.empty() && size_t(g.lineStyle) < sub.lineColours.size()) {
        // Line groups are cut rather than skipped; Emit moves indices past the cut to the last
        // placed vertex.
        const size_t n = std::min<size_t>(g.lineVertices.size() / 2, kMaxVertices);
        const bool withFringe = fringe && !g.lineFringeOffsets.empty();
        Paint paint;
        if (shaderTextured) paint = shaderPaint;
        const uint32_t c = sub.lineColours[size_t(g.lineStyle)];
        paint.inner = SolidColour(c, terms.inner, terms.objectMul, terms.objectAdd);
        paint.outer = SolidColour(c, terms.fringe, terms.objectMul, terms.fringeAdd);
        if (n > 0) {
          Place(g.lineVertices, n, withFringe ? &g.lineFringeOffsets : nullptr, transform, fringeScale);
          emitted += Emit(g.lineVertices, n, g.lineTriangles, withFringe ? &g.lineFringeEdges : nullptr,
                          std::min<size_t>(g.lineFringeOffsets.size() / 2, kMaxVertices), paint);
        }
      }
    }
  return emitted;
}

void VectorClipStates::Save() {
  // Reads the caller's states so that Mask can bring back their colour and z writes, and Restore
  // can hand the whole set back at the end of a frame.
  ref = g_RenderStates.GetRenderState(kRS_StencilRef);
  enable = g_RenderStates.GetRenderState(kRS_StencilEnable);
  func = g_RenderStates.GetRenderState(kRS_StencilFunc);
  pass = g_RenderStates.GetRenderState(kRS_StencilPass);
  colourWrite = g_RenderStates.GetRenderState(kRS_ColourWriteEnable);
  zWrite = g_RenderStates.GetRenderState(kRS_ZWriteEnable);
}

void VectorClipStates::Restore() const {
  g_RenderStates.SetRenderState(kRS_StencilRef, ref);
  g_RenderStates.SetRenderState(kRS_StencilEnable, enable);
  g_RenderStates.SetRenderState(kRS_StencilFunc, func);
  g_RenderStates.SetRenderState(kRS_StencilPass, pass);
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable, colourWrite);
  g_RenderStates.SetRenderState(kRS_ZWriteEnable, zWrite);
}

namespace {
// Clip shapes only count into the stencil: op adds one (opening) or takes
// one away (closing) wherever they cover.
void VectorClip_Count(uint32_t op) {
  // The shape's pixels change only the stencil count; with colour and z writes off, a clip shape
  // never shows.
  g_RenderStates.SetRenderState(kRS_StencilEnable, 1);
  g_RenderStates.SetRenderState(kRS_StencilFunc, kCmpAlways);
  g_RenderStates.SetRenderState(kRS_StencilPass, op);
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable, 0);
  g_RenderStates.SetRenderState(kRS_ZWriteEnable, 0);
}
}  // namespace

void VectorClip_Open() { VectorClip_Count(kOpIncr); }

void VectorClip_Close() { VectorClip_Count(kOpDecr); }

void VectorClip_Mask(int32_t open, const VectorClipStates& saved) {
  // Only pixels whose count equals the number of open clips pass, meaning pixels that every open
  // clip covered.
  g_RenderStates.SetRenderState(kRS_StencilRef, uint32_t(open));
  g_RenderStates.SetRenderState(kRS_StencilFunc, kCmpEqual);
  g_RenderStates.SetRenderState(kRS_StencilPass, kOpKeep);
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable, saved.colourWrite);
  g_RenderStates.SetRenderState(kRS_ZWriteEnable, saved.zWrite);
  // Stencil testing is set last and turned off entirely once no clip is open.
  g_RenderStates.SetRenderState(kRS_StencilEnable, open > 0 ? 1 : 0);
}

void VectorData_SpriteTransform(float out[16], float xorigin, float yorigin, float x, float y, float xscale,
                                float yscale, float angle) {
  float t[16], s[16], rot[16], tmp[16];
  // The origin is given in pixels, so it is converted to data units first. Example: xorigin 10
  // becomes -200 units, which the 0.05 scale brings back to -10 pixels, placing the origin at 0.
  ScaleTranslate(t, 1, 1, -xorigin / VECTOR_UNIT, -yorigin / VECTOR_UNIT);
  ScaleTranslate(s, VECTOR_UNIT * xscale, VECTOR_UNIT * yscale, 0, 0);
  Matrix_Multiply(tmp, t, s);
  Matrix_BuildRotationZ(rot, angle);
  Matrix_Multiply(out, tmp, rot);
  // Translation is added after the rotation so that the sprite turns about its origin and not
  // about (x, y).
  out[12] += x;
  out[13] += y;
}

int32_t VectorData_DrawFrame(const VectorData& data, int32_t frame, float xorigin, float yorigin, float x, float y,
                             float xscale, float yscale, float angle, uint32_t colour, float alpha,
                             const VectorPages& pages) {
  const int32_t f = VectorData_FrameIndex(data, frame);
  // Returning here happens before any state is saved or changed.
  if (f < 0 || data.items.empty()) return 0;
  // Gradient and bitmap fills change stage-0 addressing, so it is saved and put back on return.
  const uint32_t savedU = g_RenderStates.GetSamplerState(0, kSS_AddressU);
  const uint32_t savedV = g_RenderStates.GetSamplerState(0, kSS_AddressV);
  VectorClipStates saved;
  saved.Save();
  float sprite[16];
  VectorData_SpriteTransform(sprite, xorigin, yorigin, x, y, xscale, yscale, angle);
  VectorColourTerms terms;
  const uint32_t inner = Colour_ToDeviceARGB(colour, alpha);
  // terms.inner takes the bytes of the device word, already holding the alpha.
  for (int ch = 0; ch < 4; ++ch) terms.inner[ch] = int32_t((inner >> (8 * ch)) & 0xFF);
  // Blue comes from bits 16..23 of the script colour and red from the low byte; the fringe keeps
  // the colour but gets alpha 0, so it fades out.
  terms.fringe[0] = int32_t((colour >> 16) & 0xFF);
  terms.fringe[1] = int32_t((colour >> 8) & 0xFF);
  terms.fringe[2] = int32_t(colour & 0xFF);
  terms.fringe[3] = 0;
  const std::vector<VectorDisplayObject>& objects = data.frames[size_t(f)].objects;
  auto draw = [&](const VectorDisplayObject& o, bool fringe) -> int32_t {
    if (!o.draws || o.item >= data.items.size()) return 0;
    float shape[16];
    Affine(shape, o.matrix);
    // The object's matrix applies first, then the sprite transform.
    Then(shape, sprite);
    // Object colour terms are red-first; order reorders them to the device byte order of
    // VectorColourTerms.
    const int order[4] = {2, 1, 0, 3};  // blue, green, red, alpha of the red-first terms
    for (int ch = 0; ch < 4; ++ch) {
      terms.objectMul[ch] = o.colourMul[order[ch]];
      terms.objectAdd[ch] = o.colourAdd[order[ch]];
      // The fringe takes the same add as the object itself.
      terms.fringeAdd[ch] = o.colourAdd[order[ch]];
    }
    return VectorData_DrawShape(data, data.items[o.item], shape, fringe, terms, pages);
  };
  std::vector<const VectorDisplayObject*> clips;
  clips.reserve(objects.size());
  // Closes every open clip whose clipDepth lies below depth, newest first: the clip shape is drawn
  // again with DECR to take its count back out. Example: a clip with clipDepth 5 still masks depth
  // 5 and closes at depth 6.
  auto closeBelow = [&](int64_t depth) {
    bool closed = false;
    for (size_t i = clips.size(); i-- > 0;) {
      if (int64_t(clips[i]->clipDepth) >= depth) continue;
      VectorClip_Close();
      draw(*clips[i], false);
      clips.erase(clips.begin() + ptrdiff_t(i));
      closed = true;
    }
    // The mask is reset only when something closed, to the count of clips still open.
    if (closed) VectorClip_Mask(int32_t(clips.size()), saved);
  };
  int32_t emitted = 0;
  for (const VectorDisplayObject& o : objects) {
    // Clips ended by this object's depth close before it draws, so it is no longer masked by them.
    closeBelow(o.depth);
    const bool clip = o.clipDepth > 0;
    if (clip) {
      clips.push_back(&o);
      // Opening before the draw makes the clip shape's own pixels count into the stencil.
      VectorClip_Open();
    }
    // With no open clip, stencil testing is turned off for ordinary objects.
    if (clips.empty()) g_RenderStates.SetRenderState(kRS_StencilEnable, 0);
    // Clip shapes never draw a fringe: it would widen their stencil area.
    emitted += draw(o, !clip && g_VectorSpriteAA);
    // After the clip's own pixels are counted, the objects that follow are masked to the new
    // count.
    if (clip) VectorClip_Mask(int32_t(clips.size()), saved);
  }
  // INT64_MAX is above every clip depth, so every clip still open is closed here.
  closeBelow(INT64_MAX);
  saved.Restore();
  g_RenderStates.SetSamplerState(0, kSS_AddressU, savedU);
  g_RenderStates.SetSamplerState(0, kSS_AddressV, savedV);
  return emitted;
}

void VectorData_DrawTiled(const VectorData& data, int32_t frame, float xorigin, float yorigin, float width,
                          float height, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha, const VectorPages& pages) {
  if (xscale == 0.0f || yscale == 0.0f) return;
  const float w = std::fabs(xscale) * width, h = std::fabs(yscale) * height;
  // The negated test also rejects NaN sizes.
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  float ox = xorigin * xscale, oy = yorigin * yscale;
  // A negative scaled origin lies a tile further on; adding one tile brings it back within the
  // tile.
  if (ox < 0) ox += w;
  if (oy < 0) oy += h;
  // Tile counts are bounded: a tiny tile over a huge region must not spin.
  constexpr double kMaxTiles = 1 << 20;
  float firstX = x, firstY = y;
  int64_t columns = 1, rows = 1;
  if (htiled) {
    float s = FloatWrap(x - regionLeft - ox, w);
    // A positive offset steps back one tile, so drawing begins with a tile at or before the
    // region's left edge.
    if (s > 0) s -= w;
    firstX = ox + regionLeft + s;
    // The extra column covers the partly shown tiles at both ends. Example: region 100 and tile 30
    // give ceil(3.33) + 1 = 5 columns.
    const double n = std::ceil(double(regionWidth) / w) + 1;
    columns = int64_t(std::clamp(n, 0.0, kMaxTiles));
  }
  if (vtiled) {
    float s = FloatWrap(y - regionTop - oy, h);
    if (s > 0) s -= h;
    firstY = oy + regionTop + s;
    const double n = std::ceil(double(regionHeight) / h) + 1;
    rows = int64_t(std::clamp(n, 0.0, kMaxTiles));
  }
  // A region that would need more than 2^20 tiles in total draws nothing at all.
  if (double(columns) * double(rows) > kMaxTiles) return;
  for (int64_t row = 0; row < rows; ++row)
    for (int64_t column = 0; column < columns; ++column)
      VectorData_DrawFrame(data, frame, xorigin, yorigin, firstX + float(column) * w, firstY + float(row) * h, xscale,
                           yscale, 0, colour, alpha, pages);
}
