// Surfaces (off-screen targets), textures and their sampling settings, and
// saving the screen or a surface as a PNG image.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "buffers/buffer.h"
#include "builtins/builtins.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/size_limits.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/background.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/font.h"
#include "gfx/image_decode.h"
#include "gfx/primitives.h"
#include "gfx/readback.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/surface.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/world_iface.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

float F(RValue* a, int n) { return KWGetFloat(a, n); }
int32_t I(RValue* a, int n) { return KWGetInt32(a, n); }
uint32_t C(RValue* a, int n) { return uint32_t(KWGetInt32(a, n)); }

void SetPtr(RValue* r, int64_t value) {
  RValue_Release(r);
  r->ptr = reinterpret_cast<void*>(intptr_t(value));
  r->kind = VALUE_PTR;
  r->flags = 0;
}

// Every surface drawing, reading, saving and copying built-in checks its id
// first.
bool SurfaceUsable(int32_t id) {
  if (GR_Surface_Exists(id)) return true;
  ReportError("Trying to use non-existing surface.", false);
  return false;
}

// False when no surface can be made: a zero size is a fatal error, and a
// negative one fails as the device would, with no record made for it.
bool CheckCreateSize(int32_t w, int32_t h) {
  // The zero check runs before the size check, so a 0 x 9000 request gets the zero-size message
  // rather than the size-limit one.
  if (w == 0 || h == 0) KWError("Can't create a surface with either a width or height of 0");
  // Either side above kMaxSurfaceSide gets a non-fatal report. A negative side passes this test
  // and is caught only by the final check.
  if (w > kMaxSurfaceSide || h > kMaxSurfaceSide) {
    char text[128];
    std::snprintf(text, sizeof text, "Can't create a surface of %d x %d: the largest is %d x %d", w, h,
                  kMaxSurfaceSide, kMaxSurfaceSide);
    ReportError(text, false);
    return false;
  }
  // Example: 64 x -1 reaches here and returns false with no message, so the caller hands back -1.
  return w > 0 && h > 0;
}

// ---- surfaces ----
void F_Create(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // -1 is stored first so that every early return leaves the script with -1.
  RValue_SetReal(r, -1);
  const int32_t w = I(a, 0), h = I(a, 1);
  if (!CheckCreateSize(w, h)) return;
  RValue_SetReal(r, double(GR_Surface_Create(w, h, -1)));
}
void F_CreateSpecial(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, -1);
  const int32_t w = I(a, 0), h = I(a, 1), format = I(a, 2);
  // The format argument goes to the device layer as it is; only the sides are checked here.
  if (!CheckCreateSize(w, h)) return;
  RValue_SetReal(r, double(GR_Surface_CreateSpecial(w, h, -1, format)));
}
void F_CreateExt(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  // Always yields -1 with a report; the arguments are never read.
  RValue_SetReal(r, -1);
  ReportError("surface_create_ext() not supported", false);
}
void F_Resize(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0), w = I(a, 1), h = I(a, 2);
  // Resizing rejects zero, negative and oversize sides alike, with one non-fatal report and no
  // change to r.
  if (w < 1 || w > kMaxSurfaceSide || h < 1 || h > kMaxSurfaceSide) {
    ReportError("Invalid surface dimensions", false);
    return;
  }
  // For the application surface only the stored size changes. The second test stops an id equal to
  // the no-surface marker from being taken for it.
  if (id == g_ApplicationSurfaceId && id != kNoApplicationSurface) {
    // The room drawing applies the new size when it next draws.
    g_AppSurfaceStoredWidth = w;
    g_AppSurfaceStoredHeight = h;
    RValue_SetReal(r, 1);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    ReportError("Surface does not exist", false);
    return;
  }
  // r becomes 1 only when the device resize succeeds. Otherwise it keeps the value it came in
  // with.
  if (GR_Surface_Resize(id, w, h)) RValue_SetReal(r, 1);
}
void F_Exists(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, GR_Surface_Exists(I(a, 0)) ? 1 : 0);
}
void F_Free(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  // Freeing the application surface through this built-in is ignored without a report.
  if (id != g_ApplicationSurfaceId) GR_Surface_Free(id, false);
}
void F_GetWidth(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  // A missing id gives -1 with no error report. Contrast the draw built-ins, which report one.
  RValue_SetReal(r, GR_Surface_Exists(id) ? double(GR_Surface_GetWidth(id)) : -1.0);
}
void F_GetHeight(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  RValue_SetReal(r, GR_Surface_Exists(id) ? double(GR_Surface_GetHeight(id)) : -1.0);
}
void F_GetTexture(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  // The texture comes back as a pointer-kind value. A missing surface gives the -1 pointer.
  SetPtr(r, GR_Surface_Exists(id) ? GR_Surface_GetTexture(id) : -1);
}
void F_SetTarget(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // Surface_SetTarget binds the surface to target slot 0.
  RValue_SetReal(r, Surface_SetTarget(I(a, 0)) ? 1 : 0);
}
void F_SetTargetExt(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t slot = I(a, 0), id = I(a, 1);
  // Only slots 0 to 3 are accepted. Because && short-circuits, an out-of-range slot returns 0
  // without calling the device.
  RValue_SetReal(r, slot >= 0 && slot < 4 && GR_Surface_SetTarget(uint32_t(slot), id) ? 1 : 0);
}
void F_ResetTarget(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, GR_Surface_ResetTarget() ? 1 : 0);
}
// Only stores the flag; the getter below reads it back as 1 or 0.
void F_DepthDisable(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { g_SurfaceDepthDisable = KWGetBool(a, 0); }
void F_GetDepthDisable(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, g_SurfaceDepthDisable ? 1 : 0);
}

// ---- drawing surfaces ----
bool RoomArea(float* w, float* h) {
  // With no world or no current room this returns false, and the tiled draws then draw nothing.
  RoomVars* room = g_InstanceWorld ? g_InstanceWorld->CurrentRoomVars() : nullptr;
  if (!room) return false;
  *w = float(room->width);
  *h = float(room->height);
  return true;
}
void F_Draw(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  // Plain draw: scale 1 on both axes, rotation 0, white, and the current draw alpha.
  if (SurfaceUsable(id)) GR_Surface_DrawExt(id, F(a, 1), F(a, 2), 1, 1, 0, kWhite, GR_Draw_GetAlpha());
}
void F_DrawExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  if (SurfaceUsable(id)) GR_Surface_DrawExt(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
void F_DrawPart(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  // The six position and part arguments pass through in script order, with scale 1, white and the
  // current draw alpha.
  if (SurfaceUsable(id))
    GR_Surface_DrawPart(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), 1, 1, kWhite, GR_Draw_GetAlpha());
}
void F_DrawPartExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  if (SurfaceUsable(id))
    GR_Surface_DrawPart(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), C(a, 9),
                        F(a, 10));
}
void F_DrawGeneral(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  // The general form passes nine floats, four colours and an alpha, all in script order.
  if (SurfaceUsable(id))
    GR_Surface_DrawGeneral(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                           C(a, 10), C(a, 11), C(a, 12), C(a, 13), F(a, 14));
}
void F_DrawStretched(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  if (SurfaceUsable(id)) GR_Surface_DrawStretched(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), kWhite, GR_Draw_GetAlpha());
}
void F_DrawStretchedExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  if (SurfaceUsable(id)) GR_Surface_DrawStretched(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), F(a, 6));
}
// Shared by both tiled forms. The room's width and height from RoomArea are passed to the device
// as the area to tile over.
void Tiled(RValue* a, float xscale, float yscale, uint32_t colour, float alpha) {
  const int32_t id = I(a, 0);
  float w = 0, h = 0;
  if (SurfaceUsable(id) && RoomArea(&w, &h))
    GR_Surface_DrawTiled(id, F(a, 1), F(a, 2), xscale, yscale, true, true, 0, 0, w, h, colour, alpha);
}
void F_DrawTiled(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { Tiled(a, 1, 1, kWhite, GR_Draw_GetAlpha()); }
void F_DrawTiledExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  Tiled(a, F(a, 3), F(a, 4), C(a, 5), F(a, 6));
}

// ---- pixels, saving and copying ----
// 0xAARRGGBB to 0xAABBGGRR (and back: the swap is its own inverse).
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

// Reads one pixel as a 1 x 1 grab, converts it to script order and frees the grabbed block. A
// missing surface or a failed grab gives 0.
uint32_t SurfacePixel(RValue* a) {
  const int32_t id = I(a, 0);
  // The coordinates are floored before truncation so negatives round down: 2.7 gives 2 and -0.5
  // gives -1, not 0.
  const int32_t x = TruncToInt32(std::floor(F(a, 1))), y = TruncToInt32(std::floor(F(a, 2)));
  if (!SurfaceUsable(id)) return 0;
  uint32_t* p = Surface_GrabPixels(GR_Surface_GetNative(id), x, y, 1, 1);
  if (!p) return 0;
  // Example: the device word 0x80FF0000 becomes 0x800000FF.
  const uint32_t c = SwapRedBlue(p[0]);
  MemoryManager::Free(p);
  return c;
}
void F_GetPixelExt(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, 0);
  RValue_SetReal(r, double(SurfacePixel(a)));
}
void F_GetPixel(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, 0);
  // Alpha is masked off. A script-order 0x800000FF yields 255.
  RValue_SetReal(r, double(SurfacePixel(a) & 0xFFFFFF));
}

// Swaps to file order (and, for the screen, makes it opaque), writes, frees.
void WritePixels(const char* name, uint32_t* pixels, int32_t w, int32_t h, bool opaque) {
  // A failed grab (null) means nothing is written or freed here.
  if (!pixels) return;
  // The product is taken in size_t, so large sides cannot overflow int arithmetic.
  const size_t n = size_t(w) * size_t(h);
  // For the screen, full alpha is ORed in. Example: 0x00123456 swaps to 0x00563412 and is stored
  // as 0xFF563412. Surfaces keep their own alpha.
  for (size_t i = 0; i < n; ++i) pixels[i] = SwapRedBlue(pixels[i]) | (opaque ? 0xFF000000u : 0);
  // With a null name the pixels are still converted and freed, but no file is written.
  if (name) write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), w, h);
  MemoryManager::Free(pixels);
}
void SaveSurface(int32_t id, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  // An empty or negative part writes no file and grabs nothing.
  if (w <= 0 || h <= 0) return;
  WritePixels(name, Surface_GrabPixels(GR_Surface_GetNative(id), x, y, w, h), w, h, false);
}
void F_Save(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  const char* name = KWGetString(a, 1);
  // The whole surface, from 0,0 at its current width and height.
  if (SurfaceUsable(id)) SaveSurface(id, name, 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}
void F_SavePart(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t id = I(a, 0);
  const char* name = KWGetString(a, 1);
  const int32_t x = I(a, 2), y = I(a, 3), w = I(a, 4), h = I(a, 5);
  // The part rectangle goes to the grab as given, with no clipping here.
  if (SurfaceUsable(id)) SaveSurface(id, name, x, y, w, h);
}
void SaveScreen(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  // A part left of or above the window is cut off, not shifted in.
  if (x < 0) {
    // Example: x = -10 and w = 50 become x = 0 and w = 40. WrapAdd32 wraps instead of overflowing.
    w = WrapAdd32(w, x);
    x = 0;
  }
  if (y < 0) {
    h = WrapAdd32(h, y);
    y = 0;
  }
  if (w <= 0 || h <= 0) return;
  // The grab takes w and h by address and may shrink them to what lies inside the back buffer. A
  // result of zero frees the block without writing a file.
  uint32_t* p = Screen_GrabPixels(g_BackBufferWidth, g_BackBufferHeight, x, y, &w, &h);
  if (p && w > 0 && h > 0) WritePixels(name, p, w, h, true);
  else if (p) MemoryManager::Free(p);
}
// Saves the whole back buffer, through SaveScreen, as an opaque image.
void F_ScreenSave(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { Screen_Save(KWGetString(a, 0)); }
void F_ScreenSavePart(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const char* name = KWGetString(a, 0);
  SaveScreen(name, I(a, 1), I(a, 2), I(a, 3), I(a, 4));
}
void Copy(int32_t dest, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // Both ids must exist. The copy region then goes to Surface_CopyPart unclipped.
  if (!SurfaceUsable(dest) || !SurfaceUsable(src)) return;
  Surface_CopyPart(GR_Surface_GetNative(dest), x, y, GR_Surface_GetNative(src), sx, sy, w, h);
}
void F_Copy(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t dest = I(a, 0), x = I(a, 1), y = I(a, 2), src = I(a, 3);
  // Checked here too because the source's size is read before Copy runs; a missing id is reported
  // and nothing more happens.
  if (!SurfaceUsable(dest) || !SurfaceUsable(src)) return;
  Copy(dest, x, y, src, 0, 0, GR_Surface_GetWidth(src), GR_Surface_GetHeight(src));
}
void F_CopyPart(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  Copy(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7));
}

// ---- textures ----
void F_SpriteGetTexture(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  int32_t frame = I(a, 1);
  // A negative frame takes the calling instance's image_index, floored (3.9 gives 3), or 0 when
  // there is no instance.
  if (frame < 0) frame = self ? TruncToInt32(std::floor(self->image_index)) : 0;
  const int32_t index = I(a, 0);
  CSprite* s = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (!s) {
    ReportError("Trying to get texture from non-existing sprite.", false);
    return;
  }
  // Vector and skeleton sprites give the -1 pointer and a report. Every other kind asks the sprite
  // for the frame's texture.
  if (s->kind == kSpriteVector || s->kind == kSpriteSkeleton) {
    SetPtr(r, -1);
    ReportError(s->kind == kSpriteVector ? "sprite_get_texture: not supported for vector sprites"
                                         : "sprite_get_texture: not supported for skeleton based sprites",
                false);
    return;
  }
  SetPtr(r, s->GetTexture(frame));
}
// Where a texture value lies on its page: left, top, right, bottom as page
// fractions, the frame's trim in pixels, and the stored part of the frame.
// A value that is no page entry covers its whole texture.
void ReturnUVs(RValue* r, int32_t value, int32_t count) {
  // Defaults cover the whole texture with no trim and full scale. The eight slots follow the order
  // in the comment above.
  float uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  // Values below kTexturePageHandleBase are never looked up as page entries, so they keep the
  // defaults.
  const TexturePageEntry* e = value >= kTexturePageHandleBase ? TexturePage_FromValue(value) : nullptr;
  const NativeTexture* page = e ? Texture_Get(e->tpage) : nullptr;
  // A page of zero width or height keeps the defaults, which avoids dividing by zero.
  if (e && page && page->width > 0 && page->height > 0) {
    const float iw = 1.0f / float(page->width), ih = 1.0f / float(page->height);
    // Example: on a 1024-pixel-wide page, sourceX 256 and targetW 128 give left 0.25 and right
    // 0.375.
    uv[0] = float(e->sourceX) * iw;
    uv[1] = float(e->sourceY) * ih;
    uv[2] = float(float(e->sourceX) + float(e->targetW)) * iw;
    uv[3] = float(float(e->sourceY) + float(e->targetH)) * ih;
    uv[4] = float(e->targetX);
    uv[5] = float(e->targetY);
    // Stored size over bound size: sourceW 64 and boundW 128 give 0.5. A zero bound gives 1.
    uv[6] = e->boundW ? float(e->sourceW) / float(e->boundW) : 1.0f;
    uv[7] = e->boundH ? float(e->sourceH) / float(e->boundH) : 1.0f;
  }
  RValue_Release(r);
  r->kind = VALUE_ARRAY;
  r->flags = 0;
  r->pRefArray = NewRefArray(r);
  // Filled from the last index down. With count 4 (fonts), only the page rectangle (left, top,
  // right, bottom) is returned.
  for (int32_t i = count - 1; i >= 0; --i) {
    const RValue v = RValue_Real(double(uv[i]));
    Array_SetValue(r, &v, i);
  }
}
void F_SpriteGetUVs(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  int32_t frame = I(a, 1);
  if (frame < 0) frame = self ? TruncToInt32(std::floor(self->image_index)) : 0;
  const int32_t index = I(a, 0);
  CSprite* s = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (!s) {
    ReportError("Trying to get texture from non-existing sprite.", false);
    return;
  }
  // Unlike sprite_get_texture, skeleton sprites are let through here.
  if (s->kind == kSpriteVector) {
    ReportError("sprite_get_uvs: not supported for vector sprites", false);
    return;
  }
  ReturnUVs(r, s->GetTexture(frame), 8);
}
// Shared by the background texture and UV built-ins. Returns null after reporting a missing
// background.
CBackground* TextureBackground(RValue* a) {
  const int32_t index = I(a, 0);
  CBackground* b = Background_Exists(index) ? Background_Data(index) : nullptr;
  if (!b) ReportError("Trying to get texture from non-existing background.", false);
  return b;
}
void F_BackgroundGetTexture(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CBackground* b = TextureBackground(a)) SetPtr(r, b->GetTexture());
}
void F_BackgroundGetUVs(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CBackground* b = TextureBackground(a)) ReturnUVs(r, b->GetTexture(), 8);
}
// Shared by the font texture and UV built-ins. Returns null after reporting a missing font.
CFontMV* TextureFont(RValue* a) {
  const int32_t index = I(a, 0);
  CFontMV* f = Font_Exists(index) ? Font_Data(index) : nullptr;
  if (!f) ReportError("trying to get texture from non-existing font", false);
  return f;
}
void F_FontGetTexture(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CFontMV* f = TextureFont(a)) SetPtr(r, f->GetTexture());
}
void F_FontGetUVs(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CFontMV* f = TextureFont(a)) ReturnUVs(r, f->GetTexture(), 4);
}
// Takes a pointer or an integer. A value that is not a page entry yields the whole-texture
// defaults.
void F_TextureGetUVs(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { ReturnUVs(r, KWGetPtrOrInt(a, 0), 8); }
void F_TextureExists(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Texture_Exists(KWGetPtrOrInt(a, 0)) ? 1 : 0);
}
void F_TextureGetWidth(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t t = KWGetPtrOrInt(a, 0);
  // A missing texture gives 1, not -1, for both width and height.
  RValue_SetReal(r, Texture_Exists(t) ? double(Texture_GetWidth(t)) : 1.0);
}
void F_TextureGetHeight(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t t = KWGetPtrOrInt(a, 0);
  RValue_SetReal(r, Texture_Exists(t) ? double(Texture_GetHeight(t)) : 1.0);
}
void F_SetInterpolation(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_SetTextureInterpolation(KWGetBool(a, 0));
}
void F_SetInterpolationExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t stage = I(a, 0);
  const bool on = KWGetBool(a, 1);
  // A stage outside 0 to kSamplerStages-1 is ignored without a report; the same holds for the
  // repeat form.
  if (stage >= 0 && stage < kSamplerStages) GR_SetTextureInterpolationStage(stage, on);
}
void F_SetRepeat(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_SetTextureRepeat(KWGetBool(a, 0)); }
void F_SetRepeatExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t stage = I(a, 0);
  const bool on = KWGetBool(a, 1);
  if (stage >= 0 && stage < kSamplerStages) GR_SetTextureRepeatStage(stage, on);
}
void F_SetBlending(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_SetTextureBlending(KWGetBool(a, 0)); }
void F_Preload(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t t = KWGetPtrOrInt(a, 0);
  // A missing texture is ignored without a report, as in texture_set_priority.
  if (Texture_Exists(t)) Texture_Preload(t);
}
void F_SetPriority(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t t = KWGetPtrOrInt(a, 0);
  const uint32_t priority = C(a, 1);
  if (Texture_Exists(t)) Texture_SetPriority(t, priority);
}
void F_GlobalScale(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { Texture_SetGlobalScale(I(a, 0)); }
void F_CornerId(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { g_CornerIdSwitch = KWGetBool(a, 0); }

}  // namespace

// Binds target slot 0, the slot surface_set_target uses.
bool Surface_SetTarget(int32_t id) { return GR_Surface_SetTarget(0, id); }

void Graphic_RegisterSurfaceFunctions() {
  static const BuiltinSpec kSurface[] = {
      {"surface_create", F_Create, 2, 1},
      {"surface_create_special", F_CreateSpecial, 3, 1},
      {"surface_create_ext", F_CreateExt, 3, 1},
      {"surface_resize", F_Resize, 3, 1},
      {"surface_exists", F_Exists, 1, 1},
      {"surface_free", F_Free, 1, 1},
      {"surface_get_width", F_GetWidth, 1, 1},
      {"surface_get_height", F_GetHeight, 1, 1},
      {"surface_get_texture", F_GetTexture, 1, 1},
      {"surface_set_target", F_SetTarget, 1, 1},
      {"surface_set_target_ext", F_SetTargetExt, 2, 1},
      {"surface_reset_target", F_ResetTarget, 0, 1},
      {"surface_depth_disable", F_DepthDisable, 1, 1},
      {"surface_get_depth_disable", F_GetDepthDisable, 0, 1},
      {"draw_surface", F_Draw, 3, 1},
      {"draw_surface_ext", F_DrawExt, 8, 1},
      {"draw_surface_part", F_DrawPart, 7, 1},
      {"draw_surface_part_ext", F_DrawPartExt, 11, 1},
      {"draw_surface_general", F_DrawGeneral, 15, 1},
      {"draw_surface_stretched", F_DrawStretched, 5, 1},
      {"draw_surface_stretched_ext", F_DrawStretchedExt, 7, 1},
      {"draw_surface_tiled", F_DrawTiled, 3, 1},
      {"draw_surface_tiled_ext", F_DrawTiledExt, 7, 1},
      {"surface_getpixel_ext", F_GetPixelExt, 3, 1},
      {"surface_getpixel", F_GetPixel, 3, 1},
      {"surface_save", F_Save, 2, 1},
      {"surface_save_part", F_SavePart, 6, 1},
      {"surface_copy", F_Copy, 4, 1},
      {"surface_copy_part", F_CopyPart, 8, 1},

      {"sprite_get_texture", F_SpriteGetTexture, 2, 1},
      {"sprite_get_uvs", F_SpriteGetUVs, 2, 1},
      {"background_get_texture", F_BackgroundGetTexture, 1, 1},
      {"background_get_uvs", F_BackgroundGetUVs, 2, 1},
      {"font_get_texture", F_FontGetTexture, 1, 1},
      {"font_get_uvs", F_FontGetUVs, 2, 1},
      {"texture_get_uvs", F_TextureGetUVs, 1, 1},
      {"texture_exists", F_TextureExists, 1, 1},
      {"texture_get_width", F_TextureGetWidth, 1, 1},
      {"texture_get_height", F_TextureGetHeight, 1, 1},
      {"texture_set_interpolation", F_SetInterpolation, 1, 1},
      {"texture_set_interpolation_ext", F_SetInterpolationExt, 2, 1},
      {"texture_set_repeat", F_SetRepeat, 1, 1},
      {"texture_set_repeat_ext", F_SetRepeatExt, 2, 1},
      {"texture_set_blending", F_SetBlending, 1, 1},
      {"texture_preload", F_Preload, 1, 1},
      {"texture_set_priority", F_SetPriority, 2, 1},
      {"texture_global_scale", F_GlobalScale, 1, 1},
      {"shader_enable_corner_id", F_CornerId, 1, 1},

      {"screen_save", F_ScreenSave, 1, 1},
      {"screen_save_part", F_ScreenSavePart, 5, 1},
  };
  // All of the surface, texture, shader corner-id and screen-save built-ins register from this one
  // table.
  Function_RegisterTable(kSurface);
}

// Also serves screen_save, giving an opaque image of the full back buffer.
void Screen_Save(const char* name) { SaveScreen(name, 0, 0, g_BackBufferWidth, g_BackBufferHeight); }

namespace {

// What the byte buffers see of surfaces: their size and their pixels, the
// device's 32-bit words row after row.
bool SurfaceGrab(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* dest) {
  // dest must hold w*h*4 bytes. The grabbed block is freed after the copy; a failed grab returns
  // false and leaves dest untouched.
  uint32_t* pixels = Surface_GrabPixels(GR_Surface_GetNative(surface), x, y, w, h);
  if (!pixels) return false;
  std::memcpy(dest, pixels, size_t(w) * size_t(h) * 4);
  MemoryManager::Free(pixels);
  return true;
}
void SurfacePut(int32_t surface, const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The bytes may sit anywhere in the buffer: copied to aligned words first.
  std::vector<uint32_t> words(size_t(w) * size_t(h));
  // Copies exactly w*h words' worth of bytes from pixels, so the caller's range must be at least
  // that long.
  std::memcpy(words.data(), pixels, words.size() * 4);
  Surface_PutPixels(words.data(), GR_Surface_GetNative(surface), x, y, w, h);
}

}  // namespace

void InitGraphicFunctions() {
  Graphic_RegisterDrawFunctions();
  Graphic_RegisterTextFunctions();
  Graphic_RegisterSpriteDrawFunctions();
  Graphic_RegisterSurfaceFunctions();
  // Hook order: exists, width, height, grab, put. The four registrations above run first.
  g_BufferSurfaceHooks = {GR_Surface_Exists, GR_Surface_GetWidth, GR_Surface_GetHeight, SurfaceGrab, SurfacePut};
}
