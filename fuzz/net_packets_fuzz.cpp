// The network's readers of what peers send: the stream cut into packets
// (frame and debugger headers, pieces of any size), the payload of a
// delivered packet, the reliable layer's datagram check, and several
// connections sharing one receive allowance (who waits for room, who gives
// way and in what order, who is too slow).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/timer.h"

#include "quiet_console.h"
#include "net/network.h"
#include "net/stream_assembly.h"

namespace {

// What has arrived and not been read, as a socket would hold it.
struct Pending {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  int32_t Available() { return int32_t(bytes.size() - at); }
  int32_t Recv(uint8_t* out, int32_t length) {
    const int32_t n = Available() < length ? Available() : length;
    for (int32_t i = 0; i < n; ++i) out[i] = bytes[at + size_t(i)];
    at += size_t(n);
    return n;
  }
};

int64_t s_now = 0;
int64_t FuzzClock() { return s_now; }

// Several connections of one server sharing a small receive allowance: the
// input says, step by step, which peer sends which bytes and how far the
// clock moves, so the room logic (who waits, who gives way and in what
// order, who is too slow) is driven as a server's service drives it.
struct Connection {
  std::unique_ptr<kwSocket> s;
  Pending source;
};

kwSocket* s_asker = nullptr;
bool s_wasUseful[8] = {};
Connection* s_connections = nullptr;
int32_t s_count = 0;

void GiveWay(kwSocket* s, void*) {
  if (!s_asker || s == s_asker) std::abort();
  // Only an asker whose pace is known over a whole window displaces anyone,
  // and never a holder that moved at the useful rate.
  if (s_now - s_asker->frameStartedAt < int64_t(g_NetSettings.frameRateWindowMs) * 1000) std::abort();
  for (int32_t i = 0; i < s_count; ++i)
    if (s_connections[i].s.get() == s && s_wasUseful[i]) std::abort();
  if (s->frameExpected != 0 || s->reserved != 0 || s->recvSize != s->recvKeep) std::abort();
  s->givenWay = true;
}

void RunConnections(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int32_t count = 2 + data[0] % 7;
  const int64_t cap = int64_t(data[1] % 32 + 1) * 4096;
  data += 2;
  size -= 2;
  g_pNetworkClock = FuzzClock;
  s_now = 1000000000;
  Connection connections[8];
  auto fresh = [](Connection& c) {
    c.s = std::make_unique<kwSocket>(kSocketStream);
    c.s->loginState = kLoginDone;
    Socket_AllocReceiveBuffer(c.s.get(), 4096);
    c.source = Pending{};
  };
  for (int32_t i = 0; i < count; ++i) fresh(connections[i]);
  s_connections = connections;
  s_count = count;
  auto pool = [&](kwSocket** out) {
    for (int32_t i = 0; i < count; ++i) out[i] = connections[i].s.get();
  };
  auto deliver = [](const uint8_t*, int32_t n) {
    if (n <= 0) std::abort();
    return true;
  };
  // Each step: a byte naming the connection and what happens (the low three
  // bits the connection, the next two the action), then its operands.
  for (size_t at = 0; at < size;) {
    const uint8_t op = data[at++];
    Connection& c = connections[(op & 7) % count];
    switch ((op >> 3) & 3) {
      case 0: {  // the peer sends the next bytes of the input
        size_t n = 0;
        if (at < size) {
          const size_t asked = size_t(data[at++]) + 1;
          n = std::min(asked, size - at);
        }
        c.source.bytes.insert(c.source.bytes.end(), data + at, data + at + n);
        at += n;
        break;
      }
      case 1: {  // the peer sends a frame header announcing a large frame
        if (at + 2 > size) return;
        const uint32_t payload = (uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8) % uint32_t(kMaxFramedPacket - 12);
        at += 2;
        uint8_t header[12];
        PutU32(header, kFrameMagic);
        PutU32(header + 4, kFrameHeaderSize);
        PutU32(header + 8, payload);
        c.source.bytes.insert(c.source.bytes.end(), header, header + 12);
        break;
      }
      case 2: {  // the peer sends a run of filler bytes
        const size_t n = at < size ? size_t(data[at++]) * 64 + 1 : 1;
        c.source.bytes.insert(c.source.bytes.end(), n, 0x5A);
        break;
      }
      default:  // the clock moves
        s_now += at < size ? int64_t(data[at++]) * 100000 : 1000000;
        break;
    }
    // The server's service: every connection with bytes waiting reads, then
    // those too slow or given way leave (and their peers come back anew).
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t k = 0; k < count; ++k) s_wasUseful[k] = Stream_FrameUseful(connections[k].s.get(), s_now);
      kwSocket* s = connections[i].s.get();
      if (s->givenWay) continue;
      s_asker = s;
      auto mayGrow = [&](int64_t extra) {
        kwSocket* all[8];
        pool(all);
        return Stream_MakeRoom(all, count, s, extra, cap, GiveWay, nullptr);
      };
      Stream_Assemble(s, connections[i].source, deliver, mayGrow);
      s_asker = nullptr;
      if (s->frameReceived < 0 || s->frameReceived > s->recvSize) std::abort();
      kwSocket* all[8];
      pool(all);
      if (Stream_RoomHeld(all, count) > cap + kMaxUnframedDelivery) std::abort();
    }
    for (int32_t i = 0; i < count; ++i) {
      kwSocket* s = connections[i].s.get();
      if (s->givenWay || Stream_FrameTooSlow(s, s_now)) {
        if (!s->givenWay) net_detail::DropFrame(s);
        fresh(connections[i]);
      }
    }
  }
  g_pNetworkClock = Timer_GetMicroseconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    Fuzz_QuietConsoles();
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  // The first byte picks the size of the pieces the stream arrives in,
  // whether the peer is a server's client still short of its login, and
  // whether its receive memory is short (so that growth is refused and the
  // frame waits).
  const size_t piece = size_t(data[0] % 64) + 1;
  const bool beforeLogin = data[0] & 64;
  const int64_t allowance = (data[0] & 128) ? 256 : int64_t(1) << 40;
  ++data;
  --size;

  kwSocket s(kSocketStream);
  s.loginState = beforeLogin ? kLoginGreeted : kLoginDone;
  Socket_AllocReceiveBuffer(&s, 64);
  Pending source;
  auto deliver = [](const uint8_t* packet, int32_t n) {
    if (n <= 0) std::abort();
    const uint8_t* payload = nullptr;
    int32_t payloadSize = 0;
    Network_PacketPayload(packet, n, &payload, &payloadSize);
    if (payload < packet || payloadSize < 0 || payload + payloadSize > packet + n) std::abort();
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < payloadSize; ++i) sum = uint8_t(sum + payload[i]);
    return true;
  };
  auto mayGrow = [&s, allowance](int64_t extra) { return s.recvSize + extra <= allowance; };
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    source.bytes.insert(source.bytes.end(), data + at, data + at + n);
    Stream_Assemble(&s, source, deliver, mayGrow);
    if (s.frameReceived < 0 || s.frameReceived > s.recvSize) std::abort();
    // The buffer holds no more than twice what has arrived of the packet
    // under way, and nothing beyond its made size once that is delivered.
    if (s.recvSize > 64 && s.recvSize > 2 * s.frameReceived) std::abort();
  }

  RunConnections(data, size);

  const uint8_t* payload = Network_ReceiveReliable(0, data, int32_t(size), "127.0.0.1", 1);
  if (payload && (payload < data || payload > data + size)) std::abort();
  Network_ReliableReset();
  return 0;
}
