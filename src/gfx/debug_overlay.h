// The debug overlay: its flags word; named, coloured timing sections of the
// frame (the frame itself is "Total") drawn as bars across the top of the
// window with a line of figures; the panel with the runner's banner and its
// two switches, opened and unlocked by hidden tap sequences; its bitmap-font
// text and filled rectangles in window pixels; and the overlays other areas
// draw with them at the end of each frame (the audio overlays).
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

// The overlays of other areas, drawn in this order while their flag is set,
// and what the panel and its taps need to know of the game.
struct DebugOverlayHooks {
  void (*audio)() = nullptr;
  void (*audioSync)() = nullptr;
  // The size the overlay's mouse is measured in: the room's, or view 0's
  // port while the room's views are on and view 0 is visible. False without
  // a room: the window's size is used.
  bool (*roomSize)(int32_t* width, int32_t* height) = nullptr;
  // The game's name and the options' version: false while the data image
  // has no header.
  bool (*game)(const char** name, int32_t* major, int32_t* minor) = nullptr;
  // Whether one of the data image's object definitions came marked.
  bool (*objectMarked)() = nullptr;
  // While the remote debugger holds the game the bars are not drawn.
  bool (*debuggerPaused)() = nullptr;
};
extern DebugOverlayHooks g_DebugOverlayHooks;

// ---- Timing sections ----

constexpr int kDebugOverlayMaxSections = 1024;
constexpr float kDebugOverlayTimeScale = 66666.664f;  // microseconds across the window

// Sections nest; past the cap further ones are not kept.
void DebugOverlay_TimingBegin(uint32_t colour, const char* name);  // colour 0xAABBGGRR
void DebugOverlay_TimingEnd();
int32_t DebugOverlay_SectionCount();
// This frame's section n in opening order; null past the count.
const char* DebugOverlay_SectionName(int32_t n);
// Its colour (0xAABBGGRR); 0 past the count.
uint32_t DebugOverlay_SectionColour(int32_t n);

// A section open for the life of the scope, so an early return still closes it.
class DebugOverlaySection {
 public:
  DebugOverlaySection(uint32_t colour, const char* name) { DebugOverlay_TimingBegin(colour, name); }
  ~DebugOverlaySection() { DebugOverlay_TimingEnd(); }
  DebugOverlaySection(const DebugOverlaySection&) = delete;
  DebugOverlaySection& operator=(const DebugOverlaySection&) = delete;
};

// ---- Drawing ----

// Window pixels with (0, 0) at the top-left, whatever the room drew with;
// the end puts back the matrices and states the room had.
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();

// The sections of this frame as bars across the top of the window, with
// white marks at each quarter of its width.
void DebugOverlay_DrawTimingBars();

// ---- The panel and its hidden taps ----

// The two hidden sequences: each entry packs the expected cell of a 10 x 10
// grid over the window, column in bits 0-7, row in bits 8-15, and how far a
// tap may miss it in either direction in bits 16-23.
constexpr int32_t kDebugOverlayOpenSteps = 7, kDebugOverlayUnlockSteps = 8;
extern const uint32_t kDebugOverlayOpenSequence[kDebugOverlayOpenSteps];      // sets the panel flag
extern const uint32_t kDebugOverlayUnlockSequence[kDebugOverlayUnlockSteps];  // sets the unlock flag

// The mouse (device 0) in the overlay's units: window pixels scaled to the
// room's size (see the roomSize hook).
void DebugOverlay_MousePosition(int32_t* x, int32_t* y);
// Strictly inside, edges excluded.
bool DebugOverlay_MouseInRect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height);
// One tap against a sequence: true when it completes it. A tap off the
// expected cell starts the sequence over; one outside the grid is ignored.
bool DebugOverlay_GestureStep(int32_t* counter, const uint32_t* sequence, int32_t length);
// The step counter both sequences share.
int32_t DebugOverlay_GestureCounter();
// The taps of this step: the sequences, CLOSE and the two switches.
void DebugOverlay_HandleInput();
// The panel across the top of the window.
void DebugOverlay_DrawPanel();
// The width the panel is laid out in: the window's recorded width.
int32_t DebugOverlay_PanelWidth();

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
// Centred in a width: drawn from x = (width + 1 - text width) / 2.
int32_t DebugOverlay_PrintCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The width of the first max characters at scale 1.
int32_t DebugOverlay_TextWidth(const char* text, int32_t max = 0x7FFFFFFF);
// The spacing of the overlays' lines.
float DebugOverlay_LineHeight();
