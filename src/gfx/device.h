// The device's globals, shared by the graphics code. One device, one window.
#pragma once

#include "os/gpu_device.h"
#include "os/window.h"

#include <cstdint>

// Selects the device factory before GR_D3D_Init (tests pass a recording
// system; null lets the device layer choose by the window). The caller keeps
// ownership.
void GR_D3D_UseSystem(os::IGpuSystem* system);

extern os::IGpuSystem* g_pGpuSystem;
extern os::IGpuDevice* g_pGpuDevice;
// Asks the device (this one and every one made later) to keep a copy of each
// frame it presents, for reading what the window shows
// (IGpuDevice::GetFrontBufferData); off by default, so that no frame is
// copied for nobody. The window tests ask for it.
void GR_D3D_KeepPresentedFrames(bool keep);
// Whether the device's draws leave no trace (the null device): work that only
// a draw would use may be skipped.
inline bool GR_DrawsNothing() { return g_pGpuDevice && g_pGpuDevice->DrawsNothing(); }
extern os::WindowHandle g_GameWindow;
extern os::GpuPresentParams g_PresentParams;
extern os::GpuCaps g_DeviceCaps;
extern int g_DisplayAA;             // bits 2, 4, 8, 16: multisample counts the adapter accepts
extern int g_WantedMultisample;     // applied at the next reset
extern os::GpuSwapEffect g_WantedSwapEffect;
extern int g_MaxRenderTargets;

// Flags.
extern bool g_VSync;
extern bool g_AlternateSyncMethod;  // "-manualvsync", AlternateSyncMethod
extern bool g_PlainD3D9Only;
extern bool g_SoftwareVertexProcessing;  // "-software"
extern bool g_ManualClears;         // "-intel" or detected
extern bool g_IntelBatching;
extern bool g_VanillaGFX;           // "-vanillaGFX": no adapter test
extern bool g_Fullscreen;
extern bool g_KeepAspectRatio;
extern bool g_DefaultInterpolation;
extern bool g_DontCentreWindow;
extern bool g_NewFormatMode;        // the data image asks for the new-format paths
extern uint32_t g_DisplayFlags;

// Sizes.
extern int g_BackBufferWidth, g_BackBufferHeight;
extern int g_ClientWidth, g_ClientHeight;
extern int g_RequestedWidth, g_RequestedHeight;   // -1: none
extern int g_RememberedWidth, g_RememberedHeight; // windowed size to return to; -1: none
extern int g_WindowedWidth, g_WindowedHeight;

// Frame.
extern int g_SceneDepth;
extern int g_DisplayChangeCountdown;
extern int64_t g_SyncPresentTime;    // microseconds spent in the last sync wait and present
extern int64_t g_AltSyncStamp;       // -1 while unset
extern int64_t g_AltSyncDrift;
extern int g_TargetFrameRate;        // published by the main loop every frame
extern int g_WhiteTextureId;         // -1 while none
struct NativeTexture;
extern NativeTexture* g_pWhiteTexture;

struct DisplayModeRecord {
  uint16_t width, height;
  uint8_t bitsPerPixel;
  uint8_t refreshRate;
  uint16_t modeNumber;
  uint32_t adapter;
};

struct AdapterRecord {
  uint32_t flags;           // bit 0 desktop higher than wide; bit 1 subordinate in a group
  uint32_t adaptersInGroup;
  int32_t modeCount;
  os::GpuCaps caps;
  char description[512];
  char deviceName[512];
  DisplayModeRecord* modes;
  int32_t desktopX, desktopY, desktopWidth, desktopHeight, desktopBpp, desktopRefresh;
  uint8_t interlaced;
  uint32_t ordinal;
  uint32_t masterOrdinal;
  AdapterRecord* master;
  AdapterRecord* nextSubordinate;
};

extern AdapterRecord* g_Adapters;
extern int g_AdapterCount;

void GR_Display_EnumerateAdapters();
DisplayModeRecord* GR_Display_ChooseMode(int width, int height);
void GR_D3D_DetectManualClears();
