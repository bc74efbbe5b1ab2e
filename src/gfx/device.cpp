/*
 * Creates and runs the single GPU device and window that the graphics code shares through the
 * globals below. ChooseSystem picks a back end, GR_D3D_CreateDevice enumerates adapters and modes
 * and creates the device, retrying with simpler settings on failure, and GR_D3D_Init resets the
 * engine-side state around that creation. Each frame runs through Start_Frame and End_Frame, which
 * bracket a scene, optionally pace it with a manual vsync wait, and present it. GR_D3D_ResetDevice
 * rebuilds the swap chain when the device is lost or the size or fullscreen state changes.
 * GR_D3D_Shutdown frees every device-owned resource before releasing the device, so it must run
 * before a new device is created.
 */
#include "gfx/device.h"

#include "gfx/model.h"

#include "core/console.h"
#include "core/error.h"
#include "core/timer.h"
#include "gfx/batcher.h"
#include "gfx/vertex_buffer.h"
#include "gfx/font.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/primitives.h"
#include "gfx/shader.h"
#include "gfx/render_state.h"
#include "gfx/surface.h"
#include "gfx/texture_native.h"
#include "gfx/texture_table.h"
#include "gfx/viewport.h"
#include "os/dialog.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

// Points at either the injected system or the owned one. Only the owned one is ever deleted, in
// GR_D3D_ReleaseDevice.
os::IGpuSystem* g_pGpuSystem = nullptr;
os::IGpuDevice* g_pGpuDevice = nullptr;
os::WindowHandle g_GameWindow = nullptr;
os::GpuPresentParams g_PresentParams;
os::GpuCaps g_DeviceCaps;
int g_DisplayAA = 0;
int g_WantedMultisample = 0;
os::GpuSwapEffect g_WantedSwapEffect = os::kGpuSwapCopy;
int g_MaxRenderTargets = 1;

bool g_VSync = true;
bool g_AlternateSyncMethod = false;
// Starts true but GR_D3D_CreateDevice clears it. While false, GR_D3D_BeginScene also restores a
// device that reports itself lost, not only one that awaits a reset.
bool g_PlainD3D9Only = true;
bool g_SoftwareVertexProcessing = false;
bool g_ManualClears = false;
bool g_IntelBatching = false;
bool g_VanillaGFX = false;
bool g_Fullscreen = false;
bool g_KeepAspectRatio = false;
bool g_DefaultInterpolation = false;
bool g_DontCentreWindow = false;
bool g_NewFormatMode = false;
uint32_t g_DisplayFlags = 0;

int g_BackBufferWidth = 640, g_BackBufferHeight = 480;
int g_ClientWidth = 640, g_ClientHeight = 480;
// A pending size for the next reset. Both values must be positive to count. A successful create or
// reset sets them back to -1.
int g_RequestedWidth = -1, g_RequestedHeight = -1;
// GR_D3D_ResetDevice turns a remembered size into the requested size, unless one is already
// pending, and then clears it.
int g_RememberedWidth = -1, g_RememberedHeight = -1;
int g_WindowedWidth = 640, g_WindowedHeight = 480;

int g_SceneDepth = 0;
// While this equals 1, GR_D3D_AlternateSyncWait does nothing.
int g_DisplayChangeCountdown = 0;
int64_t g_SyncPresentTime = 0;
// The time of the last manual sync wait. It is reset to -1 only at start-up, so the first wait
// after start-up does no drift correction.
int64_t g_AltSyncStamp = -1;
// The accumulated timing error of the manual sync, kept within plus or minus one refresh period.
int64_t g_AltSyncDrift = 0;
int g_TargetFrameRate = 60;
int g_WhiteTextureId = -1;
NativeTexture* g_pWhiteTexture = nullptr;

// An array of g_AdapterCount records. Each record owns its own modes array, and FreeAdapters
// releases both levels.
AdapterRecord* g_Adapters = nullptr;
int g_AdapterCount = 0;

namespace {

os::IGpuSystem* s_ChosenSystem = nullptr;  // set by GR_D3D_UseSystem; not owned
// Created lazily by ChooseSystem and deleted by GR_D3D_ReleaseDevice. It stays null whenever an
// injected system is in use.
os::IGpuSystem* s_OwnedSystem = nullptr;
// Cleared by GR_D3D_ReleaseDevice, so each new device shows its window again on the first present.
bool s_WindowShown = false;

// ---- Choosing a back end ----

void ShowInfoBox(const char* text) {
  os::Dialogs().MessageBox("", text, os::MessageBoxIcon::Information);
}

// With no adapters the loop does not run and delete[] of null does nothing, so this can run before
// any enumeration.
void FreeAdapters() {
  for (int i = 0; i < g_AdapterCount; ++i) delete[] g_Adapters[i].modes;
  delete[] g_Adapters;
  g_Adapters = nullptr;
  g_AdapterCount = 0;
}

// The GPU back ends in order of preference: the first whose needs are met
// is used, so OpenGL for a real window and the null device without one.
// The environment variable GG_GPU_BACKEND names the one to use instead when
// its needs are met (a headless run on a machine with a display asks for
// "null"); an unknown name is ignored.
struct GpuBackEnd {
  const char* name;
  os::IGpuSystem* (*create)();
  bool needsNativeWindow;
};
// Order matters: FirstUsableBackEnd returns the first match. The "null" entry needs no window, so
// a search with no wanted name always finds it.
constexpr GpuBackEnd kGpuBackEnds[] = {
    {"gl", os::CreateGlGpuSystem, true},
    {"null", os::CreateNullGpuSystem, false},
};

// Example: with no native window and no wanted name, "gl" is skipped and "null" is returned.
// Wanting "gl" with no native window returns nullptr, and the caller then searches again with no
// wanted name.
const GpuBackEnd* FirstUsableBackEnd(bool hasNativeWindow, const char* wanted) {
  for (const GpuBackEnd& b : kGpuBackEnds) {
    if (b.needsNativeWindow && !hasNativeWindow) continue;
    if (wanted && std::strcmp(wanted, b.name) != 0) continue;
    return &b;
  }
  return nullptr;
}

os::IGpuSystem* ChooseSystem(os::WindowHandle window) {
  // An injected system wins over any choice. Otherwise the system is created once and reused until
  // GR_D3D_ReleaseDevice deletes it.
  if (s_ChosenSystem) return s_ChosenSystem;
  if (!s_OwnedSystem) {
    const bool native = window && os::Windows().NativeWindow(window);
    const char* wanted = std::getenv("GG_GPU_BACKEND");
    // An empty variable counts as unset. An unusable name falls through to the plain preference
    // order below.
    const GpuBackEnd* b = wanted && *wanted ? FirstUsableBackEnd(native, wanted) : nullptr;
    if (!b) b = FirstUsableBackEnd(native, nullptr);
    s_OwnedSystem = b->create();
  }
  return s_OwnedSystem;
}

os::GpuResult CreateWith(int adapter, uint32_t behaviour) {
  // Passes the native handle behind the game window, or null when there is no window. On success
  // the device lands in g_pGpuDevice.
  void* native = g_GameWindow ? os::Windows().NativeWindow(g_GameWindow) : nullptr;
  return g_pGpuSystem->CreateDevice(adapter, native, behaviour, g_PresentParams, &g_pGpuDevice);
}

}  // namespace

// The caller keeps ownership. Passing null returns the choice to ChooseSystem.
void GR_D3D_UseSystem(os::IGpuSystem* system) { s_ChosenSystem = system; }

namespace {
bool s_KeepPresentedFrames = false;
}  // namespace

void GR_D3D_KeepPresentedFrames(bool keep) {
  // Stored so that GR_D3D_CreateDevice applies it to devices made later as well.
  s_KeepPresentedFrames = keep;
  if (g_pGpuDevice) g_pGpuDevice->KeepPresentedFrames(keep);
}

// ---- Start-up and display modes ----

bool GR_D3D_Init(os::WindowHandle window, int width, int height, uint32_t displayFlags) {
  // A restart of the runner starts up again in the same process.
  if (g_pGpuDevice) GR_D3D_Shutdown();
  // The window's real client area, read here rather than at the first scene
  // so that the first back buffer already has the window's size.
  if (window) {
    int cw = 0, ch = 0;
    os::Windows().GetClientSize(window, &cw, &ch);
    // A zero or failed client size leaves the previous client size in place.
    if (cw > 0 && ch > 0) {
      g_ClientWidth = cw;
      g_ClientHeight = ch;
    }
  }
  // The screen is the smaller of the requested and client sizes in each axis. For example,
  // 1024x768 requested in an 800x600 client gives 800x600.
  int screenW = width < g_ClientWidth ? width : g_ClientWidth;
  int screenH = height < g_ClientHeight ? height : g_ClientHeight;
  g_ScreenWidth = screenW;
  g_ScreenHeight = screenH;

  g_pGpuSystem = ChooseSystem(window);
  os::GpuDisplayMode mode;
  // bpp becomes -1 when there is no system or the desktop mode cannot be read. In the second case
  // the message box below stops start-up.
  int bpp = g_pGpuSystem && g_pGpuSystem->GetAdapterDisplayMode(0, &mode) ? mode.bitsPerPixel : -1;
  if (g_pGpuSystem && bpp != 16 && bpp != 32) {
    ShowInfoBox("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in "
                "your display properties and run again.");
    return false;
  }

  // Textures belong to the device that made them: a second start-up drops them first.
  Texture_FreeAll();
  g_WhiteTextureId = -1;
  g_pWhiteTexture = nullptr;
  // The engine-side setup below runs whether or not creation succeeded. The result is only
  // returned at the end.
  bool ok = GR_D3D_CreateDevice(window, screenW, screenH, displayFlags);

  float identity[16];
  Matrix_Identity(identity);
  Matrix_Set(kMatrixWorld, identity);
  Texture_ClearTable();
  g_RenderStates.Reset();
  GR_D3D_ApplyDefaultState();
  GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
  if (g_pGpuDevice) {
    GraphicsFlush();
    GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  }
  // Maps the projection straight onto the back buffer's pixels.
  SetupViewProjection(0.0f, 0.0f, float(g_BackBufferWidth), float(g_BackBufferHeight), 0.0f);
  g_SceneDepth = 0;
  GR_Draw_Init();
  if (g_WhiteTextureId < 0) {
    const uint32_t white = 0xFFFFFFFFu;
    // A single opaque white pixel with a 4-byte row pitch.
    g_WhiteTextureId = Texture_CreateFromPixels(1, 1, &white, 4);
    g_pWhiteTexture = Texture_Get(g_WhiteTextureId);
  }
  return ok;
}

bool GR_D3D_CreateDevice(os::WindowHandle window, int width, int height, uint32_t displayFlags) {
  g_GameWindow = window;
  g_DisplayFlags = displayFlags;
  // There is no desktop composition service to enable here; the device layer
  // behaves as the extended interface (a lost device can be reset at once).
  g_PlainD3D9Only = false;

  // The alternate sync method always presents with vsync. The engine's own vsync flag is still
  // kept separately in g_VSync.
  bool presentVSync = g_AlternateSyncMethod ? true : (displayFlags & kDisplayVSync) != 0;
  g_VSync = (displayFlags & kDisplayVSync) != 0;
  g_DefaultInterpolation = (displayFlags & kDisplayInterpolate) != 0;
  // Every sampler stage starts with the display's default filtering.
  for (int s = 0; s < kSamplerStages; ++s) g_TexInterpolation[s] = g_DefaultInterpolation ? 1 : 0;
  g_KeepAspectRatio = (displayFlags & kDisplayKeepAspect) != 0;
  g_Fullscreen = (displayFlags & kDisplayFullscreen) != 0;
  bool software = (displayFlags & kDisplaySoftwareVertexProcessing) || g_SoftwareVertexProcessing;
  uint32_t behaviour = software ? (os::kGpuCreateSoftwareVP | os::kGpuCreateFpuPreserve)
                                : (os::kGpuCreateHardwareVP | os::kGpuCreateFpuPreserve);

  g_pGpuSystem = ChooseSystem(window);
  dbg_csol->Output("Create %s interface\n", g_pGpuSystem ? g_pGpuSystem->Name() : "graphics");
  if (!g_pGpuSystem) {
    ShowInfoBox("Failed to create Direct3D 9ex device");
    return false;
  }

  dbg_csol->Output("Enumerate Adapters\n");
  // Must run before mode choice and the manual-clear test, because both read g_Adapters.
  GR_Display_EnumerateAdapters();
  GR_D3D_DetectManualClears();
  DisplayModeRecord* chosen = GR_Display_ChooseMode(width, height);
  int adapter = chosen ? int(chosen->adapter) : 0;
  int bbW = width, bbH = height;
  // Fullscreen always takes adapter 0's desktop size, whatever was asked for. For example, an
  // 800x600 request on a 1920x1080 desktop gives a 1920x1080 back buffer.
  if (g_Fullscreen && g_AdapterCount > 0) {
    bbW = g_Adapters[0].desktopWidth;
    bbH = g_Adapters[0].desktopHeight;
  }
  dbg_csol->Output("Selected Resolution: %dx%d\n", bbW, bbH);
  dbg_csol->Output("Prepare to create device\n");

  // Starts from default parameters so that nothing from an earlier device carries over.
  g_PresentParams = os::GpuPresentParams();
  g_PresentParams.backBufferWidth = bbW;
  g_PresentParams.backBufferHeight = bbH;
  g_PresentParams.backBufferCount = g_AlternateSyncMethod ? 2 : 1;
  g_PresentParams.multiSampleType = 0;
  g_PresentParams.swapEffect = g_AlternateSyncMethod ? os::kGpuSwapFlipEx : os::kGpuSwapCopy;
  g_PresentParams.windowed = !g_Fullscreen;
  g_PresentParams.autoDepthStencil = true;
  g_PresentParams.depthFormat = os::kGpuDepthD24S8;
  g_PresentParams.vsync = presentVSync;
  g_WantedMultisample = 0;
  g_WantedSwapEffect = g_PresentParams.swapEffect;

  dbg_csol->Output("Creating %s device - %dx%d, ARGB=32bit, D24S8, %s\n", g_pGpuSystem->Name(), bbW, bbH,
                   software ? "Software vertex processing" : "Hardware vertex processing");
  os::GpuResult r = CreateWith(adapter, behaviour);
  // The first fallback drops the alternate sync method for good, returning to one buffer with a
  // copy swap and the plain vsync flag.
  if (r != os::kGpuOk && g_AlternateSyncMethod) {
    g_AlternateSyncMethod = false;
    g_PresentParams.vsync = g_VSync;
    g_PresentParams.backBufferCount = 1;
    g_PresentParams.swapEffect = os::kGpuSwapCopy;
    r = CreateWith(adapter, behaviour);
  }
  // The last fallback uses D16 depth, a discard swap and software vertex processing. It keeps the
  // other settings from the previous attempt.
  if (r != os::kGpuOk) {
    g_PresentParams.depthFormat = os::kGpuDepthD16;
    g_PresentParams.swapEffect = os::kGpuSwapDiscard;
    dbg_csol->Output("Creating %s device - %dx%d, ARGB=32bit, D16, Software vertex processing\n",
                     g_pGpuSystem->Name(), bbW, bbH);
    r = CreateWith(adapter, os::kGpuCreateSoftwareVP | os::kGpuCreateFpuPreserve);
  }
  if (r != os::kGpuOk) {
    const char* why =
        "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively "
        "try switching your computer to a lower resolution to reduce graphics memory requirements.";
    ShowInfoBox(why);
    // Every creation attempt has failed. The same text is shown to the user and passed to
    // Error_ExitProcess.
    Error_ExitProcess(-1, why);
  }

  g_pGpuDevice->KeepPresentedFrames(s_KeepPresentedFrames);
  dbg_csol->Output("Creating screen render target\n");
  const std::string described = g_pGpuDevice->Describe();
  if (!described.empty()) dbg_csol->Output("Device: %s\n", described.c_str());
  // The back buffer size is read back from the parameters the device was created with.
  g_BackBufferWidth = g_PresentParams.backBufferWidth;
  g_BackBufferHeight = g_PresentParams.backBufferHeight;
  dbg_csol->Output("Get Device Caps\n");
  g_pGpuDevice->GetDeviceCaps(&g_DeviceCaps);
  g_DisplayAA = 0;
  // Builds a bitmask of the sample counts the adapter accepts. For example, if only 2 and 4 pass,
  // g_DisplayAA becomes 6.
  for (int samples : {2, 4, 8, 16})
    if (g_pGpuSystem->CheckDeviceMultiSampleType(0, samples, true)) g_DisplayAA |= samples;
  // Capped at 4 simultaneous render targets.
  g_MaxRenderTargets = g_DeviceCaps.numSimultaneousRTs < 4 ? g_DeviceCaps.numSimultaneousRTs : 4;
  g_RequestedWidth = g_RequestedHeight = -1;
  dbg_csol->Output("Graphics initialisation end...\n");
  return true;
}

void GR_Display_EnumerateAdapters() {
  FreeAdapters();
  int count = g_pGpuSystem->GetAdapterCount();
  if (count <= 0) return;
  // Room is made for every adapter, but only hardware adapters are kept, packed at the front. kept
  // ends up as the real count.
  g_Adapters = new AdapterRecord[count];
  int kept = 0;
  for (int ordinal = 0; ordinal < count; ++ordinal) {
    AdapterRecord& a = g_Adapters[kept];
    // The slot is cleared each time because a skipped adapter leaves it to be reused by the next
    // one.
    a = AdapterRecord();
    if (!g_pGpuSystem->GetDeviceCaps(ordinal, &a.caps) || !a.caps.hardware) continue;
    os::GpuAdapterIdentifier id;
    g_pGpuSystem->GetAdapterIdentifier(ordinal, &id);
    std::snprintf(a.description, sizeof a.description, "%s", id.description.c_str());
    std::snprintf(a.deviceName, sizeof a.deviceName, "%s", id.deviceName.c_str());
    a.adaptersInGroup = uint32_t(a.caps.numberOfAdaptersInGroup);
    a.ordinal = uint32_t(ordinal);
    os::GpuDisplayMode desktop;
    if (g_pGpuSystem->GetAdapterDisplayMode(ordinal, &desktop)) {
      a.desktopWidth = desktop.width;
      a.desktopHeight = desktop.height;
      a.desktopBpp = desktop.bitsPerPixel;
      a.desktopRefresh = desktop.refreshRate;
      a.interlaced = desktop.interlaced ? 1 : 0;
    } else {
      // Placeholder desktop values, used when the adapter's current mode cannot be read.
      a.desktopWidth = 640;
      a.desktopHeight = 480;
      a.desktopBpp = 8;
      a.desktopRefresh = 60;
    }
    // Two passes: the first counts the 16- and 32-bit modes to size the array, and the second
    // fills it. The check on n keeps the second pass inside the array.
    int total = g_pGpuSystem->GetAdapterModeCount(ordinal);
    int usable = 0;
    os::GpuDisplayMode m;
    for (int i = 0; i < total; ++i)
      if (g_pGpuSystem->EnumAdapterMode(ordinal, i, &m) && (m.bitsPerPixel == 16 || m.bitsPerPixel == 32)) ++usable;
    a.modes = usable > 0 ? new DisplayModeRecord[usable] : nullptr;
    for (int i = 0, n = 0; i < total && n < usable; ++i) {
      if (!g_pGpuSystem->EnumAdapterMode(ordinal, i, &m) || (m.bitsPerPixel != 16 && m.bitsPerPixel != 32)) continue;
      DisplayModeRecord& r = a.modes[n++];
      r.width = uint16_t(m.width);
      r.height = uint16_t(m.height);
      r.bitsPerPixel = uint8_t(m.bitsPerPixel);
      // Only the low 8 bits of the refresh rate are kept. For example, 300 Hz is stored as 44.
      r.refreshRate = uint8_t(m.refreshRate & 0xFF);
      // Keeps the back end's own mode index, so a filtered list can still refer back to the full
      // mode list.
      r.modeNumber = uint16_t(i);
      r.adapter = uint32_t(ordinal);
    }
    a.modeCount = usable;
    if (a.desktopWidth < a.desktopHeight) a.flags |= 1;
    // An adapter reporting zero adapters in its group is marked as a subordinate, and its master's
    // ordinal is recorded.
    if (a.caps.numberOfAdaptersInGroup == 0) {
      a.flags |= 2;
      a.masterOrdinal = uint32_t(a.caps.masterAdapterOrdinal);
    }
    ++kept;
  }
  g_AdapterCount = kept;
  // Linking runs only after the array is final, because it stores pointers into g_Adapters. Each
  // subordinate is pushed onto the front of its master's nextSubordinate chain. A subordinate
  // whose master was not kept stays unlinked.
  for (int i = 0; i < kept; ++i) {
    AdapterRecord& a = g_Adapters[i];
    if (!(a.flags & 2)) continue;
    for (int j = 0; j < kept; ++j) {
      if (g_Adapters[j].ordinal == a.masterOrdinal) {
        a.master = &g_Adapters[j];
        a.nextSubordinate = g_Adapters[j].nextSubordinate;
        g_Adapters[j].nextSubordinate = &a;
        break;
      }
    }
  }
}

DisplayModeRecord* GR_Display_ChooseMode(int width, int height) {
  // With no hardware adapter or no usable mode there is nothing to choose;
  // the caller then creates the device on the default adapter.
  if (g_AdapterCount <= 0 || g_Adapters[0].modeCount <= 0) return nullptr;
  // Only adapter 0's modes are considered.
  const AdapterRecord& a = g_Adapters[0];
  DisplayModeRecord* best = nullptr;
  int64_t bestH = 999999999, bestW = 999999999;
  for (int i = 0; i < a.modeCount; ++i) {
    DisplayModeRecord* m = &a.modes[i];
    int64_t eh = int64_t(m->height) - height, ew = int64_t(m->width) - width;
    // The first pass takes a mode at least as large as the request only if it shrinks both the
    // height excess and the width excess. For 800x600, 1024x768 (excess 168 and 224) beats
    // 1280x1024, but a later 800x1024 (excess 424 and 0) does not replace it.
    if (eh >= 0 && ew >= 0 && eh < bestH && ew < bestW) {
      best = m;
      bestH = eh;
      bestW = ew;
    }
  }
  if (best) return best;
  // With no mode large enough, the second pass takes the mode whose area is closest to the
  // requested area, measured as a ratio. For example, 512x384 against a 640x480 request scores 1 -
  // 196608/307200 = 0.36.
  double bestRatio = 99999999.0;
  double area = double(width) * double(height);
  for (int i = 0; i < a.modeCount; ++i) {
    DisplayModeRecord* m = &a.modes[i];
    // A zero requested area scores every mode 0, so only the tie rules below decide.
    double ratio = area != 0.0 ? std::abs(1.0 - double(m->width) * double(m->height) / area) : 0.0;
    if (!best || ratio < bestRatio) {
      best = m;
      bestRatio = ratio;
    } else if (ratio == bestRatio) {
      if (m->bitsPerPixel == 32 && best->bitsPerPixel != 32) {
        best = m;
      } else if (m->bitsPerPixel == 32 && best->bitsPerPixel == 32 &&
                 std::abs(int(m->refreshRate) - 60) < std::abs(int(best->refreshRate) - 60)) {
        best = m;
      }
    }
  }
  return best;
}

void GR_D3D_DetectManualClears() {
  // The test can only turn manual clears on. The vanilla flag skips it, and nothing here ever
  // turns the flags off again.
  if (g_VanillaGFX || g_AdapterCount <= 0) return;
  std::string d = g_Adapters[0].description;
  // The match on "intel" ignores case. The description is lower-cased in a copy, not in the
  // adapter record.
  for (char& c : d) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (d.find("intel") != std::string::npos) {
    g_ManualClears = true;
    g_IntelBatching = true;
    dbg_csol->Output("Switching to manual clears\n");
  }
}

// ---- Losing and resetting the device ----

bool GR_D3D_ResetDevice() {
  // Set when a windowed size is being restored. The window is then taken out of fullscreen below.
  bool styleChange = false;
  if (!g_Fullscreen && g_RememberedWidth >= 0) {
    styleChange = true;
    if (g_RequestedWidth < 0) {
      g_RequestedWidth = g_RememberedWidth;
      g_RequestedHeight = g_RememberedHeight;
    }
    g_RememberedWidth = g_RememberedHeight = -1;
  }
  // The remembered size is moved into the request even when there is no device, so it is not lost.
  if (!g_pGpuDevice) return false;
  // Render targets live in the device's own memory: a reset takes them all.
  RenderTargetStack_PopAll();
  GR_Surface_FreeAll();
  os::GpuDisplayMode mode;
  if (!g_pGpuSystem->GetAdapterDisplayMode(0, &mode)) return false;
  // If the adapter refuses the wanted sample count, both multisampling and the swap choice fall
  // back to none and copy.
  if (!g_pGpuSystem->CheckDeviceMultiSampleType(0, g_WantedMultisample, !g_Fullscreen)) {
    g_WantedMultisample = 0;
    g_WantedSwapEffect = os::kGpuSwapCopy;
  }
  g_PresentParams.vsync = g_AlternateSyncMethod || g_VSync;
  // Without a valid request, windowed mode goes back to the last windowed size and fullscreen
  // keeps the desktop size.
  bool requested = g_RequestedWidth > 0 && g_RequestedHeight > 0;
  int w = requested ? g_RequestedWidth : g_BackBufferWidth;
  int h = requested ? g_RequestedHeight : g_BackBufferHeight;
  if (!g_Fullscreen) {
    g_PresentParams.windowed = true;
    if (styleChange && g_GameWindow) os::Windows().SetFullscreen(g_GameWindow, false);
    if (!requested) {
      w = g_WindowedWidth;
      h = g_WindowedHeight;
      g_ClientWidth = w;
      g_ClientHeight = h;
    }
  } else {
    if (g_GameWindow) os::Windows().SetFullscreen(g_GameWindow, true);
    g_PresentParams.windowed = false;
    // Fullscreen uses adapter 0's desktop size even when a size was requested. The request is kept
    // below as the next windowed size.
    if (g_AdapterCount > 0) {
      w = g_Adapters[0].desktopWidth;
      h = g_Adapters[0].desktopHeight;
    }
  }
  g_PresentParams.backBufferWidth = w;
  g_PresentParams.backBufferHeight = h;
  // A device already using flip-ex keeps its buffer count and swap effect. Otherwise both follow
  // the alternate sync setting.
  if (g_PresentParams.swapEffect != os::kGpuSwapFlipEx) {
    g_PresentParams.backBufferCount = g_AlternateSyncMethod ? 2 : 1;
    g_PresentParams.swapEffect = g_AlternateSyncMethod ? os::kGpuSwapFlipEx : g_WantedSwapEffect;
  }
  g_PresentParams.multiSampleType = g_WantedMultisample;

  os::GpuResult r = g_pGpuDevice->Reset(g_PresentParams);
  if (r != os::kGpuOk) {
    err_csol->Output("Reset() Failed: %X\n", uint32_t(r));
    // The retries mirror creation: first drop the alternate sync method, then drop multisampling
    // and use a discard swap.
    if (g_AlternateSyncMethod) {
      g_AlternateSyncMethod = false;
      g_PresentParams.vsync = g_VSync;
      g_PresentParams.swapEffect = g_WantedSwapEffect;
      g_PresentParams.backBufferCount = 1;
      r = g_pGpuDevice->Reset(g_PresentParams);
    }
    if (r != os::kGpuOk) {
      g_WantedMultisample = 0;
      g_WantedSwapEffect = os::kGpuSwapCopy;
      g_PresentParams.multiSampleType = 0;
      g_PresentParams.swapEffect = os::kGpuSwapDiscard;
      err_csol->Output("Change SWAP+Multisample type effect, try Reset() again\n");
      r = g_pGpuDevice->Reset(g_PresentParams);
      // A failed reset returns before the pending request is cleared, so the next attempt tries
      // the same size again.
      if (r != os::kGpuOk) return false;
    }
  }
  g_BackBufferWidth = g_PresentParams.backBufferWidth;
  g_BackBufferHeight = g_PresentParams.backBufferHeight;
  if (requested) {
    if (!g_Fullscreen) {
      g_BackBufferWidth = g_RequestedWidth;
      g_BackBufferHeight = g_RequestedHeight;
    }
    GR_SetScreenSize(g_BackBufferWidth, g_BackBufferHeight);
  }
  if (!g_Fullscreen) {
    int ww = requested ? g_RequestedWidth : g_WindowedWidth;
    int wh = requested ? g_RequestedHeight : g_WindowedHeight;
    // In windowed mode the window, client and back buffer sizes all become the requested size, or
    // the last windowed size.
    g_WindowedWidth = g_ClientWidth = g_BackBufferWidth = ww;
    g_WindowedHeight = g_ClientHeight = g_BackBufferHeight = wh;
    if (!g_DontCentreWindow && g_GameWindow) {
      int dw = 0, dh = 0;
      os::Windows().GetScreenSize(&dw, &dh);
      // Centres the client area on the screen. For example, 800x600 on a 1920x1080 screen is
      // placed at (560, 240).
      os::Windows().SetClientRect(g_GameWindow, (dw - ww) / 2, (dh - wh) / 2, ww, wh);
    }
    GR_SetScreenSize(ww, wh);
  } else if (requested) {
    g_WindowedWidth = g_RequestedWidth;
    g_WindowedHeight = g_RequestedHeight;
  }
  // The no-centre request applies to one reset only.
  g_DontCentreWindow = false;
  // The reset returned the device's viewport and transforms to its own
  // defaults; the engine's are still the ones it draws with.
  if (g_ViewportW > 0 && g_ViewportH > 0) Graphics_SetViewport(g_ViewportX, g_ViewportY, g_ViewportW, g_ViewportH);
  g_pGpuDevice->SetTransform(os::kGpuTransformView, g_Matrices[kMatrixView]);
  g_pGpuDevice->SetTransform(os::kGpuTransformProjection, g_Matrices[kMatrixProjection]);
  g_pGpuDevice->SetTransform(os::kGpuTransformWorld, g_Matrices[kMatrixWorld]);
  GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
  g_RequestedWidth = g_RequestedHeight = -1;
  GR_D3D_ApplyDefaultState();
  return true;
}

bool GR_D3D_RestoreDevice() {
  if (!GR_D3D_ResetDevice()) return false;
  GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
  // In new-format mode the cached render states are only marked dirty to be sent again. Otherwise
  // the full defaults are applied again after the reset's own application.
  if (g_NewFormatMode) g_RenderStates.MarkAllDirty();
  else GR_D3D_ApplyDefaultState();
  return true;
}

void GR_D3D_ApplyDefaultState() {
  if (!g_pGpuDevice) return;
  // Restores a baseline state through the render-state cache. Marking every state dirty at the end
  // makes the cache send them all again, even where its stored values already match.
  g_Batch.baseStage = 0;
  g_pGpuDevice->SetRenderState(os::kGpuRsNormalizeNormals, 1);
  g_RenderStates.SetRenderState(kRS_BlendEnable, 1);
  g_RenderStates.SetRenderState(kRS_ZTestEnable, (g_3DMode && g_ZTestWish) ? 1 : 0);
  // Back to the stored fog through the setter's own steps; the stored range
  // came from the setter's 16-bit arguments.
  uint32_t fogScript = ((g_FogColour & 0xFF) << 16) | (g_FogColour & 0xFF00) | ((g_FogColour >> 16) & 0xFF);
  GR_SetFog(g_FogEnabled, fogScript, int16_t(g_FogStart), int16_t(g_FogEnd));
  NativeTexture_Bind(0, nullptr);
  GR_SetTextureInterpolation(g_DefaultInterpolation);
  GraphicsFlush();
  GR_SetTextureStageBlend(true);
  GR_SetTextureRepeat(g_TexRepeat[0] != 0);
  g_RenderStates.MarkAllDirty();
}

// ---- Frames ----

bool GR_D3D_BeginScene() {
  // Scenes do not nest: a second begin without an end is refused.
  if (!g_pGpuDevice || g_SceneDepth != 0) return false;
  os::GpuResult r = g_pGpuDevice->TestCooperativeLevel();
  // A device awaiting a reset is always restored. A lost device is restored only when the extended
  // behaviour is on. The restore's result is not checked.
  if (r == os::kGpuErrDeviceNotReset || (r == os::kGpuErrDeviceLost && !g_PlainD3D9Only))
    GR_D3D_RestoreDevice();
  g_pGpuDevice->BeginScene();
  // Each scene starts on the back buffer, with no render target left from the last frame.
  RenderTargetStack_PopAll();
  if (g_GameWindow) {
    int cw = 0, ch = 0;
    // Unlike start-up, the client size here is overwritten even with zero values.
    os::Windows().GetClientSize(g_GameWindow, &cw, &ch);
    g_ClientWidth = cw;
    g_ClientHeight = ch;
  }
  DebugOverlay_BeginFrame();
  g_SceneDepth = 1;
  return true;
}

bool GR_D3D_EndScene() {
  if (!g_pGpuDevice || g_SceneDepth != 1) return false;
  // The first flush sends the frame's pending draws before the overlay adds its own. The second
  // flush sends the overlay's draws before the batcher's frame ends.
  GraphicsFlush();
  DebugOverlay_EndFrame();
  g_SceneDepth = 0;
  GraphicsFlush();
  GR_Batch_EndFrame();
  RenderTargetStack_PopAll();
  g_pGpuDevice->EndScene();
  return true;
}

void Start_Frame() {
  if (!g_pGpuDevice) return;
  GR_D3D_BeginScene();
}

void End_Frame(bool present) {
  if (!g_pGpuDevice) return;
  GR_D3D_EndScene();
  // The measured time covers both the manual sync wait and the present.
  int64_t t0 = Timer_GetMicroseconds();
  GR_D3D_AlternateSyncWait();
  if (present) GR_D3D_Present();
  g_SyncPresentTime = Timer_GetMicroseconds() - t0;
}

bool GR_D3D_AlternateSyncWait() {
  // Runs only with the alternate method and vsync both on. It returns true whenever it ran,
  // whether or not it slept.
  if (!g_AlternateSyncMethod || !g_VSync || g_DisplayChangeCountdown == 1 || !g_pGpuDevice) return false;
  int64_t previous = g_AltSyncStamp;
  // The period defaults to 60 Hz. It follows the desktop refresh rate and is halved for an
  // interlaced mode.
  double period = 16666.666;
  if (g_AdapterCount > 0 && g_Adapters[0].desktopRefresh > 0) {
    period = 1000000.0 / g_Adapters[0].desktopRefresh;
    if (g_Adapters[0].interlaced) period *= 0.5;
  }
  int64_t now = Timer_GetMicroseconds();
  if (g_AltSyncStamp < 0) g_AltSyncStamp = now;
  int64_t elapsed = now - g_AltSyncStamp;
  // A zero or negative target frame rate is treated as 1.
  int rate = g_TargetFrameRate > 0 ? g_TargetFrameRate : 1;
  int64_t frame = int64_t(1000000.0 / rate);
  if (elapsed - g_AltSyncDrift < frame) {
    // Sleeps until about nine tenths of a refresh period before the frame is due, then spins until
    // vblank. For example, at 60 Hz with 1000 µs elapsed and no drift: 16666 - 15000 - 1000 = 666
    // µs of sleep.
    double sleep = double(frame) - 0.9 * period - double(elapsed) + double(g_AltSyncDrift);
    // The sleep is clamped to between 0 and one second.
    int64_t us = sleep < 0.0 ? 0 : sleep > 1000000.0 ? 1000000 : int64_t(sleep);
    Timer_Sleep(us);
    bool inVBlank = false;
    // The spin also stops if the raster status cannot be read.
    while (g_pGpuDevice->GetRasterStatus(&inVBlank) && !inVBlank) {
    }
  }
  g_AltSyncStamp = Timer_GetMicroseconds();
  if (previous >= 0) {
    int64_t p = int64_t(period);
    // Adds this frame's error to the drift. For example, an interval of 17000 µs against a 16666
    // µs frame lowers the drift by 334, which shortens the next wait.
    int64_t drift = g_AltSyncDrift + (previous - g_AltSyncStamp + frame);
    g_AltSyncDrift = drift < -p ? -p : drift > p ? p : drift;
  }
  return true;
}

bool GR_D3D_Present() {
  if (!g_pGpuDevice) return false;
  GR_Window_ShowOnFirstFrame();
  return g_pGpuDevice->Present() == os::kGpuOk;
}

bool GR_Window_ShowOnFirstFrame() {
  // Returns true only on the first call for each device.
  if (s_WindowShown) return false;
  if (g_GameWindow) {
    // Shows the window and pumps messages ten times, or once when the window has no caption.
    int n = (g_DisplayFlags & kDisplayNoCaption) ? 1 : 10;
    for (int i = 0; i < n; ++i) {
      os::Windows().Show(g_GameWindow);
      if (g_pTimerPumpMessages) g_pTimerPumpMessages();
    }
  }
  s_WindowShown = true;
  return true;
}

bool GR_Display_LeaveFullscreenForDialog() {
  bool shown = GR_Window_ShowOnFirstFrame();
  if (!g_Fullscreen) return shown;
  g_Fullscreen = false;
  // A scene in progress is ended without presenting, the device is reset in windowed mode, and a
  // new scene is started. In that case the result only says whether a device still exists.
  bool inScene = g_SceneDepth == 1;
  if (inScene) End_Frame(false);
  bool r = GR_D3D_ResetDevice();
  if (inScene) {
    Start_Frame();
    return g_pGpuDevice != nullptr;
  }
  return r;
}

void GR_Display_ApplyPendingWindowSize() {
  // Resizes the window in place at the pending size without a device reset. The request stays
  // pending for the next reset.
  if (g_Fullscreen || g_RequestedWidth <= 0 || g_RequestedHeight <= 0 || !g_GameWindow) return;
  int x = 0, y = 0;
  os::Windows().GetPosition(g_GameWindow, &x, &y);
  os::Windows().SetClientRect(g_GameWindow, x, y, g_RequestedWidth, g_RequestedHeight);
  GR_SetScreenSize(g_RequestedWidth, g_RequestedHeight);
}

void GR_Display_SetAntialias(int samples) {
  // Counts of 2, 4, 8 and 16 also pick a discard swap. Any other value, zero included, turns
  // multisampling off. Both take effect at the next reset.
  if (samples == 2 || samples == 4 || samples == 8 || samples == 16) {
    g_WantedMultisample = samples;
    g_WantedSwapEffect = os::kGpuSwapDiscard;
  } else {
    g_WantedMultisample = 0;
    g_WantedSwapEffect = os::kGpuSwapCopy;
  }
}

// Read by the next reset and by the manual sync wait. The current swap chain is not changed.
void GR_Display_SetVSync(bool on) { g_VSync = on; }

// ---- Capabilities and shutdown ----

bool GR_D3D_ShadersSupported() {
  // Both shader version fields must reach 0x200 in their low 16 bits.
  return (g_DeviceCaps.vertexShaderVersion & 0xFFFF) >= 0x200 && (g_DeviceCaps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

int GR_D3D_GetFogMode() {
  // Table fog is preferred over vertex fog, and 0 means neither is available.
  if (g_DeviceCaps.fogTable) return 1;
  if (g_DeviceCaps.fogVertex) return 2;
  return 0;
}

void GR_Display_PrintFrameStats() { DebugOverlay_PrintFPSSummary(); }
void FrameStats_Print() { GR_Display_PrintFrameStats(); }

void GR_Draw_Clear(uint32_t colour) {
  // Swaps red and blue while keeping alpha and green. For example, 0xFF112233 becomes 0xFF332211.
  uint32_t abgr = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  GR_D3D_Clear(abgr, 1.0f, 0, 1);
}

void GR_D3D_Shutdown() {
  // Everything the device owns is released first, and the device itself last. This lets a later
  // GR_D3D_Init start cleanly in the same process.
  Shader_ReleaseNatives();
  RenderTargetStack_PopAll();
  GR_Surface_FreeAll();
  Font_FreeDefault();
  Texture_FreeAll();
  g_WhiteTextureId = -1;
  g_pWhiteTexture = nullptr;
  VertexBuffer_ReleaseAllNative();
  Model_DropRecordings();
  VertexFormat_FreeAll();
  NativeVertexBuffer_FreeAll();
  GR_D3D_ReleaseDevice();
}

void GR_D3D_ReleaseDevice() {
  // Only the owned system is deleted. An injected system is left to its caller, though
  // g_pGpuSystem is cleared either way.
  delete g_pGpuDevice;
  g_pGpuDevice = nullptr;
  delete s_OwnedSystem;
  s_OwnedSystem = nullptr;
  g_pGpuSystem = nullptr;
  g_RememberedWidth = g_RememberedHeight = -1;
  g_SceneDepth = 0;
  s_WindowShown = false;
  FreeAdapters();
}
