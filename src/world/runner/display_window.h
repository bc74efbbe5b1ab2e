// The display and the game window as the built-ins see them: the desktop's
// size, mode and pointer, the window's full-screen state, caption, colour,
// cursor, position and size, and the mapping of window points to the room
// through the views drawn last. Size and mode changes are requests that the
// frame carries out (the display-change countdown of the device).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- display (the primary display) ----
int32_t GR_Display_GetWidth();
int32_t GR_Display_GetHeight();
int32_t GR_Display_GetColourDepth();  // -1 when unknown
int32_t GR_Display_GetFrequency();    // -1 when unknown
float Display_GetDpiX();              // 96 when unknown
float Display_GetDpiY();
// Mode changes: this runner never changes the desktop's mode, so a request
// succeeds only when it asks for the mode in force (values of 0 or less
// leave that part as it is). The test form changes nothing either way.
bool GR_Display_SetAll(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel);
bool GR_Display_TestAll(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel);
bool GR_Display_SetSize(int32_t width, int32_t height);
bool GR_Display_SetFrequency(int32_t frequency);
bool GR_Display_SetColourDepth(int32_t bitsPerPixel);
int32_t GR_Display_MouseGetX();
int32_t GR_Display_MouseGetY();
void GR_Display_MouseSet(int32_t x, int32_t y);  // only while the window has focus

// ---- window ----
void GR_Window_SetFullscreen(bool on);
bool GR_Window_GetFullscreen();
const std::string& Window_GetCaption();
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void GR_Window_SetCursor(int32_t cursor);
int32_t GR_Window_GetCursor();
// Whether the cursor constant leaves the pointer visible (cr_none and -5 hide it).
bool Window_CursorVisible(int32_t cursor);
void GR_Window_SetPosition(int32_t x, int32_t y);
int32_t GR_Window_GetX();
int32_t GR_Window_GetY();
void GR_Window_Centre();
void GR_Window_SetSize(int32_t width, int32_t height);
int32_t GR_Window_GetWidth();
int32_t GR_Window_GetHeight();
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
int32_t GR_Window_GetWindowedWidth();
int32_t GR_Window_GetWindowedHeight();
void GR_Window_SetMinWidth(int32_t value);
void GR_Window_SetMaxWidth(int32_t value);
void GR_Window_SetMinHeight(int32_t value);
void GR_Window_SetMaxHeight(int32_t value);
// Eight values per display: the part of the rectangle on it (zeros when none),
// then the display's own left, top, right and bottom.
std::vector<double> GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2);
void GR_Window_MouseSet(int32_t x, int32_t y);  // only while the window has focus
int32_t GR_Window_MouseGetX();
int32_t GR_Window_MouseGetY();
bool Window_HasFocus();
// Sizes the window for the current room: the union of the visible views'
// ports (at least 8 x 8), or the room's size without views, never beyond the
// display.
void GR_Window_SetSizeForRoom();

// ---- the views drawn last, and window points through them ----
constexpr int32_t kWindowPortCount = 32;
struct ViewPortRecord {
  bool active = false;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0;
  int32_t surfaceId = -1;
  int32_t cameraId = -1;
};
void GraphicsWindow_Init();
void GR_Window_RegisterPort(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                            float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                            int32_t cameraId);
void GR_Window_UnregisterPort(int32_t index);
const ViewPortRecord* GR_Window_GetPort(int32_t index);
int32_t GR_Window_ActivePortCount();
// The conversions write their outputs only when the view can convert.
void GR_Window_ToPortRoomCoords(int32_t index, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
void GR_Window_RoomToWindow(int32_t index, float x, float y, int32_t* wx, int32_t* wy);
int32_t GR_Window_ViewAtPoint(int32_t wx, int32_t wy);
void GR_Window_ToRoomCoords(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
int32_t GR_Window_ViewMouseGetX(int32_t view);
int32_t GR_Window_ViewMouseGetY(int32_t view);
void GR_Window_DeviceMouseRoom(int32_t device, int32_t* x, int32_t* y);
int32_t GR_Window_DeviceMouseRoomX(int32_t device);
int32_t GR_Window_DeviceMouseRoomY(int32_t device);
