// Cutting an incoming byte stream into packets. A frame header (or a
// debugger packet's header) at the start of what arrives announces a packet
// of known size, which is collected however the network splits it and
// delivered whole, header included; bytes that do not start with a header
// are delivered as they came, everything waiting in one delivery.
//
// The source is the socket itself in the engine and a list of byte chunks
// in the fuzz target; it answers Available() (bytes waiting, 0 none) and
// Recv(buffer, length) (bytes read, 0 or less for nothing or an error).
#pragma once

#include <cstdlib>
#include <cstring>

#include "net/network.h"

namespace net_detail {

// Grows the socket's receive buffer to at least size bytes; the bytes held
// stay.
inline void GrowReceive(kwSocket* s, int32_t size) {
  if (size <= s->recvSize) return;
  auto* grown = static_cast<uint8_t*>(std::realloc(s->recvBuffer, size_t(size)));
  if (!grown) std::abort();
  std::memset(grown + s->recvSize, 0, size_t(size - s->recvSize));
  s->recvBuffer = grown;
  s->recvSize = size;
}

// Whether the n bytes begin a frame header or a debugger header (so more
// header bytes are to come).
inline bool BeginsHeader(const uint8_t* bytes, int32_t n) {
  uint8_t frame[4], debug[4];
  PutU32(frame, kFrameMagic);
  PutU32(debug, kDebugMagic);
  const int32_t k = n < 4 ? n : 4;
  return std::memcmp(bytes, frame, size_t(k)) == 0 || std::memcmp(bytes, debug, size_t(k)) == 0;
}

}  // namespace net_detail

// Reads what is waiting and delivers the packets that are complete, at most
// kMaxStreamPacketsPerStep of them;
// deliver(data, size) answers false when the socket is gone (nothing more is
// read then). True when anything was read.
template <typename Source, typename Deliver>
bool Stream_Assemble(kwSocket* s, Source& source, Deliver deliver) {
  using net_detail::GrowReceive;
  if (!s->recvBuffer || s->recvSize < int32_t(kFrameHeaderSize)) GrowReceive(s, 4096);
  bool read = false;
  int32_t delivered = 0;
  // A client that has not logged in gets no memory on its word alone; after
  // the login an announced frame is collected up to the framed maximum (the
  // header check holds it there), and unframed bytes go out in deliveries
  // of a bounded size.
  const bool beforeLogin = s->loginState == kLoginGreeted;
  const int32_t most = beforeLogin ? kMaxReceiveBeforeLogin : kMaxUnframedDelivery;
  for (;;) {
    if (s->frameExpected == 0) {
      if (delivered >= kMaxStreamPacketsPerStep) break;
      // The header of the next packet: 12 bytes, which may come in pieces
      // as long as what came so far can begin one.
      if (source.Available() <= 0) break;
      const int32_t r = source.Recv(s->recvBuffer + s->frameReceived, int32_t(kFrameHeaderSize) - s->frameReceived);
      if (r <= 0) break;
      read = true;
      s->frameReceived += r;
      if (s->frameReceived < int32_t(kFrameHeaderSize)) {
        if (net_detail::BeginsHeader(s->recvBuffer, s->frameReceived) && source.Available() <= 0) break;
        if (net_detail::BeginsHeader(s->recvBuffer, s->frameReceived)) continue;
        s->frameExpected = -1;
      } else {
        s->frameExpected = Network_PacketSizeFromHeader(s->recvBuffer);
        // Too large before the login: the bytes go out as they are, and
        // the login check turns them away.
        if (beforeLogin && s->frameExpected > most && s->frameExpected > s->recvSize) s->frameExpected = -1;
        if (s->frameExpected > s->recvSize) GrowReceive(s, s->frameExpected);
      }
    }
    const bool framed = s->frameExpected > 0;
    const int32_t room = framed ? s->frameExpected - s->frameReceived : s->recvSize - s->frameReceived;
    if (room > 0 && source.Available() > 0) {
      const int32_t r = source.Recv(s->recvBuffer + s->frameReceived, room);
      if (r <= 0) break;
      s->frameReceived += r;
      read = true;
    } else if (!framed || s->frameReceived < s->frameExpected) {
      break;
    }
    if (framed && s->frameReceived >= s->frameExpected) {
      const int32_t size = s->frameExpected;
      s->frameExpected = 0;
      s->frameReceived = 0;
      if (!deliver(s->recvBuffer, size)) return read;
      ++delivered;
      continue;
    }
    if (!framed && s->frameReceived >= s->recvSize) {
      // A flood of unframed bytes goes out in deliveries of a bounded size.
      if (s->recvSize >= most) break;
      GrowReceive(s, s->recvSize * 2);
    }
  }
  if (s->frameExpected <= 0 && s->frameReceived > 0 &&
      !(s->frameExpected == 0 && net_detail::BeginsHeader(s->recvBuffer, s->frameReceived))) {
    const int32_t size = s->frameReceived;
    s->frameExpected = 0;
    s->frameReceived = 0;
    deliver(s->recvBuffer, size);
  }
  return read;
}
