// What a large HTTP answer costs the game's step: the asynchronous phases
// of the steps from http_get to its completion event (the event's map
// holding the answer as text), against the same hand-over done the simple
// way on the main thread, in the same run: the text found (up to a zero
// byte), copied out and copied again into the result map. Answers of 1 MB
// and 64 MB (the largest body a request takes).
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "async/async_queue.h"
#include "builtins/builtins.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "net/http_client.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "tests/net/loopback.h"

namespace {

// Answers every request with a body of `size` bytes.
class BodyServer {
 public:
  explicit BodyServer(size_t size)
      : answer_("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'a')),
        server_([this](int c) { Serve(c); }) {}
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }

 private:
  void Serve(int c) {
    char block[4096];
    std::string request;
    ssize_t n;
    while (request.find("\r\n\r\n") == std::string::npos && (n = ::recv(c, block, sizeof block, 0)) > 0)
      request.append(block, size_t(n));
    for (size_t at = 0; at < answer_.size();) {
      n = ::send(c, answer_.data() + at, answer_.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += size_t(n);
    }
  }
  const std::string answer_;
  LoopbackServer server_;  // last: its thread serves with the member above
};

int32_t g_delivered = 0;
int32_t g_asyncLoad = -1;
size_t g_resultBytes = 0;
// An event: a completion (the one with a result) is counted, and the size
// of its text kept; progress events pass.
void Perform(int32_t) {
  CDS_Map* m = DsMap_Get(g_asyncLoad);
  if (!m) return;
  RValue key;
  RValue_SetUndefined(&key);
  RValue_SetString(&key, "result");
  // The record's length: the event itself reads nothing of the text.
  if (const CDS_MapPair* p = m->Find(&key)) {
    ++g_delivered;
    g_resultBytes = RValue_Kind(&p->value) == VALUE_STRING && p->value.pRefString ? size_t(p->value.pRefString->length) : 0;
  }
  RValue_Release(&key);
}

int32_t HttpGetId() {
  static int32_t id = -1;
  if (id < 0) {
    Function_Free();
    InitMVLFunctions();
    Function_FindId("http_get", &id);
  }
  return id;
}

// Our side: only the asynchronous phases are timed, each step as the game
// would run it while the answer arrives; the waits between steps are not.
void BM_StepsTakeHttpAnswer(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  BodyServer server(size);
  const int32_t id = HttpGetId();
  RValue url, result;
  RValue_SetUndefined(&url);
  RValue_SetUndefined(&result);
  RValue_SetString(&url, server.Url().c_str());
  RValue* args[1] = {&url};
  size_t cut = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Builtin_Call(nullptr, nullptr, &result, 1, id, args);
    const int32_t before = g_delivered;
    for (;;) {
      state.ResumeTiming();
      Async_HandleEvents(Perform, &g_asyncLoad);
      state.PauseTiming();
      if (g_delivered != before) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (g_resultBytes != size) ++cut;
    state.ResumeTiming();
  }
  if (cut) state.SkipWithError("an answer did not arrive whole");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  RValue_Release(&url);
  RValue_Release(&result);
  HTTP_Shutdown();
}

// The baseline: the received bytes turned into the result map on the main
// thread, as a plain implementation would: find the text's end, copy it
// out, make the map with it.
void BM_MainThreadCopiesAnswer(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  std::string received(size, 'a');
  for (auto _ : state) {
    const void* zero = std::memchr(received.data(), 0, received.size());
    const size_t n = zero ? size_t(static_cast<const char*>(zero) - received.data()) : received.size();
    std::string text(received.data(), n);
    const DsMapEntry entries[] = {{"result", 0.0, text.c_str()}, {"status", 0.0, nullptr}};
    const int32_t map = DsMap_Create(2, entries);
    benchmark::DoNotOptimize(map);
    DsMap_DestroyIndex(map);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

}  // namespace

BENCHMARK(BM_StepsTakeHttpAnswer)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainThreadCopiesAnswer)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
