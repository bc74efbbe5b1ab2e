// The sprite fixture drawn on the OpenGL device (a hidden window; Mesa's
// software renderer without a display): packed, trimmed frames come back
// texel for texel at integer positions.
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "os/gpu_device.h"
#include "os/window.h"
#include "texture_packer/texture_packer.h"
#include "world/game_data.h"
#include "support/gl_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Backbuffer size; kBlack keeps its alpha in the top byte, the convention the texel checks below
// also use.
constexpr int kW = 160, kH = 120;
constexpr uint32_t kBlack = 0xFF000000;

using gl_test::SharedWindowSystem;
// The window is shared across tests and made at this size.
os::WindowHandle SharedWindow() { return gl_test::SharedWindow(kW, kH); }

class SpriteBuildPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without an SDL video driver there is no window to draw into, so the test is skipped rather
    // than failed.
    if (!SharedWindowSystem()) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(SharedWindowSystem());
    ASSERT_NE(SharedWindow(), nullptr);
    GR_D3D_UseSystem(nullptr);
    // The device is set up on the shared window before the image is loaded; FormPrescan has to
    // succeed before FormProcessChunks runs.
    ASSERT_TRUE(GR_D3D_Init(SharedWindow(), kW, kH, 0));
    std::ifstream in(GG_FIXTURE_DIR "/sprites.dat", std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_TRUE(FormPrescan(image_.data(), image_.size())) << g_GameData.fault;
    ASSERT_TRUE(FormProcessChunks(image_.data(), image_.size())) << g_GameData.fault;
    // Opens a frame cleared to opaque black, with texture interpolation off so each texel lands
    // unfiltered, at full alpha.
    Start_Frame();
    GR_Draw_Clear(kBlack);
    GR_SetTextureInterpolation(false);
    GR_Draw_SetAlpha(1.0f);
  }
  void TearDown() override {
    FreeGameData();
    // SetUp may have skipped or stopped before a device existed, so the frame is ended and the
    // device shut down only when there is one.
    if (g_pGpuDevice) {
      End_Frame(false);
      GR_D3D_Shutdown();
    }
    os::SetWindowSystem(nullptr);
  }
  std::vector<uint32_t> Read() {
    // Batched quads reach the device only on a flush, so it comes before ReadPixels.
    GraphicsFlush();
    std::vector<uint32_t> px(size_t(kW) * size_t(kH));
    EXPECT_EQ(g_pGpuDevice->ReadPixels(nullptr, 0, 0, kW, kH, px.data()), os::kGpuOk);
    return px;
  }
  // The frame's source PNG, the reference for what should appear on screen.
  static texture_packer::Image Frame(const char* file) {
    texture_packer::Image image;
    std::string fault;
    EXPECT_TRUE(texture_packer::LoadPng(std::string(GG_FIXTURE_SOURCE_DIR "/sprites/") + file, &image, &fault))
        << fault;
    return image;
  }
  std::vector<uint8_t> image_;
};

TEST_F(SpriteBuildPixels, PackedFramesDrawTexelForTexelAtIntegerPositions) {
  struct Case {
    const char* sprite;
    int frame;
    const char* file;
    int x, y;        // where the sprite is drawn
    int ox, oy;      // its origin
  } cases[] = {
      {"spr_hero", 1, "hero1.png", 20, 30, 4, 9},
      {"spr_coin", 2, "coin2.png", 60, 40, 3, 3},
      {"spr_coin", 0, "coin0.png", 90, 40, 3, 3},
      {"spr_block", 0, "block.png", 120, 70, 0, 0},
  };
  // Expected picture: each opaque texel goes to draw position minus origin plus its place in the
  // frame, e.g. hero frame 1 at (20, 30) with origin (4, 9) puts texel (0, 0) on pixel (16, 21);
  // clear texels leave the black.
  std::vector<uint32_t> want(size_t(kW) * size_t(kH), kBlack);
  for (const Case& c : cases) {
    CSprite* s = Sprite_Data(Sprite_Find(c.sprite));
    ASSERT_NE(s, nullptr) << c.sprite;
    s->Draw(c.frame, float(c.x), float(c.y));
    const texture_packer::Image f = Frame(c.file);
    for (int fy = 0; fy < f.height; ++fy)
      for (int fx = 0; fx < f.width; ++fx) {
        const uint32_t texel = f.pixels[size_t(fy) * size_t(f.width) + size_t(fx)];
        // Only fully opaque or fully clear texels are allowed, so blending can never give a value
        // between texel and background.
        ASSERT_TRUE(texel >> 24 == 0 || texel >> 24 == 0xFF) << "the fixture frames are opaque or clear";
        if (texel >> 24) want[size_t(c.y - c.oy + fy) * kW + size_t(c.x - c.ox + fx)] = texel;
      }
  }
  const std::vector<uint32_t> px = Read();
  int bad = 0;
  // The read pixel's alpha is ignored by forcing it to 0xFF; every mismatch is counted but only
  // the first five are reported.
  for (size_t i = 0; i < px.size(); ++i)
    if ((px[i] | 0xFF000000u) != want[i] && bad++ < 5)
      ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << ": " << std::hex << px[i] << " not " << want[i];
  EXPECT_EQ(bad, 0);
}

TEST_F(SpriteBuildPixels, ASpriteHalfWayBetweenPixelsStartsAtTheLowerOne) {
  // Drawn at x.5 the 4x4 block covers the same pixels as at x: with pixel
  // centres on integers and the half-pixel shift its left and top edges fall
  // on the centres of pixels 40 and 20, which they include.
  struct Case {
    float x, y;
    int left, top;
  } cases[] = {{40, 20, 40, 20}, {40.5f, 20.5f, 40, 20}, {40.75f, 20.25f, 41, 20}, {40.25f, 20.75f, 40, 21}};
  CSprite* block = Sprite_Data(Sprite_Find("spr_block"));
  ASSERT_NE(block, nullptr);
  for (const Case& c : cases) {
    // Cleared per case so the previous block does not remain in the read.
    GR_Draw_Clear(kBlack);
    block->Draw(0, c.x, c.y);
    const std::vector<uint32_t> px = Read();
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool in = x >= c.left && x < c.left + 4 && y >= c.top && y < c.top + 4;
        if ((px[size_t(y) * kW + size_t(x)] != kBlack) != in) ++bad;
      }
    EXPECT_EQ(bad, 0) << "drawn at " << c.x << "," << c.y;
  }
}

}  // namespace
