// The pace of unfinished frames, and the receive memory that many sockets
// share: a socket that needs more room than is left takes it from the
// holders that are slow, never from one faster than itself nor before its
// own pace is known over a window, so a peer that fills the room with
// frames it drips cannot keep honest senders out, and one quick write
// cannot push them out.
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
// Frames refused room take a place in line: room that comes free goes to
// those that asked first, so a peer starting a new frame in the read that
// finishes its last one cannot keep it for ever.
uint64_t s_lastPlace = 0;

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

// The time a frame's pace is judged at: while it waits for room its bytes
// stay in the network through no fault of its sender, so its pace stands
// still at the moment it was first refused.
int64_t PaceNow(const kwSocket* s, int64_t now) { return s->placeInLine != 0 ? s->waitingSince : now; }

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
  if (s->frameExpected <= 0 || s->placeInLine != 0) return false;
  const int64_t w = WindowUs();
  if (now - s->frameStartedAt < w) return false;
  return Stream_WindowBytes(s, now) * 1000000 < int64_t(g_NetSettings.frameFloorBytesPerSecond) * w;
}

int64_t Stream_FinishMs(kwSocket* s, int64_t now) {
  if (s->frameExpected <= 0) return 0;
  now = PaceNow(s, now);
  const int64_t bytes = Stream_WindowBytes(s, now);
  if (bytes <= 0) return INT64_MAX;
  // The pace over the part of the window the frame has lived (at least a
  // millisecond, so a frame that has just begun is not taken as endless).
  const int64_t lived = std::clamp<int64_t>(now - s->frameStartedAt, 1000, WindowUs());
  const int64_t remaining = std::max<int64_t>(int64_t(s->frameExpected) - s->frameReceived, 0);
  return remaining * lived / bytes / 1000;
}

int64_t Stream_FrameRate(kwSocket* s, int64_t now) {
  if (s->frameExpected <= 0) return 0;
  now = PaceNow(s, now);
  const int64_t lived = std::clamp<int64_t>(now - s->frameStartedAt, 1000, WindowUs());
  return Stream_WindowBytes(s, now) * 1000000 / lived;
}

bool Stream_FrameUseful(kwSocket* s, int64_t now) {
  return s->frameExpected > 0 && Stream_FrameRate(s, now) >= g_NetSettings.frameUsefulBytesPerSecond;
}

int64_t Stream_AskerRate(const kwSocket* s, int64_t now) {
  if (s->frameExpected <= 0) return 0;
  // Not yet a window old: its pace is not known, however much its first
  // read brought.
  const int64_t lived = now - s->frameStartedAt;
  if (lived < WindowUs()) return -1;
  // What has come for the frame: read, and waiting in its socket for room
  // (while it waits, no more than the system holds for it can come).
  const int64_t arrived = int64_t(s->frameReceived) + std::max<int32_t>(s->bytesWaiting, 0);
  return arrived * 1000000 / lived;
}

namespace {

int64_t Taken(const kwSocket* s) { return std::max<int64_t>(s->reserved, int64_t(s->recvSize) - s->recvKeep); }

// The growth of buffers that hold unframed bytes being read.
int64_t UnframedHeld(kwSocket* const* pool, int32_t count) {
  int64_t held = 0;
  for (int32_t i = 0; i < count; ++i)
    if (pool[i] && pool[i]->frameExpected <= 0) held += std::max<int64_t>(int64_t(pool[i]->recvSize) - pool[i]->recvKeep, 0);
  return held;
}

}  // namespace

int64_t Stream_RoomHeld(kwSocket* const* pool, int32_t count) {
  int64_t held = 0;
  for (int32_t i = 0; i < count; ++i)
    if (pool[i]) held += Taken(pool[i]);
  return held;
}

void Stream_NoteRoomFreed() { ++s_roomFreed; }

void Stream_LeaveLine(kwSocket* s) {
  s->placeInLine = 0;
  s->waitingSince = 0;
  s->roomWanted = 0;
}

namespace {

// The frame has its room: the time it waited is taken out of its pace.
void Admit(kwSocket* s, int64_t now) {
  if (s->placeInLine == 0) return;
  const int64_t waited = std::max<int64_t>(now - s->waitingSince, 0);
  s->frameStartedAt += waited;
  s->rateWindowStart += waited;
  Stream_LeaveLine(s);
}

// The room that frames waiting before the asker still want.
int64_t WantedAhead(kwSocket* const* pool, int32_t count, const kwSocket* asker) {
  int64_t wanted = 0;
  for (int32_t i = 0; i < count; ++i) {
    const kwSocket* s = pool[i];
    if (!s || s == asker || s->dead || s->os == -1 || s->givenWay || s->placeInLine == 0) continue;
    if (asker->placeInLine == 0 || s->placeInLine < asker->placeInLine) wanted += s->roomWanted;
  }
  return wanted;
}

}  // namespace

bool Stream_MakeRoom(kwSocket* const* pool, int32_t count, kwSocket* asker, int64_t extra, int64_t cap,
                     void (*giveWay)(kwSocket* s, void* context), void* context) {
  const int64_t now = g_pNetworkClock();
  const bool frame = asker->frameExpected > 0;
  if (frame && asker->roomRefusedAt != 0 && asker->roomFreedSeen == s_roomFreed &&
      now - asker->roomRefusedAt >= 0 && now - asker->roomRefusedAt < kRoomRetryUs)
    return false;
  asker->roomRefusedAt = 0;
  const int64_t held = Stream_RoomHeld(pool, count);
  // Bytes without a frame go out at the end of the read that brought them,
  // and the buffer shrinks back at once: besides the free room, the
  // unframed reads in flight may take one delivery's worth between them, so
  // frames that hold the room cannot cut an honest stream into slivers.
  if (!frame) return held + extra <= cap || UnframedHeld(pool, count) + extra <= kMaxUnframedDelivery;
  if (extra <= cap && held + WantedAhead(pool, count, asker) + extra <= cap) {
    Admit(asker, now);
    return true;
  }
  auto refuse = [asker, now, extra, cap] {
    asker->roomRefusedAt = now != 0 ? now : 1;
    asker->roomFreedSeen = s_roomFreed;
    // A frame larger than all the room never has it: it is left to the
    // floor rather than kept in line.
    if (asker->placeInLine == 0 && extra <= cap) {
      asker->placeInLine = ++s_lastPlace;
      asker->waitingSince = now;
      asker->roomWanted = extra;
    }
    return false;
  };
  // An asker displaces holders only once its pace over a whole window is
  // known: one read of a few kilobytes says nothing of the rest.
  const int64_t askerRate = Stream_AskerRate(asker, now);
  if (askerRate < 0) return refuse();
  // ... and the time it needs at that pace for what has not come yet.
  const int64_t askerLeft = std::max<int64_t>(
      int64_t(asker->frameExpected) - asker->frameReceived - std::max<int32_t>(asker->bytesWaiting, 0), 0);
  const int64_t askerFinish = askerLeft == 0 ? 0 : askerRate > 0 ? askerLeft * 1000 / askerRate : INT64_MAX;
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
    // that moves slower than the asker or would finish later than it, gives
    // way: honest senders that are about to finish are waited for instead,
    // and so is one that moves at a useful rate, however far it has to go.
    const int64_t finish = Stream_FinishMs(s, now);
    const int64_t rate = Stream_FrameRate(s, now);
    if (finish > windowMs && (rate < askerRate || finish > askerFinish) &&
        rate < g_NetSettings.frameUsefulBytesPerSecond)
      slow[n++] = Holder{s, finish};
  }
  std::sort(slow, slow + n, [](const Holder& a, const Holder& b) {
    if (a.finish != b.finish) return a.finish > b.finish;
    return Taken(a.s) > Taken(b.s);
  });
  // Room that is free but promised to frames waiting before the asker is
  // not its to take: it goes ahead of them only on room a slow holder gives
  // up.
  const int64_t need = std::max<int64_t>(held + extra - cap, 1);
  int32_t take = 0;
  int64_t freed = 0;
  for (; take < n && freed < need; ++take) freed += Taken(slow[take].s);
  if (freed < need) return refuse();
  for (int32_t i = 0; i < take; ++i) {
    kwSocket* s = slow[i].s;
    net_detail::DropFrame(s);
    giveWay(s, context);
  }
  Admit(asker, now);
  return true;
}
