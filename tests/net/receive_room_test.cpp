// Who pays when unfinished frames fill the receive memory: peers that drip
// their frames give way to one that sends, and a frame below the floor rate
// over the window ends, on a server's clients and on the game's own sockets
// alike. The network clock is moved by hand, so no test waits out a window.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/timer.h"
#include "tests/net/loopback.h"
#include "tests/net/net_fixture.h"

namespace {

int64_t s_now = 0;
int64_t HandClock() { return s_now; }

std::string Payload(size_t size, char seed) {
  std::string p(size, '\0');
  for (size_t i = 0; i < size; i += 4093) p[i] = char(seed + i % 23);
  p.back() = seed;
  return p;
}

// Sends bytes from a thread of its own, since the game reads on the
// test's thread; joined when it goes.
class Sender {
 public:
  Sender(int fd, std::string bytes) : bytes_(std::move(bytes)) {
    thread_ = std::thread([this, fd] {
      for (size_t at = 0; at < bytes_.size();) {
        const ssize_t n = ::send(fd, bytes_.data() + at, bytes_.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += size_t(n);
      }
    });
  }
  ~Sender() { thread_.join(); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

 private:
  std::string bytes_;
  std::thread thread_;
};

class ReceiveRoomTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    s_now = 1000000000;
    g_pNetworkClock = HandClock;
  }
  // Moves the network clock on by ms.
  static void Advance(int64_t ms) { s_now += ms * 1000; }

  // A logged-in client of the server on port: its socket and its id.
  std::pair<int, int32_t> LogIn(int32_t port) {
    const size_t before = events.size();
    const int fd = ConnectPlain(port);
    EXPECT_EQ(ReadSome(fd, 18).size(), 18u);
    WriteAll(fd, LoginAnswer());
    EXPECT_EQ(ReadSome(fd, 12).size(), 12u);
    EXPECT_TRUE(PollUntil([&] { return events.size() > before; }));
    return {fd, int32_t(events.back().Get("socket"))};
  }
  // The far end of a socket that sends to the game: a logged-in client of
  // a new server of the game's (onServer), or a raw peer that the game's
  // own socket connected to.
  struct Peer {
    int fd = -1;
    int listener = -1;
    double id = -1;
    double server = -1;
  };
  Peer OpenPeer(bool onServer) {
    Peer p;
    if (onServer) {
      const int32_t port = FreePort(SOCK_STREAM);
      p.server = Real("network_create_server", {Num(0), Num(port), Num(1)});
      EXPECT_GE(p.server, 0);
      const auto [fd, client] = LogIn(port);
      p.fd = fd;
      p.id = client;
      events.clear();
    } else {
      p.fd = ConnectRawPeer(&p.listener, &p.id);
    }
    return p;
  }
  // The bytes of the frame under way on the socket of the id; -1 when the
  // id holds no socket any more.
  static int32_t Received(double id) {
    const SocketEntry& e = g_SocketTable[int32_t(id)];
    return e.used && e.socket ? e.socket->frameReceived : -1;
  }
  // Each peer (its socket and the id of the game's end) sends the header
  // and held bytes of the frame at once, and then drips 1000 bytes in each
  // of two windows: above the floor rate, hours from finishing. False when
  // a peer's bytes did not all arrive.
  bool HoldThenDrip(const std::vector<std::pair<int, double>>& peers, const std::string& header, size_t held) {
    auto all = [&](size_t bytes) {
      return PollUntil(
          [&] {
            for (const auto& p : peers)
              if (Received(p.second) != int32_t(bytes)) return false;
            return true;
          },
          20000);
    };
    {
      std::vector<std::unique_ptr<Sender>> senders;
      for (const auto& p : peers) senders.push_back(std::make_unique<Sender>(p.first, header + std::string(held, 'd')));
      if (!all(header.size() + held)) return false;
    }
    for (size_t window = 1; window <= 2; ++window) {
      Advance(kFrameRateWindowMs);
      for (const auto& p : peers) WriteAll(p.first, std::string(1000, 'd'));
      if (!all(header.size() + held + 1000 * window)) return false;
    }
    return true;
  }
  int32_t Count(double type) const {
    int32_t n = 0;
    for (const NetEvent& e : events) n += e.Get("type") == type;
    return n;
  }
};

}  // namespace

// Clients of one peer each hold a large unfinished frame and then drip it
// (above the floor rate, far too slowly to finish); another sends two
// frames that need their room. Both frames arrive whole, and the room comes
// from the drippers, not from the one asking: four drippers at a small
// allowance and at the engine's own with frames of 1 MB and 8 MB, and a
// hundred small ones.
TEST_F(ReceiveRoomTest, DrippingHoldersGiveWayToAClientThatSends) {
  struct Case {
    const char* name;
    int64_t allowance;  // 0: the engine's own
    int32_t drippers;
    uint32_t announced;  // each dripper's frame payload
    size_t held;         // the payload each dripper sends at once
    size_t small, large;  // the sending client's frames
  };
  const int32_t mb = 1 << 20;
  const Case cases[] = {
      {"small allowance", (1 << 20) + 4096, 4, 256u << 10, (128 << 10) + 1, 64 << 10, 512 << 10},
      {"the engine's allowance", 0, 4, uint32_t(kMaxFramedPacket) - 12, size_t(8 * mb) + 1, size_t(mb), size_t(8 * mb)},
      {"a hundred connections", (1 << 20) + 4096, 100, 14u << 10, 5000, 64 << 10, 512 << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    console.text.clear();
    g_NetSettings.serverReceiveHeld = c.allowance ? c.allowance : kMaxServerReceiveHeld;
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Real("network_create_server", {Num(0), Num(port), Num(c.drippers + 1)});
    ASSERT_GE(server, 0);
    std::vector<std::pair<int, int32_t>> drippers;
    for (int32_t i = 0; i < c.drippers; ++i) drippers.push_back(LogIn(port));
    const auto [honest, honestId] = LogIn(port);
    events.clear();
    std::vector<std::pair<int, double>> peers;
    for (const auto& d : drippers) peers.emplace_back(d.first, d.second);
    ASSERT_TRUE(HoldThenDrip(peers, FrameHeader(c.announced), c.held));
    EXPECT_EQ(Count(2), 0) << "the drippers are above the floor rate";

    const std::string small = Payload(c.small, 's'), large = Payload(c.large, 'L');
    {
      // Each of its frames waits a window before its pace is known; the
      // drippers go on dripping meanwhile.
      Sender send(honest, Frame(small) + Frame(large));
      const kwSocket* s = g_SocketTable[honestId].socket;
      for (int32_t round = 0; round < 6 && Count(3) < 2; ++round) {
        PollUntil([&] { return Count(3) == 2 || s->awaitingRoom; }, 20000);
        if (Count(3) == 2) break;
        Advance(kFrameRateWindowMs);
        for (const auto& d : drippers) ::send(d.first, std::string(1000, 'd').data(), 1000, MSG_NOSIGNAL);
        PollUntil([&] { return Count(3) == 2; }, 50);
      }
      ASSERT_EQ(Count(3), 2) << console.text;
    }
    std::vector<std::string> arrived;
    for (const NetEvent& e : events) {
      if (e.Get("type") == 3) {
        EXPECT_EQ(e.Get("id"), honestId);
        arrived.push_back(e.payload);
      }
      if (e.Get("type") == 2) {
        EXPECT_NE(e.Get("socket"), honestId) << "the one asking is not dropped";
      }
    }
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_TRUE(arrived[0] == small);
    EXPECT_TRUE(arrived[1] == large);
    EXPECT_GE(Count(2), 1) << "a dripper gave way";
    EXPECT_LE(Count(2), c.drippers);
    EXPECT_NE(console.text.find("ERROR: slow frame dropped to make room: 127.0.0.1"), std::string::npos);
    EXPECT_LE(Stream_RoomHeld(g_SocketTable[int32_t(server)].server->clients->slots, kMaxSockets),
              g_NetSettings.serverReceiveHeld);
    Call("network_destroy", {Num(server)});
    for (const auto& d : drippers) {
      ::close(d.first);
      Call("network_destroy", {Num(d.second)});
    }
    ::close(honest);
    Call("network_destroy", {Num(honestId)});
  }
}

// Honest clients that together send more than the allowance at once are
// not dropped, nor do they lock each other out: those without room wait
// for it, and every frame arrives whole and in order.
TEST_F(ReceiveRoomTest, HonestSendersOverTheAllowanceAllArrive) {
  g_pNetworkClock = Timer_GetMicroseconds;
  g_NetSettings.serverReceiveHeld = 1 << 20;
  constexpr int32_t kClients = 8;
  const int32_t port = FreePort(SOCK_STREAM);
  ASSERT_GE(Real("network_create_server", {Num(0), Num(port), Num(kClients)}), 0);
  std::vector<std::pair<int, int32_t>> clients;
  for (int32_t i = 0; i < kClients; ++i) clients.push_back(LogIn(port));
  events.clear();
  std::map<int32_t, std::vector<std::string>> sent, arrived;
  std::vector<std::string> streams;
  for (int32_t i = 0; i < kClients; ++i) {
    const std::string first = Payload((512 << 10) - 12 * size_t(i), char('a' + i));
    const std::string second = Payload((384 << 10) + size_t(i), char('A' + i));
    sent[clients[size_t(i)].second] = {first, second};
    streams.push_back(Frame(first) + Frame(second));
  }
  // Half of every first frame comes before the rest of any, so they all
  // hold (or wait for) their room at once.
  const size_t half = 256 << 10;
  {
    std::vector<std::unique_ptr<Sender>> senders;
    for (int32_t i = 0; i < kClients; ++i)
      senders.push_back(std::make_unique<Sender>(clients[size_t(i)].first, streams[size_t(i)].substr(0, half)));
    ASSERT_TRUE(PollUntil(
        [&] {
          for (const auto& c : clients) {
            const SocketEntry& e = g_SocketTable[c.second];
            if (!e.socket || (e.socket->frameReceived != int32_t(half) && !e.socket->awaitingRoom)) return false;
          }
          return true;
        },
        20000));
  }
  {
    std::vector<std::unique_ptr<Sender>> senders;
    for (int32_t i = 0; i < kClients; ++i)
      senders.push_back(std::make_unique<Sender>(clients[size_t(i)].first, streams[size_t(i)].substr(half)));
    ASSERT_TRUE(PollUntil([&] { return int32_t(events.size()) >= 2 * kClients; }, 20000)) << console.text;
  }
  for (const NetEvent& e : events) {
    ASSERT_EQ(e.Get("type"), 3) << "no one is dropped";
    arrived[int32_t(e.Get("id"))].push_back(e.payload);
  }
  EXPECT_TRUE(arrived == sent);
  for (const auto& c : clients) ::close(c.first);
}

// A frame whose room beyond the first buffer is exactly the allowance
// arrives whole; one byte more can never have its room, so it waits (read
// no further, nobody dropped) until its pace falls under the floor. Frames
// of the largest size a sender may make always fit the engine's own
// allowance.
TEST_F(ReceiveRoomTest, AFrameOfExactlyTheAllowanceArrivesAndOneByteMoreWaits) {
  constexpr int64_t kAllowance = 64 << 10;
  static_assert(kMaxServerReceiveHeld >= kMaxFramedPacket && kMaxClientReceiveHeld >= kMaxFramedPacket);
  g_NetSettings.serverReceiveHeld = kAllowance;
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(1)});
  ASSERT_GE(server, 0);
  const auto [fd, id] = LogIn(port);
  events.clear();
  const kwSocket* s = g_SocketTable[id].socket;
  const size_t fits = size_t(kAllowance) + 4096 - 12;
  const std::string exact = Payload(fits, 'e');
  {
    Sender send(fd, Frame(exact));
    ASSERT_TRUE(PollUntil([&] { return !events.empty(); }, 5000));
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].payload == exact);
  EXPECT_EQ(s->reserved, 0) << "the room is given back";

  const std::string over = Payload(fits + 1, 'o');
  Sender send(fd, Frame(over));
  ASSERT_TRUE(PollUntil([&] { return s->awaitingRoom; }, 5000));
  PollUntil([] { return false; }, 20);
  EXPECT_EQ(events.size(), 1u) << "no event, no one dropped";
  EXPECT_EQ(s->recvSize, 4096) << "it waits in its first buffer";
  Advance(2 * kFrameRateWindowMs);
  ASSERT_TRUE(PollUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1].Get("type"), 2);
  EXPECT_NE(console.text.find("ERROR: frame too slow: 127.0.0.1"), std::string::npos);
  ::close(fd);
}

// A frame is judged by what arrives over the window, not by the longest
// wait between two bytes: a byte every 20 s ends it once it is a window
// old, and so does any pace under the floor; a pace above it keeps going.
// The same on a server's client (dropped with the disconnect event) and on
// a socket of the game (closed).
TEST_F(ReceiveRoomTest, AFrameBelowTheFloorRateOverTheWindowEnds) {
  struct Case {
    int64_t everyMs;
    size_t bytes;
    bool ends;
  };
  const int64_t floorPerWindow = int64_t(kFrameFloorBytesPerSecond) * kFrameRateWindowMs / 1000;
  const Case cases[] = {
      {20000, 1, true},                                   // one byte every 20 s
      // Just under the floor and just over it, a quarter of a second apart.
      {250, size_t(kFrameFloorBytesPerSecond) / 4 - 1, true},
      {250, size_t(kFrameFloorBytesPerSecond) / 4 + 1, false},
      {kFrameRateWindowMs / 2, size_t(floorPerWindow), false},
  };
  for (const bool onServer : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (onServer ? "server's client" : "game's socket") << ", " << c.bytes
                                      << " bytes every " << c.everyMs << " ms");
      events.clear();
      console.text.clear();
      const auto [peer, listener, id, server] = OpenPeer(onServer);
      ASSERT_GE(peer, 0);
      kwSocket* s = g_SocketTable[int32_t(id)].socket;
      WriteAll(peer, FrameHeader(1 << 20) + std::string(100, 'x'));
      ASSERT_TRUE(PollUntil([&] { return s->frameReceived == 112; }));
      size_t sent = 0;
      bool ended = false;
      // Three windows of drips at the case's pace.
      for (int64_t t = 0; t < 3 * kFrameRateWindowMs && !ended; t += c.everyMs) {
        Advance(c.everyMs);
        WriteAll(peer, std::string(c.bytes, 'y'));
        sent += c.bytes;
        PollUntil([&] {
          ended = onServer ? Count(2) > 0 : s->os == -1;
          return ended || s->frameReceived == int32_t(112 + sent);
        });
      }
      EXPECT_EQ(ended, c.ends);
      EXPECT_EQ(console.text.find("ERROR: frame too slow: 127.0.0.1") != std::string::npos, c.ends);
      if (onServer && ended) {
        EXPECT_EQ(events.back().Get("socket"), id);
        EXPECT_EQ(g_SocketTable[int32_t(server)].server->clientCount, 0);
      }
      if (!onServer && ended) {
        EXPECT_EQ(s->frameReceived, 0) << "the unfinished frame is let go";
      }
      ::close(peer);
      if (listener >= 0) ::close(listener);
      if (server >= 0) Call("network_destroy", {Num(server)});
      Call("network_destroy", {Num(id)});
    }
  }
}

// Bytes that came while the game did not poll (a long step, a paused
// game) count for their frame: it is not ended for a pace that was the
// game's own.
TEST_F(ReceiveRoomTest, BytesThatCameWhileTheGameDidNotPollCount) {
  for (const bool onServer : {true, false}) {
    SCOPED_TRACE(onServer ? "server's client" : "game's socket");
    events.clear();
    console.text.clear();
    const auto [peer, listener, id, server] = OpenPeer(onServer);
    ASSERT_GE(peer, 0);
    kwSocket* s = g_SocketTable[int32_t(id)].socket;
    const std::string payload = Payload(1000, 'w');
    const std::string frame = Frame(payload);
    WriteAll(peer, frame.substr(0, 16));
    ASSERT_TRUE(PollUntil([&] { return s->frameReceived == 16; }));
    // The game stops polling for three windows; the rest comes meanwhile.
    Advance(3 * kFrameRateWindowMs);
    WriteAll(peer, frame.substr(16));
    for (int32_t i = 0; i < 1000 && Socket_Available(s) < int32_t(frame.size()) - 16; ++i) ::usleep(1000);
    ASSERT_TRUE(PollUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].Get("type"), 3);
    EXPECT_TRUE(events[0].payload == payload);
    EXPECT_EQ(console.text.find("ERROR: frame too slow"), std::string::npos);
    ::close(peer);
    if (listener >= 0) ::close(listener);
    if (server >= 0) Call("network_destroy", {Num(server)});
    Call("network_destroy", {Num(id)});
  }
}

// The game's own stream sockets share one allowance for unfinished frames:
// servers that drip large frames to it give way to one that sends, and
// none of them may hold more than the allowance together.
TEST_F(ReceiveRoomTest, TheGamesSocketsShareABoundedRoomThatSlowServersGiveUp) {
  g_NetSettings.clientReceiveHeld = 1 << 20;
  struct Peer {
    int fd = -1, listener = -1;
    double id = -1;
  };
  std::vector<Peer> drippers(4);
  for (Peer& p : drippers) {
    p.fd = ConnectRawPeer(&p.listener, &p.id);
    ASSERT_GE(p.fd, 0);
  }
  Peer sender;
  sender.fd = ConnectRawPeer(&sender.listener, &sender.id);
  ASSERT_GE(sender.fd, 0);
  std::vector<std::pair<int, double>> peers;
  for (const Peer& p : drippers) peers.emplace_back(p.fd, p.id);
  ASSERT_TRUE(HoldThenDrip(peers, FrameHeader(256u << 10), (128 << 10) + 1));
  EXPECT_EQ(console.text.find("ERROR: frame too slow"), std::string::npos) << "the drippers are above the floor";
  const std::string payload = Payload(512 << 10, 'P');
  {
    // Its pace is known once its frame is a window old; the drippers go on
    // dripping meanwhile.
    Sender send(sender.fd, Frame(payload));
    const kwSocket* s = g_SocketTable[int32_t(sender.id)].socket;
    for (int32_t round = 0; round < 4 && events.empty(); ++round) {
      PollUntil([&] { return !events.empty() || s->awaitingRoom; }, 20000);
      if (!events.empty()) break;
      Advance(kFrameRateWindowMs);
      for (const Peer& p : drippers) ::send(p.fd, std::string(1000, 'd').data(), 1000, MSG_NOSIGNAL);
      PollUntil([&] { return !events.empty(); }, 50);
    }
    ASSERT_FALSE(events.empty()) << console.text;
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Get("id"), sender.id);
  EXPECT_TRUE(events[0].payload == payload);
  int32_t closed = 0;
  kwSocket* pool[kMaxSockets];
  int32_t n = 0;
  for (const Peer& p : drippers) {
    kwSocket* s = g_SocketTable[int32_t(p.id)].socket;
    closed += s->os == -1;
    pool[n++] = s;
  }
  EXPECT_GE(closed, 1) << "a dripping server gave way";
  EXPECT_LE(Stream_RoomHeld(pool, n), g_NetSettings.clientReceiveHeld);
  EXPECT_NE(console.text.find("ERROR: slow frame dropped to make room: 127.0.0.1"), std::string::npos);
  for (const Peer& p : drippers) {
    ::close(p.fd);
    ::close(p.listener);
  }
  ::close(sender.fd);
  ::close(sender.listener);
}

// Frames that are fast enough never give way, but they must not keep the
// room from a frame that waits for it: a peer starting a new frame in the
// read that finishes its last one does not go before a frame that asked
// earlier, and a frame that waits in line behind others is not ended as
// too slow for the time it waited. Nobody is dropped and every frame
// arrives whole.
TEST_F(ReceiveRoomTest, AWaitingFrameHasTheRoomInTheOrderItAsked) {
  struct Write {
    int32_t peer;
    size_t bytes;
  };
  struct Case {
    const char* name;
    int32_t peers, framesEach;            // the holders, each sending its frames back to back
    std::vector<std::vector<Write>> steps;  // what each holder sends in each step
    int64_t stepMs;                       // the clock between steps
    int32_t honestBefore;                 // the honest frame comes before this many holders' frames
  };
  constexpr size_t kHolder = 60 << 10;
  constexpr size_t kFrame = kHolder + 12, kStart = 30 << 10;
  const Case cases[] = {
      // One peer, each step finishing a frame and beginning the next.
      {"a chain of fast frames from one peer", 1, 6,
       {{{0, kStart}}, {{0, kFrame}}, {{0, kFrame}}, {{0, kFrame}}, {{0, kFrame}}, {{0, kFrame}},
        {{0, kFrame - kStart}}},
       5000, 2},
      // Four frames ask before the honest one; each finishes a step after
      // it has its room, so the last has waited three steps of 7 s.
      {"a line of frames ahead", 4, 1,
       {{{0, kStart}, {1, kStart}, {2, kStart}, {3, kStart}},
        {{0, kFrame - kStart}},
        {{1, kFrame - kStart}},
        {{2, kFrame - kStart}},
        {{3, kFrame - kStart}}},
       7000, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    console.text.clear();
    g_NetSettings.serverReceiveHeld = 64 << 10;
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Real("network_create_server", {Num(0), Num(port), Num(c.peers + 1)});
    ASSERT_GE(server, 0);
    struct Peer {
      int fd;
      int32_t id;
      std::string stream;
      size_t sent = 0;
    };
    std::vector<Peer> peers;
    for (int32_t p = 0; p < c.peers; ++p) {
      const auto [fd, id] = LogIn(port);
      peers.push_back({fd, id, {}});
      for (int32_t f = 0; f < c.framesEach; ++f) peers.back().stream += Frame(Payload(kHolder, char('a' + p + f)));
    }
    const auto [honestFd, honestClient] = LogIn(port);
    peers.push_back({honestFd, honestClient, Frame(Payload(32 << 10, 'H'))});
    const Peer& honest = peers.back();
    events.clear();
    // Settled: each client read all that was sent to it, or waits for room
    // (or is gone).
    auto settled = [&] {
      for (const Peer& p : peers) {
        const SocketEntry& e = g_SocketTable[p.id];
        if (!e.used || !e.socket) continue;
        size_t taken = size_t(e.socket->frameReceived);
        for (const NetEvent& ev : events)
          if (ev.Get("type") == 3 && ev.Get("id") == p.id) taken += ev.payload.size() + 12;
        if (taken != p.sent && !e.socket->awaitingRoom) return false;
      }
      return true;
    };
    for (size_t k = 0; k < c.steps.size(); ++k) {
      if (k > 0) Advance(c.stepMs);
      for (const Write& w : c.steps[k]) {
        Peer& p = peers[size_t(w.peer)];
        WriteAll(p.fd, p.stream.substr(p.sent, w.bytes));
        p.sent += w.bytes;
        ASSERT_TRUE(PollUntil(settled));
      }
      if (k == 0) {
        Peer& p = peers.back();
        WriteAll(p.fd, p.stream);
        p.sent = p.stream.size();
        ASSERT_TRUE(PollUntil(settled));
        ASSERT_TRUE(g_SocketTable[p.id].socket->awaitingRoom) << "the room is held";
      }
    }
    for (const Peer& p : peers) ASSERT_EQ(p.sent, p.stream.size());
    const int32_t frames = c.peers * c.framesEach + 1;
    for (int32_t i = 0; i < 3 && int32_t(events.size()) < frames; ++i) {
      Advance(c.stepMs);
      PollUntil([&] { return int32_t(events.size()) >= frames; });
    }
    ASSERT_EQ(int32_t(events.size()), frames) << console.text;
    int32_t before = 0;
    bool honestArrived = false;
    std::map<int32_t, size_t> read;
    for (const NetEvent& e : events) {
      ASSERT_EQ(e.Get("type"), 3) << "no one is dropped: " << console.text;
      const Peer& from = *std::find_if(peers.begin(), peers.end(), [&](const Peer& p) { return p.id == e.Get("id"); });
      size_t& at = read[from.id];
      EXPECT_TRUE(e.payload == from.stream.substr(at + 12, e.payload.size())) << "whole and in order";
      at += e.payload.size() + 12;
      if (from.id == honest.id) honestArrived = true;
      else if (!honestArrived) ++before;
    }
    EXPECT_TRUE(honestArrived);
    EXPECT_LT(before, c.honestBefore) << "the honest frame waited behind frames begun after it";
    Call("network_destroy", {Num(server)});
    for (const Peer& p : peers) {
      ::close(p.fd);
      Call("network_destroy", {Num(p.id)});
    }
  }
}

// Eight honest clients fill the engine's allowance with 8 MB frames sent at
// 200 KB/s each; then another writes a header announcing 16 MB with 4,085
// bytes of it in one write, and nothing more. One quick read says nothing
// of a frame's pace, and holders moving at a useful rate keep their room:
// no honest sender is dropped and all eight frames arrive whole.
TEST_F(ReceiveRoomTest, OneQuickWriteDisplacesNoHonestSender) {
  constexpr int32_t kHonest = 8;
  constexpr size_t kPayload = 8 << 20;
  constexpr int32_t kSteps = 40;        // one second of the clock each
  constexpr int32_t kAttackAt = 15;     // the step of the quick write
  const int32_t port = FreePort(SOCK_STREAM);
  const double server = Real("network_create_server", {Num(0), Num(port), Num(kHonest + 1)});
  ASSERT_GE(server, 0);
  std::vector<std::pair<int, int32_t>> honest;
  std::vector<std::string> frames;
  for (int32_t i = 0; i < kHonest; ++i) {
    honest.push_back(LogIn(port));
    frames.push_back(Frame(Payload(kPayload, char('a' + i))));
  }
  const auto [attacker, attackerClient] = LogIn(port);
  const int32_t attackerId = attackerClient;
  events.clear();
  const size_t piece = (frames[0].size() + kSteps - 1) / kSteps;
  for (int32_t step = 0; step < kSteps; ++step) {
    if (step > 0) Advance(1000);
    const size_t at = size_t(step) * piece;
    {
      std::vector<std::unique_ptr<Sender>> senders;
      for (int32_t i = 0; i < kHonest; ++i)
        senders.push_back(std::make_unique<Sender>(honest[size_t(i)].first, frames[size_t(i)].substr(at, piece)));
      const size_t want = std::min(at + piece, frames[0].size());
      ASSERT_TRUE(PollUntil(
          [&] {
            int32_t done = 0;
            for (const auto& h : honest) {
              const int32_t got = Received(h.second);
              done += got == int32_t(want) ||
                      (want == frames[0].size() && Count(3) > 0 && got == 0);
            }
            return done == kHonest || Count(2) > 0 || Count(3) == kHonest;
          },
          20000))
          << console.text;
      ASSERT_EQ(Count(2), 0) << "step " << step << ": " << console.text;
    }
    if (step == kAttackAt) {
      WriteAll(attacker, FrameHeader(uint32_t(kMaxFramedPacket) - 12) + std::string(4085, 'q'));
      const kwSocket* s = g_SocketTable[attackerId].socket;
      ASSERT_TRUE(PollUntil([&] { return s->awaitingRoom || Count(2) > 0; })) << console.text;
    }
  }
  ASSERT_TRUE(PollUntil([&] { return Count(3) == kHonest; }, 20000)) << console.text;
  std::map<int32_t, std::string> arrived;
  for (const NetEvent& e : events) {
    ASSERT_EQ(e.Get("type"), 3) << "no one is dropped: " << console.text;
    arrived[int32_t(e.Get("id"))] = e.payload;
  }
  ASSERT_EQ(arrived.size(), size_t(kHonest));
  for (int32_t i = 0; i < kHonest; ++i)
    EXPECT_TRUE(arrived[honest[size_t(i)].second] == frames[size_t(i)].substr(12)) << "sender " << i;
  EXPECT_EQ(console.text.find("slow frame dropped"), std::string::npos);
  for (const auto& h : honest) ::close(h.first);
  ::close(attacker);
}

// A holder that moves at the useful rate keeps its room whatever asks for
// it; one just under that rate gives it to a frame that has waited a
// window and would finish far sooner. Rates a step's worth either side.
TEST_F(ReceiveRoomTest, AHolderAtAUsefulRateKeepsItsRoom) {
  struct Case {
    int32_t bytesPerSecond;
    bool givesWay;
  };
  const int32_t useful = kFrameUsefulBytesPerSecond;
  const Case cases[] = {{useful * 8 / 10, true}, {useful * 12 / 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytesPerSecond << " bytes a second");
    events.clear();
    console.text.clear();
    g_NetSettings.serverReceiveHeld = 4 << 20;
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Real("network_create_server", {Num(0), Num(port), Num(2)});
    ASSERT_GE(server, 0);
    const auto [holder, holderClient] = LogIn(port);
    const auto [asker, askerClient] = LogIn(port);
    const int32_t holderId = holderClient, askerId = askerClient;
    events.clear();
    const std::string held = Frame(Payload((4 << 20) - 12 + 4096, 'h'));
    const std::string asked = Payload(64 << 10, 'a');
    size_t sent = 0;
    bool gaveWay = false;
    // Half-second steps: the holder sends at its rate throughout; the
    // asker's whole frame comes in the third step.
    for (int32_t step = 0; step < 30 && !gaveWay; ++step) {
      if (step > 0) Advance(500);
      const size_t n = step == 0 ? 12 : size_t(c.bytesPerSecond / 2);
      WriteAll(holder, held.substr(sent, n));
      sent += n;
      if (step == 2) {
        WriteAll(asker, Frame(asked));
        ASSERT_TRUE(PollUntil([&] { return g_SocketTable[askerId].socket->awaitingRoom; })) << console.text;
      }
      PollUntil([&] {
        gaveWay = Count(2) > 0;
        return gaveWay || Received(holderId) == int32_t(sent);
      });
    }
    EXPECT_EQ(gaveWay, c.givesWay) << console.text;
    if (c.givesWay) {
      ASSERT_TRUE(PollUntil([&] { return Count(3) == 1; }));
      for (const NetEvent& e : events) {
        if (e.Get("type") != 3) continue;
        EXPECT_EQ(e.Get("id"), askerId);
        EXPECT_TRUE(e.payload == asked);
      }
      EXPECT_NE(console.text.find("ERROR: slow frame dropped to make room"), std::string::npos);
    } else {
      EXPECT_TRUE(g_SocketTable[askerId].socket->awaitingRoom) << "it waits for the room";
      EXPECT_EQ(Count(3), 0);
    }
    Call("network_destroy", {Num(server)});
    ::close(holder);
    ::close(asker);
    Call("network_destroy", {Num(holderId)});
    Call("network_destroy", {Num(askerId)});
  }
}

// The clients of all the game's servers share one allowance: with three
// servers each taking a frame of half of it, the third frame waits for room
// (nobody is dropped) and arrives once one of the others has.
TEST_F(ReceiveRoomTest, AllServersShareOneAllowance) {
  g_pNetworkClock = Timer_GetMicroseconds;
  constexpr int64_t kAllowance = 1 << 20;
  g_NetSettings.serverReceiveHeld = kAllowance;
  std::vector<double> servers;
  std::vector<std::pair<int, int32_t>> clients;
  std::vector<std::string> payloads;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t port = FreePort(SOCK_STREAM);
    servers.push_back(Real("network_create_server", {Num(0), Num(port), Num(1)}));
    ASSERT_GE(servers.back(), 0);
    clients.push_back(LogIn(port));
    payloads.push_back(Payload(size_t(kAllowance / 2), char('k' + i)));
  }
  events.clear();
  auto pool = [] {
    kwSocket* all[kMaxSockets];
    const int32_t n = Server_ClientPool(all);
    return Stream_RoomHeld(all, n);
  };
  // Each sends all but its last byte: two hold their room, the third waits.
  std::string frames[3];
  for (int32_t i = 0; i < 3; ++i) frames[i] = Frame(payloads[size_t(i)]);
  {
    std::vector<std::unique_ptr<Sender>> senders;
    for (int32_t i = 0; i < 3; ++i)
      senders.push_back(std::make_unique<Sender>(clients[size_t(i)].first, frames[i].substr(0, frames[i].size() - 1)));
    int32_t waiting = 0;
    ASSERT_TRUE(PollUntil(
        [&] {
          int32_t holding = 0;
          waiting = 0;
          for (const auto& c : clients) {
            const kwSocket* s = g_SocketTable[c.second].socket;
            holding += s->frameReceived == int32_t(frames[0].size()) - 1;
            waiting += s->awaitingRoom;
          }
          return holding == 2 && waiting == 1;
        },
        5000))
        << console.text;
    EXPECT_LE(pool(), kAllowance);
  }
  for (int32_t i = 0; i < 3; ++i) WriteAll(clients[size_t(i)].first, frames[i].substr(frames[i].size() - 1));
  ASSERT_TRUE(PollUntil([&] { return Count(3) == 3; }, 5000)) << console.text;
  std::map<int32_t, std::string> arrived;
  for (const NetEvent& e : events) {
    ASSERT_EQ(e.Get("type"), 3) << "no one is dropped";
    arrived[int32_t(e.Get("id"))] = e.payload;
  }
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(arrived[clients[size_t(i)].second] == payloads[size_t(i)]);
  for (const auto& c : clients) ::close(c.first);
}

// On a raw server whose room is held by clients dripping frames, an honest
// client's unframed stream still arrives in deliveries as large as what is
// waiting, as it does when nobody holds the room: not cut into slivers of
// the first buffer's size.
TEST_F(ReceiveRoomTest, UnframedBytesHaveTheirShareWhileFramesHoldTheRoom) {
  constexpr size_t kStream = 4 << 20;
  g_NetSettings.serverReceiveHeld = 256 << 10;
  size_t deliveries[2] = {};
  for (const bool dripping : {false, true}) {
    SCOPED_TRACE(dripping ? "beside drippers" : "alone");
    events.clear();
    console.text.clear();
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Real("network_create_server_raw", {Num(0), Num(port), Num(5)});
    ASSERT_GE(server, 0);
    std::vector<std::pair<int, double>> drippers;
    for (int32_t i = 0; i < 4; ++i) {
      const int fd = ConnectPlain(port);
      ASSERT_TRUE(PollUntil([&] { return Count(1) == i + 1; }));
      drippers.emplace_back(fd, events.back().Get("socket"));
    }
    const int honest = ConnectPlain(port);
    ASSERT_TRUE(PollUntil([&] { return Count(1) == 5; }));
    const double honestId = events.back().Get("socket");
    events.clear();
    if (dripping) {
      ASSERT_TRUE(HoldThenDrip(drippers, FrameHeader(64u << 10), (60 << 10) + 1));
    }
    const std::string stream = Payload(kStream, 'u');
    {
      Sender send(honest, stream);
      size_t got = 0;
      ASSERT_TRUE(PollUntil(
          [&] {
            got = 0;
            for (const NetEvent& e : events)
              if (e.Get("type") == 3 && e.Get("id") == honestId) got += e.payload.size();
            return got == kStream;
          },
          20000))
          << got;
    }
    std::string arrived;
    for (const NetEvent& e : events) {
      if (e.Get("type") != 3) continue;
      EXPECT_EQ(e.Get("id"), honestId);
      arrived += e.payload;
      ++deliveries[dripping];
    }
    EXPECT_TRUE(arrived == stream);
    if (dripping) {
      EXPECT_EQ(Count(2), 0) << "the drippers keep their frames";
    }
    Call("network_destroy", {Num(server)});
    for (const auto& d : drippers) {
      ::close(d.first);
      Call("network_destroy", {Num(d.second)});
    }
    ::close(honest);
    Call("network_destroy", {Num(honestId)});
  }
  // Deliveries follow what was waiting at each step, so they vary; slivers
  // of the first buffer would be a thousand.
  EXPECT_LE(deliveries[1], 2 * deliveries[0] + 16) << "alone: " << deliveries[0];
}
