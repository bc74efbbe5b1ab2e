// The virtual buttons' table and their per-step hit test: pointers pressed
// inside a button act as its key (or mouse button) on the frame side.
#include "input/io.h"

#include "files/ini_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

VirtualButton g_VirtualButtons[kVirtualButtonSlots];
const float* g_IO_WindowToGui = nullptr;
bool (*g_IO_FindConstant)(const char* name, double* value) = nullptr;

namespace {

// Marks which of the first 32 slots held a pointer on the previous step. XOR with this step's mask
// gives the edges. IO_ClearVirtualKeys resets it.
uint32_t g_previousMask = 0;
// The buttons of the configuration, placed whenever the table is made.
std::vector<VirtualButton> g_configured;
std::string g_configuredTexture;

// A named constant's value (names compared without case), 0 when unknown.
uint32_t ConstantValue(const char* name) {
  // Lowercased before lookup, so "VK_SPACE" is searched for as "vk_space".
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  double v = 0.0;
  if (!g_IO_FindConstant || !g_IO_FindConstant(lower.c_str(), &v)) return 0;
  // Values outside the combined signed and unsigned 32-bit range give 0. Values in range go
  // through int64_t, so fractions truncate towards zero and -1 wraps to 0xFFFFFFFF.
  return v >= -2147483648.0 && v <= 4294967295.0 ? uint32_t(int64_t(v)) : 0;
}

// Only ever sets marks to 1 and never clears them, so they add to marks already made by the real
// keyboard and mouse. The entry step gets pressed, later held steps get down, and the leaving step
// gets released.
void SetMarks(uint8_t* pressed, uint8_t* down, uint8_t* released, bool now, bool changed) {
  if (now && changed) *pressed = 1;
  if (now && !changed) *down = 1;
  if (changed && !now) *released = 1;
}

}  // namespace

// A slot counts as free whenever its flags are 0, whatever its other fields hold.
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
    // Each slot's index is its own slot number; placing a configured button keeps it.
    g_VirtualButtons[i] = VirtualButton{};
    g_VirtualButtons[i].index = uint16_t(i);
  }
  g_previousMask = 0;
}

void IO_ReadVirtualButtonsConfig(const IniFile* ini) {
  g_configured.clear();
  g_configuredTexture.clear();
  if (!ini) return;
  // NUM_BUTTONS sections are read as IO_BUTTON_0, IO_BUTTON_1 and so on, but at most
  // kVirtualButtonSlots buttons are kept.
  const int n = ini->GetInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  const char* texture = ini->GetString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);
  if (texture) g_configuredTexture = texture;
  for (int i = 0; i < n && int(g_configured.size()) < kVirtualButtonSlots; ++i) {
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
    VirtualButton b{};
    b.left = ini->GetInt(section, "X", 0);
    b.top = ini->GetInt(section, "Y", 0);
    b.width = ini->GetInt(section, "W", 0);
    b.height = ini->GetInt(section, "H", 0);
    // Summed in 64 bits, then narrowed to int32.
    b.right = int32_t(int64_t(b.left) + b.width);
    b.bottom = int32_t(int64_t(b.top) + b.height);
    b.u = ini->GetInt(section, "U", 0);
    b.v = ini->GetInt(section, "V", 0);
    const char* key = ini->GetString(section, "KEY", "");
    // A "VK_" name goes through the constant lookup and keeps the low byte, so it always indexes
    // the 256-entry key arrays. Otherwise a KEY that is not "MB_", empty or blank uses its first
    // character as the code: KEY=A gives 65. Any other KEY leaves key 0, so the button acts
    // through BUTTON.
    if (std::strncmp(key, "VK_", 3) == 0) {
      b.key = ConstantValue(key) & 0xFF;
    } else if (std::strncmp(key, "MB_", 3) != 0 && key[0] && !std::isspace(static_cast<unsigned char>(key[0]))) {
      b.key = static_cast<unsigned char>(key[0]);
    }
    const char* button = ini->GetString(section, "BUTTON", "");
    // Any value is stored here, but only 1 to 3 take effect in the hit test.
    if (std::strncmp(button, "MB_", 3) == 0) b.mouseButton = ConstantValue(button);
    b.flags = kVirtualButtonInUse;
    g_configured.push_back(b);
  }
  // Placed into free slots at once. IO_Init places them again after emptying the table.
  IO_PlaceConfiguredVirtualButtons();
}

void IO_PlaceConfiguredVirtualButtons() {
  for (const VirtualButton& b : g_configured) {
    const int slot = IO_FindFreeVirtualKey();
    if (slot < 0) return;
    // Configured entries carry index 0, so the slot's own index is saved and put back.
    const uint16_t index = g_VirtualButtons[slot].index;
    g_VirtualButtons[slot] = b;
    g_VirtualButtons[slot].index = index;
  }
}

void IO_WindowToGui(int32_t wx, int32_t wy, int32_t* gx, int32_t* gy) {
  const float* m = g_IO_WindowToGui;
  double x = wx, y = wy;
  if (m) {
    // Row-vector form, computed in double: x' = x·m0 + y·m4 + m12 and y' = x·m1 + y·m5 + m13. For
    // example, m0 = m5 = 2 with no translation maps (10, 20) to (20, 40).
    x = double(m[0]) * wx + double(m[4]) * wy + double(m[12]);
    y = double(m[1]) * wx + double(m[5]) * wy + double(m[13]);
  }
  // Truncated towards zero, kept in range.
  auto clamp = [](double v) { return v < -2147483648.0 ? -2147483648.0 : v > 2147483647.0 ? 2147483647.0 : v; };
  *gx = int32_t(clamp(x));
  *gy = int32_t(clamp(y));
}

void IO_UpdateVirtualButtons() {
  uint32_t mask = 0;
  for (PointerEvent& p : g_PointerEvents) {
    // Only records with bit 31 set are tested. Their flags are then zeroed, so each record is
    // tested once.
    if (!(p.flags & 0x80000000u)) continue;
    int32_t x, y;
    IO_WindowToGui(p.x, p.y, &x, &y);
    // The mask has one bit per slot for the first 32 slots only.
    for (int i = 0; i < 32; ++i) {
      const VirtualButton& b = g_VirtualButtons[i];
      // Rectangles are half-open: left 0 with width 10 covers x from 0 to 9.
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
    // A nonzero key takes precedence over the mouse button. Codes of 256 or more do nothing. Mouse
    // buttons affect device 0 only, with button 1 at index 0.
    if (b.key != 0) {
      if (b.key < uint32_t(kKeyCodes)) SetMarks(&f.keyPressed[b.key], &f.keyDown[b.key], &f.keyReleased[b.key], now, ch);
    } else if (b.mouseButton >= 1 && b.mouseButton <= 3) {
      const uint32_t k = b.mouseButton - 1;
      SetMarks(&f.buttonPressed[0][k], &f.buttonDown[0][k], &f.buttonReleased[0][k], now, ch);
    }
  }
  // Slots 32 and above can be filled but are never hit-tested.
  g_previousMask = mask;
}
