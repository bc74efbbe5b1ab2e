// The virtual buttons' table and their per-step hit test: pointers pressed
// inside a button act as its key (or mouse button) on the frame side.
#include "input/io.h"

#include <cstring>

VirtualButton g_VirtualButtons[kVirtualButtonSlots];
const float* g_IO_WindowToGui = nullptr;

namespace {

uint32_t g_previousMask = 0;

void SetMarks(uint8_t* pressed, uint8_t* down, uint8_t* released, bool now, bool changed) {
  if (now && changed) *pressed = 1;
  if (now && !changed) *down = 1;
  if (changed && !now) *released = 1;
}

}  // namespace

int IO_FindFreeVirtualKey() {
  for (int i = 0; i < kVirtualButtonSlots; ++i)
    if (g_VirtualButtons[i].flags == 0) return i;
  return -1;
}

void IO_DeleteVirtualKey(int slot) {
  if (slot >= 0 && slot < kVirtualButtonSlots) g_VirtualButtons[slot].flags = 0;
}

void IO_ClearVirtualKeys() {
  for (int i = 0; i < kVirtualButtonSlots; ++i) {
    g_VirtualButtons[i] = VirtualButton{};
    g_VirtualButtons[i].index = uint16_t(i);
  }
  g_previousMask = 0;
}

void IO_UpdateVirtualButtons() {
  const float* m = g_IO_WindowToGui;
  uint32_t mask = 0;
  for (PointerEvent& p : g_PointerEvents) {
    if (!(p.flags & 0x80000000u)) continue;
    double gx = p.x, gy = p.y;
    if (m) {
      gx = double(m[0]) * p.x + double(m[4]) * p.y + double(m[12]);
      gy = double(m[1]) * p.x + double(m[5]) * p.y + double(m[13]);
    }
    // Truncated towards zero, kept in range for the comparisons.
    const double tx = gx < -2147483648.0 ? -2147483648.0 : gx > 2147483647.0 ? 2147483647.0 : gx;
    const double ty = gy < -2147483648.0 ? -2147483648.0 : gy > 2147483647.0 ? 2147483647.0 : gy;
    const int32_t x = int32_t(tx), y = int32_t(ty);
    // The mask has one bit per slot for the first 32 slots only.
    for (int i = 0; i < 32; ++i) {
      const VirtualButton& b = g_VirtualButtons[i];
      if ((b.flags & kVirtualButtonInUse) && b.left <= x && x < b.right && b.top <= y && y < b.bottom)
        mask |= 1u << i;
    }
    p.flags = 0;
  }
  const uint32_t changed = mask ^ g_previousMask;
  InputState& f = g_InputState;
  for (int i = 0; i < 32; ++i) {
    const VirtualButton& b = g_VirtualButtons[i];
    if (!(b.flags & kVirtualButtonInUse)) continue;
    const bool now = (mask >> i) & 1, ch = (changed >> i) & 1;
    if (b.key != 0) {
      if (b.key < uint32_t(kKeyCodes)) SetMarks(&f.keyPressed[b.key], &f.keyDown[b.key], &f.keyReleased[b.key], now, ch);
    } else if (b.mouseButton >= 1 && b.mouseButton <= 3) {
      const uint32_t k = b.mouseButton - 1;
      SetMarks(&f.buttonPressed[0][k], &f.buttonDown[0][k], &f.buttonReleased[0][k], now, ch);
    }
  }
  g_previousMask = mask;
}
