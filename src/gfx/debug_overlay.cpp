/*
 * Draws the debug overlay's text and rectangles in window pixels with a bitmap font sheet.
 * DebugOverlay_BeginDraw flushes the batcher, pushes the render states, saves depth test, culling,
 * lighting, fog and the three matrices, and sets a top-left-origin orthographic view with identity
 * world before taking the font sheet. DebugOverlay_EndDraw flushes and restores them, so the
 * drawing helpers belong between the two calls. DebugOverlay_DrawText writes six vertices per
 * visible glyph into batches, and the printf helpers first format into a 2048-byte buffer. The
 * glyph table holds four bytes per character: sheet x, sheet y, width and height.
 */
#include "gfx/debug_overlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/batcher.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/font.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"

uint32_t DebugOverlayFlags = 0;
DebugOverlayHooks g_DebugOverlayHooks;

namespace {

// The glyph table covers characters 32 to 136 inclusive, 105 entries of four bytes.
constexpr int32_t kFirstChar = 32, kLastChar = 136;
// Glyph pixel positions are divided by these to give texture coordinates.
constexpr float kSheetWidth = 256, kSheetHeight = 128;
constexpr size_t kFormatBuffer = 2048;

NativeTexture* s_FontTexture = nullptr;
const uint8_t* s_Glyphs = nullptr;

// Returns null before a font is taken or outside the range; 'A' (65) sits at byte 4 × 33 = 132.
const uint8_t* Glyph(unsigned char c) {
  return s_Glyphs && c >= kFirstChar && c <= kLastChar ? s_Glyphs + 4 * (c - kFirstChar) : nullptr;
}

struct SavedDrawState {
  float view[16], projection[16], world[16];
  uint32_t ztest, cull, lighting, fog;
};
// There is a single saved set, so begin and end calls cannot nest.
SavedDrawState s_Saved;

// The sheet's texture is remade with the device: taken afresh each time.
void TakeFont() { s_FontTexture = Font_DefaultSheet(&s_Glyphs); }

}  // namespace

void DebugOverlay_BeginDraw() {
  GraphicsFlush();
  g_RenderStates.PushState();
  s_Saved.ztest = g_RenderStates.GetRenderState(kRS_ZTestEnable);
  s_Saved.cull = g_RenderStates.GetRenderState(kRS_CullMode);
  s_Saved.lighting = g_RenderStates.GetRenderState(kRS_Lighting);
  s_Saved.fog = g_RenderStates.GetRenderState(kRS_FogEnable);
  Matrix_Get(kMatrixView, s_Saved.view);
  Matrix_Get(kMatrixProjection, s_Saved.projection);
  // The world matrix is the game's own: it is put back afterwards.
  Matrix_Get(kMatrixWorld, s_Saved.world);
  const float w = float(g_BackBufferWidth), h = float(g_BackBufferHeight);
  float view[16], projection[16], world[16];
  Matrix_Identity(view);
  // Shifts the origin to the top-left corner: a 1280-wide buffer moves x by -640 and a further
  // -1/1280.
  view[12] = -float(g_BackBufferWidth / 2) - 1.0f / w;
  view[13] = 1.0f / h - float(g_BackBufferHeight / 2);
  view[14] = 16000.0f;
  Matrix_Set(kMatrixView, view);
  // The negative height pairs with the view's y shift, so y grows downward from the top edge as
  // the header promises.
  Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
  Matrix_Set(kMatrixProjection, projection);
  Matrix_Identity(world);
  Matrix_Set(kMatrixWorld, world);
  GR_SetCulling(false);
  GR_SetZTestEnable(false);
  GR_SetLighting(false);
  g_RenderStates.SetRenderState(kRS_FogEnable, 0);
  g_RenderStates.SetRenderState(kRS_BlendEnable, 1);
  TakeFont();
}

void DebugOverlay_EndDraw() {
  GraphicsFlush();
  g_RenderStates.SetRenderState(kRS_ZTestEnable, s_Saved.ztest);
  g_RenderStates.SetRenderState(kRS_CullMode, s_Saved.cull);
  g_RenderStates.SetRenderState(kRS_Lighting, s_Saved.lighting);
  g_RenderStates.SetRenderState(kRS_FogEnable, s_Saved.fog);
  // The end sets blending to 1 rather than to a saved value, and the pop that follows restores
  // whatever the push recorded.
  g_RenderStates.SetRenderState(kRS_BlendEnable, 1);
  Matrix_Set(kMatrixView, s_Saved.view);
  Matrix_Set(kMatrixProjection, s_Saved.projection);
  Matrix_Set(kMatrixWorld, s_Saved.world);
  g_RenderStates.PopState();
}

namespace {

int32_t VPrint(float x, float y, uint32_t colour, const char* format, va_list args) {
  char text[kFormatBuffer];
  std::vsnprintf(text, sizeof text, format, args);
  // A limit of 0x7FFFFFFF draws the whole formatted text.
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 0x7FFFFFFF);
}

}  // namespace

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour) {
  // An untextured quad of 24-byte vertices; if allocation fails, nothing is drawn.
  VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 24, 4));
  if (!v) return;
  v[0] = {x, y + height, 0, colour, 0, 0};
  v[1] = {x, y, 0, colour, 0, 0};
  v[2] = {x + width, y + height, 0, colour, 0, 0};
  v[3] = {x + width, y, 0, colour, 0, 0};
}

int32_t DebugOverlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                              int32_t max) {
  if (!text || max <= 0) return 0;
  TakeFont();
  // Draws whichever is shorter, the string or max.
  const int32_t count = int32_t(std::min<size_t>(std::strlen(text), size_t(max)));
  const int32_t pen0 = int32_t(x), top = int32_t(y);
  if (count == 0) return 0;
  // Long texts go in pieces the batcher holds.
  const int32_t perCall = std::max(1, GR_Batch_GetMaxVertices() / 6);
  const uint32_t device = Colour_SwapRedBlue(colour);
  float pen = float(pen0);
  for (int32_t start = 0; start < count; start += perCall) {
    const int32_t n = std::min(perCall, count - start);
    // Room is taken for six vertices per character, even for characters that draw nothing; the
    // unused part is handed back below.
    VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, s_FontTexture, 24, n * 6));
    // On a failed allocation, returns the width drawn so far.
    if (!v) return int32_t(pen) - pen0;
    int32_t used = 0;
    for (int32_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[start + i]);
      if (c == '\t') {
        // Moves to the next multiple of 64: a pen at 70 goes to 128, and a pen at 64 stays at 64.
        pen = float(int32_t((pen + 63) / 64) * 64);
        continue;
      }
      const uint8_t* g = Glyph(c);
      // Characters without a glyph neither draw nor advance.
      if (!g) continue;
      const float advance = g[2] * xscale;
      if (c == ' ') {
        pen += advance;
        continue;
      }
      const float u0 = g[0] / kSheetWidth, v0 = g[1] / kSheetHeight;
      const float u1 = (g[0] + g[2]) / kSheetWidth, v1 = (g[1] + g[3]) / kSheetHeight;
      // The quad is the advance wide and g[3] × yscale tall, at depth 0.7.
      const float x1 = pen + advance, y0 = float(top), y1 = float(top) + g[3] * yscale;
      // Two triangles of three vertices each, packed after the quads already written.
      VertexPCT* q = v + 6 * used++;
      q[0] = {pen, y0, 0.7f, device, u0, v0};
      q[1] = {x1, y0, 0.7f, device, u1, v0};
      q[2] = {pen, y1, 0.7f, device, u0, v1};
      q[3] = {x1, y0, 0.7f, device, u1, v0};
      q[4] = {x1, y1, 0.7f, device, u1, v1};
      q[5] = {pen, y1, 0.7f, device, u0, v1};
      pen = x1;
    }
    // Hands back the vertices of tabs, spaces and skipped characters.
    if (used < n) GR_Batch_ReturnVerts((n - used) * 6);
  }
  return int32_t(pen) - pen0;
}

int32_t DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  const int32_t width = VPrint(x, y, colour, format, args);
  va_end(args);
  return width;
}

int32_t DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char text[kFormatBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& o : offsets) DebugOverlay_DrawText(x + o[0], y + o[1], 1, 1, outline, text, 0x7FFFFFFF);
  // The +2 covers the one-pixel outline on each side.
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 0x7FFFFFFF) + 2;
}

int32_t DebugOverlay_PrintCentred(float y, float width, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char text[kFormatBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // With width 640 and text 100 pixels wide, drawing starts at x = 270.5.
  const float x = (width + 1 - float(DebugOverlay_TextWidth(text))) * 0.5f;
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 0x7FFFFFFF);
}

int32_t DebugOverlay_TextWidth(const char* text, int32_t max) {
  if (!text) return 0;
  // Sums glyph widths only, so scale and tabs are not counted.
  if (!s_Glyphs) TakeFont();
  int32_t width = 0;
  for (int32_t i = 0; i < max && text[i]; ++i) {
    if (const uint8_t* g = Glyph(static_cast<unsigned char>(text[i]))) width += g[2];
  }
  return width;
}

float DebugOverlay_LineHeight() {
  if (!s_Glyphs) TakeFont();
  const uint8_t* at = Glyph('@');
  // One line is the height of the '@' glyph plus 2, or 14 when there is no font.
  return at ? float(at[3] + 2) : 14.0f;
}
