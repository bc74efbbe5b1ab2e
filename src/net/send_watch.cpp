#include "net/send_watch.h"

#include <algorithm>
#include <linux/sockios.h>
#include <sys/ioctl.h>

int64_t Net_UnsentBytes(int fd) {
  int unsent = 0;
  if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &unsent) != 0) return 0;
  return std::max(unsent, 0);
}

SendQueueWatch::SendQueueWatch(int fd, int32_t windowMs, int32_t floorBytesPerSecond, int64_t nowMs)
    : fd_(fd),
      windowMs_(std::max<int32_t>(windowMs, kBuckets)),
      floorBytes_(std::max<int64_t>(int64_t(std::max(floorBytesPerSecond, 0)) * std::max<int32_t>(windowMs, 1) / 1000, 1)),
      startedMs_(nowMs) {}

void SendQueueWatch::Restart(int64_t nowMs, int64_t handed) {
  startedMs_ = nowMs;
  left_ = 0;
  base_ = handed;
  for (Bucket& b : buckets_) b = Bucket{};
}

void SendQueueWatch::Add(int64_t nowMs, int64_t bytes) {
  const int64_t at = nowMs / (windowMs_ / kBuckets);
  Bucket& b = buckets_[size_t(at % kBuckets)];
  if (b.at != at) b = Bucket{at, 0};
  b.bytes += bytes;
}

int64_t SendQueueWatch::WindowBytes(int64_t nowMs) const {
  const int64_t at = nowMs / (windowMs_ / kBuckets);
  int64_t sum = 0;
  for (const Bucket& b : buckets_) sum += b.at > at - kBuckets && b.at <= at ? b.bytes : 0;
  return sum;
}

bool SendQueueWatch::KeepsPace(int64_t nowMs, int64_t handed) {
  // Bytes that left the queue: those handed to it less those still in it.
  const int64_t left = std::max<int64_t>(handed - base_ - Net_UnsentBytes(fd_), 0);
  if (left > left_) {
    Add(nowMs, left - left_);
    left_ = left;
  }
  if (nowMs - startedMs_ < windowMs_) return true;
  return WindowBytes(nowMs) >= floorBytes_;
}
