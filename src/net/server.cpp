// Listening servers: stream servers accept clients up to their limit, greet
// them and check their login before the game hears of them; raw servers
// skip the login; datagram servers hand every datagram to the game.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "buffers/buffer.h"
#include "core/console.h"
#include "net/net_internal.h"
#include "net/network.h"

DebuggerNetHooks g_DebuggerNetHooks;

bool ClientSet::Add(kwSocket* s) {
  for (kwSocket*& slot : slots) {
    if (!slot) {
      slot = s;
      ++count;
      return true;
    }
  }
  return false;
}

bool ClientSet::Remove(kwSocket* s) {
  for (kwSocket*& slot : slots) {
    if (slot == s) {
      slot = nullptr;
      --count;
      return true;
    }
  }
  return false;
}

kwServer::kwServer(bool raw) : raw(raw) {
  Network_Startup();
  recvBuffer = static_cast<uint8_t*>(std::calloc(size_t(recvSize), 1));
}

kwServer::~kwServer() {
  Net_DeleteSocket(listening);
  delete clients;
  std::free(recvBuffer);
}

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsStreamKind(int32_t kind) { return kind == kSocketStream || kind == kSocketStreamVariant; }

void LogLastError() { Network_Console()->Output("Error (%d): %s\n", errno, std::strerror(errno)); }

// Turns a client away with the refusal; it is closed and never counted.
void Refuse(kwSocket* client) {
  Socket_PeerAddress(client);
  Network_Console()->Output("Client Refused: %s\n", client->peer);
  if (Socket_Send(client, kRefusal, kRefusalSize) < kRefusalSize) Network_Console()->Output("send error");
  delete client;
}

void Accept(kwServer* server) {
  const int fd = Socket_Accept(server->listening);
  if (fd < 0) {
    LogLastError();
    return;
  }
  auto* client = new kwSocket(fd, server->kind, true);
  if (server->clientCount >= server->clientLimit) {
    Refuse(client);
    return;
  }
  int32_t slot = -1;
  if (server->listening->debugger) {
    client->debugger = true;
  } else {
    slot = Network_AllocSocket();
    if (slot < 0) {
      Refuse(client);
      return;
    }
    g_SocketTable[slot].serverClient = true;
    g_SocketTable[slot].socket = client;
  }
  ++server->clientCount;
  server->clients->Add(client);
  Socket_PeerAddress(client);
  Network_Console()->Output("Client(%d) Connected: %s\n", slot, client->peer);
  client->port = server->listening->port;
  if (!server->raw) {
    client->loginState = kLoginGreeted;
    client->greetedAt = NowMs();
    if (Socket_Send(client, kGreeting, kGreetingSize) < kGreetingSize) {
      Server_RemoveClient(server, client);
      Network_Console()->Output("send error");
    }
  }
  if (client->debugger) client->replyBuffer = new Buffer_Standard(server->replyBufferSize, eBuffer_Grow, 1);
  if (slot >= 0) client->id = slot;
  if (server->raw) {
    client->loginState = kLoginDone;
    Network_RaiseConnectEvent(server->id, client->id, client->port, client->otherPort, client->peer, true);
  }
}

// The peer of a client has closed its connection.
void Disconnect(kwServer* server, kwSocket* client) {
  Network_Console()->Output("Client(%d) Disconnected: %s\n", client->id, client->peer);
  char peer[64];
  std::memcpy(peer, client->peer, sizeof peer);
  const int32_t port = client->port, otherPort = client->otherPort;
  const bool loggedIn = client->loginState == kLoginDone;
  if (client->debugger && g_DebuggerNetHooks.disconnected) g_DebuggerNetHooks.disconnected(client);
  Server_RemoveClient(server, client);
  Socket_Close(client);
  client->loginState = kLoginClosed;
  if (client->debugger) {
    Net_DeleteSocket(client);
    return;
  }
  const int32_t slot = Network_FreeSocketOf(client);
  if (loggedIn) Network_RaiseConnectEvent(server->id, slot, port, otherPort, peer, false);
}

// Whether a client is still short of what it must give: the login's
// answer, and for the debugger's one client the run's secret too.
bool AwaitingLogin(const kwSocket* s) {
  return s->loginState == kLoginGreeted || (s->debugger && s->loginState == kLoginDone && !s->admitted);
}

// Clients that never answer the greeting (or, at the debugger's port, never
// give the secret) would hold their slots for ever.
void DropSilentClients(kwServer* server) {
  const int64_t now = NowMs();
  kwSocket* silent[kMaxSockets];
  int32_t count = 0;
  for (kwSocket* s : server->clients->slots)
    if (s && s != server->listening && AwaitingLogin(s) && now - s->greetedAt > g_NetSettings.loginTimeout)
      silent[count++] = s;
  for (int32_t i = 0; i < count; ++i) {
    kwSocket* client = silent[i];
    Network_Console()->Output("ERROR: login timed out: %s\n", client->peer);
    Server_RemoveClient(server, client);
    if (client->debugger) Net_DeleteSocket(client);
    else Network_FreeSocketOf(client);
  }
}

bool HasClient(const kwServer* server, const kwSocket* s) {
  for (const kwSocket* c : server->clients->slots)
    if (c == s) return true;
  return false;
}

// A client whose frame stopped arriving, or comes slower than the floor
// rate, would hold its bytes (and its share of the server's receive
// memory) for ever; one whose frame gave its room to a faster client has
// lost its frame. Both leave as if they had closed.
void DropSlowFrames(kwServer* server) {
  const int64_t now = g_pNetworkClock();
  kwSocket* slow[kMaxSockets];
  bool gaveWay[kMaxSockets];
  int32_t count = 0;
  for (kwSocket* s : server->clients->slots) {
    if (!s || s == server->listening || s->dead) continue;
    if (s->givenWay || Stream_FrameTooSlow(s, now)) {
      gaveWay[count] = s->givenWay;
      slow[count++] = s;
    }
  }
  for (int32_t i = 0; i < count && !server->dead; ++i) {
    // An earlier client's disconnect event may have dropped this one.
    if (slow[i]->dead || !HasClient(server, slow[i])) continue;
    if (gaveWay[i]) Network_Console()->Output("ERROR: slow frame dropped to make room: %s\n", slow[i]->peer);
    else Network_Console()->Output("ERROR: frame too slow: %s\n", slow[i]->peer);
    Disconnect(server, slow[i]);
  }
}

void GiveWay(kwSocket* s, void*) { s->givenWay = true; }

// Reads every ready client once.
void ReadReady(kwServer* server) {
  // A copy of the set, so events that change the set do not disturb the
  // walk.
  kwSocket* ready[kMaxSockets];
  pollfd fds[kMaxSockets];
  int32_t n = 0;
  for (kwSocket* s : server->clients->slots) {
    if (!s || s->os == -1) continue;
    ready[n] = s;
    fds[n] = pollfd{s->os, POLLIN, 0};
    ++n;
  }
  int r = ::poll(fds, nfds_t(n), 0);
  if (r < 0) LogLastError();
  // Bytes a blocking send of this game held for the poll are ready too.
  for (int32_t k = 0; k < n; ++k) {
    if (!Socket_HoldsBytes(ready[k])) continue;
    if (r < 0) r = 0;
    if (!fds[k].revents) ++r;
    fds[k].revents |= POLLIN;
  }
  if (r <= 0) return;
  for (int32_t k = 0; k < n && !server->dead; ++k) {
    if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    kwSocket* s = ready[k];
    if (s == server->listening) {
      Accept(server);
      continue;
    }
    if (!HasClient(server, s) || s->dead || s->givenWay) continue;
    const bool read = Socket_ReceiveStream(s, server);
    if (s->dead || server->dead) continue;
    // Nothing read from a ready socket: its peer has closed, unless its
    // frame is waiting for room.
    if (!read && !s->awaitingRoom && HasClient(server, s)) Disconnect(server, s);
  }
}

void Process(kwServer* server) {
  ReadReady(server);
  // Judged after reading, so bytes that came while the game did not poll
  // (a long step, a paused game) count for their client.
  if (!server->raw && !server->dead) DropSilentClients(server);
  if (!server->dead) DropSlowFrames(server);
}

void ProcessDatagrams(kwServer* server) {
  kwSocket* s = server->listening;
  pollfd p{s->os, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  for (int32_t n = 0; n < 4096 && !server->dead; ++n) {
    const ssize_t waiting = ::recv(s->os, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (waiting < 0) break;
    if (waiting > server->recvSize) {
      auto* grown = static_cast<uint8_t*>(std::realloc(server->recvBuffer, size_t(server->recvSize + 32768)));
      if (!grown) std::abort();
      server->recvBuffer = grown;
      server->recvSize += 32768;
    }
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t r = ::recvfrom(s->os, server->recvBuffer, size_t(server->recvSize), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0) break;
    std::memset(s->peer, 0, sizeof s->peer);
    ::inet_ntop(AF_INET, &from.sin_addr, s->peer, 16);
    s->port = s->otherPort = ntohs(from.sin_port);
    Server_HandlePacket(server, s, server->recvBuffer, int32_t(r));
  }
}

}  // namespace

int32_t Server_Open(kwServer* server, int32_t kind, int32_t port, int32_t clientLimit, bool debugger) {
  server->clientLimit = clientLimit;
  server->kind = kind;
  if (kind != 0 && kind != 1 && kind != 3 && kind != 4) return -1;
  auto* s = new kwSocket(kind);
  s->debugger = debugger;
  Socket_Create(s);
  if (s->os == -1) {
    Network_Console()->Output("Error: Can't open main server socket\n");
    delete s;
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The debugger's server answers this machine only.
  a.sin_addr.s_addr = htonl(debugger ? INADDR_LOOPBACK : INADDR_ANY);
  a.sin_port = htons(uint16_t(port));
  int32_t r = Socket_Bind(s, &a);
  if (r < 0) {
    Network_Console()->Output("cannot bind port");
    delete s;
    return r;
  }
  if (IsStreamKind(kind)) {
    r = Socket_Listen(s, 5);
    if (r < 0) {
      Network_Console()->Output("cannot listen on selected port");
      delete s;
      return r;
    }
  } else {
    s->replyBuffer = new Buffer_Standard(server->replyBufferSize, eBuffer_Grow, 1);
  }
  server->listening = s;
  s->port = port;
  server->clients = new ClientSet();
  server->clients->Add(s);
  return 0;
}

void Server_SetId(kwServer* server, int32_t id) {
  server->id = id;
  if (server->listening) server->listening->id = id;
}

void Server_Service(kwServer* server) {
  if (!server->listening || server->dead) return;
  Net_PollScope scope;
  if (IsStreamKind(server->kind)) Process(server);
  else ProcessDatagrams(server);
}

bool Server_MakeRoom(kwServer* server, kwSocket* asker, int64_t extra) {
  if (!server->clients) return false;
  // The debugger's server keeps its own (it has one client, of this
  // machine); the game's servers share one allowance, so a game with many
  // servers holds no more than a game with one.
  if (server->listening && server->listening->debugger)
    return Stream_MakeRoom(server->clients->slots, kMaxSockets, asker, extra, g_NetSettings.serverReceiveHeld,
                           GiveWay, nullptr);
  kwSocket* pool[kMaxSockets];
  const int32_t n = Server_ClientPool(pool);
  return Stream_MakeRoom(pool, n, asker, extra, g_NetSettings.serverReceiveHeld, GiveWay, nullptr);
}

int32_t Server_ClientPool(kwSocket** pool) {
  int32_t n = 0;
  for (const SocketEntry& e : g_SocketTable)
    if (e.used && e.serverClient && e.socket && !e.socket->dead) pool[n++] = e.socket;
  return n;
}

int64_t Server_ReceiveHeld(const kwServer* server) {
  if (!server->clients) return 0;
  int64_t held = 0;
  for (const kwSocket* s : server->clients->slots)
    if (s) held += s->recvSize;
  return held;
}

bool Server_RemoveClient(kwServer* server, kwSocket* client) {
  if (!server->clients || !server->clients->Remove(client)) return false;
  --server->clientCount;
  if (client->reserved > 0) Stream_NoteRoomFreed();
  return true;
}

bool Server_HandlePacket(kwServer* server, kwSocket* client, const uint8_t* data, int32_t size) {
  const bool datagram = server->kind == kSocketDatagram || server->kind == kSocketDatagramVariant;
  if (!datagram && client->loginState == kLoginGreeted) {
    if (size >= kLoginReplySize && GetU32(data) == kLoginAnswer1 && GetU32(data + 4) == kLoginAnswer2 &&
        GetU32(data + 8) == uint32_t(kLoginAnswerSize)) {
      uint8_t reply[kLoginReplySize];
      PutU32(reply, kLoginReply1);
      PutU32(reply + 4, kLoginReply2);
      PutU32(reply + 8, uint32_t(kLoginReplySize));
      Socket_Send(client, reply, kLoginReplySize);
      client->loginState = kLoginDone;
      if (client->debugger) {
        if (g_DebuggerNetHooks.connected) g_DebuggerNetHooks.connected(client);
      } else {
        Network_RaiseConnectEvent(server->id, client->id, client->port, client->otherPort, client->peer, true);
      }
      return !client->dead;
    }
    Network_Console()->Output("ERROR: login failed\n");
    Server_RemoveClient(server, client);
    if (client->debugger) Net_DeleteSocket(client);
    else Network_FreeSocketOf(client);
    return false;
  }
  if (client->loginState == kLoginDone || datagram) {
    if (client->debugger && g_DebuggerNetHooks.packet && size >= 8 && GetU32(data) == kDebugMagic &&
        GetU32(data + 4) == kDebugHeaderSize) {
      if (client->replyBuffer) client->replyBuffer->Seek(eBuffer_SeekStart, 0);
      g_DebuggerNetHooks.packet(client, data, size);
    } else {
      Socket_ReceiveFramed(client, size, data);
    }
  }
  return !client->dead;
}
