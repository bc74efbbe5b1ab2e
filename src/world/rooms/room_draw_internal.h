// What the room drawing, the application surface and the views share inside
// the world.
#pragma once

#include <cstdint>

#include "gfx/device.h"

// The window's drawable size: the back buffer's.
inline int32_t WindowWidth() { return g_BackBufferWidth; }
inline int32_t WindowHeight() { return g_BackBufferHeight; }

// Back to the start-up state of a new pass.
void AppSurface_Reset();
void Views_Reset();
// Before a frame's drawing: creates, resizes or frees the application
// surface as asked and publishes its id.
void AppSurface_PrepareFrame();
