// The debugger's packets as a test client writes and reads them: words in
// the wire's byte order, requests with their header, a reader taking a
// reply's fields in order, and a blocking client over loopback.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>

#include "net/debugger.h"
#include "net/network.h"

// The words one after another, as the wire carries them.
inline std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) {
    uint8_t b[4];
    PutU32(b, w);
    out.append(reinterpret_cast<const char*>(b), 4);
  }
  return out;
}

// A request: the header {magic, 44, size, command} and the body after it.
inline std::string Request(uint32_t command, const std::string& body = "") {
  return Words({kDebugMagic, 44, uint32_t(16 + body.size()), command}) + body;
}

// The word at byte `at`, or 0xDEADBEEF past the end.
inline uint32_t WordAt(const std::string& p, size_t at) {
  return at + 4 <= p.size() ? GetU32(reinterpret_cast<const uint8_t*>(p.data()) + at) : 0xDEADBEEF;
}

// Reads a reply's fields in order; reading past the end leaves Ok() false.
struct PacketReader {
  explicit PacketReader(std::string bytes) : p(std::move(bytes)) {}
  uint32_t U32() {
    if (at + 4 > p.size()) {
      at = p.size() + 1;
      return 0xDEADBEEF;
    }
    const uint32_t v = GetU32(reinterpret_cast<const uint8_t*>(p.data()) + at);
    at += 4;
    return v;
  }
  uint64_t U64() {
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
  }
  double F64() {
    const uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  float F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // A counted text (its length with the terminator); "<bad>" when the count
  // is zero or runs past the end.
  std::string Text() {
    const uint32_t n = U32();
    if (n == 0 || at + n > p.size()) {
      at = p.size() + 1;
      return "<bad>";
    }
    std::string s = p.substr(at, n - 1);
    at += n;
    return s;
  }
  bool Ok() const { return at <= p.size(); }
  bool End() const { return at == p.size(); }
  std::string p;
  size_t at = 0;
};

// A scripted debugger client: blocking reads with a deadline, so a test
// never hangs on a runner that stops answering.
class DebuggerClient {
 public:
  explicit DebuggerClient(int fd = -1) : fd_(fd) {}
  // Retries until the runner listens (or ten seconds pass).
  bool Connect(const sockaddr_in& a) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return true;
      ::close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The greeting, the login answer and the runner's acceptance, then the
  // run's secret (this process's, the test being the user who started it)
  // and its acceptance.
  bool LogIn() const {
    if (Read(18) != std::string("MV:Kestra-Connect\0", 18)) return false;
    Send(LoginAnswer());
    if (Read(12).size() != 12) return false;
    Send(Request(kDbgUnlock, g_Debug.secret));
    return Read(16) == Words({kDebugMagic, 16, kDbgUnlock, 1});
  }
  static std::string LoginAnswer() {
    uint8_t answer[16] = {};
    PutU32(answer, kLoginAnswer1);
    PutU32(answer + 4, kLoginAnswer2);
    PutU32(answer + 8, 16);
    return std::string(reinterpret_cast<const char*>(answer), 16);
  }
  void Send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t r = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (r <= 0) return;
      done += size_t(r);
    }
  }
  // Up to n bytes: fewer when the runner closes or ten seconds pass.
  std::string Read(size_t n) const {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buf[65536];
      const ssize_t r = ::recv(fd_, buf, std::min(n - out.size(), sizeof buf), 0);
      if (r <= 0) break;
      out.append(buf, size_t(r));
    }
    return out;
  }
  // A request and its whole reply, as its size word gives it.
  std::string Ask(const std::string& request) const {
    Send(request);
    std::string head = Read(8);
    if (head.size() < 8) return head;
    const uint32_t size = WordAt(head, 4);
    return size > 8 ? head + Read(size - 8) : head;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};
