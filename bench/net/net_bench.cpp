// Round trips over loopback: a framed message from a client of the table to
// a server of the table and back, each side woken by the per-step poll and
// its events, against the same exchange over two plain sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>

#include "core/console.h"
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
  int32_t port = 0;
  const int listener = Loopback_Bind(SOCK_STREAM, &port);
  ::listen(listener, 1);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int server = ::accept(listener, nullptr, nullptr);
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

}  // namespace

BENCHMARK(BM_EngineRoundTrip);
BENCHMARK(BM_PlainSocketRoundTrip);
