#include "core/timer.h"

#include "os/time.h"

int32_t g_SleepMargin = 10;
void (*g_pTimerPumpMessages)() = nullptr;

namespace {
int64_t g_timerStart = 0;
}

void InitTimer() { g_timerStart = os::Time().Microseconds(); }

int64_t Timer_GetStartReading() { return g_timerStart; }

int64_t Timer_GetMicroseconds() { return os::Time().Microseconds() - g_timerStart; }

void Timer_SleepMicroseconds(int64_t us) {
  if (us <= 0) return;
  if (us > 3'000'000) us = 3'000'000;
  const int64_t start = Timer_GetMicroseconds();
  const int64_t end = start + us;
  // The OS sleeps for everything but the margin; the margin is spent pumping
  // messages and polling, which keeps the frame start precise.
  const int64_t ms = (us - int64_t(Timer_ClampSleepMargin(g_SleepMargin)) * 1000) / 1000;
  if (ms > 0) os::Time().SleepMicroseconds(ms * 1000);
  for (;;) {
    if (g_pTimerPumpMessages) g_pTimerPumpMessages();
    const int64_t now = Timer_GetMicroseconds();
    if (now >= end || now < start) break;
    os::Time().Yield();
  }
}

void Timer_Sleep(int64_t us) { Timer_SleepMicroseconds(us); }
