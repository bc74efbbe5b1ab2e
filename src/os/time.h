// Monotonic time and sleeping. The runner reads time only through the current
// time source, so tests can swap in a virtual clock that never really sleeps.
#pragma once

#include <cstdint>

namespace os {

class ITimeSource {
 public:
  virtual ~ITimeSource() = default;
  virtual int64_t Microseconds() = 0;       // monotonic, arbitrary origin
  virtual void SleepMicroseconds(int64_t us) = 0;
  // Gives the processor away briefly while polling the clock.
  virtual void Yield() = 0;
};

// The current source; the system clock unless one was set.
ITimeSource& Time();
// nullptr restores the system clock. The caller keeps ownership.
void SetTimeSource(ITimeSource* source);

// A clock that only moves when told to or when something sleeps on it.
class VirtualTimeSource final : public ITimeSource {
 public:
  explicit VirtualTimeSource(int64_t start = 1'000'000) : now_(start) {}
  int64_t Microseconds() override { return now_; }
  void SleepMicroseconds(int64_t us) override {
    if (us > 0) { now_ += us; slept_ += us; }
  }
  // Polling moves virtual time on a little, so every poll loop ends.
  void Yield() override { now_ += kPollStep; }
  void Advance(int64_t us) { now_ += us; }
  static constexpr int64_t kPollStep = 100;
  int64_t TotalSlept() const { return slept_; }

 private:
  int64_t now_;
  int64_t slept_ = 0;
};

// Wall-clock seconds since the epoch.
int64_t WallClockSeconds();

}  // namespace os
