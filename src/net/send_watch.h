// How a send that waits for room is judged: by the bytes that leave the
// socket's queue over a window, not by one wait for the socket to become
// writable. The system reports a stream socket writable only once a good
// part of its queue is free, so a peer that reads steadily but slowly can
// drain a large queue for minutes between two such reports. HTTP uploads
// and the game's own stream sockets both wait this way.
//
// Nor is a peer judged finer than it can show: a receiver opens its window
// again only once a few segments' worth of it is free, so a peer that reads
// steadily is seen taking nothing and then a step of bytes at once (on this
// machine's loopback, some 90 KB). The window a send is judged over gains
// the time the least rate needs for one such step: a peer that reads at the
// least rate or faster is never taken for one that stalled, however its
// steps fall.
#pragma once

#include <cstdint>
#include <deque>

class SendQueueWatch {
 public:
  // fd: the stream socket. Over every window of windowMs and one step's
  // time (above; once the watch is that old) at least windowMs'
  // worth at floorBytesPerSecond must leave the queue, and at least one
  // byte. The bytes already in the queue when the watch begins
  // count as they leave, as the ones handed later do.
  SendQueueWatch(int fd, int32_t windowMs, int32_t floorBytesPerSecond, int64_t nowMs);

  // Looks at the queue now, handed being every byte given to the socket
  // since the watch began: false once the send fell below its floor over
  // the last window.
  bool KeepsPace(int64_t nowMs, int64_t handed);
  // The bytes that have left the queue since the watch began, at the last
  // look.
  int64_t Left() const { return left_; }
  // Begins the judgement again from now, handed being every byte given to
  // the socket so far (those still in its queue count as they leave).
  void Restart(int64_t nowMs, int64_t handed);

 private:
  int64_t LeftAt(int64_t ms) const;

  int fd_;
  int64_t baseWindowMs_;
  int64_t floor_;  // bytes a second
  int64_t windowMs_ = 0;
  int64_t floorBytes_ = 0;
  int64_t sliceMs_ = 1;  // the resolution of the record of what left
  int64_t startedMs_ = 0;
  int64_t left_ = 0;
  int64_t base_ = 0;  // bytes handed before the watch (re)began, less those then in the queue
  struct Mark {
    int64_t at;
    int64_t left;  // left_ by then
  };
  std::deque<Mark> marks_;
};

// The bytes a stream socket holds that its peer has not acknowledged; 0
// when it cannot be read.
int64_t Net_UnsentBytes(int fd);
// The bytes a stream socket's peer is seen to take at once after its window
// was shut: a few of the connection's segments (0 when it is not known).
int64_t Net_PeerStepBytes(int fd);
