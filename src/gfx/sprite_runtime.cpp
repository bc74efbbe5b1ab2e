// Sprites made while the game runs: image files of the save area or the
// program folder cut into a strip of frames. A run-time sprite owns its frame
// bitmaps, textures and page entries, so it draws and collides through the
// same paths as a sprite of the data image.
#include <cstring>

#include "core/console.h"
#include "core/memory.h"
#include "gfx/bitmap32.h"
#include "gfx/image_decode.h"
#include "gfx/sprite.h"
#include "gfx/tbitmap.h"
#include "platform/loadsave.h"

namespace {

bool IsAddress(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The whole file, from the save area or else the program folder; null when
// neither has it.
char* ReadImageFile(const char* name, int32_t* size) {
  if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
  if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
  return nullptr;
}

// Pixels of a JPEG or GIF (known by their first bytes), else of a PNG; null
// when nothing decodes. `fromPng` tells how to free them.
uint8_t* DecodeImage(const uint8_t* data, uint32_t size, int32_t* w, int32_t* h, bool* fromPng) {
  *fromPng = false;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    if (uint8_t* p = JPEG_DecodeToRGBA(data, size, w, h)) return p;
  if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0)
    if (uint8_t* p = GIF_DecodeToRGBA(data, size, w, h)) return p;
  *fromPng = true;
  return PNG_DecodeToRGBA(data, size, w, h);
}

// A new sprite from the named file, or null (with a console line when the
// file is there but holds no image we can read).
CSprite* LoadSprite(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    int32_t xorigin, int32_t yorigin) {
  const size_t length = std::strlen(name);
  if (length >= 5 && std::strcmp(name + length - 5, ".json") == 0 && g_SpriteSkeletonHooks.loadFromFile) {
    if (CSkeletonSprite* skeleton = g_SpriteSkeletonHooks.loadFromFile(name)) {
      CSprite* sprite = new CSprite;
      sprite->kind = kSpriteSkeleton;
      sprite->skeleton = skeleton;
      sprite->frameCount = SPRITE_SKELETON_FRAMES;
      return sprite;
    }
  }
  int32_t size = 0;
  char* data = ReadImageFile(name, &size);
  if (!data) return nullptr;
  CSprite* sprite = new CSprite;
  const bool ok = sprite->LoadFromData(reinterpret_cast<const uint8_t*>(data), uint32_t(size > 0 ? size : 0), frames,
                                       precise, removeBackground, smooth, xorigin, yorigin, !removeBackground);
  LoadSave_FreeBlock(data);
  if (ok) return sprite;
  err_csol->Output("Failed to decode data in Sprite_Add %s\n", name);
  delete sprite;
  return nullptr;
}

}  // namespace

bool CSprite::LoadFromData(const uint8_t* data, uint32_t size, int32_t frames, bool isPrecise,
                           bool removeBackground, bool isSmooth, int32_t xorigin, int32_t yorigin, bool keepAlpha) {
  Clear();
  if (!data || size == 0) return false;
  int32_t w = 0, h = 0;
  bool fromPng = false;
  uint8_t* pixels = DecodeImage(data, size, &w, &h, &fromPng);
  if (!pixels) return false;
  const int32_t count = frames > 0 ? frames : 1;
  const int32_t frameWidth = w / count;
  IBitmap* image = nullptr;
  BitmapLoader* loader = frameWidth > 0 && h > 0 ? BitmapLoader_Create(reinterpret_cast<uint32_t*>(pixels), w, h)
                                                 : nullptr;
  if (loader) image = loader->GetFrame(0);
  delete loader;
  if (fromPng) PNG_FreeDecoded();
  else MemoryManager::Free(pixels);
  if (!image) {
    err_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return false;
  }
  transparent = removeBackground;
  smooth = isSmooth;
  CBitmap32* whole = keepAlpha ? CBitmap32::FromBitmapWithAlpha(image, false, false)
                               : CBitmap32::FromBitmap(image, removeBackground, isSmooth);
  delete image;
  frameBitmaps = static_cast<CBitmap32**>(
      MemoryManager::Alloc(sizeof(CBitmap32*) * size_t(count), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < count; ++i) frameBitmaps[i] = CBitmap32::FromPart(whole, frameWidth * i, 0, frameWidth, h);
  delete whole;
  frameBitmapCount = frameCount = count;
  width = frameWidth;
  height = h;
  xOrigin = xorigin;
  yOrigin = yorigin;
  bboxMode = kBBoxAutomatic;
  preload = 1;
  precise = isPrecise;
  CreateTextures();
  CreatePageEntries();
  ComputeBoundingBox();
  ComputeMasks();
  return true;
}

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool,
                   int32_t xorigin, int32_t yorigin) {
  if (!name || IsAddress(name)) return -1;
  CSprite* sprite = LoadSprite(name, frames, precise, removeBackground, smooth, xorigin, yorigin);
  return sprite ? Sprite_Append(sprite) : -1;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool, int32_t xorigin, int32_t yorigin) {
  if (index < 0 || index >= Sprite_Count() || !name || IsAddress(name)) return false;
  CSprite* sprite = LoadSprite(name, frames, precise, removeBackground, smooth, xorigin, yorigin);
  if (!sprite) return false;
  Sprite_SetSlot(index, sprite);
  return true;
}
