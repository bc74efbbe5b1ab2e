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
// Chooses where this frame's room is drawn: straight on the window (true)
// when the game has never used the application surface's image, the surface
// is as large as the window and presented whole, and the frame's drawing
// repaints all of it before anything is drawn after it (paintsAll); then
// presenting the frame copies nothing and the surface's image is left
// behind until a use asks for it. Otherwise into the application surface.
bool AppSurface_DrawOnWindow(bool paintsAll);
