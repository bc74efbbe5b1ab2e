// Keyboard and mouse state as window messages leave it, read by the step.
#pragma once

#include <cstdint>

class IniFile;

void IO_Init();
void IO_Clear();
void IO_End();
// Per-step update: pressed and released are derived from the key state of
// the previous step.
void IO_Update();

// modifiers: bit 1 shift, bit 2 alt, bit 4 control.
void IO_OnKeyDown(int key, uint32_t modifiers, bool repeat);
void IO_OnKeyUp(int key, uint32_t modifiers);
void IO_OnChar(const uint16_t* character);
void IO_OnMouseDown(int button, int x, int y);   // 1 left, 2 right, 3 middle
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseWheelUp(uint32_t state, int x, int y, bool* handled);
void IO_OnMouseWheelDown(uint32_t state, int x, int y, bool* handled);
void IO_ReadVirtualButtonsConfig(const IniFile* ini);

bool IO_KeyDown(int key);          // held now
bool IO_KeyPressed(int key);       // went down since the previous step
bool IO_KeyReleased(int key);      // went up since the previous step
bool IO_MouseButtonDown(int button);
int IO_GetLastKey();
uint16_t IO_GetLastChar();
int IO_WheelUpCount();
int IO_WheelDownCount();

// Gamepads: slots, enumeration on device changes, shutdown.
void Gamepad_CreateSlots();
void Gamepad_DeviceChange();
void Gamepad_AnnounceConnected();
void Gamepads_Shutdown();
