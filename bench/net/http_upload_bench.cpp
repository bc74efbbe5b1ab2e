// What an upload costs: a POST of range(0) bytes through the HTTP client,
// from the request to its answer, to a loopback server that reads the body
// as fast as it can (range(1) 0) or at 4 MB a second (range(1) 1, so the
// client waits for room and judges the bytes leaving its queue), beside the
// same bytes sent over a plain blocking socket to the same server in the
// same run. 1 MB and 64 MB.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "async/async_queue.h"
#include "net/http_client.h"
#include "tests/net/loopback.h"

namespace {

// Reads each request's body (paced or not) and answers "ok".
class UploadServer {
 public:
  explicit UploadServer(bool paced) : paced_(paced), server_([this](int c) { Serve(c); }) {}
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }
  int32_t Port() const { return server_.Port(); }

 private:
  void Serve(int c) {
    std::string in;
    char block[65536];
    size_t end;
    ssize_t n;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      if ((n = ::recv(c, block, sizeof block, 0)) <= 0) return;
      in.append(block, size_t(n));
    }
    const size_t cl = in.find("Content-Length: ");
    const size_t want = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
    size_t got = in.size() - end - 4;
    const auto start = std::chrono::steady_clock::now();
    while (got < want) {
      if (paced_) std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(got) / 4));
      if ((n = ::recv(c, block, std::min(sizeof block, want - got), 0)) <= 0) return;
      got += size_t(n);
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  const bool paced_;
  LoopbackServer server_;  // last: its thread serves with the member above
};

int32_t g_answered = 0;
int32_t g_status = 0;
int32_t Answered(HTTP_REQ_CONTEXT* e, void*, int32_t*) {
  ++g_answered;
  g_status = e->httpStatus;
  return 0;
}
void Ignore(int32_t) {}

void BM_HttpUpload(benchmark::State& state) {
  const std::string body(size_t(state.range(0)), 'u');
  UploadServer server(state.range(1) != 0);
  int32_t load = -1, failed = 0;
  for (auto _ : state) {
    const int32_t before = g_answered;
    HTTP_Request(server.Url().c_str(), "POST", "", body.data(), int32_t(body.size()), Answered, nullptr, nullptr);
    while (g_answered == before) {
      Async_HandleEvents(Ignore, &load);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    failed += g_status != 200;
  }
  if (failed) state.SkipWithError("an upload failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
  HTTP_Shutdown();
}

// The baseline: the request and body written by a blocking socket, the
// answer read back.
void BM_PlainSocketUpload(benchmark::State& state) {
  const std::string body(size_t(state.range(0)), 'u');
  UploadServer server(state.range(1) != 0);
  const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n";
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(server.Port()));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const std::string all = head + body;
    for (size_t at = 0; at < all.size();) {
      const ssize_t n = ::send(fd, all.data() + at, all.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += size_t(n);
    }
    char answer[256];
    while (::recv(fd, answer, sizeof answer, 0) > 0) {
    }
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

}  // namespace

BENCHMARK(BM_HttpUpload)->ArgsProduct({{1 << 20, 64 << 20}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainSocketUpload)->ArgsProduct({{1 << 20, 64 << 20}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
