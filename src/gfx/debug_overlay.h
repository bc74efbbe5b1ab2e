// The debug overlay: its flags word; named, coloured timing sections of the
// frame (the frame itself is "Total") drawn as bars across the top of the
// window with a line of figures; its bitmap-font text and filled rectangles
// in window pixels; and the overlays other areas draw with them at the end
// of each frame (the audio overlays).
#pragma once

#include <cstdint>

// The debug-overlay flags word. The switches of the command line and
// options.ini set it at start-up; audio_debug and audio_sync_group_debug
// overwrite the whole word.
extern uint32_t DebugOverlayFlags;
enum : uint32_t {
  DEBUG_OVERLAY_PANEL = 1,
  DEBUG_OVERLAY_FPS = 2,
  DEBUG_OVERLAY_UNLOCKED = 8,
  DEBUG_OVERLAY_AUDIO = 16,       // the sources of the sound library
  DEBUG_OVERLAY_AUDIO_SYNC = 32,  // the sync group chosen for debugging
};

// The overlays of other areas, drawn in this order while their flag is set.
struct DebugOverlayHooks {
  void (*audio)() = nullptr;
  void (*audioSync)() = nullptr;
};
extern DebugOverlayHooks g_DebugOverlayHooks;

// ---- Timing sections ----

constexpr int kDebugOverlayMaxSections = 1024;
constexpr float kDebugOverlayTimeScale = 66666.664f;  // microseconds across the window

// Sections nest; past the cap further ones are not kept.
void DebugOverlay_TimingBegin(uint32_t colour, const char* name);  // colour 0xAABBGGRR
void DebugOverlay_TimingEnd();
int32_t DebugOverlay_SectionCount();

// ---- Drawing ----

// Window pixels with (0, 0) at the top-left, whatever the room drew with;
// the end puts back the matrices and states the room had.
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();

// Draws the overlays whose flags are set, over everything drawn this frame
// (called by the end of the frame inside the scene).
void DebugOverlay_DrawOverlays();

// The drawing helpers, valid between the begin and the end of the overlay's
// drawing. Coordinates are window pixels from the top-left corner.
// colour: a device word 0xAARRGGBB.
void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour);
// colour: 0xAABBGGRR. At most max characters; the width drawn.
int32_t DebugOverlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                              int32_t max);
int32_t DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text drawn four times one pixel off in the outline colour, then in
// place; its width + 2 (0 for a null format).
int32_t DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The width of the first max characters at scale 1.
int32_t DebugOverlay_TextWidth(const char* text, int32_t max = 0x7FFFFFFF);
// The spacing of the overlays' lines.
float DebugOverlay_LineHeight();
