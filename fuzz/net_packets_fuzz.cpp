// The network's readers of what peers send: the stream cut into packets
// (frame and debugger headers, pieces of any size), the payload of a
// delivered packet, and the reliable layer's datagram check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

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

  const uint8_t* payload = Network_ReceiveReliable(0, data, int32_t(size), "127.0.0.1", 1);
  if (payload && (payload < data || payload > data + size)) std::abort();
  Network_ReliableReset();
  return 0;
}
