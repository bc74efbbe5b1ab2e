// HTTP requests against a small server on 127.0.0.1, their answers arriving
// as asynchronous events; and the response reader on its own.
#include "files/file_builtins_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/memory.h"
#include "net/http_client.h"
#include "os/files.h"
#include "tests/net/loopback.h"

namespace {

// Binds a socket to a free port of 127.0.0.1; the port.
uint16_t BindLoopback(int fd) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Answers by path; /slow and /big hold back until released.
// n bytes that differ from a shifted or cut copy of themselves.
std::string PatternBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(uint8_t(i * 7 + (i >> 13)));
  return s;
}

class TestServer {
 public:
  TestServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    port_ = BindLoopback(fd_);
    listen(fd_, 32);
    accepter_ = std::thread([this] { Accept(); });
  }
  ~TestServer() {
    stop_ = true;
    release_ = true;
    accepter_.join();
    for (std::thread& t : connections_) t.join();
    close(fd_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The same server under another name.
  std::string Url(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }
  void Release() { release_ = true; }

 private:
  void Accept() {
    // The server's own threads carry a name of their own, so that a test
    // can tell the client's workers from them.
    pthread_setname_np(pthread_self(), "testsrv");
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c >= 0)
        connections_.emplace_back([this, c] {
          pthread_setname_np(pthread_self(), "testsrv");
          Serve(c);
        });
    }
  }
  static bool ReadRequest(int c, std::string* head, std::string* body) {
    std::string in;
    char block[4096];
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(c, block, sizeof block, 0);
      if (n <= 0) return false;
      in.append(block, size_t(n));
    }
    *head = in.substr(0, end + 2);
    *body = in.substr(end + 4);
    // A server that takes none of the body it is sent, or reads it at a
    // pace of its own.
    if (head->find(" /unread ") != std::string::npos || head->find(" /paced") != std::string::npos) return true;
    const size_t cl = head->find("Content-Length: ");
    const size_t want = cl == std::string::npos ? 0 : std::stoul(head->substr(cl + 16));
    while (body->size() < want) {
      const ssize_t n = recv(c, block, sizeof block, 0);
      if (n <= 0) break;
      body->append(block, size_t(n));
    }
    return true;
  }
  // A server at its worst: each answer would hold a client for ever or
  // without bound, until the client hangs up or the server stops.
  void ServeHostile(int c, const std::string& path) {
    auto keepSending = [&](const std::string& first, const std::string& piece, int pauseMs) {
      if (!SendAll(c, first)) return;
      while (!stop_ && SendAll(c, piece)) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    };
    if (path == "/endless") {
      keepSending("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "4000\r\n" + std::string(0x4000, 'x') + "\r\n", 0);
    } else if (path == "/drip") {
      keepSending("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "d", 10);
    } else if (path == "/trickle") {
      keepSending("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "t", 200);
    } else if (path == "/stall") {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (path == "/bursts") {
      // 130 bytes every 1.9 s (68 a second, above the least rate) until
      // 520 have come: slow, but within its rights to the end.
      if (!SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 520\r\n\r\n")) return;
      for (int i = 0; i < 4 && SendAll(c, std::string(130, 'b')); ++i)
        for (int t = 0; t < 380 && i < 3 && !stop_; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (path == "/fast-then-stall") {
      if (!SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(65536, 'f'))) return;
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (path == "/byte-drip") {
      // A byte just before each 100 ms slice of the client's waits.
      keepSending("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "d", 90);
    } else if (path == "/under-busy") {
      // 1000 bytes every 990 ms: bursts under the window, just under its rate.
      keepSending("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n", std::string(1000, 'u'), 990);
    } else if (path == "/unread") {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (path == "/hold-then-flood") {
      // Quiet until released, then 160 KB a second until the server stops.
      if (!SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 60000000\r\n\r\n")) return;
      WaitForRelease();
      keepSending("", std::string(8192, 'f'), 50);
    } else if (path == "/moderate") {
      // 8 KB a second, well above any busy rate, for three seconds.
      if (!SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 24000\r\n\r\n")) return;
      for (int i = 0; i < 60 && SendAll(c, std::string(400, 'm')); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (path.compare(0, 6, "/rate/") == 0) {
      // The number after /rate/ in bytes a second, a tenth of it every
      // 100 ms by the clock, until the client hangs up or the server stops
      // (the length declared is more than a test's time brings, and small
      // enough that forty such answers fit the answers' byte limit).
      if (!SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 6000000\r\n\r\n")) return;
      const std::string piece(size_t(std::max(std::atoi(path.c_str() + 6) / 10, 1)), 'r');
      auto next = std::chrono::steady_clock::now();
      while (!stop_ && SendAll(c, piece)) {
        next += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(next);
      }
    } else if (path == "/huge-headers") {
      keepSending("HTTP/1.1 200 OK\r\n", "X-Filler: " + std::string(1000, 'h') + "\r\n", 0);
    } else if (path == "/loop") {
      Send(c, "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
    } else if (path == "/bad-status") {
      Send(c, "HTTP/1.1 OK\r\nContent-Length: 2\r\n\r\nok");
    } else if (path == "/cut") {
      Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    } else if (path == "/elsewhere") {
      // The same server under another name: to the client, another host.
      Send(c, "HTTP/1.1 307 Moved\r\nLocation: http://localhost:" + std::to_string(port_) +
                  "/echo\r\nContent-Length: 0\r\n\r\n");
    } else if (path == "/same-host") {
      Send(c, "HTTP/1.1 307 Moved\r\nLocation: /echo\r\nContent-Length: 0\r\n\r\n");
    } else if (path.compare(0, 6, "/goto/") == 0) {
      // On to the address after /goto/, whichever server that is.
      Send(c, "HTTP/1.1 302 Found\r\nLocation: " + path.substr(6) + "\r\nContent-Length: 0\r\n\r\n");
    }
  }
  static bool SendAll(int c, const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      const ssize_t n = send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += size_t(n);
    }
    return true;
  }
  void WaitForRelease() {
    while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  static void Send(int c, const std::string& s) { send(c, s.data(), s.size(), MSG_NOSIGNAL); }
  // Reads the body at 1 MB a second (or stops after 2 MB of it) and
  // answers with the count of bytes it read.
  void ServePaced(int c, const std::string& head, const std::string& body, bool stops) {
    const size_t cl = head.find("Content-Length: ");
    const size_t want = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 16));
    constexpr int64_t kRate = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    size_t got = body.size();
    char block[16384];
    while (got < want && !stop_) {
      if (stops && got >= size_t(2 << 20)) {
        pollfd p{c, POLLRDHUP, 0};
        if (poll(&p, 1, 5) > 0) break;
        continue;
      }
      std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(got) * 1000000 / kRate));
      const ssize_t n = recv(c, block, std::min(sizeof block, want - got), 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    if (got == want) {
      const std::string count = std::to_string(got);
      Send(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(count.size()) + "\r\n\r\n" + count);
    }
  }
  void Serve(int c) {
    std::string head, body;
    if (ReadRequest(c, &head, &body)) {
      const std::string method = head.substr(0, head.find(' '));
      const size_t p0 = head.find(' ') + 1;
      const std::string path = head.substr(p0, head.find(' ', p0) - p0);
      if (path == "/hello") {
        Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Test: yes\r\n\r\nhello");
      } else if (path == "/echo") {
        // Chunked, in two pieces.
        const std::string all = method + "\n" + head + "\n" + body;
        const std::string a = all.substr(0, all.size() / 2), b = all.substr(all.size() / 2);
        char size[32];
        std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        std::snprintf(size, sizeof size, "%zx\r\n", a.size());
        out += size + a + "\r\n";
        std::snprintf(size, sizeof size, "%zx\r\n", b.size());
        out += size + b + "\r\n0\r\n\r\n";
        Send(c, out);
      } else if (path == "/redirect") {
        Send(c, "HTTP/1.1 302 Found\r\nLocation: /hello\r\nContent-Length: 0\r\n\r\n");
      } else if (path == "/see-other") {
        Send(c, "HTTP/1.1 303 See Other\r\nLocation: " + std::string("/echo") + "\r\n\r\n");
      } else if (path == "/missing") {
        Send(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
      } else if (path == "/early-nul" || path == "/late-nul") {
        const std::string body = path == "/early-nul" ? std::string("ab\0cdefghijkl", 13) : std::string("abcdefgh\0ij", 11);
        Send(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      } else if (path == "/data") {
        Send(c, std::string("HTTP/1.0 200 OK\r\n\r\n\x01\x02\x03", 22));
      } else if (path == "/big") {
        Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + std::string(100000, 'a'));
        WaitForRelease();
        Send(c, std::string(100000, 'b'));
      } else if (path == "/slow") {
        WaitForRelease();
        Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nslow");
      } else if (path == "/steady") {
        // 640 KB in pieces of 64 KB with pauses: slow, but well above any
        // least rate a test sets.
        Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 655360\r\n\r\n");
        for (int i = 0; i < 10 && SendAll(c, std::string(65536, 's')); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
      } else if (path == "/paced" || path == "/paced-then-stop") {
        ServePaced(c, head, body, path == "/paced-then-stop");
      } else if (path.compare(0, 6, "/size/") == 0) {
        // The number after /size/ in bytes of PatternBytes, with its length.
        const size_t n = std::stoul(path.substr(6));
        if (SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n")) SendAll(c, PatternBytes(n));
      } else if (path.compare(0, 9, "/declare/") == 0) {
        // Declares the number after /declare/ in bytes and sends a KB of
        // them; the rest once released. "/declare/N/M" sends only M bytes
        // in all and hangs up.
        const size_t n = std::stoul(path.substr(9));
        const size_t slash = path.find('/', 9);
        const size_t sent = slash == std::string::npos ? n : std::stoul(path.substr(slash + 1));
        if (!SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n")) return;
        const std::string all(sent, 'd');
        if (!SendAll(c, all.substr(0, std::min<size_t>(1024, sent)))) return;
        if (sent > 1024) {
          WaitForRelease();
          SendAll(c, all.substr(1024));
        }
      } else if (path == "/garbage") {
        Send(c, "SMTP ready\r\n\r\n");
      } else {
        ServeHostile(c, path);
      }
    }
    close(c);
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> release_{false};
  std::thread accepter_;
  std::vector<std::thread> connections_;  // only the accepting thread adds, joined after it
};

class Http : public FileBuiltinsTest {
 protected:
  // Every request ends before the servers go: a worker waiting for room
  // among the answers' bytes reads nothing meanwhile, so a server still
  // sending to it would never finish.
  void TearDown() override {
    Async_Shutdown();
    g_asyncEvents.clear();
    FileBuiltinsTest::TearDown();
  }
  // Runs the asynchronous phase until the request's final event arrived,
  // for at most a minute (a loaded machine may be slow to answer).
  const AsyncEventRecord* Await(double id) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
      Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
      for (const AsyncEventRecord& e : g_asyncEvents)
        if (e.map.count("id") && e.map.at("id") == std::to_string(int(id)) && e.map.count("http_status")) return &e;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no answer for request " << id;
    return nullptr;
  }
  static HTTP_REQ_CONTEXT* Element(double id) {
    for (HTTP_REQ_CONTEXT* e = g_AsyncRequestList; e; e = e->next)
      if (e->id == int32_t(id)) return e;
    return nullptr;
  }
  TestServer server;
};

TEST_F(Http, GetPostHeadersAndRedirects) {
  const double first = Call("http_get", {server.Url("/hello")});
  const double second = Call("http_get", {server.Url("/redirect")});
  EXPECT_EQ(second, first + 1);
  const AsyncEventRecord* e = Await(first);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->subtype, 62);
  EXPECT_EQ(e->map.at("result"), "hello");
  EXPECT_EQ(e->map.at("status"), "0");
  EXPECT_EQ(e->map.at("http_status"), "200");
  EXPECT_EQ(e->map.at("url"), server.Url("/hello"));
  EXPECT_EQ(e->headers.at("X-Test"), "yes");
  e = Await(second);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result"), "hello");
  EXPECT_EQ(e->map.at("http_status"), "200");

  // The game's text ends at the answer's first zero byte, early or late.
  for (const auto& [path, text] : {std::pair{"/early-nul", "ab"}, std::pair{"/late-nul", "abcdefgh"}}) {
    e = Await(Call("http_get", {server.Url(path)}));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("result"), text) << path;
    EXPECT_EQ(e->map.at("status"), "0") << path;
  }

  e = Await(Call("http_post_string", {server.Url("/echo"), "a=1&b=2"}));
  ASSERT_NE(e, nullptr);
  const std::string& echoed = e->map.at("result");
  EXPECT_EQ(echoed.substr(0, 5), "POST\n");
  EXPECT_NE(echoed.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_NE(echoed.find("User-Agent: Morvane HTTP\r\n"), std::string::npos);
  EXPECT_EQ(echoed.substr(echoed.size() - 7), "a=1&b=2");

  // A header map with Content-Length 5 and a written buffer: both headers
  // and the first five bytes go.
  const DsMapEntry headers[] = {{"X-One", 0, "1"}, {"Content-Length", 0, "5"}};
  const int32_t map = DsMap_Create(2, headers);
  const int32_t buffer = Buffer_Create(16, 1, 1);
  for (char c : std::string("HELLOWORLD")) Buffer_Write(buffer, 1, BufferArg::Integer(c));
  e = Await(Call("http_request", {server.Url("/echo"), "PUT", double(map), double(buffer)}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result").substr(0, 4), "PUT\n");
  EXPECT_NE(e->map.at("result").find("X-One: 1\r\n"), std::string::npos);
  EXPECT_EQ(e->map.at("result").substr(e->map.at("result").size() - 6), "\nHELLO");

  // 303 turns a POST into a GET without its body.
  e = Await(Call("http_request", {server.Url("/see-other"), "POST", -1.0, "body"}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result").substr(0, 4), "GET\n");
}

// Runs one asynchronous phase and adds its wall time, in milliseconds.
void TimedStep(std::vector<double>* stepMs) {
  const auto t0 = std::chrono::steady_clock::now();
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  stepMs->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
}

// A step that waits on a running request, even briefly each time, shows in
// the median of the step times (which a loaded machine moves little, unlike
// the longest) and in how few steps a span of time holds.
void ExpectStepsDidNotWait(const std::vector<double>& stepMs, size_t leastSteps) {
  EXPECT_GE(stepMs.size(), leastSteps) << "steps run";
  if (stepMs.empty()) return;
  std::vector<double> sorted = stepMs;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_LT(sorted[sorted.size() / 2], 50.0) << "the median step (ms) of " << stepMs.size() << "; the longest "
                                             << sorted.back();
}

// Short limits for the hostile servers, the usual ones back afterwards.
struct ShortLimits {
  ShortLimits() {
    HttpLimits l;
    l.deadlineMs = 500;
    l.maxBody = 256 << 10;
    HTTP_SetLimits(l);
  }
  ~ShortLimits() { HTTP_SetLimits(HttpLimits{}); }
};

TEST_F(Http, HostileServersEndEachRequestWithAnErrorInBoundedTime) {
  // Asked for under the usual limits, a request that the server answers only
  // once released stays open throughout: a step that waited on the requests
  // still running would wait on it.
  const double held = Call("http_get", {server.Url("/slow")});
  ShortLimits limits;
  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {
      {"/endless", "HttpError:InternetReadFile: the answer is too large"},
      {"/drip", "HttpError:InternetReadFile: the request took longer than its deadline"},
      {"/stall", "HttpError:InternetReadFile: the request took longer than its deadline"},
      {"/huge-headers", "HttpError:InternetReadFile: the headers are too long"},
      {"/loop", "HttpError:HttpOpenRequest: too many redirects"},
      {"/bad-status", "HttpError:InternetReadFile: a malformed status line"},
      {"/cut", "HttpError:InternetReadFile: the connection closed early"},
  };
  TakeConsole();
  std::vector<double> ids;
  for (const Case& c : cases) ids.push_back(Call("http_get", {server.Url(c.path)}));
  std::map<double, std::string> status;
  // Short of the stall limit (30 s) that would otherwise end the servers
  // that send nothing: only the deadline of half a second ends them this soon.
  const auto start = std::chrono::steady_clock::now();
  bool heldAnswered = false;
  std::vector<double> stepMs;
  while (status.size() < ids.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    TimedStep(&stepMs);
    for (const AsyncEventRecord& e : g_asyncEvents) {
      if (!e.map.count("http_status") || e.map.at("status") == "1") continue;
      const double id = std::stod(e.map.at("id"));
      if (id == held) heldAnswered = true;
      else status[id] = e.map.at("status");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(heldAnswered) << "the step waited on the requests";
  // The requests run for their deadline, half a second: some hundred steps.
  ExpectStepsDidNotWait(stepMs, 20);
  const std::string console = TakeConsole();
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(status[ids[i]], "-1") << "no hostile answer counts as success";
    EXPECT_NE(console.find(cases[i].error), std::string::npos) << console;
  }
  server.Release();
  const AsyncEventRecord* e = Await(held);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result"), "slow");
  EXPECT_EQ(HTTP_RunningWorkers(), 0);
}

// A request that never got an answer of its own reports status 0, not the
// 200 of a success; one cut short keeps the status its answer gave.
// Requests whose connect never completes (servers whose backlog is full and
// that never accept; the system retries for minutes), requests waiting for
// a place behind them, and the stop: every worker ends at once, and each
// request fails.
TEST_F(Http, ConnectsThatNeverCompleteEndWithTheStop) {
  std::vector<std::unique_ptr<FullBacklogListener>> listeners;
  for (int i = 0; i < 3; ++i) listeners.push_back(std::make_unique<FullBacklogListener>());
  ASSERT_TRUE(listeners[0]->HoldsAConnect(300)) << "the listener takes connections";
  std::vector<double> ids;
  for (const auto& l : listeners)
    for (int i = 0; i < 12; ++i)
      ids.push_back(Call("http_get", {"http://127.0.0.1:" + std::to_string(l->Port()) + "/" + std::to_string(i)}));
  EXPECT_EQ(HTTP_RunningWorkers(), 24) << "eight to each server";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (double id : ids) {
    ASSERT_NE(Element(id), nullptr);
    EXPECT_FALSE(Element(id)->failed) << "a connect ended before the stop";
  }
  const auto start = std::chrono::steady_clock::now();
  HTTP_Shutdown();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(2)) << std::chrono::duration<double>(took).count() << " s";
  EXPECT_EQ(HTTP_RunningWorkers(), 0);
  int32_t failed = 0;
  for (double id : ids) failed += Element(id) && Element(id)->failed;
  EXPECT_EQ(failed, 24) << "each running request failed; those waiting never started";
}

TEST_F(Http, RequestsWithoutAnAnswerReportNoHttpStatus) {
  ShortLimits limits;
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  const uint16_t freePort = BindLoopback(probe);
  close(probe);
  struct Case {
    std::string url;
    const char* httpStatus;
    const char* intent;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(freePort) + "/", "0", "never connected"},
      {server.Url("/loop"), "0", "too many redirects"},
      {server.Url("/stall"), "0", "past its deadline before any answer"},
      {server.Url("/cut"), "200", "an answer cut short keeps its status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intent);
    const AsyncEventRecord* e = Await(Call("http_get", {c.url}));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("http_status"), c.httpStatus);
    EXPECT_EQ(e->map.at("status"), "-1");
  }
}

// Eight servers that accept and then say nothing hold every worker only
// until the stall limit: the request behind them is answered soon after.
// Their deadline, a third of the usual stall limit, ends them with its own
// error unless the stall limit given here does so first.
TEST_F(Http, SilentServersFreeTheirWorkersAfterTheStallLimit) {
  HttpLimits l;
  l.deadlineMs = 10000;
  l.stallMs = 200;
  HTTP_SetLimits(l);
  TakeConsole();
  std::vector<double> silent;
  for (int i = 0; i < 8; ++i) silent.push_back(Call("http_get", {server.Url("/stall")}));
  const double waiting = Call("http_get", {server.Url("/hello")});
  const AsyncEventRecord* e = Await(waiting);
  HTTP_SetLimits(HttpLimits{});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result"), "hello");
  for (double id : silent) {
    const AsyncEventRecord* s = Await(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->map.at("status"), "-1");
  }
  const std::string console = TakeConsole();
  const std::string stalled = "HttpError:InternetReadFile: timed out: the server sent nothing for too long";
  int ended = 0;
  for (size_t at = console.find(stalled); at != std::string::npos; at = console.find(stalled, at + 1)) ++ended;
  EXPECT_EQ(ended, 8) << console;
  EXPECT_EQ(console.find("deadline"), std::string::npos) << "the silent servers held their workers: " << console;
}

// Eight servers that drip a byte now and then hold their workers, but a
// worker that moves little over its window no longer counts among the
// eight: the request behind them is answered while they are all still
// dripping.
TEST_F(Http, DrippingServersDoNotHoldTheRequestBehindThem) {
  HttpLimits l;
  l.busyWindowMs = 50;
  HTTP_SetLimits(l);
  std::vector<double> dripping;
  for (int i = 0; i < 8; ++i) dripping.push_back(Call("http_get", {server.Url("/trickle")}));
  const double good = Call("http_get", {server.Url("/hello")});
  const AsyncEventRecord* e = Await(good);
  HTTP_SetLimits(HttpLimits{});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result"), "hello");
  for (double id : dripping) {
    ASSERT_NE(Element(id), nullptr) << "still in the queue";
    EXPECT_NE(Element(id)->state.load(), ASYNC_COMPLETE) << "still dripping";
    for (const AsyncEventRecord& r : g_asyncEvents)
      EXPECT_FALSE(r.map.at("id") == std::to_string(int(id)) && r.map.count("http_status")) << "no answer yet";
  }
  EXPECT_EQ(HTTP_RunningWorkers(), 8);
}

// Eight servers each slow in its own way hold the eight workers; each
// request is judged by the bytes it moved over a window, not by one wait,
// so the request behind them starts and is answered first, and those still
// within their rights go on to the end.
TEST_F(Http, SlowServersGiveTheirPlacesToTheRequestBehindThem) {
  HttpLimits l;
  l.busyWindowMs = 1000;  // the busy rate and the least rate as they ship
  HTTP_SetLimits(l);
  TakeConsole();
  std::vector<double> bursts;
  // (Three kinds: eight more would fill every thread, which the next test
  // takes on.)
  for (const char* path : {"/bursts", "/byte-drip", "/under-busy"}) {
    SCOPED_TRACE(path);
    std::vector<double> slow;
    for (int i = 0; i < 8; ++i) slow.push_back(Call("http_get", {server.Url(path)}));
    if (std::string(path) == "/bursts") bursts = slow;
    const double good = Call("http_get", {server.Url("/hello")});
    const auto start = std::chrono::steady_clock::now();
    const AsyncEventRecord* e = Await(good);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("result"), "hello");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    for (double id : slow) {
      for (const AsyncEventRecord& r : g_asyncEvents)
        EXPECT_FALSE(r.map.at("id") == std::to_string(int(id)) && r.map.count("http_status"))
            << "the request behind them was answered first";
    }
  }
  for (double id : bursts) {
    const AsyncEventRecord* e = Await(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("status"), "0");
    EXPECT_EQ(e->map.at("result"), std::string(520, 'b'));
  }
  HTTP_SetLimits(HttpLimits{});
  EXPECT_EQ(TakeConsole().find("HttpError"), std::string::npos) << "no slow request was ended";
}

// A hundred slow servers (silent, dripping, or silent after a fast start):
// the threads fill up (slow holders take the reserve too, as they can be
// ended), and then the slowest of those holding them end, one for each
// request waiting, so the request behind all of them is still answered,
// long before their own limits.
TEST_F(Http, AtTheThreadCapTheSlowestHoldersMakeRoom) {
  HttpLimits l;
  l.busyWindowMs = 200;
  HTTP_SetLimits(l);
  TakeConsole();
  std::vector<double> silent;
  const char* kinds[] = {"/stall", "/byte-drip", "/fast-then-stall"};
  for (int i = 0; i < 100; ++i) silent.push_back(Call("http_get", {server.Url(kinds[i % 3])}));
  const double good = Call("http_get", {server.Url("/hello")});
  const AsyncEventRecord* e = nullptr;
  int32_t most = 0;
  for (int i = 0; i < 4000 && !e; ++i) {
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    most = std::max(most, HTTP_RunningWorkers());
    for (const AsyncEventRecord& r : g_asyncEvents)
      if (r.map.at("id") == std::to_string(int(good)) && r.map.count("http_status")) e = &r;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  HTTP_SetLimits(HttpLimits{});
  ASSERT_NE(e, nullptr) << "the request behind them was never answered";
  EXPECT_EQ(e->map.at("result"), "hello");
  EXPECT_EQ(most, kMaxHttpThreads) << "slow holders keep no thread from anyone";
  int ended = 0;
  for (const AsyncEventRecord& r : g_asyncEvents)
    if (r.map.count("http_status") && r.map.at("id") != std::to_string(int(good))) {
      EXPECT_EQ(r.map.at("status"), "-1");
      ++ended;
    }
  EXPECT_GE(ended, 100 - kMaxHttpThreads) << "every slow one ahead of it made room";
  EXPECT_NE(TakeConsole().find("HttpError:InternetReadFile: too slow: its place went to a waiting request"),
            std::string::npos);
}

// Runs the asynchronous phase for about ms milliseconds, or until done().
template <typename F>
void PumpWhile(int ms, F notDone) {
  for (int i = 0; i < ms / 5 && notDone(); ++i) {
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
// The same for at most ms milliseconds by the clock, however slow the
// steps of a loaded machine are.
template <typename F>
void PumpAtMost(int ms, F notDone) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && notDone()) {
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Places are counted per host: eight downloads from one host moving just
// above the busy rate hold that host's eight places and no others, so a
// request to another host starts at once and is answered, while one more to
// the busy host, under any spelling of its name, waits for its host. Just
// under the busy rate they give up their host's places once judged; just
// over it they keep them.
TEST_F(Http, ABusyHostHoldsOnlyItsOwnPlaces) {
  struct Case {
    int rate;
    bool sameHostWaits;
  };
  for (const Case& c : {Case{1500, true}, Case{1100, true}, Case{950, false}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " bytes a second");
    TestServer busy, other;
    std::vector<double> running;
    for (int i = 0; i < 8; ++i)
      running.push_back(Call("http_get", {busy.Url("localhost", "/rate/" + std::to_string(c.rate) + "?" + std::to_string(i))}));
    // Past the first window, each judged by its rate over the last one.
    PumpWhile(HttpLimits{}.busyWindowMs + 500, [] { return true; });
    std::vector<double> sameHost;
    for (const char* spelling : {"localhost", "LocalHost", "localhost."})
      sameHost.push_back(Call("http_get", {busy.Url(spelling, "/hello")}));
    const auto start = std::chrono::steady_clock::now();
    const AsyncEventRecord* e = Await(Call("http_get", {other.Url("/hello")}));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("result"), "hello");
    EXPECT_LT(took, std::chrono::seconds(5)) << "another host's request waited on the busy one";
    PumpWhile(500, [] { return true; });
    for (double id : sameHost) {
      // (Started, a request may already be answered and gone.)
      const HTTP_REQ_CONTEXT* r = Element(id);
      EXPECT_EQ(r && r->state.load() == ASYNC_WAIT_GET, c.sameHostWaits) << "request " << id;
    }
    for (double id : running) {
      ASSERT_NE(Element(id), nullptr);
      EXPECT_NE(Element(id)->state.load(), ASYNC_COMPLETE) << "still downloading";
    }
    Async_Shutdown();
    g_asyncEvents.clear();
  }
}

// A download's place goes with it when it is sent on: eight requests to one
// host that redirects them to a busy one, and the busy one sends just above
// the busy rate, hold the busy host's eight places, so the first host's
// own next request is answered at once, while one more to the busy host
// waits for its host.
TEST_F(Http, ARedirectedDownloadHoldsThePlaceOfTheHostThatSendsIt) {
  TestServer front, busy;
  std::vector<double> running;
  for (int i = 0; i < 8; ++i)
    running.push_back(Call("http_get", {front.Url("/goto/" + busy.Url("/rate/1500?" + std::to_string(i)))}));
  PumpWhile(HttpLimits{}.busyWindowMs + 500, [] { return true; });
  const double toBusy = Call("http_get", {busy.Url("/hello")});
  const double toFront = Call("http_get", {front.Url("/hello")});
  const AsyncEventRecord* e = nullptr;
  PumpWhile(5000, [&] {
    for (const AsyncEventRecord& r : g_asyncEvents)
      if (r.map.at("id") == std::to_string(int(toFront)) && r.map.count("http_status")) e = &r;
    return e == nullptr;
  });
  ASSERT_NE(e, nullptr) << "the first host's request waited on the host its redirects went to";
  EXPECT_EQ(e->map.at("result"), "hello");
  ASSERT_NE(Element(toBusy), nullptr);
  EXPECT_EQ(Element(toBusy)->state.load(), ASYNC_WAIT_GET) << "the busy host has eight downloads moving";
  for (double id : running) {
    ASSERT_NE(Element(id), nullptr);
    EXPECT_NE(Element(id)->state.load(), ASYNC_COMPLETE) << "still downloading";
  }
  Async_Shutdown();
  g_asyncEvents.clear();
}

// Four busy hosts, each with eight downloads moving above the busy rate,
// hold every thread but the reserve, and none of them is ended for it:
// requests to as many new hosts as there are reserved threads start the
// moment they are made and are answered while every download goes on. The
// fourth busy host's server sends its downloads on to the first new host,
// which still gets its own thread; a busy host's address under other
// spellings is that host, and waits for it. The threads never pass the cap.
TEST_F(Http, BusyHostsLeaveANewHostAThreadOfItsOwn) {
  TakeConsole();
  std::vector<std::unique_ptr<TestServer>> fresh;
  for (int i = 0; i < kReservedHttpThreads; ++i) fresh.push_back(std::make_unique<TestServer>());
  std::vector<std::unique_ptr<TestServer>> busy;
  std::vector<double> downloads;
  for (int h = 0; h < 4; ++h) {
    busy.push_back(std::make_unique<TestServer>());
    for (int i = 0; i < 8; ++i) {
      const std::string rate = "/rate/1500?" + std::to_string(h * 8 + i);
      downloads.push_back(Call("http_get", {h < 3 ? busy[h]->Url(rate) : busy[h]->Url("/goto/" + fresh[0]->Url(rate))}));
    }
  }
  int32_t most = 0;
  const auto pump = [&](int ms, auto notDone) {
    PumpAtMost(ms, [&] {
      most = std::max(most, HTTP_RunningWorkers());
      return notDone();
    });
  };
  // Past the first window, each judged by its rate over the last one.
  pump(HttpLimits{}.busyWindowMs + 500, [] { return true; });
  EXPECT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads - kReservedHttpThreads);

  std::vector<double> spelled;
  for (const char* spelling :
       {"127.1", "0x7f.0.0.1", "2130706433", "[::ffff:127.0.0.1]", "[0:0:0:0:0:FFFF:7f00:1]", "127.0.0.1."})
    spelled.push_back(Call("http_get", {busy[0]->Url(spelling, "/hello")}));
  std::vector<double> asked;
  for (const auto& server : fresh) {
    asked.push_back(Call("http_get", {server->Url("/hello")}));
    ASSERT_NE(Element(asked.back()), nullptr);
    EXPECT_NE(Element(asked.back())->state.load(), ASYNC_WAIT_GET) << "started the moment it was made";
  }
  const auto answered = [&](double id) {
    for (const AsyncEventRecord& r : g_asyncEvents)
      if (r.map.at("id") == std::to_string(int(id)) && r.map.count("http_status")) return &r;
    return static_cast<const AsyncEventRecord*>(nullptr);
  };
  pump(20000, [&] { return !std::all_of(asked.begin(), asked.end(), answered); });
  for (double id : asked) {
    const AsyncEventRecord* e = answered(id);
    ASSERT_NE(e, nullptr) << "a new host's request waited on the busy ones";
    EXPECT_EQ(e->map.at("result"), "hello");
  }
  for (double id : spelled) {
    ASSERT_NE(Element(id), nullptr);
    EXPECT_EQ(Element(id)->state.load(), ASYNC_WAIT_GET) << "a spelling of a busy host's address took a thread";
  }
  for (double id : downloads) {
    ASSERT_NE(Element(id), nullptr);
    EXPECT_NE(Element(id)->state.load(), ASYNC_COMPLETE) << "still downloading";
  }
  EXPECT_LE(most, kMaxHttpThreads);
  EXPECT_EQ(TakeConsole().find("HttpError"), std::string::npos) << "no busy download was ended";
  Async_Shutdown();
  g_asyncEvents.clear();
}

// However many hosts a game's requests name (here a port each, every one
// sending above the busy rate), the threads stay within the cap: eight of
// the first host's run, one each of as many others as the cap leaves, and
// the rest wait.
TEST_F(Http, ManyHostsNeverPassTheThreadCap) {
  std::vector<std::unique_ptr<TestServer>> servers;
  for (int i = 0; i < kMaxHttpThreads + 8; ++i) servers.push_back(std::make_unique<TestServer>());
  std::vector<double> first, others;
  for (int i = 0; i < kMaxHttpThreads; ++i) first.push_back(Call("http_get", {servers[0]->Url("/rate/1500?" + std::to_string(i))}));
  for (size_t h = 1; h < servers.size(); ++h) others.push_back(Call("http_get", {servers[h]->Url("/rate/1500")}));
  int32_t most = 0;
  PumpAtMost(1000, [&] {
    most = std::max(most, HTTP_RunningWorkers());
    return true;
  });
  EXPECT_EQ(most, kMaxHttpThreads);
  const auto running = [](const std::vector<double>& ids) {
    int32_t n = 0;
    for (double id : ids) n += Element(id) && Element(id)->state.load() != ASYNC_WAIT_GET;
    return n;
  };
  EXPECT_EQ(running(first), 8);
  EXPECT_EQ(running(others), kMaxHttpThreads - 8);
  Async_Shutdown();
  g_asyncEvents.clear();
}

// A thread that comes free goes to the waiting host that holds the fewest:
// a host that got in on a reserved thread has its next request started
// before a host already holding four gets a fifth, though that one has
// waited longer.
TEST_F(Http, AFreedThreadGoesToTheHostHoldingFewest) {
  std::vector<std::unique_ptr<TestServer>> servers;
  for (int i = 0; i < 5; ++i) servers.push_back(std::make_unique<TestServer>());
  TestServer& a = *servers[0];
  TestServer& d = *servers[3];
  TestServer& e = *servers[4];
  // Three hosts at eight and a fourth at four fill all but the reserve; two
  // of the first host's are answered only once released.
  for (int h = 0; h < 3; ++h)
    for (int i = 0; i < 8; ++i)
      Call("http_get", {servers[size_t(h)]->Url(h == 0 && i < 2 ? "/slow" : "/rate/1500?" + std::to_string(i))});
  for (int i = 0; i < 4; ++i) Call("http_get", {d.Url("/rate/1500?" + std::to_string(i))});
  ASSERT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads - kReservedHttpThreads);
  const double fourthsNext = Call("http_get", {d.Url("/rate/1500?next")});
  const double fifthsFirst = Call("http_get", {e.Url("/rate/1500")});
  const double fifthsNext = Call("http_get", {e.Url("/hello")});
  ASSERT_NE(Element(fourthsNext), nullptr);
  EXPECT_EQ(Element(fourthsNext)->state.load(), ASYNC_WAIT_GET);
  EXPECT_NE(Element(fifthsFirst)->state.load(), ASYNC_WAIT_GET) << "a reserved thread";
  EXPECT_EQ(Element(fifthsNext)->state.load(), ASYNC_WAIT_GET);
  a.Release();
  const AsyncEventRecord* answered = nullptr;
  PumpAtMost(20000, [&] {
    for (const AsyncEventRecord& r : g_asyncEvents)
      if (r.map.at("id") == std::to_string(int(fifthsNext)) && r.map.count("http_status")) answered = &r;
    return answered == nullptr;
  });
  ASSERT_NE(answered, nullptr) << "the host holding four took the freed threads";
  EXPECT_EQ(answered->map.at("result"), "hello");
  EXPECT_LE(HTTP_RunningWorkers(), kMaxHttpThreads);
  Async_Shutdown();
  g_asyncEvents.clear();
}

// A request's deadline runs from when the game made it: one that waits for
// a place (its host's eight busy) or for answer room (another answer holds
// it) the whole time ends at its deadline with the answer any request gets
// there, however long those ahead of it go on.
TEST_F(Http, AWaitingRequestEndsAtItsDeadline) {
  struct Case {
    const char* waitsFor;
    const char* error;
  };
  for (const Case& c : {Case{"a place", "HttpError:InternetConnect: the request took longer than its deadline"},
                        Case{"answer room", "HttpError:InternetReadFile: the request took longer than its deadline"}}) {
    SCOPED_TRACE(c.waitsFor);
    const bool place = std::string(c.waitsFor) == "a place";
    TestServer ahead;
    TakeConsole();
    HttpLimits l;
    l.stallMs = 600000;
    if (!place) l.maxHeldBytes = size_t(1) << 20;
    HTTP_SetLimits(l);
    // Those ahead, under the usual deadline of minutes.
    std::vector<double> holders;
    if (place) {
      for (int i = 0; i < 8; ++i) holders.push_back(Call("http_get", {ahead.Url("/rate/1500?" + std::to_string(i))}));
    } else {
      holders.push_back(Call("http_get", {ahead.Url("/declare/819200")}));
      PumpWhile(5000, [] { return HTTP_HeldAnswerBytes() < 819200; });
    }
    l.deadlineMs = 1000;
    HTTP_SetLimits(l);
    const auto made = std::chrono::steady_clock::now();
    const double waiting = Call("http_get", {ahead.Url(place ? "/hello" : "/declare/819200")});
    if (place) {
      ASSERT_NE(Element(waiting), nullptr);
      EXPECT_EQ(Element(waiting)->state.load(), ASYNC_WAIT_GET);
    }
    const AsyncEventRecord* e = Await(waiting);
    const auto took = std::chrono::steady_clock::now() - made;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("status"), "-1");
    EXPECT_EQ(e->map.at("http_status"), place ? "0" : "200");
    EXPECT_GE(took, std::chrono::milliseconds(l.deadlineMs)) << "not before its deadline";
    EXPECT_NE(TakeConsole().find(c.error), std::string::npos);
    for (double id : holders) {
      ASSERT_NE(Element(id), nullptr);
      EXPECT_NE(Element(id)->state.load(), ASYNC_COMPLETE) << "those ahead of it still run";
    }
    HTTP_SetLimits(HttpLimits{});
    Async_Shutdown();
    g_asyncEvents.clear();
  }
}

// At the thread cap only the holders that move too little make room: a
// download moving well above the busy rate is not ended because servers
// that held their threads quietly now send faster than it does. (One host
// fills what it may hold, hosts of their own the reserve.)
TEST_F(Http, AtTheThreadCapABusyDownloadKeepsItsPlace) {
  HttpLimits l;
  l.busyWindowMs = 200;
  HTTP_SetLimits(l);
  TakeConsole();
  constexpr int32_t kOneHost = kMaxHttpThreads - kReservedHttpThreads;
  for (int i = 0; i < kOneHost - 1; ++i) Call("http_get", {server.Url("/hold-then-flood")});
  PumpWhile(10000, [] { return HTTP_RunningWorkers() < kOneHost - 1; });
  ASSERT_EQ(HTTP_RunningWorkers(), kOneHost - 1);
  const double honest = Call("http_get", {server.Url("/moderate")});
  PumpWhile(10000, [] { return HTTP_RunningWorkers() < kOneHost; });
  ASSERT_EQ(HTTP_RunningWorkers(), kOneHost);
  std::vector<std::unique_ptr<TestServer>> others;
  for (int i = 0; i < kReservedHttpThreads; ++i) {
    others.push_back(std::make_unique<TestServer>());
    Call("http_get", {others.back()->Url("/hold-then-flood")});
  }
  ASSERT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads);
  PumpWhile(300, [] { return true; });  // the honest one past its first window
  server.Release();
  for (const auto& other : others) other->Release();
  PumpWhile(400, [] { return true; });  // the floods fill their windows
  Call("http_get", {server.Url("/hello")});
  const AsyncEventRecord* e = Await(honest);
  HTTP_SetLimits(HttpLimits{});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "0");
  EXPECT_EQ(e->map.at("result").size(), 24000u);
  EXPECT_EQ(e->map.at("result").find_first_not_of('m'), std::string::npos);
  const std::string console = TakeConsole();
  EXPECT_EQ(console.find("its place went"), std::string::npos) << console;
}

// A server that takes none of an upload: the bytes that wait in the
// system's buffers were not moved, so the least rate ends the request
// rather than its deadline.
TEST_F(Http, AnUploadIsJudgedByTheBytesTheServerTook) {
  HttpLimits l;
  l.slowGraceMs = 500;
  l.minBytesPerSecond = 65536;
  l.deadlineMs = 6000;
  l.stallMs = 60000;
  HTTP_SetLimits(l);
  TakeConsole();
  const AsyncEventRecord* e = Await(Call("http_post_string", {server.Url("/unread"), std::string(8 << 20, 'u')}));
  HTTP_SetLimits(HttpLimits{});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  EXPECT_NE(TakeConsole().find("HttpSendRequest: too slow"), std::string::npos);
}

// An upload that the server reads steadily completes, however long the
// socket takes to report room for more (here longer than the stall window):
// the send is judged by the bytes that leave its queue over the window. One
// whose server stops reading ends once a window passes with nothing taken.
TEST_F(Http, AnUploadTheServerTakesSteadilyCompletes) {
  HttpLimits l;
  l.stallMs = 700;
  // A least rate the stopping server falls under within the test's time: at
  // 64 bytes a second, loopback's steps would stretch the window to minutes.
  l.minBytesPerSecond = 256 << 10;
  HTTP_SetLimits(l);
  TakeConsole();
  const std::string upload(6 << 20, 'u');
  const double steady = Call("http_post_string", {server.Url("/paced"), upload});
  const double stops = Call("http_post_string", {server.Url("/paced-then-stop"), upload});
  const AsyncEventRecord* e = Await(steady);
  ASSERT_NE(e, nullptr);
  const auto answered = e->map;
  e = Await(stops);
  HTTP_SetLimits(HttpLimits{});
  ASSERT_NE(e, nullptr);
  const std::string console = TakeConsole();
  EXPECT_EQ(answered.at("status"), "0") << console;
  EXPECT_EQ(answered.at("result"), std::to_string(upload.size()));
  EXPECT_EQ(e->map.at("status"), "-1");
  EXPECT_NE(console.find("HttpSendRequest: timed out: the server took nothing for too long"), std::string::npos)
      << console;
}

// Requests waiting for a worker hold no receive buffer yet: a game that
// queues hundreds behind eight slow servers does not pay for each up front,
// and each still gets its whole answer once it runs.
TEST_F(Http, WaitingRequestsTakeTheirBuffersWhenTheyStart) {
  HttpLimits l;
  l.busyWindowMs = 60000;
  l.stallMs = 500;
  HTTP_SetLimits(l);
  for (int i = 0; i < 8; ++i) Call("http_get", {server.Url("/stall")});
  const int64_t before = MemoryManager::HeldBytes();
  std::vector<double> waiting;
  for (int i = 0; i < 400; ++i) waiting.push_back(Call("http_get", {server.Url("/hello")}));
  const int64_t grew = MemoryManager::HeldBytes() - before;
  HTTP_SetLimits(HttpLimits{});
  EXPECT_LT(grew, 400 * 8192) << "bytes held by 400 waiting requests";
  for (double id : {waiting.front(), waiting.back()}) {
    const AsyncEventRecord* e = Await(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("result"), "hello");
  }
}

// Past its grace a request must keep a least average rate: a server that
// drips ends it with an error, one that is slow but steady finishes.
TEST_F(Http, ARequestBelowTheLeastRateEndsAndASteadyOneFinishes) {
  HttpLimits l;
  l.slowGraceMs = 200;
  l.minBytesPerSecond = 4096;
  HTTP_SetLimits(l);
  TakeConsole();
  const double drip = Call("http_get", {server.Url("/drip")});
  const double steady = Call("http_get", {server.Url("/steady")});
  // (A record is read before the next wait, which may move the records.)
  const AsyncEventRecord* e = Await(drip);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  e = Await(steady);
  HTTP_SetLimits(HttpLimits{});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "0");
  EXPECT_EQ(e->map.at("result").size(), 655360u);
  EXPECT_NE(TakeConsole().find("HttpError:InternetReadFile: too slow: the server sent too little for too long"),
            std::string::npos);
}

TEST_F(Http, TheGamesHeadersStayWithTheHostTheyWereMeantFor) {
  const DsMapEntry headers[] = {{"Authorization", 0, "Bearer secret"}, {"X-Mine", 0, "1"}};
  struct Case {
    const char* path;
    bool sent;
  };
  for (const Case& c : {Case{"/elsewhere", false}, Case{"/same-host", true}}) {
    SCOPED_TRACE(c.path);
    const AsyncEventRecord* e = Await(Call("http_request", {server.Url(c.path), "GET", double(DsMap_Create(2, headers)), ""}));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("status"), "0");
    const std::string& echoed = e->map.at("result");
    EXPECT_EQ(echoed.substr(0, 4), "GET\n") << "the redirect was followed";
    EXPECT_EQ(echoed.find("Authorization: Bearer secret") != std::string::npos, c.sent) << echoed;
    EXPECT_EQ(echoed.find("X-Mine: 1") != std::string::npos, c.sent) << echoed;
  }
}

TEST_F(Http, AnswersIntoABufferAndAFile) {
  const int32_t buffer = Buffer_Create(1, 1, 1);
  const AsyncEventRecord* e = Await(Call("http_request", {server.Url("/data"), "GET", -1.0, double(buffer)}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result"), "3");
  EXPECT_EQ(e->map.at("sizeDownloaded"), "3");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(buffer)->data), 3), "\x01\x02\x03");

  e = Await(Call("http_get_file", {server.Url("/hello"), "downloads/h.txt"}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "0");
  EXPECT_EQ(e->map.at("result"), save_ + "downloads/h.txt");
  EXPECT_EQ(Slurp(save_ + "downloads/h.txt"), "hello");
}

// The main thread's processor time, in milliseconds: what a step does
// itself, which a loaded machine stretches little (waiting is not counted;
// the system's work for the thread, a file's pages given back, is).
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// What copying `bytes` once on this thread costs (the best of two).
double CopyMs(const std::string& bytes) {
  double copyMs = 1e9;
  for (int i = 0; i < 2; ++i) {
    const double t0 = ThreadCpuMs();
    auto* block = static_cast<char*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
    std::memcpy(block, bytes.data(), bytes.size());
    copyMs = std::min(copyMs, ThreadCpuMs() - t0);
    EXPECT_EQ(block[bytes.size() - 1], bytes.back());
    MemoryManager::Free(block);
  }
  return copyMs;
}

class HttpTimedSteps : public Http {
 protected:
  // Runs steps until the request's event, giving the most processor time
  // any one of them took.
  // Steps until the request's answer is delivered: the longest step's
  // processor time, and that of the step that delivered it (the hand-over).
  const AsyncEventRecord* AwaitTimed(double id, double* longestMs, double* handOverMs = nullptr) {
    *longestMs = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
      const double t0 = ThreadCpuMs();
      Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
      const double stepMs = ThreadCpuMs() - t0;
      *longestMs = std::max(*longestMs, stepMs);
      for (const AsyncEventRecord& e : g_asyncEvents)
        if (e.map.count("id") && e.map.at("id") == std::to_string(int(id)) && e.map.count("http_status")) {
          if (handOverMs) *handOverMs = stepMs;
          return &e;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no answer for request " << id;
    return nullptr;
  }
};

// The step that hands a large answer to a file or a buffer does no work in
// proportion to its size: the file is written and the buffer's memory
// filled on the request's worker. Judged by the main thread's own
// processor time in the step that delivers the answer, the smaller of two
// answers of each kind (the progress steps before it vary with the
// machine's load, and an optimised copy is quick), against what copying
// the answer once on this thread costs in the same run.
TEST_F(HttpTimedSteps, LargeFileAndBufferAnswersCostTheStepNothingForTheirSize) {
  constexpr size_t kSize = size_t(32) << 20;
  const std::string expected = PatternBytes(kSize);
  const double copyMs = CopyMs(expected);
  const std::string url = server.Url("/size/" + std::to_string(kSize));

  double longestMs = 0, handOverMs = 0, fileMs = 1e9, bufferMs = 1e9;
  for (int run = 0; run < 2; ++run) {
    const AsyncEventRecord* e = AwaitTimed(Call("http_get_file", {url, "downloads/big.bin"}), &longestMs, &handOverMs);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("status"), "0");
    EXPECT_EQ(e->map.at("result"), save_ + "downloads/big.bin");
    EXPECT_TRUE(Slurp(save_ + "downloads/big.bin") == expected) << "the file holds the answer";
    fileMs = std::min(fileMs, handOverMs);
    g_asyncEvents.clear();
  }
  EXPECT_LT(fileMs, copyMs / 2) << "the file's hand-over step (ms of processor time) beside one copy of the answer";

  for (int run = 0; run < 2; ++run) {
    const int32_t buffer = Buffer_Create(1, eBuffer_Grow, 1);
    const AsyncEventRecord* e = AwaitTimed(Call("http_request", {url, "GET", -1.0, double(buffer)}), &longestMs, &handOverMs);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("status"), "0");
    EXPECT_EQ(e->map.at("result"), std::to_string(kSize));
    bufferMs = std::min(bufferMs, handOverMs);
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, int32_t(kSize));
    EXPECT_EQ(b->cursor, int32_t(kSize));
    EXPECT_TRUE(std::memcmp(b->data, expected.data(), kSize) == 0) << "the buffer holds the answer";
    // The buffer goes on as any grown buffer: written past its end, it grows.
    b->cursor = b->size;
    EXPECT_EQ(Buffer_Write(buffer, eBuffer_U8, BufferArg::Integer(9)), 0);
    EXPECT_EQ(Buffer_Get(buffer)->data[kSize], 9);
    EXPECT_EQ(char(Buffer_Get(buffer)->data[kSize - 1]), expected[kSize - 1]);
    Buffer_Free(buffer);
    g_asyncEvents.clear();
  }
  EXPECT_LT(bufferMs, copyMs / 2) << "the buffer's hand-over step (ms of processor time) beside one copy of the answer";
}

// A file answer that takes the name of a large file costs the step nothing
// for the old file's size either: giving a file's pages and blocks back is
// the system's work in proportion to its size, done off the step (by the
// closing thread, which the replaced file is handed to). Judged by the
// main thread's processor time in the steps of a small answer over a
// small file and over a large one, in the same run.
TEST_F(HttpTimedSteps, AFileAnswerOverALargeFileCostsTheStepNothingForTheOldOne) {
  const size_t sizes[] = {5, size_t(256) << 20};
  double longestMs[2] = {0, 0};
  const std::string path = save_ + "downloads/again.bin";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(sizes[i]);
    Put(path, std::string(sizes[i], 'o'));
    // Its pages as a game's own earlier download leaves them: in memory.
    ASSERT_EQ(Slurp(path).size(), sizes[i]);
    const int64_t handed = os::FinishLateCloses();
    const AsyncEventRecord* e = AwaitTimed(Call("http_get_file", {server.Url("/hello"), "downloads/again.bin"}), &longestMs[i]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("status"), "0");
    EXPECT_EQ(Slurp(path), "hello");
    EXPECT_GT(os::FinishLateCloses(), handed) << "the replaced file was let go by the closing thread";
    g_asyncEvents.clear();
  }
  EXPECT_LT(longestMs[1], longestMs[0] + 5.0) << "the longest step (ms of processor time) over a 256 MB file, beside "
                                              << longestMs[0] << " over a small one";
}

// A file answer shows under its name only when its event is delivered: a
// game that ends with the answer written but not yet delivered, or in the
// middle of the download, leaves neither the file nor a temporary; a cut
// answer leaves the old file as it was.
TEST_F(Http, AFileAnswerAppearsOnlyWithItsEvent) {
  auto runnerFolderEntries = [] {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(LoadSave_WritingFolder(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
      ++n;
    return n;
  };
  Put(save_ + "downloads/kept.bin", "old");
  const AsyncEventRecord* e = Await(Call("http_get_file", {server.Url("/cut"), "downloads/kept.bin"}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  EXPECT_EQ(Slurp(save_ + "downloads/kept.bin"), "old");

  // Written on the worker, never delivered.
  Call("http_get_file", {server.Url("/size/1000000"), "downloads/never.bin"});
  // Mid-download.
  Call("http_get_file", {server.Url("/hold-then-flood"), "downloads/held.bin"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(Slurp(save_ + "downloads/never.bin"), "<missing>") << "named before its event";
  Async_Shutdown();
  g_asyncEvents.clear();
  EXPECT_EQ(Slurp(save_ + "downloads/never.bin"), "<missing>");
  EXPECT_EQ(Slurp(save_ + "downloads/held.bin"), "<missing>");
  EXPECT_EQ(runnerFolderEntries(), 0u) << "a temporary or a claim was left in " << LoadSave_WritingFolder();
}

// The answers' receive buffers share one limit: requests of large declared
// size whose servers are slow to send hold no more than it together, the
// later ones waiting (not refused) until earlier ones let go; a declared
// answer is received into one block of its size; a server that declares
// more or less than it sends costs only what it declared; a game that
// ends while requests wait for room ends at once.
TEST_F(Http, AnswersShareOneByteLimitAndWaitForRoom) {
  constexpr int64_t kLimit = int64_t(48) << 20;
  constexpr size_t kDeclared = size_t(20) << 20;
  HttpLimits l;
  l.maxHeldBytes = size_t(kLimit);
  HTTP_SetLimits(l);
  int64_t peak = 0;
  HTTP_HeldAnswerBytes(&peak, true);

  std::vector<double> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(Call("http_get", {server.Url("/declare/" + std::to_string(kDeclared))}));
  PumpWhile(1500, [] { return true; });
  const int64_t held = HTTP_HeldAnswerBytes(&peak);
  EXPECT_GE(held, int64_t(2 * kDeclared)) << "the first two hold their declared room";
  EXPECT_LE(peak, kLimit) << "the answers held together";
  for (double id : ids) ASSERT_NE(Element(id), nullptr) << "a request was refused";
  server.Release();
  for (double id : ids) {
    const AsyncEventRecord* e = Await(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("status"), "0");
    EXPECT_EQ(e->map.at("result").size(), kDeclared) << "a waiting request got its whole answer";
  }
  HTTP_HeldAnswerBytes(&peak);
  EXPECT_LE(peak, kLimit) << "the answers held together";
  g_asyncEvents.clear();

  // One answer's peak is its size (and the first buffer), not a half more.
  HTTP_HeldAnswerBytes(&peak, true);
  const AsyncEventRecord* e = Await(Call("http_get", {server.Url("/declare/" + std::to_string(kDeclared))}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result").size(), kDeclared);
  HTTP_HeldAnswerBytes(&peak);
  EXPECT_LE(peak, int64_t(kDeclared) + (int64_t(1) << 18)) << "one answer's peak";

  // Lying lengths: more declared than sent ends with an error, less
  // declared than sent gives the declared bytes; neither holds anything
  // once delivered.
  e = Await(Call("http_get", {server.Url("/declare/" + std::to_string(kDeclared) + "/10")}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  e = Await(Call("http_get", {server.Url("/declare/10/100")}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result").size(), 10u);
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  EXPECT_EQ(HTTP_HeldAnswerBytes(), 0);

  // The game ends while requests wait for room: the end is prompt.
  TestServer quiet;
  for (int i = 0; i < 8; ++i) Call("http_get", {quiet.Url("/declare/" + std::to_string(kDeclared))});
  PumpWhile(1000, [] { return true; });
  const auto start = std::chrono::steady_clock::now();
  Async_Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(HTTP_HeldAnswerBytes(), 0);
  g_asyncEvents.clear();
  HTTP_SetLimits(HttpLimits{});
}

// An answer's bytes stay under the answers' limit until the step hands
// them to the game: a text or buffer answer finished on its worker and not
// yet delivered holds its room, so a second large answer waits for it
// rather than growing beside it (judged by the memory the engine holds,
// not by the count). That wait is the client's own: the waiting request's
// least rate stands still meanwhile (its deadline, the game's own time-out,
// runs on), and it completes whole.
TEST_F(Http, AnAnswerOnItsWayToTheStepHoldsItsRoomAndAWaitForRoomCostsNothing) {
  constexpr int64_t kLimit = int64_t(24) << 20;
  constexpr size_t kSize = size_t(16) << 20;
  HttpLimits l;
  l.maxHeldBytes = size_t(kLimit);
  l.deadlineMs = 60000;
  l.slowGraceMs = 1000;
  l.minBytesPerSecond = 64 << 10;
  HTTP_SetLimits(l);
  // Requests of earlier tests hold no room here.
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  Async_Shutdown();
  g_asyncEvents.clear();
  ASSERT_EQ(HTTP_HeldAnswerBytes(), 0);
  // Text without a zero byte, sent at once.
  TestServer open;
  open.Release();
  // (Ends them before the server above goes, whatever fails.)
  struct EndRequests {
    ~EndRequests() {
      Async_Shutdown();
      HTTP_SetLimits(HttpLimits{});
    }
  } endRequests;
  const std::string url = open.Url("/declare/" + std::to_string(kSize));
  const int32_t buffer = Buffer_Create(1, eBuffer_Grow, 1);
  const struct {
    const char* what;
    const char* builtin;
    std::vector<FileArg> args;
  } kinds[] = {{"text", "http_get", {url}}, {"buffer", "http_request", {url, "GET", -1.0, double(buffer)}}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    const int64_t base = MemoryManager::HeldBytes();
    std::vector<double> ids;
    for (int i = 0; i < 2; ++i) ids.push_back(Call(k.builtin, k.args));
    // No step: the first answer arrives whole and waits for one; then well
    // past the waiting request's grace at its least rate.
    int64_t peak = 0;
    auto arrived = [&] {
      int64_t n = 0;
      for (double id : ids)
        if (HTTP_REQ_CONTEXT* e = Element(id)) n += std::max(e->received.load(), 0);
      return n;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (arrived() < int64_t(kSize) && std::chrono::steady_clock::now() < end) {
      peak = std::max(peak, MemoryManager::HeldBytes() - base);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(arrived(), int64_t(kSize)) << "the first answer arrived";
    const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(l.slowGraceMs + 3000);
    while (std::chrono::steady_clock::now() < quiet) {
      peak = std::max(peak, MemoryManager::HeldBytes() - base);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_LE(peak, kLimit + (int64_t(1) << 20)) << "the memory two answers held, no step taking the first";
    EXPECT_LT(arrived(), int64_t(2 * kSize)) << "the second waited for the first's room";
    for (double id : ids) {
      const AsyncEventRecord* e = Await(id);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->map.at("status"), "0") << "a request that waited for room ended";
      EXPECT_EQ(e->map.count("sizeDownloaded") ? std::stoul(e->map.at("sizeDownloaded")) : e->map.at("result").size(),
                kSize);
    }
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    EXPECT_EQ(HTTP_HeldAnswerBytes(), 0);
    g_asyncEvents.clear();
  }
  HTTP_SetLimits(HttpLimits{});
}

// Every kind of buffer takes an answer as a copy into it would: a fixed one
// its first bytes, a wrapping one its last lap, a grow one larger than the
// answer keeps its bytes after it, one written meanwhile from where its
// cursor stands.
TEST_F(Http, AnswersIntoEveryKindOfBufferAsACopyWould) {
  const std::string answer = PatternBytes(1000);
  struct Case {
    const char* what;
    int32_t kind, size, cursorMeanwhile;
    int32_t wantCursor, wantSize;
  };
  const Case cases[] = {
      {"fixed, smaller", eBuffer_Fixed, 300, 0, 300, 300},
      {"fixed, larger", eBuffer_Fixed, 1500, 0, 1000, 1500},
      {"wrap, smaller", eBuffer_Wrap, 300, 0, 100, 300},
      {"grow, larger", eBuffer_Grow, 1500, 0, 1000, 1500},
      {"grow, smaller", eBuffer_Grow, 10, 0, 1000, 1000},
      {"grow, written meanwhile", eBuffer_Grow, 10, 4, 1004, 1004},
  };
  for (const Case& c : cases) {
    const int32_t buffer = Buffer_Create(c.size, c.kind, 1);
    IBuffer* b = Buffer_Get(buffer);
    std::memset(b->data, 0xEE, size_t(c.size));
    std::string want(reinterpret_cast<char*>(b->data), size_t(c.size));
    const double id = Call("http_request", {server.Url("/size/1000"), "GET", -1.0, double(buffer)});
    b->cursor = c.cursorMeanwhile;
    const AsyncEventRecord* e = Await(id);
    ASSERT_NE(e, nullptr) << c.what;
    b = Buffer_Get(buffer);
    if (want.size() < size_t(c.wantSize)) want.resize(size_t(c.wantSize), '\0');
    for (size_t i = 0; i < answer.size(); ++i) {
      const size_t at = size_t(c.cursorMeanwhile) + i;
      if (c.kind == eBuffer_Wrap) want[at % want.size()] = answer[i];
      else if (at < want.size()) want[at] = answer[i];
    }
    EXPECT_EQ(e->map.at("result"), std::to_string(c.wantCursor)) << c.what;
    EXPECT_EQ(b->cursor, c.wantCursor) << c.what;
    EXPECT_EQ(b->size, c.wantSize) << c.what;
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(b->data), size_t(b->size)) == want) << c.what;
    Buffer_Free(buffer);
  }
}

TEST_F(Http, FailuresCompleteWithoutAnswer) {
  const int32_t before = g_AsyncRequestNextId;
  for (const char* url : {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "127.0.0.1/x", ""})
    EXPECT_EQ(Call("http_get", {url}), -1) << url;
  EXPECT_EQ(g_AsyncRequestNextId, before);

  // A port nobody listens on.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  const uint16_t freePort = BindLoopback(probe);
  close(probe);
  TakeConsole();
  const AsyncEventRecord* e = Await(Call("http_get", {"http://127.0.0.1:" + std::to_string(freePort) + "/"}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  EXPECT_EQ(e->map.at("http_status"), "0") << "no answer is no 200";
  EXPECT_EQ(e->map.at("result"), "");
  EXPECT_NE(TakeConsole().find("HttpError:InternetConnect: Connection refused"), std::string::npos);

  e = Await(Call("http_get", {server.Url("/missing")}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  EXPECT_EQ(e->map.at("http_status"), "404");

  e = Await(Call("http_get", {server.Url("/garbage")}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  EXPECT_NE(TakeConsole().find("HttpError:InternetReadFile: the answer is not HTTP"), std::string::npos);

}

TEST_F(Http, ProgressArrivesWhileTheBodyIsReceived) {
  const double id = Call("http_get", {server.Url("/big")});
  bool progress = false;
  for (int i = 0; i < 2000 && !progress; ++i) {
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    for (const AsyncEventRecord& e : g_asyncEvents)
      progress = progress || (e.map.at("id") == std::to_string(int(id)) && e.map.at("status") == "1" &&
                              e.map.at("contentLength") == "200000" && e.map.at("sizeDownloaded") != "0");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(progress);
  server.Release();
  const AsyncEventRecord* e = Await(id);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "0");
  EXPECT_EQ(e->map.at("result").size(), 200000u);
}

TEST_F(Http, EightRunAtOnceAndASlowServerBlocksNoFrame) {
  std::vector<double> slow;
  for (int i = 0; i < 8; ++i) slow.push_back(Call("http_get", {server.Url("/slow")}));
  const double waiting = Call("http_get", {server.Url("/hello")});
  EXPECT_EQ(HTTP_RunningWorkers(), 8);
  ASSERT_NE(Element(waiting), nullptr);
  EXPECT_EQ(Element(waiting)->state.load(), ASYNC_WAIT_GET);
  // The slow server answers only once released: a step that waited on its
  // requests would wait until their stall limit (30 s) ended them, and bring
  // their errors. A second of steps, as a game runs them.
  std::vector<double> stepMs;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
    TimedStep(&stepMs);
    ASSERT_LT(stepMs.back(), 20000.0) << "the step waited";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ExpectStepsDidNotWait(stepMs, 20);
  EXPECT_TRUE(g_asyncEvents.empty());
  server.Release();
  for (double id : slow) ASSERT_NE(Await(id), nullptr);
  const AsyncEventRecord* e = Await(waiting);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result"), "hello");
}

// A key and a certificate of its own for 127.0.0.1, signed by itself.
struct SelfSigned {
  SelfSigned() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test server"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  void WritePem(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

// Answers every request over TLS with "secure", or a redirect for /redirect.
class TlsServer {
 public:
  explicit TlsServer(const SelfSigned& identity) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, identity.cert);
    SSL_CTX_use_PrivateKey(ctx_, identity.key);
    server_ = std::make_unique<LoopbackServer>([this](int c) { Serve(c); });
  }
  ~TlsServer() {
    server_.reset();
    SSL_CTX_free(ctx_);
  }
  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server_->Port()) + path;
  }

 private:
  void Serve(int c) {
    timeval limit{2, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, c);
    if (SSL_accept(ssl) == 1) {
      std::string in;
      char block[2048];
      int n;
      while (in.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, block, sizeof block)) > 0)
        in.append(block, size_t(n));
      const std::string answer =
          in.compare(0, 14, "GET /redirect ") == 0
              ? "HTTP/1.1 302 Found\r\nLocation: /after\r\nContent-Length: 0\r\n\r\n"
              : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(in.size()) + "\r\n\r\n" + in;
      SSL_write(ssl, answer.data(), int(answer.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }
  SSL_CTX* ctx_ = nullptr;
  std::unique_ptr<LoopbackServer> server_;
};

class Https : public Http {
 protected:
  void SetUp() override {
    Http::SetUp();
    trusted_.WritePem(save_ + "trusted.pem");
    setenv("SSL_CERT_FILE", (save_ + "trusted.pem").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SSL_CERT_FILE");
    Http::TearDown();
  }
  SelfSigned trusted_;
};

// https with the certificate checked: a trusted server answers and its
// redirect is followed; a certificate nobody vouches for, or one made out
// for another name, is refused before anything is sent.
TEST_F(Https, ATrustedServerAnswersAndAnUntrustedOneIsRefused) {
  TlsServer server(trusted_);
  const AsyncEventRecord* e = Await(Call("http_get", {server.Url("/redirect")}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "0");
  EXPECT_EQ(e->map.at("http_status"), "200");
  const std::string& echoed = e->map.at("result");
  EXPECT_EQ(echoed.substr(0, 11), "GET /after ");
  EXPECT_NE(echoed.find("Host: 127.0.0.1:"), std::string::npos);

  SelfSigned stranger;
  TlsServer impostor(stranger);
  TakeConsole();
  e = Await(Call("http_get", {impostor.Url("/hello")}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  EXPECT_EQ(e->map.at("result"), "");
  EXPECT_NE(TakeConsole().find("HttpError:HttpSendRequest: certificate: "), std::string::npos);

  std::string named = server.Url("/hello");
  named.replace(named.find("127.0.0.1"), 9, "localhost");
  e = Await(Call("http_get", {named}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "-1");
  EXPECT_NE(TakeConsole().find("HttpError:HttpSendRequest: certificate: hostname mismatch"), std::string::npos);

  HttpUrl u;
  ASSERT_TRUE(Http_ParseUrl("https://example.com/x", &u));
  EXPECT_EQ(u.port, 443);
}

TEST(HttpPieces, UrlsAndLocations) {
  HttpUrl u;
  ASSERT_TRUE(Http_ParseUrl("http://user:pw@example.com:8080/a/b?x=1 2#frag", &u));
  EXPECT_EQ(u.host, "example.com");
  EXPECT_EQ(u.port, 8080);
  EXPECT_EQ(u.path, "/a/b?x=1%202");
  EXPECT_EQ(u.user, "user");
  EXPECT_EQ(u.password, "pw");
  ASSERT_TRUE(Http_ParseUrl("https://h", &u));
  EXPECT_EQ(u.port, 443);
  EXPECT_EQ(u.path, "/");
  for (const char* bad : {"http://", "http://h:0/", "http://h:99999/", "http://h:x/", "http://a b/", "http://h/\r\nX: y",
                          "file:///etc"})
    EXPECT_FALSE(Http_ParseUrl(bad, &u)) << bad;
  ASSERT_TRUE(Http_ParseUrl("http://h:81/dir/page?q", &u));
  EXPECT_EQ(Http_ResolveLocation(u, "/root"), "http://h:81/root");
  EXPECT_EQ(Http_ResolveLocation(u, "next"), "http://h:81/dir/next");
  EXPECT_EQ(Http_ResolveLocation(u, "//other/x"), "http://other/x");
  EXPECT_EQ(Http_ResolveLocation(u, "http://else/"), "http://else/");
}

TEST(HttpPieces, TheResponseReaderTakesBytesInAnyPieces) {
  const std::string response =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nA:  b \r\n\r\n"
      "3;ext\r\nabc\r\n2\r\nde\r\n0\r\nTrailer: x\r\n\r\n";
  for (size_t piece : {size_t(1), size_t(7), response.size()}) {
    HttpResponseParser p;
    std::string body;
    for (size_t at = 0; at < response.size(); at += piece) {
      const std::string part = response.substr(at, piece);
      ASSERT_TRUE(p.Feed(reinterpret_cast<const uint8_t*>(part.data()), part.size(),
                         [&](const uint8_t* b, size_t n) { body.append(reinterpret_cast<const char*>(b), n); }))
          << p.Error();
    }
    EXPECT_TRUE(p.Done());
    EXPECT_EQ(p.Status(), 200);
    EXPECT_EQ(body, "abcde");
    EXPECT_EQ(p.Header("a"), "b");
  }
  struct Bad {
    const char* text;
    const char* error;
  };
  for (const Bad& b : {Bad{"HTTP/1.1 2x0 OK\r\n", "a malformed status line"},
                       Bad{"HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", "a bad Content-Length"},
                       Bad{"HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n", "the answer is too large"},
                       Bad{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "a malformed chunk size"},
                       Bad{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", "a chunk without its line end"}}) {
    HttpResponseParser p;
    EXPECT_FALSE(p.Feed(reinterpret_cast<const uint8_t*>(b.text), std::strlen(b.text), [](const uint8_t*, size_t) {}));
    EXPECT_EQ(p.Error(), b.error) << b.text;
  }
  HttpResponseParser cut;
  const std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
  EXPECT_TRUE(cut.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), [](const uint8_t*, size_t) {}));
  EXPECT_FALSE(cut.Finish());
  HttpResponseParser open;
  const std::string noLength = "HTTP/1.0 200 OK\r\n\r\nrest";
  open.Feed(reinterpret_cast<const uint8_t*>(noLength.data()), noLength.size(), [](const uint8_t*, size_t) {});
  EXPECT_TRUE(open.Finish());
}

// ---- the reserved threads and waiting deadlines under attack ----

// The threads of this process that are not a test server's: the client's
// workers and the test's own.
int32_t ClientThreads() {
  int32_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    n += name != "testsrv";
  }
  return n;
}

// The final event of a request, or null.
const AsyncEventRecord* AnswerOf(double id) {
  for (const AsyncEventRecord& r : g_asyncEvents)
    if (r.map.count("id") && r.map.at("id") == std::to_string(int(id)) && r.map.count("http_status")) return &r;
  return nullptr;
}

class HttpReserve : public Http {
 protected:
  // Fills every thread but the reserve with busy downloads: seven from
  // each of four hosts, all above the busy rate.
  void FillAllButTheReserve(std::vector<std::unique_ptr<TestServer>>* busy) {
    for (int h = 0; h < 4; ++h) {
      busy->push_back(std::make_unique<TestServer>());
      for (int i = 0; i < 7; ++i) Call("http_get", {busy->back()->Url("/rate/4000?" + std::to_string(h * 7 + i))});
    }
  }
};

// One server under many spellings of its name: each spelling the client
// reads as the same host takes at most one reserved thread between them,
// and the worker threads (counted by the system) never pass the cap.
TEST_F(HttpReserve, AttackSpellingsOfOneNewHostShareOneReservedThread) {
  const int32_t before = ClientThreads();
  std::vector<std::unique_ptr<TestServer>> busy;
  FillAllButTheReserve(&busy);
  ASSERT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads - kReservedHttpThreads);
  TestServer fresh;
  struct Group {
    std::vector<const char*> spellings;
  };
  // Two keys by name (the name and the address), each under several
  // spellings; the first of each may start, the rest wait.
  const std::vector<Group> groups = {{{"localhost", "LOCALHOST", "localhost.", "LocalHost."}},
                                     {{"127.0.0.1", "127.1", "0x7f.1", "[::ffff:127.0.0.1]", "2130706433", "0177.0.0.1"}}};
  std::vector<std::vector<double>> ids(groups.size());
  for (size_t g = 0; g < groups.size(); ++g)
    for (const char* spelling : groups[g].spellings) ids[g].push_back(Call("http_get", {fresh.Url(spelling, "/rate/1500")}));
  int32_t most = 0, mostThreads = 0;
  PumpAtMost(1500, [&] {
    most = std::max(most, HTTP_RunningWorkers());
    mostThreads = std::max(mostThreads, ClientThreads());
    return true;
  });
  for (size_t g = 0; g < groups.size(); ++g) {
    int32_t started = 0;
    for (double id : ids[g]) started += Element(id) && Element(id)->state.load() != ASYNC_WAIT_GET;
    EXPECT_EQ(started, 1) << groups[g].spellings[0];
  }
  std::printf("most workers %d, most worker threads by the system %d\n", most, mostThreads - before);
  EXPECT_LE(most, kMaxHttpThreads);
  EXPECT_LE(mostThreads - before, kMaxHttpThreads) << "worker threads counted by the system";
  Async_Shutdown();
  g_asyncEvents.clear();
  EXPECT_EQ(HTTP_RunningWorkers(), 0);
  PumpAtMost(2000, [&] { return ClientThreads() > before; });
  EXPECT_LE(ClientThreads(), before) << "every worker thread ended at the game's end";
}

// More new hosts than reserved threads: with every thread held by busy
// downloads (never ended for this), the fifth and sixth new host wait and
// end at their own deadline, counted from when they were made; with the
// reserve held by slow downloads instead, the slowest of those make room
// and both are answered.
TEST_F(HttpReserve, AttackMoreNewHostsThanReservedThreads) {
  for (const bool slowReserve : {false, true}) {
    SCOPED_TRACE(slowReserve ? "slow holders of the reserve" : "busy holders of the reserve");
    TakeConsole();
    HttpLimits l;
    l.busyWindowMs = 300;
    HTTP_SetLimits(l);
    std::vector<std::unique_ptr<TestServer>> busy, fresh;
    FillAllButTheReserve(&busy);
    for (int i = 0; i < 6; ++i) fresh.push_back(std::make_unique<TestServer>());
    for (int i = 0; i < 4; ++i) Call("http_get", {fresh[size_t(i)]->Url(slowReserve ? "/rate/500" : "/rate/4000")});
    ASSERT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads);
    l.deadlineMs = 2500;
    HTTP_SetLimits(l);
    const auto made = std::chrono::steady_clock::now();
    const double fifth = Call("http_get", {fresh[4]->Url("/hello")});
    const double sixth = Call("http_get", {fresh[5]->Url("/hello")});
    ASSERT_NE(Element(fifth), nullptr);
    EXPECT_EQ(Element(fifth)->state.load(), ASYNC_WAIT_GET);
    EXPECT_EQ(Element(sixth)->state.load(), ASYNC_WAIT_GET);
    int32_t most = 0;
    std::map<double, int64_t> tookMs;
    PumpAtMost(10000, [&] {
      most = std::max(most, HTTP_RunningWorkers());
      for (double id : {fifth, sixth})
        if (!tookMs.count(id) && AnswerOf(id))
          tookMs[id] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - made).count();
      return tookMs.size() < 2;
    });
    const std::string console = TakeConsole();
    for (double id : {fifth, sixth}) {
      const AsyncEventRecord* e = AnswerOf(id);
      ASSERT_NE(e, nullptr);
      std::printf("%s: request %d answered after %lld ms, status %s\n", slowReserve ? "slow" : "busy", int(id),
                  static_cast<long long>(tookMs[id]), e->map.at("status").c_str());
      if (slowReserve) {
        EXPECT_EQ(e->map.at("result"), "hello");
        EXPECT_LT(tookMs[id], l.deadlineMs);
      } else {
        EXPECT_EQ(e->map.at("status"), "-1");
        EXPECT_GE(tookMs[id], l.deadlineMs);
      }
    }
    if (!slowReserve) {
      EXPECT_NE(console.find("HttpError:InternetConnect: the request took longer than its deadline"), std::string::npos);
      EXPECT_EQ(console.find("its place went"), std::string::npos) << "a busy download was ended";
    } else {
      EXPECT_NE(console.find("its place went"), std::string::npos);
    }
    EXPECT_LE(most, kMaxHttpThreads);
    HTTP_SetLimits(HttpLimits{});
    Async_Shutdown();
    g_asyncEvents.clear();
  }
}

// One host holding 28 downloads that are slow but well above the least
// rate, and nothing else running: one more request to it. Four threads are
// free, no new host waits for them; does a slow holder lose its place?
TEST_F(HttpReserve, AttackASlowHolderEndedWhileTheReserveIsIdle) {
  TakeConsole();
  HttpLimits l;
  l.busyWindowMs = 300;
  HTTP_SetLimits(l);
  constexpr int32_t kOneHost = kMaxHttpThreads - kReservedHttpThreads;
  std::vector<double> slow;
  for (int i = 0; i < kOneHost; ++i) slow.push_back(Call("http_get", {server.Url("/rate/500?" + std::to_string(i))}));
  PumpAtMost(20000, [] { return HTTP_RunningWorkers() < kOneHost; });
  ASSERT_EQ(HTTP_RunningWorkers(), kOneHost);
  PumpAtMost(500, [] { return true; });
  const double more = Call("http_get", {server.Url("/hello")});
  int32_t most = 0;
  PumpAtMost(5000, [&] {
    most = std::max(most, HTTP_RunningWorkers());
    return AnswerOf(more) == nullptr;
  });
  const AsyncEventRecord* e = AnswerOf(more);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result"), "hello");
  int32_t ended = 0;
  for (double id : slow) ended += AnswerOf(id) != nullptr;
  std::printf("slow holders ended: %d, most threads %d\n", ended, most);
  const std::string console = TakeConsole();
  EXPECT_EQ(ended, 0) << "an honest slow download lost its thread while " << kMaxHttpThreads - most
                      << " threads stood free\n"
                      << console;
  HTTP_SetLimits(HttpLimits{});
  Async_Shutdown();
  g_asyncEvents.clear();
}

// Slow downloads of one host may fill every thread, the reserve included,
// as they can be ended: a request to a new host made then, while the last
// of them are still in their first window, ends one slow holder and is
// answered, and the busy rate's holders are not counted against it.
TEST_F(HttpReserve, SlowHoldersFillTheCapAndOneEndsForANewHost) {
  TakeConsole();
  HttpLimits l;
  l.busyWindowMs = 300;
  HTTP_SetLimits(l);
  std::vector<double> slow;
  for (int i = 0; i < kMaxHttpThreads; ++i) slow.push_back(Call("http_get", {server.Url("/rate/500?" + std::to_string(i))}));
  PumpAtMost(20000, [] { return HTTP_RunningWorkers() < kMaxHttpThreads; });
  ASSERT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads) << "slow holders were kept out of the reserve";
  TestServer fresh;
  const double asked = Call("http_get", {fresh.Url("/hello")});
  ASSERT_NE(Element(asked), nullptr);
  EXPECT_EQ(Element(asked)->state.load(), ASYNC_WAIT_GET) << "the cap is full";
  int32_t most = 0;
  PumpAtMost(5000, [&] {
    most = std::max(most, HTTP_RunningWorkers());
    return AnswerOf(asked) == nullptr;
  });
  const AsyncEventRecord* e = AnswerOf(asked);
  ASSERT_NE(e, nullptr) << "a new host's request waited on slow holders";
  EXPECT_EQ(e->map.at("result"), "hello");
  int32_t ended = 0;
  for (double id : slow) ended += AnswerOf(id) != nullptr;
  EXPECT_EQ(ended, 1) << "one request waited, one slow holder makes room";
  EXPECT_LE(most, kMaxHttpThreads);
  EXPECT_NE(TakeConsole().find("its place went to a waiting request"), std::string::npos);
  HTTP_SetLimits(HttpLimits{});
  Async_Shutdown();
  g_asyncEvents.clear();
}

// Deadlines set by the game for waiting requests: the least (0 is read as
// 1 ms) ends the request at the next step with the deadline's answer and
// frees its queue entry, the one behind it with the greatest deadline is
// started and answered once its host has a place.
TEST_F(HttpReserve, AttackWaitingDeadlinesTinyAndHuge) {
  TakeConsole();
  HttpLimits l;
  l.busyWindowMs = 600000;  // the held ones count as busy throughout
  HTTP_SetLimits(l);
  for (int i = 0; i < 8; ++i) Call("http_get", {server.Url("/slow")});
  l.deadlineMs = 0;
  HTTP_SetLimits(l);
  const double tiny = Call("http_get", {server.Url("/hello")});
  l.deadlineMs = std::numeric_limits<int32_t>::max();
  HTTP_SetLimits(l);
  const double huge = Call("http_get", {server.Url("/hello")});
  ASSERT_NE(Element(tiny), nullptr);
  EXPECT_EQ(Element(tiny)->state.load(), ASYNC_WAIT_GET);
  EXPECT_EQ(Element(huge)->state.load(), ASYNC_WAIT_GET);
  PumpAtMost(300, [&] { return AnswerOf(tiny) == nullptr; });
  ASSERT_NE(AnswerOf(tiny), nullptr) << "a waiting request past its deadline went on waiting";
  EXPECT_EQ(AnswerOf(tiny)->map.at("status"), "-1");
  EXPECT_NE(TakeConsole().find("HttpError:InternetConnect: the request took longer than its deadline"),
            std::string::npos);
  ASSERT_NE(Element(huge), nullptr);
  EXPECT_EQ(Element(huge)->state.load(), ASYNC_WAIT_GET);
  server.Release();
  const AsyncEventRecord* e = Await(huge);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("status"), "0");
  EXPECT_EQ(e->map.at("result"), "hello");
  HTTP_SetLimits(HttpLimits{});
  Async_Shutdown();
  g_asyncEvents.clear();
}

// A waiting request whose deadline has passed, when the game makes another
// request before the next step: the places came free meanwhile. It must
// not be answered as if it had met its deadline.
TEST_F(HttpReserve, AttackARequestPastItsDeadlineIsNotStartedByTheNextOne) {
  TakeConsole();
  HttpLimits l;
  l.busyWindowMs = 600000;
  HTTP_SetLimits(l);
  for (int i = 0; i < 8; ++i) Call("http_get", {server.Url("/slow")});
  l.deadlineMs = 100;
  HTTP_SetLimits(l);
  const double late = Call("http_get", {server.Url("/hello")});
  ASSERT_NE(Element(late), nullptr);
  EXPECT_EQ(Element(late)->state.load(), ASYNC_WAIT_GET);
  HTTP_SetLimits(HttpLimits{});
  server.Release();
  // The holders end; no step runs until the game asks again, past the
  // waiting one's deadline.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  TestServer other;
  Call("http_get", {other.Url("/hello")});
  const AsyncEventRecord* e = Await(late);
  ASSERT_NE(e, nullptr);
  const std::string console = TakeConsole();
  std::printf("late: status %s result '%s'\n%s", e->map.at("status").c_str(), e->map.at("result").c_str(),
              console.c_str());
  EXPECT_EQ(e->map.at("status"), "-1") << "answered after its deadline";
  EXPECT_NE(console.find("the request took longer than its deadline"), std::string::npos);
  Async_Shutdown();
  g_asyncEvents.clear();
}

// The game ending while the reserve is full and requests wait, both to
// hosts holding threads and to new ones: the end is prompt, every waiting
// request goes, and every worker thread ends.
TEST_F(HttpReserve, AttackTheGameEndsWithTheReserveFullAndRequestsWaiting) {
  const int32_t before = ClientThreads();
  std::vector<std::unique_ptr<TestServer>> busy, fresh;
  FillAllButTheReserve(&busy);
  for (int i = 0; i < 8; ++i) fresh.push_back(std::make_unique<TestServer>());
  for (int i = 0; i < 4; ++i) Call("http_get", {fresh[size_t(i)]->Url("/slow")});
  for (int i = 4; i < 8; ++i) Call("http_get", {fresh[size_t(i)]->Url("/hello")});
  for (int i = 0; i < 4; ++i) Call("http_get", {busy[size_t(i)]->Url("/hello")});
  for (int i = 0; i < 4; ++i) Call("http_get", {fresh[size_t(i)]->Url("/hello")});
  ASSERT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads);
  PumpAtMost(300, [] { return true; });
  const auto start = std::chrono::steady_clock::now();
  Async_Shutdown();
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("the end took %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(HTTP_RunningWorkers(), 0);
  EXPECT_EQ(g_AsyncRequestList, nullptr) << "a waiting request outlived the game";
  PumpAtMost(2000, [&] { return ClientThreads() > before; });
  EXPECT_LE(ClientThreads(), before) << "a worker thread outlived the game";
  g_asyncEvents.clear();
  // A new game's requests start again from nothing.
  const AsyncEventRecord* e = Await(Call("http_get", {server.Url("/hello")}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->map.at("result"), "hello");
  Async_Shutdown();
  g_asyncEvents.clear();
}

// Requests to new hosts that their servers send on to other hosts, busy
// ones and new ones, over and over: each reserved thread comes back when
// its request ends, so that after many such requests the reserve is whole
// again and four more new hosts start at once.
TEST_F(HttpReserve, AttackRedirectsDoNotLeakTheReserve) {
  std::vector<std::unique_ptr<TestServer>> busy, fresh;
  FillAllButTheReserve(&busy);
  ASSERT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads - kReservedHttpThreads);
  for (int i = 0; i < 12; ++i) fresh.push_back(std::make_unique<TestServer>());
  std::vector<double> sent;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 4; ++i) {
      // To a busy host (one of its eight places is free), or to another
      // new host that itself sends on to a busy one.
      const std::string to = i % 2 == 0 ? busy[size_t(i)]->Url("/hello")
                                        : fresh[size_t(4 + i)]->Url("/goto/" + busy[size_t(i)]->Url("/hello"));
      sent.push_back(Call("http_get", {fresh[size_t(round * 4 + i) % 4]->Url("/goto/" + to)}));
    }
  int32_t most = 0;
  PumpAtMost(20000, [&] {
    most = std::max(most, HTTP_RunningWorkers());
    return !std::all_of(sent.begin(), sent.end(), [](double id) { return AnswerOf(id) != nullptr; });
  });
  for (double id : sent) {
    const AsyncEventRecord* e = AnswerOf(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map.at("result"), "hello");
  }
  EXPECT_LE(most, kMaxHttpThreads);
  PumpAtMost(500, [] { return HTTP_RunningWorkers() > kMaxHttpThreads - kReservedHttpThreads; });
  EXPECT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads - kReservedHttpThreads) << "a reserved thread was never given back";
  for (int i = 8; i < 12; ++i) {
    const double id = Call("http_get", {fresh[size_t(i)]->Url("/rate/4000")});
    ASSERT_NE(Element(id), nullptr);
    EXPECT_NE(Element(id)->state.load(), ASYNC_WAIT_GET) << "new host " << i << " found the reserve taken";
  }
  EXPECT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads);
  Async_Shutdown();
  g_asyncEvents.clear();
}

}  // namespace
