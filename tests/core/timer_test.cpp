/*
 * Tests the timer's sleep and clock on a counting fake time source installed through
 * os::SetTimeSource. The fixture installs the clock before InitTimer, sets the sleep margin to 10
 * and counts message pumps. It undoes all of this in TearDown. Each case then checks how much of a
 * request went to the OS sleep and how much was spent polling.
 */
#include "core/timer.h"

#include "os/time.h"

#include <gtest/gtest.h>

namespace {

// Records how the sleep used the OS and the poll.
class CountingClock final : public os::ITimeSource {
 public:
  int64_t Microseconds() override { return now; }
  void SleepMicroseconds(int64_t us) override {
    osSleeps += us > 0 ? 1 : 0;
    osSlept += us;
    now += us;
  }
  void Yield() override { now += 100; }
  // now starts far from zero, so Timer_GetMicroseconds must measure from InitTimer. Each Yield
  // moves it 100 us, which is why a sleep may overrun its total by less than 100.
  int64_t now = 5'000'000, osSlept = 0;
  int osSleeps = 0;
};

class TimerSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetTimeSource(&clock);
    InitTimer();
    // The old margin is saved so TearDown can put it back for other tests. With 10, a 25,000 us
    // request sleeps 15,000 us in the OS and polls the rest.
    margin_ = g_SleepMargin;
    g_SleepMargin = 10;
    // pumps is static, so this captureless lambda can count into it.
    g_pTimerPumpMessages = [] { ++pumps; };
    pumps = 0;
  }
  void TearDown() override {
    g_SleepMargin = margin_;
    g_pTimerPumpMessages = nullptr;
    os::SetTimeSource(nullptr);
  }
  CountingClock clock;
  int32_t margin_ = 0;
  static inline int pumps = 0;
};

TEST_F(TimerSleep, MarginIsSpentPollingAndPumping) {
  struct Case { int64_t request, osSleep, total; } cases[] = {
      {5'000, 0, 5'000},               // shorter than the margin: no OS sleep
      {25'000, 15'000, 25'000},        // 15 ms asleep, 10 ms polling
      {10'000'000, 2'990'000, 3'000'000},  // cut to 3 s
      {0, 0, 0},
      {-5, 0, 0},
  };
  for (const Case& c : cases) {
    // Only osSlept is reset. now keeps running, so start is re-read for each case.
    clock.osSlept = 0;
    const int64_t start = Timer_GetMicroseconds();
    pumps = 0;
    Timer_SleepMicroseconds(c.request);
    EXPECT_EQ(clock.osSlept, c.osSleep) << c.request;
    EXPECT_GE(Timer_GetMicroseconds() - start, c.total) << c.request;
    EXPECT_LT(Timer_GetMicroseconds() - start, c.total + 100) << c.request;
    if (c.request > 0) {
      EXPECT_GT(pumps, 0) << c.request;
    }
  }
}

TEST_F(TimerSleep, ClockCountsFromInit) {
  clock.now += 1234;
  EXPECT_EQ(Timer_GetMicroseconds(), 1234);
}

}  // namespace
