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
// stay. The new room is not cleared: nothing reads it before a receive has
// written it.
inline void GrowReceive(kwSocket* s, int32_t size) {
  if (size <= s->recvSize) return;
  auto* grown = static_cast<uint8_t*>(std::realloc(s->recvBuffer, size_t(size)));
  if (!grown) std::abort();
  s->recvBuffer = grown;
  s->recvSize = size;
}

// Once nothing is held, a buffer grown past its made size goes back to it,
// so a connection keeps no more than it needs between large packets.
inline void ShrinkReceive(kwSocket* s) {
  if (s->frameReceived != 0 || s->recvKeep <= 0 || s->recvSize <= s->recvKeep) return;
  auto* kept = static_cast<uint8_t*>(std::realloc(s->recvBuffer, size_t(s->recvKeep)));
  if (!kept) std::abort();
  s->recvBuffer = kept;
  s->recvSize = s->recvKeep;
}

// Lets go of the frame under way: its bytes, the room set aside for it and
// the buffer grown for it.
inline void DropFrame(kwSocket* s) {
  s->frameExpected = 0;
  s->frameReceived = 0;
  if (s->reserved > 0) Stream_NoteRoomFreed();
  s->reserved = 0;
  Stream_LeaveLine(s);
  ShrinkReceive(s);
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
// kMaxStreamPacketsPerStep of them; deliver(data, size) answers false when
// the socket is gone (nothing more is read then). The buffer grows only as
// bytes arrive: a frame asks mayGrow once for the room of all of it beyond
// the made buffer (kept in reserved until it is done), unframed bytes ask
// for each growth. When it refuses room for a frame, awaitingRoom is set and nothing
// more is read this time (the rest waits in the network); unframed bytes
// are then delivered as they are. The pace of a frame under way is noted on
// the network clock. True when anything was read.
template <typename Source, typename Deliver, typename MayGrow>
bool Stream_Assemble(kwSocket* s, Source& source, Deliver deliver, MayGrow mayGrow) {
  using net_detail::GrowReceive;
  using net_detail::ShrinkReceive;
  if (!s->recvBuffer || s->recvSize < int32_t(kFrameHeaderSize)) GrowReceive(s, 4096);
  if (s->givenWay) return false;
  s->awaitingRoom = false;
  const int64_t now = g_pNetworkClock();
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
        if (s->frameExpected > 0) Stream_NoteFrameStart(s, now);
      }
    }
    const bool framed = s->frameExpected > 0;
    if (framed && s->frameReceived >= s->frameExpected) {
      const int32_t size = s->frameExpected;
      s->frameExpected = 0;
      s->frameReceived = 0;
      if (s->reserved > 0) Stream_NoteRoomFreed();
      s->reserved = 0;
      if (!deliver(s->recvBuffer, size)) return read;
      ShrinkReceive(s);
      ++delivered;
      continue;
    }
    if (source.Available() <= 0) break;
    if (s->frameReceived >= s->recvSize) {
      if (framed) {
        // A frame that outgrows the made buffer first has the room for all
        // of it set aside, so once it is collecting it can always finish.
        if (s->reserved == 0) {
          s->bytesWaiting = source.Available();
          if (!mayGrow(int64_t(s->frameExpected) - s->recvKeep)) {
            s->awaitingRoom = true;
            return read;
          }
          s->reserved = int64_t(s->frameExpected) - s->recvKeep;
        }
        // Doubling up to the announced size: what the buffer holds stays
        // within twice what has come.
        const int32_t want = s->frameExpected / 2 < s->recvSize ? s->frameExpected : s->recvSize * 2;
        GrowReceive(s, want);
      } else {
        // A flood of unframed bytes goes out in deliveries of a bounded size.
        if (s->recvSize >= most || !mayGrow(int64_t(s->recvSize))) break;
        GrowReceive(s, s->recvSize * 2);
      }
    }
    const int32_t end = framed && s->frameExpected < s->recvSize ? s->frameExpected : s->recvSize;
    const int32_t r = source.Recv(s->recvBuffer + s->frameReceived, end - s->frameReceived);
    if (r <= 0) break;
    s->frameReceived += r;
    if (framed) Stream_NoteBytes(s, r, now);
    read = true;
  }
  if (s->frameExpected <= 0 && s->frameReceived > 0 &&
      !(s->frameExpected == 0 && net_detail::BeginsHeader(s->recvBuffer, s->frameReceived))) {
    const int32_t size = s->frameReceived;
    s->frameExpected = 0;
    s->frameReceived = 0;
    if (deliver(s->recvBuffer, size)) ShrinkReceive(s);
  }
  return read;
}
