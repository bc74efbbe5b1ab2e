// The graphics device as the frame loop sees it: creation, frames, present.
#pragma once

#include <cstdint>

#include "os/window.h"

// Creates the device for the game window; false when none could be made.
// A window system without native windows gets the null device.
bool GR_D3D_Init(os::WindowHandle window, int width, int height, uint32_t headerInfoFlags);
void GR_D3D_Shutdown();
bool GR_D3D_RestoreDevice();
void Start_Frame();
void End_Frame(bool present);
void FrameStats_Print();
void GR_Draw_Clear(uint32_t colour);
