#include "async/async_queue.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "buffers/buffer_manager.h"
#include "core/value.h"
#include "ds/ds_containers.h"

HTTP_REQ_CONTEXT* g_AsyncRequestList = nullptr;
int32_t g_AsyncRequestNextId = 0;
AsyncWorkerHooks g_AsyncWorkerHooks;

namespace {

// ---- Queue ends and the drain's walk

HTTP_REQ_CONTEXT* g_asyncTail = nullptr;
// Keys of the two ends: a push at the head takes a key below every other,
// an append one above.
int64_t g_headKey = 0;
int64_t g_tailKey = 0;

// The drain in progress: its number (stamped on each element it visits),
// and the next element of its forward walk.
bool g_draining = false;
uint32_t g_drainPass = 0;
HTTP_REQ_CONTEXT* g_cursor = nullptr;

// Elements behind the walk that still want a visit in this drain: those a
// handler pushed at the head, and those completed after the walk passed
// them. They wait until the next delivery of a finished element (where a
// walk from the head would meet them again) and are then due, nearest the
// head first.
using ElementsByPlace = std::set<std::pair<int64_t, HTTP_REQ_CONTEXT*>>;
ElementsByPlace g_waiting;
ElementsByPlace g_due;

void WaitBehindWalk(HTTP_REQ_CONTEXT* e) {
  if (g_draining) g_waiting.insert({e->listKey, e});
}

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
    prev = g_asyncTail;
    g_asyncTail->next = this;
    g_asyncTail = this;
    listKey = ++g_tailKey;
    // A walk that had reached the end goes on to the new tail.
    if (g_draining && !g_cursor) g_cursor = this;
  } else {
    if (!g_AsyncRequestList) {
      g_headKey = g_tailKey = 0;
      g_asyncTail = this;
    } else {
      g_AsyncRequestList->prev = this;
    }
    next = g_AsyncRequestList;
    g_AsyncRequestList = this;
    listKey = --g_headKey;
    WaitBehindWalk(this);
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
  if (g_draining) {
    g_waiting.erase({listKey, this});
    g_due.erase({listKey, this});
  }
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
  HTTP_REQ_CONTEXT** link = element->prev ? &element->prev->next : &g_AsyncRequestList;
  if (*link != element) return false;
  *link = element->next;
  if (element->next) element->next->prev = element->prev;
  else g_asyncTail = element->prev;
  if (g_cursor == element) g_cursor = element->next;
  element->next = nullptr;
  element->prev = nullptr;
  return true;
}

void Async_Complete(HTTP_REQ_CONTEXT* element) {
  DsMutexHold hold;
  element->state = ASYNC_COMPLETE;
  if (element->drainPass == g_drainPass) WaitBehindWalk(element);
}

int64_t Async_HandleEvents(void (*perform)(int32_t subtype), int32_t* asyncLoad) {
  if (g_AsyncWorkerHooks.reap) g_AsyncWorkerHooks.reap();
  int32_t scratch = -1;
  if (!asyncLoad) asyncLoad = &scratch;
  DsMutexHold hold;
  if (g_draining) return 0;  // the walk's state is one per queue
  g_draining = true;
  if (++g_drainPass == 0) g_drainPass = 1;  // 0 is "never visited"
  g_cursor = g_AsyncRequestList;
  int64_t looked = 0;
  for (;;) {
    HTTP_REQ_CONTEXT* e = nullptr;
    if (!g_due.empty()) {
      e = g_due.begin()->second;
      g_due.erase(g_due.begin());
    } else if (g_cursor) {
      e = g_cursor;
      g_cursor = e->next;
    } else {
      break;
    }
    ++looked;
    if (!e->active) continue;
    // An element met again was completed behind the walk: it is delivered,
    // but neither passed nor given a second progress event.
    const bool again = e->drainPass == g_drainPass;
    e->drainPass = g_drainPass;
    if (!again && e->onPass) e->onPass(e);
    const int32_t state = e->state;
    if (state == ASYNC_IN_PROGRESS) {
      if (!again && e->process) Deliver(perform, asyncLoad, MakeProgressMap(e), 62);
    } else if (state == ASYNC_COMPLETE) {
      Async_Unlink(e);
      *asyncLoad = -1;
      int32_t subtype = 0;
      if (e->process) subtype = e->process(e, e->userData, asyncLoad);
      Deliver(perform, asyncLoad, *asyncLoad, subtype);
      if (e->cleanUp) e->cleanUp(e);
      delete e;
      g_due.merge(g_waiting);
      g_waiting.clear();
    }
  }
  g_draining = false;
  g_waiting.clear();
  g_cursor = nullptr;
  return looked;
}

void Async_Shutdown() {
  // Finished elements first: what they hold (decoded images among them)
  // may be what a worker still running waits to see given back.
  {
    DsMutexHold hold;
    for (HTTP_REQ_CONTEXT* e = g_AsyncRequestList; e;) {
      HTTP_REQ_CONTEXT* next = e->next;
      if (e->state == ASYNC_COMPLETE) {
        Async_Unlink(e);
        if (e->cleanUp) e->cleanUp(e);
        delete e;
      }
      e = next;
    }
  }
  if (g_AsyncWorkerHooks.stop) g_AsyncWorkerHooks.stop();
  DsMutexHold hold;
  while (HTTP_REQ_CONTEXT* e = g_AsyncRequestList) {
    Async_Unlink(e);
    if (e->cleanUp) e->cleanUp(e);
    delete e;
  }
}
