// How a send that waits for room is judged: by the bytes that leave the
// socket's queue over a window, not by one wait for the socket to become
// writable. The system reports a stream socket writable only once a good
// part of its queue is free, so a peer that reads steadily but slowly can
// drain a large queue for minutes between two such reports. HTTP uploads
// and the game's own stream sockets both wait this way.
#pragma once

#include <cstdint>

class SendQueueWatch {
 public:
  // fd: the stream socket. Over every window of windowMs (once the watch is
  // that old) at least floorBytesPerSecond's worth must leave the queue, and
  // at least one byte.
  SendQueueWatch(int fd, int32_t windowMs, int32_t floorBytesPerSecond, int64_t nowMs);

  // Looks at the queue now, handed being every byte given to the socket
  // since the watch began: false once the send fell below its floor over
  // the last window.
  bool KeepsPace(int64_t nowMs, int64_t handed);
  // The bytes that have left the queue since the watch began, at the last
  // look.
  int64_t Left() const { return left_; }
  // Begins the judgement again from now (the queue was empty: a send that
  // waits later is judged from then on).
  void Restart(int64_t nowMs, int64_t handed);

 private:
  static constexpr int32_t kBuckets = 8;
  void Add(int64_t nowMs, int64_t bytes);
  int64_t WindowBytes(int64_t nowMs) const;

  int fd_;
  int64_t windowMs_;
  int64_t floorBytes_;
  int64_t startedMs_;
  int64_t left_ = 0;
  int64_t base_ = 0;  // bytes handed before the watch (re)began
  struct Bucket {
    int64_t at = -1;
    int64_t bytes = 0;
  };
  Bucket buckets_[kBuckets];
};

// The bytes a stream socket holds that its peer has not acknowledged; 0
// when it cannot be read.
int64_t Net_UnsentBytes(int fd);
