/*
 * Keeps the texture table: a growable array of pointers to separately allocated slots, where a
 * slot's index is the texture id handed to callers. Each creator first makes a native texture,
 * then takes a slot from Texture_AllocSlot and fills it through FillSlot, which records the
 * creator's size and the reciprocal of the allocated size. Freeing an id releases its native
 * texture and marks the slot free for reuse, but the slot memory lasts until Texture_ClearTable.
 * Lookups all go through Texture_GetSlot, so an out-of-range or freed id yields null or a default.
 */
#include "gfx/texture_table.h"

#include "core/memory.h"
#include "gfx/bitmap32.h"
#include "gfx/texture_native.h"

TextureSlot** g_TextureSlots = nullptr;
int32_t g_TextureSlotCount = 0;
bool g_SurfaceDepthDisable = false;

namespace {

// Marks the slot in use even when t is null, so a failed creation still returns a valid id with no
// texture and texel sizes of 1. Sizes are truncated to 16 bits.
void FillSlot(int32_t id, NativeTexture* t, int32_t width, int32_t height, double texW, double texH) {
  TextureSlot* s = g_TextureSlots[id];
  s->texture = t;
  s->width = uint16_t(width);
  s->height = uint16_t(height);
  // A 100-pixel image in a 128-wide texture gets texelWidth 1/128, so Texture_GetWidth returns
  // 100/128.
  s->texelWidth = t && texW > 0 ? float(1.0 / texW) : 1.0f;
  s->texelHeight = t && texH > 0 ? float(1.0 / texH) : 1.0f;
  s->inUse = 1;
}

}  // namespace

// Reuses the lowest free slot. Otherwise it grows the pointer array by one and appends a new slot,
// so existing ids keep their slots and slot pointers do not move.
int32_t Texture_AllocSlot() {
  for (int32_t i = 0; i < g_TextureSlotCount; ++i)
    if (!g_TextureSlots[i]->inUse) return i;
  MemoryManager::SetLength(reinterpret_cast<void**>(&g_TextureSlots), sizeof(TextureSlot*) * size_t(g_TextureSlotCount + 1),
                           __FILE__, __LINE__);
  g_TextureSlots[g_TextureSlotCount] =
      static_cast<TextureSlot*>(MemoryManager::Alloc(sizeof(TextureSlot), __FILE__, __LINE__, true));
  return g_TextureSlotCount++;
}

int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget, bool depth, int32_t formatKind) {
  uint32_t flags = 0;
  if (renderTarget) {
    flags = depth ? 10u : 2u;
    if (g_SurfaceDepthDisable) flags |= 4;
  }
  const int32_t format = formatKind == 1 ? 12 : formatKind == 2 ? 13 : kTexFormatA8R8G8B8;
  NativeTexture* t = NativeTexture_Create(width, height, flags, format);
  const int32_t id = Texture_AllocSlot();
  // The texel scale uses the native texture's own size, which can exceed the requested one.
  FillSlot(id, t, width, height, t ? t->width : 0, t ? t->height : 0);
  return id;
}

int32_t Texture_AddNative(NativeTexture* t, int32_t width, int32_t height) {
  const int32_t id = Texture_AllocSlot();
  // The given size serves as both the image size and the texture size, so the image spans the
  // whole texture.
  FillSlot(id, t, width, height, width, height);
  return id;
}

int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, uint32_t size) {
  TextureImageInfo info = {};
  NativeTexture* t;
  // Exactly width × height × 4 bytes is taken as raw pixels, and any other size is decoded as an
  // encoded image: 1024 bytes for 16×16 is raw, 1000 is decoded. Negative sides count as 0.
  if (uint64_t(size) == uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) * 4)
    t = NativeTexture_CreateFromPixels(static_cast<const uint32_t*>(data), width, height, &info);
  else
    t = NativeTexture_CreateFromData(static_cast<uint8_t*>(const_cast<void*>(data)), size, &info, kTexFormatA8R8G8B8);
  const int32_t id = Texture_AllocSlot();
  FillSlot(id, t, width, height, double(info.width), double(info.height));
  return id;
}

int32_t Texture_CreateFromBitmap32(CBitmap32* bitmap) {
  if (!bitmap) return -1;
  return Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->pixels,
                                  uint32_t(bitmap->GetWidth()) * uint32_t(bitmap->GetHeight()) * 4);
}

int32_t Texture_CreateOverBitmap32(CBitmap32* bitmap, TexturePixels* laidOut) {
  if (!bitmap) return -1;
  TextureImageInfo info = {};
  // Tries three routes in order: share the bitmap's pixels, use the prepared layout, then fall
  // back to a full copy through Texture_CreateFromBitmap32.
  NativeTexture* t = NativeTexture_CreateOverPixels(bitmap->pixels, bitmap->GetWidth(), bitmap->GetHeight(), &info);
  if (!t) t = NativeTexture_CreateOverLaidOut(laidOut, bitmap->pixels, bitmap->GetWidth(), bitmap->GetHeight(), &info);
  if (!t) return Texture_CreateFromBitmap32(bitmap);
  const int32_t id = Texture_AllocSlot();
  FillSlot(id, t, bitmap->GetWidth(), bitmap->GetHeight(), double(info.width), double(info.height));
  return id;
}

int32_t Texture_CreatePage(uint8_t* data, uint32_t size) {
  TextureImageInfo info = {};
  NativeTexture* t = NativeTexture_CreateFromData(data, size, &info, kTexFormatA8R8G8B8);
  const int32_t id = Texture_AllocSlot();
  // Both the slot size and the texel scale come from the decoder's info.
  FillSlot(id, t, int32_t(info.width), int32_t(info.height), double(info.width), double(info.height));
  return id;
}

TextureSlot* Texture_GetSlot(int32_t id) {
  // A freed id returns null until its slot is handed out again; after that it names the new
  // texture.
  if (id < 0 || id >= g_TextureSlotCount || !g_TextureSlots[id]->inUse) return nullptr;
  return g_TextureSlots[id];
}

bool Texture_Exists(int32_t id) { return Texture_GetSlot(id) != nullptr; }

void Texture_Free(int32_t id) {
  TextureSlot* s = Texture_GetSlot(id);
  if (!s) return;
  NativeTexture_Free(s->texture);
  s->texture = nullptr;
  s->inUse = 0;
}

float Texture_GetWidth(int32_t id) {
  TextureSlot* s = Texture_GetSlot(id);
  // Gives the image's share of its texture in 0..1 units, or 1 for an unknown id.
  return s ? float(s->width) * s->texelWidth : 1.0f;
}

float Texture_GetHeight(int32_t id) {
  TextureSlot* s = Texture_GetSlot(id);
  return s ? float(s->height) * s->texelHeight : 1.0f;
}

void Texture_Preload(int32_t id) {
  TextureSlot* s = Texture_GetSlot(id);
  if (s && s->texture) NativeTexture_Preload(s->texture);
}

void Texture_SetPriority(int32_t id, uint32_t priority) {
  TextureSlot* s = Texture_GetSlot(id);
  if (s && s->texture) NativeTexture_SetPriority(s->texture, priority);
}

NativeTexture* Texture_Get(int32_t id) {
  TextureSlot* s = Texture_GetSlot(id);
  return s ? s->texture : nullptr;
}

void Texture_ClearTable() {
  // Frees only the slot memory, not native textures; Texture_FreeAll releases those first.
  for (int32_t i = 0; i < g_TextureSlotCount; ++i) MemoryManager::Free(g_TextureSlots[i]);
  MemoryManager::Free(g_TextureSlots);
  g_TextureSlots = nullptr;
  g_TextureSlotCount = 0;
}

void Texture_FreeAll() {
  for (int32_t i = 0; i < g_TextureSlotCount; ++i) Texture_Free(i);
  Texture_ClearTable();
}
