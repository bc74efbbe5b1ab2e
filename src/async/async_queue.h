// The asynchronous event queue: work that finishes outside the game's step
// (HTTP requests, buffer save and load groups, posted result maps) waits
// here as elements until the step's asynchronous phase delivers it as an
// "other" event with a subtype from 60 to 75 and `async_load` set to the
// result map.
#pragma once

#include <atomic>
#include <cstdint>

class HTTP_REQ_CONTEXT;

using AsyncProcessFn = int32_t (*)(HTTP_REQ_CONTEXT* element, void* userData, int32_t* outMap);
using AsyncCleanUpFn = void (*)(HTTP_REQ_CONTEXT* element);
using AsyncPassFn = void (*)(HTTP_REQ_CONTEXT* element);

// States of an element: made, in progress (a progress event every pass) and
// complete (delivered once, then deleted). HTTP requests also pass through
// the sending and waiting states, which the drain passes over.
enum AsyncState : int32_t {
  ASYNC_MADE = 1,
  ASYNC_IN_PROGRESS = 3,
  ASYNC_SENDING = 5,
  ASYNC_SENDING_POST = 6,
  ASYNC_COMPLETE = 7,
  ASYNC_WAIT_POST = 8,
  ASYNC_WAIT_GET = 9,
  ASYNC_WAIT_REQUEST = 10,
};

class HTTP_REQ_CONTEXT {
 public:
  // Links itself into the queue (at the head, or at the tail when
  // appendAtEnd is set and the queue is not empty), takes the next id and
  // makes its response-header map. A bufferSize above 0 allocates a receive
  // buffer of that many 0xFF bytes.
  HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessFn process, AsyncCleanUpFn cleanUp,
                   void* userData, bool appendAtEnd);
  // Frees the buffer, the url and the header map. Does not unlink.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  // Adds "Key: value" lines of a raw header block to the header map (the
  // first value of a key stays; lines without ": " are ignored).
  void ParseResponseHeaders(const char* text);

  HTTP_REQ_CONTEXT* next = nullptr;
  // The element before this one (null at the head), so that an element
  // leaves the queue without a walk from the head.
  HTTP_REQ_CONTEXT* prev = nullptr;
  // Place in the queue: the queue only grows at its two ends, so a smaller
  // key is always nearer the head.
  int64_t listKey = 0;
  // The drain that last visited this element (see Async_HandleEvents).
  uint32_t drainPass = 0;
  uint8_t active = 1;
  std::atomic<int32_t> state{ASYNC_MADE};
  AsyncProcessFn process = nullptr;
  AsyncCleanUpFn cleanUp = nullptr;
  AsyncPassFn onPass = nullptr;
  void* userData = nullptr;
  char* url = nullptr;
  int32_t id = 0;
  std::atomic<int32_t> httpStatus{200};
  int32_t responseHeaders = -1;
  int32_t kindWord = 0;
  uint8_t* data = nullptr;
  int32_t bufferSize = 0;
  std::atomic<int32_t> received{0};
  std::atomic<int32_t> contentLength{-1};
  // Set when the exchange ended in an error after part of an answer had
  // arrived: what arrived is kept, but it is no answer.
  std::atomic<bool> failed{false};
};

// The head of the queue (newest pushed first) and the id counter.
extern HTTP_REQ_CONTEXT* g_AsyncRequestList;
extern int32_t g_AsyncRequestNextId;

// Queues a finished event whose map (a live ds_map id) the queue now owns;
// the map is destroyed after the event. The buffer (an index, or -1) is
// freed with it.
HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t subtype);
void Async_PostMapEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);

// Unlinks an element (the caller deletes it); false when it is not queued.
bool Async_Unlink(HTTP_REQ_CONTEXT* element);

// Marks an element complete from the main thread. An element that the
// running drain has already passed is then still delivered in that drain.
void Async_Complete(HTTP_REQ_CONTEXT* element);

// The asynchronous phase of a step: reaps finished workers, then walks
// the queue under the data-structure lock, delivering progress events and
// completed elements through perform with *asyncLoad set to the result map.
// Every element is visited once: an element in progress gets one progress
// event, and a finished one is delivered without walking the queue again.
// Elements that a handler queues at the head, or completes behind the walk,
// are taken up after the next delivery of a finished element. Returns how
// many elements the walk looked at.
int64_t Async_HandleEvents(void (*perform)(int32_t subtype), int32_t* asyncLoad);

// End of a pass: stops the workers and deletes every element left.
void Async_Shutdown();

// What the queue needs of the workers that finish its elements outside the
// step (the HTTP client installs them when it is first used): reap runs
// before each walk of the queue, stop at the end of a pass.
struct AsyncWorkerHooks {
  void (*reap)() = nullptr;
  void (*stop)() = nullptr;
};
extern AsyncWorkerHooks g_AsyncWorkerHooks;
