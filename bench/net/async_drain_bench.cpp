// What one asynchronous phase costs when many elements finish at once: N
// finished elements, with N requests in progress beside them, delivered in
// one drain (each finished one with its result map; each in-progress one
// with its progress map). The finished ones lie behind the requests in
// progress (as when they all started before), or mixed with them in a
// random order. The baseline, in the same run, walks a plain linked list of
// the same 2N nodes once and does the same work per node: a result map made
// and handed to the event, then destroyed, for each finished node, a
// progress map for each other one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "async/async_queue.h"
#include "ds/ds_containers.h"

namespace {

int32_t g_asyncLoad = -1;
int64_t g_events = 0;
void Perform(int32_t) { ++g_events; }

int32_t ResultMap(int32_t id) {
  const DsMapEntry entries[] = {{"id", double(id), nullptr}, {"status", 1.0, nullptr}, {"result", 0.0, "done"}};
  return DsMap_Create(3, entries);
}
int32_t ProgressMap(int32_t id) {
  const DsMapEntry entries[] = {{"id", double(id), nullptr},           {"status", 1.0, nullptr},
                                {"url", 0.0, "http://x/"},             {"contentLength", -1.0, nullptr},
                                {"sizeDownloaded", 0.0, nullptr}};
  return DsMap_Create(5, entries);
}

int32_t Finished(HTTP_REQ_CONTEXT* e, void*, int32_t* outMap) {
  *outMap = ResultMap(e->id);
  return 62;
}

// Queues the N requests in progress and the N finished ones: mixed in a
// random order, or the finished ones queued last (each goes to the head).
std::vector<HTTP_REQ_CONTEXT*> Queue(int n, bool mixed, std::mt19937* random) {
  std::vector<bool> finished(size_t(2 * n), false);
  std::fill(finished.begin() + n, finished.end(), true);
  if (mixed) std::shuffle(finished.begin(), finished.end(), *random);
  std::vector<HTTP_REQ_CONTEXT*> running;
  for (bool f : finished) {
    auto* e = new HTTP_REQ_CONTEXT("http://x/", 0, Finished, nullptr, nullptr, false);
    e->state = f ? ASYNC_COMPLETE : ASYNC_IN_PROGRESS;
    if (!f) running.push_back(e);
  }
  return running;
}

void Drain(benchmark::State& state, bool mixed) {
  const int n = int(state.range(0));
  std::mt19937 random(7);
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<HTTP_REQ_CONTEXT*> running = Queue(n, mixed, &random);
    g_events = 0;
    state.ResumeTiming();
    Async_HandleEvents(Perform, &g_asyncLoad);
    state.PauseTiming();
    if (g_events != 2 * n) state.SkipWithError("not one event per element");
    for (HTTP_REQ_CONTEXT* e : running) {
      Async_Unlink(e);
      delete e;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * n);
}

void BM_DrainFinishedBehindInProgress(benchmark::State& state) { Drain(state, false); }
void BM_DrainFinishedMixedWithInProgress(benchmark::State& state) { Drain(state, true); }

// The baseline's list: a node finished or not, with its id.
struct Node {
  Node* next;
  bool finished;
  int32_t id;
};

void BM_PlainListWalkedOnce(benchmark::State& state) {
  const int n = int(state.range(0));
  std::mt19937 random(7);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<bool> finished(size_t(2 * n), false);
    std::fill(finished.begin() + n, finished.end(), true);
    std::shuffle(finished.begin(), finished.end(), random);
    Node* head = nullptr;
    int32_t id = 0;
    for (bool f : finished) head = new Node{head, f, id++};
    g_events = 0;
    state.ResumeTiming();
    Node** link = &head;
    while (Node* node = *link) {
      g_asyncLoad = node->finished ? ResultMap(node->id) : ProgressMap(node->id);
      Perform(62);
      DsMap_DestroyIndex(g_asyncLoad);
      g_asyncLoad = -1;
      if (node->finished) {
        *link = node->next;
        delete node;
      } else {
        link = &node->next;
      }
    }
    state.PauseTiming();
    while (Node* node = head) {
      head = node->next;
      delete node;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * n);
}

}  // namespace

BENCHMARK(BM_DrainFinishedBehindInProgress)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrainFinishedMixedWithInProgress)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainListWalkedOnce)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
