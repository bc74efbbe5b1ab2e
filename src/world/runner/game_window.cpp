/*
 * Creates the game's one OS window and turns its messages into input events and resize requests,
 * keeping all window state in g_Window. CreateGameWindow sizes and styles the window from the
 * header info flags and the screen metrics, then applies the stored caption and cursor. WindowProc
 * sends key, mouse, focus and size messages to the handlers here, which pass them on to the IO_*
 * input functions. A resize is recorded as g_RequestedWidth/g_RequestedHeight and applied later by
 * Window_ApplyRequestedSize, which sets ignoreNextSize so that the WM_SIZE it causes is not taken
 * as a new request.
 */
#include "world/runner/game_window.h"

#include "core/console.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "input/io.h"
#include "os/keys.h"
#include "world/runner/display_window.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"
#include "world/runner/winmain.h"

GameWindowState g_Window;

void CreateGameWindow(int width, int height) {
  os::IWindowSystem& ws = os::Windows();
  const uint32_t info = Runner_GetHeaderInfoFlags();
  Gamepad_CreateSlots();

  int screenW = 0, screenH = 0, caption = 0, frame = 0;
  ws.GetScreenSize(&screenW, &screenH);
  ws.GetFrameMetrics(&caption, &frame);
  // Both sizes are at least 1, so the aspect scaling below never divides by zero.
  if (width < 1) width = 1;
  if (height < 1) height = 1;

  // Fit to the screen, keeping the aspect ratio only when asked.
  if (width > screenW) {
    const int oldWidth = width;
    width = screenW;
    // Example: 2560x1440 on a 1920-wide screen with the keep-aspect flag gives 1920 / 2560 * 1440
    // = 1080.
    if (info & kInfoKeepAspect) height = int(double(screenW) / oldWidth * height);
  }
  // A borderless window may use the whole screen height; otherwise the caption and two frame
  // borders come off, e.g. 1080 - 23 - 2 * 4 = 1049.
  const int available = (info & kInfoBorderless) ? screenH : screenH - caption - 2 * frame;
  if (height > available) {
    const int oldHeight = height;
    height = available;
    if (info & kInfoKeepAspect) width = int(double(available) / oldHeight * width);
  }

  uint32_t style = os::kStyleOpenGL;
  if (info & kInfoBorderless) style |= os::kStyleBorderless;
  else if (info & kInfoResizable) style |= os::kStyleResizable;
  g_Window.baseWidth = width;
  g_Window.baseHeight = height;
  // When the runner is told to stay in a window, the header's full-screen flag is ignored.
  if ((info & kInfoFullScreen) && !g_Runner.inAWindow) {
    style |= os::kStyleFullscreen;
    g_Window.fullScreenWidth = width;
    g_Window.fullScreenHeight = height;
    g_Fullscreen = true;
  }
  g_Window.style = style;

  const int x = (screenW - width) / 2;
  const int y = (screenH - height) / 2;
  dbg_csol->Output("AdjustWindowRectEx\n");
  // The outer size adds the frame and caption for framed styles only; CreateWindow itself takes
  // the client size.
  g_Window.outerWidth = width + ((style & os::kStyleBorderless) ? 0 : 2 * frame);
  g_Window.outerHeight = height + ((style & os::kStyleBorderless) ? 0 : caption + 2 * frame);
  dbg_csol->Output("RegisterClassEx\n");
  dbg_csol->Output("CreateWindowEx\n");
  g_Window.handle = ws.CreateWindow(x, y, width, height, style);
  if (!g_Window.handle) {
    rel_csol->Output("Failed to create mainwindow\n");
    return;
  }
  // A caption set from the header before the window existed is only stored, so it is applied here.
  Window_SetCaption(g_Window.caption.c_str(), true);

  const bool cursor = (info & kInfoShowCursor) && g_Options.showCursor;
  // Constant 0 shows the cursor and -1 hides it; both the header flag and the option must allow it
  // to be shown.
  Window_SetCursorConstant(cursor ? 0 : -1);
}

void DestroyGameWindow() {
  if (!g_Window.handle) return;
  os::Windows().DestroyWindow(g_Window.handle);
  g_Window.handle = nullptr;
}

// The caption is stored even when there is no window yet, so CreateGameWindow can apply it later;
// the bool argument is unused.
void Window_SetCaption(const char* text, bool) {
  g_Window.caption = text ? text : "";
  if (g_Window.handle) os::Windows().SetTitle(g_Window.handle, g_Window.caption.c_str());
}

void Window_SetCursorConstant(int cursor) {
  GR_Window_SetCursor(cursor);
  // This only hides the OS cursor; showing it again is left to WM_SETCURSOR.
  if (!Window_CursorVisible(cursor)) os::Windows().SetCursor(os::kCursorNone);
}

void Window_ApplyRequestedSize() {
  // -1 in either requested size means no request is pending.
  if (!g_Window.handle || g_RequestedWidth == -1 || g_RequestedHeight == -1) return;
  int w = 0, h = 0;
  os::Windows().GetClientSize(g_Window.handle, &w, &h);
  if (w == g_RequestedWidth && h == g_RequestedHeight) return;
  // The size message this causes is our own doing, not a new request.
  g_Window.ignoreNextSize = true;
  GR_Display_ApplyPendingWindowSize();
}

void Window_BringToFront() {
  if (!g_Window.handle) return;
  os::Windows().Show(g_Window.handle);
  os::Windows().BringToFront(g_Window.handle);
}

namespace {

// Alt, Control and Shift arrive as their generic key followed by the side.
void KeyMessage(const os::Message& m, bool down) {
  const int key = int(m.wParam);
  const bool repeat = (m.lParam & os::kKeyRepeatBit) != 0;
  const bool extended = (m.lParam & os::kKeyExtendedBit) != 0;
  auto send = [&](int k) {
    if (down) Window_OnKeyDown(k, repeat);
    else Window_OnKeyUp(k);
  };
  switch (key) {
    case os::VK_MENU:
      send(os::VK_MENU);
      // The extended bit selects the right-hand key, so right Control sends VK_CONTROL and then
      // VK_RCONTROL.
      send(extended ? os::VK_RMENU : os::VK_LMENU);
      break;
    case os::VK_CONTROL:
      send(os::VK_CONTROL);
      send(extended ? os::VK_RCONTROL : os::VK_LCONTROL);
      break;
    default:
      send(key);
      break;
  }
}

// A request of -1, -1 leaves nothing for Window_ApplyRequestedSize to apply.
void RequestResize(int w, int h) {
  g_Window.deviceResetRequested = true;
  g_RequestedWidth = w;
  g_RequestedHeight = h;
  g_DisplayChangeCountdown = 10;
}

}  // namespace

void Window_OnKeyDown(int key, bool repeat) { IO_OnKeyDown(key, repeat); }
void Window_OnKeyUp(int key) { IO_OnKeyUp(key); }

void Window_OnMouseDown(const os::Message& m) {
  // Buttons are numbered 1 for left, 2 for right and 3 for middle.
  const int button = m.message == os::WM_RBUTTONDOWN ? 2 : m.message == os::WM_MBUTTONDOWN ? 3 : 1;
  // The mouse is captured on the first button down only, and released in Window_OnMouseUp once the
  // count drops below 1.
  if (++g_Window.heldButtons == 1) os::Windows().SetMouseCapture(g_Window.handle, true);
  IO_OnMouseDown(button, os::LParamLowSigned(m.lParam), os::LParamHighSigned(m.lParam));
}

void Window_OnMouseUp(const os::Message& m) {
  int button = 1;
  if (m.message == os::WM_RBUTTONUP || m.message == os::WM_NCRBUTTONUP) button = 2;
  else if (m.message == os::WM_MBUTTONUP || m.message == os::WM_NCMBUTTONUP) button = 3;
  if (--g_Window.heldButtons < 1) {
    // Clamping to 0 absorbs button-up messages that had no matching down, such as non-client ones.
    g_Window.heldButtons = 0;
    os::Windows().SetMouseCapture(g_Window.handle, false);
  }
  IO_OnMouseUp(button, os::LParamLowSigned(m.lParam), os::LParamHighSigned(m.lParam));
}

int64_t Window_OnMouseWheel(const os::Message& m) {
  // The wheel delta is the signed high word of wParam: 0xFF880000 gives -120, which is a
  // wheel-down.
  const int delta = int16_t(uint16_t((m.wParam >> 16) & 0xFFFF));
  bool handled = false;
  if (delta > 0) IO_OnMouseWheelUp(&handled);
  else if (delta < 0) IO_OnMouseWheelDown(&handled);
  // Answers 0 when the input layer handled the wheel, 1 otherwise.
  return handled ? 0 : 1;
}

int64_t WindowProc(const os::Message& m) {
  switch (m.message) {
    case os::WM_KEYDOWN:
      KeyMessage(m, true);
      return 0;
    case os::WM_SYSKEYDOWN:
      // While returnGamePending is set, Alt+F4 ends the game through New_Room and is passed on as
      // an F4 key down instead of closing the window.
      if (m.wParam == os::VK_F4) {
        if (!g_Runner.returnGamePending) {
          // The default handling of Alt+F4 closes the window.
          os::Windows().PostMessage({g_Window.handle, os::WM_CLOSE, 0, 0});
        } else {
          New_Room = kNewRoomEndGame;
          Window_OnKeyDown(os::VK_F4, (m.lParam & os::kKeyRepeatBit) != 0);
        }
        return 0;
      }
      KeyMessage(m, true);
      return 0;
    case os::WM_KEYUP:
    case os::WM_SYSKEYUP:
      KeyMessage(m, false);
      return 0;
    case os::WM_CHAR:
      IO_OnChar(uint32_t(m.wParam));
      return 0;
    case os::WM_SYSCOMMAND:
      // Alt+Enter toggles full screen only when the systemKeys option allows it.
      if (m.wParam == os::SC_KEYMENU && m.lParam == os::VK_RETURN && g_Options.systemKeys) {
        GR_Window_SetFullscreen(!g_Fullscreen);
      }
      return 0;
    case os::WM_MOUSEMOVE:
      g_Window.mouseX = os::LParamLowSigned(m.lParam);
      g_Window.mouseY = os::LParamHighSigned(m.lParam);
      IO_OnMouseMove(g_Window.mouseX, g_Window.mouseY);
      return 0;
    case os::WM_LBUTTONDOWN:
    case os::WM_RBUTTONDOWN:
    case os::WM_MBUTTONDOWN:
      Window_OnMouseDown(m);
      return 0;
    case os::WM_LBUTTONUP:
    case os::WM_RBUTTONUP:
    case os::WM_MBUTTONUP:
    case os::WM_NCLBUTTONUP:
    case os::WM_NCRBUTTONUP:
    case os::WM_NCMBUTTONUP:
      Window_OnMouseUp(m);
      return 0;
    case os::WM_MOUSEWHEEL:
      return Window_OnMouseWheel(m);
    case os::WM_SETFOCUS:
      g_Window.focus = true;
      return 0;
    case os::WM_KILLFOCUS:
      g_Window.focus = false;
      return 0;
    case os::WM_ACTIVATEAPP:
      // Input state is cleared whenever the application is activated or deactivated, so keys held
      // during the switch do not stay down.
      IO_Clear();
      g_Window.focus = m.wParam != 0;
      return 0;
    case os::WM_ACTIVATE:
      if (m.wParam == os::WA_INACTIVE && m.lParam == 0) g_PauseRequested = true;
      return 0;
    case os::WM_NCACTIVATE:
      if (!g_Window.focus && m.wParam == 1) {
        g_Window.focus = true;
        os::Windows().SetFocus(g_Window.handle);
      }
      return 0;
    case os::WM_SETCURSOR:
      // Only the client area gets the game's cursor; returning 1 reports that the cursor was set.
      if (os::LParamLow(m.lParam) == os::HTCLIENT) {
        const bool shown = g_Options.showCursor && Window_CursorVisible(g_Window.cursorConstant);
        os::Windows().SetCursor(shown ? os::CursorShape(g_Window.cursorShape) : os::kCursorNone);
        return 1;
      }
      return 0;
    case os::WM_SIZE:
      // Sizes that arrive during a drag or in full screen are skipped; a drag is handled once, at
      // WM_EXITSIZEMOVE.
      if (!g_Window.sizing && !g_Fullscreen &&
          (m.wParam == os::SIZE_MAXIMIZED || m.wParam == os::SIZE_RESTORED)) {
        if (g_Window.ignoreNextSize) {
          g_Window.ignoreNextSize = false;
        } else {
          const int w = os::LParamLow(m.lParam), h = os::LParamHighSigned(m.lParam) & 0xFFFF;
          // A zero width or height, as during a minimize, requests no size at all.
          if (w == 0 || h == 0) RequestResize(-1, -1);
          else RequestResize(w, h);
        }
      }
      return 0;
    case os::WM_SIZING:
      g_Window.sizing = true;
      return 0;
    case os::WM_EXITSIZEMOVE:
      if (g_Window.sizing) {
        g_Window.sizing = false;
        int w = 0, h = 0;
        os::Windows().GetClientSize(g_Window.handle, &w, &h);
        // The final client size after a drag is clamped to at least 1x1.
        RequestResize(w < 1 ? 1 : w, h < 1 ? 1 : h);
      }
      return 0;
    case os::WM_DEVICECHANGE:
      Gamepad_DeviceChange();
      return 0;
    case os::WM_CLOSE:
    case os::WM_DESTROY:
      Window_PostQuit();
      return 0;
    default:
      return 0;
  }
}
