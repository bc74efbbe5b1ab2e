// The engine's sockets over POSIX: creation, binding, connecting with the
// greeting login, framed, raw and datagram sends, and the receive paths
// that turn what arrives into data events.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/console.h"
#include "core/timer.h"
#include "net/name_lookup.h"
#include "net/network.h"
#include "net/send_watch.h"
#include "net/stream_assembly.h"

namespace {

bool s_started = false;

// The copy of a delivered packet stays between packets up to this size.
constexpr int32_t kPacketCopyKeep = 65536;

void* GrowBlock(uint8_t** block, int32_t* capacity, int32_t size) {
  if (size <= *capacity && *block) return *block;
  auto* grown = static_cast<uint8_t*>(std::realloc(*block, size_t(size > 0 ? size : 1)));
  if (!grown) std::abort();
  *block = grown;
  *capacity = size;
  return grown;
}

void CloseOs(int* fd) {
  if (*fd == -1) return;
  ::shutdown(*fd, SHUT_RDWR);
  ::close(*fd);
  *fd = -1;
}

bool SetBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

void FormatAddress(const in_addr& a, char* out, size_t size) {
  const auto* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
  std::snprintf(out, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// The IPv4 address of a host ("localhost" is 127.0.0.1), or false.
bool ResolveAddress(const char* host, sockaddr_in* out) {
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  if (!host) return false;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  if (::inet_pton(AF_INET, host, &out->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  // A name server that never answers holds the game's step only until the
  // runner ends.
  if (Net_LookUpName(host, nullptr, hints, &list, Network_ShouldStop) != 0 || !list) return false;
  out->sin_addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
  ::freeaddrinfo(list);
  return true;
}

// The bytes all sockets hold for the poll (kwSocket::heldIn).
int64_t s_heldBytes = 0;

void DropHeld(kwSocket* s) {
  s_heldBytes -= int64_t(s->heldIn.size() - s->heldInAt);
  std::vector<uint8_t>().swap(s->heldIn);
  s->heldInAt = 0;
}

// Whether two sockets of this process are the two ends of one connection.
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
bool Names(int fd, sockaddr_in* self, sockaddr_in* peer) {
  socklen_t a = sizeof *self, b = sizeof *peer;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(self), &a) == 0 && self->sin_family == AF_INET &&
         ::getpeername(fd, reinterpret_cast<sockaddr*>(peer), &b) == 0 && peer->sin_family == AF_INET;
}

// Where the other end of s's connection is: a socket of the table (*own),
// a connection still waiting for one of this game's servers to accept it
// (both read only by the game's step), or elsewhere.
enum class PeerPlace { kElsewhere, kTableSocket, kServersQueue };
PeerPlace FindOwnPeer(const kwSocket* s, kwSocket** own) {
  *own = nullptr;
  sockaddr_in self{}, peer{};
  if (s->os == -1 || !Names(s->os, &self, &peer)) return PeerPlace::kElsewhere;
  for (const SocketEntry& e : g_SocketTable) {
    kwSocket* c = e.used ? e.socket : nullptr;
    if (!c || c == s || c->dead || c->os == -1) continue;
    sockaddr_in cSelf{}, cPeer{};
    if (Names(c->os, &cSelf, &cPeer) && SameAddress(cSelf, peer) && SameAddress(cPeer, self)) {
      *own = c;
      return PeerPlace::kTableSocket;
    }
  }
  // Not accepted yet: a connection to this machine at a port one of the
  // game's stream servers listens on.
  if (self.sin_addr.s_addr != peer.sin_addr.s_addr) return PeerPlace::kElsewhere;
  for (const SocketEntry& e : g_SocketTable) {
    const kwSocket* l = e.used && e.server && !e.server->dead ? e.server->listening : nullptr;
    if (!l || l->os == -1 || (e.server->kind != kSocketStream && e.server->kind != kSocketStreamVariant)) continue;
    sockaddr_in at{};
    socklen_t len = sizeof at;
    if (::getsockname(l->os, reinterpret_cast<sockaddr*>(&at), &len) != 0 || at.sin_family != AF_INET) continue;
    const bool anyAddress = at.sin_addr.s_addr == htonl(INADDR_ANY);
    if (at.sin_port == peer.sin_port && (anyAddress || at.sin_addr.s_addr == peer.sin_addr.s_addr))
      return PeerPlace::kServersQueue;
  }
  return PeerPlace::kElsewhere;
}

// Takes what the peer's system queue holds into its held bytes, within the
// limit of all of them: the bytes taken.
int64_t TakeForPoll(kwSocket* peer) {
  int64_t took = 0;
  const int64_t most = g_NetSettings.ownPeerHeld;
  while (s_heldBytes < most) {
    int waiting = 0;
    if (::ioctl(peer->os, FIONREAD, &waiting) < 0 || waiting <= 0) break;
    if (peer->heldInAt > 0 && peer->heldInAt == peer->heldIn.size()) {
      peer->heldIn.clear();
      peer->heldInAt = 0;
    }
    const int64_t want = std::min<int64_t>({waiting, most - s_heldBytes, 1 << 20});
    const size_t at = peer->heldIn.size();
    peer->heldIn.resize(at + size_t(want));
    const ssize_t r = ::recv(peer->os, peer->heldIn.data() + at, size_t(want), MSG_DONTWAIT);
    peer->heldIn.resize(at + size_t(r > 0 ? r : 0));
    if (r <= 0) break;
    s_heldBytes += r;
    took += r;
  }
  return took;
}

// Whether the address is where one of this game's stream servers listens
// with its queue of connections full: the step that would accept one is
// the one a blocking connect holds, so a connect to it cannot complete.
bool OwnServerQueueFull(const sockaddr_in& to) {
  for (const SocketEntry& e : g_SocketTable) {
    const kwSocket* l = e.used && e.server && !e.server->dead ? e.server->listening : nullptr;
    if (!l || l->os == -1 || (e.server->kind != kSocketStream && e.server->kind != kSocketStreamVariant)) continue;
    sockaddr_in at{};
    socklen_t len = sizeof at;
    if (::getsockname(l->os, reinterpret_cast<sockaddr*>(&at), &len) != 0 || at.sin_family != AF_INET ||
        at.sin_port != to.sin_port)
      continue;
    // (Bound to every address: any of this machine's reaches it.)
    if (at.sin_addr.s_addr != htonl(INADDR_ANY) && at.sin_addr.s_addr != to.sin_addr.s_addr) continue;
    tcp_info info{};
    socklen_t infoLen = sizeof info;
    // A listening socket reports its queue's length and its limit here.
    if (::getsockopt(l->os, IPPROTO_TCP, TCP_INFO, &info, &infoLen) == 0 && info.tcpi_unacked > info.tcpi_sacked)
      return true;
  }
  return false;
}

int64_t Now() { return Timer_GetMicroseconds(); }

int64_t NowMs() { return Now() / 1000; }

// The longest a wait on the network sleeps before it looks at its limits
// and the runner's end again.
constexpr int kSendSliceMs = 100;

void WriteAnswer(uint8_t out[kLoginAnswerSize]) {
  std::memset(out, 0, kLoginAnswerSize);
  PutU32(out, kLoginAnswer1);
  PutU32(out + 4, kLoginAnswer2);
  PutU32(out + 8, uint32_t(kLoginAnswerSize));
}

bool IsReply(const uint8_t* p) {
  return GetU32(p) == kLoginReply1 && GetU32(p + 4) == kLoginReply2 && GetU32(p + 8) == uint32_t(kLoginReplySize);
}

bool IsGreeting(const uint8_t* p, int32_t n) {
  return n >= kGreetingSize && std::memcmp(p, kGreeting, size_t(kGreetingSize)) == 0;
}

// Receives into the receive buffer from its start, at most n bytes a call:
// the bytes now there.
int32_t ReceiveUpTo(kwSocket* s, int32_t n) {
  if (!s->recvBuffer) return 0;
  int32_t count = 0;
  for (;;) {
    const int32_t waiting = Socket_Available(s);
    if (waiting <= 0) break;
    if (waiting > s->recvSize - count) {
      GrowBlock(&s->recvBuffer, &s->recvSize, s->recvSize + (waiting - (s->recvSize - count)) + 16384);
    }
    int32_t want = n < s->recvSize - count ? n : s->recvSize - count;
    const int32_t r = Socket_Recv(s, s->recvBuffer + count, want, 0);
    if (r <= 0) break;
    count += r;
    if (r == n) break;
  }
  return count;
}

// Waits up to timeoutMs for bytes, serving this process's servers meanwhile
// (so a server of the same game can greet this very connection).
int32_t WaitReceive(kwSocket* s, int32_t timeoutMs, int32_t n) {
  const int64_t start = Now();
  int32_t count = 0;
  for (;;) {
    count = ReceiveUpTo(s, n);
    if (count != 0) break;
    Network_ServiceServers();
    if (Now() - start > int64_t(timeoutMs) * 1000 || Network_ShouldStop()) break;
    pollfd p{s->os, POLLIN, 0};
    ::poll(&p, 1, 1);
  }
  return count;
}

struct OsSource {
  kwSocket* s;
  int32_t Available() { return Socket_Available(s); }
  int32_t Recv(uint8_t* buffer, int32_t length) { return Socket_Recv(s, buffer, length, 0); }
};

}  // namespace

int32_t Network_PacketSizeFromHeader(const uint8_t* h) {
  const uint32_t magic = GetU32(h), headerSize = GetU32(h + 4), size = GetU32(h + 8);
  if (magic == kFrameMagic && headerSize == kFrameHeaderSize) {
    if (size > uint32_t(kMaxFramedPacket) - kFrameHeaderSize) return -1;
    return int32_t(size + kFrameHeaderSize);
  }
  if (magic == kDebugMagic && headerSize == kDebugHeaderSize) {
    if (size < kFrameHeaderSize || size > uint32_t(kMaxFramedPacket)) return -1;
    return int32_t(size);
  }
  return -1;
}

void Network_PacketPayload(const uint8_t* data, int32_t size, const uint8_t** payload, int32_t* payloadSize) {
  *payload = data;
  *payloadSize = size;
  if (size < int32_t(kFrameHeaderSize)) return;
  if (GetU32(data) != kFrameMagic || GetU32(data + 4) != kFrameHeaderSize) return;
  const uint32_t n = GetU32(data + 8);
  if (n > uint32_t(size) - kFrameHeaderSize) return;  // a header that claims more than came
  *payload = data + kFrameHeaderSize;
  *payloadSize = int32_t(n);
}

void Network_Startup() {
  if (s_started) return;
  s_started = true;
  // Writing to a socket whose peer has gone must fail the send, not end the
  // program.
  std::signal(SIGPIPE, SIG_IGN);
}

kwSocket::kwSocket(int32_t kind) : kind(kind) {}

kwSocket::kwSocket(int osSocket, int32_t kind, bool withBuffer) : os(osSocket), kind(kind) {
  if (withBuffer) Socket_AllocReceiveBuffer(this, 4096);
}

kwSocket::~kwSocket() {
  if (reserved > 0) Stream_NoteRoomFreed();
  DropHeld(this);
  std::free(recvBuffer);
  std::free(sendBuffer);
  std::free(packetCopy);
  delete replyBuffer;
  CloseOs(&os);
  CloseOs(&broadcast);
}

void Socket_AllocReceiveBuffer(kwSocket* s, int32_t size) {
  std::free(s->recvBuffer);
  s->recvBuffer = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
  s->recvSize = size;
  s->recvKeep = size;
}

int32_t Socket_SetTimeouts(kwSocket* s, int32_t receiveMs, int32_t sendMs) {
  s->recvTimeout = receiveMs;
  s->sendTimeout = sendMs;
  if (s->os == -1) return -1;
  timeval tv{receiveMs / 1000, (receiveMs % 1000) * 1000};
  int r = ::setsockopt(s->os, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (r == 0) {
    tv = timeval{sendMs / 1000, (sendMs % 1000) * 1000};
    r = ::setsockopt(s->os, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  return r;
}

int32_t Socket_SetHardClose(kwSocket* s) {
  linger l{1, 0};
  const int r = s->os == -1 ? -1 : ::setsockopt(s->os, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  if (r < 0) {
    Network_Console()->Output("Error (0x%08x): Could not set socket option\n", unsigned(errno));
    return -1;
  }
  return 0;
}

int32_t Socket_Create(kwSocket* s) {
  int type;
  if (s->kind == kSocketStream) type = SOCK_STREAM;
  else if (s->kind == kSocketDatagram) type = SOCK_DGRAM;
  else return -1;
  if (s->os == -1) {
    s->os = ::socket(AF_INET, type, type == SOCK_DGRAM ? IPPROTO_UDP : IPPROTO_TCP);
    if (s->os == -1) {
      Network_Console()->Output("Error: Can't create socket\n");
      return -1;
    }
  }
  if (type == SOCK_STREAM) {
    const int one = 1;
    if (::setsockopt(s->os, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0) {
      Network_Console()->Output("Error (0x%8x): Could not set socket option\n", unsigned(errno));
      return -1;
    }
    linger l{s->debugger ? 1 : 0, 0};
    if (::setsockopt(s->os, SOL_SOCKET, SO_LINGER, &l, sizeof l) < 0) {
      Network_Console()->Output("Error (0x%08x): Could not set socket option\n", unsigned(errno));
      return -1;
    }
  }
  if (!SetBlocking(s->os, false)) Network_Console()->Output("Error: Can't put socket into ASYNC mode\n");
  return Socket_SetTimeouts(s, s->recvTimeout, s->sendTimeout);
}

void Socket_Open(kwSocket* s) {
  if (s->os != -1) return;
  if (s->kind == kSocketDatagram) s->os = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  else s->os = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Datagram sockets of the table are read by the poll; they never wait.
  if (s->os != -1 && s->kind == kSocketDatagram) SetBlocking(s->os, false);
}

int32_t Socket_Bind(kwSocket* s, const sockaddr_in* address) {
  int r = ::bind(s->os, reinterpret_cast<const sockaddr*>(address), sizeof *address);
  if (r < 0) {
    Network_Console()->Output("Error (0x%8x): Can't bind port\n", unsigned(errno));
    Network_Console()->Output("Setting SO_REUSEADDR and retrying...");
    const int one = 1;
    ::setsockopt(s->os, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    r = ::bind(s->os, reinterpret_cast<const sockaddr*>(address), sizeof *address);
    if (r < 0) Network_Console()->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", unsigned(errno));
  }
  return r;
}

int32_t Socket_Listen(kwSocket* s, int32_t backlog) {
  const int r = ::listen(s->os, backlog);
  if (r < 0) Network_Console()->Output("Error: Can't listen to socket\n");
  return r;
}

int Socket_Accept(kwSocket* s) {
  const int fd = ::accept(s->os, nullptr, nullptr);
  if (fd >= 0) SetBlocking(fd, false);
  return fd;
}

int32_t Socket_Available(kwSocket* s) {
  if (s->os == -1) return 0;
  const int64_t held = int64_t(s->heldIn.size() - s->heldInAt);
  int n = 0;
  if (::ioctl(s->os, FIONREAD, &n) < 0) n = 0;
  return int32_t(std::min<int64_t>(held + n, INT32_MAX));
}

int32_t Socket_Recv(kwSocket* s, void* buffer, int32_t length, int32_t flags) {
  if (s->os == -1 || length <= 0) return -1;
  if (s->heldInAt < s->heldIn.size()) {
    const size_t n = std::min(size_t(length), s->heldIn.size() - s->heldInAt);
    std::memcpy(buffer, s->heldIn.data() + s->heldInAt, n);
    s->heldInAt += n;
    s_heldBytes -= int64_t(n);
    if (s->heldInAt == s->heldIn.size()) DropHeld(s);
    return int32_t(n);
  }
  return int32_t(::recv(s->os, buffer, size_t(length), flags | s->callFlags | MSG_DONTWAIT));
}

bool Socket_HoldsBytes(const kwSocket* s) { return s->os != -1 && s->heldInAt < s->heldIn.size(); }

int64_t Socket_HeldBytes() { return s_heldBytes; }

int32_t Socket_Send(kwSocket* s, const void* data, int32_t length) {
  if (s->os == -1 || length < 0) return -1;
  const int flags = s->callFlags | MSG_NOSIGNAL;
  if (!s->blockingSends) return int32_t(::send(s->os, data, size_t(length), flags));
  // A blocking socket's send waits for room for at most the socket's send
  // time-out, as the system's own send does, and returns what it sent by
  // then (-1 when nothing); a time-out of 0 sets no limit. Meanwhile its
  // peer must take the bytes at the floor rate over the window, as an
  // unfinished frame must arrive: not for ever, and not past the runner's
  // end. One that falls below it is closed: the stream cannot go on from
  // the middle of what was sent.
  //
  // A peer of this same game is read only by the step this send holds, so
  // it can show no pace: what its system queue holds is taken for its next
  // poll instead (within NetworkSettings::ownPeerHeld), and once nothing
  // more can be taken the send ends at once as a stalled one does.
  const auto* p = static_cast<const uint8_t*>(data);
  const int64_t start = NowMs();
  SendQueueWatch watch(s->os, g_NetSettings.frameRateWindowMs, g_NetSettings.frameFloorBytesPerSecond, start);
  int32_t sent = 0;
  kwSocket* own = nullptr;
  PeerPlace place = PeerPlace::kElsewhere;
  bool looked = false;
  while (sent < length) {
    const ssize_t n = ::send(s->os, p + sent, size_t(length - sent), flags | MSG_DONTWAIT);
    if (n > 0) {
      sent += int32_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return sent > 0 ? sent : -1;
    if (!looked) {
      place = FindOwnPeer(s, &own);
      looked = true;
    }
    const bool stopping = Network_ShouldStop();
    if (own && !stopping && TakeForPoll(own) > 0) continue;
    // (A connection no server of the game has accepted yet cannot be read
    // before the step either.)
    const bool stuck = place == PeerPlace::kServersQueue || (own && s_heldBytes >= g_NetSettings.ownPeerHeld);
    if (stopping || stuck || !watch.KeepsPace(NowMs(), sent)) {
      Network_Console()->Output("ERROR: %s: %s\n",
                                stopping ? "send ended by the runner"
                                : stuck  ? "send too slow (its peer is read by this game's own step)"
                                         : "send too slow",
                                s->peer);
      CloseOs(&s->os);
      return sent;
    }
    int64_t slice = kSendSliceMs;
    if (s->sendTimeout > 0) {
      slice = std::min<int64_t>(slice, start + s->sendTimeout - NowMs());
      if (slice <= 0) {
        errno = EAGAIN;
        return sent > 0 ? sent : -1;
      }
    }
    // The bytes taken from a peer of this game move on at once.
    if (own) slice = std::min<int64_t>(slice, 5);
    pollfd w{s->os, POLLOUT, 0};
    ::poll(&w, 1, int(slice));
  }
  return sent;
}

void Socket_Close(kwSocket* s) { CloseOs(&s->os); }

void Socket_PeerAddress(kwSocket* s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (s->os == -1 || ::getpeername(s->os, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
  std::memset(s->peer, 0, sizeof s->peer);
  FormatAddress(a.sin_addr, s->peer, 16);
  s->otherPort = ntohs(a.sin_port);
}

bool Socket_ResolveText(const char* host, char out[16]) {
  sockaddr_in a;
  std::memset(out, 0, 16);
  if (!ResolveAddress(host, &a)) return false;
  FormatAddress(a.sin_addr, out, 16);
  return true;
}

int32_t Socket_Connect(kwSocket* s, const char* host, int32_t port) {
  sockaddr_in a;
  if (!ResolveAddress(host, &a)) return -1;
  a.sin_port = htons(uint16_t(port));
  std::memset(s->peer, 0, sizeof s->peer);
  FormatAddress(a.sin_addr, s->peer, 16);
  s->port = port;
  if (s->os == -1) s->os = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s->os == -1) return -1;
  s->blockingSends = false;
  const int one = 1;
  ::setsockopt(s->os, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!SetBlocking(s->os, false)) Network_Console()->Output("ioctlsocket failed with error: %ld\n", long(errno));
  s->frameExpected = s->frameReceived = 0;
  DropHeld(s);
  if (s->reserved > 0) Stream_NoteRoomFreed();
  s->reserved = 0;
  Stream_LeaveLine(s);
  if (::connect(s->os, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    Network_Console()->Output("Error (0x%8x): Could not set socket option\n", unsigned(errno));
    CloseOs(&s->os);
    return -1;
  }
  if (g_NetSettings.nonBlocking) {
    s->connecting = true;
    s->connectRefused = false;
    s->connectStart = uint64_t(Now());
    return 0;
  }
  // In slices, so that the runner's end ends the wait too.
  bool ready = false;
  for (const int64_t start = Now(); !ready && !Network_ShouldStop();) {
    const int64_t left = int64_t(g_NetSettings.connectTimeout) - (Now() - start) / 1000;
    if (left <= 0) break;
    if (OwnServerQueueFull(a)) {
      // Not now, nor before the step this connect holds: refused, as a
      // full queue refuses elsewhere.
      pollfd p{s->os, POLLOUT, 0};
      ready = ::poll(&p, 1, 0) == 1;
      break;
    }
    pollfd p{s->os, POLLOUT, 0};
    ready = ::poll(&p, 1, int(std::min<int64_t>(left, kSendSliceMs))) == 1;
  }
  if (!ready) {
    Network_Console()->Output("Socket timeout connecting\n");
    CloseOs(&s->os);
    return -1;
  }
  int error = 0;
  socklen_t len = sizeof error;
  if (::getsockopt(s->os, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
    // Refused or unreachable: a failure, not a connection.
    CloseOs(&s->os);
    return -1;
  }
  SetBlocking(s->os, true);
  s->blockingSends = true;
  return 0;
}

int32_t Socket_ConnectAndLogin(kwSocket* s, const char* host, int32_t port) {
  const int32_t r = Socket_Connect(s, host, port);
  if (r != 0) return r;
  if (g_NetSettings.nonBlocking) {
    s->handshakeWanted = true;
    return 0;
  }
  if (WaitReceive(s, 5000, kGreetingSize) != kGreetingSize || !IsGreeting(s->recvBuffer, kGreetingSize)) {
    CloseOs(&s->os);
    return -1;
  }
  uint8_t answer[kLoginAnswerSize];
  WriteAnswer(answer);
  Socket_Send(s, answer, kLoginAnswerSize);
  if (WaitReceive(s, 5000, kLoginReplySize) < kLoginReplySize || !IsReply(s->recvBuffer)) {
    CloseOs(&s->os);
    return -1;
  }
  Network_Console()->Output("Socket Connected.\n");
  return 0;
}

int32_t Socket_Handshake(kwSocket* s) {
  tagIConsole* c = Network_Console();
  const int64_t now = Now();
  const bool expired = now - int64_t(s->handshakeStart) > int64_t(g_NetSettings.connectTimeout) * 1000;
  auto fail = [s] {
    CloseOs(&s->os);
    return 0;
  };
  switch (s->handshakeStep) {
    case 0:
      s->handshakeStart = uint64_t(now);
      c->Output("handshake start %lld\n", static_cast<long long>(now));
      s->handshakeStep = 1;
      return 1;
    case 1: {
      const int32_t waiting = Socket_Available(s);
      c->Output("handshake wait1 peek %d\n", waiting);
      if (expired && waiting == 0) {
        c->Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(s->handshakeStart),
                  static_cast<long long>(now));
        return fail();
      }
      if (!expired && waiting < kGreetingSize) {
        c->Output("handshake wait1 %d < %d\n", waiting, kGreetingSize);
        return 1;
      }
      if (waiting != kGreetingSize) return fail();
      uint8_t greeting[kGreetingSize];
      const int32_t r = Socket_Recv(s, greeting, kGreetingSize, 0);
      c->Output("handshake wait1 read %d\n", r);
      if (r < kGreetingSize || !IsGreeting(greeting, r)) return fail();
      uint8_t answer[kLoginAnswerSize];
      WriteAnswer(answer);
      Socket_Send(s, answer, kLoginAnswerSize);
      s->handshakeStart = uint64_t(now);
      s->handshakeStep = 3;
      return 1;
    }
    case 3: {
      const int32_t waiting = Socket_Available(s);
      c->Output("handshake wait2 peek %d\n", waiting);
      if (expired && waiting == 0) return fail();
      // The reply followed at once by data: the reply is read alone and the
      // data stays for the receive path.
      if (waiting < kLoginReplySize) return 1;
      uint8_t reply[kLoginReplySize];
      const int32_t r = Socket_Recv(s, reply, kLoginReplySize, 0);
      if (r < kLoginReplySize || !IsReply(reply)) return fail();
      c->Output("Socket Connected.\n");
      return 2;
    }
    default:
      return 1;
  }
}

void Socket_PollConnect(kwSocket* s) {
  if (s->connecting) {
    pollfd p{s->os, POLLOUT, 0};
    int error = -1;
    if (!s->connectRefused && s->os != -1 && ::poll(&p, 1, 0) == 1) {
      socklen_t len = sizeof error;
      if (::getsockopt(s->os, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = -1;
      if (error > 0) s->connectRefused = true;
    }
    if (error == 0) {
      s->connectStart = 0;
      s->connecting = false;
      if (s->handshakeWanted) {
        s->handshakeWanted = false;
        s->handshakeStep = 0;
        s->handshaking = true;
      } else {
        Network_RaiseConnectResultEvent(s->id, true);
        return;
      }
    } else if (uint64_t(Now()) - s->connectStart > uint64_t(g_NetSettings.connectTimeout) * 1000) {
      // A refused connect is reported only when its time-out has passed, as
      // one that never answers is: a game sees one failure path either way.
      s->connecting = false;
      s->connectRefused = false;
      s->handshakeWanted = false;
      CloseOs(&s->os);
      Network_RaiseConnectResultEvent(s->id, false);
      return;
    }
  }
  if (s->handshaking) {
    const int32_t r = Socket_Handshake(s);
    if (r == 0) {
      s->connecting = false;
      s->connectStart = 0;
      CloseOs(&s->os);
      s->handshaking = false;
      Network_RaiseConnectResultEvent(s->id, false);
    } else if (r == 2) {
      s->handshaking = false;
      Network_RaiseConnectResultEvent(s->id, true);
    }
  }
}

int32_t Socket_SendFramed(kwSocket* s, const void* data, int32_t size) {
  if (size < 0 || size > kMaxFramedPacket - int32_t(kFrameHeaderSize)) return -1;
  if (g_NetSettings.debug) {
    Network_Console()->Output("WRI : ");
    Network_DumpBytes(Network_Console(), static_cast<const uint8_t*>(data), size);
  }
  GrowBlock(&s->sendBuffer, &s->sendSize, size + int32_t(kFrameHeaderSize));
  PutU32(s->sendBuffer, kFrameMagic);
  PutU32(s->sendBuffer + 4, kFrameHeaderSize);
  PutU32(s->sendBuffer + 8, uint32_t(size));
  if (size > 0) std::memcpy(s->sendBuffer + kFrameHeaderSize, data, size_t(size));
  return Socket_Send(s, s->sendBuffer, size + int32_t(kFrameHeaderSize));
}

int32_t Socket_SendTo(kwSocket* s, const char* host, int32_t port, const void* data, int32_t length) {
  sockaddr_in a;
  if (!ResolveAddress(host, &a)) return -1;  // an unknown host fails the send
  a.sin_port = htons(uint16_t(port));
  if (s->os == -1) return -2;
  // Never waits: a datagram that finds no room fails, and a stream socket
  // (a blocking one after its connect) sends what fits.
  const ssize_t r = ::sendto(s->os, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (r < 0) return -2;
  return r >= length ? 0 : -3;
}

int32_t Socket_SendDatagram(kwSocket* s, const char* host, int32_t port, const void* data, int32_t size, bool framed) {
  if (size < 0) return -1;
  const int32_t length = size + (framed ? int32_t(kFrameHeaderSize) : 0);
  GrowBlock(&s->sendBuffer, &s->sendSize, length);
  uint8_t* p = s->sendBuffer;
  if (framed) {
    PutU32(p, kFrameMagic);
    PutU32(p + 4, kFrameHeaderSize);
    PutU32(p + 8, uint32_t(size));
    p += kFrameHeaderSize;
  }
  if (size > 0) std::memcpy(p, data, size_t(size));
  const int32_t r = Socket_SendTo(s, host, port, s->sendBuffer, length);
  return r < 0 ? r : length;
}

int32_t Socket_SendBroadcast(kwSocket* s, int32_t port, const void* data, int32_t size) {
  if (s->broadcast == -1) {
    s->broadcast = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s->broadcast == -1) return -1;
    const int one = 1;
    ::setsockopt(s->broadcast, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const ssize_t r = ::sendto(s->broadcast, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (r < 0) return -2;
  return r >= size ? 0 : -3;
}

bool Socket_ReceiveStream(kwSocket* s, kwServer* server) {
  OsSource source{s};
  auto deliver = [s, server](const uint8_t* data, int32_t size) {
    if (server) return Server_HandlePacket(server, s, data, size) && !s->dead;
    Socket_ReceiveFramed(s, size, data);
    return !s->dead;
  };
  // A server's clients share one allowance of receive memory, and the
  // game's own stream sockets another. A frame may take room from slow
  // holders; unframed bytes, delivered at the end of this read anyway, take
  // only what is free.
  auto mayGrow = [s, server](int64_t extra) {
    if (server) return Server_MakeRoom(server, s, extra);
    return Network_MakeClientRoom(s, extra);
  };
  return Stream_Assemble(s, source, deliver, mayGrow);
}

void Socket_ReceiveFramed(kwSocket* s, int32_t size, const uint8_t* data) {
  if (g_NetSettings.debug) {
    Network_Console()->Output("RCV : ");
    Network_DumpBytes(Network_Console(), data, size);
  }
  GrowBlock(&s->packetCopy, &s->packetCopySize, size);
  if (size > 0) std::memcpy(s->packetCopy, data, size_t(size));
  const uint8_t* payload;
  int32_t payloadSize;
  Network_PacketPayload(s->packetCopy, size, &payload, &payloadSize);
  // A buffer cannot be empty: an empty packet reaches nobody.
  if (payloadSize < 1) return;
  const int32_t index = Buffer_Create(payloadSize, eBuffer_Fixed, 1);
  IBuffer* b = Buffer_Get(index);
  if (!b) return;
  std::memcpy(b->data, payload, size_t(payloadSize));
  b->usedSize = payloadSize;
  Network_RaiseDataEvent(s->id, index, payloadSize);
  // The game may have deleted the buffer itself (and its index may be
  // another buffer's now).
  if (Buffer_Get(index) == b && b->inUseCount == 0) Buffer_Free(index);
  // A large packet's copy is not kept for the next one.
  if (s->packetCopySize > kPacketCopyKeep) {
    std::free(s->packetCopy);
    s->packetCopy = nullptr;
    s->packetCopySize = 0;
  }
}

void Socket_ReceiveDatagrams(kwSocket* s) {
  if (s->os == -1 || !s->recvBuffer) return;
  // A bounded number per step, so a flood cannot hold the game.
  for (int32_t n = 0; n < 4096 && !s->dead; ++n) {
    const ssize_t waiting = ::recv(s->os, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (waiting < 0) break;
    if (waiting > s->recvSize) GrowBlock(&s->recvBuffer, &s->recvSize, s->recvSize + 32768);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t r = ::recvfrom(s->os, s->recvBuffer, size_t(s->recvSize), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0) break;
    std::memset(s->peer, 0, sizeof s->peer);
    FormatAddress(from.sin_addr, s->peer, 16);
    s->port = ntohs(from.sin_port);
    const uint8_t* payload = s->recvBuffer;
    if (s->reliable) {
      payload = Network_ReceiveReliable(s->id, s->recvBuffer, int32_t(r), s->peer, s->port);
      if (!payload) continue;
    }
    Socket_ReceiveFramed(s, int32_t(r - (payload - s->recvBuffer)), payload);
  }
}

void Network_DumpBytes(tagIConsole* console, const uint8_t* data, int32_t size) {
  for (int32_t row = 0; row < size; row += 16) {
    char line[160];
    int32_t at = std::snprintf(line, sizeof line, "%08x :: ", unsigned(row));
    const int32_t end = row + 16 < size ? row + 16 : size;
    for (int32_t i = row; i < end; ++i) at += std::snprintf(line + at, sizeof line - size_t(at), " %02x", data[i]);
    at += std::snprintf(line + at, sizeof line - size_t(at), "\t");
    for (int32_t i = row; i < end; ++i) {
      const uint8_t c = data[i];
      const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      at += std::snprintf(line + at, sizeof line - size_t(at), " %c", plain ? char(c) : '.');
    }
    console->Output("%s\n", line);
  }
}
