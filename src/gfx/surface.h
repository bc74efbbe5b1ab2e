// Surfaces: off-screen images that scripts draw into and then draw, copy or
// save. A surface is a render-target texture of the texture table with its
// size, found by id. Also the surface target stack and the device's
// render-target stack beneath it.
#pragma once

#include <cstdint>
#include <vector>

struct NativeTexture;

struct SurfaceRecord {
  int32_t id;
  int32_t textureId;  // -1 while the surface has no texture
  int32_t width, height;
};

constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEAD);

// The application surface's id (kNoApplicationSurface while none exists) and
// the size the width and height queries answer for it.
extern int32_t g_ApplicationSurfaceId;
extern int32_t g_AppSurfaceStoredWidth, g_AppSurfaceStoredHeight;
// Set at the game's first use of the application surface that needs its
// image (its pixels or texture, drawing it, drawing on it) or of the back
// buffer's pixels, and set from then on: until then a frame may draw the
// room straight on the window and leave the surface's image behind.
extern bool g_AppSurfaceUsedByGame;
// Above 0 while the engine itself makes, draws on or presents the
// application surface; such uses are not the game's.
extern int32_t g_AppSurfaceEngineUse;
// Marks the engine's own use of the application surface for its scope.
struct AppSurfaceEngineScope {
  AppSurfaceEngineScope() { ++g_AppSurfaceEngineUse; }
  ~AppSurfaceEngineScope() { --g_AppSurfaceEngineUse; }
  AppSurfaceEngineScope(const AppSurfaceEngineScope&) = delete;
  AppSurfaceEngineScope& operator=(const AppSurfaceEngineScope&) = delete;
};
// Gives the application surface the frame's image when the frame left it
// behind; set by the room drawing.
extern void (*g_pAppSurfaceCatchUp)();
// Notes a use of the application surface (or of the back buffer's pixels)
// by the game and brings the surface's image up to date.
void GR_AppSurface_NoteGameUse();

// Slot 0 is -1 while no surface is the target.
extern int32_t g_SurfaceTargets[4];
// While the GUI events run, popping the last surface target goes back to the
// GUI projection rather than the saved view.
extern bool g_DrawingGUI;
extern void (*g_pGUISetProjection)();

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
int32_t GR_Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t formatKind);
SurfaceRecord* GR_Surface_Find(int32_t id);
bool GR_Surface_Exists(int32_t id);
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id);
void GR_Surface_Free(int32_t id, bool force);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
// The native texture of a surface, or null.
NativeTexture* GR_Surface_GetNative(int32_t id);
void GR_Surface_FreeAll();

bool GR_Surface_SetTarget(uint32_t slot, int32_t id);
bool GR_Surface_ResetTarget();
// Entries of the surface target stack.
int32_t GR_Surface_StackDepth();
bool GR_SetRenderTarget(int32_t slot, NativeTexture* texture);
bool RenderTargetStack_Push();
bool RenderTargetStack_Pop();
void RenderTargetStack_PopAll();
// The texture a render-target slot draws into now (null: the back buffer).
NativeTexture* RenderTarget_Current(int32_t slot);
// True when the texture is a render target now or a saved one on the stack.
bool RenderTarget_InUse(const NativeTexture* texture);

// Drawing; rotations in degrees, colours script colours.
void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float rotation, uint32_t colour,
                        float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float rotation, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha);

// The ids of every surface, in the surface table's order.
std::vector<int32_t> GR_Surface_Ids();
