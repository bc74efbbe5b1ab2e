// The hidden OpenGL window the pixel tests draw into (Mesa's software
// renderer under SDL's offscreen driver when there is no display). A test
// program makes one window system and one window and keeps them to the end:
// SDL does not take well to a GL window made and destroyed per test. Each
// caller gets the window at the size it asks for.
#pragma once

#include "os/window.h"

namespace gl_test {

// Null when SDL has no video driver (the tests then skip).
inline os::IWindowSystem* SharedWindowSystem() {
  static os::IWindowSystem* system = os::CreateSdlWindowSystem();
  return system;
}

inline os::WindowHandle SharedWindow(int width, int height) {
  static os::WindowHandle window =
      SharedWindowSystem()
          ? SharedWindowSystem()->CreateWindow(0, 0, width, height, os::kStyleOpenGL | os::kStyleHidden)
          : nullptr;
  if (window) {
    int w = 0, h = 0;
    SharedWindowSystem()->GetClientSize(window, &w, &h);
    if (w != width || h != height) SharedWindowSystem()->SetClientRect(window, 0, 0, width, height);
  }
  return window;
}

}  // namespace gl_test
