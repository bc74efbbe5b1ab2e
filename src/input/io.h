// Keyboard and mouse state, kept twice: the event side written by the window
// messages whenever they arrive, and the frame side that the step reads.
// IO_Update turns one into the other at the start of every step, so every
// instance of a step sees the same keys and pressed/released last one step.
#pragma once

#include <cstdint>

class IniFile;

constexpr int kInputDevices = 10;   // device 0 is the mouse
constexpr int kKeyCodes = 256;
constexpr int kMaxKeyboardString = 1024;
constexpr int kPointerEvents = 128;

struct PointerEvent {
  uint32_t flags;   // bit 31: a press to examine; left button held: 0x80000003
  int32_t x, y;
  uint32_t unused;
  uint32_t refreshed;
};

// The frame side, in the order of a recorded frame.
struct InputState {
  uint16_t keyboardLastChar;
  uint16_t keyboardString[kMaxKeyboardString + 1];
  uint32_t keyboardLastKey;
  uint32_t keyboardKey;
  uint8_t keyDown[kKeyCodes];
  uint8_t keyReleased[kKeyCodes];
  uint8_t keyPressed[kKeyCodes];
  uint32_t mouseLastButton[kInputDevices];
  uint32_t mouseButton[kInputDevices];
  uint8_t buttonDown[kInputDevices][3];
  uint8_t buttonReleased[kInputDevices][3];
  uint8_t buttonPressed[kInputDevices][3];
  uint8_t wheelUp[kInputDevices];
  uint8_t wheelDown[kInputDevices];
  int32_t cursorX, cursorY;
  int32_t mouseX, mouseY;
};

// The event side: device 0 only.
struct InputEventState {
  uint16_t keyboardLastChar;
  uint16_t keyboardString[kMaxKeyboardString + 1];
  uint32_t keyboardLastKey;
  uint32_t keyboardKey;
  uint32_t previousKey;
  uint8_t keyDown[kKeyCodes];
  uint8_t keyReleased[kKeyCodes];
  uint8_t keyPressed[kKeyCodes];
  uint32_t mouseLastButton;
  uint32_t mouseButton;
  uint8_t buttonDown[3];
  uint8_t buttonPressed[3];
  uint8_t buttonReleased[3];
  uint8_t wheelUp, wheelDown;
  int32_t mouseX, mouseY;
};

extern InputState g_InputState;
extern InputEventState g_InputEventState;
extern PointerEvent g_PointerEvents[kPointerEvents];       // frame side
extern PointerEvent g_PointerEventsWindow[kPointerEvents]; // event side

void IO_Init();
void IO_Update();
void IO_Clear();
void IO_End();
// Copies the window's pointer records to the frame side (before each frame).
void IO_CopyPointerEvents();

// Window message handlers (event side).
void IO_OnKeyDown(int key, bool repeat);
void IO_OnKeyUp(int key);
void IO_OnChar(uint32_t character);
void IO_OnMouseMove(int x, int y);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseWheelUp(bool* handled);
void IO_OnMouseWheelDown(bool* handled);

// Accessors (frame side unless stated).
uint16_t IO_GetLastChar();
void IO_SetLastChar(uint16_t character);
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);
uint32_t IO_GetLastKey();
void IO_SetLastKey(uint32_t key);
uint32_t IO_GetCurrentKey();
void IO_SetCurrentKey(uint32_t key);
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
void IO_ClearKey(int key);
void IO_ClearKeyboard();
uint32_t IO_GetMouseLastButton(int device);
uint32_t IO_GetMouseButton(int device);
void IO_SetMouseLastButton(int button, int device);
void IO_SetMouseButton(int button, int device);
bool IO_ButtonDown(int button, int device);
bool IO_ButtonPressed(int button, int device);
bool IO_ButtonReleased(int button, int device);
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
void IO_ClearButton(int button, int device);
int32_t IO_GetRawMouseX(int device);
int32_t IO_GetRawMouseY(int device);
uint32_t IO_GetKeyMap(uint32_t key);
void IO_SetKeyMap(uint32_t key, uint32_t mapped);
void IO_ResetKeyMap();

void IO_ReadVirtualButtonsConfig(const IniFile* ini);

// Virtual buttons: rectangles of the GUI layer that stand for a key. The
// table is emptied by IO_Init; the script built-ins fill it.
constexpr int kVirtualButtonSlots = 128;
enum : uint16_t { kVirtualButtonInUse = 1, kVirtualButtonVisible = 2 };
struct VirtualButton {
  uint16_t flags;  // 0: free
  uint16_t index;
  int32_t left, top, right, bottom, width, height;
  int32_t u, v;
  uint32_t key;
  uint32_t mouseButton;
};
extern VirtualButton g_VirtualButtons[kVirtualButtonSlots];
// The first free slot, or -1 when every one is taken.
int IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int slot);
void IO_ClearVirtualKeys();
// Hit-tests the frame side's pointers against the buttons (every live step).
void IO_UpdateVirtualButtons();
// The window-to-GUI transform (a 4x4 matrix, row-vector form) that the hit
// test uses; window pixels are GUI pixels while it is null.
extern const float* g_IO_WindowToGui;
// A window point in GUI pixels through that transform, truncated towards
// zero and held to the 32-bit range.
void IO_WindowToGui(int32_t wx, int32_t wy, int32_t* gx, int32_t* gy);
// Looks a named constant up for the configuration's "VK_" and "MB_" names.
extern bool (*g_IO_FindConstant)(const char* name, double* value);
// The configuration's buttons ("options.ini") go into free slots when read
// and again whenever IO_Init makes the table afresh.
void IO_PlaceConfiguredVirtualButtons();

// Gamepads: slots, enumeration on device changes, per-step poll, shutdown.
void Gamepad_CreateSlots();
void Gamepad_DeviceChange();
void Gamepad_AnnounceConnected();
void Gamepad_Update();
void Gamepads_Shutdown();
