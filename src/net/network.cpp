// The socket table that scripts name sockets and servers by, the network_*
// built-ins, the per-step poll and the networking events it raises.
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/builtin_table.h"
#include "core/console.h"
#include "core/error.h"
#include "core/threads.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "net/net_internal.h"
#include "net/network.h"
#include "net/stream_assembly.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"

// Each script id is an index into this table. An entry holds a socket, or for a server only the
// server itself. serverClient marks a socket that a server also tracks among its clients.
SocketEntry g_SocketTable[kMaxSockets];
NetworkSettings g_NetSettings;
void (*g_pNetworkPerformEvent)(bool filtered) = nullptr;
bool (*g_pNetworkShouldStop)() = nullptr;
// True on the workers' stop, or when an installed hook says so. With no hook, only the workers'
// stop ends network waits.
bool Network_ShouldStop() { return Workers_StopRequested() || (g_pNetworkShouldStop && g_pNetworkShouldStop()); }
tagIConsole* g_pNetworkConsole = nullptr;

// Falls back to the error console, then to a static DummyConsole, so callers never get null and
// need no check.
tagIConsole* Network_Console() {
  if (g_pNetworkConsole) return g_pNetworkConsole;
  if (err_csol) return err_csol;
  static DummyConsole quiet;
  return &quiet;
}

// ---- safe deletion during the poll ----

namespace {

// The nesting depth of Net_PollScope. While it is above zero, deletions are deferred into the two
// lists below instead of freeing at once.
int32_t s_pollDepth = 0;
std::vector<kwSocket*> s_deadSockets;
std::vector<kwServer*> s_deadServers;

}  // namespace

// Scopes nest: Network_Poll's scope may be open while Server_Service opens another, and only the
// count matters.
Net_PollScope::Net_PollScope() { ++s_pollDepth; }

Net_PollScope::~Net_PollScope() {
  // Only the outermost scope frees. Swapping into locals empties the global lists before any
  // destructor runs, so the loops never walk a vector that a destructor might change.
  if (--s_pollDepth > 0) return;
  // Servers first: a server's destructor hands its listening socket here.
  std::vector<kwServer*> servers;
  servers.swap(s_deadServers);
  for (kwServer* s : servers) delete s;
  std::vector<kwSocket*> sockets;
  sockets.swap(s_deadSockets);
  for (kwSocket* s : sockets) delete s;
}

// Outside a poll the socket is freed at once. Inside one, it is closed now so no further I/O
// happens on it, and marked dead so Network_SocketAlive and the poll skip it. It is queued once
// only: a second delete in the same poll just closes again and returns, avoiding a double free.
void Net_DeleteSocket(kwSocket* s) {
  if (!s) return;
  if (s_pollDepth == 0) {
    delete s;
    return;
  }
  Socket_Close(s);
  if (s->dead) return;
  s->dead = true;
  s_deadSockets.push_back(s);
}

void Net_DeleteServer(kwServer* server) {
  if (!server) return;
  if (s_pollDepth == 0) {
    delete server;
    return;
  }
  // Closing the listening socket at once stops new accepts for the rest of the poll, even though
  // the server object outlives it.
  if (server->listening) Socket_Close(server->listening);
  if (server->dead) return;
  server->dead = true;
  s_deadServers.push_back(server);
}

// ---- the table ----

int32_t Network_AllocSocket() {
  // Hands out the lowest free id. The entry is reset to defaults before it is marked used, so
  // nothing from a former occupant survives. Returns -1 when all kMaxSockets slots are taken.
  for (int32_t i = 0; i < kMaxSockets; ++i) {
    SocketEntry& e = g_SocketTable[i];
    if (e.used) continue;
    e = SocketEntry{};
    e.used = true;
    return i;
  }
  return -1;
}

// Frees the first used entry holding this socket, together with any server that entry has. The
// entry is cleared before the deletes, so the table never points at a freed object. Returns the
// freed id, or -1 if no entry held the socket.
int32_t Network_FreeSocketOf(kwSocket* s) {
  for (int32_t i = 0; i < kMaxSockets; ++i) {
    SocketEntry& e = g_SocketTable[i];
    if (!e.used || e.socket != s) continue;
    kwServer* server = e.server;
    e = SocketEntry{};
    Net_DeleteSocket(s);
    Net_DeleteServer(server);
    return i;
  }
  return -1;
}

// Alive means not dead and held by a used entry, either directly or as a server's listening
// socket. A socket outside the table counts as alive only when its debugger flag is set.
bool Network_SocketAlive(const kwSocket* s) {
  if (!s || s->dead) return false;
  for (const SocketEntry& e : g_SocketTable) {
    if (e.used && (e.socket == s || (e.server && e.server->listening == s))) return true;
  }
  return s->debugger;
}

void Network_Destroy(int32_t id) {
  // Out-of-range and unused ids are ignored, so destroying the same id twice is harmless. The
  // entry is cleared first, so code that runs during the deletes below finds the slot free.
  if (id < 0 || id >= kMaxSockets || !g_SocketTable[id].used) return;
  SocketEntry& e = g_SocketTable[id];
  kwServer* server = e.server;
  kwSocket* socket = e.socket;
  e = SocketEntry{};
  if (server) {
    // Its clients stay in their entries as sockets of their own.
    for (SocketEntry& c : g_SocketTable) {
      // The flag is cleared only where Server_RemoveClient reports a removal, so clients of other
      // servers keep theirs.
      if (c.used && c.serverClient && c.socket && Server_RemoveClient(server, c.socket)) c.serverClient = false;
    }
    Net_DeleteServer(server);
  }
  if (socket) {
    // No server's client set may keep a pointer to a socket about to be freed, so it is removed
    // from every server, not only one.
    for (SocketEntry& s : g_SocketTable) {
      if (s.used && s.server) Server_RemoveClient(s.server, socket);
    }
    Socket_Close(socket);
    // Closed before deletion. Under a poll the object lives on until the scope ends, and this
    // state shows it is finished.
    socket->loginState = kLoginClosed;
    Net_DeleteSocket(socket);
  }
}

void Network_ServiceServers() {
  // Events raised while servicing may destroy entries; the scope defers those frees until the
  // whole table has been walked.
  Net_PollScope scope;
  for (SocketEntry& e : g_SocketTable) {
    if (e.used && e.server) Server_Service(e.server);
  }
}

namespace {

// The game's own stream sockets: the ones that share clientReceiveHeld. Server clients are
// excluded because they draw on the servers' allowance, and dead or non-stream sockets are
// excluded too.
bool IsOwnStream(const SocketEntry& e) {
  return e.used && e.socket && !e.serverClient && !e.socket->dead &&
         (e.socket->kind == kSocketStream || e.socket->kind == kSocketStreamVariant);
}

// A socket of the game whose frame is given up: the stream cannot go on
// from the middle of a frame, so it is closed, as if its peer had gone.
void GiveUpFrame(kwSocket* s, const char* why) {
  // Logs the reason with the peer, closes the socket, then drops the partial frame, so no stray
  // bytes are left to be misread as a new header.
  Network_Console()->Output("ERROR: %s: %s\n", why, s->peer);
  Socket_Close(s);
  net_detail::DropFrame(s);
}

// Adapter with the callback shape Stream_MakeRoom expects; the context pointer is unused.
void GiveWay(kwSocket* s, void*) { GiveUpFrame(s, "slow frame dropped to make room"); }

}  // namespace

bool Network_MakeClientRoom(kwSocket* asker, int64_t extra) {
  // The pool never holds more than kMaxSockets sockets, so this array is always large enough.
  kwSocket* pool[kMaxSockets];
  int32_t n = 0;
  for (const SocketEntry& e : g_SocketTable)
    if (IsOwnStream(e)) pool[n++] = e.socket;
  return Stream_MakeRoom(pool, n, asker, extra, g_NetSettings.clientReceiveHeld, GiveWay, nullptr);
}

void Network_Poll() {
  {
    // The scope covers only the walk. Network_ReliableTick runs after it closes, once deferred
    // deletions made during the walk have been freed.
    Net_PollScope scope;
    const int64_t now = g_pNetworkClock();
    for (int32_t i = 0; i < kMaxSockets; ++i) {
      SocketEntry& e = g_SocketTable[i];
      if (!e.used) continue;
      // A pending connect is advanced before any reading, so a connect that finishes now is not
      // read this step: the connecting check below still holds until the state changes.
      if (e.socket) Socket_PollConnect(e.socket);
      // Server entries are serviced by their server, which reads its own clients; the entry's own
      // reading is skipped.
      if (e.server) {
        Server_Service(e.server);
        continue;
      }
      kwSocket* s = e.socket;
      // e.used is checked again because the connect poll or the service can raise events that run
      // game code, and that code may destroy this entry. Sockets still connecting or handshaking
      // are not read yet, and server clients are read by their server.
      if (!e.used || !s || s->dead || !s->recvBuffer || e.serverClient || s->connecting || s->handshaking) continue;
      switch (s->kind) {
        case kSocketStream:
        case kSocketStreamVariant:
          // Judged after reading, so bytes that came while the game did
          // not poll count.
          if (s->os != -1) Socket_ReceiveStream(s, nullptr);
          // Checked again after the read, which may have closed the socket or raised data events
          // that destroyed it.
          if (s->os != -1 && !s->dead && Stream_FrameTooSlow(s, now)) GiveUpFrame(s, "frame too slow");
          break;
        case kSocketDatagram:
        case kSocketDatagramVariant:
          Socket_ReceiveDatagrams(s);
          break;
        default:
          break;
      }
    }
  }
  Network_ReliableTick();
}

void Network_ShutdownAll() {
  // Destroys every slot; unused ids are skipped by Network_Destroy itself.
  for (int32_t i = 0; i < kMaxSockets; ++i) Network_Destroy(i);
  Network_ReliableReset();
}

// ---- events ----

namespace {

// The one map every networking event uses: made once, emptied before each
// event. A game that destroyed it gets a new one; when every container is
// destroyed the index is forgotten, so the next event makes a new map.
uint64_t s_eventMapSerial = 0;

// Registered as a free-all listener: once every container is gone, the stored index and serial are
// cleared, so the next event builds a fresh map.
void ForgetEventMap() {
  g_NetSettings.eventMap = -1;
  s_eventMapSerial = 0;
}

CDS_Map* EventMap() {
  // All map access below happens under the containers' mutex.
  DsMutexHold hold;
  CDS_Map* m = g_NetSettings.eventMap >= 0 ? DsMap_Get(g_NetSettings.eventMap) : nullptr;
  // A map the game made at the same index after ours was destroyed is the
  // game's, not ours, even when the allocator gave it our old map's address.
  if (m && m->Serial() == s_eventMapSerial) {
    m->Clear();
    return m;
  }
  // Runs only when a new map is made; afterwards the serial ties the index to this exact map.
  DS_AddFreeAllListener(ForgetEventMap);
  const int32_t id = DsMap_NewIndex();
  m = new CDS_Map(8);
  // The new map is placed directly at the index it reserved, then its serial is recorded for the
  // check above.
  g_DsMaps.entries[id] = m;
  g_NetSettings.eventMap = id;
  s_eventMapSerial = m->Serial();
  return m;
}

void AddReal(CDS_Map* m, const char* key, double value) {
  DsMutexHold hold;
  // A number is stored with null text; AddText below stores 0 with text, and null text becomes an
  // empty string.
  m->AddText(key, value, nullptr);
}

void AddText(CDS_Map* m, const char* key, const char* text) {
  DsMutexHold hold;
  m->AddText(key, 0, text ? text : "");
}

void Perform(bool filtered) {
  // Event code can find the map through asyncLoad only during the dispatch; it is reset to -1
  // afterwards.
  g_RunnerVars.asyncLoad = g_NetSettings.eventMap;
  if (g_pNetworkPerformEvent) g_pNetworkPerformEvent(filtered);
  g_RunnerVars.asyncLoad = -1;
}

// The socket whose address an event of the id reports.
const kwSocket* AddressOf(int32_t id) {
  // Unused or out-of-range ids yield null, which the data and connect-result events turn into an
  // empty ip and port 0.
  if (id < 0 || id >= kMaxSockets || !g_SocketTable[id].used) return nullptr;
  const SocketEntry& e = g_SocketTable[id];
  if (e.server) return e.server->listening;
  return e.socket;
}

}  // namespace

void Network_RaiseConnectEvent(int32_t server, int32_t socket, int32_t port, int32_t otherPort, const char* ip,
                               bool connect) {
  CDS_Map* m = EventMap();
  // Type 1 is a connect and type 2 a disconnect; these events pass through the room-change filter.
  AddReal(m, "type", connect ? 1 : 2);
  AddReal(m, "id", server);
  AddReal(m, "socket", socket);
  AddReal(m, "port", port);
  AddReal(m, "other_port", otherPort);
  AddText(m, "ip", ip);
  Perform(true);
}

void Network_RaiseDataEvent(int32_t socket, int32_t buffer, int32_t size) {
  CDS_Map* m = EventMap();
  // Data events use type 3 and are dispatched unfiltered, unlike the connect events.
  AddReal(m, "type", 3);
  AddReal(m, "id", socket);
  AddReal(m, "buffer", buffer);
  AddReal(m, "size", size);
  const kwSocket* s = AddressOf(socket);
  AddText(m, "ip", s ? s->peer : "");
  AddReal(m, "port", s ? s->port : 0);
  Perform(false);
}

void Network_RaiseConnectResultEvent(int32_t socket, bool succeeded) {
  CDS_Map* m = EventMap();
  // Both socket and id carry the same id here.
  AddReal(m, "type", 4);
  AddReal(m, "socket", socket);
  AddReal(m, "id", socket);
  AddReal(m, "succeeded", succeeded ? 1 : 0);
  const kwSocket* s = AddressOf(socket);
  AddText(m, "ip", s ? s->peer : "");
  AddReal(m, "port", s ? s->port : 0);
  Perform(true);
}

// ---- the built-ins ----

namespace {

bool EnoughArguments(int32_t argc, int32_t wanted, const char* name) {
  // Only too few arguments is an error; extra arguments are accepted.
  if (argc >= wanted) return true;
  char text[128];
  std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name);
  ReportError(text, false);
  return false;
}

// The socket a send goes through: the entry's socket, or a server's
// listening socket.
kwSocket* Target(int32_t id) {
  // A server entry sends through its listening socket.
  if (id < 0 || id >= kMaxSockets || !g_SocketTable[id].used) return nullptr;
  SocketEntry& e = g_SocketTable[id];
  return e.server ? e.server->listening : e.socket;
}

// The bytes of a send: the buffer's data and the size asked for, never more
// than the buffer holds. False for no buffer or a negative size.
bool SendBytes(int32_t buffer, int32_t size, const uint8_t** data, int32_t* count) {
  IBuffer* b = Buffer_Get(buffer);
  if (!b || size < 0) return false;
  *data = b->data;
  *count = size < b->size ? size : b->size;
  return true;
}

int32_t CreateSocket(int32_t kind, bool bind, int32_t port) {
  Network_Startup();
  // The error is reported, but creation still goes ahead.
  if (kind == kSocketBluetooth) ReportError("Error: Bluetooth not yet implemented", false);
  const int32_t id = Network_AllocSocket();
  if (id < 0) {
    ReportError("Cannot allocate any more sockets", false);
    return -1;
  }
  auto* s = new kwSocket(kind);
  g_SocketTable[id].socket = s;
  s->id = id;
  Socket_AllocReceiveBuffer(s, 65536);
  // Datagram sockets, and any socket being bound, get an OS socket now.
  if (bind || kind == kSocketDatagram || kind == kSocketDatagramVariant) Socket_Open(s);
  // A stream variant is opened but never bound here.
  if (bind && kind != kSocketStreamVariant) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port is cut to 16 bits: 65537 becomes 1. The address is any local IPv4 address.
    a.sin_port = htons(uint16_t(port));
    if (s->os == -1 || Socket_Bind(s, &a) < 0) {
      // A socket that failed to open or bind is fully destroyed, so its id is free again and the
      // caller gets -1.
      Network_Destroy(id);
      return -1;
    }
  }
  return id;
}

int32_t CreateServer(int32_t kind, int32_t port, int32_t maximum, bool raw) {
  // Accepts 1 up to kMaxServerClients inclusive.
  if (maximum > kMaxServerClients) {
    char text[128];
    std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                  kMaxServerClients);
    ReportError(text, false);
    return -1;
  }
  if (maximum < 1) {
    ReportError("Maximum number of clients for server cannot be less than 1", false);
    return -1;
  }
  Network_Startup();
  if (kind == kSocketBluetooth) ReportError("Error: Bluetooth not yet implemented", false);
  const int32_t id = Network_AllocSocket();
  if (id < 0) {
    ReportError("Cannot allocate anymore sockets", false);
    return -1;
  }
  auto* server = new kwServer(raw);
  g_SocketTable[id].server = server;
  // On failure the half-made server is freed directly and its entry cleared, so the id returns to
  // the pool. The id is set only after a successful open.
  if (Server_Open(server, kind, port, maximum, false) < 0) {
    delete server;
    g_SocketTable[id] = SocketEntry{};
    return -1;
  }
  Server_SetId(server, id);
  return id;
}

GG_BUILTIN(F_NetworkCreateSocket) {
  // The result is preset, so every early return leaves -1 for the script.
  RValue_SetReal(result, -1);
  if (!EnoughArguments(argc, 1, "network_create_socket")) return;
  RValue_SetReal(result, CreateSocket(KWGetInt32(args, 0), false, 0));
}

GG_BUILTIN(F_NetworkCreateSocketExt) {
  RValue_SetReal(result, -1);
  if (!EnoughArguments(argc, 2, "network_create_socket_ext")) return;
  RValue_SetReal(result, CreateSocket(KWGetInt32(args, 0), true, KWGetInt32(args, 1)));
}

GG_BUILTIN(F_NetworkCreateServer) {
  RValue_SetReal(result, -1);
  if (!EnoughArguments(argc, 3, "network_create_server")) return;
  RValue_SetReal(result, CreateServer(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2), false));
}

GG_BUILTIN(F_NetworkCreateServerRaw) {
  RValue_SetReal(result, -1);
  if (!EnoughArguments(argc, 3, "network_create_server_raw")) return;
  RValue_SetReal(result, CreateServer(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2), true));
}

// The checks of both connects: the socket of the id, or null after the
// error.
kwSocket* ConnectTarget(int32_t id) {
  // Server entries have no socket of their own, so connecting one reports the same error as a bad
  // id.
  kwSocket* s = id >= 0 && id < kMaxSockets && g_SocketTable[id].used ? g_SocketTable[id].socket : nullptr;
  if (!s) ReportError("Illegal socket index", false);
  return s;
}

GG_BUILTIN(F_NetworkConnect) {
  RValue_SetReal(result, 0);
  Network_Startup();
  // Unlike the other built-ins, this one needs exactly three arguments.
  if (argc != 3) {
    ReportError("Illegal argument count", false);
    return;
  }
  kwSocket* s = ConnectTarget(KWGetInt32(args, 0));
  if (!s) return;
  RValue_SetReal(result, Socket_ConnectAndLogin(s, KWGetString(args, 1), KWGetInt32(args, 2)));
}

GG_BUILTIN(F_NetworkConnectRaw) {
  RValue_SetReal(result, 0);
  Network_Startup();
  if (!EnoughArguments(argc, 3, "network_connect_raw")) return;
  kwSocket* s = ConnectTarget(KWGetInt32(args, 0));
  if (!s) return;
  RValue_SetReal(result, Socket_Connect(s, KWGetString(args, 1), KWGetInt32(args, 2)));
}

GG_BUILTIN(F_NetworkSendPacket) {
  RValue_SetReal(result, -1);
  if (!EnoughArguments(argc, 3, "network_send_packet")) return;
  kwSocket* s = Target(KWGetInt32(args, 0));
  const uint8_t* data;
  int32_t size;
  if (!s || !SendBytes(KWGetInt32(args, 1), KWGetInt32(args, 2), &data, &size)) return;
  RValue_SetReal(result, Socket_SendFramed(s, data, size));
}

GG_BUILTIN(F_NetworkSendRaw) {
  RValue_SetReal(result, -1);
  if (!EnoughArguments(argc, 3, "network_send_raw")) return;
  kwSocket* s = Target(KWGetInt32(args, 0));
  const uint8_t* data;
  int32_t size;
  if (!s || !SendBytes(KWGetInt32(args, 1), KWGetInt32(args, 2), &data, &size)) return;
  RValue_SetReal(result, Socket_Send(s, data, size));
}

GG_BUILTIN(F_NetworkSendBroadcast) {
  RValue_SetReal(result, -1);
  Network_Startup();
  if (!EnoughArguments(argc, 4, "network_send_broadcast")) return;
  const uint8_t* data;
  int32_t size;
  // The buffer is checked before the socket; only a bad buffer is reported.
  if (!SendBytes(KWGetInt32(args, 2), KWGetInt32(args, 3), &data, &size)) {
    ReportError("Illegal Buffer ID", false);
    return;
  }
  kwSocket* s = Target(KWGetInt32(args, 0));
  if (!s) return;
  const int32_t r = Socket_SendBroadcast(s, KWGetInt32(args, 1), data, size);
  // On success the script gets the full size asked for, not what the call returned; a negative
  // result is passed through.
  RValue_SetReal(result, r < 0 ? r : size);
}

GG_BUILTIN(F_NetworkSendUdp) {
  RValue_SetReal(result, -1);
  if (!EnoughArguments(argc, 5, "network_send_udp")) return;
  const int32_t id = KWGetInt32(args, 0);
  kwSocket* s = Target(id);
  const uint8_t* data;
  int32_t size;
  if (!s || !SendBytes(KWGetInt32(args, 3), KWGetInt32(args, 4), &data, &size)) return;
  const char* host = KWGetString(args, 1);
  const int32_t port = KWGetInt32(args, 2);
  // Reliable sending applies only when the entry holds the socket itself, not a server. The buffer
  // id goes through together with the clamped count.
  if (g_SocketTable[id].socket && s->reliable) {
    RValue_SetReal(result, Network_SendReliable(id, host, port, KWGetInt32(args, 3), size));
  } else {
    RValue_SetReal(result, Socket_SendDatagram(s, host, port, data, size, true));
  }
}

GG_BUILTIN(F_NetworkSendUdpRaw) {
  RValue_SetReal(result, -1);
  if (!EnoughArguments(argc, 5, "network_send_udp_raw")) return;
  RValue_SetReal(result, Network_SendUdpRaw(KWGetInt32(args, 0), KWGetString(args, 1), KWGetInt32(args, 2),
                                            KWGetInt32(args, 3), KWGetInt32(args, 4)));
}

GG_BUILTIN(F_NetworkResolve) {
  Network_Startup();
  if (!EnoughArguments(argc, 1, "network_resolve")) return;
  // Sixteen bytes fit the longest dotted IPv4 address plus its terminator.
  char text[16];
  Socket_ResolveText(KWGetString(args, 0), text);
  RValue_SetString(result, text);
}

GG_BUILTIN(F_NetworkDestroy) {
  if (!EnoughArguments(argc, 1, "network_destroy")) return;
  Network_Destroy(KWGetInt32(args, 0));
}

GG_BUILTIN(F_NetworkSetTimeout) {
  RValue_SetReal(result, 0);
  if (!EnoughArguments(argc, 3, "network_set_timeout")) return;
  kwSocket* s = Target(KWGetInt32(args, 0));
  // A bad id leaves the result at 0.
  if (s) RValue_SetReal(result, Socket_SetTimeouts(s, KWGetInt32(args, 1), KWGetInt32(args, 2)));
}

GG_BUILTIN(F_NetworkSetConfig) {
  RValue_SetReal(result, 0);
  if (!EnoughArguments(argc, 2, "network_set_config")) return;
  const int32_t parameter = KWGetInt32(args, 0);
  const int32_t id = KWGetInt32(args, 1);
  // Parameters 2 to 4 act on the entry's own socket; an entry that holds a
  // server has none, and is left alone.
  kwSocket* s = id >= 0 && id < kMaxSockets && g_SocketTable[id].used ? g_SocketTable[id].socket : nullptr;
  switch (parameter) {
    case 0:
      // Parameter 0 reads the second argument as a timeout in milliseconds, not as a socket id.
      g_NetSettings.connectTimeout = id;
      break;
    case 1:
      // Parameter 1 reads the same argument as a flag.
      g_NetSettings.nonBlocking = KWGetBool(args, 1);
      break;
    case 2:
      if (s) s->reliable = true;
      break;
    case 3:
      if (s) s->reliable = false;
      break;
    case 4:
      if (s) RValue_SetReal(result, Socket_SetHardClose(s));
      break;
    default:
      ReportError("network_set_config : unknown parameter", false);
      RValue_SetReal(result, -1);
      break;
  }
}

}  // namespace

int32_t Network_SendUdpRaw(int32_t socket, const char* host, int32_t port, int32_t buffer, int32_t size) {
  kwSocket* s = Target(socket);
  const uint8_t* data;
  int32_t count;
  if (!s || !SendBytes(buffer, size, &data, &count)) return -1;
  // Unlike network_send_udp, the datagram goes out without a frame header.
  return Socket_SendDatagram(s, host, port, data, count, false);
}

void Registrar_Network() {
  // A new pass starts with an empty table (nothing of an earlier one stays
  // open).
  for (int32_t i = 0; i < kMaxSockets; ++i) Network_Destroy(i);
  // The numbers match the argument counts each built-in checks.
  static const BuiltinSpec kNetwork[] = {
      {"network_create_socket", F_NetworkCreateSocket, 1, 0},
      {"network_create_socket_ext", F_NetworkCreateSocketExt, 2, 0},
      {"network_create_server", F_NetworkCreateServer, 3, 0},
      {"network_create_server_raw", F_NetworkCreateServerRaw, 3, 0},
      {"network_connect", F_NetworkConnect, 3, 0},
      {"network_connect_raw", F_NetworkConnectRaw, 3, 0},
      {"network_send_packet", F_NetworkSendPacket, 3, 0},
      {"network_send_raw", F_NetworkSendRaw, 3, 0},
      {"network_send_broadcast", F_NetworkSendBroadcast, 4, 0},
      {"network_send_udp", F_NetworkSendUdp, 5, 0},
      {"network_send_udp_raw", F_NetworkSendUdpRaw, 5, 0},
      {"network_resolve", F_NetworkResolve, 1, 0},
      {"network_destroy", F_NetworkDestroy, 1, 0},
      {"network_set_timeout", F_NetworkSetTimeout, 3, 0},
      {"network_set_config", F_NetworkSetConfig, 2, 0},
  };
  Function_RegisterTable(kNetwork);
}
