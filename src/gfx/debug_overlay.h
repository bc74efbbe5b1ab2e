// The debug overlay: named, coloured timing sections of the frame (the
// frame itself is "Total"), the frame rates, and, when switched on, the
// sections drawn as bars across the top of the window with a line of
// figures, in the overlay's own small font.
#pragma once

#include <cstdint>

enum : uint32_t {
  kDebugOverlayPanel = 1,
  kDebugOverlayFps = 2,
  kDebugOverlayUnlocked = 8,
  kDebugOverlayAudio = 16,
  kDebugOverlaySyncGroups = 32,
};

// The runner's overlay flags; unset, nothing is drawn.
extern uint32_t (*g_DebugOverlayFlags)();

constexpr int kDebugOverlayMaxSections = 1024;
constexpr float kDebugOverlayTimeScale = 66666.664f;  // microseconds across the window

void DebugOverlay_TimingBegin(uint32_t colour, const char* name);  // colour 0xAABBGGRR
void DebugOverlay_TimingEnd();
int32_t DebugOverlay_SectionCount();
float DebugOverlay_LineHeight();

// Drawing helpers; positions in window pixels. FillRect takes a device
// colour (0xAARRGGBB), the text functions 0xAABBGGRR.
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour);
int32_t DebugOverlay_DrawText(float x, float y, float sx, float sy, uint32_t colour, const char* text, int32_t max);
int32_t DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...);
int32_t DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...);
int32_t DebugOverlay_TextWidth(const char* text, int32_t max);
