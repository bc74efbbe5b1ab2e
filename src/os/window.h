// The windowing layer: one top-level game window and a queue of window
// messages shaped like the ones the runner's window procedure expects.
// Back ends: SDL2 (sdl/), and a null one (null/) with no display whose queue
// tests fill by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Message ids. Values are our own; only the names follow the classic desktop
// window messages the runner's window procedure is written against.
enum MessageId : uint32_t {
  WM_NULL = 0,
  WM_QUIT,
  WM_CLOSE,
  WM_DESTROY,
  WM_KEYDOWN,        // wParam: virtual key; lParam: bit 24 extended, bit 30 repeat
  WM_KEYUP,
  WM_SYSKEYDOWN,     // key with Alt held
  WM_SYSKEYUP,
  WM_CHAR,           // wParam: one UTF-16 unit
  WM_SYSCOMMAND,     // wParam: SC_KEYMENU; lParam: the key
  WM_MOUSEMOVE,      // lParam: low word x, high word y (signed 16-bit each)
  WM_LBUTTONDOWN,
  WM_RBUTTONDOWN,
  WM_MBUTTONDOWN,
  WM_LBUTTONUP,
  WM_RBUTTONUP,
  WM_MBUTTONUP,
  WM_NCLBUTTONUP,
  WM_NCRBUTTONUP,
  WM_NCMBUTTONUP,
  WM_MOUSEWHEEL,     // wParam: high word signed delta (120 a notch), low word key state
  WM_SETFOCUS,
  WM_KILLFOCUS,
  WM_ACTIVATEAPP,    // wParam: 1 active, 0 inactive
  WM_ACTIVATE,       // wParam: WA_INACTIVE or WA_ACTIVE
  WM_NCACTIVATE,
  WM_SETCURSOR,      // lParam low word: hit-test code (HTCLIENT over the client area)
  WM_GETMINMAXINFO,
  WM_SIZE,           // wParam: SIZE_*; lParam: low word width, high word height
  WM_SIZING,
  WM_EXITSIZEMOVE,
  WM_DEVICECHANGE,
  WM_USER = 0x400,
};

enum : uint32_t { SC_KEYMENU = 0xF100 };
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : uint32_t { HTCLIENT = 1 };

// lParam helpers for the packed forms above.
inline int64_t MakeLParam(int lo, int hi) {
  return int64_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
}
inline int16_t LParamLowSigned(int64_t l) { return int16_t(uint16_t(l & 0xFFFF)); }
inline int16_t LParamHighSigned(int64_t l) { return int16_t(uint16_t((l >> 16) & 0xFFFF)); }
inline uint16_t LParamLow(int64_t l) { return uint16_t(l & 0xFFFF); }

constexpr int64_t kKeyExtendedBit = int64_t(1) << 24;
constexpr int64_t kKeyRepeatBit = int64_t(1) << 30;

struct Window;  // opaque
using WindowHandle = Window*;

struct Message {
  WindowHandle window = nullptr;
  uint32_t message = WM_NULL;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

enum WindowStyle : uint32_t {
  kStyleBorderless = 1u << 0,   // popup, no frame
  kStyleResizable = 1u << 1,
  kStyleFullscreen = 1u << 2,
  kStyleOpenGL = 1u << 3,       // the graphics device will draw with OpenGL
  kStyleHidden = 1u << 4,
};

// Modifier state as the key-state queries answer it.
enum : uint32_t { kModShift = 1, kModAlt = 2, kModControl = 4 };

// Cursor shapes the cursor table holds, in table order.
enum CursorShape : int {
  kCursorArrow = 0, kCursorNone, kCursorCross, kCursorIBeam, kCursorSizeNESW,
  kCursorSizeNS, kCursorSizeNWSE, kCursorSizeWE, kCursorUpArrow, kCursorWait,
  kCursorHand, kCursorNo, kCursorAppStarting, kCursorHelp, kCursorSizeAll,
  kCursorShapeCount
};

// One display attached to the desktop: its rectangle on the desktop, its
// current mode and its dots per inch (0 when unknown).
struct DisplayInfo {
  int x = 0, y = 0, width = 0, height = 0;
  int refreshRate = 0, bitsPerPixel = 0;
  float dpiX = 0, dpiY = 0;
};

class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;

  virtual const char* Name() const = 0;
  virtual void GetScreenSize(int* width, int* height) = 0;
  // Caption height and frame thickness in pixels (0 without decorations).
  virtual void GetFrameMetrics(int* captionHeight, int* frameSize) = 0;

  // Creates the window with its client area at (x, y) of size w x h.
  virtual WindowHandle CreateWindow(int x, int y, int w, int h, uint32_t style) = 0;
  virtual void DestroyWindow(WindowHandle window) = 0;
  virtual void SetTitle(WindowHandle window, const char* utf8) = 0;
  virtual void GetClientSize(WindowHandle window, int* w, int* h) = 0;
  virtual void SetClientRect(WindowHandle window, int x, int y, int w, int h) = 0;
  virtual void GetPosition(WindowHandle window, int* x, int* y) = 0;
  virtual void SetFullscreen(WindowHandle window, bool fullscreen) = 0;
  virtual void Show(WindowHandle window) = 0;
  virtual void BringToFront(WindowHandle window) = 0;
  virtual void SetFocus(WindowHandle window) = 0;
  virtual void SetMinMaxSize(WindowHandle window, int minW, int minH, int maxW, int maxH) = 0;

  // Removes the oldest pending message; false when none is pending. Messages
  // produced by the back end and posted ones come out in arrival order.
  virtual bool PeekMessage(Message* out) = 0;
  virtual void PostMessage(const Message& message) = 0;

  virtual void SetCursor(CursorShape shape) = 0;
  virtual void SetMouseCapture(WindowHandle window, bool capture) = 0;
  virtual uint32_t GetModifierState() = 0;  // kMod* bits
  // Whether a key is held right now, by virtual-key code; tells the left and
  // right Shift keys apart (VK_LSHIFT, VK_RSHIFT).
  virtual bool IsKeyHeld(int virtualKey) = 0;
  // Whether a lock key (VK_NUMLOCK, VK_CAPITAL, VK_SCROLL) is toggled on.
  virtual bool IsKeyToggled(int virtualKey) = 0;
  // The pointer position on the desktop.
  virtual void GetCursorPos(int* x, int* y) = 0;
  virtual bool SetClipboardText(const char* utf8) = 0;
  virtual bool HasClipboardText() = 0;
  // The clipboard's text as UTF-8; empty when it holds none.
  virtual std::string GetClipboardText() = 0;

  // The displays in the desktop's order (the primary one first); returns how
  // many were written, at most max.
  virtual int GetDisplays(DisplayInfo* out, int max) = 0;
  // Moves the client area's top-left corner to (x, y), keeping the size.
  virtual void SetPosition(WindowHandle window, int x, int y) = 0;
  // Moves the pointer to a desktop point, or to a point of the client area.
  virtual void SetCursorPos(int x, int y) = 0;
  virtual void WarpCursor(WindowHandle window, int x, int y) = 0;
  // Whether the window holds the keyboard focus.
  virtual bool HasFocus(WindowHandle window) = 0;
  // Hands an address to the desktop's handler; false when it refused.
  virtual bool OpenURL(const char* utf8) = 0;

  // The back end's own window object (SDL_Window* for SDL), for the graphics
  // device; null when there is none.
  virtual void* NativeWindow(WindowHandle window) = 0;
};

// The current window system. Defaults to the null one until the runner
// chooses (SDL when a video driver can be opened).
IWindowSystem& Windows();
void SetWindowSystem(IWindowSystem* system);

// SDL2 window system; null when SDL video cannot be initialised with any
// driver (it tries the default driver, then "offscreen").
IWindowSystem* CreateSdlWindowSystem();
// Why the last CreateSdlWindowSystem gives windows that no one can see (no
// display, so SDL fell back to a driver without one, or no driver at all);
// empty when they can be seen or when such a driver was asked for by name.
const std::string& SdlWindowsUnseenReason();

// A window system without a display. Windows are plain records; the queue
// holds only what was posted.
class NullWindowSystem : public IWindowSystem {
 public:
  NullWindowSystem();
  ~NullWindowSystem() override;
  const char* Name() const override { return "null"; }
  void GetScreenSize(int* width, int* height) override;
  void GetFrameMetrics(int* captionHeight, int* frameSize) override;
  WindowHandle CreateWindow(int x, int y, int w, int h, uint32_t style) override;
  void DestroyWindow(WindowHandle window) override;
  void SetTitle(WindowHandle window, const char* utf8) override;
  void GetClientSize(WindowHandle window, int* w, int* h) override;
  void SetClientRect(WindowHandle window, int x, int y, int w, int h) override;
  void GetPosition(WindowHandle window, int* x, int* y) override;
  void SetFullscreen(WindowHandle window, bool fullscreen) override;
  void Show(WindowHandle) override {}
  void BringToFront(WindowHandle) override {}
  void SetFocus(WindowHandle) override {}
  void SetMinMaxSize(WindowHandle, int, int, int, int) override {}
  bool PeekMessage(Message* out) override;
  void PostMessage(const Message& message) override;
  void SetCursor(CursorShape shape) override { cursor = shape; }
  void SetMouseCapture(WindowHandle, bool capture) override { captured = capture; }
  uint32_t GetModifierState() override { return modifiers; }
  bool IsKeyHeld(int virtualKey) override {
    return virtualKey >= 0 && virtualKey < 256 && keysHeld[virtualKey];
  }
  bool IsKeyToggled(int virtualKey) override {
    return virtualKey >= 0 && virtualKey < 256 && keysToggled[virtualKey];
  }
  void GetCursorPos(int* x, int* y) override {
    *x = cursorX;
    *y = cursorY;
  }
  bool SetClipboardText(const char* utf8) override;
  bool HasClipboardText() override { return !clipboard.empty(); }
  std::string GetClipboardText() override { return clipboard; }
  int GetDisplays(DisplayInfo* out, int max) override;
  void SetPosition(WindowHandle window, int x, int y) override;
  void SetCursorPos(int x, int y) override {
    cursorX = x;
    cursorY = y;
  }
  void WarpCursor(WindowHandle window, int x, int y) override;
  bool HasFocus(WindowHandle window) override { return window != nullptr && focused; }
  bool OpenURL(const char* utf8) override {
    openedURLs.push_back(utf8 ? utf8 : "");
    return openURLAnswer;
  }
  void* NativeWindow(WindowHandle) override { return nullptr; }

  // Test-visible state.
  int screenWidth = 1920, screenHeight = 1080;
  int captionHeight = 23, frameSize = 4;
  uint32_t modifiers = 0;
  bool keysHeld[256] = {};
  bool keysToggled[256] = {};
  int cursorX = 0, cursorY = 0;
  CursorShape cursor = kCursorArrow;
  bool captured = false;
  std::string clipboard;
  std::string lastTitle;
  int windowsAlive = 0;
  // The one display: the screen size above, at the origin.
  int refreshRate = 60, bitsPerPixel = 32;
  float dpi = 96.0f;
  bool focused = false;
  std::vector<std::string> openedURLs;
  bool openURLAnswer = true;

 private:
  struct Queue;
  Queue* queue_;
};

}  // namespace os
