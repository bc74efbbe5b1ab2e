// The viewport, the view that becomes the view and projection matrices, the
// screen size, and the two culling rectangles (view space for tiles and
// backgrounds, world-matrix space for sprites).
#pragma once

#include <cstdint>

extern int g_ScreenWidth, g_ScreenHeight;
extern int g_ViewportX, g_ViewportY, g_ViewportW, g_ViewportH;  // -1 until set
extern float g_ViewX, g_ViewY, g_ViewW, g_ViewH, g_ViewAngle;    // -1 until set
extern float g_NearPlane, g_FarPlane;
extern bool g_ProjectionOrtho;
extern int g_ViewCullLeft, g_ViewCullTop, g_ViewCullRight, g_ViewCullBottom;
extern bool g_WorldChanged;
extern int g_WorldCullLeft, g_WorldCullTop, g_WorldCullRight, g_WorldCullBottom;

void GR_SetViewport(int x, int y, int width, int height);
void Graphics_SetViewport(int x, int y, int width, int height);
void GR_GetScreenSize(int* width, int* height);
void GR_SetScreenSize(int width, int height);
void SetupViewProjection(float x, float y, float width, float height, float angle);
void GR_SetViewCullRect(float x, float y, float width, float height, float angle);
// Records the view being drawn (g_ViewX..g_ViewAngle) and culls to it.
void GR_SetViewRect(float x, float y, float width, float height, float angle);
void GR_MarkWorldChanged();
void GR_UpdateWorldCullRect();
