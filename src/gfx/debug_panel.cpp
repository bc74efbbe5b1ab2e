// The debug overlay's panel: a dark strip across the top of the window with
// the runner's banner, the game's name and version, CLOSE, and once unlocked
// the FPS and AUDIO switches. Nothing on screen says how to open it: a hidden
// sequence of taps on a 10 x 10 grid over the window opens it, and a second
// one, tapped while it is open, unlocks the switches.
#include <cstdlib>

#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/surface.h"
#include "input/io.h"

namespace {

constexpr uint32_t Cell(uint32_t column, uint32_t row, uint32_t tolerance) {
  return column | row << 8 | tolerance << 16;
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;   // 0xAABBGGRR
constexpr uint32_t kStrip = 0xC0000000u;   // device colour
constexpr float kStripHeight = 100;
constexpr int32_t kGridCells = 10;

// Both sequences count their progress here.
int32_t s_GestureCounter = 0;

int32_t WindowW() { return g_ClientWidth > 0 ? g_ClientWidth : 1; }
int32_t WindowH() { return g_ClientHeight > 0 ? g_ClientHeight : 1; }

// The size the overlay's mouse is measured in.
void OverlaySize(int32_t* width, int32_t* height) {
  *width = WindowW();
  *height = WindowH();
  int32_t w = 0, h = 0;
  if (g_DebugOverlayHooks.roomSize && g_DebugOverlayHooks.roomSize(&w, &h)) {
    if (w > 0) *width = w;
    if (h > 0) *height = h;
  }
}

}  // namespace

// The four corners of the window in turn, then back along the bottom.
const uint32_t kDebugOverlayOpenSequence[kDebugOverlayOpenSteps] = {
    Cell(0, 0, 1), Cell(9, 0, 1), Cell(9, 9, 1), Cell(0, 9, 1), Cell(0, 0, 1), Cell(9, 9, 1), Cell(0, 9, 1),
};
// Along the bottom and then across the middle, clear of CLOSE.
const uint32_t kDebugOverlayUnlockSequence[kDebugOverlayUnlockSteps] = {
    Cell(0, 9, 1), Cell(9, 9, 1), Cell(0, 9, 1), Cell(9, 9, 1),
    Cell(0, 5, 1), Cell(9, 5, 1), Cell(0, 5, 1), Cell(9, 5, 1),
};

void DebugOverlay_MousePosition(int32_t* x, int32_t* y) {
  int32_t w, h;
  OverlaySize(&w, &h);
  *x = int32_t(int64_t(IO_GetRawMouseX(0)) * w / WindowW());
  *y = int32_t(int64_t(IO_GetRawMouseY(0)) * h / WindowH());
}

bool DebugOverlay_MouseInRect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height) {
  return x > left && x < left + width && y > top && y < top + height;
}

bool DebugOverlay_GestureStep(int32_t* counter, const uint32_t* sequence, int32_t length) {
  int32_t x, y, w, h;
  DebugOverlay_MousePosition(&x, &y);
  OverlaySize(&w, &h);
  // The grid spans the window whatever the room's size: the mouse is taken
  // back out of the room's units it was scaled into.
  const int32_t column = int32_t(float(x) / float(w) * kGridCells);
  const int32_t row = int32_t(float(y) / float(h) * kGridCells);
  if (column < 0 || column >= kGridCells || row < 0 || row >= kGridCells) return false;
  // The counter is shared with a longer sequence: past this one's end it
  // starts this one over.
  if (*counter < 0 || *counter >= length) *counter = 0;
  const uint32_t entry = sequence[*counter];
  const int32_t expectColumn = int32_t(entry & 0xFF), expectRow = int32_t(entry >> 8 & 0xFF);
  const int32_t tolerance = int32_t(entry >> 16 & 0xFF);
  if (std::abs(column - expectColumn) > tolerance || std::abs(row - expectRow) > tolerance) {
    *counter = 0;
    return false;
  }
  if (++*counter < length) return false;
  *counter = 0;
  return true;
}

int32_t DebugOverlay_GestureCounter() { return s_GestureCounter; }

int32_t DebugOverlay_PanelWidth() {
  // The application surface's size while it is in use, else the window's.
  if (GR_Surface_Exists(g_ApplicationSurfaceId)) return g_AppSurfaceStoredWidth;
  return g_BackBufferWidth;
}

void DebugOverlay_HandleInput() {
  if (!IO_ButtonReleased(1, 0)) return;
  uint32_t& flags = DebugOverlayFlags;
  if (!(flags & DEBUG_OVERLAY_PANEL)) {
    if (DebugOverlay_GestureStep(&s_GestureCounter, kDebugOverlayOpenSequence, kDebugOverlayOpenSteps)) {
      flags |= DEBUG_OVERLAY_PANEL;
    }
    return;
  }
  int32_t x, y;
  DebugOverlay_MousePosition(&x, &y);
  const int32_t w = DebugOverlay_PanelWidth();
  if (x > w - 80 && x < w - 16 && y >= 81 && y <= 95) flags &= ~(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED);
  if (flags & DEBUG_OVERLAY_UNLOCKED) {
    if (x >= 11 && x <= 73 && y >= 11 && y <= 25) {
      flags ^= DEBUG_OVERLAY_FPS;
    } else if (DebugOverlay_MouseInRect(x, y, 10, 30, 64, 16)) {
      flags ^= DEBUG_OVERLAY_AUDIO;
    }
  } else if (DebugOverlay_GestureStep(&s_GestureCounter, kDebugOverlayUnlockSequence, kDebugOverlayUnlockSteps)) {
    flags |= DEBUG_OVERLAY_UNLOCKED;
  }
}

void DebugOverlay_DrawPanel() {
  const float w = float(DebugOverlay_PanelWidth());
  DebugOverlay_FillRect(0, 0, w, kStripHeight, kStrip);
  const bool marked = g_DebugOverlayHooks.objectMarked && g_DebugOverlayHooks.objectMarked();
  DebugOverlay_PrintCentred(40, w, kWhite, "Kiwo Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                            marked ? '*' : ' ');
  const char* name = nullptr;
  int32_t major = 0, minor = 0;
  if (g_DebugOverlayHooks.game && g_DebugOverlayHooks.game(&name, &major, &minor)) {
    DebugOverlay_PrintCentred(54, w, kWhite, "Game : %s v%d.%d", name ? name : "", major, minor);
  }
  DebugOverlay_Printf(w - 80, 80, kWhite, "CLOSE");
  if (DebugOverlayFlags & DEBUG_OVERLAY_UNLOCKED) {
    DebugOverlay_Printf(10, 10, kWhite, (DebugOverlayFlags & DEBUG_OVERLAY_FPS) ? "FPS : ON" : "FPS : OFF");
    DebugOverlay_Printf(10, 30, kWhite, (DebugOverlayFlags & DEBUG_OVERLAY_AUDIO) ? "AUDIO : ON" : "AUDIO : OFF");
  }
}
