// The visible virtual buttons drawn over the finished frame through the real
// OpenGL path: white rectangles where the GUI layer places them, hidden
// ones not drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/builtin_call.h"
#include "support/window_draw.h"

namespace {

// Builds a content image with one room and nothing else in it, so any white pixel on the frame can
// only come from a button.
std::vector<uint8_t> Image() {
  content::Game g;
  g.header.gameName = "VirtualButtons";
  g.header.lastInstanceId = 100010;
  g.rooms.push_back(WindowDraw_Room("rm_buttons"));
  return ContentImage_Build(g);
}

class VirtualButtonsDrawn : public WindowDrawTest {};

TEST_F(VirtualButtonsDrawn, ShownButtonsAreWhiteRectanglesAndHiddenOnesAreNot) {
  ASSERT_NO_FATAL_FAILURE(Boot(Image()));
  ASSERT_NO_FATAL_FAILURE(SizeWindow());

  BuiltinCaller call;
  // The first four arguments place a rectangle by x, y, width and height. The shown button covers
  // x 20 to 60 and y 30 to 50, and the hidden one covers x 200 to 230 and y 100 to 130. The probes
  // below sit just inside or just outside these edges.
  const double shown = call.Call("virtual_key_add", {20.0, 30.0, 40.0, 20.0, 37.0});
  const double hidden = call.Call("virtual_key_add", {200.0, 100.0, 30.0, 30.0, 39.0});
  ASSERT_EQ(shown, 1);
  ASSERT_EQ(hidden, 2);
  call.Call("virtual_key_show", {shown});
  h->RunFrames(2);
  int w = 0, hh = 0;
  std::vector<uint32_t> pixels;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hh, &pixels), os::kGpuOk);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(hh, 200);
  // Masks off the top byte so that only the colour is compared.
  auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(at(21, 31), 0xFFFFFFu);
  EXPECT_EQ(at(58, 48), 0xFFFFFFu);
  EXPECT_EQ(at(61, 40), 0u) << "right of the button";
  EXPECT_EQ(at(40, 51), 0u) << "below it";
  EXPECT_EQ(at(215, 115), 0u) << "the hidden button";
  h->EndPass();
}

}  // namespace
