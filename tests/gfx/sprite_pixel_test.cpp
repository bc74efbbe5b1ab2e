// Pixel tests of sprites, textured quads and primitives on the OpenGL
// device (a hidden window; Mesa's software renderer without a display).
#include "gfx_test_util.h"

#include "core/error_capture.h"
#include "gfx/bitmap32.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/tbitmap.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "os/window.h"
#include "sprite_image.h"
#include "support/gl_window.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Screen size. Read, At and Mismatches all index px rows by kW.
constexpr int kW = 320, kH = 240;
// Colours are 0xAARRGGBB words, the form in which At compares read-back pixels.
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

using gl_test::SharedWindowSystem;
os::WindowHandle SharedWindow() { return gl_test::SharedWindow(kW, kH); }

// A frame of 8x6 whose texels all differ, trimmed by a transparent border:
// opaque inside (2, 1) .. (5, 4).
texture_packer::Image PatternFrame() {
  texture_packer::Image img = SolidImage(8, 6, 0);
  for (int y = 1; y <= 4; ++y)
    for (int x = 2; x <= 5; ++x) img.pixels[size_t(y) * 8 + size_t(x)] = 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 0x30;
  return img;
}

class SpritePixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = SharedWindowSystem();
    // Without a video driver the test is skipped. TearDown then finds no device and shuts nothing
    // down.
    if (!ws_) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(ws_);
    ASSERT_NE(SharedWindow(), nullptr);
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(SharedWindow(), kW, kH, 0));
    Start_Frame();
    GR_Draw_Clear(kBlack);
    // Point sampling keeps scaled texels as exact blocks, and white at full alpha draws texels
    // unchanged.
    GR_SetTextureInterpolation(false);
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetColour(0xFFFFFF);

    texture_packer::SpriteSettings pattern;
    pattern.name = "spr_pattern";
    pattern.frames = {PatternFrame()};
    // With origin (3, 2), drawing at (100, 50) puts the frame's top-left at (97, 48).
    pattern.xOrigin = 3;
    pattern.yOrigin = 2;
    pattern.transparent = true;
    texture_packer::SpriteSettings halves;
    halves.name = "spr_halves";
    texture_packer::Image h = SolidImage(4, 2, kRed);
    for (int y = 0; y < 2; ++y)
      for (int x = 2; x < 4; ++x) h.pixels[size_t(y) * 4 + size_t(x)] = kGreen;
    halves.frames = {h};
    // Both sprites are packed onto 64x64 pages and loaded with their textures, so a device must
    // exist first.
    ASSERT_TRUE(BuildSpriteImage({pattern, halves}, 64, &image_));
    std::string fault;
    ASSERT_TRUE(LoadSpriteImage(&image_, true, &fault)) << fault;
    pattern_ = Sprite_Data(Sprite_Find("spr_pattern"));
    halves_ = Sprite_Data(Sprite_Find("spr_halves"));
    ASSERT_NE(pattern_, nullptr);
    ASSERT_NE(halves_, nullptr);
  }
  void TearDown() override {
    // The sprite table and texture handles are reset before the device goes away, so the next test
    // starts empty.
    Sprite_Init();
    TexturePage_ClearHandles();
    if (g_pGpuDevice) {
      End_Frame(false);
      GR_D3D_Shutdown();
    }
    os::SetWindowSystem(nullptr);
  }
  std::vector<uint32_t> Read() {
    // Draws are batched, so the batch is flushed first; otherwise the last draws would be missing
    // from the read-back.
    GraphicsFlush();
    std::vector<uint32_t> px(size_t(kW) * size_t(kH));
    EXPECT_EQ(g_pGpuDevice->ReadPixels(nullptr, 0, 0, kW, kH, px.data()), os::kGpuOk);
    return px;
  }
  // Alpha is forced to 0xFF, so comparisons ignore whatever alpha the device reads back.
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] | 0xFF000000u; }
  // Pixels inside [x1, x2) x [y1, y2) must be inside, all others outside.
  static int Mismatches(const std::vector<uint32_t>& px, int x1, int y1, int x2, int y2, uint32_t inside) {
    // With an empty rectangle such as (0, 0, 0, 0), the result is the number of pixels that are
    // not black, which checks that nothing was drawn.
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        bool in = x >= x1 && x < x2 && y >= y1 && y < y2;
        if (At(px, x, y) != (in ? inside : kBlack)) ++bad;
      }
    return bad;
  }
  // Pixels that differ from the 8 x 6 pattern frame drawn unscaled with its
  // origin at (100, 50): its opaque texels exactly, black all around.
  int PatternMismatches(const texture_packer::Image& frame) {
    std::vector<uint32_t> px = Read();
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The frame's top-left is the draw point minus the origin: (100 - 3, 50 - 2). Transparent
        // texels must stay black.
        const int fx = x - 97, fy = y - 48;
        uint32_t want = kBlack;
        if (fx >= 0 && fx < 8 && fy >= 0 && fy < 6 && (frame.pixels[size_t(fy) * 8 + size_t(fx)] >> 24))
          want = frame.pixels[size_t(fy) * 8 + size_t(fx)];
        if (At(px, x, y) != want) ++bad;
      }
    return bad;
  }

  os::IWindowSystem* ws_ = nullptr;
  SpriteImage image_;
  CSprite* pattern_ = nullptr;
  CSprite* halves_ = nullptr;
};

TEST_F(SpritePixelTest, UnscaledPointSampledSpriteIsTexelExact) {
  const texture_packer::Image frame = PatternFrame();
  pattern_->Draw(0, 100, 50);
  EXPECT_EQ(PatternMismatches(frame), 0);
}

TEST_F(SpritePixelTest, ScaledTrimmedFrameKeepsItsOffset) {
  pattern_->DrawExt(0, 100, 50, 2, 2, 0, 0xFFFFFF, 1);
  std::vector<uint32_t> px = Read();
  // Opaque texels (2..5, 1..4) relative to origin (3, 2), doubled.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // At scale 2 the frame starts at 100 - 3*2 = 94, and opaque texels 2..5 cover 94 + 4 = 98 up
      // to 94 + 12 = 106. Rows work the same way: 46 + 2 = 48 up to 46 + 10 = 56.
      const bool in = x >= 100 - 2 && x < 100 + 6 && y >= 50 - 2 && y < 50 + 6;
      ASSERT_EQ(At(px, x, y) != kBlack, in) << x << "," << y;
    }
  EXPECT_EQ(At(px, 98, 48), 0xFF503230u) << "texel (2, 1) covers 2x2 pixels";
  // (99, 49) lies in the same 2x2 block as (98, 48).
  EXPECT_EQ(At(px, 99, 49), 0xFF503230u);
}

TEST_F(SpritePixelTest, RotatedSpriteTurnsCounterClockwise) {
  // 90 degrees about (150, 150): the frame's x axis points up the screen,
  // so the red left half lies below the green right half.
  halves_->DrawExt(0, 150, 150, 1, 1, 90, 0xFFFFFF, 1);
  std::vector<uint32_t> px = Read();
  int bad = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t want = kBlack;
      // Frame row y maps to screen x = 150 + y, and frame column x maps to screen y = 149 - x. Red
      // columns 0..1 fall on rows 148..149, and green columns 2..3 fall on rows 146..147.
      if (x >= 150 && x < 152 && y >= 148 && y < 150) want = kRed;
      if (x >= 150 && x < 152 && y >= 146 && y < 148) want = kGreen;
      if (At(px, x, y) != want) ++bad;
    }
  EXPECT_EQ(bad, 0);
}

TEST_F(SpritePixelTest, PartOfATrimmedFrameIsClippedToTheStoredImage) {
  // The part (0, 0, 4, 3) starts in the trimmed border: only texels (2..3, 1..2) show.
  pattern_->DrawPart(0, 0, 0, 4, 3, 200, 100, 1, 1, 0xFFFFFF, 1);
  std::vector<uint32_t> px = Read();
  int lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (At(px, x, y) != kBlack) {
        ++lit;
        EXPECT_TRUE(x >= 202 && x < 204 && y >= 101 && y < 103) << x << "," << y;
      }
  EXPECT_EQ(lit, 4);
  EXPECT_EQ(At(px, 202, 101), 0xFF503230u);
  GR_Draw_Clear(kBlack);
  // The part (0, 0, 2, 1) ends where the opaque texels begin. The call still reports success and
  // lights no pixel.
  EXPECT_TRUE(TexturePage_DrawPart(pattern_->pageEntries[0], 0, 0, 2, 1, 200, 100, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(Mismatches(Read(), 0, 0, 0, 0, kWhite), 0) << "a part wholly in the border draws nothing";
}

TEST_F(SpritePixelTest, TiledSpriteRepeatsOverTheView) {
  halves_->DrawTiled(0, 1, 0, 1, 1, true, true, 0, 0, kW, kH, 0xFFFFFF, 1);
  std::vector<uint32_t> px = Read();
  int bad = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (At(px, x, y) != (((x - 1) & 3) < 2 ? kRed : kGreen)) ++bad;
  EXPECT_EQ(bad, 0) << "4x2 tiles from x = 1, every pixel covered";
}

TEST_F(SpritePixelTest, GeneralQuadTakesACornerColourEach) {
  // The 4x2 part at scale 10 from (40, 40) covers 40x20 pixels, up to (80, 60).
  halves_->DrawGeneral(0, 0, 0, 4, 2, 40, 40, 10, 10, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
  std::vector<uint32_t> px = Read();
  // Inside is 0, and At never returns 0 because it forces alpha, so every one of the 800 inside
  // pixels counts. The total is exactly 800 only when no outside pixel is lit.
  EXPECT_EQ(Mismatches(px, 40, 40, 80, 60, 0), (40 * 20)) << "every pixel of the 40x20 quad is lit, none outside";
  EXPECT_EQ(At(px, 41, 41), kRed);
  EXPECT_EQ(At(px, 78, 58), kGreen);
}

TEST_F(SpritePixelTest, StretchedAndFourCornerSpritesFillTheirTargets) {
  // Stretching to 40x10 makes each texel column 10 pixels wide: red at x 40..59, green at x
  // 60..79.
  halves_->DrawStretched(0, 40, 40, 40, 10, 0xFFFFFF, 1);
  std::vector<uint32_t> px = Read();
  int bad = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t want = kBlack;
      if (y >= 40 && y < 50 && x >= 40 && x < 60) want = kRed;
      if (y >= 40 && y < 50 && x >= 60 && x < 80) want = kGreen;
      if (At(px, x, y) != want) ++bad;
    }
  EXPECT_EQ(bad, 0);
  GR_Draw_Clear(kBlack);
  // Corners given top-left, top-right, bottom-right, bottom-left: mirrored left to right.
  halves_->DrawPos(0, 180, 100, 100, 100, 100, 120, 180, 120, 0xFFFFFF, 1);
  px = Read();
  // The quad spans x 100..179. Texture column 0 sits at the left-hand corners given as x = 180, so
  // red lies near 180 and green near 100.
  EXPECT_EQ(At(px, 170, 110), kRed);
  EXPECT_EQ(At(px, 110, 110), kGreen);
  EXPECT_EQ(At(px, 99, 110), kBlack);
  EXPECT_EQ(At(px, 180, 110), kBlack);
}

TEST_F(SpritePixelTest, FilledRectangleFromZeroToTenCoversZeroToEleven) {
  // Both corners are inclusive, so 0..10 covers 11 pixels each way.
  GR_Draw_Rectangle(0, 0, 10, 10, 0);
  EXPECT_EQ(Mismatches(Read(), 0, 0, 11, 11, kWhite), 0);
}

TEST_F(SpritePixelTest, OutlineRectangleLightsItsEdgesAndCorners) {
  GR_Draw_Rectangle(20, 20, 30, 25, 1);
  std::vector<uint32_t> px = Read();
  // With the primitive offset the edges lie on rows 20 and 25, columns 20 and 30.
  int bad = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The edges include both corner columns and rows: x 20..30 on rows 20 and 25, and y 20..25
      // on columns 20 and 30.
      const bool edge = ((y == 20 || y == 25) && x >= 20 && x <= 30) || ((x == 20 || x == 30) && y >= 20 && y <= 25);
      if (At(px, x, y) != (edge ? kWhite : kBlack)) ++bad;
    }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(At(px, 25, 23), kBlack) << "inside stays clear";
}

TEST_F(SpritePixelTest, FilledCircleCoversItsDiscAndNotItsBoxCorners) {
  GR_Draw_SetCirclePrecision(64);
  GR_Draw_Circle(100, 100, 20, 0);
  std::vector<uint32_t> px = Read();
  EXPECT_EQ(At(px, 101, 101), kWhite);
  // Points 18 pixels from (101, 101) along an axis lie inside radius 20.
  EXPECT_EQ(At(px, 101 + 18, 101), kWhite);
  EXPECT_EQ(At(px, 101 - 18, 101), kWhite);
  EXPECT_EQ(At(px, 101, 101 + 18), kWhite);
  // (118, 118) is about 24 from the centre and (124, 101) is 23 from it, so both are outside the
  // disc.
  EXPECT_EQ(At(px, 101 + 17, 101 + 17), kBlack);
  EXPECT_EQ(At(px, 101 + 23, 101), kBlack);
}

TEST_F(SpritePixelTest, SpriteLeftOfTheViewIsCulled) {
  // Bounding radius of the pattern: farthest corner (8 - 3, 6 - 2) -> 7.
  pattern_->Draw(0, -10, 50);
  EXPECT_EQ(Mismatches(Read(), 0, 0, 0, 0, kWhite), 0);
  EXPECT_EQ(g_Batch.kind, -1);
  pattern_->Draw(0, -5, 50);
  EXPECT_NE(g_Batch.kind, -1) << "a circle reaching into the view is drawn";
}

// A 32-bit bitmap holding device words as a grab of the screen holds them.
std::unique_ptr<TBitmap> GrabLike(int32_t w, int32_t h, uint32_t colour) {
  std::unique_ptr<TBitmap> t(TBitmap_Create());
  t->SetFormat(kBitmap32);
  t->SetWidth(w);
  t->SetHeight(h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    t->Lock(y, &row, &stride);
    // The colour's in-memory bytes are copied into each of the w pixels of every locked row. The
    // stride is not used.
    for (int32_t x = 0; x < w; ++x) std::memcpy(row + 4 * x, &colour, 4);
  }
  return t;
}

TEST_F(SpritePixelTest, ADuplicateOfADataSpriteReadsItsFramesBackAndDrawsTheSame) {
  const int32_t source = Sprite_Find("spr_pattern");
  // Precise is set on the source before copying, so the copy builds its own mask, which the test
  // checks below.
  pattern_->precise = 1;
  const int32_t count = Sprite_Count();
  const int32_t copy = Sprite_Duplicate(source);
  ASSERT_EQ(copy, count);
  // The copy takes the next free index, count, and is named after that index.
  EXPECT_EQ(Sprite_Name(copy), "__newsprite" + std::to_string(count));
  CSprite* c = Sprite_Data(copy);
  // The copy has no page entries of its own; its frame was read back into a bitmap, which the loop
  // below compares with the source texels.
  EXPECT_FALSE(c->HasDataPageEntries());
  EXPECT_TRUE(pattern_->HasDataPageEntries()) << "the original keeps its page entries";
  ASSERT_EQ(c->frameCount, 1);
  ASSERT_EQ(c->frameBitmapCount, 1);
  EXPECT_EQ(c->width, 8);
  EXPECT_EQ(c->height, 6);
  EXPECT_EQ(c->xOrigin, 3);
  EXPECT_EQ(c->yOrigin, 2);
  // The trimmed border comes back clear around the stored texels.
  const texture_packer::Image frame = PatternFrame();
  const CBitmap32* b = c->frameBitmaps[0];
  ASSERT_EQ(b->width, 8);
  ASSERT_EQ(b->height, 6);
  int differ = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      if (b->Pixel(x, y) != frame.pixels[size_t(y) * 8 + size_t(x)]) ++differ;
  EXPECT_EQ(differ, 0);
  // Its own mask is made from the frame read back.
  ASSERT_EQ(c->maskCount, 1);
  // Mask bytes are indexed y*8 + x: (2, 1) is an opaque texel and (0, 0) is a transparent one.
  EXPECT_EQ(c->masks[0].bytes[1 * 8 + 2], 1);
  EXPECT_EQ(c->masks[0].bytes[0], 0);

  c->Draw(0, 100, 50);
  EXPECT_EQ(PatternMismatches(frame), 0);
  // A source index past the table yields -1.
  EXPECT_EQ(Sprite_Duplicate(count + 5), -1);
}

TEST_F(SpritePixelTest, MergesAndAlphaCopiesNeedFramesOfTheirOwn) {
  ErrorCapture errors;
  const int32_t halves = Sprite_Find("spr_halves");
  // Duplicates own their frame bitmaps, while pattern_ and halves_ still draw from page entries.
  // The refusals below each pair one of each.
  CSprite* own = Sprite_Data(Sprite_Duplicate(halves));
  CSprite* pattern = Sprite_Data(Sprite_Duplicate(Sprite_Find("spr_pattern")));
  ASSERT_NE(own, nullptr);
  ASSERT_NE(pattern, nullptr);

  struct Refusal {
    CSprite* to;
    const CSprite* from;
    bool merge;
    const char* message;
  };
  const Refusal refusals[] = {
      {pattern_, own, true, "sprite_merge() requires the destination sprite to have been duplicated"},
      {own, pattern_, true, "sprite_merge() requires the source sprite to have been duplicated"},
      {halves_, own, false, "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
      {own, halves_, false, "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    if (r.merge) r.to->Merge(r.from);
    else r.to->SetAlphaFromSprite(r.from);
    EXPECT_TRUE(errors.Reported(r.message));
    // Every refused call reports its message and leaves the destination with its single frame.
    EXPECT_EQ(r.to->frameCount, 1);
  }

  // The 8x6 pattern appended to the 4x2 halves, stretched nearest-pixel:
  // pixel (x, y) of the new frame is pattern texel (2x, 3y).
  own->Merge(pattern);
  EXPECT_EQ(errors.Take(), "");
  ASSERT_EQ(own->frameCount, 2);
  ASSERT_EQ(own->frameBitmapCount, 2);
  EXPECT_EQ(own->frameBitmaps[1]->width, 4);
  EXPECT_EQ(own->frameBitmaps[1]->height, 2);
  const texture_packer::Image frame = PatternFrame();
  // The 8x6 pattern is shrunk to 4x2 by factors 2 and 3, so pixel (1, 1) is texel (2, 3), stored
  // at 3*8 + 2.
  EXPECT_EQ(own->frameBitmaps[1]->Pixel(1, 1), frame.pixels[3 * 8 + 2]);
  // Pixel (0, 0) takes texel (0, 0), which is in the transparent border.
  EXPECT_EQ(own->frameBitmaps[1]->Pixel(0, 0), 0u);
  EXPECT_EQ(own->frameBitmaps[0]->Pixel(0, 0), kRed) << "the first frame is unchanged";
  own->Draw(1, 20, 20);
  // spr_halves has origin (0, 0), so frame pixel (1, 1) drawn at (20, 20) lands on (21, 21).
  EXPECT_EQ(At(Read(), 21, 21), frame.pixels[3 * 8 + 2]);

  // Alpha from a grey sprite: the lower of the two alphas.
  const int32_t grey = Sprite_AddNew();
  const std::unique_ptr<TBitmap> shade = GrabLike(4, 2, 0xFF404040u);
  Sprite_Data(grey)->CreateFromBitmap(shade.get(), false, false, false, true, 0, 0, true);
  own->SetAlphaFromSprite(Sprite_Data(grey));
  // Red keeps its colour bits and takes its alpha, 0x40, from the grey sprite.
  EXPECT_EQ(own->frameBitmaps[0]->Pixel(0, 0), 0x40FF0000u);
  EXPECT_EQ(own->frameBitmaps[1]->Pixel(0, 0), 0u) << "a clear pixel stays clear";
}

TEST_F(SpritePixelTest, AlphaFromATwoFrameSpriteRepeatsItsFrames) {
  const std::unique_ptr<TBitmap> white = GrabLike(2, 2, 0xFFFFFFFFu);
  CSprite* five = Sprite_Data(Sprite_AddNew());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(five->AddFromBitmap(white.get(), false, false, true));
  CSprite* two = Sprite_Data(Sprite_AddNew());
  const std::unique_ptr<TBitmap> dark = GrabLike(2, 2, 0xFF202020u);
  const std::unique_ptr<TBitmap> light = GrabLike(2, 2, 0xFFC0C0C0u);
  ASSERT_TRUE(two->AddFromBitmap(dark.get(), false, false, true));
  ASSERT_TRUE(two->AddFromBitmap(light.get(), false, false, true));
  five->SetAlphaFromSprite(two);
  // Five frames take alpha from the two in turn: frame i uses frame i % 2.
  const uint32_t want[5] = {0x20, 0xC0, 0x20, 0xC0, 0x20};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(five->frameBitmaps[i]->Pixel(1, 1) >> 24, want[i]) << "frame " << i;
  five->Draw(1, 10, 10);
  const uint32_t drawn = At(Read(), 10, 10);
  // White at alpha 0xC0 over black gives red of about 0xFF*0xC0/0xFF = 0xC0, with 1 allowed for
  // rounding.
  EXPECT_NEAR(int((drawn >> 16) & 0xFF), 0xC0, 1) << "white drawn over black at alpha 0xC0";
}

TEST_F(SpritePixelTest, FramesAddedToADataSpriteFollowItsOwnFramesReadBack) {
  const std::unique_ptr<TBitmap> blue = GrabLike(2, 2, 0xFF0000FFu);
  // Adding a frame turns the data sprite into one that owns its frames, read back from its page
  // entries.
  ASSERT_TRUE(halves_->AddFromBitmap(blue.get(), false, false, true));
  EXPECT_FALSE(halves_->HasDataPageEntries());
  ASSERT_EQ(halves_->frameCount, 2);
  EXPECT_EQ(halves_->frameBitmaps[0]->Pixel(3, 1), kGreen);
  EXPECT_EQ(halves_->frameBitmaps[1]->width, 4) << "stretched to the sprite's size";
  EXPECT_EQ(halves_->frameBitmaps[1]->Pixel(3, 1), 0xFF0000FFu);
  halves_->Draw(1, 30, 30);
  halves_->Draw(0, 40, 30);
  std::vector<uint32_t> px = Read();
  // (33, 31) is pixel (3, 1) of frame 1 drawn at (30, 30), which is blue after stretching.
  EXPECT_EQ(At(px, 33, 31), 0xFF0000FFu);
  EXPECT_EQ(At(px, 40, 30), kRed);
  EXPECT_EQ(At(px, 43, 31), kGreen);

  // A sprite without frames takes the first frame's size.
  CSprite* empty = Sprite_Data(Sprite_AddNew());
  ASSERT_EQ(empty->frameCount, 0);
  ASSERT_TRUE(empty->AddFromBitmap(blue.get(), false, false, true));
  // A sprite with no frames takes its size from the first bitmap added, here 2 pixels wide.
  EXPECT_EQ(empty->width, 2);
  EXPECT_EQ(empty->frameCount, 1);
}

TEST_F(SpritePixelTest, AssigningCopiesTheSpriteIntoTheSlot) {
  const int32_t target = Sprite_AddNew();
  const std::string name = Sprite_Name(target);
  ASSERT_TRUE(Sprite_Assign(target, Sprite_Find("spr_pattern")));
  CSprite* t = Sprite_Data(target);
  // The slot keeps its own name and index while taking the source's size, origin and frames.
  EXPECT_EQ(Sprite_Name(target), name);
  EXPECT_EQ(t->index, target);
  EXPECT_EQ(t->width, 8);
  EXPECT_EQ(t->xOrigin, 3);
  EXPECT_TRUE(t->HasDataPageEntries()) << "a data sprite's copy shares its page entries";
  // The copy holds its own array of page entries, yet those entries still draw the same texels.
  EXPECT_NE(t->pageEntries, pattern_->pageEntries);
  t->Draw(0, 100, 50);
  EXPECT_EQ(At(Read(), 99, 49), 0xFF503230u) << "texel (2, 1) drawn at the origin's offset";
  // An index past the table, as the source or as a negative target, is refused with false.
  EXPECT_FALSE(Sprite_Assign(target, Sprite_Count() + 1));
  EXPECT_FALSE(Sprite_Assign(-1, target));
  // An emptied slot is filled again.
  ASSERT_TRUE(Sprite_Delete(target));
  // Once deleted, the slot can be filled again by assigning to it.
  ASSERT_TRUE(Sprite_Assign(target, Sprite_Find("spr_halves")));
  EXPECT_EQ(Sprite_Data(target)->width, 4);
}

}  // namespace
