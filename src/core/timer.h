// The engine clock in microseconds and the frame sleep with its sleep margin.
#pragma once

#include <cstdint>

// Sleep margin in milliseconds: the tail of every sleep spent pumping
// messages and polling the clock instead of sleeping in the OS.
extern int32_t g_SleepMargin;
// A margin from outside (the command line, the data image, options.ini):
// a negative one would make every frame sleep longer than asked, so it
// counts as none.
inline int32_t Timer_ClampSleepMargin(int32_t margin) { return margin < 0 ? 0 : margin; }

void InitTimer();
int64_t Timer_GetMicroseconds();
// The raw clock reading taken by InitTimer (randomize mixes it in).
int64_t Timer_GetStartReading();
void Timer_SleepMicroseconds(int64_t us);
void Timer_Sleep(int64_t us);

// The message pump run while the sleep polls; set by the runner.
extern void (*g_pTimerPumpMessages)();
