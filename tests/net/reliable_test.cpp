// Reliable datagrams over loopback, the peer played by a plain socket so
// acknowledgements can be withheld or forged.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "buffers/crc32.h"
#include "core/timer.h"
#include "tests/net/loopback.h"
#include "tests/net/net_fixture.h"

namespace {

// Microseconds added to the real clock; SetUp installs FakeClock as the network clock, so a test
// moves time forward by setting this offset instead of waiting.
int64_t s_offset = 0;
int64_t FakeClock() { return Timer_GetMicroseconds() + s_offset; }

struct Peer {
  int fd = -1;
  int32_t port = 0;
  // Loopback_Bind opens a loopback datagram socket and stores the port it got in port, which the
  // code under test sends to.
  Peer() { fd = Loopback_Bind(SOCK_DGRAM, &port); }
  ~Peer() { ::close(fd); }
  // The next datagram within a few ms, or "".
  std::string Receive() {
    pollfd p{fd, POLLIN, 0};
    // Waits at most 50 ms, so a timeout or poll error gives "" and "" means no datagram arrived.
    if (::poll(&p, 1, 50) <= 0) return "";
    char buf[65536];
    const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    return r > 0 ? std::string(buf, size_t(r)) : "";
  }
  void SendTo(int32_t to, const std::string& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(to));
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
};

// A packet {checksum, kind, sequence, body}; a wrong checksum on request.
std::string Packet(uint32_t kind, uint32_t sequence, const std::string& body, bool badChecksum = false) {
  // Twelve zero bytes of header come first, then the body: checksum at offset 0, kind at 4,
  // sequence at 8.
  std::string p(12, '\0');
  p += body;
  auto* b = reinterpret_cast<uint8_t*>(p.data());
  PutU32(b + 4, kind);
  PutU32(b + 8, sequence);
  // The CRC covers everything after the checksum field, so kind, sequence and body. For "hello"
  // that is 13 of 17 bytes. XOR with 1 flips the lowest bit to make a bad checksum.
  PutU32(b, Crc32(b + 4, int32_t(p.size()) - 4) ^ (badChecksum ? 1u : 0u));
  return p;
}

// Reads the 32-bit word at byte offset at, and the caller must keep at + 4 within the string.
uint32_t Word(const std::string& p, size_t at) { return GetU32(reinterpret_cast<const uint8_t*>(p.data()) + at); }

}  // namespace

class ReliableTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // The offset is cleared before the fake clock is installed, and the reliable state is reset,
    // so no resends or remembered senders carry over from an earlier test.
    s_offset = 0;
    g_pNetworkClock = FakeClock;
    Network_ReliableReset();
    port = FreePort(SOCK_DGRAM);
    socket = Real("network_create_socket_ext", {Num(1), Num(port)});
    ASSERT_GE(socket, 0);
    Call("network_set_config", {Num(2), Num(socket)});
  }
  void TearDown() override {
    Network_ReliableReset();
    NetTest::TearDown();
  }
  // Wraps the bytes in a buffer and sends them to the peer's port. The first test expects the
  // result to equal the byte count.
  double Send(const std::string& bytes) {
    const int32_t b = BufferOf(bytes);
    return Real("network_send_udp", {Num(socket), Str("127.0.0.1"), Num(peer.port), Num(b), Num(double(bytes.size()))});
  }

  Peer peer;
  int32_t port = 0;
  double socket = -1;
};

TEST_F(ReliableTest, AnUnacknowledgedPacketIsSentAgainAfterThreeSeconds) {
  EXPECT_EQ(Send("payload"), 7);
  const std::string first = peer.Receive();
  // 19 bytes are the 12-byte header plus the 7-byte payload, and the checksum covers the last 15.
  ASSERT_EQ(first.size(), 19u);
  EXPECT_EQ(Word(first, 0), Crc32(first.data() + 4, 15));
  EXPECT_EQ(Word(first, 4), 1u);
  EXPECT_EQ(first.substr(12), "payload");

  // The acknowledgement is lost: nothing before 3 s, the same packet after.
  s_offset = 2900000;
  Network_Poll();
  EXPECT_EQ(peer.Receive(), "");
  // 3.1 s is just past the resend interval, while 2.9 s was just short of it.
  s_offset = 3100000;
  Network_Poll();
  EXPECT_EQ(peer.Receive(), first);
  EXPECT_EQ(Network_PendingResends(), 1);

  // Its acknowledgement arrives: no more resends.
  peer.SendTo(port, Packet(2, 900, std::string(first.data() + 8, 4)));
  PollUntil([] { return Network_PendingResends() == 0; }, 50);
  EXPECT_EQ(Network_PendingResends(), 0);
  s_offset = 9000000;
  Network_Poll();
  EXPECT_EQ(peer.Receive(), "") << "an acknowledgement is not itself acknowledged";
  EXPECT_EQ(Network_ReliablePeers(), 0) << "nor is its sender remembered";
}

TEST_F(ReliableTest, AcknowledgementsGoOutOnceAndUnansweredPacketsStop) {
  peer.SendTo(port, Packet(1, 5, "hello"));
  PollUntil([&] { return !events.empty(); }, 50);
  ASSERT_EQ(events.size(), 1u);
  // Acknowledgements are held about a second before going out. At 1.1 s one is due: 16 bytes, the
  // header plus sequence 5.
  s_offset = 1100000;
  Network_Poll();
  const std::string ack = peer.Receive();
  ASSERT_EQ(ack.size(), 16u);
  EXPECT_EQ(Word(ack, 12), 5u);
  EXPECT_EQ(Network_PendingResends(), 0) << "the acknowledgement is not kept for resending";

  // Our own packet, never acknowledged: sent ten times in all, then dropped.
  Send("lost");
  // The first send counts as one. Twelve later steps, each 3.1 s apart and starting after the 1.1
  // s already spent, give more chances than the limit, so the extra polls show the resending
  // stopped.
  int32_t sends = peer.Receive().empty() ? 0 : 1;
  for (int32_t i = 1; i <= 12; ++i) {
    s_offset = 1100000 + int64_t(i) * 3100000;
    Network_Poll();
    if (!peer.Receive().empty()) ++sends;
  }
  EXPECT_EQ(sends, kMaxReliableSends);
  EXPECT_EQ(Network_PendingResends(), 0);
  EXPECT_NE(console.text.find("never acknowledged, dropped after 10 sends"), std::string::npos);
}

TEST_F(ReliableTest, SendersAreForgottenWhenSilentAndTheTableIsBounded) {
  // Senders claimed by packets only: many more than the table holds.
  for (int32_t i = 0; i < kMaxReliablePeers + 100; ++i)
    EXPECT_TRUE(Network_RecordReceived(int32_t(socket), "127.0.0.1", 20000 + i, 1));
  // Every port from 20000 upward is new, so the table fills and then has to give up older entries.
  EXPECT_EQ(Network_ReliablePeers(), kMaxReliablePeers);
  // The most recent are remembered (a duplicate is seen), the oldest not.
  EXPECT_FALSE(Network_RecordReceived(int32_t(socket), "127.0.0.1", 20000 + kMaxReliablePeers + 99, 1));
  EXPECT_TRUE(Network_RecordReceived(int32_t(socket), "127.0.0.1", 20000, 1));

  // Port 30000 is heard one second before the expiry time. At one second past it, every other
  // sender is older than the expiry time.
  s_offset = int64_t((kReliablePeerExpirySeconds - 1) * 1000000);
  EXPECT_TRUE(Network_RecordReceived(int32_t(socket), "127.0.0.1", 30000, 1));
  s_offset = int64_t((kReliablePeerExpirySeconds + 1) * 1000000);
  Network_Poll();
  EXPECT_EQ(Network_ReliablePeers(), 1) << "only the sender heard within the last minute stays";
}

TEST_F(ReliableTest, ReceiversDropDamageAndDuplicatesAndAcknowledgeTogether) {
  peer.SendTo(port, Packet(1, 7, "bad", true));
  peer.SendTo(port, Packet(1, 8, "good"));
  peer.SendTo(port, Packet(1, 8, "good"));
  peer.SendTo(port, Packet(1, 9, "also"));
  peer.SendTo(port, Packet(9, 10, "odd kind"));
  peer.SendTo(port, std::string("\x01\x02", 2));
  PollUntil([&] { return events.size() >= 2; }, 50);
  // Extra polling gives any late packet a chance to show up as a wrongly delivered event.
  PollUntil([] { return false; }, 5);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, "good");
  EXPECT_EQ(events[1].payload, "also");
  EXPECT_EQ(events[1].Get("port"), peer.port);
  EXPECT_NE(console.text.find("does not match, discarding!"), std::string::npos);
  EXPECT_NE(console.text.find("Already received packet 8 from 127.0.0.1:"), std::string::npos);
  EXPECT_NE(console.text.find("(unknown type).  discarding!"), std::string::npos);

  // After a second both numbers are acknowledged in one packet, in order of
  // arrival (with the duplicate acknowledged again); the damaged one never.
  s_offset = 1100000;
  Network_Poll();
  const std::string ack = peer.Receive();
  ASSERT_GE(ack.size(), 20u);
  // Kind 2 carries sequence numbers from offset 12: 8, 8 again for the duplicate, then 9.
  EXPECT_EQ(Word(ack, 4), 2u);
  EXPECT_EQ(Word(ack, 12), 8u);
  EXPECT_EQ(Word(ack, 16), 8u);
  EXPECT_EQ(Word(ack, 20), 9u);
  // Checks every sequence slot so the damaged packet's number 7 appears nowhere.
  for (size_t at = 12; at + 4 <= ack.size(); at += 4) EXPECT_NE(Word(ack, at), 7u);
}

TEST_F(ReliableTest, APacketOfADestroyedSocketIsDroppedAtItsNextResend) {
  Send("x");
  EXPECT_EQ(Network_PendingResends(), 1);
  Call("network_destroy", {Num(socket)});
  // At the first resend time the packet's socket is gone, so the entry is removed instead of being
  // sent.
  s_offset = 3100000;
  Network_Poll();
  EXPECT_EQ(Network_PendingResends(), 0);
}
