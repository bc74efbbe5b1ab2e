// Sprites and backgrounds named by an http(s) address: the download runs on
// the HTTP client's workers with the slot's request as its user data, and
// its answer is handled in the step's asynchronous phase, where the slot is
// filled and the game gets the image-loaded event (other, 60) with a map of
// "filename", "id", "http_status" and "status".
#include "builtins/image_download.h"

#include <cstdint>

#include "builtins/builtins.h"
#include "ds/ds_containers.h"
#include "gfx/image_download.h"
#include "net/http_client.h"

namespace {

constexpr int32_t kImageLoadedEvent = 60;

struct BackgroundDownloadRequest {
  int32_t index;
  uint32_t flags;
};

// The answer's bytes when it is one to decode: status 200 and some data.
bool Decodable(const HTTP_REQ_CONTEXT* e) { return e->httpStatus.load() == 200 && e->data && e->received.load() > 0; }

int32_t ImageLoadedMap(const HTTP_REQ_CONTEXT* e, int32_t index, int32_t* outMap) {
  const DsMapEntry entries[] = {
      {"filename", 0.0, e->url ? e->url : ""},
      {"id", double(index), nullptr},
      {"http_status", double(e->httpStatus.load()), nullptr},
      {"status", e->received.load() > 0 ? 0.0 : -1.0, nullptr},
  };
  *outMap = DsMap_Create(int32_t(sizeof entries / sizeof entries[0]), entries);
  return kImageLoadedEvent;
}

int32_t Sprite_HttpLoaded(HTTP_REQ_CONTEXT* e, void* userData, int32_t* outMap) {
  const auto* r = static_cast<const SpriteDownloadRequest*>(userData);
  if (!r) return ImageLoadedMap(e, -1, outMap);
  if (Decodable(e) && Sprite_FillFromDownload(*r, e->data, uint32_t(e->received.load()), e->url) &&
      g_BuiltinWorldHooks.spriteRefreshInstances)
    g_BuiltinWorldHooks.spriteRefreshInstances(r->index);
  return ImageLoadedMap(e, r->index, outMap);
}

void Sprite_HttpFreeRequest(HTTP_REQ_CONTEXT* e) {
  delete static_cast<SpriteDownloadRequest*>(e->userData);
  e->userData = nullptr;
}

int32_t Background_HttpLoaded(HTTP_REQ_CONTEXT* e, void* userData, int32_t* outMap) {
  const auto* r = static_cast<const BackgroundDownloadRequest*>(userData);
  if (!r) return ImageLoadedMap(e, -1, outMap);
  if (Decodable(e)) Background_FillFromDownload(r->index, r->flags, e->data, uint32_t(e->received.load()), e->url);
  return ImageLoadedMap(e, r->index, outMap);
}

void Background_HttpFreeRequest(HTTP_REQ_CONTEXT* e) {
  delete static_cast<BackgroundDownloadRequest*>(e->userData);
  e->userData = nullptr;
}

void StartSpriteDownload(const char* url, const SpriteDownloadRequest& request) {
  HTTP_SetGameRequests();
  HTTP_Get(url, Sprite_HttpLoaded, Sprite_HttpFreeRequest, new SpriteDownloadRequest(request));
}

void StartBackgroundDownload(const char* url, int32_t index, uint32_t flags) {
  HTTP_SetGameRequests();
  HTTP_Get(url, Background_HttpLoaded, Background_HttpFreeRequest, new BackgroundDownloadRequest{index, flags});
}

}  // namespace

void ImageDownloads_Install() {
  g_ImageDownloadHooks.sprite = StartSpriteDownload;
  g_ImageDownloadHooks.background = StartBackgroundDownload;
}
