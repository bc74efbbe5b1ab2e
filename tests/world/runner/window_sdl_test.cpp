/*
 * Runs the game window on a real SDL video driver. It boots the runner harness with SDL windowing,
 * drives frames, and pushes keyboard and mouse events through SDL's own queue to see them reach
 * the runner's input checks. The DisplayWindowSdl fixture boots a shown window with a fixture room
 * and four no-op code entries. It then calls the window, display, GUI-layer, info-map and
 * clipboard built-ins through BuiltinCaller and compares their answers with what SDL and the
 * OpenGL context report directly. Every test ends its pass with EndPass, the fixture's in
 * TearDown.
 */
#include "support/runner_harness.h"

#include "gfx/device.h"
#include "object/game_descriptor.h"
#include "support/builtin_call.h"
#include "world/runner/main_loop.h"

#include "builtins/builtins.h"
#include "input/io.h"
#include "world/runner/game_window.h"
#include "world/runner/runner_globals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

// The system's video drivers are unloaded at exit holding allocations that
// LeakSanitizer can no longer attribute to any library.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

TEST(GameWindowSdl, RunsFramesInARealWindowAndClosesCleanly) {
  std::unique_ptr<RunnerHarness> h;
  // The harness constructor throws when SDL video cannot start. The catch turns that into a test
  // failure carrying the reason, instead of an uncaught exception.
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::Sdl);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  h->Boot("");
  ASSERT_NE(g_Window.handle, nullptr);
  EXPECT_NE(os::Windows().NativeWindow(g_Window.handle), nullptr);
  // RunFrames answers how many frames actually ran, so 5 here means the loop never stopped on its
  // own.
  EXPECT_EQ(h->RunFrames(5), 5);
  // A game whose frames nobody reads back has none of them copied.
  ASSERT_NE(g_pGpuDevice, nullptr);
  EXPECT_EQ(g_pGpuDevice->PresentedFramesKept(), 0u);
  h->Post(os::WM_CLOSE);
  // With the close message posted, the loop stops after one of the five frames asked for and
  // clears g_RunFlag.
  EXPECT_EQ(h->RunFrames(5), 1);
  EXPECT_FALSE(g_RunFlag);
  h->EndPass();
  // After EndPass the window handle is null again, and a close does not leave a restart request
  // behind.
  EXPECT_EQ(g_Window.handle, nullptr);
  EXPECT_FALSE(g_Runner.restart);
}

// Events as the desktop would deliver them, through SDL's own queue.
void PushKey(SDL_Scancode scancode, bool down) {
  // Both the scancode and the key symbol derived from it are filled in, as a desktop key event
  // carries both.
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  // An ASSERT inside a void helper only returns from the helper; the calling test goes on, with
  // the failure recorded.
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // SDL_strlcpy cuts the text to fit the event's fixed buffer and always terminates it.
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(GameWindowSdl, SdlKeyEventsReachTheKeyboardChecks) {
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::Sdl);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_SCENERY_IMAGE);
  ASSERT_FALSE(image.empty());
  h->Boot("", image);
  h->RunFrames(1);
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_RCTRL, true);
  PushText("a\xC3\xA9");
  PushKey(SDL_SCANCODE_BACKSPACE, true);
  // All four events wait in SDL's queue until this one frame drains them in the order pushed.
  h->RunFrames(1);
  EXPECT_TRUE(Keyboard_Check('A'));
  EXPECT_TRUE(Keyboard_CheckPressed('A'));
  // The right Control key sets both the generic Control code (17) and the right-hand one (163).
  EXPECT_TRUE(Keyboard_Check(17));
  EXPECT_TRUE(Keyboard_Check(163));
  EXPECT_STREQ(IO_GetKeyboardString(), "a");  // the backspace took the last character
  PushKey(SDL_SCANCODE_A, false);
  h->RunFrames(1);
  EXPECT_FALSE(Keyboard_Check('A'));
  // The release is reported in the frame after the key-up, when the key no longer reads as held.
  EXPECT_TRUE(Keyboard_CheckReleased('A'));
  h->EndPass();
}

// An empty body shared by every entry of kNoCode. Cast to the entry-point type, it gives the
// fixture's game code to bind without running anything.
void Nothing(CInstance*, CInstance*) {}
const CompiledFunctionEntry kNoCode[4] = {
    {"back", reinterpret_cast<CompiledEntryPoint>(&Nothing)},
    {"front", reinterpret_cast<CompiledEntryPoint>(&Nothing)},
    {"hero", reinterpret_cast<CompiledEntryPoint>(&Nothing)},
    {"gui", reinterpret_cast<CompiledEntryPoint>(&Nothing)},
};

// The display and window built-ins on a real window. The fixture room's two
// views lie side by side (ports 160 x 120 each); the header asks for 320 x 200.
class DisplayWindowSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
    } catch (const std::exception& e) {
      FAIL() << "SDL video could not start: " << e.what();
    }
    // The count 4 must match the number of entries in kNoCode.
    h->BindGame(kNoCode, 4);
    h->Boot("", RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat"));
    // Frames are not held to the game's speed, so the many RunFrames calls finish quickly.
    g_Frame.frameLimit = false;
    ASSERT_NE(g_Window.handle, nullptr);
    // The native handle is the real SDL_Window, which the tests query directly to compare with
    // what the built-ins answer.
    window = static_cast<SDL_Window*>(os::Windows().NativeWindow(g_Window.handle));
    ASSERT_NE(window, nullptr);
  }
  // h is null when SetUp failed to build the harness, so EndPass runs only after a successful
  // start.
  void TearDown() override {
    if (h) h->EndPass();
  }
  std::pair<int, int> SdlSize() {
    int w = 0, hh = 0;
    SDL_GetWindowSize(window, &w, &hh);
    return {w, hh};
  }

  std::unique_ptr<RunnerHarness> h;
  SDL_Window* window = nullptr;
  BuiltinCaller b;
};

TEST_F(DisplayWindowSdl, TheWindowIsSizedForTheRoomsViewsAndThenAsAsked) {
  h->RunFrames(12);
  // After 12 frames the window takes the views' combined size. Two 160 x 120 ports side by side
  // give 320 x 120, not the header's 320 x 200.
  EXPECT_EQ(SdlSize(), std::make_pair(320, 120));
  EXPECT_EQ(b.Call("window_get_width"), 320);
  EXPECT_EQ(b.Call("window_get_height"), 120);
  std::vector<uint32_t> shown;
  int w = 0, hh = 0;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hh, &shown), os::kGpuOk);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(hh, 120);
  // The start-up log names the device really opened.
  const std::string described = g_pGpuDevice->Describe();
  // rfind with start 0 can only match at the beginning, so this checks that the text starts with
  // "OpenGL ".
  EXPECT_EQ(described.rfind("OpenGL ", 0), 0u) << described;
  EXPECT_NE(described.find("320x120"), std::string::npos) << described;

  b.Call("window_set_size", {400.0, 240.0});
  // Ten frames give the new size time to reach both the SDL window and the back buffer.
  h->RunFrames(10);
  EXPECT_EQ(SdlSize(), std::make_pair(400, 240));
  EXPECT_EQ(g_BackBufferWidth, 400);
  EXPECT_EQ(g_BackBufferHeight, 240);

  b.Call("window_set_position", {50.0, 60.0});
  EXPECT_EQ(b.Call("window_get_x"), 50);
  EXPECT_EQ(b.Call("window_get_y"), 60);
  b.Call("window_set_caption", {std::string("Gr\xC3\xBC" "bble")});
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Gr\xC3\xBC" "bble");
  EXPECT_EQ(b.Text("window_get_caption"), "Gr\xC3\xBC" "bble");
  EXPECT_GT(b.Call("display_get_width"), 0);
  EXPECT_GT(b.Call("display_get_height"), 0);
  EXPECT_EQ(b.Call("display_get_orientation"), 0);
  // The result is a flat list of reals for a 10 x 10 region at the origin; at least eight values
  // must come back.
  const std::vector<double> rects = b.Reals("window_get_visible_rects", {0.0, 0.0, 10.0, 10.0});
  ASSERT_GE(rects.size(), 8u);
  EXPECT_EQ(rects[2], 10);
}

TEST_F(DisplayWindowSdl, FullScreenOnAndOff) {
  h->RunFrames(12);
  b.Call("window_set_fullscreen", {1.0});
  h->RunFrames(2);
  EXPECT_EQ(b.Call("window_get_fullscreen"), 1);
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  b.Call("window_set_fullscreen", {0.0});
  h->RunFrames(2);
  EXPECT_EQ(b.Call("window_get_fullscreen"), 0);
  // The plain SDL_WINDOW_FULLSCREEN bit is part of SDL's desktop fullscreen flag too, so this
  // checks that neither fullscreen mode remains.
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
  // Leaving fullscreen brings back the windowed 320 x 120 size and the matching back buffer width.
  EXPECT_EQ(SdlSize(), std::make_pair(320, 120));
  EXPECT_EQ(g_BackBufferWidth, 320);
}

TEST_F(DisplayWindowSdl, TheGuiLayerHasItsOwnSizeAndOffset) {
  h->RunFrames(12);
  // With the aspect ratio not kept, the GUI layer scales to the window on each axis separately.
  g_KeepAspectRatio = false;
  b.Call("display_set_gui_size", {640.0, 240.0});
  EXPECT_EQ(b.Call("display_get_gui_width"), 640);
  // The pointer is both warped and reported with an explicit motion event for this window's id, so
  // the runner sees the mouse at 100, 60.
  SDL_WarpMouseInWindow(window, 100, 60);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window);
  e.motion.x = 100;
  e.motion.y = 60;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  h->RunFrames(2);
  // The 640 x 240 GUI layer over the 320 x 120 window scales by 2 on each axis: 100 x 2 = 200 and
  // 60 x 2 = 120.
  EXPECT_EQ(b.Call("device_mouse_x_to_gui", {0.0}), 200);
  EXPECT_EQ(b.Call("device_mouse_y_to_gui", {0.0}), 120);
  // With scale 1 and offsets 20 and 10, the mouse maps to 100 - 20 = 80 and 60 - 10 = 50. The GUI
  // width becomes the window's 320.
  b.Call("display_set_gui_maximise", {1.0, 1.0, 20.0, 10.0});
  h->RunFrames(1);
  EXPECT_EQ(b.Call("device_mouse_x_to_gui", {0.0}), 80);
  EXPECT_EQ(b.Call("device_mouse_y_to_gui", {0.0}), 50);
  EXPECT_EQ(b.Call("display_get_gui_width"), 320);
}

// os_get_info names the OpenGL renderer and its maker, with the version
// words read from the driver's version text.
TEST_F(DisplayWindowSdl, TheInfoMapNamesTheOpenGLAdapter) {
  const double map = b.Call("os_get_info");
  ASSERT_GE(map, 0);
  // Reads one string entry of the info map by its key.
  auto text = [&](const char* key) { return b.Text("ds_map_find_value", {map, std::string(key)}); };
  // Asked of the context directly (GL_VENDOR, GL_RENDERER, GL_VERSION).
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  ASSERT_NE(getString, nullptr);
  const char* vendor = reinterpret_cast<const char*>(getString(0x1F00));
  const char* renderer = reinterpret_cast<const char*>(getString(0x1F01));
  const char* version = reinterpret_cast<const char*>(getString(0x1F02));
  ASSERT_TRUE(renderer && vendor && version);
  EXPECT_EQ(text("video_adapter_0_name"), renderer);
  EXPECT_EQ(text("video_adapter_0_device_name"), vendor);
  int major = 0, minor = 0;
  // The driver's version text must begin with major.minor; for example "4.6" gives 4 and 6.
  ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2);
  // The high driver version packs the major number into the upper 16 bits and the minor into the
  // lower: 4 << 16 | 6 = 262150.
  EXPECT_EQ(b.Call("ds_map_find_value", {map, std::string("video_adapter_0_driver_version_high")}),
            double(major << 16 | minor));
  const std::string id = text("video_adapter_0_device_identifier");
  // 38 characters is the braced identifier form of the all-zero value compared next: 36 characters
  // plus two braces.
  EXPECT_EQ(id.size(), 38u);
  EXPECT_NE(id, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(text("video_adapter_0_device_identifier"), id) << "the same adapter, the same identifier";
}

TEST_F(DisplayWindowSdl, TheClipboardKeepsTextBeyondAscii) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC";
  b.Call("clipboard_set_text", {text});
  EXPECT_EQ(b.Call("clipboard_has_text"), 1);
  EXPECT_EQ(b.Text("clipboard_get_text"), text);
  char* direct = SDL_GetClipboardText();
  EXPECT_EQ(std::string(direct ? direct : ""), text);
  SDL_free(direct);
  // Setting the empty text leaves the clipboard counted as having no text, and reading it gives
  // the empty string.
  b.Call("clipboard_set_text", {std::string("")});
  EXPECT_EQ(b.Call("clipboard_has_text"), 0);
  EXPECT_EQ(b.Text("clipboard_get_text"), "");
}

}  // namespace
