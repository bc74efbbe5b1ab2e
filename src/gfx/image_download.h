// Sprites and backgrounds whose images are downloaded from an http(s)
// address: the request a download carries, the hooks that start one and the
// fills that take its bytes into the slot.
#pragma once

#include <cstdint>

// A sprite image being downloaded: the slot it fills and how the image is
// cut. Flags: bit 0 precise, 1 remove background, 2 smooth, 3 preload.
struct SpriteDownloadRequest {
  int32_t index = -1;
  int32_t frames = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  uint32_t flags = 0;
};
enum : uint32_t {
  kSpriteDownloadPrecise = 1,
  kSpriteDownloadRemoveBackground = 2,
  kSpriteDownloadSmooth = 4,
  kSpriteDownloadPreload = 8
};
// Downloads of images named by address. The built-ins own the HTTP client
// and fill these at start-up; without them an address is refused like a
// missing file. Each starts the download and keeps its own copy of the
// request; `background` flags are the background loader's.
struct ImageDownloadHooks {
  void (*sprite)(const char* url, const SpriteDownloadRequest& request) = nullptr;
  void (*background)(const char* url, int32_t index, uint32_t flags) = nullptr;
};
extern ImageDownloadHooks g_ImageDownloadHooks;
// Decodes a finished download into its slot when the slot still holds a
// sprite (a console line names the address when nothing decodes); true when
// the slot took a new image.
bool Sprite_FillFromDownload(const SpriteDownloadRequest& request, const uint8_t* data, uint32_t size,
                             const char* url);
// Decodes a finished download into the slot when it still holds a
// background; flags as the loader's (remove background, smooth, preload,
// keep alpha from bit 0). True when the slot took the image.
bool Background_FillFromDownload(int32_t index, uint32_t flags, const uint8_t* data, uint32_t size, const char* url);
