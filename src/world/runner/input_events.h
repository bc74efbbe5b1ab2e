// The keyboard and mouse phases of the step: the frame-side input state turned
// into keyboard, key-press, key-release and mouse events.
#pragma once

#include <cstdint>

void HandleKeyboard();
void HandleMouse();

void DispatchKeyboardEvent(int32_t subtype);
void DispatchKeyPressEvent(int32_t subtype);
void DispatchKeyReleaseEvent(int32_t subtype);
void DispatchMouseEventGlobal(int32_t subtype);
// Only instances under the mouse's room position.
void DispatchMouseEventLocal(int32_t subtype);
void DispatchMouseEnterLeave();

// Draws the visible virtual buttons as white rectangles over the finished
// frame, placed from the GUI layer into the window.
void IO_DrawVirtualButtons();

// Installs both phases in the step.
void InputEvents_Install();
