#include "async/async_queue.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "buffers/buffer_manager.h"
#include "core/value.h"
#include "ds/ds_containers.h"

HTTP_REQ_CONTEXT* g_AsyncRequestList = nullptr;
int32_t g_AsyncRequestNextId = 0;
AsyncWorkerHooks g_AsyncWorkerHooks;

namespace {

struct AsyncMapEventData {
  int32_t map;
  int32_t subtype;
  int32_t buffer;
};

int32_t AsyncMapEvent_Process(HTTP_REQ_CONTEXT*, void* userData, int32_t* outMap) {
  const auto* d = static_cast<AsyncMapEventData*>(userData);
  if (!d) return 0;
  *outMap = d->map;
  return d->subtype;
}

void AsyncMapEvent_CleanUp(HTTP_REQ_CONTEXT* element) {
  auto* d = static_cast<AsyncMapEventData*>(element->userData);
  if (!d) return;
  // The drain has usually destroyed the map already: an empty slot is fine.
  DsMap_DestroyIndex(d->map);
  if (d->buffer >= 0) Buffer_Free(d->buffer);
  delete d;
  element->userData = nullptr;
}

int32_t MakeProgressMap(HTTP_REQ_CONTEXT* e) {
  const DsMapEntry entries[] = {
      {"id", double(e->id), nullptr},
      {"status", 1.0, nullptr},
      {"url", 0.0, e->url ? e->url : ""},
      {"contentLength", double(e->contentLength.load()), nullptr},
      {"sizeDownloaded", double(e->received.load()), nullptr},
  };
  return DsMap_Create(int32_t(sizeof entries / sizeof entries[0]), entries);
}

void Deliver(void (*perform)(int32_t), int32_t* asyncLoad, int32_t map, int32_t subtype) {
  *asyncLoad = map;
  if (subtype >= 60 && perform) perform(subtype);
  if (*asyncLoad >= 0) DsMap_DestroyIndex(*asyncLoad);
  *asyncLoad = -1;
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url_, int32_t bufferSize_, AsyncProcessFn process_,
                                   AsyncCleanUpFn cleanUp_, void* userData_, bool appendAtEnd) {
  DsMutexHold hold;
  if (bufferSize_ > 0) {
    data = static_cast<uint8_t*>(std::malloc(size_t(bufferSize_)));
    std::memset(data, 0xFF, size_t(bufferSize_));
  }
  bufferSize = bufferSize_;
  if (appendAtEnd && g_AsyncRequestList) {
    HTTP_REQ_CONTEXT* last = g_AsyncRequestList;
    while (last->next) last = last->next;
    last->next = this;
  } else {
    next = g_AsyncRequestList;
    g_AsyncRequestList = this;
  }
  process = process_;
  cleanUp = cleanUp_;
  userData = userData_;
  url = url_ ? strdup(url_) : nullptr;
  id = g_AsyncRequestNextId++;
  const int32_t m = DsMap_NewIndex();
  g_DsMaps.entries[m] = new CDS_Map();
  responseHeaders = m;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  std::free(data);
  std::free(url);
  if (responseHeaders != -1) {
    DsMutexHold hold;
    DsMap_DestroyIndex(responseHeaders);
  }
}

void HTTP_REQ_CONTEXT::ParseResponseHeaders(const char* text) {
  if (!text) return;
  DsMutexHold hold;
  CDS_Map* headers = g_DsMaps.Get(responseHeaders);
  if (!headers) return;
  const char* p = text;
  while (*p) {
    const size_t len = std::strcspn(p, "\r\n");
    if (len > 0) {
      const std::string line(p, len);
      const size_t colon = line.find(": ");
      if (colon != std::string::npos) {
        const std::string key = line.substr(0, colon);
        headers->AddText(key.c_str(), 0.0, line.c_str() + colon + 2);
      }
    }
    p += len;
    while (*p == '\r' || *p == '\n') ++p;
  }
}

HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t subtype) {
  auto* d = new AsyncMapEventData{map, subtype, -1};
  auto* e = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncMapEvent_Process, AsyncMapEvent_CleanUp, d, true);
  e->state = ASYNC_COMPLETE;
  return e;
}

void Async_PostMapEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype) {
  HTTP_REQ_CONTEXT* e = Async_PostMapEvent(map, subtype);
  static_cast<AsyncMapEventData*>(e->userData)->buffer = buffer;
}

bool Async_Unlink(HTTP_REQ_CONTEXT* element) {
  DsMutexHold hold;
  for (HTTP_REQ_CONTEXT** link = &g_AsyncRequestList; *link; link = &(*link)->next) {
    if (*link == element) {
      *link = element->next;
      element->next = nullptr;
      return true;
    }
  }
  return false;
}

void Async_HandleEvents(void (*perform)(int32_t subtype), int32_t* asyncLoad) {
  if (g_AsyncWorkerHooks.reap) g_AsyncWorkerHooks.reap();
  int32_t scratch = -1;
  if (!asyncLoad) asyncLoad = &scratch;
  DsMutexHold hold;
  HTTP_REQ_CONTEXT* e = g_AsyncRequestList;
  while (e) {
    if (!e->active) {
      e = e->next;
      continue;
    }
    if (e->onPass) e->onPass(e);
    const int32_t state = e->state;
    if (state == ASYNC_IN_PROGRESS) {
      if (e->process) Deliver(perform, asyncLoad, MakeProgressMap(e), 62);
      e = e->next;
    } else if (state == ASYNC_COMPLETE) {
      Async_Unlink(e);
      *asyncLoad = -1;
      int32_t subtype = 0;
      if (e->process) subtype = e->process(e, e->userData, asyncLoad);
      Deliver(perform, asyncLoad, *asyncLoad, subtype);
      if (e->cleanUp) e->cleanUp(e);
      delete e;
      e = g_AsyncRequestList;
    } else {
      e = e->next;
    }
  }
}

void Async_Shutdown() {
  if (g_AsyncWorkerHooks.stop) g_AsyncWorkerHooks.stop();
  DsMutexHold hold;
  while (HTTP_REQ_CONTEXT* e = g_AsyncRequestList) {
    g_AsyncRequestList = e->next;
    if (e->cleanUp) e->cleanUp(e);
    delete e;
  }
}
