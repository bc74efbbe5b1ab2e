/*
 * Keeps one record per texture, linked in g_NativeTextures, that pairs an optional pixel copy or
 * encoded source with the device texture made from it. With g_CreateTexturesOnDemand off,
 * non-target sides are rounded up to powers of two and the device texture is made at creation.
 * With it on, records hold their source or pixels, and SetupD3DTexture makes the device texture
 * when a bind, prefetch or upload first needs it; NativeTexture_Flush can drop it again. Records
 * made over caller pixels or a laid-out copy are flagged to be made on first bind in either mode.
 * WriteDevice always rewrites the whole device texture, and NativeTexture_Free releases everything
 * and unlinks the record.
 */
#include "gfx/texture_native.h"

#include "core/console.h"
#include "core/memory.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// Head of the list of records made by NewRecord; NativeTexture_Free unlinks from it.
NativeTexture* g_NativeTextures = nullptr;
// Counts binds whose device texture differs from the one bound before.
int g_TextureChanges = 0;
// When set, device textures are made on first use and sides are not rounded.
bool g_CreateTexturesOnDemand = false;
bool g_CompressTextures = false;

namespace {

// Compared by handle; it is cleared when that texture is released, so a later texture with the
// same handle still counts as a change.
os::GpuTexture* s_LastBound = nullptr;
// Set by NativeTexture_SetDataImage; sources inside this range are never freed with their texture.
const uint8_t* s_DataImageStart = nullptr;
size_t s_DataImageSize = 0;

// Every non-target texture uses the managed pool.
os::GpuPool DevicePool() { return os::kGpuPoolManaged; }

void SetPoolFlags(NativeTexture* t, os::GpuPool pool) {
  t->flags &= ~uint32_t(kNativeTexDefaultPool | kNativeTexManagedPool);
  if (pool == os::kGpuPoolDefault) t->flags |= kNativeTexDefaultPool;
  else if (pool == os::kGpuPoolManaged) t->flags |= kNativeTexManagedPool;
}

// New records go to the head of g_NativeTextures.
NativeTexture* NewRecord(int32_t width, int32_t height, int32_t format) {
  NativeTexture* t = new NativeTexture;
  t->width = width;
  t->height = height;
  t->format = format;
  t->next = g_NativeTextures;
  g_NativeTextures = t;
  return t;
}

void AllocPixelCopy(NativeTexture* t) {
  // Four bytes per pixel plus 16 spare, so the pointer can be rounded up to a 16-byte boundary; a
  // block at an address ending in 0x08 has its pixels start 8 bytes in.
  const size_t bytes = size_t(t->width) * size_t(t->height) * 4 + 16;
  t->pixelBlock = MemoryManager::Alloc(bytes, __FILE__, __LINE__, true);
  uintptr_t p = reinterpret_cast<uintptr_t>(t->pixelBlock);
  t->pixels = reinterpret_cast<uint32_t*>((p + 15) & ~uintptr_t(15));
}

bool InDataImage(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return s_DataImageStart && b >= s_DataImageStart && size_t(b - s_DataImageStart) < s_DataImageSize;
}

bool IsRaw(const uint8_t* data, uint32_t size) { return data && size >= 16 && std::memcmp(data, "RAW ", 4) == 0; }
bool IsPng(const uint8_t* data, uint32_t size) {
  return data && size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
}
bool IsJpeg(const uint8_t* data, uint32_t size) { return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8; }
bool IsGif(const uint8_t* data, uint32_t size) { return data && size >= 6 && std::memcmp(data, "GIF8", 4) == 0; }
bool IsDds(const uint8_t* data, uint32_t size) { return data && size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

// Little-endian whatever the host order.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// 4 bits each of alpha, red, green, blue (from the top) to 8 bits each.
uint32_t Expand4444(uint16_t v) {
  uint32_t a = (v >> 12) & 15, r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
  // Multiplying by 17 spreads 0..15 over 0..255: 15 gives 255 and 8 gives 136.
  return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

// Writes srcW x srcH device words into the device texture of the record,
// resampled to nearest when the record's size differs (a texture scale).
bool WriteDevice(NativeTexture* t, const uint32_t* src, int32_t srcW, int32_t srcH) {
  if (!t->texture || !g_pGpuDevice) return false;
  int pitch = 0;
  // The lock discards the old contents, so every row is written below. Rows are pitch bytes apart,
  // which may be more than the width in bytes.
  uint8_t* dst = static_cast<uint8_t*>(g_pGpuDevice->LockRect(t->texture, &pitch, os::kGpuLockDiscard));
  if (!dst) return false;
  for (int32_t y = 0; y < t->height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(dst + size_t(y) * size_t(pitch));
    if (srcW == t->width && srcH == t->height) {
      std::memcpy(row, src + size_t(y) * size_t(srcW), size_t(srcW) * 4);
      continue;
    }
    // Nearest-neighbour in 64-bit products: with a 64-high source and a 128-high texture, row 5
    // reads source row 5 × 64 / 128 = 2.
    const int32_t sy = int32_t(int64_t(y) * srcH / t->height);
    for (int32_t x = 0; x < t->width; ++x) row[x] = src[size_t(sy) * size_t(srcW) + size_t(int64_t(x) * srcW / t->width)];
  }
  // Success also requires the unlock to succeed.
  return g_pGpuDevice->UnlockRect(t->texture) == os::kGpuOk;
}

bool MakeDeviceTexture(NativeTexture* t, uint32_t usage, os::GpuPool pool, const char* failure) {
  if (!g_pGpuDevice) return false;
  t->texture = g_pGpuDevice->CreateTexture(t->width, t->height, usage, pool);
  if (!t->texture) {
    // Every creation failure is reported with the out-of-memory code.
    err_csol->Output(failure, uint32_t(os::kGpuErrOutOfMemory));
    return false;
  }
  return true;
}

// Decodes an encoded image into a memory-manager block of device words.
uint32_t* DecodeImage(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (IsPng(data, size)) {
    // The PNG decoder's buffer is copied into a memory-manager block before PNG_FreeDecoded
    // releases it, since callers free the result with MemoryManager::Free.
    uint8_t* p = PNG_DecodeToRGBA(data, size, width, height);
    if (!p) return nullptr;
    const size_t bytes = size_t(*width) * size_t(*height) * 4;
    uint32_t* copy = static_cast<uint32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
    std::memcpy(copy, p, bytes);
    PNG_FreeDecoded();
    return copy;
  }
  if (IsJpeg(data, size)) return reinterpret_cast<uint32_t*>(JPEG_DecodeToRGBA(data, size, width, height));
  if (IsGif(data, size)) return reinterpret_cast<uint32_t*>(GIF_DecodeToRGBA(data, size, width, height));
  if (IsDds(data, size)) return reinterpret_cast<uint32_t*>(DDS_DecodeToRGBA(data, size, width, height));
  return nullptr;
}

// Converts a "RAW " block in place; false for an unknown kind or a block too
// short for its header's size.
bool ConvertRaw(uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height, uint32_t* kind) {
  *width = ReadU32(data + 4);
  *height = ReadU32(data + 8);
  *kind = ReadU32(data + 12);
  // Kind 0 is 32 bits per pixel and kind 1 is 16. Sides are capped by kMaxImageSide and the needed
  // length is computed in 64 bits, so a large header cannot wrap the length check.
  if (*kind > 1 || *width == 0 || *height == 0 || *width > uint32_t(kMaxImageSide) || *height > uint32_t(kMaxImageSide))
    return false;
  const uint64_t pixels = uint64_t(*width) * *height;
  if (16 + pixels * (*kind == 0 ? 4 : 2) > size) return false;
  uint8_t* p = data + 16;
  if (*kind == 0) {
    // Swaps bytes 0 and 2 of each pixel. Both conversions undo themselves, so converting a block
    // twice restores its stored order.
    for (uint64_t i = 0; i < pixels; ++i, p += 4) std::swap(p[0], p[2]);
  } else {
    for (uint64_t i = 0; i < pixels; ++i, p += 2) {
      uint16_t v = uint16_t(p[0] | p[1] << 8);
      // Reverses the order of the four nibbles: 0x1234 becomes 0x4321.
      v = uint16_t((v & 0xF) << 12 | (v & 0xF0) << 4 | (v & 0xF00) >> 4 | (v & 0xF000) >> 12);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
    }
  }
  return true;
}

// The pixel words of raw data after conversion; 16-bit data expanded.
void RawToWords(const uint8_t* pixels, int32_t format, uint64_t count, uint32_t* out) {
  for (uint64_t i = 0; i < count; ++i)
    out[i] = format == kTexFormatA4R4G4B4 ? Expand4444(uint16_t(pixels[i * 2] | pixels[i * 2 + 1] << 8))
                                          : ReadU32(pixels + i * 4);
}

}  // namespace

const char* NativeTexture_DataKind(const uint8_t* data, uint32_t size) {
  // Names the kind for messages; RAW needs its whole 16-byte header to be recognised.
  if (IsRaw(data, size)) return "RAW";
  if (IsPng(data, size)) return "PNG";
  if (IsJpeg(data, size)) return "JPEG";
  if (IsGif(data, size)) return "GIF";
  if (IsDds(data, size)) return "DDS";
  return "unknown";
}

uint32_t Texture_GetMaxSize() {
  // When the caps are not known (zero) the limit is 8192; otherwise it is the smaller of the two
  // maxima.
  if (g_DeviceCaps.maxTextureWidth == 0 || g_DeviceCaps.maxTextureHeight == 0) return 8192;
  return uint32_t(g_DeviceCaps.maxTextureWidth < g_DeviceCaps.maxTextureHeight ? g_DeviceCaps.maxTextureWidth
                                                                               : g_DeviceCaps.maxTextureHeight);
}

TextureSides NativeTexture_Sides() {
  TextureSides sides;
  sides.limit = int32_t(Texture_GetMaxSize());
  sides.round = !g_CreateTexturesOnDemand;
  return sides;
}

int32_t NativeTexture_RoundSideBy(int32_t side, const TextureSides& sides) {
  if (!sides.round) return side;
  // Gives the smallest power of two not below side, or the limit once doubling would pass half of
  // it. With limit 8192, 300 gives 512 and 9000 gives 8192; with limit 6000, 5000 gives 6000. A
  // side of 1 or less gives 1.
  int32_t s = 1;
  while (s < side) {
    if (s > sides.limit / 2) return sides.limit;
    s *= 2;
  }
  return s;
}

int32_t NativeTexture_RoundSide(int32_t side) { return NativeTexture_RoundSideBy(side, NativeTexture_Sides()); }

TexturePixels& TexturePixels::operator=(TexturePixels&& other) noexcept {
  if (this != &other) {
    // Frees this object's own block before taking the other's, and leaves the other empty so its
    // destructor frees nothing.
    MemoryManager::Free(block);
    block = std::exchange(other.block, nullptr);
    pixels = std::exchange(other.pixels, nullptr);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    from = std::exchange(other.from, nullptr);
    fromWidth = std::exchange(other.fromWidth, 0);
    fromHeight = std::exchange(other.fromHeight, 0);
  }
  return *this;
}

TexturePixels::~TexturePixels() { MemoryManager::Free(block); }

bool NativeTexture_NeedsLayout(const uint32_t* pixels, int32_t width, int32_t height, const TextureSides& sides) {
  // A copy is needed unless both sides already equal their rounded values and the pixels start on
  // a 16-byte boundary, which are the conditions NativeTexture_CreateOverPixels checks.
  return NativeTexture_RoundSideBy(width, sides) != width || NativeTexture_RoundSideBy(height, sides) != height ||
         reinterpret_cast<uintptr_t>(pixels) % 16 != 0;
}

bool NativeTexture_LayOut(const uint32_t* pixels, int32_t width, int32_t height, const TextureSides& sides,
                          TexturePixels* out) {
  *out = TexturePixels();
  // The output was emptied just above, so every failure returns with nothing laid out.
  if (!pixels || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
  const int32_t tw = NativeTexture_RoundSideBy(width, sides), th = NativeTexture_RoundSideBy(height, sides);
  // Laid out as the copying creators lay out (NativeTexture_Create and
  // NativeTexture_UploadPixels): the image at the top left, cut at the
  // texture's sides, clear elsewhere.
  out->block = MemoryManager::Alloc(size_t(tw) * size_t(th) * 4 + 16, __FILE__, __LINE__, false);
  if (!out->block) return false;
  out->pixels = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(out->block) + 15) & ~uintptr_t(15));
  out->width = tw;
  out->height = th;
  out->from = pixels;
  out->fromWidth = width;
  out->fromHeight = height;
  // A side capped at the limit can be smaller than the image, so the copy is cut to fit. Example:
  // width 300 in a 512-wide layout copies 300 words per row and clears the other 212.
  const int32_t w = width < tw ? width : tw, h = height < th ? height : th;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = out->pixels + size_t(y) * size_t(tw);
    std::memcpy(row, pixels + size_t(y) * size_t(width), size_t(w) * 4);
    std::memset(row + w, 0, size_t(tw - w) * 4);
  }
  std::memset(out->pixels + size_t(h) * size_t(tw), 0, size_t(th - h) * size_t(tw) * 4);
  return true;
}

NativeTexture* NativeTexture_CreateOverLaidOut(TexturePixels* laidOut, const uint32_t* pixels, int32_t width,
                                               int32_t height, TextureImageInfo* info) {
  // The laid-out copy must come from these same pixels and sizes and match the rounding in force
  // now. A change of g_CreateTexturesOnDemand since the layout makes this refuse.
  if (!laidOut || !laidOut->pixels || !pixels || laidOut->from != pixels || laidOut->fromWidth != width ||
      laidOut->fromHeight != height || NativeTexture_RoundSide(width) != laidOut->width ||
      NativeTexture_RoundSide(height) != laidOut->height)
    return nullptr;
  NativeTexture* t = NewRecord(laidOut->width, laidOut->height, kTexFormatA8R8G8B8);
  // The record takes the block and frees it in NativeTexture_Free; laidOut is reset so its
  // destructor frees nothing.
  t->pixelBlock = std::exchange(laidOut->block, nullptr);
  t->pixels = std::exchange(laidOut->pixels, nullptr);
  // As over an image's own pixels: the device's copy waits for the first draw.
  t->flags |= kNativeTexMadeOnUse;
  SetPoolFlags(t, DevicePool());
  if (info) *info = {uint32_t(t->width), uint32_t(t->height), 32, 0, 6, uint32_t(-1), 6};
  *laidOut = TexturePixels();
  return t;
}

void NativeTexture_SetDataImage(const uint8_t* start, size_t size) {
  s_DataImageStart = start;
  s_DataImageSize = size;
}

NativeTexture* NativeTexture_Create(int32_t width, int32_t height, uint32_t flags, int32_t format) {
  // Render targets keep their exact sides and use the default pool; other textures are rounded.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
  const bool target = (flags & kNativeTexRenderTarget) != 0;
  if (!target) {
    width = NativeTexture_RoundSide(width);
    height = NativeTexture_RoundSide(height);
  }
  const os::GpuPool pool = target ? os::kGpuPoolDefault : DevicePool();
  NativeTexture* t = NewRecord(width, height, format);
  // In on-demand mode a render target gets no pixel copy, which sends it to SetupD3DTexture's last
  // branch.
  if (!(target && g_CreateTexturesOnDemand)) AllocPixelCopy(t);
  if (!g_CreateTexturesOnDemand &&
      !MakeDeviceTexture(t, target ? uint32_t(os::kGpuUsageRenderTarget) : 0u, pool, "CreateTexture failed - %08x\n")) {
    // Freeing also unlinks the record that NewRecord added.
    NativeTexture_Free(t);
    return nullptr;
  }
  SetPoolFlags(t, pool);
  return t;
}

NativeTexture* NativeTexture_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                              TextureImageInfo* info) {
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  // The rounded sides go to info and to the texture, and the image fills its top-left through
  // NativeTexture_UploadPixels.
  const int32_t rw = NativeTexture_RoundSide(width), rh = NativeTexture_RoundSide(height);
  if (info) *info = {uint32_t(rw), uint32_t(rh), 32, 0, 6, uint32_t(-1), 6};
  NativeTexture* t = NativeTexture_Create(rw, rh, 0, kTexFormatA8R8G8B8);
  if (t) NativeTexture_UploadPixels(t, 0, width, height, pixels);
  return t;
}

NativeTexture* NativeTexture_CreateOverPixels(uint32_t* pixels, int32_t width, int32_t height,
                                              TextureImageInfo* info) {
  if (!pixels || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
  // Only pixels that need no layout are used in place. The caller must keep them alive as long as
  // the record, because NativeTexture_Free does not free them.
  if (NativeTexture_RoundSide(width) != width || NativeTexture_RoundSide(height) != height ||
      reinterpret_cast<uintptr_t>(pixels) % 16 != 0)
    return nullptr;
  NativeTexture* t = NewRecord(width, height, kTexFormatA8R8G8B8);
  t->pixels = pixels;  // pixelBlock stays null: the pixels are not the texture's to free
  // The device's copy waits for the first draw: a large image arriving
  // costs its step no upload.
  t->flags |= kNativeTexMadeOnUse;
  SetPoolFlags(t, DevicePool());
  if (info) *info = {uint32_t(width), uint32_t(height), 32, 0, 6, uint32_t(-1), 6};
  return t;
}

NativeTexture* NativeTexture_CreateFromData(uint8_t* data, uint32_t size, TextureImageInfo* info, int32_t format) {
  if (!data || size == 0) return nullptr;
  TextureImageInfo local;
  if (!info) info = &local;
  if (IsRaw(data, size)) {
    uint32_t w, h, kind;
    // The block is converted in place, so the same data must not come here twice.
    if (!ConvertRaw(data, size, &w, &h, &kind)) return nullptr;
    const int32_t code = kind == 0 ? int32_t(kTexFormatA8R8G8B8) : int32_t(kTexFormatA4R4G4B4);
    *info = {w, h, kind == 0 ? 32u : 16u, 0, uint32_t(code), uint32_t(-1), uint32_t(code)};
    // In on-demand mode the record keeps the converted block, its size and its format, and the
    // device texture is built from them at first use.
    if (g_CreateTexturesOnDemand) {
      NativeTexture* t = NewRecord(int32_t(w), int32_t(h), code);
      t->source = data;
      t->sourceSize = size;
      SetPoolFlags(t, DevicePool());
      return t;
    }
    // Raw pixels are widened to 32-bit words for the upload, and the record's format is then set
    // back to the raw kind.
    std::vector<uint32_t> words(size_t(w) * h);
    RawToWords(data + 16, code, uint64_t(w) * h, words.data());
    NativeTexture* t = NativeTexture_Create(int32_t(w), int32_t(h), 0, kTexFormatA8R8G8B8);
    if (!t) return nullptr;
    t->format = code;
    NativeTexture_UploadPixels(t, 0, int32_t(w), int32_t(h), words.data());
    return t;
  }
  if (g_CreateTexturesOnDemand) {
    // The record starts at 1 x 1, so a PNG whose header cannot be read keeps that size and is
    // later resampled to 1 x 1.
    NativeTexture* t = NewRecord(1, 1, kTexFormatA8R8G8B8);
    t->source = data;
    t->sourceSize = size;
    int32_t w = 1, h = 1;
    if (IsPng(data, size)) {
      if (PNG_ReadSize(data, size, &w, &h, true) && w > 0 && h > 0) {
        t->width = w;
        t->height = h;
      } else {
        err_csol->Output("an error occured\n");
      }
    } else {
      // Other formats have no header reader of their own: decode once for the size.
      uint32_t* pixels = DecodeImage(data, size, &w, &h);
      if (!pixels) {
        NativeTexture_Free(t);
        return nullptr;
      }
      MemoryManager::Free(pixels);
      t->width = w;
      t->height = h;
      // Only this branch takes the caller's format; a PNG record keeps A8R8G8B8.
      t->format = format;
    }
    *info = {uint32_t(t->width), uint32_t(t->height), 32, 0, uint32_t(t->format), 0, uint32_t(t->format)};
    SetPoolFlags(t, DevicePool());
    return t;
  }
  int32_t w = 0, h = 0;
  // Here the device texture gets the decoded size without rounding. A failed decode leaves a 0 x 0
  // record, for which SetupD3DTexture never makes anything.
  uint32_t* pixels = DecodeImage(data, size, &w, &h);
  // As with a failed library load, a record stands for the image even when it
  // could not be made; it draws nothing.
  NativeTexture* t = NewRecord(pixels ? w : 0, pixels ? h : 0, format);
  *info = {uint32_t(t->width), uint32_t(t->height), 32, 1, uint32_t(format), 0, uint32_t(format)};
  if (pixels) {
    // Pool flags are set only when something was decoded.
    if (MakeDeviceTexture(t, 0, DevicePool(), "CreateTexture failed - %08x\n")) WriteDevice(t, pixels, w, h);
    MemoryManager::Free(pixels);
    SetPoolFlags(t, DevicePool());
  }
  return t;
}

void SetupD3DTexture(NativeTexture* t) {
  // A record that already has a device texture, or has no size, is left alone.
  if (!t || t->texture || !g_pGpuDevice || t->width <= 0 || t->height <= 0) return;
  // The branches are tried in this order: a RAW source, another encoded source, the pixel copy,
  // and last a render target with neither source nor pixels.
  if (IsRaw(t->source, t->sourceSize)) {
    const uint64_t count = uint64_t(t->width) * uint64_t(t->height);
    std::vector<uint32_t> words(count);
    RawToWords(t->source + 16, t->format, count, words.data());
    if (MakeDeviceTexture(t, 0, DevicePool(), "SetupD3DTexture failed - %08x\n")) WriteDevice(t, words.data(), t->width, t->height);
  } else if (t->source) {
    int32_t w = 0, h = 0;
    // When the decoded size differs from the record's, WriteDevice resamples the image to the
    // record's size.
    uint32_t* pixels = DecodeImage(t->source, t->sourceSize, &w, &h);
    if (!pixels) {
      err_csol->Output("Texture: its %s image could not be decoded\n", NativeTexture_DataKind(t->source, t->sourceSize));
      return;
    }
    if (MakeDeviceTexture(t, 0, DevicePool(), "SetupD3DTexture failed - %08x\n")) WriteDevice(t, pixels, w, h);
    MemoryManager::Free(pixels);
  } else if (t->pixels) {
    if (MakeDeviceTexture(t, 0, DevicePool(), "SetupD3DTexture failed - %08x\n")) WriteDevice(t, t->pixels, t->width, t->height);
  } else {
    MakeDeviceTexture(t, os::kGpuUsageRenderTarget, os::kGpuPoolDefault, "SetupD3DTexture failed - %08x\n");
  }
}

void NativeTexture_Prepare(NativeTexture* t) {
  if (t && !t->texture) SetupD3DTexture(t);
}

NativeTexture* NativeTexture_Prefetch(NativeTexture* t) {
  // Without on-demand creation the device textures already exist, so nothing is done.
  if (g_CreateTexturesOnDemand) NativeTexture_Prepare(t);
  return t;
}

bool NativeTexture_UploadPixels(NativeTexture* t, int32_t level, int32_t width, int32_t height, const void* pixels) {
  // Only level 0 is accepted, and only for a texture that has a pixel copy.
  if (!t || !t->pixels || !pixels || width <= 0 || height <= 0 || level != 0) return false;
  // Source rows are width words apart, and only the part inside the texture is copied.
  const int32_t w = width < t->width ? width : t->width, h = height < t->height ? height : t->height;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(t->pixels + size_t(y) * size_t(t->width), src + size_t(y) * size_t(width) * 4, size_t(w) * 4);
  // In on-demand mode with no device texture yet, SetupD3DTexture makes and fills it from the
  // copy; success means the texture now exists.
  if (g_CreateTexturesOnDemand && !t->texture) {
    SetupD3DTexture(t);
    return t->texture != nullptr;
  }
  return WriteDevice(t, t->pixels, t->width, t->height);
}

bool NativeTexture_UploadRect(NativeTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!t || !t->pixels) return false;
  // Without a device texture there is nothing to refresh, since creating it will read the pixel
  // copy.
  if (!t->texture) return true;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  int64_t right = int64_t(x) + width, bottom = int64_t(y) + height;
  if (right > t->width) right = t->width;
  if (bottom > t->height) bottom = t->height;
  // A rectangle that is empty after clipping, or wholly outside the texture, needs no upload.
  if (x >= t->width || y >= t->height || right <= x || bottom <= y) return true;
  // The device takes whole-texture uploads; the rectangle only bounds what changed.
  return WriteDevice(t, t->pixels, t->width, t->height);
}

void NativeTexture_ResolveTarget(NativeTexture* t) {
  // In on-demand mode a target without a device texture keeps its flag, so a later bind tries
  // again.
  if (!t || (g_CreateTexturesOnDemand && !t->texture)) return;
  t->flags &= ~uint32_t(kNativeTexResolveDue);
}

void NativeTexture_Bind(uint32_t stage, NativeTexture* texture) {
  // Only stages 0 to 8 are accepted.
  if (stage >= 9 || !g_pGpuDevice) return;
  if (!texture) {
    g_pGpuDevice->SetTexture(stage, nullptr);
    return;
  }
  // The device texture is made and resolved before the device call, so the stage receives a
  // current texture.
  if (g_CreateTexturesOnDemand || (texture->flags & kNativeTexMadeOnUse)) NativeTexture_Prepare(texture);
  if (texture->flags & kNativeTexResolveDue) NativeTexture_ResolveTarget(texture);
  g_pGpuDevice->SetTexture(stage, texture->texture);
  if (texture->texture != s_LastBound) {
    ++g_TextureChanges;
    s_LastBound = texture->texture;
  }
}

void NativeTexture_Preload(NativeTexture*) {}
void NativeTexture_SetPriority(NativeTexture*, uint32_t) {}

void GR_SetTextureStageBlend(bool on) {
  if (!g_pGpuDevice) return;
  // Stage 0 either modulates the texture by the vertex colour and alpha, or takes the texture
  // alone.
  os::GpuStageOp op = on ? os::kGpuOpModulate : os::kGpuOpSelectTexture;
  g_pGpuDevice->SetTextureStageState(0, os::kGpuStageColorOp, op);
  g_pGpuDevice->SetTextureStageState(0, os::kGpuStageAlphaOp, op);
}

void NativeTexture_Flush(NativeTexture* t) {
  // Works only in on-demand mode. The record and its pixels stay, so a later NativeTexture_Bind
  // makes the device texture again.
  if (!g_CreateTexturesOnDemand || !t) return;
  // Queued vertices that use this texture are drawn before it is released.
  if (g_Batch.texture == t) {
    GraphicsFlush();
    g_Batch.texture = nullptr;
  }
  if (t->texture) {
    if (s_LastBound == t->texture) s_LastBound = nullptr;
    if (g_pGpuDevice) g_pGpuDevice->ReleaseTexture(t->texture);
    t->texture = nullptr;
  }
}

void NativeTexture_Free(NativeTexture* t) {
  if (!t) return;
  // A render target still in use is not freed; the call logs the message and leaves the record
  // intact.
  if (RenderTarget_InUse(t)) {
    err_csol->Output("Cannot free this surface - call surface_reset_target before calling surface_free\n");
    return;
  }
  if (g_Batch.texture == t) {
    GraphicsFlush();
    g_Batch.texture = nullptr;
  }
  if (t->texture) {
    if (s_LastBound == t->texture) s_LastBound = nullptr;
    if (g_pGpuDevice) g_pGpuDevice->ReleaseTexture(t->texture);
  }
  // An encoded image kept for creation on demand belongs to the texture,
  // unless it lies in the data image or the built-in table.
  if (g_CreateTexturesOnDemand && t->source && !InDataImage(t->source) && !BuiltinImages_Contains(t->source) &&
      MemoryManager::IsOwnBlock(t->source))
    MemoryManager::Free(const_cast<uint8_t*>(t->source));
  // This is null for records made over caller pixels and for on-demand targets.
  MemoryManager::Free(t->pixelBlock);
  // Walks the links by address, so the head and inner records unlink the same way.
  for (NativeTexture** p = &g_NativeTextures; *p; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      break;
    }
  }
  delete t;
}
