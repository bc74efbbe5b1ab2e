// Round trips over loopback: a framed message from a client of the table to
// a server of the table and back, each side woken by the per-step poll and
// its events, against the same exchange over two plain sockets. And what a
// server pays when its logged-in clients each announce the largest frame
// and send nothing more (the bytes its clients then hold and the steps that
// read the headers), beside the same clients each sending a small whole
// frame, at 10 and 1000 clients; and one large packet read whole, beside the
// same bytes over plain sockets. And many logged-in clients each sending
// one frame, with and without four clients of one peer holding the whole
// receive allowance with frames they drip (and one more making a quick
// write of a header that announces the largest frame), beside the same bytes read over
// plain socket pairs, at two frame sizes and client counts far apart, the
// clients sending in order and in a shuffled order.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/timer.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "net/network.h"
#include "object/builtin_variables.h"
#include "tests/net/loopback.h"

namespace {

int32_t s_events = 0;
int32_t s_lastId = -1;

void Count(bool) {
  CDS_Map* m = DsMap_Get(g_RunnerVars.asyncLoad);
  if (!m) return;
  RValue key;
  RValue_SetUndefined(&key);
  RValue_SetString(&key, "type");
  const CDS_MapPair* type = m->Find(&key);
  RValue_SetString(&key, "id");
  const CDS_MapPair* id = m->Find(&key);
  RValue_Release(&key);
  if (type && type->value.val == 3) {
    ++s_events;
    s_lastId = int32_t(id->value.val);
  }
}


void WaitEvent(int32_t before) {
  while (s_events == before) Network_Poll();
}

// Two plain loopback sockets connected to each other, and the listener that
// made them.
void PlainPair(int* listener, int* client, int* server) {
  int32_t port = 0;
  *listener = Loopback_Bind(SOCK_STREAM, &port);
  ::listen(*listener, 1);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  *client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  *server = ::accept(*listener, nullptr, nullptr);
}

void BM_EngineRoundTrip(benchmark::State& state) {
  static DummyConsole quiet;
  g_pNetworkConsole = &quiet;
  g_pNetworkPerformEvent = Count;
  const int32_t port = Loopback_FreePort(SOCK_STREAM);
  const int32_t serverId = Network_AllocSocket();
  auto* server = new kwServer(false);
  g_SocketTable[serverId].server = server;
  Server_Open(server, kSocketStream, port, 4, false);
  Server_SetId(server, serverId);
  const int32_t clientId = Network_AllocSocket();
  auto* client = new kwSocket(kSocketStream);
  g_SocketTable[clientId].socket = client;
  client->id = clientId;
  Socket_AllocReceiveBuffer(client, 65536);
  Socket_ConnectAndLogin(client, "127.0.0.1", port);
  kwSocket* accepted = nullptr;
  for (int32_t tries = 0; tries < 1000 && !accepted; ++tries) {
    Network_Poll();
    for (SocketEntry& e : g_SocketTable) {
      if (e.used && e.serverClient && e.socket->loginState == kLoginDone) accepted = e.socket;
    }
  }
  const uint8_t message[32] = {1, 2, 3};
  for (auto _ : state) {
    int32_t before = s_events;
    Socket_SendFramed(client, message, sizeof message);
    WaitEvent(before);
    before = s_events;
    Socket_SendFramed(accepted, message, sizeof message);
    WaitEvent(before);
  }
  state.SetItemsProcessed(state.iterations());
  Network_ShutdownAll();
  DS_FreeAll();
  g_pNetworkPerformEvent = nullptr;
}

void BM_PlainSocketRoundTrip(benchmark::State& state) {
  // Loopback TCP like the engine's, made by hand, with blocking reads.
  int listener, client, server;
  PlainPair(&listener, &client, &server);
  const int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  uint8_t message[44] = {}, in[44];
  for (auto _ : state) {
    ::send(client, message, sizeof message, 0);
    for (size_t got = 0; got < sizeof in;) got += size_t(::recv(server, in + got, sizeof in - got, 0));
    ::send(server, message, sizeof message, 0);
    for (size_t got = 0; got < sizeof in;) got += size_t(::recv(client, in + got, sizeof in - got, 0));
  }
  state.SetItemsProcessed(state.iterations());
  ::close(client);
  ::close(server);
  ::close(listener);
}

// A stream server of the table with `count` plain clients logged in to it.
struct LoggedInClients {
  explicit LoggedInClients(int32_t count) {
    static DummyConsole quiet;
    g_pNetworkConsole = &quiet;
    g_pNetworkPerformEvent = Count;
    const int32_t port = Loopback_FreePort(SOCK_STREAM);
    const int32_t serverId = Network_AllocSocket();
    server = new kwServer(false);
    g_SocketTable[serverId].server = server;
    Server_Open(server, kSocketStream, port, count, false);
    Server_SetId(server, serverId);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    uint8_t answer[16] = {};
    PutU32(answer, kLoginAnswer1);
    PutU32(answer + 4, kLoginAnswer2);
    PutU32(answer + 8, 16);
    for (int32_t i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      char greeting[18];
      size_t got = 0;
      while (got < sizeof greeting) {
        Network_Poll();
        const ssize_t n = ::recv(fd, greeting + got, sizeof greeting - got, MSG_DONTWAIT);
        if (n > 0) got += size_t(n);
      }
      ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
      fds.push_back(fd);
    }
    while (LoggedIn() < count) Network_Poll();
  }
  ~LoggedInClients() {
    for (const int fd : fds) ::close(fd);
    Network_ShutdownAll();
    DS_FreeAll();
    g_pNetworkPerformEvent = nullptr;
  }
  int32_t LoggedIn() const {
    int32_t n = 0;
    for (const kwSocket* c : server->clients->slots) n += c && c->loginState == kLoginDone;
    return n;
  }
  int32_t Announced() const {
    int32_t n = 0;
    for (const kwSocket* c : server->clients->slots) n += c && c->frameExpected == kMaxFramedPacket;
    return n;
  }
  kwServer* server = nullptr;
  std::vector<int> fds;
};

// Every client sends its bytes, then the server steps until it has read
// them all; the steps are timed with the sends. announce: a 12-byte header
// of the largest frame and nothing more; else a whole frame of 4 bytes.
void ServerReads(benchmark::State& state, bool announce) {
  const int32_t count = int32_t(state.range(0));
  uint8_t bytes[16];
  PutU32(bytes, kFrameMagic);
  PutU32(bytes + 4, kFrameHeaderSize);
  PutU32(bytes + 8, announce ? uint32_t(kMaxFramedPacket) - kFrameHeaderSize : 4u);
  PutU32(bytes + 12, 0x21212121);
  const size_t length = announce ? kFrameHeaderSize : sizeof bytes;
  int64_t held = 0, steps = 0;
  auto clients = std::make_unique<LoggedInClients>(count);
  for (auto _ : state) {
    const int32_t eventsBefore = s_events;
    for (const int fd : clients->fds) ::send(fd, bytes, length, MSG_NOSIGNAL);
    for (;;) {
      Network_Poll();
      ++steps;
      if (announce ? clients->Announced() == count : s_events - eventsBefore == count) break;
    }
    state.PauseTiming();
    held = Server_ReceiveHeld(clients->server);
    clients.reset();
    clients = std::make_unique<LoggedInClients>(count);
    state.ResumeTiming();
  }
  state.counters["held_bytes"] = double(held);
  state.counters["held_per_client"] = double(held) / count;
  state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_ServerReadsAnnouncedFrames(benchmark::State& state) { ServerReads(state, true); }
void BM_ServerReadsSmallFrames(benchmark::State& state) { ServerReads(state, false); }

// One step of a server whose clients all hold an unfinished frame, beside
// one whose clients are quiet.
void ServerSteps(benchmark::State& state, bool holding) {
  const int32_t count = int32_t(state.range(0));
  LoggedInClients clients(count);
  if (holding) {
    uint8_t header[12];
    PutU32(header, kFrameMagic);
    PutU32(header + 4, kFrameHeaderSize);
    PutU32(header + 8, uint32_t(kMaxFramedPacket) - kFrameHeaderSize);
    for (const int fd : clients.fds) ::send(fd, header, sizeof header, MSG_NOSIGNAL);
    while (clients.Announced() < count) Network_Poll();
  }
  for (auto _ : state) Network_Poll();
  state.counters["held_bytes"] = double(Server_ReceiveHeld(clients.server));
}

void BM_ServerStepHoldingFrames(benchmark::State& state) { ServerSteps(state, true); }
void BM_ServerStepQuietClients(benchmark::State& state) { ServerSteps(state, false); }

// One logged-in client sends one framed packet of range(0) bytes of payload
// and the server steps until the game has it, beside the same bytes over a
// plain socket pair read without waiting into a buffer of the full size
// made beforehand.
void BM_ServerReadsLargeFrame(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0));
  LoggedInClients clients(1);
  std::vector<uint8_t> frame(size_t(size) + kFrameHeaderSize, 0x5A);
  PutU32(frame.data(), kFrameMagic);
  PutU32(frame.data() + 4, kFrameHeaderSize);
  PutU32(frame.data() + 8, uint32_t(size));
  const int fd = clients.fds[0];
  for (auto _ : state) {
    const int32_t before = s_events;
    std::thread writer([&] {
      for (size_t at = 0; at < frame.size();) {
        const ssize_t n = ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += size_t(n);
      }
    });
    while (s_events == before) Network_Poll();
    writer.join();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(frame.size()));
}

void BM_PlainSocketReadsLargeBlock(benchmark::State& state) {
  const size_t size = size_t(state.range(0)) + kFrameHeaderSize;
  int listener, client, server;
  PlainPair(&listener, &client, &server);
  std::vector<uint8_t> out(size, 0x5A), in(size);
  for (auto _ : state) {
    std::thread writer([&] {
      for (size_t at = 0; at < size;) {
        const ssize_t n = ::send(client, out.data() + at, size - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += size_t(n);
      }
    });
    // Read without waiting, as the engine's step does, so both readers
    // compete with the writer for the processor alike.
    for (size_t got = 0; got < size;) {
      const ssize_t n = ::recv(server, in.data() + got, size - got, MSG_DONTWAIT);
      if (n > 0) got += size_t(n);
      else if (n == 0) break;
    }
    writer.join();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(size));
  ::close(client);
  ::close(server);
  ::close(listener);
}

// The network clock moved by hand, so drippers are slow without waiting.
int64_t s_handNow = 0;
int64_t HandClock() { return s_handNow; }

std::vector<uint8_t> FrameOf(size_t payload, uint8_t fill) {
  std::vector<uint8_t> frame(payload + kFrameHeaderSize, fill);
  PutU32(frame.data(), kFrameMagic);
  PutU32(frame.data() + 4, kFrameHeaderSize);
  PutU32(frame.data() + 8, uint32_t(payload));
  return frame;
}

void SendAll(int fd, const uint8_t* data, size_t size) {
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::send(fd, data + at, size - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += size_t(n);
  }
}

// The order the clients send in: 0..n-1, or shuffled (the same shuffle in
// every run).
std::vector<size_t> SendOrder(size_t n, bool shuffled) {
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(77));
  return order;
}

// range(0) honest clients each send one frame of range(1) bytes; the server
// steps until the game has them all, the network clock moving 16 ms a step.
// range(2) 1: four more clients first fill the whole receive allowance with
// the largest frames, half sent and then dripped (they are made anew,
// untimed, for every iteration); 2: the same, and then one more writes a
// header announcing the largest frame with 4,085 bytes of it in one write.
// range(3): the clients send in a shuffled order. Counters: drippers
// dropped, and honest frames that did not arrive (which must stay 0).
void BM_ServerReadsFramesBesideDrippers(benchmark::State& state) {
  const int32_t honest = int32_t(state.range(0));
  const size_t size = size_t(state.range(1));
  const bool dripping = state.range(2) != 0;
  const bool quickWrite = state.range(2) == 2;
  constexpr int32_t kDrippers = 4;
  g_pNetworkClock = HandClock;
  s_handNow = 1000000000;
  const std::vector<uint8_t> frame = FrameOf(size, 0x5A);
  const std::vector<uint8_t> drip = FrameOf(size_t(kMaxFramedPacket) - kFrameHeaderSize, 0x44);
  const size_t dripHalf = size_t(kMaxFramedPacket) / 2 + 1;
  const std::vector<size_t> order = SendOrder(size_t(honest), state.range(3) != 0);
  int64_t drippersDropped = 0, honestLost = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto clients = std::make_unique<LoggedInClients>(honest + kDrippers + (quickWrite ? 1 : 0));
    std::vector<int> honestFds(clients->fds.begin(), clients->fds.begin() + honest);
    if (dripping) {
      std::vector<std::thread> senders;
      for (int32_t d = 0; d < kDrippers; ++d)
        senders.emplace_back([&, d] { SendAll(clients->fds[size_t(honest + d)], drip.data(), dripHalf); });
      int32_t holding = 0;
      while (holding < kDrippers) {
        Network_Poll();
        holding = 0;
        for (const kwSocket* c : clients->server->clients->slots)
          holding += c && c->frameReceived == int32_t(dripHalf);
      }
      for (std::thread& t : senders) t.join();
      // Two windows of a 1000-byte drip each: above the floor, hours from
      // finishing.
      for (int32_t w = 0; w < 2; ++w) {
        s_handNow += int64_t(kFrameRateWindowMs) * 1000;
        for (int32_t d = 0; d < kDrippers; ++d)
          SendAll(clients->fds[size_t(honest + d)], drip.data() + dripHalf + size_t(w) * 1000, 1000);
        const int32_t want = int32_t(dripHalf) + 1000 * (w + 1);
        for (int32_t i = 0, dripped = 0; dripped < kDrippers && i < 100000; ++i) {
          Network_Poll();
          dripped = 0;
          for (const kwSocket* c : clients->server->clients->slots) dripped += c && c->frameReceived == want;
        }
      }
    }
    if (quickWrite) {
      std::vector<uint8_t> quick = FrameOf(size_t(kMaxFramedPacket) - kFrameHeaderSize, 0x51);
      SendAll(clients->fds.back(), quick.data(), kFrameHeaderSize + 4085);
      for (int32_t i = 0; i < 1000; ++i) Network_Poll();
    }
    const int32_t before = s_events;
    state.ResumeTiming();
    std::thread writer([&] {
      for (const size_t i : order) SendAll(honestFds[i], frame.data(), frame.size());
    });
    // Bounded: an honest client wrongly dropped would never bring its frame.
    const int64_t giveUp = Timer_GetMicroseconds() + 20000000;
    while (s_events - before < honest && Timer_GetMicroseconds() < giveUp) {
      Network_Poll();
      s_handNow += 16000;
    }
    state.PauseTiming();
    for (const int fd : clients->fds) ::shutdown(fd, SHUT_RDWR);
    writer.join();
    const int32_t lost = honest - (s_events - before);
    honestLost += lost;
    drippersDropped += honest + kDrippers + (quickWrite ? 1 : 0) - lost - clients->LoggedIn();
    clients.reset();
    state.ResumeTiming();
  }
  g_pNetworkClock = Timer_GetMicroseconds;
  state.counters["drippers_dropped"] = benchmark::Counter(double(drippersDropped), benchmark::Counter::kAvgIterations);
  state.counters["honest_lost"] = double(honestLost);
  state.SetBytesProcessed(state.iterations() * int64_t(honest) * int64_t(frame.size()));
}

// The same frames over plain socket pairs, each read without waiting into a
// buffer of the full size made beforehand, after a poll of them all.
void BM_PlainSocketsReadBlocks(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  const size_t size = size_t(state.range(1)) + kFrameHeaderSize;
  const size_t n = size_t(count);
  std::vector<int> listeners(n), clients(n), servers(n);
  for (int32_t i = 0; i < count; ++i) PlainPair(&listeners[size_t(i)], &clients[size_t(i)], &servers[size_t(i)]);
  const std::vector<uint8_t> out(size, 0x5A);
  std::vector<std::vector<uint8_t>> in(n, std::vector<uint8_t>(size));
  const std::vector<size_t> order = SendOrder(n, state.range(2) != 0);
  for (auto _ : state) {
    std::thread writer([&] {
      for (const size_t i : order) SendAll(clients[i], out.data(), size);
    });
    // One poll without waiting, then reads of the ready sockets only, as
    // the engine's server does in a step.
    std::vector<size_t> got(n, 0);
    std::vector<pollfd> fds(n);
    for (size_t done = 0; done < n;) {
      for (size_t i = 0; i < n; ++i) fds[i] = pollfd{got[i] < size ? servers[i] : -1, POLLIN, 0};
      if (::poll(fds.data(), nfds_t(n), 0) <= 0) continue;
      for (size_t i = 0; i < n; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const ssize_t r = ::recv(servers[i], in[i].data() + got[i], size - got[i], MSG_DONTWAIT);
        if (r > 0) got[i] += size_t(r);
        done += got[i] == size;
      }
    }
    writer.join();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(count) * int64_t(size));
  for (int32_t i = 0; i < count; ++i) {
    ::close(clients[size_t(i)]);
    ::close(servers[size_t(i)]);
    ::close(listeners[size_t(i)]);
  }
}

}  // namespace

BENCHMARK(BM_ServerReadsLargeFrame)->Arg(64 << 10)->Arg(kMaxFramedPacket - 12)->MinTime(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketReadsLargeBlock)->Arg(64 << 10)->Arg(kMaxFramedPacket - 12)->MinTime(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRoundTrip);
BENCHMARK(BM_PlainSocketRoundTrip);
BENCHMARK(BM_ServerReadsAnnouncedFrames)->Arg(10)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerReadsSmallFrames)->Arg(10)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerStepHoldingFrames)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerStepQuietClients)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
// Honest clients, frame size, drippers present, shuffled order.
BENCHMARK(BM_ServerReadsFramesBesideDrippers)
    ->ArgsProduct({{8}, {4 << 10, 4 << 20}, {0, 1, 2}, {0, 1}})
    ->Args({1000, 4 << 10, 0, 1})
    ->Args({1000, 4 << 10, 1, 1})
    ->Args({1000, 4 << 10, 2, 1})
    ->Args({1000, 64 << 10, 0, 1})
    ->Args({1000, 64 << 10, 1, 1})
    ->Args({1000, 1 << 20, 1, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketsReadBlocks)
    ->ArgsProduct({{8}, {4 << 10, 4 << 20}, {0, 1}})
    ->Args({1000, 4 << 10, 1})
    ->Args({1000, 64 << 10, 1})
    ->Args({1000, 1 << 20, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
