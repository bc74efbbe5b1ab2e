// How long eight quick requests take to be answered while slow servers hold
// workers: K requests to servers that send 130 bytes every 1.9 s (68 bytes a
// second, above the least rate), K = 8 and 80, made before the quick ones
// or mixed among them at random, the quick ones to another host or to the
// slow servers' own host (another path); beside the same quick requests
// with no slow server in the same run. Places are counted per host, so
// the quick requests to the slow host wait for its places. And the same
// quick requests to a fifth host beside four busy hosts (8 or 80
// downloads each, above the busy rate), which keep all threads but the
// reserve for hosts with nothing running. The settings are those the
// client ships with; the wall time from the first request to the last
// quick answer is measured, the steps run as a game's would (one every
// millisecond).
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "async/async_queue.h"
#include "net/http_client.h"
#include "tests/net/loopback.h"

namespace {

constexpr int kQuick = 8;

bool SendAll(int c, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    const ssize_t n = ::send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// The request's head.
std::string ReadHead(int c) {
  char block[4096];
  std::string request;
  ssize_t n;
  while (request.find("\r\n\r\n") == std::string::npos && (n = ::recv(c, block, sizeof block, 0)) > 0)
    request.append(block, size_t(n));
  return request;
}

const std::string kQuickAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 1024\r\n\r\n" + std::string(1024, 'q');

// Every connection on a thread of its own, sending `piece` bytes every
// pauseMs until the server stops (by default 68 bytes a second).
class DripServer {
 public:
  explicit DripServer(size_t piece = 130, int pauseMs = 1900) : piece_(piece), pauseMs_(pauseMs) {
    fd_ = Loopback_Bind(SOCK_STREAM, &port_);
    ::listen(fd_, 128);
    accepter_ = std::thread([this] { Accept(); });
  }
  ~DripServer() {
    stop_ = true;
    accepter_.join();
    for (std::thread& t : connections_) t.join();
    ::close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // A path it answers at once, with the quick server's answer.
  std::string QuickUrl() const { return Url() + "quick"; }

 private:
  void Accept() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c >= 0) connections_.emplace_back([this, c] { Drip(c); });
    }
  }
  void Drip(int c) {
    if (ReadHead(c).compare(0, 11, "GET /quick ") == 0) {
      SendAll(c, kQuickAnswer);
    } else if (SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) {
      while (!stop_ && SendAll(c, std::string(piece_, 'd')))
        for (int t = 0; t < pauseMs_ / 10 && !stop_; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(c);
  }
  size_t piece_;
  int pauseMs_;
  int fd_ = -1;
  int32_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accepter_;
  std::vector<std::thread> connections_;  // only the accepting thread adds, joined after it
};

// Answers every request at once with 1 KB.
class QuickServer {
 public:
  QuickServer()
      : server_([](int c) {
          ReadHead(c);
          SendAll(c, kQuickAnswer);
        }) {}
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }

 private:
  LoopbackServer server_;
};

int g_quickDone = 0, g_slowDone = 0;
int32_t CountQuick(HTTP_REQ_CONTEXT*, void* userData, int32_t*) {
  (userData ? g_quickDone : g_slowDone) += 1;
  return 0;
}
void Ignore(int32_t) {}

// Makes the requests in the order given (true: a quick one) and steps until
// every quick one is answered; false when they were not within 10 minutes.
bool RunUntilQuickAnswered(const std::vector<bool>& order, const std::string& quickUrl, const std::string& slowUrl) {
  static int marker;
  g_quickDone = g_slowDone = 0;
  for (bool quick : order)
    HTTP_Get((quick ? quickUrl : slowUrl).c_str(), CountQuick, nullptr, quick ? &marker : nullptr);
  const auto start = std::chrono::steady_clock::now();
  while (g_quickDone < kQuick) {
    if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) return false;
    int32_t load = -1;
    Async_HandleEvents(Ignore, &load);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// range(0): slow requests; range(1): 0 made first, 1 mixed at random;
// range(2): 0 the quick ones to another host, 1 to the slow servers' host.
void BM_QuickRequestsBesideSlowServers(benchmark::State& state) {
  const int slow = int(state.range(0));
  QuickServer quick;
  std::mt19937 random(1);
  bool missed = false;
  int slowEnded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DripServer drips;
    std::vector<bool> order(size_t(slow), false);
    order.insert(order.end(), kQuick, true);
    if (state.range(1)) std::shuffle(order.begin(), order.end(), random);
    state.ResumeTiming();
    missed = !RunUntilQuickAnswered(order, state.range(2) ? drips.QuickUrl() : quick.Url(), drips.Url()) || missed;
    state.PauseTiming();
    slowEnded += g_slowDone;
    Async_Shutdown();  // ends the slow ones before their servers go
    state.ResumeTiming();
  }
  // Slow requests ended (to make room at the thread cap) before the last
  // quick answer, per run: none while threads remain.
  state.counters["slow_ended"] = double(slowEnded) / double(state.iterations());
  if (missed) state.SkipWithError("the quick requests were not answered");
}

// The quick requests to a fifth host made while four busy hosts hold every
// thread the hosts in use may take: range(0) downloads to each, every one
// sending 1,500 bytes a second (above the busy rate, so none is ended to
// make room). The downloads are made before the timing starts; the time is
// the quick requests' alone. busy_running is the downloads running when
// the last quick one was answered (what the busy hosts keep), busy_ended
// those that ended meanwhile.
void BM_QuickRequestsBesideBusyHosts(benchmark::State& state) {
  const int perHost = int(state.range(0));
  QuickServer quick;
  bool missed = false;
  double busyRunning = 0;
  int busyEnded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<DripServer>> busy;
    for (int h = 0; h < 4; ++h) {
      busy.push_back(std::make_unique<DripServer>(150, 100));
      for (int i = 0; i < perHost; ++i) HTTP_Get(busy.back()->Url().c_str(), CountQuick, nullptr, nullptr);
    }
    state.ResumeTiming();
    missed = !RunUntilQuickAnswered(std::vector<bool>(kQuick, true), quick.Url(), "") || missed;
    state.PauseTiming();
    busyRunning += HTTP_RunningWorkers();
    busyEnded += g_slowDone;
    Async_Shutdown();
    state.ResumeTiming();
  }
  state.counters["busy_running"] = busyRunning / double(state.iterations());
  state.counters["busy_ended"] = double(busyEnded) / double(state.iterations());
  if (missed) state.SkipWithError("the quick requests were not answered");
}

// The baseline: the same quick requests with nothing else running.
void BM_QuickRequestsAlone(benchmark::State& state) {
  QuickServer quick;
  bool missed = false;
  for (auto _ : state) {
    missed = !RunUntilQuickAnswered(std::vector<bool>(kQuick, true), quick.Url(), "") || missed;
    state.PauseTiming();
    Async_Shutdown();
    state.ResumeTiming();
  }
  if (missed) state.SkipWithError("the quick requests were not answered");
}

}  // namespace

BENCHMARK(BM_QuickRequestsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickRequestsBesideSlowServers)
    ->Args({8, 0, 0})
    ->Args({8, 1, 0})
    ->Args({80, 0, 0})
    ->Args({80, 1, 0})
    ->Args({8, 0, 1})
    ->Args({8, 1, 1})
    ->Args({80, 0, 1})
    ->Args({80, 1, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_QuickRequestsBesideBusyHosts)->Arg(8)->Arg(80)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
