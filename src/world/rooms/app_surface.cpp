// The application surface: the room's drawing target, sized from the window
// or by surface_resize, and its copy into the window.
#include "builtins/builtins.h"
#include "core/numeric.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/render_state.h"
#include "gfx/surface.h"
#include "gfx/texture_native.h"
#include "gfx/texture_table.h"
#include "object/builtin_variables.h"
#include "world/rooms/room_draw.h"
#include "world/rooms/room_draw_internal.h"

bool g_AppSurfaceEnableRequested = true;
bool g_AppSurfaceInEffect = true;
bool g_AppSurfaceDrawEnable = true;
int32_t g_AppSurfaceWidth = -1, g_AppSurfaceHeight = -1;
bool g_AppSurfacePendingResize = false;
int32_t g_AppSurfacePendingWidth = -1, g_AppSurfacePendingHeight = -1;

namespace {

// The size the surface had before it was switched off, taken up again when
// it is switched back on.
int32_t s_SavedWidth = -1, s_SavedHeight = -1;
bool s_InEffectLastFrame = true;
// The room was last drawn on the window and the surface does not hold it.
bool s_LeftBehind = false;

void AppSurface_CatchUp();

// Largest side surface_resize accepts for the application surface.
constexpr int32_t kMaxAppSurfaceSide = 8192;

}  // namespace

void AppSurface_Reset() {
  g_AppSurfaceEnableRequested = g_AppSurfaceInEffect = g_AppSurfaceDrawEnable = true;
  g_AppSurfaceWidth = g_AppSurfaceHeight = -1;
  // The surface of an earlier pass is gone with its device: a size kept from
  // it would stop the first room from sizing the window.
  g_AppSurfaceStoredWidth = g_AppSurfaceStoredHeight = 1;
  g_AppSurfacePendingResize = false;
  g_AppSurfacePendingWidth = g_AppSurfacePendingHeight = -1;
  s_SavedWidth = s_SavedHeight = -1;
  s_InEffectLastFrame = true;
  s_LeftBehind = false;
  g_AppSurfaceUsedByGame = false;
  g_pAppSurfaceCatchUp = AppSurface_CatchUp;
}

namespace {

// Copies the window's image into the application surface when the frame
// was drawn on the window. A use while the room is being drawn sees what is
// drawn so far, as it would in the surface; from the use on, every frame is
// drawn in the surface again.
void AppSurface_CatchUp() {
  if (!s_LeftBehind || !g_pGpuDevice) return;
  s_LeftBehind = false;
  NativeTexture* t = nullptr;
  {
    AppSurfaceEngineScope engine;
    t = GR_Surface_GetNative(g_ApplicationSurfaceId);
  }
  if (!t) return;
  GraphicsFlush();
  NativeTexture_Prepare(t);
  if (t->texture && g_pGpuDevice->CopyBackBufferTo(t->texture) == os::kGpuOk) t->flags |= kNativeTexResolveDue;
}

}  // namespace

bool AppSurface_DrawOnWindow(bool paintsAll) {
  if (!g_pGpuDevice) return false;
  const bool want = paintsAll && g_AppSurfaceInEffect && g_AppSurfaceDrawEnable && !g_AppSurfaceUsedByGame &&
                    GR_Surface_Exists(g_ApplicationSurfaceId) && g_AppSurfaceWidth == WindowWidth() &&
                    g_AppSurfaceHeight == WindowHeight() && GR_Surface_StackDepth() == 0;
  GraphicsFlush();
  const bool on = g_pGpuDevice->SetBackBufferOnWindow(want) && want;
  s_LeftBehind = on;
  return on;
}

void AppSurface_PrepareFrame() {
  if (g_AppSurfaceEnableRequested) {
    if (!s_InEffectLastFrame && s_SavedWidth > 0) {
      g_AppSurfaceWidth = s_SavedWidth;
      g_AppSurfaceHeight = s_SavedHeight;
    }
    if (g_AppSurfaceWidth <= 0 || g_AppSurfaceHeight <= 0) {
      g_AppSurfaceWidth = WindowWidth();
      g_AppSurfaceHeight = WindowHeight();
    }
    if (g_ApplicationSurfaceId < 0 || !GR_Surface_Exists(g_ApplicationSurfaceId)) {
      g_ApplicationSurfaceId = GR_Surface_Create(g_AppSurfaceWidth, g_AppSurfaceHeight, -1);
      g_AppSurfaceStoredWidth = g_AppSurfaceWidth;
      g_AppSurfaceStoredHeight = g_AppSurfaceHeight;
    }
    if (g_AppSurfacePendingResize) {
      g_AppSurfacePendingResize = false;
      GR_Surface_Resize(g_ApplicationSurfaceId, g_AppSurfacePendingWidth, g_AppSurfacePendingHeight);
      g_AppSurfaceWidth = g_AppSurfacePendingWidth;
      g_AppSurfaceHeight = g_AppSurfacePendingHeight;
    }
  } else {
    g_AppSurfaceWidth = WindowWidth();
    g_AppSurfaceHeight = WindowHeight();
    if (GR_Surface_Exists(g_ApplicationSurfaceId)) GR_Surface_Free(g_ApplicationSurfaceId, true);
    g_ApplicationSurfaceId = kNoApplicationSurface;
  }
  g_AppSurfaceInEffect = g_AppSurfaceEnableRequested;
  s_InEffectLastFrame = g_AppSurfaceInEffect;
  g_RunnerVars.applicationSurface = g_ApplicationSurfaceId;
}

bool GR_AppSurface_RequestResize(int32_t width, int32_t height) {
  if (width < 1 || width > kMaxAppSurfaceSide || height < 1 || height > kMaxAppSurfaceSide) return false;
  g_AppSurfacePendingResize = true;
  g_AppSurfacePendingWidth = width;
  g_AppSurfacePendingHeight = height;
  return true;
}

void GR_AppSurface_SetEnabled(bool on) {
  if (g_AppSurfaceEnableRequested) {
    s_SavedWidth = g_AppSurfaceWidth;
    s_SavedHeight = g_AppSurfaceHeight;
  }
  g_AppSurfaceEnableRequested = on;
}

void GR_Window_GetAppSurfaceRect(int32_t rect[4]) {
  const int32_t w = WindowWidth(), h = WindowHeight();
  rect[0] = 0;
  rect[1] = 0;
  rect[2] = w;
  rect[3] = h;
  if (!g_KeepAspectRatio || !g_AppSurfaceInEffect || g_AppSurfaceWidth <= 0 || g_AppSurfaceHeight <= 0) return;
  const float aspect = float(g_AppSurfaceWidth) / float(g_AppSurfaceHeight);
  if (float(h) > float(w) / aspect) {
    const float dh = float(g_AppSurfaceHeight) / float(g_AppSurfaceWidth) * float(w);
    rect[1] = TruncToInt32((float(h) - dh) * 0.5f);
    rect[3] = rect[1] + TruncToInt32(dh);
  } else if (float(w) / aspect > float(h)) {
    const float dw = float(h) * aspect;
    rect[0] = TruncToInt32((float(w) - dw) * 0.5f);
    rect[2] = rect[0] + TruncToInt32(dw);
  }
}

void GR_DrawAppSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect,
                       bool resetStates) {
  AppSurfaceEngineScope engine;
  GraphicsFlush();
  if (!Texture_Get(GR_Surface_GetTexture(g_ApplicationSurfaceId))) return;
  const float sw = float(GR_Surface_GetWidth(surface)), sh = float(GR_Surface_GetHeight(surface));
  if (resetStates) {
    const int states[] = {kRS_CullMode, kRS_ZTestEnable, kRS_Lighting, kRS_FogEnable, kRS_BlendEnable,
                          kRS_AlphaTestEnable, kRS_StencilEnable};
    for (int s : states) GR_D3D_ApplyRenderState(s, 0);
  }
  float drawW = float(w), drawH = float(h), ox = 0, oy = 0;
  if (keepAspect && sw > 0 && sh > 0) {
    const float aspect = sw / sh;
    if (float(h) > float(w) / aspect) {
      drawH = sh / sw * float(w);
      oy = (float(h) - drawH) * 0.5f;
    } else if (float(w) / aspect > float(h)) {
      drawW = float(h) * aspect;
      ox = (float(w) - drawW) * 0.5f;
    }
  }
  GR_Surface_DrawStretched(g_ApplicationSurfaceId, float(x) + ox, float(y) + oy, drawW, drawH, 0xFFFFFF, 1.0f);
  GraphicsFlush();
  if (resetStates) g_RenderStates.MarkAllDirty();
}
