// Pixel readback on the OpenGL device (hidden window, Mesa through SDL's
// offscreen driver without a display): the screen, surfaces, writing and
// copying; and the colour operations.
#include "gfx_test_util.h"

#include "core/memory.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/tbitmap.h"
#include "gfx/texture_table.h"
#include "os/window.h"
#include "support/gl_window.h"

#include <algorithm>
#include <vector>

namespace {

// The window and back-buffer size; the colours are device ARGB, the form surface grabs return.
constexpr int kW = 320, kH = 240;
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

using gl_test::SharedWindowSystem;
os::WindowHandle SharedWindow() { return gl_test::SharedWindow(kW, kH); }

class ReadbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipped rather than failed where SDL offers no video driver.
    if (!SharedWindowSystem()) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(SharedWindowSystem());
    ASSERT_NE(SharedWindow(), nullptr);
    // The call gets nullptr, and the assert after init requires the resulting system to be the
    // OpenGL one.
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(SharedWindow(), kW, kH, 0));
    ASSERT_STREQ(g_pGpuSystem->Name(), "opengl");
    // A frame is begun and the back buffer cleared black, so any pixel left undrawn reads as
    // 0xFF000000.
    Start_Frame();
    GR_Draw_Clear(kBlack);
  }
  void TearDown() override {
    // The device exists only if SetUp got past GR_D3D_Init, so a skipped or failed setup ends no
    // frame.
    if (g_pGpuDevice) {
      End_Frame(false);
      GR_D3D_Shutdown();
    }
    os::SetWindowSystem(nullptr);
  }
  // A surface cleared green with a red square at (4, 4) - (8, 8).
  int32_t PaintedSurface() {
    // The green clear and red square land in the surface only; resetting the target sends drawing
    // back to the back buffer.
    const int32_t s = GR_Surface_Create(32, 16, -1);
    EXPECT_TRUE(GR_Surface_SetTarget(0, s));
    GR_Draw_Clear(kGreen);
    DrawQuad(4, 4, 8, 8, kRed);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    return s;
  }
};

TEST_F(ReadbackTest, GetPixelAnswersTheScriptColourWithItsAlpha) {
  DrawQuad(10, 10, 20, 20, 0xFF112233);
  // DrawQuad takes device ARGB with red in 0x11, and GetPixel answers in script order, 0x332211,
  // keeping the alpha byte.
  EXPECT_EQ(GR_Screen_GetPixel(15, 15), 0xFF332211u);
  EXPECT_EQ(GR_Screen_GetPixel(5, 5), 0xFF000000u);
  // x equal to the width is one past the last column.
  EXPECT_EQ(GR_Screen_GetPixel(kW, 5), 0u) << "outside the back buffer";
}

TEST_F(ReadbackTest, WhileASurfaceIsTheTargetTheScreenIsTheSurface) {
  const int32_t s = GR_Surface_Create(16, 16, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  GR_Draw_Clear(kRed);
  // The red clear reads back as script red 0x0000FF, taken from the surface and not from the black
  // back buffer.
  EXPECT_EQ(GR_Screen_GetPixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(GR_Screen_GetPixel(20, 3), 0u) << "bounded by the surface";
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(GR_Screen_GetPixel(3, 3), 0xFF000000u);
  GR_Surface_Free(s, false);
}

TEST_F(ReadbackTest, SurfaceGrabsClipToTheSurfaceAndZeroTheRest) {
  const int32_t s = PaintedSurface();
  NativeTexture* t = GR_Surface_GetNative(s);
  // The grab returns w x h words in row order, indexed y * 32 + x, and the caller frees them
  // through MemoryManager; (5,5) lies inside the red square.
  uint32_t* px = Surface_GrabPixels(t, 0, 0, 32, 16);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[5 * 32 + 5], kRed);
  EXPECT_EQ(px[0], kGreen);
  EXPECT_EQ(px[15 * 32 + 31], kGreen);
  MemoryManager::Free(px);
  // A rectangle running past the right edge keeps its asked size.
  px = Surface_GrabPixels(t, 28, 0, 8, 2);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[3], kGreen);
  // Columns 28..31 fill indexes 0..3; index 4 would be x 32, past the surface, so it comes back
  // zero.
  EXPECT_EQ(px[4], 0u);
  MemoryManager::Free(px);
  // A start at x 32, equal to the width, or a zero width gives no buffer at all.
  EXPECT_EQ(Surface_GrabPixels(t, 32, 0, 4, 4), nullptr);
  EXPECT_EQ(Surface_GrabPixels(t, 0, 0, 0, 4), nullptr);
  GR_Surface_Free(s, false);
}

TEST_F(ReadbackTest, AGrabStartingLeftOfTheSurfaceLeavesTransparentColumns) {
  const int32_t s = PaintedSurface();
  // Starting at x -2 puts two empty columns before surface x 0, so the 8-wide row covers x -2..5.
  TBitmap* b = GR_Surface_GrabToBitmap(s, -2, 4, 8, 2);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetWidth(), 8);
  uint8_t* row = nullptr;
  int32_t stride = 0;
  b->Lock(0, &row, &stride);
  ASSERT_NE(row, nullptr);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(row);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], kGreen);   // surface x 0
  EXPECT_EQ(words[6], kRed);     // surface x 4
  delete b;
  // The bitmap was the caller's to delete; an id that names no surface, such as 99, gives nullptr.
  EXPECT_EQ(GR_Surface_GrabToBitmap(99, 0, 0, 4, 4), nullptr);
  GR_Surface_Free(s, false);
}

TEST_F(ReadbackTest, PutPixelsWritesOnlyTheirRectangle) {
  const int32_t s = PaintedSurface();
  NativeTexture* t = GR_Surface_GetNative(s);
  const std::vector<uint32_t> blue(4, 0xFF0000FF);
  // A 2 x 2 block at x 30..31, y 14..15, the surface's bottom-right corner.
  Surface_PutPixels(blue.data(), t, 30, 14, 2, 2);
  uint32_t* px = Surface_GrabPixels(t, 0, 0, 32, 16);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[15 * 32 + 31], 0xFF0000FFu);
  // Row 13 lies just above the block and must stay green.
  EXPECT_EQ(px[13 * 32 + 31], kGreen);
  EXPECT_EQ(px[5 * 32 + 5], kRed);
  MemoryManager::Free(px);
  GR_Surface_Free(s, false);
}

TEST_F(ReadbackTest, CopyWithANegativeDestinationCopiesTheOverlapOnly) {
  const int32_t source = PaintedSurface();
  const int32_t dest = GR_Surface_Create(8, 8, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, dest));
  // Cleared black so the pixels the copy does not reach are known.
  GR_Draw_Clear(kBlack);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  // Source (0..8, 0..8) to destination x -3: source columns 3..7 land at 0..4.
  Surface_CopyPart(GR_Surface_GetNative(dest), -3, 0, GR_Surface_GetNative(source), 0, 0, 8, 8);
  uint32_t* px = Surface_GrabPixels(GR_Surface_GetNative(dest), 0, 0, 8, 8);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[5 * 8 + 0], kGreen);  // source (3, 5)
  EXPECT_EQ(px[5 * 8 + 1], kRed);    // source (4, 5)
  EXPECT_EQ(px[5 * 8 + 4], kRed);    // source (7, 5)
  EXPECT_EQ(px[5 * 8 + 5], kBlack);  // nothing copied past the source width
  MemoryManager::Free(px);
  GR_Surface_Free(source, false);
  GR_Surface_Free(dest, false);
}

// Copies between surfaces land exactly as the pixels read from the source
// say, translucent ones included, wherever the part is cut by either edge;
// a surface copied onto itself moves its pixels all the same.
TEST_F(ReadbackTest, CopiedPartsMatchTheSourcesPixelsExactly) {
  constexpr int kSide = 16;
  const int32_t source = GR_Surface_Create(kSide, kSide, -1);
  std::vector<uint32_t> pattern(size_t(kSide) * kSide);
  // Each pixel is derived from its index, and every third one (k % 3 == 0) has alpha 0x40, so
  // blending in place of a plain copy would show.
  for (size_t k = 0; k < pattern.size(); ++k) pattern[k] = uint32_t(k * 0x01030507u) | (k % 3 ? 0xFF000000u : 0x40000000u);
  Surface_PutPixels(pattern.data(), GR_Surface_GetNative(source), 0, 0, kSide, kSide);
  // Cases: a part inside both surfaces, the whole surface, a negative destination x, a negative
  // destination y whose part runs off the bottom-right, a negative source start, and a copy onto
  // the source shifted 4 right.
  struct Case {
    int x, y, sx, sy, w, h;
    bool self;  // onto the source itself
  } cases[] = {
      {2, 3, 4, 5, 6, 7, false}, {0, 0, 0, 0, kSide, kSide, false}, {-3, 10, 0, 0, 8, 8, false},
      {12, -2, 1, 1, 9, 9, false}, {5, 5, -4, -1, 8, 8, false}, {4, 0, 0, 0, 8, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " from " << c.sx << "," << c.sy);
    // The source is rewritten on every pass because the self case overwrites it.
    Surface_PutPixels(pattern.data(), GR_Surface_GetNative(source), 0, 0, kSide, kSide);
    const int32_t dest = c.self ? source : GR_Surface_Create(kSide, kSide, -1);
    // For the self copy the expected image comes from the unchanged pattern, so an overlapping
    // copy must act as if every source pixel were read before any write.
    std::vector<uint32_t> want = pattern;
    if (!c.self) {
      // Destinations start as translucent grey so that untouched pixels are checked too.
      std::vector<uint32_t> grey(pattern.size(), 0x80404040u);
      Surface_PutPixels(grey.data(), GR_Surface_GetNative(dest), 0, 0, kSide, kSide);
      want = grey;
    }
    // Reference copy: a pixel moves only when both its source and destination coordinates lie
    // inside the 16 x 16 surfaces; otherwise the grey or original value stays.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int fx = c.sx + x, fy = c.sy + y, tx = c.x + x, ty = c.y + y;
        if (fx < 0 || fy < 0 || fx >= kSide || fy >= kSide || tx < 0 || ty < 0 || tx >= kSide || ty >= kSide) continue;
        want[size_t(ty) * kSide + tx] = pattern[size_t(fy) * kSide + fx];
      }
    Surface_CopyPart(GR_Surface_GetNative(dest), c.x, c.y, GR_Surface_GetNative(source), c.sx, c.sy, c.w, c.h);
    uint32_t* px = Surface_GrabPixels(GR_Surface_GetNative(dest), 0, 0, kSide, kSide);
    ASSERT_NE(px, nullptr);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), px));
    MemoryManager::Free(px);
    if (!c.self) GR_Surface_Free(dest, false);
  }
  GR_Surface_Free(source, false);
}

TEST_F(ReadbackTest, ASurfaceDrawsItsContent) {
  const int32_t s = PaintedSurface();
  // Stretching 32 x 16 to 64 x 32 doubles each texel: screen (101,101) comes from surface (0,0),
  // which is green, and (111,111) from (5,5), inside the red square.
  GR_Surface_DrawStretched(s, 100, 100, 64, 32, 0xFFFFFF, 1);
  EXPECT_EQ(GR_Screen_GetPixel(101, 101), 0xFF00FF00u);
  EXPECT_EQ(GR_Screen_GetPixel(111, 111), 0xFF0000FFu);  // the red square, doubled
  // Just outside the drawn area the black clear remains.
  EXPECT_EQ(GR_Screen_GetPixel(99, 99), 0xFF000000u);
  GR_Surface_Free(s, false);
}

TEST(ColourOperations, TableOfCases) {
  const uint8_t white[3] = {0, 0, 255};
  // HSV components are bytes 0..255: value 255 with zero saturation gives white, and saturation
  // 255 at hue 0 gives script red 0x0000FF.
  EXPECT_EQ(Colour_FromHSV(white), 0xFFFFFFu);
  const uint8_t red[3] = {0, 255, 255};
  EXPECT_EQ(Colour_FromHSV(red), 0x0000FFu);
  uint8_t hsv[3];
  Colour_GetHSV(0x00FF00, hsv);
  // Green's hue is a third of the 0..255 circle, 85.
  EXPECT_EQ(hsv[0], 85);
  EXPECT_EQ(hsv[1], 255);
  EXPECT_EQ(hsv[2], 255);
  Colour_GetHSV(0x808080, hsv);
  EXPECT_EQ(hsv[0], 0);
  EXPECT_EQ(hsv[1], 0);
  EXPECT_EQ(hsv[2], 128);
  // Lerp turns 127.5 into 0x80 and LerpRGB at 0.25 turns 63.75 into 0x40, while AlphaToByte below
  // turns 127.5 into 127.
  EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
  EXPECT_EQ(Colour_Lerp(0x0000FF, 0xFF0000, 0.0f), 0x0000FFu);
  EXPECT_EQ(Colour_LerpRGB(0x000000, 0xFFFFFF, 0.25f), 0x404040u);
  EXPECT_EQ(Colour_AlphaToByte(2.0f), 255);
  EXPECT_EQ(Colour_AlphaToByte(-1.0f), 0);
  EXPECT_EQ(Colour_AlphaToByte(0.5f), 127);
  // Only the top byte is replaced; the low three bytes pass through.
  EXPECT_EQ(Colour_SetAlpha(0x12345678, 0x9A), 0x9A345678u);
  uint8_t t[3];
  RGBTriple_SetReversed(t, 1, 2, 3);
  // The triple comes back as 0x030201, with the first argument in the low byte.
  EXPECT_EQ(RGBTriple_ToInt(t), (3 * 256 + 2) * 256 + 1);
}

}  // namespace
