#include "net/send_watch.h"

#include <algorithm>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

int64_t Net_UnsentBytes(int fd) {
  int unsent = 0;
  if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &unsent) != 0) return 0;
  return std::max(unsent, 0);
}

int64_t Net_PeerStepBytes(int fd) {
  int mss = 0;
  socklen_t len = sizeof mss;
  if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, &len) != 0 || mss <= 0) return 0;
  // A receiver's window opens again in steps of up to three segments (seen
  // on loopback and on small receive buffers); the segment size is a 16-bit
  // word, so this is under 192 KB.
  return int64_t(std::min(mss, 65535)) * 3;
}

SendQueueWatch::SendQueueWatch(int fd, int32_t windowMs, int32_t floorBytesPerSecond, int64_t nowMs)
    : fd_(fd), baseWindowMs_(std::max(windowMs, 1)), floor_(std::max(floorBytesPerSecond, 0)) {
  Restart(nowMs, 0);
}

void SendQueueWatch::Restart(int64_t nowMs, int64_t handed) {
  // The window gains the time the least rate needs for one of the peer's
  // steps, and what must leave in it is the least rate's worth over the
  // window as set: one step may be on its way. (Read here: a socket still
  // connecting has no segment size of its own yet.)
  const int64_t step = floor_ > 0 ? Net_PeerStepBytes(fd_) : 0;
  windowMs_ = baseWindowMs_ + (floor_ > 0 ? (step * 1000 + floor_ - 1) / floor_ : 0);
  floorBytes_ = std::max<int64_t>(floor_ * baseWindowMs_ / 1000, 1);
  // A few hundred marks at most, however far a low rate stretches it.
  sliceMs_ = std::max<int64_t>({baseWindowMs_ / 8, windowMs_ / 256, 1});
  startedMs_ = nowMs;
  left_ = 0;
  base_ = handed - Net_UnsentBytes(fd_);
  marks_.clear();
  marks_.push_back(Mark{nowMs, 0});
}

int64_t SendQueueWatch::LeftAt(int64_t ms) const {
  // The last mark at or before ms (the record keeps the one before the
  // window's start).
  int64_t left = 0;
  for (const Mark& m : marks_) {
    if (m.at > ms) break;
    left = m.left;
  }
  return left;
}

bool SendQueueWatch::KeepsPace(int64_t nowMs, int64_t handed) {
  // Bytes that left the queue: those handed to it (and those in it at the
  // start) less those still in it.
  const int64_t left = std::max<int64_t>(handed - base_ - Net_UnsentBytes(fd_), 0);
  if (left > left_) {
    left_ = left;
    // About a mark a slice: a newer mark within a slice of the one before
    // moves to now, so the judgement errs towards the peer by at most a
    // slice's bytes.
    if (marks_.size() > 1 && nowMs - marks_[marks_.size() - 2].at < sliceMs_) marks_.back() = Mark{nowMs, left};
    else marks_.push_back(Mark{nowMs, left});
  }
  while (marks_.size() > 1 && marks_[1].at <= nowMs - windowMs_) marks_.pop_front();
  if (nowMs - startedMs_ < windowMs_) return true;
  return left_ - LeftAt(nowMs - windowMs_) >= floorBytes_;
}
