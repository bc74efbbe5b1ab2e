// The texture table: the small integer ids that scripts and assets hold.
// Texture values: -1 none, a slot in use, or (at 16385 and above) a page
// entry handle (see texture_page.h).
#pragma once

#include <cstdint>

struct NativeTexture;
struct TexturePixels;
class CBitmap32;

struct TextureSlot {
  NativeTexture* texture;
  uint16_t width, height;   // the image's size as its creator gave it
  float texelWidth, texelHeight;  // 1 / the allocated texture's size
  uint8_t inUse;
};

extern TextureSlot** g_TextureSlots;
extern int32_t g_TextureSlotCount;

int32_t Texture_AllocSlot();
int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget, bool depth, int32_t formatKind);
int32_t Texture_AddNative(NativeTexture* texture, int32_t width, int32_t height);
// size = width x height x 4: raw device-order words; else an encoded image.
int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, uint32_t size);
int32_t Texture_CreateFromBitmap32(CBitmap32* bitmap);
// The same, over the bitmap's own pixels where the device's layout allows
// (a copy otherwise): the bitmap must outlive the texture and its pixels
// stay as they are while the texture lives. For an image kept once. Where
// the bitmap needs a layout of its own and `laidOut` holds it, made from
// these pixels beforehand, the texture takes that instead of copying.
int32_t Texture_CreateOverBitmap32(CBitmap32* bitmap, TexturePixels* laidOut = nullptr);
// One texture page of the data image (its bytes must stay alive and writable).
int32_t Texture_CreatePage(uint8_t* data, uint32_t size);
bool Texture_Exists(int32_t id);
void Texture_Free(int32_t id);
float Texture_GetWidth(int32_t id);
float Texture_GetHeight(int32_t id);
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, uint32_t priority);
NativeTexture* Texture_Get(int32_t id);
// The slot of a texture id in use, else null.
TextureSlot* Texture_GetSlot(int32_t id);
void Texture_ClearTable();
// Shutdown: frees every native texture and then the table.
void Texture_FreeAll();
extern bool g_SurfaceDepthDisable;
