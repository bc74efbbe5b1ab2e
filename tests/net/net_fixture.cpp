/*
 * Implements the networking test fixture. SetUp makes Record the hook for every networking event
 * and points diagnostics at the capturing console. Record copies each event's async_load map into
 * a NetEvent, appends it to the running test's events and then calls onEvent. TearDown shuts
 * networking down, restores the hooks and frees containers and buffers. The helpers open loopback
 * sockets, read while keeping Network_Poll running, and build frame bytes.
 */
#include "tests/net/net_fixture.h"

#include "tests/net/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/timer.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "object/builtin_variables.h"

// Output longer than 4095 characters is cut by vsnprintf before it is appended.
void CaptureConsole::Output(const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text += line;
}

namespace {

// The hook is a plain function, so it reaches the running test through this pointer, which is set
// in SetUp and cleared in TearDown.
NetTest* s_current = nullptr;

// async_load holds the event's map only while the event is raised, so it is read here.
void Record(bool) {
  NetEvent e;
  e.map = g_RunnerVars.asyncLoad;
  CDS_Map* m = DsMap_Get(e.map);
  if (m) {
    m->ForEach([&e](const CDS_MapPair* p) {
      const char* key = RValue_GetString(&p->key);
      if (!key) return;
      // Only the low 24 bits of kind are compared. Strings go to texts, and every other value goes
      // to reals.
      if ((p->value.kind & 0xFFFFFF) == VALUE_STRING) e.texts[key] = RValue_GetString(&p->value);
      else e.reals[key] = p->value.val;
    });
  }
  // For a data event (type 3) the buffer's bytes are copied now, because the tests expect the
  // buffer to be gone once the event ends.
  if (e.Get("type") == 3) {
    IBuffer* b = Buffer_Get(int32_t(e.Get("buffer")));
    if (b) e.payload.assign(reinterpret_cast<const char*>(b->data), size_t(e.Get("size")));
  }
  // onEvent runs after the event is recorded, so a handler that destroys its socket still leaves
  // this event in events.
  s_current->events.push_back(e);
  if (s_current->onEvent) s_current->onEvent(e);
}

}  // namespace

void NetTest::SetUp() {
  BuiltinsTest::SetUp();
  s_current = this;
  g_NetSettings = NetworkSettings{};
  g_pNetworkPerformEvent = Record;
  g_pNetworkConsole = &console;
  g_RunnerVars.asyncLoad = -1;
}

void NetTest::TearDown() {
  Network_ShutdownAll();
  g_pNetworkPerformEvent = nullptr;
  g_pNetworkConsole = nullptr;
  g_pNetworkClock = Timer_GetMicroseconds;
  s_current = nullptr;
  DS_FreeAll();
  Buffer_FreeAll();
  BuiltinsTest::TearDown();
}

// done() is checked before each poll and once after the last one. With the default of 500, it runs
// up to 501 times, with about 1 ms between polls.
bool NetTest::PollUntil(const std::function<bool()>& done, int32_t polls) {
  for (int32_t i = 0; i < polls; ++i) {
    if (done()) return true;
    Network_Poll();
    ::poll(nullptr, 0, 1);
  }
  return done();
}

int32_t NetTest::FreePort(int type) { return Loopback_FreePort(type); }

int NetTest::ConnectRawPeer(int* listener, double* socket) {
  int32_t port = 0;
  *listener = Loopback_Bind(SOCK_STREAM, &port);
  ::listen(*listener, 4);
  *socket = Real("network_create_socket", {Num(0)});
  if (Real("network_connect_raw", {Num(*socket), Str("127.0.0.1"), Num(port)}) != 0) return -1;
  return ::accept(*listener, nullptr, nullptr);
}

int NetTest::ConnectPlain(int32_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string NetTest::ReadSome(int fd, size_t n) {
  std::string out;
  for (int32_t tries = 0; tries < 1000 && out.size() < n; ++tries) {
    pollfd p{fd, POLLIN, 0};
    // On a timeout the game is polled so it can produce what is read. With 1000 tries of 1 ms,
    // this stops after about a second.
    if (::poll(&p, 1, 1) <= 0) {
      Network_Poll();
      continue;
    }
    char buf[4096];
    const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    // A closed peer or an error ends the loop early, and a shorter string is returned.
    if (r <= 0) break;
    out.append(buf, size_t(r));
  }
  return out;
}

void NetTest::WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

std::string NetTest::Frame(const std::string& payload) { return FrameHeader(uint32_t(payload.size())) + payload; }

// The header is magic, header size 12 and payload length. For example, Frame("hello") is 17 bytes.
std::string NetTest::FrameHeader(uint32_t n) {
  uint8_t h[12];
  PutU32(h, kFrameMagic);
  PutU32(h + 4, 12);
  PutU32(h + 8, n);
  return std::string(reinterpret_cast<const char*>(h), 12);
}

std::string NetTest::LoginAnswer() {
  uint8_t a[16] = {};
  PutU32(a, kLoginAnswer1);
  PutU32(a + 4, kLoginAnswer2);
  PutU32(a + 8, 16);
  return std::string(reinterpret_cast<const char*>(a), 16);
}

int32_t NetTest::BufferOf(const std::string& bytes) {
  const int32_t index = Buffer_Create(int32_t(bytes.size()), eBuffer_Fixed, 1);
  std::memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
  return index;
}
