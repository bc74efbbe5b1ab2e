/*
 * Stands in for a desktop window system with no screen: each window is a heap record of its
 * rectangle, style and fullscreen flag, and the queries read those fields back. A
 * first-in-first-out queue carries what a desktop would report, such as the size message posted
 * when a client rect changes size. Windows() returns the installed system, or one static null
 * system when none is installed.
 */
#include "os/window.h"

#include <deque>
#include <memory>

namespace os {

struct Window {
  int x, y, w, h;
  uint32_t style;
  bool fullscreen;
};

struct NullWindowSystem::Queue {
  std::deque<Message> messages;
};

NullWindowSystem::NullWindowSystem() : queue_(new Queue) {}
NullWindowSystem::~NullWindowSystem() { delete queue_; }

void NullWindowSystem::GetScreenSize(int* width, int* height) {
  *width = screenWidth;
  *height = screenHeight;
}

void NullWindowSystem::GetFrameMetrics(int* caption, int* frame) {
  *caption = captionHeight;
  *frame = frameSize;
}

WindowHandle NullWindowSystem::CreateWindow(int x, int y, int w, int h, uint32_t style) {
  ++windowsAlive;
  // The fullscreen flag starts from the style bit and afterwards changes only through
  // SetFullscreen.
  return new Window{x, y, w, h, style, (style & kStyleFullscreen) != 0};
}

void NullWindowSystem::DestroyWindow(WindowHandle window) {
  if (!window) return;
  --windowsAlive;
  delete window;
}

void NullWindowSystem::SetTitle(WindowHandle, const char* utf8) { lastTitle = utf8 ? utf8 : ""; }

void NullWindowSystem::GetClientSize(WindowHandle window, int* w, int* h) {
  *w = window ? window->w : 0;
  *h = window ? window->h : 0;
}

void NullWindowSystem::SetClientRect(WindowHandle window, int x, int y, int w, int h) {
  if (!window) return;
  // Compared before the record is overwritten: a move alone, e.g. 10,10,640,480 to 20,20,640,480,
  // posts nothing.
  const bool resized = w != window->w || h != window->h;
  *window = Window{x, y, w, h, window->style, window->fullscreen};
  // A desktop reports its own size changes back to the window.
  if (resized) PostMessage({window, WM_SIZE, SIZE_RESTORED, MakeLParam(w, h)});
}

void NullWindowSystem::GetPosition(WindowHandle window, int* x, int* y) {
  *x = window ? window->x : 0;
  *y = window ? window->y : 0;
}

void NullWindowSystem::SetFullscreen(WindowHandle window, bool fullscreen) {
  if (window) window->fullscreen = fullscreen;
}

// Messages come out in the order posted; on an empty queue out is left untouched.
bool NullWindowSystem::PeekMessage(Message* out) {
  if (queue_->messages.empty()) return false;
  *out = queue_->messages.front();
  queue_->messages.pop_front();
  return true;
}

void NullWindowSystem::PostMessage(const Message& message) { queue_->messages.push_back(message); }

int NullWindowSystem::GetDisplays(DisplayInfo* out, int max) {
  // Reports exactly one display, the screen at the origin, with one dpi for both axes.
  if (max < 1) return 0;
  out[0] = DisplayInfo{0, 0, screenWidth, screenHeight, refreshRate, bitsPerPixel, dpi, dpi};
  return 1;
}

void NullWindowSystem::SetPosition(WindowHandle window, int x, int y) {
  if (!window) return;
  window->x = x;
  window->y = y;
}

void NullWindowSystem::WarpCursor(WindowHandle window, int x, int y) {
  if (!window) return;
  // Kept in screen terms: a window at 100,50 and an offset of 10,20 put the cursor at 110,70.
  cursorX = window->x + x;
  cursorY = window->y + y;
}

bool NullWindowSystem::SetClipboardText(const char* utf8) {
  clipboard = utf8 ? utf8 : "";
  return true;
}

namespace {
NullWindowSystem* DefaultNull() {
  static NullWindowSystem system;
  return &system;
}
IWindowSystem* g_windows = nullptr;
}  // namespace

// This also falls back after SetWindowSystem(nullptr).
IWindowSystem& Windows() { return g_windows ? *g_windows : *DefaultNull(); }
void SetWindowSystem(IWindowSystem* system) { g_windows = system; }

}  // namespace os
