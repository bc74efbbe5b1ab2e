// The textured-quad drawers: the vertices each writes for page entries and
// texture ids, and the page-entry handles and embedded images.
#include "gfx_test_util.h"

#include "core/console.h"
#include "gfx/matrix.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/viewport.h"
#include "sprite_image.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture for drawing quads on the recording device. It holds a 64 x 64 all-white page and one
// entry on it, so expected u and v values are texel positions divided by 64.
class QuadTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    // Memory batching leaves the queued vertices in g_Batch.base, where Pending reads them back
    // until the next GraphicsFlush.
    GR_Batch_SetMethod(kVBMethodMemory);
    std::vector<uint32_t> px(64 * 64, 0xFFFFFFFFu);
    page_ = Texture_CreateFromPixels(64, 64, px.data(), uint32_t(px.size() * 4));
    // A 16x16 frame trimmed to 8x4 at (4, 6), stored at (10, 20) on the page.
    entry_ = {10, 20, 8, 4, 4, 6, 8, 4, 16, 16, int16_t(page_)};
    // The corner-id switch is cleared in both SetUp and TearDown, so a test that turns it on
    // cannot change the colours seen by the next test.
    g_CornerIdSwitch = false;
    GR_Draw_SetAlpha(1.0f);
  }
  void TearDown() override {
    g_CornerIdSwitch = false;
    // Handles made by TexturePage_Handle point at this fixture's entry_. Clearing them stops a
    // later test from resolving a handle to an entry that no longer exists.
    TexturePage_ClearHandles();
    RecordingDeviceTest::TearDown();
  }
  // Copies the vertexCount vertices queued since the last flush. Tests flush between draws so that
  // the copy holds one drawer's output only.
  std::vector<VertexPCT> Pending() const {
    const VertexPCT* v = reinterpret_cast<const VertexPCT*>(g_Batch.base);
    return std::vector<VertexPCT>(v, v + g_Batch.vertexCount);
  }
  int32_t page_ = -1;
  TexturePageEntry entry_;
};

// Worked numbers with x 100, y 50, scale 2 by 3: the left edge is 100 + 4*2 = 108 and the top is
// 50 + 6*3 = 68. The right edge is 108 + 8*2 = 124 and the bottom is 68 + 4*3 = 80. u starts at
// the stored x 10, and v ends at 20 + 4 = 24, each over the 64-texel page.
TEST_F(QuadTest, TrimmedFrameLandsAtItsTargetOffsetTimesTheScale) {
  ASSERT_TRUE(TexturePage_DrawExt(&entry_, 0, 0, 100, 50, 2, 3, 0, 0xFFFFFF, 1));
  std::vector<VertexPCT> v = Pending();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 108.0f);
  EXPECT_EQ(v[0].y, 68.0f);
  EXPECT_EQ(v[2].x, 124.0f) << "8 stored texels, twice as wide";
  EXPECT_EQ(v[2].y, 80.0f);
  EXPECT_EQ(v[0].u, 10.0f / 64);
  EXPECT_EQ(v[2].v, 24.0f / 64);
}

// With origin 0 and scale 1, an unturned DrawExt keeps vertex 1 at the target y offset 6.
// DrawGeneral draws the part from its top edge at y 0, so any turn moves vertex 1 off 0.
TEST_F(QuadTest, SmallAnglesRotateOnlyPastEachDrawersThreshold) {
  ASSERT_TRUE(TexturePage_DrawExt(&entry_, 0, 0, 0, 0, 1, 1, 0.0005f, 0xFFFFFF, 1));
  EXPECT_EQ(Pending()[1].y, 6.0f) << "below 0.001 DrawExt does not turn";
  GraphicsFlush();
  ASSERT_TRUE(TexturePage_DrawGeneral(&entry_, 4, 6, 8, 4, 0, 0, 1, 1, 0.0005f, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
  EXPECT_NE(Pending()[1].y, 0.0f) << "DrawGeneral turns from 0.0001";
}

// The stored image covers frame x 4..12 and y 6..10. A part wholly in the border or starting at x
// 12 returns true but queues nothing, so no batch kind is set. The part from x 8 with width 100 is
// cut to 12 - 8 = 4 pixels. Its right u is page x 10 + (12 - 4) = 18.
TEST_F(QuadTest, PartsOutsideTheStoredImageDrawNothing) {
  EXPECT_TRUE(TexturePage_DrawPart(&entry_, 0, 0, 4, 6, 0, 0, 1, 1, 0, 0xFFFFFF, 1)) << "wholly in the border";
  EXPECT_TRUE(TexturePage_DrawPart(&entry_, 12, 6, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1)) << "right of the stored image";
  EXPECT_EQ(g_Batch.kind, -1);
  ASSERT_TRUE(TexturePage_DrawGeneral(&entry_, 8, 6, 100, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
  std::vector<VertexPCT> v = Pending();
  EXPECT_EQ(v[2].x, 4.0f) << "cut at the stored image's right edge";
  EXPECT_EQ(v[2].u, 18.0f / 64);
}

// The fix-up writes to the entry passed in, so the test works on a copy to keep entry_ unchanged
// for later tests.
TEST_F(QuadTest, ZeroTargetSizeBecomesOneInPlace) {
  TexturePageEntry e = entry_;
  e.targetW = e.targetH = 0;
  ASSERT_TRUE(TexturePage_Draw(&e, 0, 0));
  EXPECT_EQ(e.targetW, 1);
  EXPECT_EQ(e.targetH, 1);
}

// Each call is refused before drawing: a page id with no texture, a null entry, the texture id -1,
// and a negative x scale on the tiled drawer.
TEST_F(QuadTest, MissingTexturesAreRefused) {
  TexturePageEntry e = entry_;
  e.tpage = 999;
  EXPECT_FALSE(TexturePage_Draw(&e, 0, 0));
  EXPECT_FALSE(TexturePage_DrawExt(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(Texture_Draw(-1, 0, 0));
  EXPECT_FALSE(TexturePage_DrawTiled(&entry_, 0, 0, 0, 0, -1, 1, 1, 1, 0, 0, 0, 0, 0xFFFFFF, 1)) << "mirrored tiling";
}

// The colour 0x808080 has bits 0 and 16 clear, so any set bit is a corner mark. Vertices 0, 1, 2
// and 4 carry the marks 00, 01, 10 and 11 in bits 16 and 0. Texture-id quads keep the plain colour
// with full alpha.
TEST_F(QuadTest, CornerIdsMarkPageQuadsButNotTextureIdQuads) {
  g_CornerIdSwitch = true;
  ASSERT_TRUE(TexturePage_DrawExt(&entry_, 0, 0, 0, 0, 1, 1, 0, 0x808080, 1));
  std::vector<VertexPCT> v = Pending();
  EXPECT_EQ(v[0].colour & 0x10001, 0x00000u);
  EXPECT_EQ(v[1].colour & 0x10001, 0x00001u);
  EXPECT_EQ(v[2].colour & 0x10001, 0x10000u);
  EXPECT_EQ(v[4].colour & 0x10001, 0x10001u);
  GraphicsFlush();
  ASSERT_TRUE(Texture_DrawExt(page_, 0, 0, 0, 0, 1, 1, 0, 0x808080, 1));
  for (const VertexPCT& q : Pending()) EXPECT_EQ(q.colour, 0xFF808080u);
}

TEST_F(QuadTest, TiledTextureColumnsStartFromTheRoundedPosition) {
  // 32x32 texture: step 32; x = -5 starts at -5, x = 40 at 8 - 32 = -24.
  std::vector<uint32_t> px(32 * 32, 0xFFFFFFFFu);
  const int32_t tex = Texture_CreateFromPixels(32, 32, px.data(), uint32_t(px.size() * 4));
  struct {
    float x, first;
  } cases[] = {{-5, -5}, {40, -24}};
  for (auto c : cases) {
    GraphicsFlush();
    // A region narrow enough for one column: fans are never merged, so the batch holds the last tile.
    ASSERT_TRUE(Texture_DrawTiled(tex, 0, 0, c.x, 0, 1, 1, 1, 0, -30, 0, 30, 10, 0xFFFFFF, 1));
    // Each tile is queued as a four-vertex fan, so exactly four vertices show that one column was
    // drawn.
    ASSERT_EQ(Pending().size(), 4u) << c.x;
    EXPECT_EQ(Pending()[0].x, c.first) << c.x;
  }
  // The x scale 0.01 makes the step 32 * 0.01 = 0.32 pixels. That is below 1, so the call is
  // refused.
  EXPECT_FALSE(Texture_DrawTiled(tex, 0, 0, 0, 0, 0.01f, 1, 1, 1, 0, 0, 10, 10, 0xFFFFFF, 1)) << "step below 1";
}

// With both tiling flags off, one quad of six vertices is queued. With both on, the tiles are
// checked only through the device log of calls that reach it after the flush.
TEST_F(QuadTest, TiledPageEntryWithoutTilingDrawsOneQuad) {
  ASSERT_TRUE(TexturePage_DrawTiled(&entry_, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_EQ(g_Batch.vertexCount, 6);
  GraphicsFlush();
  // Tiled both ways over the 640x480 view: 16x16 tiles, 2 extra each way.
  ASSERT_TRUE(TexturePage_DrawTiled(&entry_, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0xFFFFFF, 1));
  GraphicsFlush();
  EXPECT_GE(log.Count("Draw"), 1);
}

// Handles resolve only to the entry they were made from. Repeat calls give the same value, and a
// neighbouring or plain number resolves to null. After ForgetHandle even the real handle resolves
// to null.
TEST_F(QuadTest, HandlesStandForEntriesAndNeverForgedValues) {
  const int32_t h = TexturePage_Handle(&entry_);
  EXPECT_GE(h, kTexturePageHandleBase);
  EXPECT_EQ(TexturePage_Handle(&entry_), h);
  EXPECT_EQ(TexturePage_FromValue(h), &entry_);
  EXPECT_EQ(TexturePage_FromValue(h + 1), nullptr);
  EXPECT_EQ(TexturePage_FromValue(100), nullptr);
  TexturePage_ForgetHandle(&entry_);
  EXPECT_EQ(TexturePage_FromValue(h), nullptr);
}

// The chunk at offset 8 holds a version, a count, then for each image a name offset and an entry
// offset, counted from the start of the whole image. The found entry points into the image bytes
// at offset 24. The name is copied with its terminating zero (14 bytes). An entry offset of 60
// leaves too few bytes in the 64-byte image, and version 2 is rejected.
TEST(EmbeddedImages, TableIsReadCheckedAndSearched) {
  std::vector<uint8_t> image(64, 0);
  std::memcpy(&image[40], "pt_shape_disk", 14);
  auto Put = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  Put(8, 1);     // version
  Put(12, 1);    // count
  Put(16, 40);   // name
  Put(20, 24);   // entry
  EXPECT_TRUE(EMBI_Load(&image[8], 16, image.data(), uint32_t(image.size())));
  ASSERT_NE(EMBI_Find("disk", true), nullptr);
  EXPECT_EQ(EMBI_Find("disk", false), nullptr);
  EXPECT_EQ(EMBI_Find("pt_shape_disk", false)->entry, reinterpret_cast<TexturePageEntry*>(&image[24]));
  Put(20, 60);
  EXPECT_FALSE(EMBI_Load(&image[8], 16, image.data(), uint32_t(image.size()))) << "entry past the image";
  Put(8, 2);
  EXPECT_FALSE(EMBI_Load(&image[8], 16, image.data(), uint32_t(image.size())));
  EXPECT_NE(EMBI_Find("disk", true), nullptr) << "a refused chunk leaves the table";
  EMBI_Clear();
  EXPECT_EQ(EMBI_Find("disk", true), nullptr);
}

}  // namespace

namespace {

// Collects everything forwarded from the console while SpriteDrawTest has g_pConsoleForward set to
// Capture.
std::string g_Console;
void Capture(const char* text) { g_Console += text; }

// Sprites drawn on the recording device: culling and the drawing report.
class SpriteDrawTest : public QuadTest {
 protected:
  // Builds a one-sprite image with three solid 56 x 56 frames and loads it. With the origin at the
  // centre, each corner lies 28 * sqrt(2) ≈ 39.6 pixels away, and the sprite reports a radius of
  // 40.
  void SetUp() override {
    QuadTest::SetUp();
    texture_packer::SpriteSettings s;
    s.name = "spr_round";
    s.frames = {SolidImage(56, 56, 0xFFFFFFFFu), SolidImage(56, 56, 0xFF00FF00u), SolidImage(56, 56, 0xFF0000FFu)};
    s.xOrigin = s.yOrigin = 28;  // bounding radius 40
    ASSERT_TRUE(BuildSpriteImage({s}, 256, &image_));
    std::string fault;
    ASSERT_TRUE(LoadSpriteImage(&image_, true, &fault)) << fault;
    // The built image holds only spr_round, so it is sprite 0.
    sprite_ = Sprite_Data(0);
    ASSERT_EQ(sprite_->boundingRadius, 40);
    g_Console.clear();
    g_pConsoleForward = Capture;
  }
  // Restores each global the tests change (the console forward, 2D culling, 3D mode and the sprite
  // table) before the base teardown frees the page.
  void TearDown() override {
    g_pConsoleForward = nullptr;
    g_2DCulling = false;
    SetD3DMode(false);
    Sprite_Init();
    QuadTest::TearDown();
  }
  // A batch kind other than -1 means a quad was queued. Flushing afterwards makes the next call
  // start from an empty batch.
  bool Drew() {
    const bool drew = g_Batch.kind != -1;
    GraphicsFlush();
    return drew;
  }
  SpriteImage image_;
  CSprite* sprite_ = nullptr;
};

// With radius 40, x -100 spans -140..-60 and is culled, while x -30 spans -70..10 and is drawn.
// With x scale -2 the radius is 80, so x -70 spans -150..10 and is drawn.
TEST_F(SpriteDrawTest, CullingByBoundingCircle) {
  GraphicsFlush();
  sprite_->Draw(0, -100, 100);
  EXPECT_FALSE(Drew()) << "100 pixels left of the view";
  sprite_->Draw(0, -30, 100);
  EXPECT_TRUE(Drew()) << "30 pixels left: the circle reaches in";
  sprite_->DrawExt(0, -70, 100, -2, 1, 0, 0xFFFFFF, 1);
  EXPECT_TRUE(Drew()) << "xscale -2 culls with twice the radius";
  g_2DCulling = true;
  sprite_->Draw(0, -1000, 100);
  EXPECT_TRUE(Drew()) << "the 2D culling switch turns the test off";
  g_2DCulling = false;
  SetD3DMode(true);
  sprite_->DrawExt(0, -1000, 100, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_TRUE(Drew()) << "DrawExt skips the test in 3D mode";
  sprite_->Draw(0, -1000, 100);
  EXPECT_FALSE(Drew()) << "Draw still culls";
}

// Frame indices wrap by the frame count: 7 mod 3 = 1. A stretched draw from x 10 with width 112
// ends at 122, ignoring the origin of 28. After the page is freed, each draw attempt adds its own
// error line.
TEST_F(SpriteDrawTest, FramesWrapAndAFreedPageIsReported) {
  sprite_->Draw(7, 100, 100);
  const std::vector<VertexPCT> seven = Pending();
  GraphicsFlush();
  sprite_->Draw(1, 100, 100);
  ASSERT_EQ(Pending().size(), 6u);
  EXPECT_EQ(Pending()[0].u, seven[0].u) << "frame 7 of 3 is frame 1";
  GraphicsFlush();
  sprite_->DrawStretched(0, 10, 10, 0, 20, 0xFFFFFF, 1);
  EXPECT_FALSE(Drew()) << "width 0";
  sprite_->DrawStretched(0, 10, 10, 112, 56, 0xFFFFFF, 1);
  ASSERT_EQ(Pending().size(), 6u);
  EXPECT_EQ(Pending()[0].x, 10.0f) << "the origin is ignored";
  EXPECT_EQ(Pending()[2].x, 122.0f);
  GraphicsFlush();
  EXPECT_EQ(g_Console, "");
  Texture_Free(sprite_->pageEntries[0]->tpage);
  sprite_->Draw(0, 100, 100);
  sprite_->Draw(0, 100, 100);
  EXPECT_EQ(g_Console, "Error attempting to draw sprite spr_round\nError attempting to draw sprite spr_round\n");
}

}  // namespace
