/*
 * Keeps two copies of keyboard and device-0 mouse state: E, written by the window callbacks as
 * events arrive, and F, the per-step snapshot every query reads. IO_Update clears F's one-step
 * flags, then either plays back a recorded frame or copies E into F, merging presses and releases
 * so none arriving between steps is lost, and clears E's edge flags; recording follows either way.
 * Key codes pass through g_keyMap before they are stored. Setters that write only F are
 * overwritten from E at the next copy unless they also write E.
 */
#include "input/io.h"

#include "core/utf8.h"

#include "input/recording.h"

#include "os/keys.h"
#include "os/window.h"

#include <cstring>

InputState g_InputState;
InputEventState g_InputEventState;
PointerEvent g_PointerEvents[kPointerEvents];
PointerEvent g_PointerEventsWindow[kPointerEvents];

namespace {

InputState& F = g_InputState;
InputEventState& E = g_InputEventState;

// Only device 0 is written in this code, from E's mouse position at each copy.
int32_t g_rawMouseX[kInputDevices], g_rawMouseY[kInputDevices];
int g_stringLength = 0;  // shared by both sides
uint32_t g_keyMap[kKeyCodes];
// Makes the first copy after IO_Init seed E from F, so state already in F is not replaced by an
// empty E.
bool g_firstUse = true;
// Each UTF-16 unit encodes to at most 3 bytes, plus the terminator.
char g_utf8String[kMaxKeyboardString * 3 + 1];

bool ValidKey(int key) { return key >= 0 && key < kKeyCodes; }
bool ValidDevice(int device) { return device >= 0 && device < kInputDevices; }
// Buttons are 1 to 3 and stored at index button minus 1.
bool ValidButton(int button) { return button >= 1 && button <= 3; }

void CopyFrameToEventOnce() {
  if (!g_firstUse) return;
  std::memcpy(E.keyboardString, F.keyboardString, sizeof E.keyboardString);
  E.keyboardLastKey = F.keyboardLastKey;
  E.keyboardLastChar = F.keyboardLastChar;
  std::memcpy(E.keyDown, F.keyDown, sizeof E.keyDown);
  std::memcpy(E.keyReleased, F.keyReleased, sizeof E.keyReleased);
  std::memcpy(E.keyPressed, F.keyPressed, sizeof E.keyPressed);
  E.keyboardKey = F.keyboardKey;
  E.mouseLastButton = F.mouseLastButton[0];
  E.mouseButton = F.mouseButton[0];
  std::memcpy(E.buttonDown, F.buttonDown[0], 3);
  std::memcpy(E.buttonPressed, F.buttonPressed[0], 3);
  std::memcpy(E.buttonReleased, F.buttonReleased[0], 3);
  E.wheelUp = F.wheelUp[0];
  E.wheelDown = F.wheelDown[0];
  g_firstUse = false;
}

// The window reports only the common Shift key; the sides are polled.
void PollShift(int key) {
  // F.keyDown still holds the previous step here because it is overwritten only after both sides
  // are polled, so a press is reported only on the step the key goes down and a release only on
  // the step it comes up.
  if (os::Windows().IsKeyHeld(key)) {
    E.keyDown[key] = 1;
    E.keyPressed[key] = F.keyDown[key] == 1 ? 0 : 1;
    E.keyReleased[key] = 0;
  } else {
    E.keyDown[key] = 0;
    E.keyPressed[key] = 0;
    if (F.keyDown[key]) E.keyReleased[key] = 1;
  }
}

// Runs between the F flag reset and the gamepad update in IO_Update.
void IO_CopyFrameState() {
  CopyFrameToEventOnce();
  int cx = 0, cy = 0;
  os::Windows().GetCursorPos(&cx, &cy);
  F.cursorX = cx;
  F.cursorY = cy;
  F.mouseX = E.mouseX;
  F.mouseY = E.mouseY;
  g_rawMouseX[0] = E.mouseX;
  g_rawMouseY[0] = E.mouseY;
  g_PointerEventsWindow[0].x = E.mouseX;
  g_PointerEventsWindow[0].y = E.mouseY;
  g_PointerEventsWindow[0].refreshed = 0;
  PollShift(os::VK_LSHIFT);
  PollShift(os::VK_RSHIFT);
  std::memcpy(F.keyboardString, E.keyboardString, sizeof F.keyboardString);
  F.keyboardKey = E.keyboardKey;
  F.keyboardLastKey = E.keyboardLastKey;
  F.keyboardLastChar = E.keyboardLastChar;
  std::memcpy(F.keyDown, E.keyDown, sizeof F.keyDown);
  for (int k = 0; k < kKeyCodes; ++k) {
    // Merged with OR into whatever F already holds rather than copied over.
    F.keyPressed[k] |= E.keyPressed[k];
    F.keyReleased[k] |= E.keyReleased[k];
  }
  F.mouseButton[0] = E.mouseButton;
  F.mouseLastButton[0] = E.mouseLastButton;
  std::memcpy(F.buttonDown[0], E.buttonDown, 3);
  F.wheelUp[0] = E.wheelUp;
  F.wheelDown[0] = E.wheelDown;
  for (int b = 0; b < 3; ++b) {
    F.buttonPressed[0][b] |= E.buttonPressed[b];
    F.buttonReleased[0][b] |= E.buttonReleased[b];
  }
  // Edge flags are cleared once copied, so each press or release reaches F on exactly one step.
  std::memset(E.keyPressed, 0, sizeof E.keyPressed);
  std::memset(E.keyReleased, 0, sizeof E.keyReleased);
  std::memset(E.buttonPressed, 0, 3);
  std::memset(E.buttonReleased, 0, 3);
  E.wheelUp = E.wheelDown = 0;
}

}  // namespace

void IO_Init() {
  std::memset(g_PointerEvents, 0, sizeof g_PointerEvents);
  IO_ClearVirtualKeys();
  IO_PlaceConfiguredVirtualButtons();
  IO_Clear();
  IO_ResetKeyMap();
  g_firstUse = true;
  std::memset(g_rawMouseX, 0, sizeof g_rawMouseX);
  std::memset(g_rawMouseY, 0, sizeof g_rawMouseY);
  IO_OpenRecordingFile();
}

void IO_Update() {
  // F's one-step flags are cleared before anything else, so a press stays visible for a single
  // step.
  std::memset(F.keyReleased, 0, sizeof F.keyReleased);
  std::memset(F.keyPressed, 0, sizeof F.keyPressed);
  std::memset(F.buttonPressed, 0, sizeof F.buttonPressed);
  std::memset(F.buttonReleased, 0, sizeof F.buttonReleased);
  std::memset(F.wheelUp, 0, sizeof F.wheelUp);
  std::memset(F.wheelDown, 0, sizeof F.wheelDown);
  // Playback replaces the live copy, gamepads and virtual buttons; recording runs in both modes.
  if (IO_IsPlayingBack()) {
    IO_PlaybackFrame();
  } else {
    IO_CopyFrameState();
    Gamepad_Update();
    IO_UpdateVirtualButtons();
  }
  if (IO_IsRecording()) IO_RecordFrame();
}

void IO_Clear() {
  F.keyboardString[0] = E.keyboardString[0] = 0;
  g_stringLength = 0;
  IO_ClearKeyboard();
  F.mouseLastButton[0] = F.mouseButton[0] = 0;
  std::memset(F.buttonDown[0], 0, 3);
  std::memset(F.buttonPressed[0], 0, 3);
  std::memset(F.buttonReleased[0], 0, 3);
  F.wheelUp[0] = F.wheelDown[0] = 0;
  E.mouseLastButton = E.mouseButton = 0;
  std::memset(E.buttonDown, 0, 3);
  std::memset(E.buttonPressed, 0, 3);
  std::memset(E.buttonReleased, 0, 3);
  E.wheelUp = E.wheelDown = 0;
}

void IO_End() {
  Gamepads_Shutdown();
  IO_CloseRecordingFile();
}

void IO_CopyPointerEvents() { std::memcpy(g_PointerEvents, g_PointerEventsWindow, sizeof g_PointerEvents); }

// The previous current key is remembered so a key-up can fall back to it.
void IO_OnKeyDown(int key, bool repeat) {
  const uint32_t k = IO_GetKeyMap(uint32_t(key));
  if (k >= uint32_t(kKeyCodes)) return;
  E.previousKey = E.keyboardKey;
  E.keyboardLastKey = k;
  E.keyboardKey = k;
  // Auto-repeats and keys already down set no new press.
  if (E.keyDown[k] != 1 && !repeat) E.keyPressed[k] = 1;
  E.keyDown[k] = 1;
}

void IO_OnKeyUp(int key) {
  const uint32_t k = IO_GetKeyMap(uint32_t(key));
  if (k >= uint32_t(kKeyCodes)) return;
  // Hold A, press B, release B: the current key goes back to A; if A was already up it becomes 0.
  if (k == E.keyboardKey) {
    const uint32_t prev = E.previousKey;
    E.keyboardKey = (prev < uint32_t(kKeyCodes) && E.keyDown[prev] && prev != k) ? prev : 0;
  }
  E.keyDown[k] = 0;
  E.keyReleased[k] = 1;
}

void IO_OnChar(uint32_t character) {
  // Characters are kept as 16-bit units.
  const uint16_t c = uint16_t(character);
  E.keyboardLastChar = c;
  int& n = g_stringLength;
  // When the string is full it restarts holding only its last character.
  if (n >= kMaxKeyboardString - 1) {
    const uint16_t last = n > 0 ? E.keyboardString[n - 1] : 0;
    E.keyboardString[0] = last;
    n = 1;
  }
  // Backspace (8) removes the last character; other control characters below 32 are dropped.
  if (c == 8 && n > 0) {
    --n;
    E.keyboardString[n] = 0;
    return;
  }
  if (c < 32) {
    E.keyboardString[n] = 0;
    return;
  }
  E.keyboardString[n++] = c;
  E.keyboardString[n] = 0;
}

void IO_OnMouseMove(int x, int y) {
  E.mouseX = x;
  E.mouseY = y;
}

void IO_OnMouseDown(int b, int x, int y) {
  if (!ValidButton(b)) return;
  E.mouseLastButton = uint32_t(b);
  E.mouseButton = uint32_t(b);
  if (E.buttonDown[b - 1] == 0) E.buttonPressed[b - 1] = 1;
  E.buttonDown[b - 1] = 1;
  if (b == 1) g_PointerEventsWindow[0] = PointerEvent{0x80000003u, x, y, g_PointerEventsWindow[0].unused, 0};
}

void IO_OnMouseUp(int b, int x, int y) {
  if (!ValidButton(b)) return;
  E.mouseButton = 0;
  E.buttonDown[b - 1] = 0;
  // Clears the pending press, so a press and release between two copies report only the release.
  E.buttonPressed[b - 1] = 0;
  E.buttonReleased[b - 1] = 1;
  if (b == 1) g_PointerEventsWindow[0] = PointerEvent{0, x, y, g_PointerEventsWindow[0].unused, 0};
}

// handled may be null.
void IO_OnMouseWheelUp(bool* handled) {
  E.wheelUp = 1;
  if (handled) *handled = true;
}

void IO_OnMouseWheelDown(bool* handled) {
  E.wheelDown = 1;
  if (handled) *handled = true;
}

uint16_t IO_GetLastChar() { return F.keyboardLastChar; }

void IO_SetLastChar(uint16_t character) { F.keyboardLastChar = E.keyboardLastChar = character; }

const char* IO_GetKeyboardString() {
  char* out = g_utf8String;
  for (int i = 0; i < kMaxKeyboardString && F.keyboardString[i]; ++i) {
    const uint16_t c = F.keyboardString[i];
    // One, two or three bytes by value: 0xE9 gives 0xC3 then 0xA9.
    if (c < 0x80) {
      *out++ = char(c);
    } else if (c < 0x800) {
      *out++ = char(0xC0 | (c >> 6));
      *out++ = char(0x80 | (c & 0x3F));
    } else {
      *out++ = char(0xE0 | (c >> 12));
      *out++ = char(0x80 | ((c >> 6) & 0x3F));
      *out++ = char(0x80 | (c & 0x3F));
    }
  }
  *out = '\0';
  // A static buffer, overwritten by the next call.
  return g_utf8String;
}

// A null string gives an empty one.
void IO_SetKeyboardString(const char* utf8) {
  int n = 0;
  if (utf8) {
    // The engine's one walk: a lead byte hides no byte after it that is no
    // continuation of it, and no character but the terminator reads as 0.
    const char* p = utf8;
    while (*p && n < kMaxKeyboardString) F.keyboardString[n++] = Utf8Decode(&p);
  }
  F.keyboardString[n] = 0;
  g_stringLength = n;
  // E and the typing length are set too, so the next copy keeps the string and typing continues at
  // its end.
  std::memcpy(E.keyboardString, F.keyboardString, sizeof E.keyboardString);
}

uint32_t IO_GetLastKey() { return F.keyboardLastKey; }

void IO_SetLastKey(uint32_t key) {
  F.keyboardLastKey = E.keyboardLastKey = key;
  // Clearing E's current key makes F's become 0 at the next copy.
  E.keyboardKey = 0;
}

uint32_t IO_GetCurrentKey() { return F.keyboardKey; }

void IO_SetCurrentKey(uint32_t key) {
  // Written only to F, so the next copy replaces it with E's value.
  if (key < uint32_t(kKeyCodes)) F.keyboardKey = key;
}

bool IO_KeyDown(int key) { return ValidKey(key) && F.keyDown[key]; }
bool IO_KeyPressed(int key) { return ValidKey(key) && F.keyPressed[key]; }
bool IO_KeyReleased(int key) { return ValidKey(key) && F.keyReleased[key]; }

void IO_ClearKey(int key) {
  if (!ValidKey(key)) return;
  F.keyDown[key] = F.keyPressed[key] = F.keyReleased[key] = 0;
  // Both copies are cleared so the key does not come back at the next copy.
  E.keyDown[key] = E.keyPressed[key] = E.keyReleased[key] = 0;
}

void IO_ClearKeyboard() {
  F.keyboardKey = F.keyboardLastKey = 0;
  F.keyboardLastChar = 0;
  E.keyboardKey = E.keyboardLastKey = 0;
  E.keyboardLastChar = 0;
  std::memset(F.keyDown, 0, sizeof F.keyDown);
  std::memset(F.keyPressed, 0, sizeof F.keyPressed);
  std::memset(F.keyReleased, 0, sizeof F.keyReleased);
  std::memset(E.keyDown, 0, sizeof E.keyDown);
  std::memset(E.keyPressed, 0, sizeof E.keyPressed);
  std::memset(E.keyReleased, 0, sizeof E.keyReleased);
}

uint32_t IO_GetMouseLastButton(int device) { return ValidDevice(device) ? F.mouseLastButton[device] : 0; }
uint32_t IO_GetMouseButton(int device) { return ValidDevice(device) ? F.mouseButton[device] : 0; }

void IO_SetMouseLastButton(int button, int device) {
  if (ValidButton(button) && ValidDevice(device)) F.mouseLastButton[device] = uint32_t(button);
}

void IO_SetMouseButton(int button, int device) {
  if (ValidButton(button) && ValidDevice(device)) F.mouseButton[device] = uint32_t(button);
}

bool IO_ButtonDown(int b, int d) { return ValidButton(b) && ValidDevice(d) && F.buttonDown[d][b - 1]; }
bool IO_ButtonPressed(int b, int d) { return ValidButton(b) && ValidDevice(d) && F.buttonPressed[d][b - 1]; }
bool IO_ButtonReleased(int b, int d) { return ValidButton(b) && ValidDevice(d) && F.buttonReleased[d][b - 1]; }
bool IO_WheelUp(int d) { return ValidDevice(d) && F.wheelUp[d]; }
bool IO_WheelDown(int d) { return ValidDevice(d) && F.wheelDown[d]; }

void IO_ClearButton(int b, int d) {
  if (!ValidButton(b) || !ValidDevice(d)) return;
  F.buttonDown[d][b - 1] = F.buttonPressed[d][b - 1] = F.buttonReleased[d][b - 1] = 0;
  // E holds only device 0's buttons.
  if (d == 0) E.buttonDown[b - 1] = E.buttonPressed[b - 1] = E.buttonReleased[b - 1] = 0;
}

int32_t IO_GetRawMouseX(int d) { return ValidDevice(d) ? g_rawMouseX[d] : 0; }
int32_t IO_GetRawMouseY(int d) { return ValidDevice(d) ? g_rawMouseY[d] : 0; }

// Codes outside the table map to themselves; IO_ResetKeyMap makes the table the identity.
uint32_t IO_GetKeyMap(uint32_t key) { return key < uint32_t(kKeyCodes) ? g_keyMap[key] : key; }

void IO_SetKeyMap(uint32_t key, uint32_t mapped) {
  if (key < uint32_t(kKeyCodes)) g_keyMap[key] = mapped;
}

void IO_ResetKeyMap() {
  for (uint32_t k = 0; k < uint32_t(kKeyCodes); ++k) g_keyMap[k] = k;
}

