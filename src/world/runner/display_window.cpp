/*
 * Serves the display and window built-ins, mostly as thin reads of the platform window layer and
 * the shared window globals. Display mode requests never change the mode; they only report whether
 * the request already matches the primary display. Fullscreen and window size requests store the
 * wanted state and set g_DisplayChangeCountdown rather than resizing here. The static port table
 * is filled by GR_Window_RegisterPort and read by every point conversion, which maps window pixels
 * through the kept-aspect bars, the app surface and each view's port, camera or rotation into room
 * coordinates and back.
 */
#include "world/runner/display_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/console.h"
#include "core/numeric.h"
#include "gfx/camera.h"
#include "gfx/device.h"
#include "gfx/matrix.h"
#include "gfx/surface.h"
#include "input/io.h"
#include "object/world_iface.h"
#include "os/window.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/runner/game_modes.h"
#include "world/runner/game_window.h"
#include "world/runner/options.h"

namespace {

// One record per port index. s_ActivePorts counts the records whose active flag is set; Register
// and Unregister adjust it only on a real change of that flag, and GraphicsWindow_Init zeroes
// both.
ViewPortRecord s_Ports[kWindowPortCount];
int32_t s_ActivePorts = 0;

// kMaxDisplays caps how many displays GR_Window_GetVisibleRects reports; kDefaultDpi is returned
// when a display reports no DPI.
constexpr int kMaxDisplays = 16;
constexpr float kDefaultDpi = 96.0f;

// Asks for one display and treats the first listed as primary; false unless exactly one came back.
bool PrimaryDisplay(os::DisplayInfo* out) { return os::Windows().GetDisplays(out, 1) == 1; }

// Rounds half to even before truncating, so 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double v) { return TruncToInt32(RoundHalfEven(v)); }

// 0 when there is no window handle, since the query is skipped and w stays 0.
int32_t ClientWidth() {
  int w = 0, h = 0;
  if (g_Window.handle) os::Windows().GetClientSize(g_Window.handle, &w, &h);
  return w;
}
int32_t ClientHeight() {
  int w = 0, h = 0;
  if (g_Window.handle) os::Windows().GetClientSize(g_Window.handle, &w, &h);
  return h;
}

// Whether a mode request names only what is in force now.
bool ModeIsCurrent(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel) {
  // Values of 0 or less are not compared. For example, (1920, 0, 0, 0) on a 1920x1080 display is
  // current; if the display cannot be read, nothing is current.
  os::DisplayInfo d;
  if (!PrimaryDisplay(&d)) return false;
  if (width > 0 && width != d.width) return false;
  if (height > 0 && height != d.height) return false;
  if (frequency > 0 && frequency != d.refreshRate) return false;
  if (bitsPerPixel > 0 && bitsPerPixel != d.bitsPerPixel) return false;
  return true;
}

// All four limits are sent together on each change; without a window they only stay stored in
// g_Window.
void ApplyMinMax() {
  if (g_Window.handle)
    os::Windows().SetMinMaxSize(g_Window.handle, g_Window.minWidth, g_Window.minHeight, g_Window.maxWidth,
                                g_Window.maxHeight);
}

// A view's room rectangle and the room's view of that index, shown and not
// drawing to a surface.
bool PortVisible(int32_t i) {
  // active and Run_Room are checked before Run_Room->views is indexed, and only the first eight
  // ports have a room view to check.
  const ViewPortRecord& p = s_Ports[i];
  if (!p.active || !Run_Room || i >= 8) return false;
  return Run_Room->views[i].visible && p.surfaceId == -1;
}

// A window point in application-surface pixels: the bars of a kept aspect
// taken off and the room draw's port scale applied. False when the client
// area has no size.
bool WindowToSurface(int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
  // The bars are taken as equal on both sides, so twice left and top come off the client size.
  // Example: client 1000 wide, left 100, surface 800, port scale 1: cw = 800, sx = 1, and wx = 500
  // gives 400. Points in the bars are not clipped.
  int32_t r[4];
  GR_Window_GetAppSurfaceRect(r);
  const int32_t left = r[0], top = r[1];
  const double cw = double(ClientWidth() - 2 * left), ch = double(ClientHeight() - 2 * top);
  if (cw == 0 || ch == 0) return false;
  const double sx = double(g_AppSurfaceWidth) / cw / double(g_ViewPortScaleX);
  const double sy = double(g_AppSurfaceHeight) / ch / double(g_ViewPortScaleY);
  *x = TruncToInt32(sx * double(wx - left));
  *y = TruncToInt32(sy * double(wy - top));
  return true;
}

// New-format views are hit in their ports: a camera may show any shape of
// the room, so the room point says nothing about which view is under it.
bool PortContainsWindowPoint(int32_t i, int32_t wx, int32_t wy) {
  // The test is half-open and runs in surface pixels, after the bars and port scale are removed.
  const ViewPortRecord& p = s_Ports[i];
  int32_t x = 0, y = 0;
  if (!WindowToSurface(wx, wy, &x, &y)) return false;
  return float(x) >= p.portX && float(x) < p.portX + p.portWidth && float(y) >= p.portY &&
         float(y) < p.portY + p.portHeight;
}

// Half-open test of a room point against the view's room rectangle.
bool ViewContains(int32_t i, int32_t x, int32_t y) {
  const ViewPortRecord& p = s_Ports[i];
  return float(x) >= p.viewX && float(x) < p.viewX + p.viewWidth && float(y) >= p.viewY &&
         float(y) < p.viewY + p.viewHeight;
}

}  // namespace

// ---- display ----

int32_t GR_Display_GetWidth() {
  // The screen size from the window layer, not the primary display record used by the mode calls.
  int w = 0, h = 0;
  os::Windows().GetScreenSize(&w, &h);
  return w;
}

int32_t GR_Display_GetHeight() {
  int w = 0, h = 0;
  os::Windows().GetScreenSize(&w, &h);
  return h;
}

// -1 both when the display cannot be read and when it reports 0 or less.
int32_t GR_Display_GetColourDepth() {
  os::DisplayInfo d;
  return PrimaryDisplay(&d) && d.bitsPerPixel > 0 ? d.bitsPerPixel : -1;
}

int32_t GR_Display_GetFrequency() {
  os::DisplayInfo d;
  return PrimaryDisplay(&d) && d.refreshRate > 0 ? d.refreshRate : -1;
}

float Display_GetDpiX() {
  os::DisplayInfo d;
  return PrimaryDisplay(&d) && d.dpiX > 0 ? d.dpiX : kDefaultDpi;
}

float Display_GetDpiY() {
  os::DisplayInfo d;
  return PrimaryDisplay(&d) && d.dpiY > 0 ? d.dpiY : kDefaultDpi;
}

// Set and Test behave the same: each only compares, and neither changes the mode.
bool GR_Display_SetAll(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel) {
  return ModeIsCurrent(width, height, frequency, bitsPerPixel);
}
bool GR_Display_TestAll(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel) {
  return ModeIsCurrent(width, height, frequency, bitsPerPixel);
}
bool GR_Display_SetSize(int32_t width, int32_t height) { return ModeIsCurrent(width, height, 0, 0); }
bool GR_Display_SetFrequency(int32_t frequency) { return ModeIsCurrent(0, 0, frequency, 0); }
bool GR_Display_SetColourDepth(int32_t bitsPerPixel) { return ModeIsCurrent(0, 0, 0, bitsPerPixel); }

int32_t GR_Display_MouseGetX() {
  int x = 0, y = 0;
  os::Windows().GetCursorPos(&x, &y);
  return x;
}

int32_t GR_Display_MouseGetY() {
  int x = 0, y = 0;
  os::Windows().GetCursorPos(&x, &y);
  return y;
}

// Ignored while the window lacks focus.
void GR_Display_MouseSet(int32_t x, int32_t y) {
  if (g_Window.focus) os::Windows().SetCursorPos(x, y);
}

// ---- window ----

void GR_Window_SetFullscreen(bool on) {
  // Repeating the current state returns early, so a second call cannot overwrite the remembered
  // windowed size.
  if (on == g_Fullscreen) return;
  // Leaving the windowed mode: the size to come back to.
  if (on) {
    g_RememberedWidth = g_BackBufferWidth;
    g_RememberedHeight = g_BackBufferHeight;
  }
  g_Fullscreen = on;
  g_DisplayChangeCountdown = 1;
}

bool GR_Window_GetFullscreen() { return g_Fullscreen; }

const std::string& Window_GetCaption() { return g_Window.caption; }

// The top byte is dropped, so only the 24 colour bits are kept.
void Window_SetColour(uint32_t colour) { g_Options.windowColour = colour & 0xFFFFFFu; }
uint32_t Window_GetColour() { return g_Options.windowColour & 0xFFFFFFu; }

// Matches the two constants CursorShapeOf maps to kCursorNone.
bool Window_CursorVisible(int32_t cursor) { return cursor != -1 && cursor != -5; }

namespace {

// Several constants share a shape, and any value not listed, including 0 and -2, gives the arrow.
os::CursorShape CursorShapeOf(int32_t cursor) {
  switch (cursor) {
    case -1:
    case -5: return os::kCursorNone;
    case -3: return os::kCursorCross;
    case -4: return os::kCursorIBeam;
    case -6: return os::kCursorSizeNESW;
    case -7: return os::kCursorSizeNS;
    case -8: return os::kCursorSizeNWSE;
    case -9: return os::kCursorSizeWE;
    case -10: return os::kCursorUpArrow;
    case -11: return os::kCursorWait;
    case -12:
    case -21: return os::kCursorHand;
    case -13: case -14: case -15: case -16: case -17: case -18: return os::kCursorNo;
    case -19: return os::kCursorAppStarting;
    case -20: return os::kCursorHelp;
    case -22: return os::kCursorSizeAll;
    default: return os::kCursorArrow;
  }
}

}  // namespace

// The constant is stored even when out of range, so GR_Window_GetCursor returns what was set.
// Values outside -22..0 keep the previous shape, and the platform cursor changes only while
// showCursor is on.
void GR_Window_SetCursor(int32_t cursor) {
  g_Window.cursorConstant = cursor;
  if (cursor < -22 || cursor > 0) return;
  g_Window.cursorShape = CursorShapeOf(cursor);
  if (g_Options.showCursor) os::Windows().SetCursor(os::CursorShape(g_Window.cursorShape));
}

int32_t GR_Window_GetCursor() { return g_Window.cursorConstant; }

void GR_Window_SetPosition(int32_t x, int32_t y) {
  if (g_Window.handle) os::Windows().SetPosition(g_Window.handle, x, y);
}

// Both position getters give 0 without a window handle.
int32_t GR_Window_GetX() {
  int x = 0, y = 0;
  if (g_Window.handle) os::Windows().GetPosition(g_Window.handle, &x, &y);
  return x;
}

int32_t GR_Window_GetY() {
  int x = 0, y = 0;
  if (g_Window.handle) os::Windows().GetPosition(g_Window.handle, &x, &y);
  return y;
}

// The first adapter's desktop size, when there is one, replaces the screen size. The client size,
// not the framed size, is what gets centred.
void GR_Window_Centre() {
  if (!g_Window.handle) return;
  int32_t dw = GR_Display_GetWidth(), dh = GR_Display_GetHeight();
  if (g_AdapterCount > 0) {
    dw = g_Adapters[0].desktopWidth;
    dh = g_Adapters[0].desktopHeight;
  }
  os::Windows().SetPosition(g_Window.handle, (dw - ClientWidth()) / 2, (dh - ClientHeight()) / 2);
}

// Non-positive sizes are dropped before anything is stored. The request is kept even when it
// already matches the client. The countdown becomes 10 only while windowed and when neither a
// fullscreen change (1) nor a value of 11 or more is pending: 0 becomes 10, while 1 stays 1.
void GR_Window_SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  g_RequestedWidth = width;
  g_RequestedHeight = height;
  if (g_Window.handle && ClientWidth() == width && ClientHeight() == height) return;
  if (!g_Fullscreen && g_DisplayChangeCountdown < 11 && g_DisplayChangeCountdown != 1) g_DisplayChangeCountdown = 10;
}

// Without a handle this logs error code 1400 and returns 0, while GR_Window_GetHeight returns 0
// without logging.
int32_t GR_Window_GetWidth() {
  if (!g_Window.handle) {
    err_csol->Output("GetClientRect failed (%d)\n", 1400);
    return 0;
  }
  return ClientWidth();
}

int32_t GR_Window_GetHeight() { return g_Window.handle ? ClientHeight() : 0; }

// Marks the window as placed, through g_DontCentreWindow, after moving and sizing it.
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  GR_Window_SetPosition(x, y);
  GR_Window_SetSize(width, height);
  g_DontCentreWindow = true;
}

int32_t GR_Window_GetWindowedWidth() { return g_WindowedWidth; }
int32_t GR_Window_GetWindowedHeight() { return g_WindowedHeight; }

void GR_Window_SetMinWidth(int32_t value) {
  g_Window.minWidth = value;
  ApplyMinMax();
}
void GR_Window_SetMaxWidth(int32_t value) {
  g_Window.maxWidth = value;
  ApplyMinMax();
}
void GR_Window_SetMinHeight(int32_t value) {
  g_Window.minHeight = value;
  ApplyMinMax();
}
void GR_Window_SetMaxHeight(int32_t value) {
  g_Window.maxHeight = value;
  ApplyMinMax();
}

// The overlap tests are strict, so a rectangle that only touches a display gets zeros. Example:
// (0,0)-(100,100) against a 1920x1080 display at (50,0) gives 50,0,100,100 then 50,0,1970,1080.
std::vector<double> GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2) {
  os::DisplayInfo displays[kMaxDisplays];
  const int count = os::Windows().GetDisplays(displays, kMaxDisplays);
  std::vector<double> out;
  for (int i = 0; i < count; ++i) {
    const double left = displays[i].x, top = displays[i].y;
    const double right = left + displays[i].width, bottom = top + displays[i].height;
    if (x2 > left && right > x1 && y2 > top && bottom > y1) {
      out.insert(out.end(), {std::max(x1, left), std::max(y1, top), std::min(x2, right), std::min(y2, bottom)});
    } else {
      out.insert(out.end(), {0.0, 0.0, 0.0, 0.0});
    }
    out.insert(out.end(), {left, top, right, bottom});
  }
  return out;
}

// Needs both focus and a handle; otherwise the call does nothing.
void GR_Window_MouseSet(int32_t x, int32_t y) {
  if (g_Window.focus && g_Window.handle) os::Windows().WarpCursor(g_Window.handle, x, y);
}

// Both window mouse getters read raw device 0.
int32_t GR_Window_MouseGetX() { return IO_GetRawMouseX(0); }
int32_t GR_Window_MouseGetY() { return IO_GetRawMouseY(0); }

bool Window_HasFocus() { return g_Window.handle && os::Windows().HasFocus(g_Window.handle); }

// With views, the size is the largest right and bottom port edge of the visible views, measured
// from 0 and kept between 8 and INT32_MAX. Without views, the room's size is used with no minimum.
// Both are capped by the screen, and the window is resized only when the result differs from the
// stored app surface size.
void GR_Window_SetSizeForRoom() {
  if (!Run_Room) return;
  int32_t w = 8, h = 8;
  if (Run_Room->viewsEnabled) {
    for (const RoomViewVars& v : Run_Room->views) {
      if (!v.visible) continue;
      // In 64 bits: a loaded game's ports may hold any numbers.
      w = int32_t(std::clamp<int64_t>(std::max<int64_t>(w, int64_t(v.xport) + v.wport), 8, INT32_MAX));
      h = int32_t(std::clamp<int64_t>(std::max<int64_t>(h, int64_t(v.yport) + v.hport), 8, INT32_MAX));
    }
  } else {
    w = Run_Room->width;
    h = Run_Room->height;
  }
  w = std::min(w, GR_Display_GetWidth());
  h = std::min(h, GR_Display_GetHeight());
  if (w != g_AppSurfaceStoredWidth || h != g_AppSurfaceStoredHeight) GR_Window_SetSize(w, h);
}

// ---- the port table ----

void GraphicsWindow_Init() {
  // Requests and marks the application surface on, and clears every port record.
  g_AppSurfaceEnableRequested = true;
  g_AppSurfaceInEffect = true;
  for (ViewPortRecord& p : s_Ports) p = ViewPortRecord{};
  s_ActivePorts = 0;
}

void GR_Window_RegisterPort(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                            float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                            int32_t cameraId) {
  // Out-of-range indexes are ignored.
  if (index < 0 || index >= kWindowPortCount) return;
  ViewPortRecord& p = s_Ports[index];
  // Re-registering an active index replaces its record without counting it again. The record
  // stores view fields before port fields, so the arguments are reordered here.
  if (!p.active) ++s_ActivePorts;
  p = ViewPortRecord{true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle,
                     surfaceId, cameraId};
}

// Only the flag is cleared; the rest of the record stays readable through GR_Window_GetPort.
void GR_Window_UnregisterPort(int32_t index) {
  if (index < 0 || index >= kWindowPortCount) return;
  if (s_Ports[index].active) --s_ActivePorts;
  s_Ports[index].active = false;
}

// A pointer into the static table, returned for inactive records too; null only out of range.
const ViewPortRecord* GR_Window_GetPort(int32_t index) {
  return index >= 0 && index < kWindowPortCount ? &s_Ports[index] : nullptr;
}

int32_t GR_Window_ActivePortCount() { return s_ActivePorts; }

// Outputs are left untouched when the index, record, port size or client size rules out a
// conversion.
void GR_Window_ToPortRoomCoords(int32_t index, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  if (index < 0 || index >= kWindowPortCount) return;
  const ViewPortRecord& p = s_Ports[index];
  if (!p.active || p.portWidth == 0 || p.portHeight == 0) return;
  int32_t sx = 0, sy = 0;
  if (!WindowToSurface(wx, wy, &sx, &sy)) return;
  // The port's offset is truncated before it is subtracted.
  const double px = double(sx - TruncToInt32(p.portX)), py = double(sy - TruncToInt32(p.portY));
  // New format: the port-relative point goes to -1..1 on both axes, with no y flip, and then
  // through the camera's inverse view-projection. Without a camera, the port-relative pixels are
  // returned as they are.
  if (g_GameModes.newFormat) {
    const CCamera* camera = CameraGet(p.cameraId);
    if (!camera) {
      *roomX = TruncToInt32(px);
      *roomY = TruncToInt32(py);
      return;
    }
    float inverse[16], room[3];
    camera->GetInvViewProjMat(inverse);
    Matrix_TransformPoint(inverse, float(px / p.portWidth * 2.0 - 1.0), float(py / p.portHeight * 2.0 - 1.0), 0.0f,
                          room);
    *roomX = TruncToInt32(room[0]);
    *roomY = TruncToInt32(room[1]);
    return;
  }
  // Old format, port scaled to view. Example: a 640x480 port at 0,0 and a 320x240 view at 100,50,
  // unrotated, take surface point 320,240 to 160,120 and then to room 260,170. A rotated view is
  // turned by the negative angle about its centre.
  const double fx = px * p.viewWidth / p.portWidth, fy = py * p.viewHeight / p.portHeight;
  if (std::fabs(p.angle) < 0.0001f) {
    *roomX = Nearest(p.viewX + fx);
    *roomY = Nearest(p.viewY + fy);
    return;
  }
  const double a = -double(p.angle) * M_PI / 180.0;
  const double dx = fx - p.viewWidth / 2.0, dy = fy - p.viewHeight / 2.0;
  const double cx = p.viewX + p.viewWidth / 2.0, cy = p.viewY + p.viewHeight / 2.0;
  *roomX = Nearest(cx + std::cos(a) * dx + std::sin(a) * dy);
  *roomY = Nearest(cy - std::sin(a) * dx + std::cos(a) * dy);
}

// The outputs start as the rounded room point and stay that way when the port cannot convert. A
// new-format port without a camera falls through to the view-and-angle path.
void GR_Window_RoomToWindow(int32_t index, float x, float y, int32_t* wx, int32_t* wy) {
  *wx = Nearest(x);
  *wy = Nearest(y);
  if (index < 0 || index >= kWindowPortCount) return;
  const ViewPortRecord& p = s_Ports[index];
  if (!p.active || p.viewWidth == 0 || p.viewHeight == 0) return;
  if (g_GameModes.newFormat) {
    if (const CCamera* camera = CameraGet(p.cameraId)) {
      float viewProjection[16], clip[3];
      camera->GetViewProjMat(viewProjection);
      Matrix_TransformPoint(viewProjection, x, y, 0.0f, clip);
      *wx = TruncToInt32((double(clip[0]) * 0.5 + 0.5) * p.portWidth + p.portX);
      *wy = TruncToInt32((double(clip[1]) * 0.5 + 0.5) * p.portHeight + p.portY);
      return;
    }
  }
  // The result is in port pixels plus the port offset; the bars and port scale that
  // WindowToSurface removes are not added back. The angle threshold here is 0.01, against 0.0001
  // on the inverse path.
  const double fx = (double(x) - p.viewX) * p.portWidth / p.viewWidth;
  const double fy = (double(y) - p.viewY) * p.portHeight / p.viewHeight;
  if (std::fabs(p.angle) < 0.01f) {
    *wx = Nearest(p.portX + fx);
    *wy = Nearest(p.portY + fy);
    return;
  }
  const double a = double(p.angle) * M_PI / 180.0;
  const double dx = fx - p.portWidth / 2.0, dy = fy - p.portHeight / 2.0;
  const double cx = p.portX + p.portWidth / 2.0, cy = p.portY + p.portHeight / 2.0;
  *wx = Nearest(cx + std::cos(a) * dx + std::sin(a) * dy);
  *wy = Nearest(cy - std::sin(a) * dx + std::cos(a) * dy);
}

// Searched from the highest index down, so the highest-indexed visible port containing the point
// wins. The INT32_MIN seed shows when the conversion left the outputs untouched.
int32_t GR_Window_ViewAtPoint(int32_t wx, int32_t wy) {
  if (!Run_Room) return -1;
  for (int32_t i = kWindowPortCount - 1; i >= 0; --i) {
    if (!PortVisible(i)) continue;
    if (g_GameModes.newFormat) {
      if (PortContainsWindowPoint(i, wx, wy)) return i;
      continue;
    }
    int32_t x = INT32_MIN, y = INT32_MIN;
    GR_Window_ToPortRoomCoords(i, wx, wy, &x, &y);
    if (x != INT32_MIN && ViewContains(i, x, y)) return i;
  }
  return -1;
}

// With no room, only the bars are removed. Otherwise each visible port's conversion is written,
// and the first containing the point returns. Failing that, the lowest-indexed visible port's
// conversion is kept. With no visible port, the client minus bars is scaled to the room's size,
// giving 0 when that size is zero.
void GR_Window_ToRoomCoords(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  int32_t r[4];
  GR_Window_GetAppSurfaceRect(r);
  const int32_t left = r[0], top = r[1];
  if (!Run_Room) {
    *roomX = wx - left;
    *roomY = wy - top;
    return;
  }
  int32_t lowest = -1;
  for (int32_t i = kWindowPortCount - 1; i >= 0; --i) {
    if (!PortVisible(i)) continue;
    lowest = i;
    GR_Window_ToPortRoomCoords(i, wx, wy, roomX, roomY);
    if (g_GameModes.newFormat ? PortContainsWindowPoint(i, wx, wy) : ViewContains(i, *roomX, *roomY)) return;
  }
  if (lowest >= 0) {
    GR_Window_ToPortRoomCoords(lowest, wx, wy, roomX, roomY);
    return;
  }
  const double cw = double(ClientWidth() - 2 * left), ch = double(ClientHeight() - 2 * top);
  *roomX = cw != 0 ? TruncToInt32(double(wx - left) * Run_Room->width / cw) : 0;
  *roomY = ch != 0 ? TruncToInt32(double(wy - top) * Run_Room->height / ch) : 0;
}

// Both give 0 when the view cannot convert, from the zeroed outputs.
int32_t GR_Window_ViewMouseGetX(int32_t view) {
  int32_t x = 0, y = 0;
  GR_Window_ToPortRoomCoords(view, IO_GetRawMouseX(0), IO_GetRawMouseY(0), &x, &y);
  return x;
}

int32_t GR_Window_ViewMouseGetY(int32_t view) {
  int32_t x = 0, y = 0;
  GR_Window_ToPortRoomCoords(view, IO_GetRawMouseX(0), IO_GetRawMouseY(0), &x, &y);
  return y;
}

// Only devices 0 to 9 are accepted; any other gives 0,0. Without a room, the raw window point is
// returned without removing the bars.
void GR_Window_DeviceMouseRoom(int32_t device, int32_t* x, int32_t* y) {
  *x = *y = 0;
  if (device < 0 || device > 9) return;
  const int32_t wx = IO_GetRawMouseX(device), wy = IO_GetRawMouseY(device);
  if (!Run_Room) {
    *x = wx;
    *y = wy;
    return;
  }
  GR_Window_ToRoomCoords(wx, wy, x, y);
}

int32_t GR_Window_DeviceMouseRoomX(int32_t device) {
  int32_t x, y;
  GR_Window_DeviceMouseRoom(device, &x, &y);
  return x;
}

int32_t GR_Window_DeviceMouseRoomY(int32_t device) {
  int32_t x, y;
  GR_Window_DeviceMouseRoom(device, &x, &y);
  return y;
}
