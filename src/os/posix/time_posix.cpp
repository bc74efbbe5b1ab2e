/*
 * Supplies time through a swappable ITimeSource. The default reads the monotonic clock in
 * microseconds and sleeps with nanosleep; SetTimeSource installs another source, and null restores
 * the default.
 */
#include "os/time.h"

#include <ctime>
#include <cerrno>
#include <sched.h>

namespace os {
namespace {

class SystemTimeSource final : public ITimeSource {
 public:
  int64_t Microseconds() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
  }
  void SleepMicroseconds(int64_t us) override {
    if (us <= 0) return;
    timespec req{time_t(us / 1'000'000), long((us % 1'000'000) * 1000)};
    // An interrupted sleep resumes with the remainder that nanosleep writes back into req.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
  }
  void Yield() override { sched_yield(); }
};

SystemTimeSource g_system;
ITimeSource* g_current = &g_system;

}  // namespace

ITimeSource& Time() { return *g_current; }
void SetTimeSource(ITimeSource* source) { g_current = source ? source : &g_system; }

int64_t WallClockSeconds() { return int64_t(::time(nullptr)); }

}  // namespace os
