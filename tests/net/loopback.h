// A socket of the test's own bound to a free port of 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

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
