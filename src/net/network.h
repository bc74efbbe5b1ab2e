// Networking: the engine's sockets over POSIX (stream and datagram, framed
// and raw), the listening servers with their greeting login, the socket
// table that scripts name sockets by, the per-step poll that raises the
// networking events, and the reliable datagram mode.
//
// Everything runs on non-blocking sockets polled once per step; nothing
// waits on the network except the blocking forms of network_connect and
// network_connect_raw.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <vector>

class IBuffer;
class tagIConsole;
class kwServer;

// ---- wire formats ----

constexpr uint32_t kFrameMagic = 0xDEADC0DE;  // the frame of network_send_packet
constexpr uint32_t kFrameHeaderSize = 12;
constexpr uint32_t kDebugMagic = 0xBE11C0DE;  // the header of a debugger packet
constexpr uint32_t kDebugHeaderSize = 44;
// The largest packet a frame header may announce; a header asking for more
// is not taken as a frame (its bytes arrive as unframed data).
constexpr int32_t kMaxFramedPacket = 16 << 20;
// Unframed bytes collected in one delivery at most.
constexpr int32_t kMaxUnframedDelivery = 4 << 20;
// Complete packets one socket delivers in one step: a peer that keeps
// sending cannot hold the game's step; the rest waits in the socket.
constexpr int32_t kMaxStreamPacketsPerStep = 64;
// Before its login a server's client may send only the small login answer:
// its receive buffer never grows past this for a declared frame size.
constexpr int32_t kMaxReceiveBeforeLogin = 4096;
// A receive buffer grows with the bytes that arrive, never on a header's
// word alone, and goes back to the size it was made with once what it held
// has been delivered. The clients of all the game's servers together, and
// the game's own stream sockets together, set aside at most this much beyond
// their made buffers
// for unfinished frames: room for four frames of the largest size. A frame
// sets aside the room for all of it before it outgrows its socket's made
// buffer, so one that is collecting always has room to finish. A frame
// that needs more takes it from the slowest holders (those that would not
// finish their frame within the rate window at their pace, slowest first),
// never from one that is faster than itself; when none is, it waits, its
// bytes left in the network, until room comes free, and room that comes
// free goes to the frames waiting in the order they asked. A frame's pace
// stands still while it waits.
constexpr int64_t kMaxServerReceiveHeld = int64_t(4) * kMaxFramedPacket;
constexpr int64_t kMaxClientReceiveHeld = int64_t(4) * kMaxFramedPacket;
// An unfinished frame must keep coming: once it is this old, fewer bytes
// than the floor rate over the last window of this length end it (the
// server drops its client, a socket of the game is closed).
constexpr int32_t kFrameRateWindowMs = 10000;
constexpr int32_t kFrameFloorBytesPerSecond = 64;
// A frame that holds room and moves at least this fast over the window
// never gives it up to another (the largest frame in about four minutes);
// and a frame asking for room takes it from slower holders only once it is
// a window old, judged by all that came for it over that time.
constexpr int32_t kFrameUsefulBytesPerSecond = 64 << 10;

// A blocking send of the game to a peer of the same game (a client of one
// of its servers) cannot wait for that peer to read: the peer is read by
// the step the send holds. So while it waits for room, the send takes what
// the peer's system queue holds into the peer's socket, for the next poll
// to read before the system's queue; all such sockets together hold at most
// this much (NetworkSettings::ownPeerHeld). Past it the send ends as a
// stalled one does.
constexpr int64_t kMaxHeldForOwnPeers = int64_t(4) * kMaxFramedPacket;

// The greeting login: the server greets, the client answers, the server
// replies. Both sides use the same words.
constexpr char kGreeting[] = "MV:Kestra-Connect";  // sent with its zero byte: 18 bytes
constexpr int32_t kGreetingSize = 18;
constexpr char kRefusal[] = "MV:BYE";  // 6 bytes, no terminator
constexpr int32_t kRefusalSize = 6;
constexpr uint32_t kLoginAnswer1 = 0x4B657374;  // "Kest"
constexpr uint32_t kLoginAnswer2 = 0x72614C6E;
constexpr uint32_t kLoginReply1 = 0x52706C79;
constexpr uint32_t kLoginReply2 = 0x4F6B6179;
constexpr int32_t kLoginAnswerSize = 16;
constexpr int32_t kLoginReplySize = 12;

constexpr int32_t kMaxSockets = 1024;
constexpr int32_t kMaxServerClients = 1014;

inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bytes a header of 12 announces for the whole packet: header plus
// payload for a frame, the debugger header's total for a debugger packet,
// or -1 when the header is neither (or announces an impossible size).
int32_t Network_PacketSizeFromHeader(const uint8_t* header);
// The payload of one delivered packet: after its frame header when it has
// a valid one, else the whole packet.
void Network_PacketPayload(const uint8_t* data, int32_t size, const uint8_t** payload, int32_t* payloadSize);

// ---- sockets ----

enum SocketKind : int32_t {
  kSocketStream = 0,
  kSocketDatagram = 1,
  kSocketBluetooth = 2,
  kSocketStreamVariant = 3,
  kSocketDatagramVariant = 4,
};

enum LoginState : int32_t { kLoginNone = 0, kLoginGreeted = 1, kLoginDone = 2, kLoginClosed = 3 };

class kwSocket {
 public:
  explicit kwSocket(int32_t kind);
  // An accepted client; with buffer, a 4096-byte receive buffer.
  kwSocket(int osSocket, int32_t kind, bool withBuffer);
  ~kwSocket();
  kwSocket(const kwSocket&) = delete;
  kwSocket& operator=(const kwSocket&) = delete;

  int os = -1;
  int broadcast = -1;
  int32_t kind = 0;
  int32_t callFlags = 0;
  int32_t loginState = kLoginNone;
  bool debugger = false;
  // A debugger client that has given the run's secret; until then it holds
  // the debugger's only slot on the same clock as a login.
  bool admitted = false;
  bool connecting = false;
  // The pending connect was refused; it still waits out its time-out, and
  // the refusal is kept because reading SO_ERROR clears it.
  bool connectRefused = false;
  bool handshakeWanted = false;
  bool handshaking = false;
  bool reliable = false;
  bool dead = false;  // destroyed while the poll was using it
  // Connected blocking: its sends wait for room (judged by the bytes that
  // leave its queue over the frame window) rather than return what fitted.
  bool blockingSends = false;
  int32_t handshakeStep = 0;
  uint64_t handshakeStart = 0;
  int64_t greetedAt = 0;  // steady-clock ms of the login greeting (a server's client)
  uint64_t connectStart = 0;
  IBuffer* replyBuffer = nullptr;  // the debugger's replies
  uint8_t* recvBuffer = nullptr;
  int32_t recvSize = 0;
  uint8_t* sendBuffer = nullptr;
  int32_t sendSize = 0;
  uint8_t* packetCopy = nullptr;
  int32_t packetCopySize = 0;
  int32_t id = -1;
  char peer[64] = {};
  int32_t port = 0;
  int32_t otherPort = 0;
  int32_t recvTimeout = 120;
  int32_t sendTimeout = 120;
  int32_t frameExpected = 0;  // 0 none yet, -1 unframed, else the whole packet
  int32_t frameReceived = 0;
  int32_t recvKeep = 0;          // the receive buffer's size as made; it shrinks back to it
  bool givenWay = false;         // its unfinished frame gave its room to a faster one (the server drops it)
  bool awaitingRoom = false;     // its frame waits for receive room (its bytes stay in the network)
  int32_t bytesWaiting = 0;      // bytes waiting in the socket when its frame last asked for room
  int64_t reserved = 0;          // room set aside for the frame under way beyond the made buffer
  int64_t roomRefusedAt = 0;     // network clock of the last refusal of room (0 none)
  uint64_t roomFreedSeen = 0;    // the count of room releases at that refusal
  // Its frame's place in the line for room (0 none; lower asked first), when
  // it first was refused, and the room it asked for.
  uint64_t placeInLine = 0;
  int64_t waitingSince = 0;
  int64_t roomWanted = 0;
  // The pace of the frame under way, on the network clock (microseconds):
  // when it began, and the bytes of the current and the previous window.
  int64_t frameStartedAt = 0;
  int64_t rateWindowStart = 0;
  int64_t rateWindowBytes = 0;
  int64_t ratePreviousBytes = 0;
  // Bytes a blocking send of this game took out of this socket's system
  // queue so that it could go on (the socket is its peer, read only by the
  // step that send holds): they are read before the system's queue, by the
  // next poll. From heldInAt on.
  std::vector<uint8_t> heldIn;
  size_t heldInAt = 0;
};

void Network_Startup();
void Socket_AllocReceiveBuffer(kwSocket* s, int32_t size);
int32_t Socket_Create(kwSocket* s);
void Socket_Open(kwSocket* s);
int32_t Socket_Bind(kwSocket* s, const sockaddr_in* address);
int32_t Socket_Listen(kwSocket* s, int32_t backlog);
int Socket_Accept(kwSocket* s);
// Bytes waiting: those held for the poll (heldIn), then the system's.
int32_t Socket_Available(kwSocket* s);
// Reads what waits, the bytes held for the poll first (flags apply to the
// system's queue only).
int32_t Socket_Recv(kwSocket* s, void* buffer, int32_t length, int32_t flags);
// Whether the socket has bytes held for the poll.
bool Socket_HoldsBytes(const kwSocket* s);
// The bytes all sockets hold for the poll.
int64_t Socket_HeldBytes();
int32_t Socket_Send(kwSocket* s, const void* data, int32_t length);
void Socket_Close(kwSocket* s);
int32_t Socket_SetTimeouts(kwSocket* s, int32_t receiveMs, int32_t sendMs);
int32_t Socket_SetHardClose(kwSocket* s);
void Socket_PeerAddress(kwSocket* s);
// The dotted text of a host's IPv4 address, or false.
bool Socket_ResolveText(const char* host, char out[16]);
int32_t Socket_Connect(kwSocket* s, const char* host, int32_t port);
int32_t Socket_ConnectAndLogin(kwSocket* s, const char* host, int32_t port);
void Socket_PollConnect(kwSocket* s);
int32_t Socket_Handshake(kwSocket* s);
int32_t Socket_SendFramed(kwSocket* s, const void* data, int32_t size);
int32_t Socket_SendDatagram(kwSocket* s, const char* host, int32_t port, const void* data, int32_t size, bool framed);
int32_t Socket_SendTo(kwSocket* s, const char* host, int32_t port, const void* data, int32_t length);
int32_t Socket_SendBroadcast(kwSocket* s, int32_t port, const void* data, int32_t size);
bool Socket_ReceiveStream(kwSocket* s, kwServer* server);
void Socket_ReceiveDatagrams(kwSocket* s);
// Delivers one packet (its frame header removed) to the game as a data
// event of the socket.
void Socket_ReceiveFramed(kwSocket* s, int32_t size, const uint8_t* data);
void Network_DumpBytes(tagIConsole* console, const uint8_t* data, int32_t size);

// ---- receive room shared by many sockets ----

// The pace of a frame: its header has come (the pace starts over), or n
// more of its bytes have. now is the network clock.
void Stream_NoteFrameStart(kwSocket* s, int64_t now);
void Stream_NoteBytes(kwSocket* s, int32_t n, int64_t now);
// The frame's bytes over the last window (the previous window's counted in
// proportion to the part of it still inside).
int64_t Stream_WindowBytes(kwSocket* s, int64_t now);
// Whether the frame under way is older than the window and fell below the
// floor rate over it (never while it waits for room).
bool Stream_FrameTooSlow(kwSocket* s, int64_t now);
// Milliseconds the frame under way needs to finish at its pace (INT64_MAX
// when nothing came in the window).
int64_t Stream_FinishMs(kwSocket* s, int64_t now);
// The frame's bytes a second over the window (or the part of it the frame
// has lived).
int64_t Stream_FrameRate(kwSocket* s, int64_t now);
// Whether the frame under way moves at the useful rate: such a holder never
// gives its room up to another frame.
bool Stream_FrameUseful(kwSocket* s, int64_t now);
// For a frame asking for room: its bytes a second over all the time since
// it began, counting all that has come for it (read, and waiting in its
// socket), or -1 while it is younger than the window.
int64_t Stream_AskerRate(const kwSocket* s, int64_t now);
// The room the sockets of the pool take beyond their made buffers: what
// their frames under way have set aside, or what they hold when more.
int64_t Stream_RoomHeld(kwSocket* const* pool, int32_t count);
// Whether the asker may have extra more bytes with the pool held to cap:
// when it would pass the cap and the asker is a window old, the holders
// under the useful rate that would not finish within the window, and that
// are slower than the asker or would finish later than it, are given up (their frames dropped, their buffers back to the made
// size) slowest first, each handed to giveWay, as long as that makes the
// room; else nothing changes and the asker waits in line. Free room goes to
// the frames in line in the order they asked. Unframed bytes take free
// room, or one delivery's worth among the unframed reads in flight.
bool Stream_MakeRoom(kwSocket* const* pool, int32_t count, kwSocket* asker, int64_t extra, int64_t cap,
                     void (*giveWay)(kwSocket* s, void* context), void* context);
// Set-aside room was given back (a frame done, dropped or its socket gone):
// frames waiting for room ask again.
void Stream_NoteRoomFreed();
// The socket's frame no longer waits for room (it is dropped or done).
void Stream_LeaveLine(kwSocket* s);

// ---- servers ----

struct ClientSet {
  kwSocket* slots[kMaxSockets] = {};
  int32_t count = 0;  // slots in use
  bool Add(kwSocket* s);
  bool Remove(kwSocket* s);
};

class kwServer {
 public:
  explicit kwServer(bool raw);
  ~kwServer();
  kwServer(const kwServer&) = delete;
  kwServer& operator=(const kwServer&) = delete;

  kwSocket* listening = nullptr;
  ClientSet* clients = nullptr;
  uint8_t* recvBuffer = nullptr;
  int32_t recvSize = 65536;
  int32_t replyBufferSize = 131072;
  int32_t id = -1;
  bool raw = false;
  bool dead = false;
  int32_t kind = 0;
  int32_t clientLimit = kMaxServerClients;
  int32_t clientCount = 0;
};

int32_t Server_Open(kwServer* server, int32_t kind, int32_t port, int32_t clientLimit, bool debugger);
void Server_SetId(kwServer* server, int32_t id);
void Server_Service(kwServer* server);
bool Server_RemoveClient(kwServer* server, kwSocket* client);
// The bytes the server's clients hold in their receive buffers.
int64_t Server_ReceiveHeld(const kwServer* server);
// Whether the client's receive buffer may grow by extra bytes within the
// allowance that the clients of all the game's servers share (slow holders
// give way, Stream_MakeRoom).
bool Server_MakeRoom(kwServer* server, kwSocket* asker, int64_t extra);
// The clients of every server of the socket table, into pool (room for
// kMaxSockets): those that share one receive allowance. Their count.
int32_t Server_ClientPool(kwSocket** pool);
// False when the client was dropped (the caller must not touch it again).
bool Server_HandlePacket(kwServer* server, kwSocket* client, const uint8_t* data, int32_t size);

// What a debugger server asks of the remote debugger; unset, debugger
// clients are served like any other.
struct DebuggerNetHooks {
  void (*connected)(kwSocket* client) = nullptr;
  void (*disconnected)(kwSocket* client) = nullptr;
  void (*packet)(kwSocket* client, const uint8_t* data, int32_t size) = nullptr;
};
extern DebuggerNetHooks g_DebuggerNetHooks;

// ---- the socket table and the events ----

struct SocketEntry {
  bool used = false;
  bool serverClient = false;
  kwSocket* socket = nullptr;
  kwServer* server = nullptr;
};
extern SocketEntry g_SocketTable[kMaxSockets];

struct NetworkSettings {
  int32_t connectTimeout = 50000;  // ms
  int32_t loginTimeout = 10000;    // ms a server's client has to answer the greeting (a debugger's: and give the secret)
  int32_t frameRateWindowMs = kFrameRateWindowMs;            // the window an unfinished frame's pace is judged over
  int32_t frameFloorBytesPerSecond = kFrameFloorBytesPerSecond;  // the least pace it must keep
  int32_t frameUsefulBytesPerSecond = kFrameUsefulBytesPerSecond;  // a holder this fast keeps its room
  int64_t serverReceiveHeld = kMaxServerReceiveHeld;  // bytes a server's clients may hold together for frames
  int64_t clientReceiveHeld = kMaxClientReceiveHeld;  // bytes the game's own stream sockets may hold together
  int64_t ownPeerHeld = kMaxHeldForOwnPeers;  // bytes blocking sends may hold for peers of the same game
  bool nonBlocking = false;
  int32_t eventMap = -1;
  bool debug = false;  // "-networkdebug": dumps of every packet sent and received
};
extern NetworkSettings g_NetSettings;

// Runs one networking event (other, 68) for every instance that has it;
// filtered events pass the room-change filter of ordinary dispatch. The
// world installs it; unset, events are made but reach nobody.
extern void (*g_pNetworkPerformEvent)(bool filtered);
// Whether the runner is ending: every wait on the network (a blocking
// connect, the login's waits, a blocking socket's send) ends at once. The
// runner installs the hook for a terminate or a quit, which the main thread
// must see while it waits; the workers' stop at a pass's end counts too, so
// unset, the waits end by that stop or their own limits.
extern bool (*g_pNetworkShouldStop)();
bool Network_ShouldStop();
// Where the diagnostics go (the error console unless a test sets another).
tagIConsole* Network_Console();
extern tagIConsole* g_pNetworkConsole;

int32_t Network_AllocSocket();
int32_t Network_FreeSocketOf(kwSocket* s);
void Network_Destroy(int32_t id);
void Network_ServiceServers();
void Network_Poll();
void Network_ShutdownAll();
// The same for a stream socket of the game's own (not a server's client),
// within the allowance of all of them; a slow holder is closed.
bool Network_MakeClientRoom(kwSocket* asker, int64_t extra);
// True while the socket is still held by the table (not destroyed by an
// event that ran meanwhile).
bool Network_SocketAlive(const kwSocket* s);
void Network_RaiseConnectEvent(int32_t server, int32_t socket, int32_t port, int32_t otherPort, const char* ip,
                               bool connect);
void Network_RaiseDataEvent(int32_t socket, int32_t buffer, int32_t size);
void Network_RaiseConnectResultEvent(int32_t socket, bool succeeded);
void Registrar_Network();

// ---- reliable datagrams ----

int32_t Network_SendReliable(int32_t socket, const char* host, int32_t port, int32_t buffer, int32_t size);
// The payload inside the datagram to deliver, or null when it is swallowed.
const uint8_t* Network_ReceiveReliable(int32_t socket, const uint8_t* datagram, int32_t length, const char* sender,
                                       int32_t senderPort);
void Network_ReliableTick();
// A sender's packet number noted: false when it was noted before. At most
// kMaxReliablePeers senders are remembered, each until it has been silent
// for kReliablePeerExpirySeconds; a packet is sent at most kMaxReliableSends
// times without its acknowledgement.
constexpr int32_t kMaxReliablePeers = 256;
constexpr double kReliablePeerExpirySeconds = 60.0;
constexpr int32_t kMaxReliableSends = 10;
bool Network_RecordReceived(int32_t socket, const char* sender, int32_t senderPort, uint32_t sequence);
bool Network_AckReceived(uint32_t sequence);
// Resend records waiting, senders remembered, and the whole reliable state
// dropped.
int32_t Network_PendingResends();
int32_t Network_ReliablePeers();
void Network_ReliableReset();
// The clock of the reliable layer's timers (microseconds); tests move it.
extern int64_t (*g_pNetworkClock)();
// The unframed datagram send of network_send_udp_raw.
int32_t Network_SendUdpRaw(int32_t socket, const char* host, int32_t port, int32_t buffer, int32_t size);
