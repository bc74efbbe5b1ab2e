// A socket of the test's own bound to a free port of 127.0.0.1, and a
// server on one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

// The socket (type SOCK_STREAM or SOCK_DGRAM) and its port in *port.
inline int Loopback_Bind(int type, int32_t* port) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// A port nothing listens on now.
inline int32_t Loopback_FreePort(int type) {
  int32_t port = 0;
  ::close(Loopback_Bind(type, &port));
  return port;
}

// A server of the test's own on 127.0.0.1: a thread takes one connection at
// a time, hands the connected socket to `serve` and closes it afterwards.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(int socket)> serve) : serve_(std::move(serve)) {
    fd_ = Loopback_Bind(SOCK_STREAM, &port_);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  int32_t Port() const { return port_; }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      serve_(c);
      ::close(c);
    }
  }

  std::function<void(int)> serve_;
  int fd_ = -1;
  int32_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A listener on 127.0.0.1 whose backlog is full and that never accepts:
// the system drops every later connection's opening, so a connect to it
// waits (for minutes, by the system's own retries) rather than fails.
class FullBacklogListener {
 public:
  FullBacklogListener() {
    fd_ = Loopback_Bind(SOCK_STREAM, &port_);
    ::listen(fd_, 0);
    for (int i = 0; i < 3; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(port_));
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_[i] = c;
    }
  }
  ~FullBacklogListener() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  FullBacklogListener(const FullBacklogListener&) = delete;
  FullBacklogListener& operator=(const FullBacklogListener&) = delete;
  int32_t Port() const { return port_; }
  // Whether a new connect to it is still under way after ms milliseconds
  // (as it should be: the listener takes no more).
  bool HoldsAConnect(int ms) const {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port_));
    const bool pending = ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EINPROGRESS;
    pollfd p{c, POLLOUT, 0};
    const bool held = pending && ::poll(&p, 1, ms) == 0;
    ::close(c);
    return held;
  }

 private:
  int fd_ = -1;
  int32_t port_ = 0;
  int fillers_[3] = {-1, -1, -1};
};
