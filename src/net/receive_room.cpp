// The pace of unfinished frames, and the receive memory that many sockets
// share: a socket that needs more room than is left takes it from the
// holders that are slow, never from one faster than itself, so a peer that
// fills the room with frames it drips cannot keep honest senders out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "net/network.h"
#include "net/stream_assembly.h"

namespace {

// Counts every release of set-aside room anywhere: a frame left waiting
// asks again at once when it moved, else only after kRoomRetryUs, so many
// waiting frames do not each walk the pool in every step.
uint64_t s_roomFreed = 0;
constexpr int64_t kRoomRetryUs = 100000;

int64_t WindowUs() {
  const int32_t ms = g_NetSettings.frameRateWindowMs;
  return int64_t(ms > 0 ? ms : 1) * 1000;
}

// Moves the window on to now: a window wholly past leaves its bytes as the
// previous one's, an older one leaves nothing.
void Roll(kwSocket* s, int64_t now) {
  const int64_t w = WindowUs();
  const int64_t since = now - s->rateWindowStart;
  if (since < w) return;
  s->ratePreviousBytes = since < 2 * w ? s->rateWindowBytes : 0;
  s->rateWindowBytes = 0;
  s->rateWindowStart += since / w * w;
}

}  // namespace

void Stream_NoteFrameStart(kwSocket* s, int64_t now) {
  s->frameStartedAt = now;
  s->rateWindowStart = now;
  s->rateWindowBytes = kFrameHeaderSize;
  s->ratePreviousBytes = 0;
}

void Stream_NoteBytes(kwSocket* s, int32_t n, int64_t now) {
  Roll(s, now);
  s->rateWindowBytes += n;
}

int64_t Stream_WindowBytes(kwSocket* s, int64_t now) {
  Roll(s, now);
  const int64_t w = WindowUs();
  const int64_t into = std::clamp<int64_t>(now - s->rateWindowStart, 0, w);
  return s->rateWindowBytes + s->ratePreviousBytes * (w - into) / w;
}

bool Stream_FrameTooSlow(kwSocket* s, int64_t now) {
  if (s->frameExpected <= 0) return false;
  const int64_t w = WindowUs();
  if (now - s->frameStartedAt < w) return false;
  return Stream_WindowBytes(s, now) * 1000000 < int64_t(g_NetSettings.frameFloorBytesPerSecond) * w;
}

int64_t Stream_FinishMs(kwSocket* s, int64_t now) {
  if (s->frameExpected <= 0) return 0;
  const int64_t bytes = Stream_WindowBytes(s, now);
  if (bytes <= 0) return INT64_MAX;
  // The pace over the part of the window the frame has lived (at least a
  // millisecond, so a frame that has just begun is not taken as endless).
  const int64_t lived = std::clamp<int64_t>(now - s->frameStartedAt, 1000, WindowUs());
  const int64_t remaining = std::max<int64_t>(int64_t(s->frameExpected) - s->frameReceived, 0);
  return remaining * lived / bytes / 1000;
}

namespace {

int64_t Taken(const kwSocket* s) { return std::max<int64_t>(s->reserved, int64_t(s->recvSize) - s->recvKeep); }

}  // namespace

int64_t Stream_RoomHeld(kwSocket* const* pool, int32_t count) {
  int64_t held = 0;
  for (int32_t i = 0; i < count; ++i)
    if (pool[i]) held += Taken(pool[i]);
  return held;
}

void Stream_NoteRoomFreed() { ++s_roomFreed; }

bool Stream_MakeRoom(kwSocket* const* pool, int32_t count, kwSocket* asker, int64_t extra, int64_t cap,
                     void (*giveWay)(kwSocket* s, void* context), void* context) {
  const int64_t now = g_pNetworkClock();
  const bool frame = asker->frameExpected > 0;
  if (frame && asker->roomRefusedAt != 0 && asker->roomFreedSeen == s_roomFreed &&
      now - asker->roomRefusedAt >= 0 && now - asker->roomRefusedAt < kRoomRetryUs)
    return false;
  asker->roomRefusedAt = 0;
  const int64_t held = Stream_RoomHeld(pool, count);
  if (held + extra <= cap) return true;
  // Bytes without a frame go out at the end of their read: they take only
  // what is free.
  if (!frame) return false;
  auto refuse = [asker, now] {
    asker->roomRefusedAt = now != 0 ? now : 1;
    asker->roomFreedSeen = s_roomFreed;
    return false;
  };
  const int64_t askerFinish = Stream_FinishMs(asker, now);
  const int64_t windowMs = WindowUs() / 1000;
  struct Holder {
    kwSocket* s;
    int64_t finish;
  };
  Holder slow[kMaxSockets];
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < kMaxSockets; ++i) {
    kwSocket* s = pool[i];
    if (!s || s == asker || s->dead || s->givenWay || s->frameExpected <= 0 || Taken(s) <= 0) continue;
    // Only a holder that would keep its room longer than the window, and
    // longer than the asker would, gives way: honest senders that are about
    // to finish are waited for instead.
    const int64_t finish = Stream_FinishMs(s, now);
    if (finish > windowMs && finish > askerFinish) slow[n++] = Holder{s, finish};
  }
  std::sort(slow, slow + n, [](const Holder& a, const Holder& b) {
    if (a.finish != b.finish) return a.finish > b.finish;
    return Taken(a.s) > Taken(b.s);
  });
  int32_t take = 0;
  int64_t freed = 0;
  for (; take < n && held - freed + extra > cap; ++take) freed += Taken(slow[take].s);
  if (held - freed + extra > cap) return refuse();
  for (int32_t i = 0; i < take; ++i) {
    kwSocket* s = slow[i].s;
    net_detail::DropFrame(s);
    giveWay(s, context);
  }
  return true;
}
