// The views' following of their objects and the port scales, and the GUI
// layer's transform.
#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "gfx/camera.h"
#include "gfx/device.h"
#include "gfx/matrix.h"
#include "gfx/viewport.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/world_iface.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/rooms/room_draw_internal.h"
#include "world/runner/display_window.h"

// Multipliers from the visible ports' combined extent to the application surface, set at the end
// of GR_Views_Update; 1 until then.
float g_ViewPortScaleX = 1.0f, g_ViewPortScaleY = 1.0f;
// A negative GUI size means none was set: the GUI then uses the window's size and a scale of 1.
float g_GUIWidth = -1.0f, g_GUIHeight = -1.0f;
bool g_GUIMaximise = false;
float g_GUIMaximiseScaleX = 1.0f, g_GUIMaximiseScaleY = 1.0f;
// kGUIOffsetUnset marks an offset as not given; GR_GUI_ComputeTransform adds only offsets that
// differ from it.
double g_GUIMaximiseOffsetX = kGUIOffsetUnset, g_GUIMaximiseOffsetY = kGUIOffsetUnset;
// Starts as identity; GR_GUI_ComputeBounds overwrites it with the inverse of the GUI view
// transform.
float g_GUIInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

// The start of the search for the views' port bounds: beyond any port.
constexpr float kPortBoundStart = 999999.0f;

}  // namespace

// Restores the GUI and port-scale settings above to their starting values; g_GUIInverse is left as
// it is.
void Views_Reset() {
  g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
  g_GUIWidth = g_GUIHeight = -1.0f;
  g_GUIMaximise = false;
  g_GUIMaximiseScaleX = g_GUIMaximiseScaleY = 1.0f;
  g_GUIMaximiseOffsetX = g_GUIMaximiseOffsetY = kGUIOffsetUnset;
}

// Builds the GUI view matrix and its inverse from identity and reports the scale and offset used.
// Without maximise the scale maps the GUI size onto the application surface rectangle: a 1280-wide
// rectangle with a GUI width of 640 gives sx 2, and the offset is -floor(1280 / 2) = -640. With
// maximise the offset is taken from the window's centre plus any offset given, and the maximise
// scales are used as they are.
void GR_GUI_ComputeTransform(float view[16], float inverse[16], float* sx, float* sy, float* ox, float* oy) {
  Matrix_Identity(view);
  Matrix_Identity(inverse);
  const float ww = float(WindowWidth()), wh = float(WindowHeight());
  const float guiW = g_GUIWidth < 0 ? ww : g_GUIWidth, guiH = g_GUIHeight < 0 ? wh : g_GUIHeight;
  int32_t r[4];
  GR_Window_GetAppSurfaceRect(r);
  if (!g_GUIMaximise) {
    *sx = g_GUIWidth < 0 ? 1.0f : float(r[2] - r[0]) / guiW;
    *sy = g_GUIHeight < 0 ? 1.0f : float(r[3] - r[1]) / guiH;
    *ox = -std::floor(float(r[2] - r[0]) * 0.5f);
    *oy = -std::floor(float(r[3] - r[1]) * 0.5f);
  } else {
    *ox = -std::floor(ww * 0.5f);
    *oy = -std::floor(wh * 0.5f);
    if (g_GUIMaximiseOffsetX != kGUIOffsetUnset) *ox += float(g_GUIMaximiseOffsetX);
    if (g_GUIMaximiseOffsetY != kGUIOffsetUnset) *oy += float(g_GUIMaximiseOffsetY);
    *sx = g_GUIMaximiseScaleX;
    *sy = g_GUIMaximiseScaleY;
  }
  // Starting from identity, only elements 0 and 5 are nonzero in columns 0 and 1, so this loop
  // sets the x and y scales and their reciprocals in the inverse.
  for (int row = 0; row < 3; ++row) {
    view[row * 4 + 0] *= *sx;
    view[row * 4 + 1] *= *sy;
    inverse[row * 4 + 0] *= 1.0f / *sx;
    inverse[row * 4 + 1] *= 1.0f / *sy;
  }
  view[12] += *ox;
  view[13] += *oy;
  view[14] += 1.0f;
  // The inverse's translation is -(ww / 2 + ox) / sx: with ww 1280, ox -640 and sx 2 it is 0.
  inverse[12] += -((ww * 0.5f + *ox) / *sx);
  inverse[13] += -((wh * 0.5f + *oy) / *sy);
  inverse[14] -= 1.0f;
}

// Maps the window's extent, centred on the origin, back through the offset and scale to get the
// visible GUI rectangle for culling; floor and ceil widen it to whole units. With ww 1280, ox -640
// and sx 2, left is floor(0 / 2) = 0 and right is ceil(1280 / 2) = 640.
void GR_GUI_ComputeBounds() {
  float view[16], sx, sy, ox, oy;
  GR_GUI_ComputeTransform(view, g_GUIInverse, &sx, &sy, &ox, &oy);
  Matrix_Set(kMatrixView, view);
  const float ww = float(WindowWidth()), wh = float(WindowHeight());
  const int32_t hh = TruncToInt32(wh * 0.5f);
  g_ViewCullLeft = TruncToInt32(std::floor((-ww * 0.5f - ox) / sx));
  g_ViewCullRight = TruncToInt32(std::ceil((ww * 0.5f - ox) / sx));
  g_ViewCullTop = TruncToInt32(std::floor((float(-hh) - oy) / sy));
  g_ViewCullBottom = TruncToInt32(std::ceil((float(hh) - oy) / sy));
  GR_MarkWorldChanged();
}

// The viewport covers the whole window before the projection and the GUI bounds are set.
void GR_GUI_SetProjection() {
  GR_SetViewport(0, 0, WindowWidth(), WindowHeight());
  float proj[16];
  Matrix_BuildOrtho(proj, float(WindowWidth()), -float(WindowHeight()), 1.0f, 32000.0f);
  Matrix_Set(kMatrixProjection, proj);
  GR_GUI_ComputeBounds();
}

// With no room or views off, all eight ports are unregistered and nothing else changes. Otherwise
// each visible view first follows its target, then the ports are registered again and the port
// scale recomputed.
void GR_Views_Update() {
  if (!Run_Room || !Run_Room->viewsEnabled) {
    for (int32_t i = 0; i < 8; ++i) GR_Window_UnregisterPort(i);
    return;
  }
  CRoom* room = Run_Room;
  for (RoomViewVars& v : room->views) {
    if (!v.visible) continue;
    if (g_ObjectModes.newFormat) {
      // New-format views move through their cameras.
      if (v.camera != -1)
        if (CCamera* c = CameraGet(v.camera)) c->Update();
      continue;
    }
    if (v.object < 0) continue;
    CInstance* target = nullptr;
    // Values from INSTANCE_ID_FIRST up name one instance; lower values name an object, whose first
    // live instance is followed.
    if (v.object >= INSTANCE_ID_FIRST) {
      CInstance* i = InstanceById(v.object);
      if (i && Instance_IsLive(i)) target = i;
    } else if (CObjectDef* def = Object_ByIndex(v.object)) {
      for (CInstance* i : def->instances)
        if (Instance_IsLive(i)) {
          target = i;
          break;
        }
    }
    if (!target) continue;
    // The bounding box is brought up to date before the target is read.
    if (target->bboxDirty) g_InstanceWorld->ComputeBoundingBox(target);
    const float ix = std::floor(target->x), iy = std::floor(target->y);
    // Keeps the target at least border units inside the view; when twice the border reaches the
    // view size no such place exists, so the view centres on the target. Example: pos 0, size 640,
    // border 100, target 600: border + at = 700 exceeds 640, so the view moves to 60, leaving the
    // target 100 from the right edge.
    const auto follow = [](float pos, float size, float border, float at) {
      if (2.0f * border >= size) return at - size * 0.5f;
      if (pos > at - border) return at - border;
      if (border + at > size + pos) return border + at - size;
      return pos;
    };
    float nx = follow(v.xview, v.wview, float(v.hborder), ix);
    float ny = follow(v.yview, v.hview, float(v.vborder), iy);
    // The right and bottom clamps run last, so a room smaller than the view leaves a negative
    // position.
    if (nx < 0) nx = 0;
    if (v.wview + nx > float(room->width)) nx = float(room->width) - v.wview;
    if (ny < 0) ny = 0;
    if (v.hview + ny > float(room->height)) ny = float(room->height) - v.hview;
    // A negative speed jumps straight to the wanted position; otherwise the view moves at most
    // speed units per update: from 0 towards 60 at speed 10 it goes to 10.
    const auto limit = [](float pos, float wanted, int32_t speed) {
      if (speed < 0) return wanted;
      if (pos > wanted && pos - wanted > float(speed)) return pos - float(speed);
      if (wanted > pos && wanted - pos > float(speed)) return float(speed) + pos;
      return wanted;
    };
    v.xview = limit(v.xview, nx, v.hspeed);
    v.yview = limit(v.yview, ny, v.vspeed);
  }
  // The union of the visible ports' rectangles, started beyond any port so the first visible one
  // sets it.
  float minX = kPortBoundStart, maxX = -kPortBoundStart, minY = kPortBoundStart, maxY = -kPortBoundStart;
  // Each of views 0 to 7 is unregistered first, so a hidden view loses its port.
  for (int32_t i = 0; i < 8; ++i) {
    const RoomViewVars& v = room->views[i];
    GR_Window_UnregisterPort(i);
    if (!v.visible) continue;
    GR_Window_RegisterPort(i, float(v.xport), float(v.yport), float(v.wport), float(v.hport), v.xview, v.yview,
                           v.wview, v.hview, v.angle, v.surfaceId, v.camera);
    minX = std::min(minX, float(v.xport));
    maxX = std::max(maxX, float(v.xport + v.wport));
    minY = std::min(minY, float(v.yport));
    maxY = std::max(maxY, float(v.yport + v.hport));
  }
  // Example: ports spanning 0 to 640 and 640 to 1280 on a 1920-wide application surface give 1920
  // / 1280 = 1.5.
  g_ViewPortScaleX = float(g_AppSurfaceWidth) / (maxX - minX);
  g_ViewPortScaleY = float(g_AppSurfaceHeight) / (maxY - minY);
}
