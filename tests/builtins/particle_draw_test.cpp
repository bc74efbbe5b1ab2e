// Drawing particle systems on the recording device: the shape quads in the
// batch (place, rotation, colour word, texture), the draw order, the blend
// switches of additive types, where a pass stops, and the shape images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builtins/particles.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/random.h"
#include "os/gpu_device.h"
#include "tests/builtins/device_builtins_fixture.h"
#include "tests/gfx/sprite_image.h"

namespace {

class ParticleDrawTest : public DeviceBuiltinsTest {
 protected:
  // Each test gets one particle system and one type that lives 10 steps, drawn at depth 0. The
  // flush and the log clear leave the batch and the device log empty, so Pending and Find see only
  // the test's own drawing.
  void SetUp() override {
    DeviceBuiltinsTest::SetUp();
    Particles_Init();
    ParticleShapes_CreateTextures();
    SetDrawDepth(0);
    ps_ = ParticleSystem_Create(-1, true);
    type_ = ParticleType_Create();
    ParticleType_Life(type_, 10, 10);
    GraphicsFlush();
    log_.Clear();
  }
  // Resets the sprites and the texture page handles, which the sprite and embedded-image tests
  // fill, before the particle state is freed.
  void TearDown() override {
    Sprite_Init();
    TexturePage_ClearHandles();
    Particles_Free();
    DeviceBuiltinsTest::TearDown();
  }
  // Reads the vertices still waiting in the batch, before a flush sends them; the buffer is read
  // as position-colour-texture vertices, six per quad in these tests.
  std::vector<VertexPCT> Pending() const {
    const VertexPCT* v = reinterpret_cast<const VertexPCT*>(g_Batch.base);
    return std::vector<VertexPCT>(v, v + g_Batch.vertexCount);
  }
  // Returns the index of the first log line at or after from that starts with prefix, or -1;
  // passing an earlier match as from checks the order of two lines.
  int Find(const std::string& prefix, int from = 0) const {
    for (size_t i = size_t(from); i < log_.lines.size(); ++i)
      if (log_.lines[i].compare(0, prefix.size(), prefix) == 0) return int(i);
    return -1;
  }

  int32_t ps_ = -1, type_ = -1;
};

TEST_F(ParticleDrawTest, AShapeParticleIsA64PixelQuadOnItsWholePixelPosition) {
  // Shape 1 at half scale in x and full scale in y gives ±16 in x and ±32 in y about the centre.
  ParticleType_Shape(type_, 1);
  ParticleType_Colour1(type_, 0x0000FF);
  ParticleType_Alpha1(type_, 0.5f);
  ParticleType_Scale(type_, 0.5f, 1.0f);
  ParticleSystem_Position(ps_, 5, 5);
  // The position 10.7, 20.2 plus the system offset of 5 is 15.7, 25.2; the quad centre lands on
  // 15, 25 with the fractions dropped.
  Particles_Create(ps_, 10.7f, 20.2f, type_, 1);
  g_DrawDepth = 7;  // as the room draw's depth in 3D mode
  ParticleSystem_Draw(ps_);
  ASSERT_EQ(g_Batch.texture, ParticleShape_Texture(1));
  const std::vector<VertexPCT> v = Pending();
  // One quad is two triangles, so six vertices.
  ASSERT_EQ(v.size(), 6u);
  // Top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
  const float expected[6][4] = {{-16, -32, 0, 0}, {16, -32, 1, 0}, {16, 32, 1, 1},
                                {16, 32, 1, 1},   {-16, 32, 0, 1}, {-16, -32, 0, 0}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, 15 + expected[k][0]) << k;
    EXPECT_FLOAT_EQ(v[k].y, 25 + expected[k][1]) << k;
    EXPECT_FLOAT_EQ(v[k].u, expected[k][2]) << k;
    EXPECT_FLOAT_EQ(v[k].v, expected[k][3]) << k;
    EXPECT_FLOAT_EQ(v[k].z, 7.0f);
    // The colour 0x0000FF comes back as 0xFF0000 in the low bytes, and the alpha 0.5 × 255 = 127.5
    // gives 0x7F.
    EXPECT_EQ(v[k].colour, 0x7FFF0000u) << "red at alpha 127";
  }
}

TEST_F(ParticleDrawTest, TheAngleTurnsTheCornersCounterClockwiseOnScreen) {
  // Both of the first two arguments are 90, so every particle takes that angle.
  ParticleType_Orientation(type_, 90, 90, 0, 0, false);
  Particles_Create(ps_, 100, 100, type_, 1);
  ParticleSystem_Draw(ps_);
  const std::vector<VertexPCT> v = Pending();
  ASSERT_EQ(v.size(), 6u);
  // At scale 1 the top-left corner sits 32 left of and above the centre, at (68, 68); a 90 turn
  // carries it 32 below instead, to (68, 132).
  EXPECT_NEAR(v[0].x, 68.0f, 1e-3) << "the top-left corner turns to the bottom-left";
  EXPECT_NEAR(v[0].y, 132.0f, 1e-3);
}

TEST_F(ParticleDrawTest, DrawOrderNewToOldPutsTheOldestOnTop) {
  const int32_t second = ParticleType_Create();
  ParticleType_Life(second, 10, 10);
  // The colours differ only in their low byte, which shows up in the 0xFF0000 byte of the colour
  // word and tells the two quads apart.
  ParticleType_Colour1(type_, 0x000001);
  ParticleType_Colour1(second, 0x000002);
  Particles_Create(ps_, 0, 0, type_, 1);
  Particles_Create(ps_, 0, 0, second, 1);
  ParticleSystem_Draw(ps_);
  std::vector<VertexPCT> v = Pending();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour & 0xFF0000, 0x010000u) << "old to new by default";
  GraphicsFlush();
  // Order 0, set through the script built-ins, draws the newest first, so the older particle's
  // quad follows at vertex 6 and lies on top.
  Call("part_system_draw_order", {Num(ps_), Num(0)});
  Call("part_system_drawit", {Num(ps_)});
  v = Pending();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour & 0xFF0000, 0x020000u);
  EXPECT_EQ(v[6].colour & 0xFF0000, 0x010000u);
}

TEST_F(ParticleDrawTest, AdditiveTypesSwitchTheBlendAndThePassEndsNormal) {
  const int32_t normal = ParticleType_Create();
  ParticleType_Life(normal, 10, 10);
  // Only type_ is additive; the particle of the normal type follows it in the same pass.
  ParticleType_Blend(type_, true);
  Particles_Create(ps_, 0, 0, type_, 1);
  Particles_Create(ps_, 0, 0, normal, 1);
  ParticleSystem_Draw(ps_);
  // The flush sends the waiting quads, so their DrawPrimitive lines reach the log.
  GraphicsFlush();
  // The log order must be the additive DestBlend line, a draw, the DestBlend 6 line, then another
  // draw, so the additive quad goes out before the blend changes back.
  const int add = Find("SetRenderState DestBlend 2");
  ASSERT_GE(add, 0);
  const int firstDraw = Find("DrawPrimitive", add);
  const int back = Find("SetRenderState DestBlend 6", add);
  ASSERT_GE(firstDraw, 0);
  ASSERT_GT(back, firstDraw) << "the additive quad goes out before the blend returns";
  EXPECT_GE(Find("DrawPrimitive", back), 0);
}

TEST_F(ParticleDrawTest, AParticleWithoutLifeStopsThePassAndOthersAreSkipped) {
  const int32_t dead = ParticleType_Create();
  ParticleType_Life(dead, 0, 0);
  const int32_t gone = ParticleType_Create();
  ParticleType_Life(gone, 10, 10);
  // The creation order is destroyed type, live type, lifeless type, live type; drawing old to new
  // meets them in that order.
  Particles_Create(ps_, 0, 0, gone, 1);
  Particles_Create(ps_, 0, 0, type_, 1);
  Particles_Create(ps_, 0, 0, dead, 1);
  Particles_Create(ps_, 0, 0, type_, 1);
  ParticleType_Destroy(gone);
  ParticleSystem_Draw(ps_);
  EXPECT_EQ(Pending().size(), 6u) << "the destroyed type's particle is passed over, the lifeless one ends the pass";
  GraphicsFlush();
  // Shape 14 lies outside the shape table. The destroyed type's particle is skipped again, and the
  // first live particle then ends the pass before anything is added.
  ParticleType_Shape(type_, 14);
  ParticleSystem_Draw(ps_);
  EXPECT_EQ(g_Batch.vertexCount, 0) << "a shape outside the table stops the pass";
}

TEST_F(ParticleDrawTest, AutomaticDrawAndDepthChooseWhatTheRoomDrawsWhere) {
  const int32_t other = ParticleSystem_Create(-1, true);
  ParticleSystem_Depth(ps_, 5);
  // Depths 5 and 5.005 differ by less than 0.01, so a draw at depth 5 takes both systems: three
  // particles, 18 vertices.
  ParticleSystem_Depth(other, 5.005f);
  Particles_Create(ps_, 0, 0, type_, 1);
  Particles_Create(other, 0, 0, type_, 2);
  ParticleSystem_DrawAtDepth(5);
  EXPECT_EQ(Pending().size(), 18u) << "systems within 0.01 of the depth draw together";
  GraphicsFlush();
  // With automatic drawing off, the depth draw skips other and leaves only ps_'s one quad;
  // DrawAuto on other then draws nothing.
  ParticleSystem_AutomaticDraw(other, false);
  ParticleSystem_DrawAtDepth(5);
  EXPECT_EQ(Pending().size(), 6u);
  GraphicsFlush();
  ParticleSystem_DrawAuto(other);
  EXPECT_EQ(g_Batch.vertexCount, 0);
}

TEST_F(ParticleDrawTest, AnEmbeddedImageNamedForTheShapeIsDrawnInsteadOfTheTexture) {
  std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
  // A 64 by 64 texture of opaque white pixels; the size is given in bytes.
  const int32_t id = Texture_CreateFromPixels(64, 64, pixels.data(), uint32_t(pixels.size() * 4));
  ASSERT_GE(id, 0);
  // The image: a name, a page entry covering the whole texture, and a table
  // of one named image.
  std::vector<uint8_t> image(160, 0);
  // The name at offset 16 is copied with its terminating zero, 17 bytes.
  std::memcpy(&image[16], "my_pt_shape_disk", 17);
  // The page entry covers the whole 64×64 texture and refers to it by id.
  const TexturePageEntry entry = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64, int16_t(id)};
  std::memcpy(&image[64], &entry, sizeof entry);
  // The table's last two values are 16 and 64, the offsets where the name and the entry were
  // copied.
  const uint32_t table[4] = {1, 1, 16, 64};
  std::memcpy(&image[128], table, sizeof table);
  ASSERT_TRUE(EMBI_Load(&image[128], sizeof table, image.data(), uint32_t(image.size())));
  ParticleShapes_LoadEmbedded();
  // The shape's page entry points into the image buffer itself, so the buffer must outlive its
  // use; shape 2 has no named image and gets none.
  EXPECT_EQ(ParticleShape_PageEntry(1), reinterpret_cast<TexturePageEntry*>(&image[64]));
  EXPECT_EQ(ParticleShape_PageEntry(2), nullptr);

  ParticleType_Shape(type_, 1);
  Particles_Create(ps_, 100, 100, type_, 1);
  ParticleSystem_Draw(ps_);
  EXPECT_EQ(g_Batch.texture, Texture_Get(id));
  const std::vector<VertexPCT> v = Pending();
  ASSERT_EQ(v.size(), 6u);
  float left = 1e9f, right = -1e9f;
  for (const VertexPCT& p : v) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
  }
  // A 64-wide image centred on x = 100 spans 68 to 132.
  EXPECT_FLOAT_EQ(left, 68.0f) << "drawn about its middle";
  EXPECT_FLOAT_EQ(right, 132.0f);
  GraphicsFlush();
  // Once the images are cleared, reloading leaves shape 1 with no entry.
  EMBI_Clear();
  ParticleShapes_LoadEmbedded();
  EXPECT_EQ(ParticleShape_PageEntry(1), nullptr);
}

TEST_F(ParticleDrawTest, SpriteParticlesAnimateByAgeOrStretchedOverTheirLife) {
  texture_packer::SpriteSettings settings;
  // Four 4×4 frames of different solid colours packed onto a 64 page, so each frame has its own u.
  settings.name = "spr_four";
  settings.frames = {SolidImage(4, 4, 0xFFFF0000), SolidImage(4, 4, 0xFF00FF00), SolidImage(4, 4, 0xFF0000FF),
                     SolidImage(4, 4, 0xFFFFFFFF)};
  SpriteImage image;
  ASSERT_TRUE(BuildSpriteImage({settings}, 64, &image));
  std::string fault;
  ASSERT_TRUE(LoadSpriteImage(&image, true, &fault)) << fault;
  CSprite* sprite = Sprite_Data(0);
  ASSERT_NE(sprite, nullptr);
  GraphicsFlush();
  // The u of the first corner of each frame as the sprite draws it.
  std::vector<float> frameU;
  for (int32_t f = 0; f < 4; ++f) {
    sprite->Draw(f, 50, 50);
    frameU.push_back(Pending().at(0).u);
    GraphicsFlush();
  }
  // Clears the system, makes one particle, ages it with two updates and draws it, then returns the
  // frame whose u matches its first corner; -1 means nothing was drawn and -2 means no frame
  // matched.
  auto drawnFrame = [&](int32_t type) {
    ParticleSystem_ClearParticles(ps_);
    Particles_Create(ps_, 50, 50, type, 1);
    ParticleSystem_Update(ps_);
    ParticleSystem_Update(ps_);
    GraphicsFlush();
    ParticleSystem_Draw(ps_);
    const std::vector<VertexPCT> v = Pending();
    GraphicsFlush();
    if (v.empty()) return -1;
    for (int32_t f = 0; f < 4; ++f)
      if (frameU[size_t(f)] == v[0].u) return f;
    return -2;
  };
  // With a life of 8, two updates are a quarter of the life.
  ParticleType_Life(type_, 8, 8);
  ParticleType_Sprite(type_, 0, true, false, false);
  // With only the third argument true, the frame follows the age: age 2 shows frame 2.
  EXPECT_EQ(drawnFrame(type_), 2) << "one frame a step";
  ParticleType_Sprite(type_, 0, true, true, false);
  // With the fourth argument also true, the four frames are spread over the 8 steps: 2/8 × 4 gives
  // frame 1.
  EXPECT_EQ(drawnFrame(type_), 1) << "age 2 of 8 is a quarter through four frames";
  ParticleType_Sprite(type_, 0, false, false, false);
  // With both false the first frame stays.
  EXPECT_EQ(drawnFrame(type_), 0);
  ParticleType_Sprite(type_, 5, true, false, false);
  // Setting the type draws nothing by itself; the batch is still empty after drawnFrame's flush.
  EXPECT_EQ(g_Batch.vertexCount, 0);
  Particles_Create(ps_, 50, 50, type_, 1);
  ParticleSystem_Draw(ps_);
  // Sprite 5 is not loaded, so the particle is drawn with shape 0's texture instead.
  EXPECT_EQ(g_Batch.texture, ParticleShape_Texture(0)) << "a sprite that does not exist draws the shape";
}

TEST_F(ParticleDrawTest, TheShapesAreFourteenDistinctWhiteImages) {
  // Distinct images are counted by inserting each whole pixel vector into a set.
  std::set<std::vector<uint32_t>> seen;
  std::vector<uint32_t> pixels(size_t(kParticleShapeSize) * kParticleShapeSize);
  for (int32_t s = 0; s < kParticleShapeCount; ++s) {
    ParticleShape_MakeImage(s, pixels.data());
    int covered = 0;
    for (uint32_t p : pixels) {
      // The colour bits are white in every pixel, so only alpha carries the shape.
      EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
      covered += (p >> 24) > 0 ? 1 : 0;
    }
    // Each shape covers some pixels but not all of them, and its top-left pixel is clear.
    EXPECT_GT(covered, 0) << s;
    EXPECT_LT(covered, kParticleShapeSize * kParticleShapeSize) << s;
    EXPECT_EQ(pixels[0] >> 24, 0u) << s << " leaves its corners clear";
    seen.insert(pixels);
    EXPECT_NE(ParticleShape_Texture(s), nullptr);
  }
  EXPECT_EQ(seen.size(), size_t(kParticleShapeCount));
  ParticleShape_MakeImage(1, pixels.data());
  // Index 32 × 64 + 32 is row 32, column 32, the middle of a 64-wide image.
  EXPECT_EQ(pixels[32 * 64 + 32] >> 24, 255u) << "the disk is solid in the middle";
  EXPECT_EQ(pixels[0] >> 24, 0u);
}

}  // namespace
