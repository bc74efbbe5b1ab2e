// Sockets, servers and events over loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "buffers/buffer_manager.h"
#include "core/threads.h"
#include "ds/ds_containers.h"
#include "object/builtin_variables.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "tests/net/loopback.h"
#include "tests/net/net_fixture.h"

namespace {

std::string LoginReply() {
  uint8_t a[12];
  PutU32(a, kLoginReply1);
  PutU32(a + 4, kLoginReply2);
  PutU32(a + 8, 12);
  return std::string(reinterpret_cast<const char*>(a), 12);
}

// A listening socket of the test's own on a free loopback port.
int Listen(int32_t* port) {
  const int fd = Loopback_Bind(SOCK_STREAM, port);
  ::listen(fd, 4);
  return fd;
}

}  // namespace

TEST_F(NetTest, AServerGreetsChecksTheLoginAndReportsTheClient) {
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(4)});
  ASSERT_GE(server, 0);
  const int fd = ConnectPlain(port);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadSome(fd, 18), std::string("MV:Kestra-Connect\0", 18));
  EXPECT_TRUE(events.empty()) << "no event before the login";
  WriteAll(fd, LoginAnswer());
  EXPECT_EQ(ReadSome(fd, 12), LoginReply());
  ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
  const NetEvent& e = events[0];
  EXPECT_EQ(e.Get("type"), 1);
  EXPECT_EQ(e.Get("id"), server);
  EXPECT_EQ(e.Get("port"), port);
  EXPECT_EQ(e.texts.at("ip"), "127.0.0.1");
  const double client = e.Get("socket");
  EXPECT_NE(client, server);
  EXPECT_GE(e.map, 0);
  EXPECT_EQ(g_RunnerVars.asyncLoad, -1) << "async_load is the map only during the event";

  // A framed packet from the client reaches the game with the client's id.
  WriteAll(fd, Frame("hello"));
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[1].Get("type"), 3);
  EXPECT_EQ(events[1].Get("id"), client);
  EXPECT_EQ(events[1].payload, "hello");
  EXPECT_EQ(Buffer_Get(int32_t(events[1].Get("buffer"))), nullptr) << "the buffer lives only during the event";

  // The client leaves: a disconnect event with the freed id.
  ::close(fd);
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 3; }));
  EXPECT_EQ(events[2].Get("type"), 2);
  EXPECT_EQ(events[2].Get("socket"), client);
  EXPECT_FALSE(g_SocketTable[int32_t(client)].used);
}

TEST_F(NetTest, AWrongLoginOrAnEarlyLeaveRaisesNoEvent) {
  const int32_t port = FreePort(SOCK_STREAM);
  ASSERT_GE(Real("network_create_server", {Num(0), Num(port), Num(4)}), 0);
  const int bad = ConnectPlain(port);
  EXPECT_EQ(ReadSome(bad, 18).size(), 18u);
  WriteAll(bad, "garbage, not a login at all");
  ASSERT_TRUE(PollUntil([&] { return console.text.find("ERROR: login failed\n") != std::string::npos; }));
  const int early = ConnectPlain(port);
  EXPECT_EQ(ReadSome(early, 18).size(), 18u);
  ::close(early);
  PollUntil([] { return false; }, 20);
  EXPECT_TRUE(events.empty());
  for (int32_t i = 1; i < kMaxSockets; ++i) EXPECT_FALSE(g_SocketTable[i].used) << i;
  ::close(bad);
}

TEST_F(NetTest, AClientDeclaringAHugeFrameBeforeItsLoginIsTurnedAway) {
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(4)});
  const int greedy = ConnectPlain(port);
  EXPECT_EQ(ReadSome(greedy, 18).size(), 18u);
  ASSERT_TRUE(PollUntil([&] { return g_SocketTable[int32_t(server)].server->clientCount == 1; }));
  // A header announcing 16 MB, and then nothing: no waiting for (and no
  // buffer of) that size, but a failed login.
  uint8_t header[12];
  PutU32(header, kFrameMagic);
  PutU32(header + 4, 12);
  PutU32(header + 8, 16u << 20);
  WriteAll(greedy, std::string(reinterpret_cast<const char*>(header), 12) + "some");
  ASSERT_TRUE(PollUntil([&] { return console.text.find("ERROR: login failed\n") != std::string::npos; }));
  EXPECT_EQ(g_SocketTable[int32_t(server)].server->clientCount, 0);
  EXPECT_TRUE(events.empty());
  ::close(greedy);
}

// Once logged in, a client may send frames as large as a sender may make
// (16 MB less the header); each reaches the game as one data event.
TEST_F(NetTest, LargeFramesAfterTheLoginArriveWholeAsOneEvent) {
  const int32_t port = FreePort(SOCK_STREAM);
  ASSERT_GE(Real("network_create_server", {Num(0), Num(port), Num(1)}), 0);
  const int fd = ConnectPlain(port);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadSome(fd, 18).size(), 18u);
  WriteAll(fd, LoginAnswer());
  EXPECT_EQ(ReadSome(fd, 12), LoginReply());
  ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
  events.clear();
  const int32_t mb = 1 << 20;
  const int32_t sizes[] = {4 * mb - 12, 4 * mb - 11, 5 * mb, kMaxFramedPacket - 12};
  for (const int32_t size : sizes) {
    SCOPED_TRACE(size);
    std::string payload(size_t(size), '\0');
    for (size_t i = 0; i < payload.size(); i += 4093) payload[i] = char('a' + i % 26);
    payload.back() = 'Z';
    const std::string frame = Frame(payload);
    // The game reads on this thread, so the frame is written from another.
    std::thread writer([&] {
      for (size_t at = 0; at < frame.size();) {
        const ssize_t n = ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += size_t(n);
      }
    });
    const bool arrived = PollUntil([&] { return !events.empty(); }, 10000);
    writer.join();
    ASSERT_TRUE(arrived);
    PollUntil([] { return false; }, 5);
    ASSERT_EQ(events.size(), 1u) << "one data event, not pieces with the header inside";
    EXPECT_EQ(events[0].Get("type"), 3);
    EXPECT_EQ(events[0].Get("size"), size);
    EXPECT_TRUE(events[0].payload == payload);
    events.clear();
  }
  ::close(fd);
}

// Logged-in clients that each announce the largest frame and send nothing
// more hold only the buffers they were given, not what they announced; so
// does a socket of the table whose peer does the same.
TEST_F(NetTest, AnnouncedFramesHoldOnlyTheBytesThatArrived) {
  constexpr int32_t kClients = 100;
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(kClients)});
  ASSERT_GE(server, 0);
  std::vector<int> fds;
  for (int32_t i = 0; i < kClients; ++i) {
    const int fd = ConnectPlain(port);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    ASSERT_EQ(ReadSome(fd, 18).size(), 18u);
    WriteAll(fd, LoginAnswer());
    ASSERT_EQ(ReadSome(fd, 12), LoginReply());
    WriteAll(fd, FrameHeader(uint32_t(kMaxFramedPacket) - 12));
  }
  kwServer* s = g_SocketTable[int32_t(server)].server;
  auto announced = [&] {
    int32_t n = 0;
    for (const kwSocket* c : s->clients->slots) n += c && c->frameExpected == kMaxFramedPacket;
    return n;
  };
  ASSERT_TRUE(PollUntil([&] { return announced() == kClients; }));
  EXPECT_LE(Server_ReceiveHeld(s), int64_t(kClients) * kMaxReceiveBeforeLogin);
  for (const int fd : fds) ::close(fd);

  int listener = -1;
  double socket = -1;
  const int peer = ConnectRawPeer(&listener, &socket);
  ASSERT_GE(peer, 0);
  WriteAll(peer, FrameHeader(uint32_t(kMaxFramedPacket) - 12) + std::string(100000, 'x'));
  const kwSocket* mine = g_SocketTable[int32_t(socket)].socket;
  ASSERT_TRUE(PollUntil([&] { return mine->frameReceived == 100012; }));
  EXPECT_LE(mine->recvSize, 2 * 100012) << "twice what came at most";
  ::close(peer);
  ::close(listener);
}

// A server's clients share a bounded allowance of receive memory. A frame
// that needs more than is free while the holder is still sending is not
// dropped, nor is the holder: it waits, its bytes left in the network, and
// arrives whole once the holder's frame is done.
TEST_F(NetTest, UnfinishedFramesAreBoundedAcrossAServersClients) {
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(2)});
  ASSERT_GE(server, 0);
  auto login = [&] {
    const size_t before = events.size();
    const int fd = ConnectPlain(port);
    EXPECT_EQ(ReadSome(fd, 18).size(), 18u);
    WriteAll(fd, LoginAnswer());
    EXPECT_EQ(ReadSome(fd, 12), LoginReply());
    EXPECT_TRUE(PollUntil([&] { return events.size() > before; }));
    return std::pair{fd, int32_t(events.back().Get("socket"))};
  };
  const auto [patient, patientId] = login();
  const auto [greedy, greedyId] = login();
  events.clear();
  // The patient client's 30000-byte frame takes 25916 bytes beyond its
  // first 4096; the allowance leaves too little for the greedy one's.
  g_NetSettings.serverReceiveHeld = 32768;
  const std::string payload(30000, 'p');
  const std::string frame = Frame(payload);
  WriteAll(patient, frame.substr(0, 20012));
  const kwSocket* p = g_SocketTable[patientId].socket;
  ASSERT_TRUE(PollUntil([&] { return p->frameReceived == 20012; }));
  const std::string greedyPayload(20000, 'g');
  WriteAll(greedy, Frame(greedyPayload));
  const kwSocket* g = g_SocketTable[greedyId].socket;
  ASSERT_TRUE(PollUntil([&] { return g->awaitingRoom; }));
  PollUntil([] { return false; }, 20);
  EXPECT_TRUE(events.empty()) << "no one is dropped";
  EXPECT_EQ(g->frameReceived, 4096);
  EXPECT_EQ(g->recvSize, 4096) << "it waits in its first buffer";
  WriteAll(patient, frame.substr(20012));
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].Get("type"), 3);
  EXPECT_EQ(events[0].Get("id"), patientId);
  EXPECT_TRUE(events[0].payload == payload);
  EXPECT_EQ(events[1].Get("type"), 3);
  EXPECT_EQ(events[1].Get("id"), greedyId);
  EXPECT_TRUE(events[1].payload == greedyPayload);
  EXPECT_EQ(g_SocketTable[int32_t(server)].server->clientCount, 2);
  for (const int fd : {patient, greedy}) ::close(fd);
}

TEST_F(NetTest, AClientThatNeverLogsInIsDroppedAfterTheLoginTimeOut) {
  const int32_t saved = g_NetSettings.loginTimeout;
  g_NetSettings.loginTimeout = 30;
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(1)});
  const int idle = ConnectPlain(port);
  EXPECT_EQ(ReadSome(idle, 18).size(), 18u);
  ASSERT_TRUE(PollUntil([&] { return console.text.find("ERROR: login timed out") != std::string::npos; }));
  EXPECT_EQ(g_SocketTable[int32_t(server)].server->clientCount, 0);
  // Its slot is free for the next client.
  g_NetSettings.loginTimeout = saved;
  const int next = ConnectPlain(port);
  EXPECT_EQ(ReadSome(next, 18).size(), 18u);
  EXPECT_TRUE(PollUntil([&] { return g_SocketTable[int32_t(server)].server->clientCount == 1; }));
  EXPECT_TRUE(events.empty());
  ::close(idle);
  ::close(next);
}

TEST_F(NetTest, AClientBeyondTheLimitIsRefused) {
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(1)});
  const int first = ConnectPlain(port);
  EXPECT_EQ(ReadSome(first, 18).size(), 18u);
  const int second = ConnectPlain(port);
  EXPECT_EQ(ReadSome(second, 100), "MV:BYE");
  EXPECT_NE(console.text.find("Client Refused: 127.0.0.1"), std::string::npos);
  EXPECT_EQ(g_SocketTable[int32_t(server)].server->clientCount, 1);
  ::close(first);
  ::close(second);
}

TEST_F(NetTest, ABlockingConnectLogsInToAServerOfTheSameGame) {
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(4)});
  const double socket = Real("network_create_socket", {Num(0)});
  EXPECT_EQ(Real("network_connect", {Num(socket), Str("localhost"), Num(port)}), 0);
  ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].Get("type"), 1);
  const double client = events[0].Get("socket");

  // Both directions carry frames, whatever the send built-in's size asks.
  const int32_t buffer = BufferOf("ping!");
  EXPECT_EQ(Real("network_send_packet", {Num(socket), Num(buffer), Num(5)}), 17);
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[1].Get("id"), client);
  EXPECT_EQ(events[1].payload, "ping!");
  EXPECT_EQ(Real("network_send_packet", {Num(client), Num(buffer), Num(1000)}), 17);
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 3; }));
  EXPECT_EQ(events[2].Get("id"), socket);
  EXPECT_EQ(events[2].payload, "ping!");

  // A destroyed server leaves its client working, without events.
  Call("network_destroy", {Num(server)});
  EXPECT_FALSE(g_SocketTable[int32_t(server)].used);
  EXPECT_TRUE(g_SocketTable[int32_t(client)].used);
  EXPECT_FALSE(g_SocketTable[int32_t(client)].serverClient);
  EXPECT_EQ(Real("network_send_packet", {Num(socket), Num(buffer), Num(4)}), 16);
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 4; }));
  EXPECT_EQ(events[3].Get("type"), 3);
  EXPECT_EQ(events[3].Get("id"), client);
  EXPECT_EQ(events[3].payload, "ping");
}

TEST_F(NetTest, FramesArePacketsHoweverTheStreamIsCut) {
  int listener = -1;
  double socket = -1;
  const int peer = ConnectRawPeer(&listener, &socket);
  ASSERT_GE(peer, 0);

  // Two frames in one write: two events, in order.
  WriteAll(peer, Frame("first") + Frame("second!"));
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].payload, "first");
  EXPECT_EQ(events[1].payload, "second!");
  EXPECT_EQ(events[1].Get("size"), 7);

  // One frame over several writes, its header cut too: one event at the end.
  const std::string whole = Frame(std::string(3000, 'x') + "end");
  const size_t cuts[] = {0, 5, 12, 1500, whole.size()};
  for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
    WriteAll(peer, whole.substr(cuts[k], cuts[k + 1] - cuts[k]));
    PollUntil([] { return false; }, 5);
    if (k + 2 < std::size(cuts)) {
      EXPECT_EQ(events.size(), 2u) << "after piece " << k;
    }
  }
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 3; }));
  EXPECT_EQ(events[2].payload.size(), 3003u);
  EXPECT_EQ(events[2].payload.substr(3000), "end");

  // Bytes without a frame arrive as they are.
  WriteAll(peer, "plain bytes");
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 4; }));
  EXPECT_EQ(events[3].payload, "plain bytes");

  // A header announcing an impossible size is no frame: its bytes arrive as
  // data instead of making the game wait for (or allocate) gigabytes.
  uint8_t huge[12];
  PutU32(huge, kFrameMagic);
  PutU32(huge + 4, 12);
  PutU32(huge + 8, 0xFFFFFFF0u);
  WriteAll(peer, std::string(reinterpret_cast<const char*>(huge), 12) + "tail");
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 5; }));
  EXPECT_EQ(events[4].payload.size(), 16u);
  ::close(peer);
  ::close(listener);
}

TEST_F(NetTest, APeerThatKeepsSendingGetsABoundedShareOfEachStep) {
  int listener = -1;
  double socket = -1;
  const int peer = ConnectRawPeer(&listener, &socket);
  ASSERT_GE(peer, 0);
  const int32_t count = 3 * kMaxStreamPacketsPerStep + 5;
  std::string flood;
  for (int32_t i = 0; i < count; ++i) flood += Frame(std::to_string(i));
  WriteAll(peer, flood);
  ::poll(nullptr, 0, 20);
  // Each step takes at most its share; later steps take the rest, in order.
  size_t before = 0;
  for (int32_t step = 0; step < 50 && events.size() < size_t(count); ++step) {
    Network_Poll();
    EXPECT_LE(events.size() - before, size_t(kMaxStreamPacketsPerStep));
    before = events.size();
    ::poll(nullptr, 0, 1);
  }
  ASSERT_EQ(events.size(), size_t(count));
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(events[size_t(i)].payload, std::to_string(i));
  ::close(peer);
  ::close(listener);
}

TEST_F(NetTest, DestroyingTheSocketInsideItsOwnEventIsSafe) {
  int32_t port = 0;
  const int listener = Listen(&port);
  const double socket = Real("network_create_socket", {Num(0)});
  EXPECT_EQ(Real("network_connect_raw", {Num(socket), Str("127.0.0.1"), Num(port)}), 0);
  const int peer = ::accept(listener, nullptr, nullptr);
  onEvent = [this, socket](const NetEvent&) { Call("network_destroy", {Num(socket)}); };
  WriteAll(peer, Frame("a") + Frame("b") + Frame("c"));
  PollUntil([&] { return !events.empty(); });
  PollUntil([] { return false; }, 5);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(g_SocketTable[int32_t(socket)].used);
  ::close(peer);
  ::close(listener);
}

TEST_F(NetTest, ARawServerReportsAtOnceAndDeliversPlainBytes) {
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server_raw", {Num(0), Num(port), Num(2)});
  const int fd = ConnectPlain(port);
  ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].Get("type"), 1);
  EXPECT_EQ(events[0].Get("id"), server);
  WriteAll(fd, "raw!");
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[1].payload, "raw!");
  ::close(fd);
}

TEST_F(NetTest, DatagramsReachSocketsAndServers) {
  const int32_t serverPort = FreePort(SOCK_DGRAM);
  const double server = Real("network_create_server", {Num(1), Num(serverPort), Num(1)});
  ASSERT_GE(server, 0);
  const int32_t port = FreePort(SOCK_DGRAM);
  const double socket = Real("network_create_socket_ext", {Num(1), Num(port)});
  ASSERT_GE(socket, 0);
  const int32_t buffer = BufferOf("datagram");
  EXPECT_EQ(Real("network_send_udp", {Num(socket), Str("127.0.0.1"), Num(serverPort), Num(buffer), Num(8)}), 20);
  ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].Get("id"), server);
  EXPECT_EQ(events[0].payload, "datagram") << "the frame in front is removed";
  EXPECT_EQ(events[0].Get("port"), port);
  EXPECT_EQ(events[0].texts.at("ip"), "127.0.0.1");
  EXPECT_EQ(Real("network_send_udp_raw", {Num(server), Str("127.0.0.1"), Num(port), Num(buffer), Num(4)}), 4);
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[1].Get("id"), socket);
  EXPECT_EQ(events[1].payload, "data");
}

TEST_F(NetTest, NonBlockingConnectsReportTheirOutcome) {
  Call("network_set_config", {Num(1), Num(1)});
  Call("network_set_config", {Num(0), Num(300)});
  const int32_t port = FreePort(SOCK_STREAM);
  ASSERT_GE(Real("network_create_server", {Num(0), Num(port), Num(4)}), 0);
  const double socket = Real("network_create_socket", {Num(0)});
  EXPECT_EQ(Real("network_connect", {Num(socket), Str("127.0.0.1"), Num(port)}), 0);
  ASSERT_TRUE(PollUntil([&] {
    for (const NetEvent& e : events) {
      if (e.Get("type") == 4) return true;
    }
    return false;
  }));
  const NetEvent& done = events.back();
  EXPECT_EQ(done.Get("type"), 4);
  EXPECT_EQ(done.Get("succeeded"), 1);
  EXPECT_EQ(done.Get("socket"), socket);

  // Nobody listens: the connect stays under way until its time-out and then
  // fails (the refusal is not forgotten and taken for a connection).
  events.clear();
  Call("network_set_config", {Num(0), Num(100)});
  const double lonely = Real("network_create_socket", {Num(0)});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Real("network_connect_raw", {Num(lonely), Str("127.0.0.1"), Num(FreePort(SOCK_STREAM))}), 0);
  ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Get("type"), 4);
  EXPECT_EQ(events[0].Get("succeeded"), 0);
  EXPECT_EQ(events[0].Get("socket"), lonely);
}

TEST_F(NetTest, BuiltInsRefuseBadArgumentsWithTheirMessages) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
    const char* message;
  };
  const Case cases[] = {
      {"network_create_server", {0, 1, 1015}, -1,
       "Maximum number of clients for server must be less than 1014 on this platform"},
      {"network_create_server", {0, 1, 0}, -1, "Maximum number of clients for server cannot be less than 1"},
      {"network_connect", {0, 1}, 0, "Illegal argument count"},
      {"network_connect_raw", {-1, 0, 1}, 0, "Illegal socket index"},
      {"network_connect_raw", {77, 0, 1}, 0, "Illegal socket index"},
      {"network_set_config", {7, 0}, -1, "network_set_config : unknown parameter"},
      {"network_send_broadcast", {0, 1, 99, 4}, -1, "Illegal Buffer ID"},
      {"network_send_packet", {5, 99, 4}, -1, ""},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(c.name, &id));
    for (double d : c.args) args.push_back(Num(d));
    std::vector<RValue*> pointers;
    for (RValue& v : args) pointers.push_back(&v);
    Builtin_Call(nullptr, nullptr, &result, int32_t(args.size()), id, pointers.data());
    EXPECT_EQ(result.val, c.result) << c.name;
    EXPECT_EQ(TakeError().find(c.message) != std::string::npos, true) << c.name;
  }
  EXPECT_EQ(Real("network_create_socket", {Num(2)}), 0);
  EXPECT_NE(TakeError().find("Error: Bluetooth not yet implemented"), std::string::npos);
  EXPECT_EQ(Text("network_resolve", {Str("localhost")}), "127.0.0.1");
  EXPECT_EQ(Real("network_create_server", {Num(0), Num(FreePort(SOCK_STREAM)), Num(1014)}), 1);
}

TEST_F(NetTest, TheTableHoldsAtMost1024Sockets) {
  for (int32_t i = 0; i < kMaxSockets; ++i) g_SocketTable[i].used = true;
  EXPECT_EQ(Real("network_create_socket", {Num(0)}), -1);
  EXPECT_NE(TakeError().find("Cannot allocate any more sockets"), std::string::npos);
  EXPECT_EQ(Real("network_create_server", {Num(0), Num(FreePort(SOCK_STREAM)), Num(2)}), -1);
  EXPECT_NE(TakeError().find("Cannot allocate anymore sockets"), std::string::npos);
  for (int32_t i = 0; i < kMaxSockets; ++i) g_SocketTable[i].used = false;
}

TEST_F(NetTest, AGameThatDestroysTheEventMapGetsANewOne) {
  int32_t port = 0;
  const int listener = Listen(&port);
  const double socket = Real("network_create_socket", {Num(0)});
  Call("network_connect_raw", {Num(socket), Str("127.0.0.1"), Num(port)});
  const int peer = ::accept(listener, nullptr, nullptr);
  WriteAll(peer, Frame("one"));
  ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
  ASSERT_GE(g_NetSettings.eventMap, 0);
  DS_FreeAll();
  EXPECT_EQ(g_NetSettings.eventMap, -1) << "every container destroyed: the event map's index is forgotten";
  // The game's own map takes the freed index; the next event leaves it be.
  const int32_t games = DsMap_Create(0, nullptr);
  ASSERT_TRUE(DsMap_AddReal(games, "kept", 1));
  WriteAll(peer, Frame("two"));
  ASSERT_TRUE(PollUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[1].payload, "two");
  EXPECT_EQ(events[1].Get("type"), 3);
  EXPECT_NE(events[1].map, games);
  EXPECT_EQ(DsMap_Get(games)->Size(), 1);
  ::close(peer);
  ::close(listener);
}

namespace {

std::atomic<bool> s_runnerEnding{false};
bool RunnerEnding() { return s_runnerEnding; }

}  // namespace

// A blocking socket's send waits for room while its peer reads steadily
// (here past the point where the system would report room only much
// later), and gives up, closing the socket, once the peer takes too little
// over the window, or at once when the runner ends: never for ever, and
// never past the socket's send time-out when the game keeps one.
TEST_F(NetTest, ABlockingSendWaitsWhileThePeerReadsAndNoLonger) {
  g_NetSettings.frameRateWindowMs = 1000;
  // A floor the stopping reader falls under within the test's time: at the
  // least rate, loopback's steps would stretch the window to many minutes.
  g_NetSettings.frameFloorBytesPerSecond = 1 << 20;
  constexpr size_t kSize = 8 << 20;
  struct Case {
    const char* name;
    size_t readsUpTo;  // the peer reads this much at 4 MB/s, then nothing
    bool runnerEnds;
    bool passEnds;         // the workers' stop, asked when a pass ends
    int32_t writeTimeout;  // the socket's send time-out (0: none)
    bool whole;
  };
  const Case cases[] = {
      {"a steady reader", kSize, false, false, 0, true},
      {"a reader that stops", 1 << 20, false, false, 0, false},
      {"the runner ends", 0, true, false, 0, false},
      {"the pass ends", 0, false, true, 0, false},
      // The game's own time-out (120 ms unless it sets another) ends the
      // wait first, as the system's send does: what was sent is returned
      // and the socket stays open.
      {"the send time-out", 0, false, false, 120, false},
  };
  const std::string data(kSize, 'z');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.text.clear();
    int32_t port = 0;
    const int listener = Listen(&port);
    const double id = Real("network_create_socket", {Num(0)});
    ASSERT_EQ(Real("network_connect_raw", {Num(id), Str("127.0.0.1"), Num(port)}), 0);
    int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(Real("network_set_timeout", {Num(id), Num(120), Num(c.writeTimeout)}), 0);
    kwSocket* s = g_SocketTable[int32_t(id)].socket;
    std::atomic<bool> quit{false};
    std::thread reader([&] {
      const auto start = std::chrono::steady_clock::now();
      size_t got = 0;
      char block[16384];
      while (!quit && got < c.readsUpTo) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(got) / 4));
        const ssize_t n = ::recv(peer, block, std::min(sizeof block, c.readsUpTo - got), MSG_DONTWAIT);
        if (n == 0) break;
        if (n > 0) got += size_t(n);
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      while (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    s_runnerEnding = c.runnerEnds;
    g_pNetworkShouldStop = RunnerEnding;
    std::optional<WorkersStopScope> passEnd;
    if (c.passEnds) passEnd.emplace();
    auto send = std::async(std::launch::async, [&] { return Socket_Send(s, data.data(), int32_t(kSize)); });
    const bool ended = send.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the send still waits";
    quit = true;
    reader.join();
    if (!ended) {
      // Unread bytes: the close resets the connection, which ends the send.
      ::close(peer);
      peer = -1;
    }
    const int32_t sent = send.get();
    g_pNetworkShouldStop = nullptr;
    passEnd.reset();
    if (c.whole) {
      EXPECT_EQ(sent, int32_t(kSize));
      EXPECT_NE(s->os, -1);
    } else if (c.writeTimeout > 0) {
      EXPECT_GT(sent, 0);
      EXPECT_LT(sent, int32_t(kSize));
      EXPECT_NE(s->os, -1) << "the socket stays open";
      EXPECT_EQ(console.text.find("ERROR"), std::string::npos) << console.text;
    } else {
      EXPECT_LT(sent, int32_t(kSize));
      EXPECT_EQ(s->os, -1) << "the socket is closed";
      EXPECT_NE(
          console.text.find(c.runnerEnds || c.passEnds
                                ? "ERROR: send ended by the runner: 127.0.0.1"
                                : "ERROR: send too slow: 127.0.0.1"),
          std::string::npos)
          << console.text;
    }
    if (peer >= 0)
      ::close(peer);
    ::close(listener);
    Call("network_destroy", {Num(id)});
  }
}

// A blocking socket's send is judged by what its peer can show: the bytes
// that earlier sends left in the queue count as they leave, and a peer
// whose receive window opens in steps that come further apart than the
// window (a small receive buffer here; loopback's own are some 90 KB) is
// not taken for one that stalled while it reads faster than the floor. One
// that stops is still closed once a window and a step's time pass.
TEST_F(NetTest, ABlockingSendIsJudgedByWhatItsPeerCanShow) {
  struct Case {
    const char* name;
    int listenerOption;    // set on the test's listener (and so on the peer), or 0
    int listenerValue;
    int sendBuffer;        // the game socket's send buffer (0: the system's)
    int32_t windowMs;
    int32_t floor;         // bytes a second
    int64_t readRate;      // bytes a second the peer reads at
    std::vector<size_t> sends;
    size_t readsUpTo;      // then nothing
    bool whole;
  };
  const Case cases[] = {
      // The second send starts with a full queue (some 2 MB) that takes longer
      // than the window to drain, though the peer reads at four times the
      // floor.
      {"a send behind a full queue", 0, 0, 1 << 20, 500, 256 << 10, 1 << 20, {4 << 20, 2 << 20}, SIZE_MAX, true},
      // Steps of a few KB every second or two, at three times the floor.
      {"a reader whose window opens in steps", SO_RCVBUF, 4096, 4096, 1000, 1024, 3 << 10, {24 << 10}, SIZE_MAX,
       true},
      {"a reader in steps that stops", SO_RCVBUF, 4096, 4096, 1000, 1024, 3 << 10, {64 << 10}, 8 << 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.text.clear();
    g_NetSettings.frameRateWindowMs = c.windowMs;
    g_NetSettings.frameFloorBytesPerSecond = c.floor;
    int32_t port = 0;
    const int listener = Loopback_Bind(SOCK_STREAM, &port);
    if (c.listenerOption != 0) {
      ASSERT_EQ(::setsockopt(listener, SOL_SOCKET, c.listenerOption, &c.listenerValue, sizeof c.listenerValue), 0);
    }
    ::listen(listener, 4);
    const double id = Real("network_create_socket", {Num(0)});
    ASSERT_EQ(Real("network_connect_raw", {Num(id), Str("127.0.0.1"), Num(port)}), 0);
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(Real("network_set_timeout", {Num(id), Num(120), Num(0)}), 0) << "no send time-out";
    kwSocket* s = g_SocketTable[int32_t(id)].socket;
    if (c.sendBuffer > 0) ::setsockopt(s->os, SOL_SOCKET, SO_SNDBUF, &c.sendBuffer, sizeof c.sendBuffer);
    size_t total = 0;
    for (size_t n : c.sends) total += n;
    std::atomic<bool> quit{false};
    std::atomic<size_t> read{0};
    std::thread reader([&] {
      const auto start = std::chrono::steady_clock::now();
      size_t got = 0;
      char block[512];
      while (!quit && got < std::min(c.readsUpTo, total)) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(got) * 1000000 / c.readRate));
        const ssize_t n = ::recv(peer, block, std::min(sizeof block, c.readsUpTo - got), MSG_DONTWAIT);
        if (n == 0) break;
        if (n > 0) read = got += size_t(n);
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      while (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    auto send = std::async(std::launch::async, [&] {
      size_t sent = 0;
      for (size_t n : c.sends) {
        const std::string data(n, 'q');
        const int32_t r = Socket_Send(s, data.data(), int32_t(n));
        if (r > 0) sent += size_t(r);
        if (r != int32_t(n)) break;
      }
      return sent;
    });
    const bool ended = send.wait_for(std::chrono::seconds(40)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the send still waits";
    if (!ended) ::shutdown(peer, SHUT_RDWR);
    const size_t sent = send.get();
    quit = true;
    reader.join();
    if (c.whole) {
      EXPECT_EQ(sent, total) << console.text;
      EXPECT_NE(s->os, -1) << "the socket is open";
    } else {
      EXPECT_LT(sent, total);
      EXPECT_EQ(s->os, -1) << "the socket is closed";
      EXPECT_NE(console.text.find("ERROR: send too slow: 127.0.0.1"), std::string::npos) << console.text;
    }
    ::close(peer);
    ::close(listener);
    Call("network_destroy", {Num(id)});
  }
}

// A blocking connect to a server that never takes it waits for the connect
// time-out (50 s unless set), and the system's own retries would hold it
// for minutes: the runner's end (a terminate or a quit) and the end of a
// pass each end the wait at once, for both blocking forms.
TEST_F(NetTest, ABlockingConnectEndsWithTheRunner) {
  FullBacklogListener listener;
  ASSERT_TRUE(listener.HoldsAConnect(300)) << "the listener takes connections";
  struct Case {
    const char* form;
    bool passEnds;  // else the runner's own end (its hook)
  };
  const Case cases[] = {
      {"network_connect", false},
      {"network_connect", true},
      {"network_connect_raw", false},
      {"network_connect_raw", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + (c.passEnds ? ", the pass ends" : ", the runner ends"));
    console.text.clear();
    s_runnerEnding = false;
    g_pNetworkShouldStop = RunnerEnding;
    const double id = Real("network_create_socket", {Num(0)});
    std::thread ender([&c] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (c.passEnds) Workers_RequestStop();
      else s_runnerEnding = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const double result = Real(c.form, {Num(id), Str("127.0.0.1"), Num(listener.Port())});
    const auto took = std::chrono::steady_clock::now() - start;
    ender.join();
    Workers_ClearStop();
    g_pNetworkShouldStop = nullptr;
    EXPECT_LT(took, std::chrono::seconds(3)) << std::chrono::duration<double>(took).count() << " s";
    EXPECT_GE(took, std::chrono::milliseconds(250)) << "the connect failed before the end came";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_SocketTable[int32_t(id)].socket->os, -1) << "the socket is closed";
    EXPECT_NE(console.text.find("Socket timeout connecting"), std::string::npos) << console.text;
    Call("network_destroy", {Num(id)});
  }
}

// A blocking socket of the game sending to a server of the same game: the
// server is read only by the step that the send holds. The send goes on by
// taking what the server's client has waiting for its next poll, so each
// packet arrives whole; past the limit of what may be held that way, the
// send ends at once, as a stalled one does, and the packets handed before
// it still arrive.
TEST_F(NetTest, ABlockingSendToAServerOfTheSameGameNeverWaitsForItsOwnStep) {
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "a raw server" : "a server with the login");
    events.clear();
    console.text.clear();
    const int32_t port = FreePort(SOCK_STREAM);
    const char* create = raw ? "network_create_server_raw" : "network_create_server";
    const double server = Real(create, {Num(0), Num(port), Num(4)});
    ASSERT_GE(server, 0);
    const double socket = Real("network_create_socket", {Num(0)});
    ASSERT_EQ(Real(raw ? "network_connect_raw" : "network_connect", {Num(socket), Str("127.0.0.1"), Num(port)}), 0);
    ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
    ASSERT_EQ(events[0].Get("type"), 1);
    const double client = events[0].Get("socket");
    events.clear();
    ASSERT_EQ(Real("network_set_timeout", {Num(socket), Num(120), Num(0)}), 0) << "no send time-out";
    kwSocket* s = g_SocketTable[int32_t(socket)].socket;
    // Packets of 2 MB one after another with no step between: four fit
    // what may be held (8 MB here), twelve do not even with all that the
    // system's queues on both ends take (under 10 MB).
    g_NetSettings.ownPeerHeld = 8 << 20;
    const int32_t size = (2 << 20) - int32_t(kFrameHeaderSize);
    std::string payload(size_t(size), '\0');
    for (size_t i = 0; i < payload.size(); i += 4093) payload[i] = char('a' + i % 26);
    payload.back() = 'Z';
    auto sends = std::async(std::launch::async, [&] {
      std::vector<int32_t> results;
      for (int i = 0; i < 12; ++i) {
        results.push_back(Socket_SendFramed(s, payload.data(), size));
        if (results.back() != size + int32_t(kFrameHeaderSize)) break;
      }
      return results;
    });
    const bool ended = sends.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the send waits for the step it holds";
    if (!ended) ::shutdown(s->os, SHUT_RDWR);
    const std::vector<int32_t> results = sends.get();
    ASSERT_FALSE(results.empty());
    const size_t whole = size_t(std::count(results.begin(), results.end(), size + int32_t(kFrameHeaderSize)));
    EXPECT_GE(whole, 4u) << "the packets that fit what may be held went out whole";
    EXPECT_LT(whole, 12u) << "more than may be held went out";
    if (whole < results.size()) {
      EXPECT_EQ(s->os, -1) << "the send that could not go on closed its socket";
      EXPECT_NE(console.text.find("ERROR: send too slow (its peer is read by this game's own step): 127.0.0.1"),
                std::string::npos)
          << console.text;
    }
    EXPECT_LE(Socket_HeldBytes(), g_NetSettings.ownPeerHeld);
    // The next steps deliver every whole packet to the server's client.
    const auto dataEvents = [&] {
      return std::count_if(events.begin(), events.end(), [](const NetEvent& e) { return e.Get("type") == 3; });
    };
    EXPECT_TRUE(PollUntil([&] { return dataEvents() >= int64_t(whole); }, 20000));
    size_t arrived = 0;
    for (const NetEvent& e : events) {
      if (e.Get("type") != 3) continue;
      ++arrived;
      EXPECT_EQ(e.Get("id"), client);
      EXPECT_EQ(e.Get("size"), size);
      EXPECT_TRUE(e.payload == payload) << "a packet arrived changed";
    }
    EXPECT_EQ(arrived, whole);
    PollUntil([] { return Socket_HeldBytes() == 0; }, 2000);
    EXPECT_EQ(Socket_HeldBytes(), 0) << "every held byte was read";
    Call("network_destroy", {Num(socket)});
    Call("network_destroy", {Num(client)});
    Call("network_destroy", {Num(server)});
  }
}

// A connection that a server of the same game has not yet accepted (no
// step has run since the connect) cannot be read before the step either: a
// blocking send that fills it ends at once as a stalled one does.
TEST_F(NetTest, ABlockingSendToAServerThatHasNotAcceptedItEndsAtOnce) {
  const int32_t port = FreePort(SOCK_STREAM);
  ASSERT_GE(Real("network_create_server_raw", {Num(0), Num(port), Num(4)}), 0);
  const double socket = Real("network_create_socket", {Num(0)});
  ASSERT_EQ(Real("network_connect_raw", {Num(socket), Str("127.0.0.1"), Num(port)}), 0);
  ASSERT_EQ(Real("network_set_timeout", {Num(socket), Num(120), Num(0)}), 0);
  kwSocket* s = g_SocketTable[int32_t(socket)].socket;
  const std::string data(size_t(32) << 20, 'q');
  auto send = std::async(std::launch::async, [&] { return Socket_Send(s, data.data(), int32_t(data.size())); });
  const bool ended = send.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the send waits for the step it holds";
  if (!ended) ::shutdown(s->os, SHUT_RDWR);
  const int32_t sent = send.get();
  EXPECT_LT(sent, int32_t(data.size()));
  EXPECT_EQ(s->os, -1) << "the socket is closed";
  EXPECT_NE(console.text.find("ERROR: send too slow (its peer is read by this game's own step): 127.0.0.1"),
            std::string::npos)
      << console.text;
  EXPECT_TRUE(events.empty()) << "no event ran inside the send";
}

// A datagram send never waits, even on a stream socket that a blocking
// connect left blocking and whose peer reads nothing: what fits goes, and
// the result says the rest did not.
TEST_F(NetTest, ADatagramSendNeverWaitsForItsPeer) {
  int listener = -1;
  double socket = -1;
  const int peer = ConnectRawPeer(&listener, &socket);
  ASSERT_GE(peer, 0);
  const int32_t buffer = BufferOf(std::string(size_t(4) << 20, 'u'));
  auto sends = std::async(std::launch::async, [&] {
    std::vector<double> results;
    for (int i = 0; i < 8; ++i)
      results.push_back(Real("network_send_udp", {Num(socket), Str("127.0.0.1"), Num(9), Num(buffer), Num(4 << 20)}));
    return results;
  });
  const bool ended = sends.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "a datagram send waits for its peer";
  if (!ended) ::shutdown(peer, SHUT_RDWR);
  const std::vector<double> results = sends.get();
  EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](double r) { return r < 0; }))
      << "every send said it went out whole";
  ::close(peer);
  ::close(listener);
}

// Blocking connects to a server of the same game, with no step between:
// the server accepts only in the step those connects hold, so once its
// queue of connections is full the next connect cannot complete before the
// step. It fails at once (as a full queue refuses elsewhere) rather than
// after the connect time-out, and after a step connects go through again.
TEST_F(NetTest, ABlockingConnectToAFullServerOfTheSameGameFailsAtOnce) {
  g_NetSettings.connectTimeout = 5000;
  const int32_t port = FreePort(SOCK_STREAM);
  ASSERT_GE(Real("network_create_server_raw", {Num(0), Num(port), Num(64)}), 0);
  int32_t made = 0, refused = 0;
  for (int i = 0; i < 10; ++i) {
    console.text.clear();
    const double id = Real("network_create_socket", {Num(0)});
    const auto start = std::chrono::steady_clock::now();
    const double r = Real("network_connect_raw", {Num(id), Str("127.0.0.1"), Num(port)});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1)) << "connect " << i << " waited for the step it holds";
    if (r == 0) {
      ++made;
      continue;
    }
    ++refused;
    EXPECT_EQ(r, -1);
    EXPECT_NE(console.text.find("Socket timeout connecting"), std::string::npos) << console.text;
  }
  EXPECT_GE(made, 1);
  EXPECT_GE(refused, 1) << "the server's queue never filled";
  PollUntil([&] {
    return std::count_if(events.begin(), events.end(), [](const NetEvent& e) { return e.Get("type") == 1; }) >= made;
  });
  const double late = Real("network_create_socket", {Num(0)});
  EXPECT_EQ(Real("network_connect_raw", {Num(late), Str("127.0.0.1"), Num(port)}), 0) << "after a step";
}
