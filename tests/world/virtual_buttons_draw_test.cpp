// The visible virtual buttons drawn over the finished frame through the real
// OpenGL path: white rectangles where the GUI layer places them, hidden
// ones not drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/device.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "support/builtin_call.h"
#include "support/runner_harness.h"
#include "world/runner/display_window.h"
#include "world/runner/main_loop.h"

namespace {

// Builds a one-room image whose 320 x 200 room has colour 0, which gives the 0 pixels that the
// probes outside the buttons expect.
std::vector<uint8_t> Image() {
  content::Game g;
  g.header.gameName = "VirtualButtons";
  g.header.lastInstanceId = 100010;
  content::Room r;
  r.name = "rm_buttons";
  r.width = 320;
  r.height = 200;
  r.colour = 0;
  r.flags = 2;  // no views: the room fills the window
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

TEST(VirtualButtonsDrawn, ShownButtonsAreWhiteRectanglesAndHiddenOnesAreNot) {
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::Sdl);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  h->Boot("", Image());
  g_Frame.frameLimit = false;
  ASSERT_NE(g_pGpuDevice, nullptr);
  // After the first frame the window is set to the room's size, and more frames run, so the front
  // buffer is 320 x 200 and pixel and room coordinates coincide.
  ASSERT_EQ(h->RunFrames(1), 1);
  GR_Window_SetSize(320, 200);
  ASSERT_EQ(h->RunFrames(11), 11);

  BuiltinCaller call;
  // The shown button spans x 20..59 and y 30..49. (21, 31) and (58, 48) lie just inside it, and
  // (61, 40) and (40, 51) lie just outside. The hidden one spans 200..229 by 100..129, and (215,
  // 115) is its middle.
  const double shown = call.Call("virtual_key_add", {20.0, 30.0, 40.0, 20.0, 37.0});
  const double hidden = call.Call("virtual_key_add", {200.0, 100.0, 30.0, 30.0, 39.0});
  ASSERT_EQ(shown, 1);
  ASSERT_EQ(hidden, 2);
  // Only the first button is shown, so the second stays hidden as it was added.
  call.Call("virtual_key_show", {shown});
  h->RunFrames(2);
  int w = 0, hh = 0;
  std::vector<uint32_t> pixels;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hh, &pixels), os::kGpuOk);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(hh, 200);
  // Pixels are read row-major, and the top byte is masked off so that only the colour is compared.
  auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(at(21, 31), 0xFFFFFFu);
  EXPECT_EQ(at(58, 48), 0xFFFFFFu);
  EXPECT_EQ(at(61, 40), 0u) << "right of the button";
  EXPECT_EQ(at(40, 51), 0u) << "below it";
  EXPECT_EQ(at(215, 115), 0u) << "the hidden button";
  h->EndPass();
}

}  // namespace
