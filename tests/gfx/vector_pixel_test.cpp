// Vector sprites on the OpenGL device: gradient and bitmap fills, clip masks
// through the stencil buffer, the anti-aliasing fringe, draw_shape's clip
// sequences and tiled drawing.
#include "gfx_test_util.h"
#include "vector_record.h"

#include "gfx/image_decode.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vector_sprite.h"
#include "os/window.h"
#include "support/gl_window.h"
#include "files/mapped_path.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vector_test::Build;
using vector_test::Item;
using vector_test::Object;
using vector_test::Rect;

constexpr int kW = 640, kH = 480;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRedRgba = 0xFF0000FFu, kGreenRgba = 0xFF00FF00u, kBlueRgba = 0xFFFF0000u;

class VectorPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = gl_test::SharedWindowSystem();
    if (!ws_) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(ws_);
    os::WindowHandle window = gl_test::SharedWindow(kW, kH);
    ASSERT_NE(window, nullptr);
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(window, kW, kH, 0));
    Start_Frame();
    GR_Draw_Clear(kBlack);
    g_VectorSpriteAA = false;
    g_VectorSpriteAALevel = 1.0f;
  }
  void TearDown() override {
    g_VectorSpriteAA = false;
    if (data_) VectorData_FreeTextures(data_.get());
    if (g_pGpuDevice) {
      End_Frame(false);
      GR_SetTextureInterpolation(true);
      GR_D3D_Shutdown();
    }
    os::SetWindowSystem(nullptr);
  }
  VectorData& Load(const std::vector<uint8_t>& bytes) {
    if (data_) VectorData_FreeTextures(data_.get());
    data_ = std::make_unique<VectorData>();
    std::string fault;
    EXPECT_TRUE(VectorData_Read(bytes.data(), bytes.size(), data_.get(), &fault)) << fault;
    VectorData_CreateTextures(data_.get());
    return *data_;
  }
  void ReadScreen() {
    GraphicsFlush();
    px_.assign(size_t(kW) * kH, 0);
    ASSERT_EQ(g_pGpuDevice->ReadPixels(nullptr, 0, 0, kW, kH, px_.data()), os::kGpuOk);
  }
  uint32_t At(int x, int y) const { return px_[size_t(y) * kW + size_t(x)] & 0xFFFFFF; }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
  }
  static int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

  os::IWindowSystem* ws_ = nullptr;
  std::unique_ptr<VectorData> data_;
  std::vector<uint32_t> px_;
};

TEST_F(VectorPixelTest, ALinearGradientRunsAcrossItsRectangle) {
  Item it = Rect(1, 0, 0, 100, 20, 0);
  it.fill.type = 2;
  it.fill.kind = 0;
  it.fill.records = {{0, kRedRgba}, {255, kBlueRgba}};
  // Units 0..2000 to gradient space -16384..16384.
  const float m[6] = {32768.0f / 2000.0f, 0, -16384.0f, 0, 0, 0};
  std::copy(m, m + 6, it.fill.matrix);
  VectorData& d = Load(Build(6, {it}, {{Object{}}}, 2000, 400));
  ASSERT_GE(d.items[0].subshapes[0].fills[0].textureId, 0);
  GR_SetTextureRepeat(true);
  const uint32_t addressing = g_RenderStates.GetSamplerState(0, kSS_AddressU);
  ASSERT_EQ(addressing, 0u);  // repeating: the gradient's clamp must not stay
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1), 2);
  ReadScreen();
  EXPECT_GT(Channel(At(102, 110), 16), 220) << std::hex << At(102, 110);
  EXPECT_LT(Channel(At(102, 110), 0), 35) << std::hex << At(102, 110);
  EXPECT_GT(Channel(At(197, 110), 0), 220) << std::hex << At(197, 110);
  EXPECT_LT(Channel(At(197, 110), 16), 35) << std::hex << At(197, 110);
  const uint32_t middle = At(150, 110);
  EXPECT_NEAR(Channel(middle, 16), 127, 20) << std::hex << middle;
  EXPECT_NEAR(Channel(middle, 0), 127, 20) << std::hex << middle;
  EXPECT_EQ(At(100, 125), 0u);  // below the rectangle
  // The sampler's addressing of stage 0 is what it was before.
  EXPECT_EQ(g_RenderStates.GetSamplerState(0, kSS_AddressU), addressing);
  GR_SetTextureRepeat(false);
}

TEST_F(VectorPixelTest, ARadialGradientGoesFromItsCentreOutwards) {
  Item it = Rect(1, 0, 0, 64, 64, 0);
  it.fill.type = 2;
  it.fill.kind = 1;
  it.fill.records = {{0, kRedRgba}, {255, kBlueRgba}};
  const float m[6] = {32768.0f / 1280.0f, 0, -16384.0f, 0, 32768.0f / 1280.0f, -16384.0f};
  std::copy(m, m + 6, it.fill.matrix);
  VectorData& d = Load(Build(6, {it}, {{Object{}}}, 1280, 1280));
  VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  ReadScreen();
  EXPECT_TRUE(Near(At(132, 132), 0xFE0000, 30)) << std::hex << At(132, 132);
  EXPECT_TRUE(Near(At(101, 101), 0x0000FE, 10)) << std::hex << At(101, 101);
  EXPECT_GT(Channel(At(132, 102), 0), Channel(At(132, 102), 16)) << std::hex << At(132, 102);
}

// A 2 x 2 bitmap (red, green / blue, white) filling an 80-pixel square at
// 20 pixels a texel: kinds 0 and 2 repeat it, 1 and 3 stretch its edges.
TEST_F(VectorPixelTest, BitmapFillsRepeatOrClampByTheirKind) {
  GR_SetTextureInterpolation(false);
  Item bitmap;
  bitmap.type = 2;
  bitmap.id = 7;
  bitmap.bitmapKind = 9;
  bitmap.width = bitmap.height = 2;
  bitmap.blocks[0] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  struct Case {
    uint32_t kind;
    uint32_t far;  // the texel at (50, 50) inside the square
  } cases[] = {{0, 0xFF0000}, {2, 0xFF0000}, {1, 0xFFFFFF}, {3, 0xFFFFFF}};
  for (const Case& c : cases) {
    Item shape = Rect(1, 0, 0, 80, 80, 0);
    shape.fill.type = 3;
    shape.fill.kind = c.kind;
    shape.fill.bitmapId = 7;
    const float m[6] = {1.0f / 400.0f, 0, 0, 0, 1.0f / 400.0f, 0};
    std::copy(m, m + 6, shape.fill.matrix);
    Object o;
    o.item = 1;
    VectorData& d = Load(Build(6, {bitmap, shape}, {{o}}, 1600, 1600));
    ASSERT_GE(d.items[0].textureId, 0);
    ASSERT_EQ(d.items[1].subshapes[0].fills[0].bitmapItem, 0);
    GR_Draw_Clear(kBlack);
    EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1), 2);
    ReadScreen();
    EXPECT_EQ(At(110, 110), 0xFF0000u) << c.kind;
    EXPECT_EQ(At(130, 110), 0x00FF00u) << c.kind;
    EXPECT_EQ(At(110, 130), 0x0000FFu) << c.kind;
    EXPECT_EQ(At(130, 130), 0xFFFFFFu) << c.kind;
    EXPECT_EQ(At(150, 150), c.far) << c.kind << " " << std::hex << At(150, 150);
    EXPECT_EQ(At(170, 170), 0xFFFFFFu) << c.kind;
  }
  // A fill naming no earlier bitmap draws nothing.
  Item orphan = Rect(1, 0, 0, 80, 80, 0);
  orphan.fill.type = 3;
  orphan.fill.bitmapId = 99;
  VectorData& d = Load(Build(6, {orphan}, {{Object{}}}, 1600, 1600));
  GR_Draw_Clear(kBlack);
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1), 0);
}

// A clip of clip depth 5 (the square 20..60) followed by objects of depth 3
// and 5 masks both; the object of depth 6 closes it and draws whole.
TEST_F(VectorPixelTest, AClipMasksTheObjectsUpToItsClipDepth) {
  const std::vector<Item> items = {Rect(1, 20, 20, 60, 60, kBlueRgba), Rect(2, 0, 0, 100, 100, kRedRgba),
                                   Rect(3, 40, 40, 100, 100, kGreenRgba | 0xFF0000FFu),
                                   Rect(4, 0, 0, 100, 100, kGreenRgba)};
  Object clip, red, yellow, green;
  clip.item = 0, clip.depth = 1, clip.clipDepth = 5;
  red.item = 1, red.depth = 3;
  yellow.item = 2, yellow.depth = 5;
  green.item = 3, green.depth = 6, green.tx = 150 * 20;
  VectorData& d = Load(Build(6, items, {{clip, red, yellow, green}}, 5000, 2000));
  VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  ReadScreen();
  EXPECT_TRUE(Near(At(130, 130), 0xFE0000, 3)) << std::hex << At(130, 130);     // red inside the clip
  EXPECT_TRUE(Near(At(150, 150), 0xFEFE00, 3)) << std::hex << At(150, 150);     // yellow inside the clip
  EXPECT_EQ(At(110, 110), 0u);                                                   // red outside it
  EXPECT_EQ(At(180, 180), 0u);                                                   // yellow outside it
  EXPECT_TRUE(Near(At(255, 105), 0x00FE00, 3)) << std::hex << At(255, 105);     // green, whole
  EXPECT_TRUE(Near(At(345, 195), 0x00FE00, 3)) << std::hex << At(345, 195);
  int blue = 0;
  for (uint32_t p : px_) blue += (p & 0xFF) > 16 ? 1 : 0;
  EXPECT_EQ(blue, 0);  // the clip itself writes no colour
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilEnable), 0u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ColourWriteEnable), 15u);
  // The stencil is back to zero: a plain draw afterwards is not masked.
  GR_Draw_Clear(kBlack);
  Object alone;
  alone.item = 1;
  alone.depth = 3;
  VectorData& plain = Load(Build(6, items, {{alone}}, 5000, 2000));
  VectorData_DrawFrame(plain, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  ReadScreen();
  EXPECT_TRUE(Near(At(110, 110), 0xFE0000, 3)) << std::hex << At(110, 110);
}

TEST_F(VectorPixelTest, TheFringeSoftensOuterEdgesOnlyWhenSwitchedOn) {
  VectorData& d = Load(Build(6, {Rect(1, 0, 0, 20, 20, kRedRgba, 0.5f)}, {{Object{}}}, 400, 400));
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1), 2);
  ReadScreen();
  const uint32_t hardEdge = At(120, 110);
  EXPECT_EQ(hardEdge, 0u);
  g_VectorSpriteAA = true;
  GR_Draw_Clear(kBlack);
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1), 10);
  ReadScreen();
  // One pixel of fringe on each side, fading out; inside stays whole.
  int soft = 0;
  for (int x : {99, 120})
    for (int y : {105, 110, 115}) {
      const int red = Channel(At(x, y), 16);
      EXPECT_LT(red, 250) << x << "," << y;
      soft += red > 5 ? 1 : 0;
    }
  EXPECT_GT(soft, 3);
  EXPECT_TRUE(Near(At(110, 110), 0xFE0000, 3)) << std::hex << At(110, 110);
  EXPECT_EQ(At(123, 110), 0u);
  // Level 0 leaves the fringe without width.
  g_VectorSpriteAALevel = 0.0f;
  GR_Draw_Clear(kBlack);
  VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  ReadScreen();
  EXPECT_EQ(At(120, 110), 0u);
}

// draw_shape: a clip opened by one call masks the shapes of later calls
// until the sequence ends; colour 2 adds.
TEST_F(VectorPixelTest, DrawShapeClipsAcrossCallsUntilTheSequenceEnds) {
  const std::vector<Item> items = {Rect(10, 20, 20, 60, 60, kBlueRgba), Rect(11, 0, 0, 100, 100, kRedRgba)};
  Object o;
  VectorSprtImage image(Build(6, items, {{o}}, 2000, 2000), 0, 0, 6);
  std::string fault;
  ASSERT_TRUE(image.Load(&fault)) << fault;
  CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->kind, kSpriteVector);
  s->DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
  s->DrawShape(10, 1, 5, 100, 100, 1, 1, 0, 0xFFFFFF, 0, 1);
  EXPECT_EQ(Sprite_OpenShapeClips(), 1);
  s->DrawShape(11, 3, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 0, 1);
  s->DrawShape(11, 3, 0, 100, 250, 1, 1, 0, 0xFFFFFF, 0x00FF00, 1);  // masked to nothing there
  s->DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
  EXPECT_EQ(Sprite_OpenShapeClips(), 0);
  s->DrawShape(11, 3, 0, 300, 100, 1, 1, 0, 0xFFFFFF, 0x00FF00, 1);  // whole, red plus green
  s->DrawShape(99, 3, 0, 300, 250, 1, 1, 0, 0xFFFFFF, 0, 1);        // no such shape
  ReadScreen();
  EXPECT_TRUE(Near(At(140, 140), 0xFD0000, 4)) << std::hex << At(140, 140);
  EXPECT_EQ(At(110, 110), 0u);
  EXPECT_EQ(At(140, 290), 0u);
  EXPECT_TRUE(Near(At(310, 110), 0xFDFF00, 4)) << std::hex << At(310, 110);
  EXPECT_EQ(At(310, 260), 0u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilEnable), 0u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ColourWriteEnable), 15u);
  Sprite_Free();
}

TEST_F(VectorPixelTest, TiledVectorSpritesRepeatOverTheRegion) {
  // A 10-pixel square in a 20 x 20 sprite.
  Object o;
  VectorSprtImage image(Build(6, {Rect(1, 0, 0, 10, 10, kRedRgba)}, {{o}}, 400, 400), 0, 0, 6);
  std::string fault;
  ASSERT_TRUE(image.Load(&fault)) << fault;
  CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->width, 20);
  s->DrawTiled(0, 5, 5, 1, 1, true, true, 0, 0, 100, 60, 0xFFFFFF, 1);
  ReadScreen();
  for (int x : {7, 27, 87})
    for (int y : {7, 47}) EXPECT_TRUE(Near(At(x, y), 0xFE0000, 3)) << x << "," << y;
  EXPECT_EQ(At(17, 7), 0u);   // the gap between tiles
  EXPECT_EQ(At(7, 17), 0u);
  // Across only: one row, at y.
  GR_Draw_Clear(kBlack);
  s->DrawTiled(0, 5, 205, 1, 1, true, false, 0, 0, 100, 60, 0xFFFFFF, 1);
  ReadScreen();
  EXPECT_TRUE(Near(At(47, 207), 0xFE0000, 3)) << std::hex << At(47, 207);
  EXPECT_EQ(At(47, 227), 0u);
  EXPECT_EQ(At(47, 7), 0u);
  // A zero scale draws nothing.
  GR_Draw_Clear(kBlack);
  s->DrawTiled(0, 5, 5, 0, 1, true, true, 0, 0, 100, 60, 0xFFFFFF, 1);
  ReadScreen();
  EXPECT_EQ(At(7, 7), 0u);
  Sprite_Free();
}

// From version 8 on, bitmaps lie on texture pages: the fill's coordinates
// go through the entry's place on its page. An entry whose page is missing
// skips the subshape.
TEST_F(VectorPixelTest, PageEntryBitmapsDrawTheirPartOfThePage) {
  GR_SetTextureInterpolation(false);
  // A 4 x 4 page: the entry is the 2 x 2 block at (2, 0): red, green / blue, white.
  uint32_t texels[16];
  for (uint32_t& t : texels) t = 0xFF404040u;
  texels[2] = 0xFFFF0000u, texels[3] = 0xFF00FF00u, texels[6] = 0xFF0000FFu, texels[7] = 0xFFFFFFFFu;
  const int32_t page = Texture_CreateFromPixels(4, 4, texels, sizeof texels);
  ASSERT_GE(page, 0);
  TexturePageEntry entry = {2, 0, 2, 2, 0, 0, 2, 2, 2, 2, int16_t(page)};
  TexturePageEntry* entries[1] = {&entry};
  Item bitmap;
  bitmap.type = 2;
  bitmap.id = 7;
  bitmap.width = bitmap.height = 2;
  bitmap.pageEntry = 0;
  Item shape = Rect(1, 0, 0, 40, 40, 0);
  shape.fill.type = 3;
  shape.fill.kind = 1;
  shape.fill.bitmapId = 7;
  const float m[6] = {1.0f / 400.0f, 0, 0, 0, 1.0f / 400.0f, 0};
  std::copy(m, m + 6, shape.fill.matrix);
  Object o;
  o.item = 1;
  VectorData& d = Load(Build(8, {bitmap, shape}, {{o}}, 800, 800));
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, VectorPages{entries, 1}), 2);
  ReadScreen();
  EXPECT_EQ(At(110, 110), 0xFF0000u) << std::hex << At(110, 110);
  EXPECT_EQ(At(130, 110), 0x00FF00u) << std::hex << At(130, 110);
  EXPECT_EQ(At(110, 130), 0x0000FFu) << std::hex << At(110, 130);
  EXPECT_EQ(At(130, 130), 0xFFFFFFu) << std::hex << At(130, 130);
  // No page list, or an entry whose page is gone: nothing drawn.
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1), 0);
  Texture_Free(page);
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, VectorPages{entries, 1}), 0);
}

// A fill group of more than 65536 vertices is skipped; a line group of that
// size draws with its first 65536.
TEST_F(VectorPixelTest, OversizedGroupsAreSkippedOrCut) {
  VectorData d;
  d.frameCount = 1;
  d.frames.resize(1);
  VectorItem item;
  item.type = VectorItem::kShape;
  VectorSubshape sub;
  VectorFillStyle solid;
  solid.type = VectorFillStyle::kSolid;
  solid.colour = 0xFFFF0000u;
  sub.fills.push_back(solid);
  sub.lineColours.push_back(0xFF00FF00u);
  VectorTriangleGroup fill;
  fill.fillStyle = 0;
  fill.fillVertices.assign(70000 * 2, 0.0f);
  fill.fillVertices[2] = 200, fill.fillVertices[5] = 200;
  fill.fillTriangles = {0, 1, 2};
  VectorTriangleGroup line;
  line.lineStyle = 0;
  line.lineVertices = fill.fillVertices;
  line.lineTriangles = {0, 1, 2};
  sub.groups = {fill, line};
  item.subshapes.push_back(sub);
  d.items.push_back(item);
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 100, 0, 1};
  EXPECT_EQ(VectorData_DrawShape(d, d.items[0], transform, false, VectorColourTerms{}, VectorPages{}), 1);
  ReadScreen();
  EXPECT_TRUE(Near(At(102, 102), 0x00FE00, 3)) << std::hex << At(102, 102);
}

// One frame of every kind of fill, a clip and the fringe together: each
// object keeps its own texture and addressing however they follow each
// other. With GG_WRITE_SCREENSHOT set to a file the picture is saved there.
TEST_F(VectorPixelTest, AFrameMixesFillsClipsAndFringes) {
  GR_SetTextureInterpolation(false);
  g_VectorSpriteAA = true;
  Item bitmap;
  bitmap.type = 2;
  bitmap.id = 7;
  bitmap.width = bitmap.height = 2;
  bitmap.blocks[0] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  Item linear = Rect(1, 0, 0, 100, 40, 0, 0.5f);
  linear.fill.type = 2;
  linear.fill.records = {{0, 0xFF00FFFFu}, {255, kBlueRgba}};
  const float lm[6] = {32768.0f / 2000.0f, 0, -16384.0f, 0, 0, 0};
  std::copy(lm, lm + 6, linear.fill.matrix);
  Item radial = Rect(2, 0, 0, 64, 64, 0, 0.5f);
  radial.fill.type = 2;
  radial.fill.kind = 1;
  radial.fill.records = {{0, 0xFFFFFFFFu}, {128, kRedRgba}, {255, 0x00000000u}};
  const float rm[6] = {32768.0f / 1280.0f, 0, -16384.0f, 0, 32768.0f / 1280.0f, -16384.0f};
  std::copy(rm, rm + 6, radial.fill.matrix);
  Item tiles = Rect(3, 0, 0, 80, 80, 0, 0.5f);
  tiles.fill.type = 3;
  tiles.fill.bitmapId = 7;
  const float bm[6] = {1.0f / 200.0f, 0, 0, 0, 1.0f / 200.0f, 0};
  std::copy(bm, bm + 6, tiles.fill.matrix);
  const Item clipShape = Rect(4, 10, 10, 70, 30, kGreenRgba);
  const Item masked = Rect(5, 0, 0, 80, 40, kGreenRgba, 0.5f);
  Object o1, o2, o3, clip, o5;
  o1.item = 1, o1.depth = 1, o1.tx = 20 * 20, o1.ty = 20 * 20;
  o2.item = 2, o2.depth = 2, o2.tx = 140 * 20, o2.ty = 10 * 20;
  o3.item = 3, o3.depth = 3, o3.tx = 220 * 20, o3.ty = 10 * 20;
  clip.item = 4, clip.depth = 4, clip.clipDepth = 5, clip.tx = 20 * 20, clip.ty = 100 * 20;
  o5.item = 5, o5.depth = 5, o5.tx = 20 * 20, o5.ty = 100 * 20;
  VectorData& d = Load(Build(6, {bitmap, linear, radial, tiles, clipShape, masked}, {{o1, o2, o3, clip, o5}},
                             6000, 3000));
  VectorData_DrawFrame(d, 0, 0, 0, 40, 40, 1, 1, 0, 0xFFFFFF, 1);
  ReadScreen();
  EXPECT_GT(Channel(At(62, 80), 16), 200) << std::hex << At(62, 80);    // the linear gradient's yellow end
  EXPECT_GT(Channel(At(157, 80), 0), 200) << std::hex << At(157, 80);   // and its blue end
  EXPECT_GT(Channel(At(212, 82), 8), 200) << std::hex << At(212, 82);   // the radial's white centre
  EXPECT_EQ(At(265, 55), 0xFF0000u) << std::hex << At(265, 55);         // the bitmap repeating
  EXPECT_EQ(At(275, 55), 0x00FF00u) << std::hex << At(275, 55);
  EXPECT_EQ(At(285, 55), 0xFF0000u) << std::hex << At(285, 55);         // 10 pixels a texel
  EXPECT_EQ(At(275, 65), 0xFFFFFFu) << std::hex << At(275, 65);
  EXPECT_TRUE(Near(At(90, 160), 0x00FE00, 3)) << std::hex << At(90, 160);  // inside the clip
  EXPECT_EQ(At(65, 145), 0u);                                               // masked away
  if (const char* file = std::getenv("GG_WRITE_SCREENSHOT")) {
    const int w = 340, h = 200;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = At(x, y);
        uint8_t* q = &rgba[(size_t(y) * w + size_t(x)) * 4];
        q[0] = uint8_t(p >> 16), q[1] = uint8_t(p >> 8), q[2] = uint8_t(p), q[3] = 255;
      }
    EXPECT_TRUE(PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(file), rgba.data(), w, h));
  }
}

}  // namespace
