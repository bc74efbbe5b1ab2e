// The engine's record of one device texture: its size and format, the
// device texture, a system-memory copy of its pixels, and (when textures are
// created on demand) the encoded image it is remade from.
#pragma once

#include "os/gpu_device.h"

#include <cstdint>
#include <utility>

enum : uint32_t {
  kNativeTexResolveDue = 1u << 0,
  kNativeTexOwnLevels = 1u << 4,
  kNativeTexKeepOnFlush = 1u << 6,
  kNativeTexMadeOnUse = 1u << 8,  // the device texture is made (and filled) when first bound
  kNativeTexDefaultPool = 0x10000,
  kNativeTexManagedPool = 0x20000,
};
enum : uint32_t { kNativeTexRenderTarget = 2 };

// Engine format codes; 6 is 32-bit 0xAARRGGBB and 11 is 16-bit 4444. The
// device keeps every colour texture as 32-bit, so the other codes are
// recorded but stored the same way.
enum : int32_t { kTexFormatFile = 0, kTexFormatA8R8G8B8 = 6, kTexFormatA4R4G4B4 = 11 };

struct NativeTexture {
  int32_t format = 0;
  int32_t width = 0, height = 0;
  int32_t levels = 1;
  uint32_t flags = 0;
  os::GpuTexture* texture = nullptr;
  void* pixelBlock = nullptr;
  uint32_t* pixels = nullptr;         // width x height words, 16-byte aligned inside pixelBlock
  const uint8_t* source = nullptr;    // creation on demand: the image it is made from
  uint32_t sourceSize = 0;
  NativeTexture* next = nullptr;
};

// The seven-word image description the creating operations fill.
struct TextureImageInfo {
  uint32_t width, height, depth, mipLevels, format, resourceType, fileFormat;
};

extern NativeTexture* g_NativeTextures;   // newest first
extern int g_TextureChanges;
extern bool g_CreateTexturesOnDemand;     // "CreateTexturesOnDemand" of options.ini
extern bool g_CompressTextures;           // "-compresstextures": recorded; no compressed formats here

NativeTexture* NativeTexture_Create(int32_t width, int32_t height, uint32_t flags, int32_t format);
// A texture whose system-memory pixels are the caller's own (no copy made;
// the texture never frees them, and they must outlive it): null when the
// device needs another layout (sides rounded up, rows not 16-byte aligned),
// for the caller to make a copying texture instead. The device's texture is
// made from them when the texture is first bound, not here.
NativeTexture* NativeTexture_CreateOverPixels(uint32_t* pixels, int32_t width, int32_t height, TextureImageInfo* info);
NativeTexture* NativeTexture_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                              TextureImageInfo* info);
// A "RAW " block or an encoded PNG, JPEG or GIF image. A "RAW " block is
// converted in place to device order (the block must be writable).
NativeTexture* NativeTexture_CreateFromData(uint8_t* data, uint32_t size, TextureImageInfo* info, int32_t format);
// The encoding of an image's bytes, for messages: "PNG", "JPEG", "GIF", "DDS",
// "RAW" or "unknown".
const char* NativeTexture_DataKind(const uint8_t* data, uint32_t size);
void SetupD3DTexture(NativeTexture* texture);
void NativeTexture_Prepare(NativeTexture* texture);
NativeTexture* NativeTexture_Prefetch(NativeTexture* texture);
bool NativeTexture_UploadPixels(NativeTexture* texture, int32_t level, int32_t width, int32_t height, const void* pixels);
bool NativeTexture_UploadRect(NativeTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void NativeTexture_ResolveTarget(NativeTexture* texture);
// Binds a texture (null: none) to a stage; stages 9 and above are ignored.
void NativeTexture_Bind(uint32_t stage, NativeTexture* texture);
void NativeTexture_Preload(NativeTexture* texture);
void NativeTexture_SetPriority(NativeTexture* texture, uint32_t priority);
void NativeTexture_Flush(NativeTexture* texture);
void NativeTexture_Free(NativeTexture* texture);
// Stage 0: modulate the texture by the vertex colour, or take the texture alone.
void GR_SetTextureStageBlend(bool on);
uint32_t Texture_GetMaxSize();
// Side rounding of the size-based creators: the next power of two, capped
// at the device limit (no rounding with creation on demand).
int32_t NativeTexture_RoundSide(int32_t side);

// The rules NativeTexture_RoundSide follows, read on the main thread for
// work another thread does ahead of a texture.
struct TextureSides {
  int32_t limit = 8192;
  bool round = true;
};
TextureSides NativeTexture_Sides();
int32_t NativeTexture_RoundSideBy(int32_t side, const TextureSides& sides);

// An image's pixels laid out as its texture needs them (sides rounded, rows
// 16-byte aligned, clear beyond the image, cut at the device limit), made
// on any thread before the texture so that making the texture copies
// nothing. Owned here until a texture takes them.
struct TexturePixels {
  TexturePixels() = default;
  TexturePixels(TexturePixels&& other) noexcept { *this = std::move(other); }
  TexturePixels& operator=(TexturePixels&& other) noexcept;
  TexturePixels(const TexturePixels&) = delete;
  TexturePixels& operator=(const TexturePixels&) = delete;
  ~TexturePixels();
  void* block = nullptr;
  uint32_t* pixels = nullptr;        // width x height words inside block
  int32_t width = 0, height = 0;     // the texture's sides
  const uint32_t* from = nullptr;    // the image's own pixels they were laid out from
  int32_t fromWidth = 0, fromHeight = 0;
};
// True when a texture over the image's own pixels cannot be made (its sides
// round to others, or its rows are not aligned): it needs a layout of its own.
bool NativeTexture_NeedsLayout(const uint32_t* pixels, int32_t width, int32_t height, const TextureSides& sides);
// The image's pixels laid out into *out; false (out empty) for an image no
// texture can be made of.
bool NativeTexture_LayOut(const uint32_t* pixels, int32_t width, int32_t height, const TextureSides& sides,
                          TexturePixels* out);
// A texture taking the laid-out pixels of that image (they are freed with
// it), its device copy made when first bound; null, with *laidOut
// untouched, when they were laid out from other pixels or by rules that no
// longer hold.
NativeTexture* NativeTexture_CreateOverLaidOut(TexturePixels* laidOut, const uint32_t* pixels, int32_t width,
                                               int32_t height, TextureImageInfo* info);

// Where image data lie that a texture never frees (the data image).
void NativeTexture_SetDataImage(const uint8_t* start, size_t size);
