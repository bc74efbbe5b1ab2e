// The game's one top-level window and its window procedure.
#pragma once

#include <cstdint>
#include <string>

#include "os/window.h"

// Header info flags that shape the window.
enum : uint32_t {
  kInfoFullScreen = 0x1,
  kInfoKeepAspect = 0x10,
  kInfoShowCursor = 0x20,
  kInfoResizable = 0x40,
  kInfoBorderless = 0x4000,
};

struct GameWindowState {
  os::WindowHandle handle = nullptr;
  uint32_t style = 0;
  int outerWidth = 0, outerHeight = 0;
  int baseWidth = 0, baseHeight = 0;
  int fullScreenWidth = 0, fullScreenHeight = 0;
  bool deviceResetRequested = false;
  bool ignoreNextSize = false;
  bool sizing = false;
  bool focus = false;
  int heldButtons = 0;
  int mouseX = 0, mouseY = 0;
  int cursorConstant = 0;          // the script's cr_ value: 0 arrow, -1 none
  int cursorShape = 0;             // its os::CursorShape
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  std::string caption;
};
extern GameWindowState g_Window;

// Creates the window for a client area of width x height; logs and leaves no
// window on failure.
void CreateGameWindow(int width, int height);
void DestroyGameWindow();

// The window procedure: one message, its result.
int64_t WindowProc(const os::Message& message);

void Window_OnKeyDown(int key, bool repeat);
void Window_OnKeyUp(int key);
void Window_OnMouseDown(const os::Message& message);
void Window_OnMouseUp(const os::Message& message);
int64_t Window_OnMouseWheel(const os::Message& message);

void Window_SetCaption(const char* text, bool force);
// Sets the cursor constant (the script's cr_ value) and shows its shape, or
// hides the pointer for cr_none.
void Window_SetCursorConstant(int cursor);
// Carries out a pending size request (the frame's display-change countdown).
// The requested size and the countdown are the graphics device's
// (g_RequestedWidth/Height, g_DisplayChangeCountdown).
void Window_ApplyRequestedSize();
void Window_BringToFront();
