// Games drawn through the real OpenGL path into an SDL window: a 320 x 200
// room without views (so it fills the window), the runner booted on it, the
// window grown to the room's size, and the pixels shown read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/device.h"
#include "image_builder/content_model.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "world/runner/display_window.h"
#include "world/runner/main_loop.h"

// A black 320 x 200 room with no views.
inline content::Room WindowDraw_Room(const char* name) {
  content::Room r;
  r.name = name;
  r.width = 320;
  r.height = 200;
  r.colour = 0;
  r.flags = 2;  // no views: the room fills the window
  return r;
}

// One instance of the game's first object at (100, 60), id 100001.
inline void WindowDraw_PlaceOne(content::Room* r) {
  content::RoomInstance i;
  i.x = 100;
  i.y = 60;
  i.object = 0;
  i.id = 100001;
  r->instances.push_back(i);
}

class WindowDrawTest : public ::testing::Test {
 protected:
  // The runner in an SDL window with the image booted (and its compiled
  // code bound when given). Call through ASSERT_NO_FATAL_FAILURE.
  void Boot(const std::vector<uint8_t>& image, const CompiledFunctionEntry* table = nullptr, int32_t count = 0) {
    try {
      h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
    } catch (const std::exception& e) {
      FAIL() << "SDL video could not start: " << e.what();
    }
    if (table) h->BindGame(table, count);
    h->Boot("", image);
    g_Frame.frameLimit = false;
    ASSERT_NE(g_pGpuDevice, nullptr);
  }
  // The game's window takes the room's size within ten frames.
  void SizeWindow() {
    ASSERT_EQ(h->RunFrames(1), 1);
    GR_Window_SetSize(320, 200);
    ASSERT_EQ(h->RunFrames(11), 11);
  }
  // Two more frames, then the window's pixels (its size in w, hgt).
  std::vector<uint32_t> Shown(int* w, int* hgt) {
    h->RunFrames(2);
    std::vector<uint32_t> shown;
    EXPECT_EQ(g_pGpuDevice->GetFrontBufferData(w, hgt, &shown), os::kGpuOk);
    return shown;
  }
  // The window's pixel at a room position, without alpha.
  static uint32_t At(const std::vector<uint32_t>& shown, int w, int hgt, int x, int y) {
    return shown[size_t(y * hgt / 200) * size_t(w) + size_t(x * w / 320)] & 0xFFFFFF;
  }

  std::unique_ptr<RunnerHarness> h;
};
