// The asynchronous event queue: what is posted arrives in order in the
// step's drain, with its maps and buffers going after their events.
#include "files/file_builtins_fixture.h"

#include <map>
#include <string>

#include "async/async_queue.h"

namespace {

int32_t NewMap(const char* key, double value) {
  const DsMapEntry e{key, value, nullptr};
  return DsMap_Create(1, &e);
}

using AsyncQueue = FileBuiltinsTest;

TEST_F(AsyncQueue, PostedEventsArriveInOrderAndTheirMapsAndBuffersGo) {
  const int32_t first = g_AsyncRequestNextId;
  const int32_t a = NewMap("n", 1), b = NewMap("n", 2), c = NewMap("n", 3);
  const int32_t buffer = Buffer_Create(8, 1, 1);
  Async_PostMapEvent(a, 75);
  Async_PostMapEventWithBuffer(b, buffer, 73);
  Async_PostMapEvent(c, 20);  // no event below 60, but the map still goes
  EXPECT_EQ(g_AsyncRequestNextId, first + 3);
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  ASSERT_EQ(g_asyncEvents.size(), 2u);
  EXPECT_EQ(g_asyncEvents[0].subtype, 75);
  EXPECT_EQ(g_asyncEvents[0].map["n"], "1");
  EXPECT_EQ(g_asyncEvents[1].subtype, 73);
  EXPECT_EQ(g_asyncLoad, -1);
  for (int32_t m : {a, b, c}) EXPECT_EQ(g_DsMaps.Get(m), nullptr);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(g_AsyncRequestList, nullptr);
}

// An element that stays in progress until a test unlinks it; its progress
// events carry its id.
int32_t NoResult(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }
HTTP_REQ_CONTEXT* InProgress() {
  auto* e = new HTTP_REQ_CONTEXT("http://x/", 0, NoResult, nullptr, nullptr, false);
  e->state = ASYNC_IN_PROGRESS;
  return e;
}
void Drop(HTTP_REQ_CONTEXT* e) {
  Async_Unlink(e);
  delete e;
}

// Each element is visited once per drain: a request in progress gets one
// progress event however many finished elements are delivered behind it,
// and the walk does not start over after a delivery.
TEST_F(AsyncQueue, OneDrainVisitsEachElementOnce) {
  const struct {
    int inProgress, finished;
  } cases[] = {{1, 5}, {0, 300}, {300, 300}, {3, 0}};
  for (const auto& c : cases) {
    g_asyncEvents.clear();
    std::vector<HTTP_REQ_CONTEXT*> running;
    for (int i = 0; i < c.inProgress; ++i) running.push_back(InProgress());
    for (int i = 0; i < c.finished; ++i) Async_PostMapEvent(NewMap("n", i), 70);
    const int64_t looked = Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    ASSERT_EQ(int(g_asyncEvents.size()), c.inProgress + c.finished) << c.inProgress << " + " << c.finished;
    EXPECT_EQ(looked, c.inProgress + c.finished);
    for (int i = 0; i < c.inProgress; ++i) EXPECT_EQ(g_asyncEvents[size_t(i)].subtype, 62);
    for (int i = 0; i < c.finished; ++i) {
      const AsyncEventRecord& e = g_asyncEvents[size_t(c.inProgress + i)];
      EXPECT_EQ(e.subtype, 70);
      EXPECT_EQ(e.map.at("n"), std::to_string(i)) << "posted events keep their order";
    }
    for (HTTP_REQ_CONTEXT* e : running) Drop(e);
    EXPECT_EQ(g_AsyncRequestList, nullptr);
  }
}

// What a handler queues while the queue drains: an element pushed at the
// head is taken up after the next delivery of a finished element in the same
// drain, else in the next drain; an appended event comes in the same drain.
enum class Queues { kNothing, kAtHead, kAtEnd };
Queues g_queueFrom62 = Queues::kNothing, g_queueFrom70 = Queues::kNothing;

void QueueFinished(Queues where) {
  if (where == Queues::kNothing) return;
  if (where == Queues::kAtEnd) {
    Async_PostMapEvent(NewMap("n", 99), 71);
    return;
  }
  auto* d = new HTTP_REQ_CONTEXT(nullptr, 0, [](HTTP_REQ_CONTEXT*, void*, int32_t*) { return 72; }, nullptr,
                                 nullptr, false);
  d->state = ASYNC_COMPLETE;
}

void RecordAndQueue(int32_t subtype) {
  RecordAsyncEvent(subtype);
  Queues& once = subtype == 62 ? g_queueFrom62 : g_queueFrom70;
  const Queues where = once;
  once = Queues::kNothing;
  QueueFinished(where);
}

TEST_F(AsyncQueue, WhatAHandlerQueuesComesInThisDrainOrTheNext) {
  const struct {
    bool finishedBehind;
    Queues from62, from70;
    std::vector<int32_t> first, second;
  } cases[] = {
      {true, Queues::kNothing, Queues::kAtHead, {62, 70, 72}, {62}},
      {true, Queues::kNothing, Queues::kAtEnd, {62, 70, 71}, {62}},
      {true, Queues::kAtHead, Queues::kNothing, {62, 70, 72}, {62}},
      {false, Queues::kAtHead, Queues::kNothing, {62}, {72, 62}},
      {false, Queues::kAtEnd, Queues::kNothing, {62, 71}, {62}},
  };
  for (const auto& c : cases) {
    g_asyncEvents.clear();
    HTTP_REQ_CONTEXT* running = InProgress();
    if (c.finishedBehind) Async_PostMapEvent(NewMap("n", 0), 70);
    g_queueFrom62 = c.from62;
    g_queueFrom70 = c.from70;
    std::vector<int32_t> subtypes[2];
    for (auto& drain : subtypes) {
      g_asyncEvents.clear();
      Async_HandleEvents(RecordAndQueue, &g_asyncLoad);
      for (const AsyncEventRecord& e : g_asyncEvents) drain.push_back(e.subtype);
    }
    EXPECT_EQ(subtypes[0], c.first);
    EXPECT_EQ(subtypes[1], c.second);
    Drop(running);
    EXPECT_EQ(g_AsyncRequestList, nullptr);
  }
}

TEST_F(AsyncQueue, ResponseHeadersKeepTheirFirstValue) {
  HTTP_REQ_CONTEXT e(nullptr, 0, nullptr, nullptr, nullptr, false);
  Async_Unlink(&e);
  EXPECT_EQ(e.data, nullptr);
  e.ParseResponseHeaders("HTTP/1.1 200 OK\r\nA: 1\r\nnocolon\r\nB: x: y\r\nA: 2\nC:  two spaces\r\n\r\n");
  EXPECT_EQ(MapTexts(e.responseHeaders), (std::map<std::string, std::string>{{"A", "1"}, {"B", "x: y"}, {"C", " two spaces"}}));
}

}  // namespace
