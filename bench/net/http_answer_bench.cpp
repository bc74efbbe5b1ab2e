// What a large HTTP answer costs the game's step: the asynchronous phases
// of the steps from http_get to its completion event (the event's map
// holding the answer as text), against the same hand-over done the simple
// way on the main thread, in the same run: the text found (up to a zero
// byte), copied out and copied again into the result map. Answers of 1 MB
// and 64 MB (the largest body a request takes). The same for an answer
// into a file (http_get_file) and into a buffer (http_request with one),
// beside the file written and the buffer filled on the main thread.
// And the memory many large answers at once hold: 32 requests answered by
// a local server, the process's peak from the work's start beside the
// answers' byte limit and beside plain threads that each receive their
// answer whole, at 1 MB and 63 MB an answer; a peak past the limit and a
// stated overhead (64 MB) fails the benchmark.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "async/async_queue.h"
#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "builtins/builtins.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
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
double g_status = -1;
// When set, a text answer of another length is counted as cut.
size_t g_expectBytes = 0;
int32_t g_cutAnswers = 0;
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
    if (g_expectBytes && g_resultBytes != g_expectBytes) ++g_cutAnswers;
  }
  RValue_SetString(&key, "status");
  if (const CDS_MapPair* p = m->Find(&key)) g_status = RValue_Kind(&p->value) == VALUE_REAL ? p->value.val : -1;
  RValue_Release(&key);
}

int32_t BuiltinId(const char* name) {
  static bool registered = false;
  if (!registered) {
    Function_Free();
    InitMVLFunctions();
    registered = true;
  }
  int32_t id = -1;
  Function_FindId(name, &id);
  return id;
}
int32_t HttpGetId() { return BuiltinId("http_get"); }

// A save area of its own for the files written.
const std::string& SaveArea() {
  static const std::string area = [] {
    char folder[] = "/tmp/bench_http_answer.XXXXXX";
    const std::string made = std::string(mkdtemp(folder)) + "/";
    LoadSave_SetRoots(made, made, made);
    return made;
  }();
  return area;
}

// The steps that handed each answer over, whose cost a game sees as one
// late frame (the sum of all steps grows with the number of steps the
// transfer spans, not with the hand-over); their median is reported.
std::vector<double> g_handOverMs;
double MedianHandOverMs() {
  if (g_handOverMs.empty()) return 0;
  std::sort(g_handOverMs.begin(), g_handOverMs.end());
  return g_handOverMs[g_handOverMs.size() / 2];
}

// Runs the asynchronous phases from the call to its completion event,
// timing only them; false when the answer did not arrive whole.
bool TimedSteps(benchmark::State& state, int32_t id, int argc, RValue** args) {
  RValue result;
  RValue_SetUndefined(&result);
  state.PauseTiming();
  Builtin_Call(nullptr, nullptr, &result, argc, id, args);
  const int32_t before = g_delivered;
  for (;;) {
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    Async_HandleEvents(Perform, &g_asyncLoad);
    const double stepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    if (g_delivered != before) {
      g_handOverMs.push_back(stepMs);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  RValue_Release(&result);
  state.ResumeTiming();
  return g_status == 0;
}

// Our side for a file: the steps that deliver http_get_file's answer.
void BM_StepsTakeHttpFile(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  BodyServer server(size);
  SaveArea();
  const int32_t id = BuiltinId("http_get_file");
  RValue url, name;
  RValue_SetUndefined(&url);
  RValue_SetUndefined(&name);
  RValue_SetString(&url, server.Url().c_str());
  RValue_SetString(&name, "answer.bin");
  RValue* args[2] = {&url, &name};
  size_t failed = 0;
  g_handOverMs.clear();
  for (auto _ : state) failed += !TimedSteps(state, id, 2, args);
  state.counters["hand_over_step_ms"] = MedianHandOverMs();
  if (failed) state.SkipWithError("an answer was not written");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  RValue_Release(&url);
  RValue_Release(&name);
  HTTP_Shutdown();
}

// The baseline: the received bytes written to the file on the main
// thread, under the save area's rules, as the step did before.
void BM_MainThreadWritesFile(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  SaveArea();
  const std::string received(size, 'a');
  for (auto _ : state)
    if (!LoadSave_WriteFile("answer.bin", received.data(), int32_t(size))) state.SkipWithError("no file");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Our side for a buffer: the steps that deliver http_request's answer into
// a new grow buffer.
void BM_StepsTakeHttpBuffer(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  BodyServer server(size);
  const int32_t id = BuiltinId("http_request");
  RValue url, method, headers, buffer;
  for (RValue* v : {&url, &method, &headers, &buffer}) RValue_SetUndefined(v);
  RValue_SetString(&url, server.Url().c_str());
  RValue_SetString(&method, "GET");
  RValue_SetReal(&headers, -1);
  RValue* args[4] = {&url, &method, &headers, &buffer};
  size_t failed = 0;
  g_handOverMs.clear();
  for (auto _ : state) {
    state.PauseTiming();
    const int32_t index = Buffer_Create(1, eBuffer_Grow, 1);
    RValue_SetReal(&buffer, index);
    state.ResumeTiming();
    failed += !TimedSteps(state, id, 4, args);
    state.PauseTiming();
    failed += Buffer_Get(index)->size != int32_t(size);
    Buffer_Free(index);
    state.ResumeTiming();
  }
  if (failed) state.SkipWithError("an answer did not arrive whole");
  state.counters["hand_over_step_ms"] = MedianHandOverMs();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  for (RValue* v : {&url, &method, &headers, &buffer}) RValue_Release(v);
  HTTP_Shutdown();
}

// The baseline: the received bytes copied into a new grow buffer on the
// main thread, as the step did before.
void BM_MainThreadFillsBuffer(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  const std::string received(size, 'a');
  for (auto _ : state) {
    const int32_t index = Buffer_Create(1, eBuffer_Grow, 1);
    IBuffer* b = Buffer_Get(index);
    b->cursor = CopyMemory(b, received.data(), int32_t(size), 0, int32_t(size), 0, true, false, false);
    benchmark::DoNotOptimize(b->data);
    state.PauseTiming();
    Buffer_Free(index);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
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

// Answers every request with a body of `size` bytes, each connection on a
// thread of its own, so that many answers arrive at once.
class ConcurrentBodyServer {
 public:
  explicit ConcurrentBodyServer(size_t size)
      : answer_("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'a')) {
    fd_ = Loopback_Bind(SOCK_STREAM, &port_);
    ::listen(fd_, 64);
    accepter_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) connections_.emplace_back([this, c] { Serve(c); });
      }
    });
  }
  ~ConcurrentBodyServer() {
    stop_ = true;
    accepter_.join();
    for (std::thread& t : connections_) t.join();
    ::close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int32_t Port() const { return port_; }

 private:
  void Serve(int c) {
    char block[4096];
    std::string request;
    ssize_t n;
    while (request.find("\r\n\r\n") == std::string::npos && (n = ::recv(c, block, sizeof block, 0)) > 0)
      request.append(block, size_t(n));
    for (size_t at = 0; at < answer_.size() && !stop_;) {
      n = ::send(c, answer_.data() + at, answer_.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += size_t(n);
    }
    ::close(c);
  }
  const std::string answer_;
  int fd_ = -1;
  int32_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accepter_;
  std::vector<std::thread> connections_;
};

// The process's resident bytes now (VmRSS) or at their peak (VmHWM).
int64_t ProcessBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, std::strlen(field), field) == 0) return std::atoll(line.c_str() + std::strlen(field) + 1) * 1024;
  return -1;
}

// The peak is measured from the work's start: the kernel's high-water
// mark is set back to what the process holds then.
int64_t StartPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return ProcessBytes("VmRSS:");
}

constexpr int32_t kAtOnce = 32;
constexpr double kMB = 1024.0 * 1024.0;

// Our side: 32 http_get at once, the steps run until every answer was
// delivered (each event's map holding the answer as text, dropped after
// it). The peak beside the answers' byte limit.
void BM_ManyAnswersAtOnceHold(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  ConcurrentBodyServer server(size);
  const int32_t id = HttpGetId();
  RValue url, result;
  RValue_SetUndefined(&url);
  RValue_SetUndefined(&result);
  RValue_SetString(&url, server.Url().c_str());
  RValue* args[1] = {&url};
  size_t cut = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t start = StartPeak();
    const int32_t before = g_delivered;
    for (int32_t i = 0; i < kAtOnce; ++i) Builtin_Call(nullptr, nullptr, &result, 1, id, args);
    g_expectBytes = size;
    g_cutAnswers = 0;
    while (g_delivered - before < kAtOnce) {
      Async_HandleEvents(Perform, &g_asyncLoad);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cut += size_t(g_cutAnswers);
    g_expectBytes = 0;
    peak = std::max(peak, ProcessBytes("VmHWM:") - start);
  }
  // Past the answers' limit the process may hold what is not an answer's:
  // the workers' stacks and blocks, the texts being made into events.
  constexpr double kOverheadMB = 64;
  const double limitMB = double(HTTP_GetLimits().maxHeldBytes) / kMB;
  if (cut) state.SkipWithError("an answer did not arrive whole");
  if (double(peak) / kMB > limitMB + kOverheadMB) state.SkipWithError("the peak passed the limit and its overhead");
  state.counters["peak_MB"] = double(peak) / kMB;
  state.counters["limit_MB"] = limitMB;
  state.counters["overhead_MB"] = kOverheadMB;
  state.counters["answers_MB"] = double(size) * kAtOnce / kMB;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size) * kAtOnce);
  RValue_Release(&url);
  RValue_Release(&result);
  HTTP_Shutdown();
}

// The baseline: 32 plain threads, each receiving its answer whole into a
// string grown as it arrives (a client with no limit of its own).
void BM_PlainThreadsHoldManyAnswers(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  ConcurrentBodyServer server(size);
  int64_t peak = 0;
  std::atomic<int32_t> cut{0};
  for (auto _ : state) {
    const int64_t start = StartPeak();
    std::vector<std::string> answers(kAtOnce);
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < kAtOnce; ++i)
      threads.emplace_back([&, i] {
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(server.Port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
          const std::string ask = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
          ::send(c, ask.data(), ask.size(), MSG_NOSIGNAL);
          char block[32768];
          for (ssize_t n; (n = ::recv(c, block, sizeof block, 0)) > 0;) answers[size_t(i)].append(block, size_t(n));
        }
        ::close(c);
        if (answers[size_t(i)].size() < size) ++cut;
      });
    for (std::thread& t : threads) t.join();
    peak = std::max(peak, ProcessBytes("VmHWM:") - start);
  }
  if (cut) state.SkipWithError("an answer did not arrive whole");
  state.counters["peak_MB"] = double(peak) / kMB;
  state.counters["answers_MB"] = double(size) * kAtOnce / kMB;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size) * kAtOnce);
}

}  // namespace

BENCHMARK(BM_ManyAnswersAtOnceHold)->Arg(1 << 20)->Arg(63 << 20)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainThreadsHoldManyAnswers)->Arg(1 << 20)->Arg(63 << 20)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepsTakeHttpAnswer)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainThreadCopiesAnswer)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepsTakeHttpFile)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainThreadWritesFile)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepsTakeHttpBuffer)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainThreadFillsBuffer)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
