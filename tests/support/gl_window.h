// The hidden OpenGL window the pixel tests draw into (Mesa's software
// renderer under SDL's offscreen driver when there is no display). A test
// program makes one window system and one window and keeps them to the end:
// SDL does not take well to a GL window made and destroyed per test.
#pragma once

#include <algorithm>

#include "os/window.h"

namespace gl_test {

// Null when SDL has no video driver (the tests then skip).
inline os::IWindowSystem* SharedWindowSystem() {
  static os::IWindowSystem* system = os::CreateSdlWindowSystem();
  return system;
}

// The window is made at the largest size the tests ask for, so that no test
// resizes it (a GL window's drawable does not follow a resize under every
// driver); each test's back buffer takes the size the test asks for inside it.
constexpr int kSharedWindowWidth = 640, kSharedWindowHeight = 480;

inline os::WindowHandle SharedWindow(int width, int height) {
  static os::WindowHandle window =
      SharedWindowSystem() ? SharedWindowSystem()->CreateWindow(0, 0, std::max(width, kSharedWindowWidth),
                                                                std::max(height, kSharedWindowHeight),
                                                                os::kStyleOpenGL | os::kStyleHidden)
                           : nullptr;
  return window;
}

}  // namespace gl_test
