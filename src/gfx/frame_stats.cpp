// Frame timing: the frame rate of every frame and its summary at shutdown.
#include "core/console.h"
#include "core/timer.h"
#include "gfx/batcher.h"
#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/texture_native.h"
#include "gfx/frame.h"

float g_FpsReal = 0.0f;
int g_Fps = 0;

namespace {

int64_t s_FrameStart = -1;
int s_FrameCounter = 0;
int s_MinFps = 0x7FFFFFFF, s_MaxFps = 0, s_AvgFps = 0;

}  // namespace

void DebugOverlay_BeginFrame() {
  s_FrameStart = Timer_GetMicroseconds();
  g_Batch.drawCalls = 0;
  g_TextureChanges = 0;
}

void DebugOverlay_EndFrame() {
  if (s_FrameStart < 0) DebugOverlay_BeginFrame();
  int64_t total = Timer_GetMicroseconds() - s_FrameStart;
  if (total < 1) total = 1;
  double fps = 1e6 / double(g_SyncPresentTime + total);
  g_Fps = fps >= 2147483647.0 ? 2147483647 : int(float(fps));
  g_FpsReal = float(1e6 / double(total));
  if (s_FrameCounter > 100) {
    if (g_Fps < s_MinFps) s_MinFps = g_Fps;
    if (g_Fps > s_MaxFps) s_MaxFps = g_Fps;
    s_AvgFps = int((int64_t(s_AvgFps) + g_Fps) / 2);
  }
  ++s_FrameCounter;
  DebugOverlay_DrawOverlays();
  s_FrameStart = -1;
}

void DebugOverlay_PrintFPSSummary() {
  const char* line = "---------------------------------------------------------------\n";
  err_csol->Output("%s", line);
  err_csol->Output("minFPS, maxFPS, avgFPS\n");
  err_csol->Output("%d, %d, %d\n", s_MinFps == 0x7FFFFFFF ? 0 : s_MinFps, s_MaxFps, s_AvgFps);
  err_csol->Output("%s", line);
}
