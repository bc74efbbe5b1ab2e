/*
 * A null graphics device. Initialisation only records that a device exists and clears the
 * statistics, and the drawing calls do nothing. End_Frame counts presented frames per whole second
 * of Timer_GetMicroseconds time so that FrameStats_Print can report the lowest, highest and mean
 * per-second rate.
 */
#include "gfx/frame.h"

#include "core/console.h"
#include "core/timer.h"

#include <algorithm>

namespace {

// Frames presented per whole second, for the statistics printed at exit.
struct FrameStats {
  int64_t secondStart = -1;
  int framesThisSecond = 0;
  int minFps = 0, maxFps = 0;
  int64_t fpsSum = 0;
  int seconds = 0;
};
FrameStats g_stats;
bool g_deviceMade = false;

}  // namespace

bool GR_D3D_Init(os::WindowHandle, int, int, uint32_t) {
  // Only the null device exists so far: every call succeeds, nothing is drawn.
  g_deviceMade = true;
  g_stats = FrameStats{};
  return true;
}

void GR_D3D_Shutdown() { g_deviceMade = false; }

bool GR_D3D_RestoreDevice() { return g_deviceMade; }

void Start_Frame() {}

void End_Frame(bool present) {
  if (!present) return;
  const int64_t now = Timer_GetMicroseconds();
  if (g_stats.secondStart < 0) g_stats.secondStart = now;
  // A second closes on the first presented frame at least 1,000,000 µs after it opened. That frame
  // is counted in the new second, so 58 earlier frames record 58.
  if (now - g_stats.secondStart >= 1'000'000) {
    const int fps = g_stats.framesThisSecond;
    // The first closed second sets the minimum directly; otherwise the initial 0 would always win.
    g_stats.minFps = g_stats.seconds ? std::min(g_stats.minFps, fps) : fps;
    g_stats.maxFps = std::max(g_stats.maxFps, fps);
    g_stats.fpsSum += fps;
    ++g_stats.seconds;
    g_stats.framesThisSecond = 0;
    g_stats.secondStart = now;
  }
  ++g_stats.framesThisSecond;
}

void FrameStats_Print() {
  const int avg = g_stats.seconds ? int(g_stats.fpsSum / g_stats.seconds) : 0;
  dbg_csol->Output("-----------------------------------\n");
  dbg_csol->Output("minFPS, maxFPS, avgFPS\n");
  dbg_csol->Output("%d, %d, %d\n", g_stats.minFps, g_stats.maxFps, avg);
  dbg_csol->Output("-----------------------------------\n");
}

void GR_Draw_Clear(uint32_t) {}
