/*
 * Holds the screen size, the device viewport, the view rectangle and the culling rectangles
 * derived from them as globals. SetScreenSize clamps the size to the display, resets the viewport
 * and calls SetupViewProjection. That function records the view rectangle, computes its culling
 * bounds and loads the view and projection matrices. The world culling rectangle is the view's
 * culling rectangle carried through the inverse world matrix. UpdateWorldCullRect recomputes it
 * only after the view or the world matrix has been marked changed.
 */
#include "gfx/viewport.h"

#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"

#include <climits>
#include <cmath>

int g_ScreenWidth = 640, g_ScreenHeight = 480;
int g_ViewportX = -1, g_ViewportY = -1, g_ViewportW = -1, g_ViewportH = -1;
float g_ViewX = -1.0f, g_ViewY = -1.0f, g_ViewW = -1.0f, g_ViewH = -1.0f, g_ViewAngle = -1.0f;
float g_NearPlane = 1.0f, g_FarPlane = 32000.0f;
bool g_ProjectionOrtho = true;
int g_ViewCullLeft, g_ViewCullTop, g_ViewCullRight, g_ViewCullBottom;
bool g_WorldChanged = true;
int g_WorldCullLeft, g_WorldCullTop, g_WorldCullRight, g_WorldCullBottom;

namespace {

// Truncation toward zero that stays defined for coordinates far outside the
// int range (a huge view would otherwise be undefined behaviour).
int TruncToInt(double v) {
  // NaN fails v == v and gives 0.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return int(v);
}

}  // namespace

void Graphics_SetViewport(int x, int y, int width, int height) {
  if (!g_pGpuDevice) return;
  os::GpuViewport v;
  v.x = x;
  v.y = y;
  v.width = width;
  v.height = height;
  v.minZ = 0.0f;
  v.maxZ = 1.0f;
  g_pGpuDevice->SetViewport(v);
}

void GR_SetViewport(int x, int y, int width, int height) {
  if (!g_pGpuDevice) return;
  // Pending batched draws are flushed so they still use the old viewport.
  GraphicsFlush();
  g_ViewportX = x;
  g_ViewportY = y;
  g_ViewportW = width;
  g_ViewportH = height;
  Graphics_SetViewport(x, y, width, height);
}

void GR_GetScreenSize(int* width, int* height) {
  *width = g_ScreenWidth;
  *height = g_ScreenHeight;
}

void GR_SetScreenSize(int width, int height) {
  int dw = 0, dh = 0;
  os::Windows().GetScreenSize(&dw, &dh);
  // The size is clamped to what the window system reports before the no-change test.
  if (width > dw) width = dw;
  if (height > dh) height = dh;
  if (width == g_ScreenWidth && height == g_ScreenHeight) return;
  g_ScreenWidth = width;
  g_ScreenHeight = height;
  if (g_pGpuDevice) {
    GraphicsFlush();
    GR_SetViewport(0, 0, width, height);
  }
  SetupViewProjection(0.0f, 0.0f, float(width), float(height), 0.0f);
}

void GR_SetViewRect(float x, float y, float w, float h, float angle) {
  g_ViewX = x;
  g_ViewY = y;
  g_ViewW = w;
  g_ViewH = h;
  g_ViewAngle = angle;
  GR_SetViewCullRect(x, y, w, h, angle);
}

void SetupViewProjection(float x, float y, float w, float h, float angle) {
  GR_SetViewRect(x, y, w, h, angle);

  float a = -angle * 0.01745329238474369f;
  float cx = x + w * 0.5f, cy = y + h * 0.5f;
  float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16], proj[16];
  g_NearPlane = 1.0f;
  g_FarPlane = 32000.0f;
  // In 3D with perspective the eye sits w units back from the view's centre. Otherwise the eye is
  // at -16000 and an orthographic w by h box is used, with the height's sign flipped outside 3D
  // mode.
  if (g_3DMode && g_PerspectiveFlag) {
    float eye[3] = {cx, cy, -w}, at[3] = {cx, cy, 0.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    g_ProjectionOrtho = false;
    Matrix_BuildPerspective(proj, 1.0f, w != 0.0f ? h / w : 0.0f, 1.0f, 32000.0f);
  } else {
    float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    g_ProjectionOrtho = true;
    Matrix_BuildOrtho(proj, w, g_3DMode ? h : -h, 1.0f, 32000.0f);
  }
  Matrix_Set(kMatrixView, view);
  Matrix_Set(kMatrixProjection, proj);
}

void GR_SetViewCullRect(float x, float y, float w, float h, float angle) {
  // Angles below 0.001 in size are treated as no rotation.
  if (std::fabs(angle) >= 0.001f) {
    double a = double(angle) * 0.01745329238474369;
    float s = float(std::fabs(std::sin(a))), c = float(std::fabs(std::cos(a)));
    // These are the bounds of the rotated view. Example: w=100 and h=50 turned a quarter turn give
    // rw=50 and rh=100, so left is x+25, top y-25, right x+75 and bottom y+75.
    float rw = c * w + s * h, rh = s * w + c * h;
    g_ViewCullLeft = TruncToInt((w - rw) * 0.5f + x);
    g_ViewCullTop = TruncToInt((h - rh) * 0.5f + y);
    g_ViewCullRight = TruncToInt((rw + w) * 0.5f + x);
    g_ViewCullBottom = TruncToInt((rh + h) * 0.5f + y);
  } else {
    // Each edge is pushed out by 0.999 before truncation. Example: x=10.5 and w=20 give left 9 and
    // right 31.
    g_ViewCullLeft = TruncToInt(x - 0.999);
    g_ViewCullTop = TruncToInt(y - 0.999);
    g_ViewCullRight = TruncToInt(double(x) + w + 0.999);
    g_ViewCullBottom = TruncToInt(double(y) + h + 0.999);
  }
  // Any change of the view makes the world rectangle stale.
  g_WorldChanged = true;
}

void GR_MarkWorldChanged() { g_WorldChanged = true; }

void GR_UpdateWorldCullRect() {
  if (!g_WorldChanged) return;
  float m[16];
  Matrix_Get(kMatrixWorld, m);
  if (!Matrix_Invert(m)) {
    // A world matrix that flattens everything leaves no sensible rectangle:
    // cull nothing.
    g_WorldCullLeft = g_WorldCullTop = INT_MIN;
    g_WorldCullRight = g_WorldCullBottom = INT_MAX;
    g_WorldChanged = false;
    return;
  }
  // The four view corners go through the inverse world matrix and their bounding box is taken, so
  // a rotated or scaled world still covers the whole view.
  const float xs[4] = {float(g_ViewCullLeft), float(g_ViewCullRight), float(g_ViewCullRight), float(g_ViewCullLeft)};
  const float ys[4] = {float(g_ViewCullTop), float(g_ViewCullTop), float(g_ViewCullBottom), float(g_ViewCullBottom)};
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (int i = 0; i < 4; ++i) {
    int X = TruncToInt(xs[i] * m[0] + ys[i] * m[4] + m[12]);
    int Y = TruncToInt(xs[i] * m[1] + ys[i] * m[5] + m[13]);
    if (X < minX) minX = X;
    if (X > maxX) maxX = X;
    if (Y < minY) minY = Y;
    if (Y > maxY) maxY = Y;
  }
  g_WorldCullLeft = minX;
  g_WorldCullTop = minY;
  g_WorldCullRight = maxX;
  g_WorldCullBottom = maxY;
  g_WorldChanged = false;
}
