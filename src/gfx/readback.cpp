/*
 * Moves pixels between the GPU and memory: grabbing parts of the screen or a surface into 32-bit
 * buffers or bitmaps, writing buffers back into textures, and copying between textures. Each grab,
 * put and copy flushes the batcher so queued draws reach the target first, then clips the
 * requested rectangle to the target's size. Pixel buffers come from MemoryManager and are released
 * with MemoryManager::Free, by the caller when returned. Colour helpers for HSV conversion, lerps
 * and byte triples follow.
 */
#include "gfx/readback.h"

#include "core/console.h"
#include "core/memory.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/surface.h"
#include "gfx/tbitmap.h"
#include "gfx/texture_native.h"
#include "gfx/viewport.h"

#include <cmath>
#include <cstring>

namespace {

// width*height 32-bit pixels, with the byte count computed in size_t rather than int.
uint32_t* NewPixels(int32_t width, int32_t height) {
  return static_cast<uint32_t*>(
      MemoryManager::Alloc(size_t(width) * size_t(height) * 4, __FILE__, __LINE__, true));
}

// Reads need a GPU system that can report adapter 0's display mode; the mode itself is not used.
bool DisplayModeReadable() {
  os::GpuDisplayMode mode;
  return g_pGpuSystem && g_pGpuSystem->GetAdapterDisplayMode(0, &mode);
}

// The caller owns the returned bitmap.
TBitmap* NewBitmap(int32_t width, int32_t height) {
  TBitmap* b = new TBitmap;
  b->SetFormat(kBitmap32);
  b->SetWidth(width);
  b->SetHeight(height);
  return b;
}

// Rows go through Lock one at a time; a row whose lock yields no pointer is skipped.
void CopyIntoBitmap(TBitmap* b, const uint32_t* pixels, int32_t width, int32_t height) {
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* dst = nullptr;
    int32_t stride = 0;
    b->Lock(row, &dst, &stride);
    if (dst) std::memcpy(dst, pixels + size_t(row) * size_t(width), size_t(width) * 4);
  }
}

// Truncates, then clamps to 0..255; callers add 0.5 first to get rounding.
uint8_t ClampByte(double v) {
  const double t = std::trunc(v);
  return t < 0 ? 0 : t > 255 ? 255 : uint8_t(t);
}

// Writes rows of a w x h part of a buffer (rows of stride words) into the
// texture at (x, y), keeping the rest of it.
void WriteRect(NativeTexture* texture, const uint32_t* pixels, int32_t stride, int32_t x, int32_t y, int32_t w,
               int32_t h) {
  int pitch = 0;
  // The texture is locked whole and only the w x h rows are overwritten, so callers must clip w
  // and h to the texture beforehand.
  uint8_t* dst = static_cast<uint8_t*>(g_pGpuDevice->LockRect(texture->texture, &pitch, 0));
  if (!dst) return;
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(dst + size_t(y + row) * size_t(pitch) + size_t(x) * 4, pixels + size_t(row) * size_t(stride),
                size_t(w) * 4);
  // The texture is marked as due for a resolve only after a successful unlock.
  if (g_pGpuDevice->UnlockRect(texture->texture) == os::kGpuOk) texture->flags |= kNativeTexResolveDue;
}

}  // namespace

uint32_t* Screen_GrabPixels(int32_t boundWidth, int32_t boundHeight, int32_t x, int32_t y, int32_t* width,
                            int32_t* height) {
  GraphicsFlush();
  if (!g_pGpuDevice) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // width and height are in-out: clipped here to the bounds and below to the read source, they
  // tell the caller the size of the returned buffer. Negative x or y is raised to 0 without
  // shrinking the size. Example: bound 640, x 600, width 100 gives width 40.
  if (int64_t(x) + *width > boundWidth) *width = boundWidth - x;
  if (int64_t(y) + *height > boundHeight) *height = boundHeight - y;
  if (*width <= 0 || *height <= 0 || !DisplayModeReadable()) return nullptr;
  os::GpuTexture* source = nullptr;
  int32_t sourceW = g_BackBufferWidth, sourceH = g_BackBufferHeight;
  // The back buffer's pixels: from now on frames are drawn as they were
  // before the room could be drawn on the window.
  if (g_SurfaceTargets[0] == -1 || g_SurfaceTargets[0] == g_ApplicationSurfaceId) GR_AppSurface_NoteGameUse();
  // With a surface bound as render target the grab reads that texture instead of the back buffer,
  // and clips again to its size.
  if (g_SurfaceTargets[0] != -1) {
    NativeTexture* t = RenderTarget_Current(0);
    if (!t) return nullptr;
    NativeTexture_Prepare(t);
    if (!t->texture) return nullptr;
    source = t->texture;
    sourceW = t->width;
    sourceH = t->height;
  }
  if (int64_t(x) + *width > sourceW) *width = sourceW - x;
  if (int64_t(y) + *height > sourceH) *height = sourceH - y;
  if (*width <= 0 || *height <= 0) return nullptr;
  uint32_t* pixels = NewPixels(*width, *height);
  // A failed read frees the buffer and returns null.
  if (g_pGpuDevice->ReadPixels(source, x, y, *width, *height, pixels) != os::kGpuOk) {
    MemoryManager::Free(pixels);
    return nullptr;
  }
  return pixels;
}

uint32_t* Surface_GrabPixels(NativeTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  GraphicsFlush();
  if (!texture || !g_pGpuDevice) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (width <= 0 || height <= 0 || !DisplayModeReadable()) return nullptr;
  if (g_CreateTexturesOnDemand) NativeTexture_Prepare(texture);
  // The buffer has the asked width x height, but only its top-left w x h part is filled. Example:
  // a texture 100 wide, x 90, width 20 gives w 10.
  const int32_t w = width < texture->width - x ? width : texture->width - x;
  const int32_t h = height < texture->height - y ? height : texture->height - y;
  if (w <= 0 || h <= 0) return nullptr;
  // The part outside the texture stays zero on every path.
  uint32_t* pixels = NewPixels(width, height);
  // A managed texture is read from its memory copy; one that keeps none (a
  // texture page once uploaded) is read from the device like any other.
  if ((texture->flags & kNativeTexManagedPool) && texture->pixels) {
    for (int32_t row = 0; row < h; ++row)
      std::memcpy(pixels + size_t(row) * size_t(width),
                  texture->pixels + size_t(y + row) * size_t(texture->width) + size_t(x), size_t(w) * 4);
    return pixels;
  }
  if (!texture->texture) {
    MemoryManager::Free(pixels);
    return nullptr;
  }
  // Device reads go into a tight w x h buffer first, then are spread into rows of the full width.
  uint32_t* part = NewPixels(w, h);
  const bool ok = g_pGpuDevice->ReadPixels(texture->texture, x, y, w, h, part) == os::kGpuOk;
  if (ok)
    for (int32_t row = 0; row < h; ++row)
      std::memcpy(pixels + size_t(row) * size_t(width), part + size_t(row) * size_t(w), size_t(w) * 4);
  MemoryManager::Free(part);
  if (!ok) {
    MemoryManager::Free(pixels);
    return nullptr;
  }
  return pixels;
}

void Surface_PutPixels(const uint32_t* pixels, NativeTexture* texture, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
  GraphicsFlush();
  if (!pixels || !texture || !g_pGpuDevice) return;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (width <= 0 || height <= 0 || !DisplayModeReadable()) return;
  NativeTexture_Prepare(texture);
  // pixels holds rows of width words; only the part that fits inside the texture is written, taken
  // from the buffer's top-left.
  const int32_t w = width < texture->width - x ? width : texture->width - x;
  const int32_t h = height < texture->height - y ? height : texture->height - y;
  if (w <= 0 || h <= 0 || !texture->texture) return;
  WriteRect(texture, pixels, width, x, y, w, h);
}

void Surface_CopyPart(NativeTexture* destination, int32_t x, int32_t y, NativeTexture* source, int32_t sx, int32_t sy,
                      int32_t width, int32_t height) {
  if (!destination || !source || !g_pGpuDevice) return;
  NativeTexture_Prepare(destination);
  NativeTexture_Prepare(source);
  GraphicsFlush();
  // A negative source or destination origin is clipped by shifting both origins and shrinking the
  // size by the same amount, so the copied pixels stay aligned. Example: sx -5 with width 20 gives
  // x + 5, width 15 and sx 0.
  if (sx < 0) {
    x -= sx;
    width += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    height += sy;
    sy = 0;
  }
  if (x < 0) {
    sx -= x;
    width += x;
    x = 0;
  }
  if (y < 0) {
    sy -= y;
    height += y;
    y = 0;
  }
  // The size is then clipped to the space left in both textures.
  if (width > destination->width - x) width = destination->width - x;
  if (width > source->width - sx) width = source->width - sx;
  if (height > destination->height - y) height = destination->height - y;
  if (height > source->height - sy) height = source->height - sy;
  if (width < 1 || height < 1 || !source->texture || !destination->texture) return;
  // On the device where it can: a read-back would stall the renderer until
  // everything drawn so far is finished.
  if (g_pGpuDevice->CopyRect(destination->texture, x, y, source->texture, sx, sy, width, height) == os::kGpuOk) {
    destination->flags |= kNativeTexResolveDue;
    return;
  }
  // Fallback: read the source part into memory and write it into the destination; a failed read
  // writes nothing.
  uint32_t* part = NewPixels(width, height);
  if (g_pGpuDevice->ReadPixels(source->texture, sx, sy, width, height, part) == os::kGpuOk)
    WriteRect(destination, part, width, x, y, width, height);
  MemoryManager::Free(part);
}

TBitmap* GR_Screen_GrabToBitmap(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Bounds are the size of the view cull rectangle.
  const int32_t boundW = g_ViewCullRight - g_ViewCullLeft, boundH = g_ViewCullBottom - g_ViewCullTop;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (width > boundW) width = boundW;
  if (height > boundH) height = boundH;
  if (width <= 0 || height <= 0) return nullptr;
  // The bitmap is created before the grab, so a failed grab still returns a bitmap of the asked
  // size with nothing copied into it.
  TBitmap* b = NewBitmap(width, height);
  int32_t w = width, h = height;
  uint32_t* pixels = Screen_GrabPixels(boundW, boundH, x, y, &w, &h);
  if (pixels) {
    // A grab clipped smaller than asked fills the bitmap's top-left part.
    for (int32_t row = 0; row < h && row < height; ++row) {
      uint8_t* dst = nullptr;
      int32_t stride = 0;
      b->Lock(row, &dst, &stride);
      if (dst) std::memcpy(dst, pixels + size_t(row) * size_t(w), size_t(w < width ? w : width) * 4);
    }
    MemoryManager::Free(pixels);
  }
  return b;
}

TBitmap* GR_Surface_GrabToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!g_pGpuDevice) return nullptr;
  NativeTexture* t = GR_Surface_GetNative(id);
  if (!t || width <= 0 || height <= 0) return nullptr;
  GraphicsFlush();
  uint32_t* pixels = nullptr;
  // An in-bounds request reads directly; otherwise a warning is printed and only the part inside
  // the surface is read and placed at its offset in a buffer of the full asked size.
  if (x >= 0 && y >= 0 && int64_t(x) + width <= t->width && int64_t(y) + height <= t->height) {
    pixels = Surface_GrabPixels(t, x, y, width, height);
  } else {
    err_csol->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, width,
                     height);
    const int32_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
    const int64_t right = int64_t(x) + width < t->width ? int64_t(x) + width : t->width;
    const int64_t bottom = int64_t(y) + height < t->height ? int64_t(y) + height : t->height;
    pixels = NewPixels(width, height);
    if (right > left && bottom > top) {
      const int32_t w = int32_t(right - left), h = int32_t(bottom - top);
      if (uint32_t* part = Surface_GrabPixels(t, left, top, w, h)) {
        // Offset of the part inside the output buffer. Example: x -10 and width 50 on a 100-wide
        // surface give left 0, right 40, w 40 and dx 10.
        const int32_t dx = left - x, dy = top - y;
        for (int32_t row = 0; row < h; ++row)
          std::memcpy(pixels + size_t(dy + row) * size_t(width) + size_t(dx), part + size_t(row) * size_t(w),
                      size_t(w) * 4);
        MemoryManager::Free(part);
      }
    }
  }
  if (!pixels) return nullptr;
  TBitmap* b = NewBitmap(width, height);
  CopyIntoBitmap(b, pixels, width, height);
  MemoryManager::Free(pixels);
  return b;
}

uint32_t GR_Screen_GetPixel(int32_t x, int32_t y) {
  int32_t w = 1, h = 1;
  // Returns 0 when the read fails or when x or y is at or past the back buffer's size.
  uint32_t* p = Screen_GrabPixels(g_BackBufferWidth, g_BackBufferHeight, x, y, &w, &h);
  if (!p) return 0;
  const uint32_t c = p[0];
  MemoryManager::Free(p);
  // Swaps red and blue into script order 0xBBGGRR, keeping the alpha byte.
  return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

// All three outputs are scaled to 0..255, the hue from degrees; pure green 0x00FF00 gives 120
// degrees, so hue 85, saturation 255, value 255. Greys get hue 0.
void Colour_GetHSV(uint32_t colour, uint8_t hsv[3]) {
  const double r = double(colour & 0xFF) / 255.0, g = double((colour >> 8) & 0xFF) / 255.0,
               b = double((colour >> 16) & 0xFF) / 255.0;
  const double mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const double mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const double delta = mx - mn;
  const double s = mx == 0 ? 0 : delta / mx;
  double h = 0;
  if (s != 0) {
    if (r == mx) h = (g - b) * 60 / delta;
    else if (g == mx) h = (b - r) * 60 / delta + 120;
    else h = (r - g) * 60 / delta + 240;
    if (h < 0) h += 360;
  }
  hsv[0] = ClampByte(h * 255 / 360 + 0.5);
  hsv[1] = ClampByte(s * 255 + 0.5);
  hsv[2] = ClampByte(mx * 255 + 0.5);
}

uint32_t Colour_FromHSV(const uint8_t hsv[3]) {
  double h = double(hsv[0]) * 360 / 255;
  // A hue byte of 255 maps to exactly 360, wrapped to 0 so the sector index stays 0..5; the
  // default case covers sector 5.
  if (h == 360) h = 0;
  const double s = double(hsv[1]) / 255, v = double(hsv[2]) / 255;
  double r = v, g = v, b = v;
  if (s != 0) {
    const int i = int(h / 60);
    const double f = h / 60 - i, p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  return uint32_t(ClampByte(r * 255 + 0.5)) | uint32_t(ClampByte(g * 255 + 0.5)) << 8 |
         uint32_t(ClampByte(b * 255 + 0.5)) << 16;
}

// Mixes each of the low three bytes and rounds to nearest; the alpha byte is dropped. An amount
// outside 0..1 extrapolates, with each channel clamped to 0..255.
uint32_t Colour_Lerp(uint32_t c1, uint32_t c2, float amount) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float a = float((c1 >> shift) & 0xFF), b = float((c2 >> shift) & 0xFF);
    out |= uint32_t(ClampByte(std::nearbyint((1 - amount) * a + amount * b))) << shift;
  }
  return out;
}

// Same mix as Colour_Lerp, computed in double.
uint32_t Colour_LerpRGB(uint32_t c1, uint32_t c2, float amount) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double a = double((c1 >> shift) & 0xFF), b = double((c2 >> shift) & 0xFF);
    out |= uint32_t(ClampByte(std::nearbyint((1 - double(amount)) * a + double(amount) * b))) << shift;
  }
  return out;
}

// Clamps, then truncates: 1 gives 255 and 0.999 gives 254.
uint8_t Colour_AlphaToByte(float alpha) {
  const float a = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  return uint8_t(a * 255);
}

// Replaces the top byte; the low 24 bits are kept as given.
uint32_t Colour_SetAlpha(uint32_t deviceColour, uint8_t alpha) { return (deviceColour & 0xFFFFFF) | uint32_t(alpha) << 24; }

void RGBTriple_Set(uint8_t t[3], uint8_t b0, uint8_t b1, uint8_t b2) {
  t[0] = b0;
  t[1] = b1;
  t[2] = b2;
}

// Stores the three bytes in reverse order.
void RGBTriple_SetReversed(uint8_t t[3], uint8_t b0, uint8_t b1, uint8_t b2) {
  t[0] = b2;
  t[1] = b1;
  t[2] = b0;
}

// t[0] lands in the top of the 24 bits: {1, 2, 3} gives 0x010203.
int32_t RGBTriple_ToInt(const uint8_t t[3]) { return (int32_t(t[0]) * 256 + t[1]) * 256 + t[2]; }

void Vec3_Normalise(float v[3]) {
  // Callers must pass a nonzero vector; the inverse length is computed once and multiplied into
  // each component.
  const float inv = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) v[i] *= inv;
}
