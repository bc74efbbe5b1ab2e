// Frame timing and the debug overlay: the timing sections of each frame,
// the frame rates with their summary at shutdown, and the overlay's bars,
// figures, panel and the other areas' overlays drawn over the finished frame.
#include <cmath>

#include "core/console.h"
#include "core/timer.h"
#include "gfx/batcher.h"
#include "gfx/colour.h"
#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/texture_native.h"
#include "gfx/viewport.h"

float g_FpsReal = 0.0f;
int g_Fps = 0;

namespace {

struct Section {
  int64_t start, end;
  uint32_t colour;
  const char* name;
};

Section s_Sections[kDebugOverlayMaxSections];
Section* s_Stack[kDebugOverlayMaxSections];
int32_t s_Depth = 0, s_Count = 0;
int64_t s_FrameStart = 0;
bool s_Started = false;
// The summary's figures: frames shown per second of wall clock, counted over
// the main loop's whole seconds (the frame's own work time says nothing of
// the rate the game ran at).
int s_MinFps = 0x7FFFFFFF, s_MaxFps = 0;
int64_t s_CountedFrames = 0, s_CountedMicros = 0;

int WindowW() { return g_ClientWidth > 0 ? g_ClientWidth : (g_ScreenWidth > 0 ? g_ScreenWidth : 1); }

void Quad(VertexPCT* v, float x1, float y1, float x2, float y2, float z, uint32_t colour, float u1 = 0,
          float v1 = 0, float u2 = 0, float v2 = 0) {
  v[0] = {x1, y1, z, colour, u1, v1};
  v[1] = {x2, y1, z, colour, u2, v1};
  v[2] = {x1, y2, z, colour, u1, v2};
  v[3] = {x2, y1, z, colour, u2, v1};
  v[4] = {x2, y2, z, colour, u2, v2};
  v[5] = {x1, y2, z, colour, u1, v2};
}

}  // namespace

void DebugOverlay_DrawTimingBars() {
  if (g_DebugOverlayHooks.debuggerPaused && g_DebugOverlayHooks.debuggerPaused()) return;
  const float w = float(WindowW());
  for (int32_t i = 0; i < s_Count; ++i) {
    const Section& s = s_Sections[i];
    if (s.end < s.start) continue;  // abandoned open
    const float x1 = float(s.start - s_FrameStart) / kDebugOverlayTimeScale * w;
    const float x2 = float(s.end - s_FrameStart) / kDebugOverlayTimeScale * w;
    auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 6));
    if (v) Quad(v, x1, 10, x2, 20, 0.5f, Colour_SwapRedBlue(s.colour));
  }
  auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimLineList, nullptr, 24, 10));
  if (!v) return;
  const float step = float(WindowW() / 4);
  for (int k = 0; k <= 4; ++k) {
    v[2 * k] = {float(k) * step, 8, 0.4f, 0xFFFFFFFFu, 0, 0};
    v[2 * k + 1] = {float(k) * step, 20, 0.4f, 0xFFFFFFFFu, 0, 0};
  }
}

void DebugOverlay_BeginFrame() {
  s_Depth = 0;
  s_Started = true;
  s_FrameStart = Timer_GetMicroseconds();
  s_Count = 0;
  g_Batch.drawCalls = 0;
  g_TextureChanges = 0;
  DebugOverlay_TimingBegin(0xFF000080u, "Total");
}

void DebugOverlay_TimingBegin(uint32_t colour, const char* name) {
  if (!s_Started) DebugOverlay_BeginFrame();
  if (s_Count >= kDebugOverlayMaxSections) return;
  Section* s = &s_Sections[s_Count++];
  s_Stack[s_Depth++] = s;
  s->start = Timer_GetMicroseconds();
  s->end = s->start - 1;
  s->colour = colour;
  s->name = name;
}

void DebugOverlay_TimingEnd() {
  if (s_Depth <= 0) return;
  s_Stack[--s_Depth]->end = Timer_GetMicroseconds();
}

int32_t DebugOverlay_SectionCount() { return s_Count; }
const char* DebugOverlay_SectionName(int32_t n) { return n >= 0 && n < s_Count ? s_Sections[n].name : nullptr; }
uint32_t DebugOverlay_SectionColour(int32_t n) { return n >= 0 && n < s_Count ? s_Sections[n].colour : 0; }

void DebugOverlay_EndFrame() {
  if (!s_Started) DebugOverlay_BeginFrame();
  DebugOverlay_TimingEnd();
  int64_t total = s_Sections[0].end - s_Sections[0].start;
  if (total < 1) total = 1;
  const double fps = 1e6 / double(g_SyncPresentTime + total);
  g_Fps = fps >= 2147483647.0 ? 2147483647 : int(float(fps));
  g_FpsReal = float(1e6 / double(total));
  s_Depth = 0;
  DebugOverlay_HandleInput();
  const uint32_t flags = DebugOverlayFlags;
  const bool audio = (flags & DEBUG_OVERLAY_AUDIO) && g_DebugOverlayHooks.audio;
  const bool sync = (flags & DEBUG_OVERLAY_AUDIO_SYNC) && g_DebugOverlayHooks.audioSync;
  if (g_pGpuDevice && ((flags & (DEBUG_OVERLAY_FPS | DEBUG_OVERLAY_PANEL)) || audio || sync)) {
    // The figures are the frame's own, before the overlay adds to them.
    const int changes = g_TextureChanges, calls = g_Batch.drawCalls;
    DebugOverlay_BeginDraw();
    if (flags & DEBUG_OVERLAY_FPS) {
      DebugOverlay_DrawTimingBars();
      DebugOverlay_PrintOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", g_Fps, changes, calls);
    }
    if (flags & DEBUG_OVERLAY_PANEL) DebugOverlay_DrawPanel();
    if (audio) g_DebugOverlayHooks.audio();
    if (sync) g_DebugOverlayHooks.audioSync();
    DebugOverlay_EndDraw();
  }
  s_Started = false;
}

void FrameStats_CountInterval(int32_t frames, int64_t micros) {
  // Shorter spans (the one the loop starts in) would give noise, not a rate.
  if (frames < 0 || micros < kFrameStatsShortestInterval) return;
  const int fps = int(std::lround(double(frames) * 1e6 / double(micros)));
  if (fps < s_MinFps) s_MinFps = fps;
  if (fps > s_MaxFps) s_MaxFps = fps;
  s_CountedFrames += frames;
  s_CountedMicros += micros;
}

void FrameStats_Reset() {
  s_MinFps = 0x7FFFFFFF;
  s_MaxFps = 0;
  s_CountedFrames = s_CountedMicros = 0;
}

// On the debug console: a run asked for its debug output ("-debugoutput")
// gets the table at its end; a player's terminal does not.
void DebugOverlay_PrintFPSSummary() {
  const char* line = "---------------------------------------------------------------\n";
  const int avg = s_CountedMicros > 0 ? int(std::lround(double(s_CountedFrames) * 1e6 / double(s_CountedMicros))) : 0;
  dbg_csol->Output("%s", line);
  dbg_csol->Output("minFPS, maxFPS, avgFPS\n");
  dbg_csol->Output("%d, %d, %d\n", s_MinFps == 0x7FFFFFFF ? 0 : s_MinFps, s_MaxFps, avg);
  dbg_csol->Output("%s", line);
}
