#include "support/runner_harness.h"

#include "world/game_window.h"
#include "world/runner_globals.h"

#include <gtest/gtest.h>

#include <memory>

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
  EXPECT_EQ(h->RunFrames(5), 1);
  EXPECT_FALSE(g_RunFlag);
  h->EndPass();
  EXPECT_EQ(g_Window.handle, nullptr);
  EXPECT_FALSE(g_Runner.restart);
}

}  // namespace
