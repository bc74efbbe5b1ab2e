// SDL2 window system: SDL events become window messages in arrival order.
#include "os/window.h"
#include "os/keys.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace os {

// Wraps the SDL window that CreateWindow allocates; DestroyWindow destroys the SDL window and
// deletes this record, so each handle is freed there.
struct Window {
  SDL_Window* sdl;
};

namespace {

class SdlWindowSystem final : public IWindowSystem {
 public:
  // Frees the cursors that SetCursor cached and then shuts down the video subsystem that
  // CreateSdlWindowSystem started. Deleting this object therefore ends SDL video for the process.
  ~SdlWindowSystem() override {
    for (SDL_Cursor*& c : cursors_) {
      if (c) SDL_FreeCursor(c);
      c = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  const char* Name() const override { return "sdl"; }

  void GetScreenSize(int* width, int* height) override {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      *width = mode.w;
      *height = mode.h;
    } else {
      *width = 1920;
      *height = 1080;
    }
  }

  void GetFrameMetrics(int* captionHeight, int* frameSize) override {
    // SDL does not report decoration sizes before a window exists; the usual
    // desktop values keep the fit-to-screen arithmetic conservative.
    *captionHeight = 23;
    *frameSize = 4;
  }

  // Maps style bits onto SDL window flags. The window opens with an empty title, and every window
  // is shown unless kStyleHidden is set. On failure it returns null; otherwise the caller owns a
  // new Window record and must release it with DestroyWindow.
  WindowHandle CreateWindow(int x, int y, int w, int h, uint32_t style) override {
    Uint32 flags = 0;
    if (style & kStyleBorderless) flags |= SDL_WINDOW_BORDERLESS;
    if (style & kStyleResizable) flags |= SDL_WINDOW_RESIZABLE;
    if (style & kStyleFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (style & kStyleOpenGL) {
      flags |= SDL_WINDOW_OPENGL;
      // A depth-stencil buffer like the renderer's back buffer, so a frame
      // can be drawn on the window itself.
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    flags |= (style & kStyleHidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_Window* sdl = SDL_CreateWindow("", x, y, w, h, flags);
    if (!sdl) return nullptr;
    return new Window{sdl};
  }

  void DestroyWindow(WindowHandle window) override {
    if (!window) return;
    SDL_DestroyWindow(window->sdl);
    delete window;
  }

  void SetTitle(WindowHandle window, const char* utf8) override {
    if (window) SDL_SetWindowTitle(window->sdl, utf8 ? utf8 : "");
  }

  // Both outputs are zeroed first, so a null window reads as 0 x 0, as does a failed query.
  void GetClientSize(WindowHandle window, int* w, int* h) override {
    *w = *h = 0;
    if (window) SDL_GetWindowSize(window->sdl, w, h);
  }

  void SetClientRect(WindowHandle window, int x, int y, int w, int h) override {
    if (!window) return;
    SDL_SetWindowSize(window->sdl, w, h);
    SDL_SetWindowPosition(window->sdl, x, y);
  }

  void GetPosition(WindowHandle window, int* x, int* y) override {
    *x = *y = 0;
    if (window) SDL_GetWindowPosition(window->sdl, x, y);
  }

  void SetFullscreen(WindowHandle window, bool fullscreen) override {
    if (window) SDL_SetWindowFullscreen(window->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }

  void Show(WindowHandle window) override {
    if (window) SDL_ShowWindow(window->sdl);
  }
  void BringToFront(WindowHandle window) override {
    if (window) SDL_RaiseWindow(window->sdl);
  }
  void SetFocus(WindowHandle window) override {
    if (window) SDL_SetWindowInputFocus(window->sdl);
  }
  void SetMinMaxSize(WindowHandle window, int minW, int minH, int maxW, int maxH) override {
    if (!window) return;
    // Any non-positive limit is passed to SDL as 0.
    SDL_SetWindowMinimumSize(window->sdl, minW > 0 ? minW : 0, minH > 0 ? minH : 0);
    SDL_SetWindowMaximumSize(window->sdl, maxW > 0 ? maxW : 0, maxH > 0 ? maxH : 0);
  }

  // SDL is polled only while the queue is empty. Anything already posted therefore comes out
  // before newer SDL events. Events that Translate turns into no message are consumed, and polling
  // goes on until one yields a message or SDL has nothing left.
  bool PeekMessage(Message* out) override {
    while (pending_.empty()) {
      SDL_Event e;
      if (!SDL_PollEvent(&e)) return false;
      Translate(e);
    }
    *out = pending_.front();
    pending_.pop_front();
    return true;
  }

  void PostMessage(const Message& message) override { pending_.push_back(message); }

  void SetCursor(CursorShape shape) override {
    // Hiding the pointer leaves the cached cursors and the current one as they are, so a later
    // SetCursor shows them again.
    if (shape == kCursorNone) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    // Any value outside the enum falls back to the arrow.
    if (shape < 0 || shape >= kCursorShapeCount) shape = kCursorArrow;
    // Indexed by CursorShape in enum order. The entry for kCursorNone is never read because of the
    // early return above.
    static const SDL_SystemCursor kMap[kCursorShapeCount] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_SIZEALL};
    // Each SDL cursor is created on first use and then reused. The destructor frees them.
    if (!cursors_[shape]) cursors_[shape] = SDL_CreateSystemCursor(kMap[shape]);
    if (cursors_[shape]) SDL_SetCursor(cursors_[shape]);
    SDL_ShowCursor(SDL_ENABLE);
  }

  void SetMouseCapture(WindowHandle, bool capture) override {
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
  }

  uint32_t GetModifierState() override {
    // KMOD_SHIFT, KMOD_ALT and KMOD_CTRL each cover both the left and right keys, so either side
    // sets the bit.
    SDL_Keymod m = SDL_GetModState();
    uint32_t r = 0;
    if (m & KMOD_SHIFT) r |= kModShift;
    if (m & KMOD_ALT) r |= kModAlt;
    if (m & KMOD_CTRL) r |= kModControl;
    return r;
  }

  bool IsKeyHeld(int virtualKey) override {
    const Uint8* state = SDL_GetKeyboardState(nullptr);
    switch (virtualKey) {
      case VK_LSHIFT: return state[SDL_SCANCODE_LSHIFT] != 0;
      case VK_RSHIFT: return state[SDL_SCANCODE_RSHIFT] != 0;
      case VK_LCONTROL: return state[SDL_SCANCODE_LCTRL] != 0;
      case VK_RCONTROL: return state[SDL_SCANCODE_RCTRL] != 0;
      case VK_LMENU: return state[SDL_SCANCODE_LALT] != 0;
      case VK_RMENU: return state[SDL_SCANCODE_RALT] != 0;
      default:
        // For other keys it scans every scancode that is down and translates it. Any held scancode
        // that maps to the asked code makes the answer true.
        for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
          if (state[sc] && VirtualKeyFromScancode(sc) == virtualKey) return true;
        return false;
    }
  }

  bool IsKeyToggled(int virtualKey) override {
    const SDL_Keymod mods = SDL_GetModState();
    switch (virtualKey) {
      case VK_NUMLOCK: return (mods & KMOD_NUM) != 0;
      case VK_CAPITAL: return (mods & KMOD_CAPS) != 0;
      default: return false;
    }
  }

  void GetCursorPos(int* x, int* y) override { SDL_GetGlobalMouseState(x, y); }

  bool SetClipboardText(const char* utf8) override {
    return SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
  }

  bool HasClipboardText() override { return SDL_HasClipboardText() == SDL_TRUE; }

  std::string GetClipboardText() override {
    // SDL hands back an allocated string. It is copied and then released with SDL_free.
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
  }

  int GetDisplays(DisplayInfo* out, int max) override {
    const int count = SDL_GetNumVideoDisplays();
    int n = 0;
    // A display whose bounds can't be read is skipped. As a result n can be less than count, and
    // slot n need not be SDL display n.
    for (int i = 0; i < count && n < max; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) != 0) continue;
      DisplayInfo d;
      d.x = r.x;
      d.y = r.y;
      d.width = r.w;
      d.height = r.h;
      SDL_DisplayMode mode;
      // When the mode or DPI query fails, those fields keep DisplayInfo's zero defaults.
      if (SDL_GetCurrentDisplayMode(i, &mode) == 0) {
        d.refreshRate = mode.refresh_rate;
        d.bitsPerPixel = int(SDL_BITSPERPIXEL(mode.format));
      }
      float hdpi = 0, vdpi = 0;
      if (SDL_GetDisplayDPI(i, nullptr, &hdpi, &vdpi) == 0) {
        d.dpiX = hdpi;
        d.dpiY = vdpi;
      }
      out[n++] = d;
    }
    return n;
  }

  void SetPosition(WindowHandle window, int x, int y) override {
    if (window) SDL_SetWindowPosition(window->sdl, x, y);
  }
  void SetCursorPos(int x, int y) override { SDL_WarpMouseGlobal(x, y); }
  void WarpCursor(WindowHandle window, int x, int y) override {
    if (window) SDL_WarpMouseInWindow(window->sdl, x, y);
  }
  bool HasFocus(WindowHandle window) override {
    return window && SDL_GetKeyboardFocus() == window->sdl;
  }
  bool OpenURL(const char* utf8) override { return utf8 && SDL_OpenURL(utf8) == 0; }

  void* NativeWindow(WindowHandle window) override { return window ? window->sdl : nullptr; }

 private:
  // Every message built here carries a null window.
  void Push(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
    pending_.push_back(Message{nullptr, message, wParam, lParam});
  }

  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        Push(WM_CLOSE);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int vk = VirtualKeyFromScancode(e.key.keysym.scancode);
        // Scancodes with no virtual-key equivalent produce no message.
        if (vk == 0) break;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        int64_t l = 0;
        if (IsExtendedScancode(e.key.keysym.scancode)) l |= kKeyExtendedBit;
        if (e.key.repeat) l |= kKeyRepeatBit;
        bool down = e.type == SDL_KEYDOWN;
        // Alt held, or F10 on its own, travel as system keys.
        bool sys = alt || vk == VK_F10;
        // For example, Alt+A down gives WM_SYSKEYDOWN, F10 alone gives WM_SYSKEYDOWN, and a plain
        // A gives WM_KEYDOWN. Bit 24 of lParam marks extended keys and bit 30 marks repeats.
        Push(down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP), uint64_t(vk), l);
        // Alt+Enter is followed by a WM_SYSCOMMAND carrying the key, after its WM_SYSKEYDOWN.
        if (down && alt && vk == VK_RETURN) Push(WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN);
        // The desktop turns these keys into characters too; SDL's text input
        // does not.
        if (down && !alt && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)) {
          Push(WM_CHAR, uint64_t(vk));
        }
        break;
      }
      case SDL_TEXTINPUT: {
        // UTF-8 to UTF-16 units, one WM_CHAR each.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
        while (*p) {
          uint32_t c = *p++;
          // The lead byte sets how many continuation bytes follow and which bits it contributes.
          // The loop stops early at a byte that is not 10xxxxxx. For example, C3 A9 gives extra =
          // 1, c = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
          int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
          c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
          for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
          // Code points above the BMP become a surrogate pair. For example, 0x1F600 - 0x10000 =
          // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
          if (c >= 0x10000) {
            c -= 0x10000;
            Push(WM_CHAR, 0xD800 + (c >> 10));
            Push(WM_CHAR, 0xDC00 + (c & 0x3FF));
          } else {
            Push(WM_CHAR, c);
          }
        }
        break;
      }
      case SDL_MOUSEMOTION:
        Push(WM_MOUSEMOVE, 0, MakeLParam(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t m;
        if (e.button.button == SDL_BUTTON_RIGHT) m = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else if (e.button.button == SDL_BUTTON_MIDDLE) m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        else if (e.button.button == SDL_BUTTON_LEFT) m = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else break;
        Push(m, 0, MakeLParam(e.button.x, e.button.y));
        break;
      }
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // The pointer position comes from the current mouse state, not from the wheel event.
        SDL_GetMouseState(&x, &y);
        int delta = e.wheel.y * 120;
        // A flipped wheel is negated so the sign always means the same physical direction.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        // The delta goes through int16 into the high word, and the key-state low word is zero. For
        // example, y = -1 gives -120, which is 0xFF88, so wParam = 0xFF880000.
        Push(WM_MOUSEWHEEL, uint64_t(uint32_t(uint16_t(int16_t(delta))) << 16), MakeLParam(x, y));
        break;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          // A gain queues app activation, window activation, then focus. A loss queues the same
          // three in reverse order.
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            Push(WM_ACTIVATEAPP, 1);
            Push(WM_ACTIVATE, WA_ACTIVE);
            Push(WM_SETFOCUS);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            Push(WM_KILLFOCUS);
            Push(WM_ACTIVATE, WA_INACTIVE);
            Push(WM_ACTIVATEAPP, 0);
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            Push(WM_SIZE, SIZE_RESTORED, MakeLParam(e.window.data1, e.window.data2));
            break;
          case SDL_WINDOWEVENT_MAXIMIZED: {
            int w = 0, h = 0;
            // This event carries no size, so the size is read from the window the event names. It
            // stays 0 x 0 if that window is gone.
            SDL_Window* win = SDL_GetWindowFromID(e.window.windowID);
            if (win) SDL_GetWindowSize(win, &w, &h);
            Push(WM_SIZE, SIZE_MAXIMIZED, MakeLParam(w, h));
            break;
          }
          case SDL_WINDOWEVENT_MINIMIZED:
            Push(WM_SIZE, SIZE_MINIMIZED, 0);
            break;
          case SDL_WINDOWEVENT_ENTER:
            Push(WM_SETCURSOR, 0, HTCLIENT);
            break;
          case SDL_WINDOWEVENT_CLOSE:
            Push(WM_CLOSE);
            break;
          default:
            break;
        }
        break;
      // Controller and joystick arrivals and removals all collapse into one WM_DEVICECHANGE with
      // no parameters.
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED:
        Push(WM_DEVICECHANGE);
        break;
      default:
        break;
    }
  }

  // Holds translated and posted messages alike. PeekMessage takes from the front, and both Push
  // and PostMessage append at the back.
  std::deque<Message> pending_;
  SDL_Cursor* cursors_[kCursorShapeCount] = {};
};

}  // namespace

namespace {

// Written only by CreateSdlWindowSystem, which clears it on every call, and read through
// SdlWindowsUnseenReason.
std::string g_unseenReason;

// Drivers whose windows no one sees.
bool IsUnseenDriver(const char* driver) {
  // A null driver name counts as seen.
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

IWindowSystem* CreateSdlWindowSystem() {
  // The runner's own terminate handlers end a run, window or not; SDL's
  // would only queue a quit event that a run without a window never reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  // An empty SDL_VIDEODRIVER is treated as unset.
  if (asked && !*asked) asked = nullptr;
  const bool askedUnseen = asked && IsUnseenDriver(asked);
  g_unseenReason.clear();
  // Without any display named, probing the desktop drivers only prints their
  // own complaints: the offscreen driver is the one that can open.
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  // The no-display shortcut applies only when no driver was named. A named driver is always tried
  // as asked.
  const bool noDisplay = !asked && !named("DISPLAY") && !named("WAYLAND_DISPLAY");
  if (noDisplay) {
    // The hint must be set before SDL_InitSubSystem to take effect for this init.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      g_unseenReason = std::string("no display is set and no video driver opens (") + SDL_GetError() + ")";
      return nullptr;
    }
    // Even a successful offscreen start records why its windows are unseen.
    g_unseenReason = "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
  } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // The first error is copied now, because the retry below overwrites SDL's error text.
    const std::string why = SDL_GetError();
    // No display: the offscreen driver still gives windows and GL contexts.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      g_unseenReason = "no video driver opens (" + why + ")";
      return nullptr;
    }
    g_unseenReason = "no display could be opened (" + why + ")";
  } else if (!askedUnseen && IsUnseenDriver(SDL_GetCurrentVideoDriver())) {
    g_unseenReason = std::string("SDL chose the ") + SDL_GetCurrentVideoDriver() + " video driver";
  }
  // Text input is started here so that SDL_TEXTINPUT events, and with them WM_CHAR, arrive. The
  // caller owns the returned object.
  SDL_StartTextInput();
  return new SdlWindowSystem();
}

const std::string& SdlWindowsUnseenReason() { return g_unseenReason; }

}  // namespace os
