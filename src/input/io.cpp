#include "input/io.h"

#include <cstring>

namespace {

constexpr int kKeys = 256;
constexpr int kButtons = 4;  // index 1..3

struct InputState {
  bool down[kKeys];
  bool previous[kKeys];
  bool pressed[kKeys];
  bool released[kKeys];
  // Presses and releases that happen between two steps are kept until the
  // next step even when the key went up (or down) again in between.
  bool pendingPress[kKeys];
  bool pendingRelease[kKeys];
  bool mouse[kButtons];
  int lastKey;
  uint16_t lastChar;
  int wheelUp, wheelDown;
  int pendingWheelUp, pendingWheelDown;
};

InputState g_io;

}  // namespace

void IO_Init() { IO_Clear(); }

void IO_Clear() { std::memset(&g_io, 0, sizeof g_io); }

void IO_End() { Gamepads_Shutdown(); }

void IO_Update() {
  for (int k = 0; k < kKeys; ++k) {
    g_io.pressed[k] = g_io.pendingPress[k];
    g_io.released[k] = g_io.pendingRelease[k];
    g_io.pendingPress[k] = g_io.pendingRelease[k] = false;
    g_io.previous[k] = g_io.down[k];
  }
  g_io.wheelUp = g_io.pendingWheelUp;
  g_io.wheelDown = g_io.pendingWheelDown;
  g_io.pendingWheelUp = g_io.pendingWheelDown = 0;
}

void IO_OnKeyDown(int key, uint32_t, bool) {
  if (key < 0 || key >= kKeys) return;
  if (!g_io.down[key]) g_io.pendingPress[key] = true;
  g_io.down[key] = true;
  g_io.lastKey = key;
}

void IO_OnKeyUp(int key, uint32_t) {
  if (key < 0 || key >= kKeys) return;
  if (g_io.down[key]) g_io.pendingRelease[key] = true;
  g_io.down[key] = false;
}

void IO_OnChar(const uint16_t* character) {
  if (character) g_io.lastChar = *character;
}

void IO_OnMouseDown(int button, int, int) {
  if (button >= 1 && button < kButtons) g_io.mouse[button] = true;
}

void IO_OnMouseUp(int button, int, int) {
  if (button >= 1 && button < kButtons) g_io.mouse[button] = false;
}

void IO_OnMouseWheelUp(uint32_t, int, int, bool* handled) {
  ++g_io.pendingWheelUp;
  if (handled) *handled = true;
}

void IO_OnMouseWheelDown(uint32_t, int, int, bool* handled) {
  ++g_io.pendingWheelDown;
  if (handled) *handled = true;
}

void IO_ReadVirtualButtonsConfig(const IniFile*) {}

bool IO_KeyDown(int key) { return key >= 0 && key < kKeys && g_io.down[key]; }
bool IO_KeyPressed(int key) { return key >= 0 && key < kKeys && g_io.pressed[key]; }
bool IO_KeyReleased(int key) { return key >= 0 && key < kKeys && g_io.released[key]; }
bool IO_MouseButtonDown(int button) { return button >= 1 && button < kButtons && g_io.mouse[button]; }
int IO_GetLastKey() { return g_io.lastKey; }
uint16_t IO_GetLastChar() { return g_io.lastChar; }
int IO_WheelUpCount() { return g_io.wheelUp; }
int IO_WheelDownCount() { return g_io.wheelDown; }

// No gamepad back end yet: there are no slots to fill or announce.
void Gamepad_CreateSlots() {}
void Gamepad_DeviceChange() {}
void Gamepad_AnnounceConnected() {}
void Gamepads_Shutdown() {}
