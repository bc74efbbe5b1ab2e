// Frame timing and the debug overlay: the timing sections of each frame,
// the frame rates with their summary at shutdown, and the overlay's bars
// and figures drawn over the finished frame.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/timer.h"
#include "gfx/batcher.h"
#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/font.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture_native.h"
#include "gfx/viewport.h"

float g_FpsReal = 0.0f;
int g_Fps = 0;
uint32_t (*g_DebugOverlayFlags)() = nullptr;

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
int s_FrameCounter = 0;
int s_MinFps = 0x7FFFFFFF, s_MaxFps = 0, s_AvgFps = 30;

// The glyph sheet, taken when drawing starts.
NativeTexture* s_Font = nullptr;
const uint8_t* s_Glyphs = nullptr;
int32_t s_First = 32, s_Last = 136;
constexpr float kSheetW = 256.0f, kSheetH = 128.0f;

uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

const uint8_t* Glyph(int32_t c) {
  if (!s_Glyphs || c < s_First || c > s_Last) return nullptr;
  return s_Glyphs + 4 * size_t(c - s_First);
}

int WindowW() { return g_ClientWidth > 0 ? g_ClientWidth : (g_ScreenWidth > 0 ? g_ScreenWidth : 1); }
int WindowH() { return g_ClientHeight > 0 ? g_ClientHeight : (g_ScreenHeight > 0 ? g_ScreenHeight : 1); }

struct Saved {
  float view[16], projection[16], world[16];
  uint32_t ztest, cull, lighting, fog;
};

void BeginDraw(Saved* s) {
  GraphicsFlush();
  g_RenderStates.PushState();
  s->ztest = g_RenderStates.GetRenderState(kRS_ZTestEnable);
  s->cull = g_RenderStates.GetRenderState(kRS_CullMode);
  s->lighting = g_RenderStates.GetRenderState(kRS_Lighting);
  s->fog = g_RenderStates.GetRenderState(kRS_FogEnable);
  Matrix_Get(kMatrixView, s->view);
  Matrix_Get(kMatrixProjection, s->projection);
  Matrix_Get(kMatrixWorld, s->world);
  const int w = WindowW(), h = WindowH();
  float view[16], projection[16], world[16];
  Matrix_Identity(view);
  view[12] = -float(w / 2) - 1.0f / float(w);
  view[13] = 1.0f / float(h) - float(h / 2);
  view[14] = 16000.0f;
  Matrix_BuildOrtho(projection, float(w), -float(h), 1.0f, 32000.0f);
  Matrix_Identity(world);
  Matrix_Set(kMatrixView, view);
  Matrix_Set(kMatrixProjection, projection);
  Matrix_Set(kMatrixWorld, world);
  g_RenderStates.SetRenderState(kRS_CullMode, 0);
  g_RenderStates.SetRenderState(kRS_ZTestEnable, 0);
  g_RenderStates.SetRenderState(kRS_Lighting, 0);
  g_RenderStates.SetRenderState(kRS_FogEnable, 0);
  g_RenderStates.SetRenderState(kRS_BlendEnable, 1);
}

// The sheet's texture is remade with the device: taken afresh each time.
void TakeFont() {
  if (!Font_DefaultSheet(&s_Font, &s_Glyphs, &s_First, &s_Last)) s_Font = nullptr;
}

void EndDraw(const Saved& s) {
  GraphicsFlush();
  g_RenderStates.SetRenderState(kRS_ZTestEnable, s.ztest);
  g_RenderStates.SetRenderState(kRS_CullMode, s.cull);
  g_RenderStates.SetRenderState(kRS_Lighting, s.lighting);
  g_RenderStates.SetRenderState(kRS_FogEnable, s.fog);
  g_RenderStates.SetRenderState(kRS_BlendEnable, 1);
  Matrix_Set(kMatrixProjection, s.projection);
  Matrix_Set(kMatrixView, s.view);
  Matrix_Set(kMatrixWorld, s.world);
  g_RenderStates.PopState();
}

void Quad(VertexPCT* v, float x1, float y1, float x2, float y2, float z, uint32_t colour, float u1 = 0,
          float v1 = 0, float u2 = 0, float v2 = 0) {
  v[0] = {x1, y1, z, colour, u1, v1};
  v[1] = {x2, y1, z, colour, u2, v1};
  v[2] = {x1, y2, z, colour, u1, v2};
  v[3] = {x2, y1, z, colour, u2, v1};
  v[4] = {x2, y2, z, colour, u2, v2};
  v[5] = {x1, y2, z, colour, u1, v2};
}

void DrawTimingBars() {
  const float w = float(WindowW());
  for (int32_t i = 0; i < s_Count; ++i) {
    const Section& s = s_Sections[i];
    if (s.end < s.start) continue;  // abandoned open
    const float x1 = float(s.start - s_FrameStart) / kDebugOverlayTimeScale * w;
    const float x2 = float(s.end - s_FrameStart) / kDebugOverlayTimeScale * w;
    auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 6));
    if (v) Quad(v, x1, 10, x2, 20, 0.5f, SwapRedBlue(s.colour));
  }
  auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimLineList, nullptr, 24, 10));
  if (!v) return;
  const float step = float(WindowW() / 4);
  for (int k = 0; k <= 4; ++k) {
    v[2 * k] = {float(k) * step, 8, 0.4f, 0xFFFFFFFFu, 0, 0};
    v[2 * k + 1] = {float(k) * step, 20, 0.4f, 0xFFFFFFFFu, 0, 0};
  }
}

int32_t Format(char* out, size_t size, const char* format, va_list args) {
  const int n = std::vsnprintf(out, size, format, args);
  return n < 0 ? 0 : n;
}

}  // namespace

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

float DebugOverlay_LineHeight() {
  if (!s_Glyphs && g_pGpuDevice) TakeFont();
  const uint8_t* at = Glyph('@');
  return float(at ? at[3] : 0) + 2.0f;
}

void DebugOverlay_EndFrame() {
  if (!s_Started) DebugOverlay_BeginFrame();
  DebugOverlay_TimingEnd();
  int64_t total = s_Sections[0].end - s_Sections[0].start;
  if (total < 1) total = 1;
  const double fps = 1e6 / double(g_SyncPresentTime + total);
  g_Fps = fps >= 2147483647.0 ? 2147483647 : int(float(fps));
  g_FpsReal = float(1e6 / double(total));
  s_Depth = 0;
  if (s_FrameCounter > 100) {
    if (g_Fps < s_MinFps) s_MinFps = g_Fps;
    if (g_Fps > s_MaxFps) s_MaxFps = g_Fps;
    s_AvgFps = int((int64_t(s_AvgFps) + g_Fps) / 2);
  }
  ++s_FrameCounter;
  const uint32_t flags = g_DebugOverlayFlags ? g_DebugOverlayFlags() : 0;
  if (g_pGpuDevice && (flags & kDebugOverlayFps)) {
    // The figures are the frame's own, before the overlay adds to them.
    const int changes = g_TextureChanges, calls = g_Batch.drawCalls;
    Saved saved;
    BeginDraw(&saved);
    DrawTimingBars();
    DebugOverlay_PrintOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", g_Fps, changes, calls);
    EndDraw(saved);
  }
  s_Started = false;
}

void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour) {
  auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 24, 4));
  if (!v) return;
  v[0] = {x, y + h, 0, colour, 0, 0};
  v[1] = {x, y, 0, colour, 0, 0};
  v[2] = {x + w, y + h, 0, colour, 0, 0};
  v[3] = {x + w, y, 0, colour, 0, 0};
}

int32_t DebugOverlay_DrawText(float x, float y, float sx, float sy, uint32_t colour, const char* text, int32_t max) {
  if (!text || !g_pGpuDevice) return 0;
  TakeFont();
  const int32_t length = int32_t(std::min<size_t>(std::strlen(text), size_t(max < 0 ? 0 : max)));
  if (length <= 0) return 0;
  auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, s_Font, 24, length * 6));
  if (!v) return 0;
  const uint32_t device = SwapRedBlue(colour);
  float pen = float(int32_t(x));
  const float top = float(int32_t(y));
  int32_t used = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t c = uint8_t(text[i]);
    if (c == '\t') {
      pen = float(int32_t((pen + 63.0f) / 64.0f) * 64);
      continue;
    }
    const uint8_t* g = Glyph(c);
    if (!g) continue;
    const float advance = float(g[2]) * sx;
    if (c != ' ') {
      Quad(v + 6 * used, pen, top, pen + advance, top + float(g[3]) * sy, 0.7f, device, float(g[0]) / kSheetW,
           float(g[1]) / kSheetH, float(g[0] + g[2]) / kSheetW, float(g[1] + g[3]) / kSheetH);
      ++used;
    }
    pen += advance;
  }
  GR_Batch_ReturnVerts((length - used) * 6);
  return int32_t(pen - float(int32_t(x)));
}

int32_t DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char text[2048];
  va_list args;
  va_start(args, format);
  Format(text, sizeof text, format, args);
  va_end(args);
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 0x7FFFFFFF);
}

int32_t DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char text[2048];
  va_list args;
  va_start(args, format);
  Format(text, sizeof text, format, args);
  va_end(args);
  const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& o : offsets) DebugOverlay_DrawText(x + o[0], y + o[1], 1, 1, outline, text, 0x7FFFFFFF);
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 0x7FFFFFFF) + 2;
}

int32_t DebugOverlay_TextWidth(const char* text, int32_t max) {
  if (!text) return 0;
  int32_t width = 0;
  for (int32_t i = 0; text[i] && i < max; ++i)
    if (const uint8_t* g = Glyph(uint8_t(text[i]))) width += g[2];
  return width;
}

void DebugOverlay_PrintFPSSummary() {
  const char* line = "---------------------------------------------------------------\n";
  err_csol->Output("%s", line);
  err_csol->Output("minFPS, maxFPS, avgFPS\n");
  err_csol->Output("%d, %d, %d\n", s_MinFps == 0x7FFFFFFF ? 0 : s_MinFps, s_MaxFps, s_AvgFps);
  err_csol->Output("%s", line);
}
