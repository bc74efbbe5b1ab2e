// Sprites and backgrounds named by an http(s) address: the download runs on
// the HTTP client's workers with the slot's request as its user data. The
// worker also decodes the answer (within the address pixel budget), cuts
// its frames and works out a sprite's box and masks, so the step's
// asynchronous phase only hands the finished bitmaps to the slot and gives the game the image-loaded event (other, 60)
// with a map of "filename", "id", "http_status" and "status": 0 when the
// slot took the image, -1 when it did not (no answer, an error status, a cut
// answer, no image, one too large, or a newer request of the slot).
#include "builtins/image_download.h"

#include <cstdint>

#include "builtins/builtins.h"
#include "core/memory.h"
#include "ds/ds_containers.h"
#include "gfx/image_download.h"
#include "net/http_client.h"

namespace {

constexpr int32_t kImageLoadedEvent = 60;

struct SpriteDownload {
  SpriteDownloadRequest request;
  bool answered = false;  // a whole answer with status 200 and some bytes
  DownloadedImage image;
};

struct BackgroundDownload {
  int32_t index;
  uint32_t flags;
  uint32_t generation;
  bool answered = false;
  DownloadedImage image;
};

// The answer's bytes when it is one to decode: status 200, not cut short
// and some data.
bool Decodable(const HTTP_REQ_CONTEXT* e) {
  return e->httpStatus.load() == 200 && !e->failed.load() && e->data && e->received.load() > 0;
}

// On the worker, once decoded: the encoded bytes are let go at once (and
// from the answers' limit), so only the pixels are held, under the image
// limit, until the step takes them.
void ReleaseBytes(HTTP_REQ_CONTEXT* e) {
  int32_t size = 0;
  HTTP_FreeBody(e, HTTP_TakeBody(e, &size));
}

int32_t ImageLoadedMap(const HTTP_REQ_CONTEXT* e, int32_t index, bool filled, int32_t* outMap) {
  const DsMapEntry entries[] = {
      {"filename", 0.0, e->url ? e->url : ""},
      {"id", double(index), nullptr},
      {"http_status", double(e->httpStatus.load()), nullptr},
      {"status", filled ? 0.0 : -1.0, nullptr},
  };
  *outMap = DsMap_Create(int32_t(sizeof entries / sizeof entries[0]), entries);
  return kImageLoadedEvent;
}

void Sprite_HttpFinish(HTTP_REQ_CONTEXT* e) {
  auto* d = static_cast<SpriteDownload*>(e->userData);
  if (d && Decodable(e)) {
    d->answered = true;
    Sprite_PrepareDownload(d->request, e->data, uint32_t(e->received.load()), &d->image);
  }
  ReleaseBytes(e);
}

int32_t Sprite_HttpLoaded(HTTP_REQ_CONTEXT* e, void* userData, int32_t* outMap) {
  auto* d = static_cast<SpriteDownload*>(userData);
  if (!d) return ImageLoadedMap(e, -1, false, outMap);
  const bool filled = d->answered && Sprite_FillFromDownload(d->request, &d->image, e->url);
  if (filled && g_BuiltinWorldHooks.spriteRefreshInstances) g_BuiltinWorldHooks.spriteRefreshInstances(d->request.index);
  return ImageLoadedMap(e, d->request.index, filled, outMap);
}

void Sprite_HttpFreeRequest(HTTP_REQ_CONTEXT* e) {
  // An image no slot took (a slot deleted or asked again meanwhile) is
  // given back off the step.
  LateFrees late;
  delete static_cast<SpriteDownload*>(e->userData);
  e->userData = nullptr;
}

void Background_HttpFinish(HTTP_REQ_CONTEXT* e) {
  auto* d = static_cast<BackgroundDownload*>(e->userData);
  if (d && Decodable(e)) {
    d->answered = true;
    Background_PrepareDownload(d->flags, e->data, uint32_t(e->received.load()), &d->image);
  }
  ReleaseBytes(e);
}

int32_t Background_HttpLoaded(HTTP_REQ_CONTEXT* e, void* userData, int32_t* outMap) {
  auto* d = static_cast<BackgroundDownload*>(userData);
  if (!d) return ImageLoadedMap(e, -1, false, outMap);
  const bool filled = d->answered && Background_FillFromDownload(d->index, d->flags, d->generation, &d->image, e->url);
  return ImageLoadedMap(e, d->index, filled, outMap);
}

void Background_HttpFreeRequest(HTTP_REQ_CONTEXT* e) {
  // An image no slot took (a slot deleted or asked again meanwhile) is
  // given back off the step.
  LateFrees late;
  delete static_cast<BackgroundDownload*>(e->userData);
  e->userData = nullptr;
}

void StartSpriteDownload(const char* url, const SpriteDownloadRequest& request) {
  HTTP_SetGameRequests();
  auto* d = new SpriteDownload;
  d->request = request;
  HTTP_Get(url, Sprite_HttpLoaded, Sprite_HttpFreeRequest, d, Sprite_HttpFinish);
}

void StartBackgroundDownload(const char* url, int32_t index, uint32_t flags, uint32_t generation) {
  HTTP_SetGameRequests();
  auto* d = new BackgroundDownload;
  d->index = index;
  d->flags = flags;
  d->generation = generation;
  HTTP_Get(url, Background_HttpLoaded, Background_HttpFreeRequest, d, Background_HttpFinish);
}

}  // namespace

void ImageDownloads_Install() {
  g_ImageDownloadHooks.sprite = StartSpriteDownload;
  g_ImageDownloadHooks.background = StartBackgroundDownload;
}
