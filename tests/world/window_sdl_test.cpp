/*
 * Drives the runner through a real SDL window. The first test runs frames, posts a close message
 * and checks that the loop stops and the window handle is cleared. The other test pushes key and
 * text events into SDL's own queue with PushKey and PushText. After the next frame it checks the
 * keyboard state and string that the built-ins read. Each test builds the harness inside try, so a
 * failed SDL start becomes a test failure, and ends with EndPass.
 */
#include "support/runner_harness.h"

#include "builtins/builtins.h"
#include "input/io.h"
#include "world/runner/game_window.h"
#include "world/runner/runner_globals.h"

#include <gtest/gtest.h>

#include <memory>

#include <SDL.h>

// The system's video drivers are unloaded at exit holding allocations that
// LeakSanitizer can no longer attribute to any library.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

TEST(GameWindowSdl, RunsFramesInARealWindowAndClosesCleanly) {
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::Sdl);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  h->Boot("");
  ASSERT_NE(g_Window.handle, nullptr);
  EXPECT_NE(os::Windows().NativeWindow(g_Window.handle), nullptr);
  EXPECT_EQ(h->RunFrames(5), 5);
  h->Post(os::WM_CLOSE);
  // The close is handled within the first of these frames, which ends the run, so only 1 of the 5
  // frames runs.
  EXPECT_EQ(h->RunFrames(5), 1);
  EXPECT_FALSE(g_RunFlag);
  h->EndPass();
  EXPECT_EQ(g_Window.handle, nullptr);
  EXPECT_FALSE(g_Runner.restart);
}

// Events as the desktop would deliver them, through SDL's own queue.
void PushKey(SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  // The key code is derived from the scancode under the current layout, so the event carries both
  // fields.
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // SDL_strlcpy cuts the text to the event's fixed buffer and always ends it with a terminator.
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
  // The second character takes two UTF-8 bytes, so the backspace must remove both bytes for the
  // string to read "a".
  PushText("a\xC3\xA9");
  PushKey(SDL_SCANCODE_BACKSPACE, true);
  h->RunFrames(1);
  EXPECT_TRUE(Keyboard_Check('A'));
  EXPECT_TRUE(Keyboard_CheckPressed('A'));
  // A single right-Ctrl press is seen under two codes, 17 and 163.
  EXPECT_TRUE(Keyboard_Check(17));
  EXPECT_TRUE(Keyboard_Check(163));
  EXPECT_STREQ(IO_GetKeyboardString(), "a");  // the backspace took the last character
  PushKey(SDL_SCANCODE_A, false);
  h->RunFrames(1);
  EXPECT_FALSE(Keyboard_Check('A'));
  EXPECT_TRUE(Keyboard_CheckReleased('A'));
  h->EndPass();
}

}  // namespace
