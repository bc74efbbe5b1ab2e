// The graphics device and the frame around all drawing: creation for the
// game window, resets and lost-device recovery, scenes and present.
#pragma once

#include "os/window.h"

#include <cstdint>

// Display option bits of the data image's header.
enum : uint32_t {
  kDisplayFullscreen = 1u << 0,
  kDisplayVSync = 1u << 1,
  kDisplaySoftwareVertexProcessing = 1u << 2,
  kDisplayInterpolate = 1u << 3,
  kDisplayKeepAspect = 1u << 4,
  kDisplayShowCursor = 1u << 5,
  kDisplayNoCaption = 1u << 14,
};

// false when no device could be made. With no native window (the null window
// system) the device is the null one, so headless runs draw nothing.
bool GR_D3D_Init(os::WindowHandle window, int width, int height, uint32_t headerInfoFlags);
void GR_D3D_Shutdown();
bool GR_D3D_RestoreDevice();
void Start_Frame();
void End_Frame(bool present);
void FrameStats_Print();
void GR_Draw_Clear(uint32_t colour);  // 0xAARRGGBB

bool GR_D3D_CreateDevice(os::WindowHandle window, int width, int height, uint32_t displayFlags);
bool GR_D3D_ResetDevice();
void GR_D3D_ApplyDefaultState();
void GR_D3D_ReleaseDevice();
bool GR_D3D_BeginScene();
bool GR_D3D_EndScene();
bool GR_D3D_AlternateSyncWait();
bool GR_D3D_Present();
bool GR_Window_ShowOnFirstFrame();
bool GR_Display_LeaveFullscreenForDialog();
void GR_Display_ApplyPendingWindowSize();
void GR_Display_SetAntialias(int samples);
void GR_Display_SetVSync(bool on);
bool GR_D3D_ShadersSupported();
int GR_D3D_GetFogMode();
void GR_Display_PrintFrameStats();

// Clears the current render target's viewport. The colour is alpha in the
// top byte over a script colour 0xBBGGRR; flags 1 colour, 2 depth,
// 4 stencil. Only inside a scene.
void GR_D3D_Clear(uint32_t colour, float z, uint32_t stencil, uint32_t flags);

// Frame timing kept for the frame-rate summary and the sync wait.
void DebugOverlay_BeginFrame();
void DebugOverlay_EndFrame();
void DebugOverlay_PrintFPSSummary();
// The main loop's count of frames shown over one span of wall clock; the
// summary gives the lowest, highest and overall rate of the spans counted.
void FrameStats_CountInterval(int32_t frames, int64_t micros);
void FrameStats_Reset();
constexpr int64_t kFrameStatsShortestInterval = 500'000;
extern float g_FpsReal;
extern int g_Fps;
