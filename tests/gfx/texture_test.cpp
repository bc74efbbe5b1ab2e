// The texture table and native textures, on a recording device.
#include "gfx_test_util.h"

#include "gfx/image_decode.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "image_codec_samples.h"

#include <cstring>
#include <vector>

namespace {

// Recording-device fixture for the texture table. TearDown turns off on-demand creation, which two
// tests switch on.
class TextureTest : public RecordingDeviceTest {
 protected:
  void TearDown() override {
    g_CreateTexturesOnDemand = false;
    RecordingDeviceTest::TearDown();
  }
  // Makes a w x h opaque texture; the byte size passed is four per pixel.
  static int32_t Make(int w, int h) {
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0xFF112233u);
    return Texture_CreateFromPixels(w, h, px.data(), uint32_t(px.size() * 4));
  }
  // Builds a RAW block. It holds the four tag bytes, then width, height and kind as little-endian
  // 32-bit values, then the pixels, so pixel data starts at byte 16.
  static std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint32_t kind, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> b = {'R', 'A', 'W', ' '};
    for (uint32_t v : {w, h, kind})
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

// After id 2 of five is freed, the next texture takes that slot instead of a sixth.
TEST_F(TextureTest, IdsAreReusedLowestFirst) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(Make(2, 2));
  Texture_Free(ids[2]);
  EXPECT_FALSE(Texture_Exists(ids[2]));
  EXPECT_EQ(Make(2, 2), ids[2]);
}

// A double free is accepted. The index -1, the slot count (one past the last slot) and a freed id
// all report no texture, a width of 1.0 and a null pointer.
TEST_F(TextureTest, BadIdsGiveNeutralAnswers) {
  const int32_t id = Make(4, 4);
  Texture_Free(id);
  Texture_Free(id);
  for (int32_t bad : {-1, g_TextureSlotCount, id}) {
    EXPECT_FALSE(Texture_Exists(bad)) << bad;
    EXPECT_EQ(Texture_GetWidth(bad), 1.0f) << bad;
    EXPECT_EQ(Texture_Get(bad), nullptr) << bad;
  }
}

// 100 x 60 rounds up to 128 x 64, so the used fractions are 100/128 = 0.78125 and 60/64 = 0.9375.
// A render target keeps its exact width. With on-demand creation the size is also kept, and the
// device texture appears only at the first bind.
TEST_F(TextureTest, SizesRoundToPowersOfTwoUnlessCreatedOnDemand) {
  const int32_t id = Make(100, 60);
  EXPECT_EQ(Texture_Get(id)->width, 128);
  EXPECT_EQ(Texture_Get(id)->height, 64);
  EXPECT_FLOAT_EQ(Texture_GetWidth(id), 0.78125f);
  EXPECT_FLOAT_EQ(Texture_GetHeight(id), 0.9375f);
  NativeTexture* target = NativeTexture_Create(100, 60, kNativeTexRenderTarget, kTexFormatA8R8G8B8);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->width, 100);
  NativeTexture_Free(target);
  g_CreateTexturesOnDemand = true;
  NativeTexture* lazy = NativeTexture_Create(100, 60, 0, kTexFormatA8R8G8B8);
  EXPECT_EQ(lazy->width, 100);
  EXPECT_EQ(lazy->texture, nullptr) << "made at first use";
  NativeTexture_Bind(0, lazy);
  EXPECT_NE(lazy->texture, nullptr);
  NativeTexture_Free(lazy);
}

// With no device limit recorded, 8192 is the cap, so a side of 10000 rounds to 8192. The real
// limit is put back for later tests.
TEST_F(TextureTest, DeviceLimitCapsRounding) {
  const int saved = g_DeviceCaps.maxTextureWidth;
  g_DeviceCaps.maxTextureWidth = 0;
  EXPECT_EQ(Texture_GetMaxSize(), 8192u);
  EXPECT_EQ(NativeTexture_RoundSide(10000), 8192);
  g_DeviceCaps.maxTextureWidth = saved;
}

// 32-bit RAW bytes 11 22 33 44 become 0x44112233. The 16-bit pixel 0x1234 is rewritten in the
// caller's own buffer as 0x4321. Kind 2 is refused, and so is a 1000 x 1000 header backed by only
// four pixel bytes.
TEST_F(TextureTest, RawBlocksAreConvertedInPlace) {
  std::vector<uint8_t> raw32 = Raw(1, 1, 0, {0x11, 0x22, 0x33, 0x44});
  TextureImageInfo info;
  NativeTexture* t = NativeTexture_CreateFromData(raw32.data(), uint32_t(raw32.size()), &info, 6);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pixels[0], 0x44112233u) << "red, green, blue, alpha bytes become 0xAARRGGBB";
  EXPECT_EQ(info.depth, 32u);
  NativeTexture_Free(t);

  std::vector<uint8_t> raw16 = Raw(1, 1, 1, {0x34, 0x12});
  t = NativeTexture_CreateFromData(raw16.data(), uint32_t(raw16.size()), &info, 6);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(raw16[16] | raw16[17] << 8, 0x4321);
  EXPECT_EQ(info.format, 11u);
  NativeTexture_Free(t);

  std::vector<uint8_t> kind2 = Raw(1, 1, 2, {0, 0, 0, 0});
  EXPECT_EQ(NativeTexture_CreateFromData(kind2.data(), uint32_t(kind2.size()), &info, 6), nullptr);
  std::vector<uint8_t> shortBlock = Raw(1000, 1000, 0, {1, 2, 3, 4});
  EXPECT_EQ(NativeTexture_CreateFromData(shortBlock.data(), uint32_t(shortBlock.size()), &info, 6), nullptr)
      << "a header promising more pixels than the block holds";
}

// The 3 x 1 size is taken from the PNG header with no device texture made. Texture_FlushAll drops
// the device texture, and the next bind remakes it.
TEST_F(TextureTest, OnDemandPngIsSizedFromItsHeaderAndRemadeAfterAFlush) {
  g_CreateTexturesOnDemand = true;
  std::vector<uint8_t> png = samples::PalettePng({0, 1, 0}, {0xFF0000, 0x00FF00}, {});
  const int32_t id = Texture_CreatePage(png.data(), uint32_t(png.size()));
  NativeTexture* t = Texture_Get(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 3);
  EXPECT_EQ(t->height, 1);
  EXPECT_EQ(t->texture, nullptr);
  NativeTexture_Bind(0, t);
  ASSERT_NE(t->texture, nullptr);
  Texture_FlushAll(false);
  EXPECT_EQ(t->texture, nullptr);
  NativeTexture_Bind(0, t);
  EXPECT_NE(t->texture, nullptr) << "remade from the PNG it keeps";
  Texture_Free(id);
}

// The table starts with a count of 2, then a size and an offset for each image: RAW at 256 and PNG
// right after it. Indices 2 and -1 are out of range. A second Set with an offset outside the table
// fails and leaves no images loadable.
TEST_F(TextureTest, BuiltinImagesLoadByIndex) {
  std::vector<uint8_t> png = samples::PalettePng({0, 1}, {0xFF0000, 0x00FF00}, {});
  std::vector<uint8_t> raw = Raw(1, 1, 0, {1, 2, 3, 4});
  std::vector<uint8_t> table(256, 0);
  auto Put = [&](size_t at, uint32_t v) { std::memcpy(&table[at], &v, 4); };
  Put(0, 2);
  Put(4, uint32_t(raw.size()));
  Put(8, 256);
  Put(12, uint32_t(png.size()));
  Put(16, uint32_t(256 + raw.size()));
  table.insert(table.end(), raw.begin(), raw.end());
  table.insert(table.end(), png.begin(), png.end());
  ASSERT_TRUE(BuiltinImages_Set(table.data(), uint32_t(table.size())));
  EXPECT_EQ(BuiltinImages_Load(2), nullptr);
  EXPECT_EQ(BuiltinImages_Load(-1), nullptr);
  NativeTexture* t = BuiltinImages_Load(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 2);
  NativeTexture_Free(t);
  t = BuiltinImages_Load(0);
  ASSERT_NE(t, nullptr);
  NativeTexture_Free(t);
  Put(16, 0xFFFFFF00u);
  EXPECT_FALSE(BuiltinImages_Set(table.data(), uint32_t(table.size()))) << "an image outside the table";
  EXPECT_EQ(BuiltinImages_Load(0), nullptr);
}

// Binding null first makes the first bind of t a real change. The repeated bind of the same
// texture is not counted.
TEST_F(TextureTest, BindingTheSameTextureTwiceCountsOneChange) {
  NativeTexture* t = Texture_Get(Make(2, 2));
  NativeTexture_Bind(0, nullptr);
  const int before = g_TextureChanges;
  NativeTexture_Bind(0, t);
  NativeTexture_Bind(0, t);
  EXPECT_EQ(g_TextureChanges, before + 1);
}

// Data with only a PNG signature still gets a table slot, with no device texture.
TEST_F(TextureTest, UndecodableDataStillTakesASlot) {
  uint8_t junk[64] = {0x89, 'P', 'N', 'G'};
  const int32_t id = Texture_CreatePage(junk, sizeof(junk));
  EXPECT_TRUE(Texture_Exists(id));
  EXPECT_EQ(Texture_Get(id)->texture, nullptr) << "draws nothing";
}

}  // namespace
