// The room drawn every frame: the application surface, the views, what one
// view sees (backgrounds, tiles and instances by depth, foregrounds), the GUI
// layer, the cursor and the copy into the window.
#pragma once

#include <cstdint>

class CRoom;

// Surface of the room's drawing; its state lives with the surfaces.
extern bool g_AppSurfaceEnableRequested;
extern bool g_AppSurfaceInEffect;
extern bool g_AppSurfaceDrawEnable;
extern int32_t g_AppSurfaceWidth, g_AppSurfaceHeight;
extern bool g_AppSurfacePendingResize;
extern int32_t g_AppSurfacePendingWidth, g_AppSurfacePendingHeight;
extern float g_ViewPortScaleX, g_ViewPortScaleY;
extern int32_t g_ViewCurrent;
extern int32_t g_CursorImageIndex;
// The GUI layer's size (display_set_gui_size; -1: the window's) and the
// maximised form (display_set_gui_maximise: scales and an offset, whose
// kGUIOffsetUnset means none). The inverse GUI matrix maps window positions
// back into the GUI.
constexpr double kGUIOffsetUnset = 2147483648.0;
extern float g_GUIWidth, g_GUIHeight;
extern bool g_GUIMaximise;
extern float g_GUIMaximiseScaleX, g_GUIMaximiseScaleY;
extern double g_GUIMaximiseOffsetX, g_GUIMaximiseOffsetY;
extern float g_GUIInverse[16];

// surface_resize of the application surface: carried out by the next
// DrawRoom. Sizes outside 1 to 8192 are refused.
bool GR_AppSurface_RequestResize(int32_t width, int32_t height);
// application_surface_enable: asks for the surface from the next frame on
// (or not); switching off keeps the size for when it comes back.
void GR_AppSurface_SetEnabled(bool on);
void DrawRoom();
void DrawTheRoom(const int32_t rect[4]);
// Performs (type, subtype) on the drawable instances in drawing order; the
// clearing form clears the target with the window colour before the first
// event when clearFirst is set, and answers whether any event ran.
void Room_PerformDrawEvent(const int32_t rect[4], int32_t type, int32_t subtype);
bool Room_PerformDrawEventClearing(const int32_t rect[4], int32_t type, int32_t subtype, bool clearFirst);
void Room_DrawTilesInstancesParticles(const int32_t rect[4]);
void Room_DrawInstancesParticles();
void Room_DrawInstances(const int32_t rect[4]);
// The new-format room layers; this game's rooms have none.
void Room_DrawLayers(const int32_t rect[4]);
void GR_DrawAppSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                       bool resetStates);
void GR_GUI_SetProjection();
void GR_GUI_ComputeBounds();
void GR_GUI_ComputeTransform(float view[16], float inverse[16], float* sx, float* sy, float* ox, float* oy);
void GR_Views_Update();
// The application surface's rectangle in the window (left, top, right, bottom).
void GR_Window_GetAppSurfaceRect(int32_t rect[4]);
// Installs DrawRoom as the step's draw phase.
void RoomDraw_Install();

// The cameras' hooks into the world (installed by RoomDraw_Install), the
// camera table's part of the saved game, and the end of the camera
// scripts' instance at room end.
class SaveReader;
class SaveWriter;
void Cameras_Install();
void Cameras_WriteSave(SaveWriter* out);
bool Cameras_ReadSave(SaveReader* in, bool apply);
void Cameras_FreeScriptInstance();
