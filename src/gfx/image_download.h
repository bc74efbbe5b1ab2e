// Sprites and backgrounds whose images are downloaded from an http(s)
// address: the request a download carries, the hooks that start one, the
// work the download's worker does on the answer (decoding within the
// address pixel budget, cutting frames, a sprite's box and masks) and the
// fills that hand the result to the slot on the main thread, whose textures
// then use the frames' own pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/sprite.h"
#include "gfx/texture_native.h"

class CBitmap32;

// A sprite image being downloaded: the slot it fills, how the image is cut,
// and which of the slot's requests it is. Flags: bit 0 precise, 1 remove
// background, 2 smooth, 3 preload.
struct SpriteDownloadRequest {
  int32_t index = -1;
  int32_t frames = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  uint32_t flags = 0;
  uint32_t generation = 0;
};
enum : uint32_t {
  kSpriteDownloadPrecise = 1,
  kSpriteDownloadRemoveBackground = 2,
  kSpriteDownloadSmooth = 4,
  kSpriteDownloadPreload = 8
};

// The newest request of each slot (a download, or a load from a file that
// replaced the slot since): a download that lands after a newer request was
// made must not fill the slot. Main thread only.
class SlotGenerations {
 public:
  // A new request of the slot: its number.
  uint32_t Next(int32_t index) {
    if (index < 0) return 0;
    if (size_t(index) >= latest_.size()) latest_.resize(size_t(index) + 1, 0);
    return ++latest_[size_t(index)];
  }
  bool IsLatest(int32_t index, uint32_t generation) const {
    return index >= 0 && size_t(index) < latest_.size() && latest_[size_t(index)] == generation;
  }

 private:
  std::vector<uint32_t> latest_;
};

// Downloads of images named by address. The built-ins own the HTTP client
// and fill these at start-up; without them an address is refused like a
// missing file. Each starts the download and keeps its own copy of the
// request; `background` flags are the background loader's.
struct ImageDownloadHooks {
  void (*sprite)(const char* url, const SpriteDownloadRequest& request) = nullptr;
  void (*background)(const char* url, int32_t index, uint32_t flags, uint32_t generation) = nullptr;
};
extern ImageDownloadHooks g_ImageDownloadHooks;

// An answer made ready on the download's worker: the frames a sprite is cut
// into (one bitmap for a background), owned here until a fill takes them,
// with the padded copy of each frame whose sides the device rounds (an
// empty entry where the frame's own pixels serve), or why there are none.
// The header's size is kept for the report. Made on the main thread, it
// keeps the texture side rules that held when the download was asked for.
struct DownloadedImage {
  enum Failure { kReady, kUndecodable, kTooLarge };
  DownloadedImage() = default;
  DownloadedImage(const DownloadedImage&) = delete;
  DownloadedImage& operator=(const DownloadedImage&) = delete;
  ~DownloadedImage();
  std::vector<CBitmap32*> frames;
  SpriteFrameMeasure measure;  // a sprite's box and masks, when asked
  std::vector<TexturePixels> laidOut;
  TextureSides sides = NativeTexture_Sides();
  // A background wider or taller than the largest texture: its frame is
  // already the red square that stands for it.
  bool pastLimit = false;
  Failure failure = kUndecodable;
  int64_t width = 0, height = 0;
  // Bytes counted against the downloads' shared limit until a slot takes
  // the image or it is given up.
  int64_t heldBytes = 0;
};

// Decoded images waiting for a step to take them hold at most this many
// bytes in all (pixels and padded copies), counted from the header before
// decoding: a download that would go past it waits on its worker until the
// images ahead of it are taken, and one alone is never kept waiting, so no
// image within the address budget is refused for it. The limit is settable
// for tests; the bytes held now and the workers waiting are told.
constexpr int64_t kMaxDownloadedImageBytes = int64_t(512) << 20;
void Image_SetDownloadBytesLimit(int64_t bytes);
int64_t Image_DownloadBytesHeld();
int32_t Image_DownloadsWaiting();
// The image's bytes no longer counted (its slot took it).
void Image_ReleaseDownloadBytes(DownloadedImage* image);
// The bytes an image of w x h cut into `frames` frames holds once prepared.
int64_t Image_DownloadBytes(int64_t w, int64_t h, int32_t frames, const TextureSides& sides);

// On the worker: the answer's bytes decoded (the header checked against the
// address pixel budget first) and made into the slot's bitmaps.
void Sprite_PrepareDownload(const SpriteDownloadRequest& request, const uint8_t* data, uint32_t size,
                            DownloadedImage* out);
void Background_PrepareDownload(uint32_t flags, const uint8_t* data, uint32_t size, DownloadedImage* out);
// What both do: `frames` frames side by side (1 for a background), the
// image's alpha kept or else made opaque with its background removed (and
// smoothed) when asked.
void Image_PrepareDownload(const uint8_t* data, uint32_t size, int32_t frames, bool removeBackground, bool smooth,
                           bool keepAlpha, DownloadedImage* out);

// On the main thread: the slot takes the prepared frames when it still holds
// a sprite and the download is the slot's latest request; a console line
// names the address when the image did not decode or was too large. True
// when the slot took the image (the frames are then its own).
bool Sprite_FillFromDownload(const SpriteDownloadRequest& request, DownloadedImage* image, const char* url);
// The same for a background (flags as the loader's: remove background,
// smooth, preload, keep alpha from bit 0).
bool Background_FillFromDownload(int32_t index, uint32_t flags, uint32_t generation, DownloadedImage* image,
                                 const char* url);
// Tells of a download that gave no image: too large (the caller's name,
// the address and the sizes), else the undecodable text and the address.
void Image_ReportDownloadFailure(const DownloadedImage& image, const char* url, const char* caller,
                                 const char* undecodable);
