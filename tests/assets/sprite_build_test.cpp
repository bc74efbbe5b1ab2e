// Sprites from the content's PNG files through the image builder and back
// through the runner's loader: what the packer computed is what the runner
// reads and draws with.
#include "gfx/gfx_test_util.h"
#include "gfx/image_decode.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "support/runner_harness.h"
#include "support/temp_folder.h"
#include "world/runner/game_data.h"
#include "world/runner/game_modes.h"
#include "world/runner/runner_globals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Whole fixture image as bytes; a file that cannot be opened gives an empty vector, which SetUp
// asserts against.
std::vector<uint8_t> FixtureImage() {
  std::ifstream in(GG_FIXTURE_DIR "/sprites.dat", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sprite fixture loaded by the runner on the recording device, and the
// packer's own result for the same content.
class SpriteBuild : public RecordingDeviceTest {
 protected:
  // Keeps two views of the same content for the tests to compare: the runner's sprites loaded from
  // the built fixture image, and the packer's own result computed afresh from game.txt.
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    // The memory method keeps the batch's vertices in memory at g_Batch.base, where Pending reads
    // them.
    GR_Batch_SetMethod(kVBMethodMemory);
    image_ = FixtureImage();
    ASSERT_FALSE(image_.empty()) << "the build makes " GG_FIXTURE_DIR "/sprites.dat";
    // FormPrescan has to succeed before FormProcessChunks; both report through g_GameData.fault.
    ASSERT_TRUE(FormPrescan(image_.data(), image_.size())) << g_GameData.fault;
    ASSERT_TRUE(FormProcessChunks(image_.data(), image_.size())) << g_GameData.fault;
    std::string fault;
    ASSERT_TRUE(Content_ReadFile(GG_FIXTURE_SOURCE_DIR "/sprites/game.txt", &game_, &fault)) << fault;
    ASSERT_TRUE(ImageBuilder_PackSprites(game_, &packed_, &fault)) << fault;
  }
  void TearDown() override {
    FreeGameData();
    RecordingDeviceTest::TearDown();
  }
  // Two steps: slots turns a runner sprite index into a position in packed.sprites, and that
  // sprite's entries turn a frame number into an index into packed.entries; neither is
  // bounds-checked, so callers pass present sprites and frames in range.
  const texture_packer::PageEntry& PackedEntry(int32_t sprite, int frame) const {
    const texture_packer::PackedSprite& p = packed_.packed.sprites[size_t(packed_.slots[size_t(sprite)])];
    return packed_.packed.entries[size_t(p.entries[size_t(frame)])];
  }
  std::vector<VertexPCT> Pending() const {
    // The vertices queued but not yet flushed, read straight from the batch buffer as VertexPCT.
    const VertexPCT* v = reinterpret_cast<const VertexPCT*>(g_Batch.base);
    return std::vector<VertexPCT>(v, v + g_Batch.vertexCount);
  }

  std::vector<uint8_t> image_;
  content::Game game_;
  ImageWriter::PackedSprites packed_;
};

TEST_F(SpriteBuild, TheRunnerReadsEverySpriteAsTheContentGaveIt) {
  EXPECT_TRUE(g_GameModes.newFormat);
  // Four slots, of which index 1 stays empty.
  ASSERT_EQ(Sprite_Count(), 4);
  EXPECT_FALSE(Sprite_Exists(1)) << "no_sprite leaves its slot empty";
  struct Case {
    const char* name;
    int32_t index, width, height, frames, xOrigin, yOrigin;
    int32_t box[4];  // left, top, right, bottom
    int32_t bboxMode;
    bool precise, transparent, preload;
    int32_t masks;
  } cases[] = {
      // The faint pixel at (7, 9) is below the tolerance: not in the box.
      {"spr_hero", 0, 8, 10, 2, 4, 9, {1, 1, 6, 8}, 0, true, true, false, 2},
      {"spr_coin", 2, 6, 6, 3, 3, 3, {0, 0, 5, 5}, 1, true, true, false, 1},
      {"spr_block", 3, 4, 4, 1, 0, 0, {1, 1, 2, 2}, 2, false, false, true, 1},
  };
  // Hero's box stops at (6, 8) although the sprite is 8 by 10, since the faint pixel is below the
  // tolerance; the block's box (1, 1)-(2, 2) lies inside a fully opaque frame, so it does not
  // follow the pixels.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Sprite_Find(c.name), c.index);
    const CSprite* s = Sprite_Data(c.index);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(Sprite_Name(c.index), c.name);
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->height, c.height);
    EXPECT_EQ(s->frameCount, c.frames);
    EXPECT_EQ(s->xOrigin, c.xOrigin);
    EXPECT_EQ(s->yOrigin, c.yOrigin);
    EXPECT_EQ(s->bboxLeft, c.box[0]);
    EXPECT_EQ(s->bboxTop, c.box[1]);
    EXPECT_EQ(s->bboxRight, c.box[2]);
    EXPECT_EQ(s->bboxBottom, c.box[3]);
    EXPECT_EQ(s->bboxMode, c.bboxMode);
    EXPECT_EQ(s->precise != 0, c.precise);
    EXPECT_EQ(s->transparent != 0, c.transparent);
    EXPECT_EQ(s->preload != 0, c.preload);
    // Hero keeps one mask per frame, coin one mask for all three frames.
    EXPECT_EQ(s->storedMaskCount, c.masks);
  }
  // Speed and its type travel as the content gave them: coin 15 with speedType 1, hero 30 with
  // speedType 0.
  EXPECT_EQ(Sprite_Data(2)->playbackSpeed, 15.0f);
  EXPECT_EQ(Sprite_Data(2)->speedType, 1);
  EXPECT_EQ(Sprite_Data(0)->playbackSpeed, 30.0f);
  EXPECT_EQ(Sprite_Data(0)->speedType, 0);
}

TEST_F(SpriteBuild, MasksFollowTheirKindAndTolerance) {
  struct Case {
    const char* what;
    int32_t sprite, mask, x, y;
    bool solid;
  } cases[] = {
      {"hero 0: head", 0, 0, 2, 1, true},
      {"hero 0: beside the head", 0, 0, 1, 1, false},
      {"hero 0: faint pixel under the tolerance", 0, 0, 7, 9, false},
      {"hero 1: arm", 0, 1, 1, 3, true},
      {"hero 1: no head", 0, 1, 2, 1, false},
      {"coin ellipse: centre", 2, 0, 2, 2, true},
      {"coin ellipse: inside", 2, 0, 4, 2, true},
      {"coin ellipse: right edge", 2, 0, 5, 2, false},
      {"coin ellipse: corner", 2, 0, 0, 0, false},
      {"block box: inside", 3, 0, 1, 1, true},
      {"block box: inside", 3, 0, 2, 2, true},
      {"block box: opaque but outside the box", 3, 0, 0, 0, false},
      {"block box: opaque but outside the box", 3, 0, 3, 3, false},
  };
  for (const Case& c : cases) {
    CSprite* s = Sprite_Data(c.sprite);
    ASSERT_NE(s, nullptr);
    // UnpackMasks has to run before masks and maskCount are read.
    s->UnpackMasks();
    ASSERT_GT(s->maskCount, c.mask) << c.what;
    // One byte per pixel in rows of the sprite's width, non-zero meaning solid; e.g. coin (5, 2)
    // lies inside the box 0..5 yet outside the ellipse, and block (0, 0) is opaque yet outside its
    // box.
    EXPECT_EQ(s->masks[c.mask].bytes[c.y * s->width + c.x] != 0, c.solid) << c.what;
  }
  // The precise hero mask is per frame; the coin's ellipse mask is one shared mask.
  EXPECT_TRUE(Sprite_Data(0)->oneMaskPerFrame);
  EXPECT_FALSE(Sprite_Data(2)->oneMaskPerFrame);
}

TEST_F(SpriteBuild, FramesAreTheTrimmedEntriesThePackerMade) {
  // The hand-given texture is page 0: the packed page is texture 1 of the image.
  ASSERT_EQ(g_GameData.textureIds.size(), 2u);
  // The packed page, texture index 1.
  const int32_t page = g_GameData.textureIds[1];
  for (int32_t sprite : {0, 2, 3}) {
    const CSprite* s = Sprite_Data(sprite);
    for (int f = 0; f < s->frameCount; ++f) {
      SCOPED_TRACE(std::string(s->name) + " frame " + std::to_string(f));
      const TexturePageEntry* e = s->pageEntries[f];
      const texture_packer::PageEntry& p = PackedEntry(sprite, f);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->sourceX, p.sourceX);
      EXPECT_EQ(e->sourceY, p.sourceY);
      EXPECT_EQ(e->sourceW, p.sourceW);
      EXPECT_EQ(e->sourceH, p.sourceH);
      EXPECT_EQ(e->targetX, p.targetX);
      EXPECT_EQ(e->targetY, p.targetY);
      EXPECT_EQ(e->targetW, p.targetW);
      EXPECT_EQ(e->targetH, p.targetH);
      // The bound size is the untrimmed sprite size, while the target rectangle is the trimmed
      // part inside it.
      EXPECT_EQ(e->boundW, s->width);
      EXPECT_EQ(e->boundH, s->height);
      EXPECT_EQ(e->tpage, page);
    }
  }
  // Trimming: hero frame 0 keeps its faint pixel (any alpha is stored), the
  // narrowest coin only its two middle columns, the opaque block everything.
  const TexturePageEntry* hero = Sprite_Data(0)->pageEntries[0];
  // Hero frame 0 starts at (2, 1) with size 6 by 9, so it reaches column 7 and row 9, where the
  // faint pixel is.
  EXPECT_EQ(hero->targetX, 2);
  EXPECT_EQ(hero->targetY, 1);
  EXPECT_EQ(hero->targetW, 6);
  EXPECT_EQ(hero->targetH, 9);
  const TexturePageEntry* coin = Sprite_Data(2)->pageEntries[2];
  // Coin frame 2 keeps columns 2 and 3 of its 6, at full height.
  EXPECT_EQ(coin->targetX, 2);
  EXPECT_EQ(coin->targetW, 2);
  EXPECT_EQ(coin->targetH, 6);
  const TexturePageEntry* block = Sprite_Data(3)->pageEntries[0];
  // The fully opaque block is not trimmed.
  EXPECT_EQ(block->targetW, 4);
  EXPECT_EQ(block->targetH, 4);
}

TEST_F(SpriteBuild, DrawingAFrameQuadsItsPackedEntry) {
  const int32_t page = g_GameData.textureIds[1];
  // Hero frame 1, later drawn at (100, 50).
  const texture_packer::PageEntry& p = PackedEntry(0, 1);
  Sprite_Data(0)->Draw(1, 100, 50);
  ASSERT_NE(Texture_Get(page), nullptr);
  ASSERT_EQ(g_Batch.texture, Texture_Get(page));
  const std::vector<VertexPCT> v = Pending();
  // One quad as two triangles of three vertices.
  ASSERT_EQ(v.size(), 6u);
  // The trimmed frame sits at its target offset from the origin (4, 9).
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f, u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
  for (const VertexPCT& q : v) {
    left = std::min(left, q.x), right = std::max(right, q.x), top = std::min(top, q.y), bottom = std::max(bottom, q.y);
    u0 = std::min(u0, q.u), u1 = std::max(u1, q.u), v0 = std::min(v0, q.v), v1 = std::max(v1, q.v);
  }
  // Position: draw point minus the origin (4, 9) plus the target offset, spanning the trimmed
  // size.
  EXPECT_EQ(left, 100.0f - 4 + p.targetX);
  EXPECT_EQ(top, 50.0f - 9 + p.targetY);
  EXPECT_EQ(right, left + p.targetW);
  EXPECT_EQ(bottom, top + p.targetH);
  // UVs are source coordinates over 64, the packed page's size in texels.
  EXPECT_EQ(u0, float(p.sourceX) / 64);
  EXPECT_EQ(v0, float(p.sourceY) / 64);
  EXPECT_EQ(u1, float(p.sourceX + p.sourceW) / 64);
  EXPECT_EQ(v1, float(p.sourceY + p.sourceH) / 64);
  // Flushing empties the batch before TearDown.
  GraphicsFlush();
}

TEST(SpriteBoot, TheRunnerStartsWithTheSpritesOfItsImage) {
  // Boots the runner headless on the same image; a false g_RunFlag means boot failed, with the
  // reason in g_GameData.fault.
  RunnerHarness h;
  h.Boot("-headless", FixtureImage());
  ASSERT_TRUE(g_RunFlag) << g_GameData.fault;
  EXPECT_EQ(Sprite_Count(), 4);
  EXPECT_EQ(Sprite_Find("spr_block"), 3);
  ASSERT_NE(Sprite_Data(2), nullptr);
  EXPECT_EQ(Sprite_Data(2)->frameCount, 3);
  // RunFrames returns how many frames ran.
  EXPECT_EQ(h.RunFrames(2), 2);
  h.EndPass();
  // After EndPass the sprite table is empty.
  EXPECT_EQ(Sprite_Count(), 0) << "the pass frees its sprites";
}

TEST(SpriteContent, ObjectsNameTheirSpriteAndMask) {
  content::Game g;
  std::string fault;
  // Object 0 names spr_hero as sprite and spr_block (index 3) as mask; object 1 uses spr_coin.
  ASSERT_TRUE(Content_ReadFile(GG_FIXTURE_SOURCE_DIR "/sprites/game.txt", &g, &fault)) << fault;
  ASSERT_EQ(g.objects.size(), 2u);
  EXPECT_EQ(g.objects[0].sprite, 0);
  EXPECT_EQ(g.objects[0].mask, 3);
  EXPECT_EQ(g.objects[1].sprite, 2);
  ASSERT_EQ(g.sprites.size(), 4u);
  EXPECT_EQ(g.sprites[2].frameFiles, std::vector<std::string>({"coin0.png", "coin1.png", "coin2.png"}));
  std::vector<uint8_t> image;
  ASSERT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  // Building game.txt again gives exactly the fixture's bytes, so the builder's output depends
  // only on the content.
  EXPECT_EQ(image, FixtureImage()) << "the same content gives the same bytes";
}

TEST(SpriteContent, OldFormatRecordsCarryTheFrameCountInTheirHead) {
  content::Game g;
  std::string fault;
  ASSERT_TRUE(Content_ReadFile(GG_FIXTURE_SOURCE_DIR "/sprites/game.txt", &g, &fault)) << fault;
  // versionMajor 1 selects the old record format; coin's speed of 15 with speedType 1 cannot be
  // written there, and the fault names the sprite.
  g.header.versionMajor = 1;
  std::vector<uint8_t> image;
  EXPECT_FALSE(ImageBuilder_Build(g, &image, &fault)) << "the old format has no place for a speed";
  EXPECT_NE(fault.find("spr_coin"), std::string::npos) << fault;
  // With speed 30 and speedType 0 the build goes through, and the runner reads the image with
  // newFormat off.
  g.sprites[2].speed = 30;
  g.sprites[2].speedType = 0;
  ASSERT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  ASSERT_TRUE(FormPrescan(image.data(), image.size())) << g_GameData.fault;
  ASSERT_TRUE(FormProcessChunks(image.data(), image.size())) << g_GameData.fault;
  EXPECT_FALSE(g_GameModes.newFormat);
  ASSERT_EQ(Sprite_Count(), 4);
  EXPECT_EQ(Sprite_Data(0)->frameCount, 2);
  EXPECT_EQ(Sprite_Data(2)->frameCount, 3);
  EXPECT_EQ(Sprite_Data(3)->frameCount, 1);
  EXPECT_EQ(Sprite_Data(2)->storedMaskCount, 1);
  // No fixture frees the loaded data here, so the test does.
  FreeGameData();
}

TEST(SpriteContent, MistakesAreRefusedWithTheirReason) {
  // Frame files are looked up relative to dir.
  const std::string dir = GG_FIXTURE_SOURCE_DIR "/sprites";
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"sprite s\n  frame missing.png\n", "missing.png"},
      {"sprite s\n  frame hero0.png\n  mask blob\n", "3: mask is precise, box, ellipse or diamond"},
      {"sprite s\n  frame hero0.png\n  bbox tight\n", "3: bbox is automatic, full or manual"},
      {"sprite s\n  frame hero0.png\n  speed 3 per_week\n", "3: speed is per_second or per_frame"},
      {"object o\n  sprite spr_none\n", "2: no sprite named \"spr_none\""},
      {"sprite s\n  frame hero0.png\n  sprite s\n", "unknown line \"sprite\" in sprite"},
  };
  // Reader faults carry the text's line number, as "3:" for the third line; the check only needs
  // the reason to appear somewhere in fault.
  for (const Case& c : cases) {
    content::Game g;
    std::string fault;
    EXPECT_FALSE(Content_ReadText(c.text, dir, &g, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << " -> " << fault;
  }
  // Content the text reads but the builder refuses.
  struct BuildCase {
    const char* text;
    const char* fault;
  } builds[] = {
      {"sprite s\n", "sprite s: no frames"},
      {"sprite s\n  frame hero0.png\nsprite s\n  frame block.png\n", "sprite s: a second sprite of that name"},
      {"sprite s\n  frame hero0.png block.png\n", "sprite s: frames differ in size"},
      {"sprite s\n  frame hero0.png\n  tolerance 256\n", "tolerance out of 0..255"},
      {"page_size 100\nsprite s\n  frame hero0.png\n", "power of two"},
      {"page_size 4\nsprite s\n  frame hero0.png\n", "larger than a texture page"},
  };
  // These texts read cleanly but the builder refuses them: no frames, two sprites of one name,
  // frames of different sizes, tolerance above 255, a page size that is not a power of two, and a
  // 4-texel page smaller than the 8 by 10 hero0.png.
  for (const BuildCase& c : builds) {
    content::Game g;
    std::string fault;
    ASSERT_TRUE(Content_ReadText(c.text, dir, &g, &fault)) << fault;
    std::vector<uint8_t> image;
    EXPECT_FALSE(ImageBuilder_Build(g, &image, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << " -> " << fault;
  }
}

}  // namespace

namespace {

// Pixels alternate between colour and 0 by the parity of x + y, so (0, 0) is 0 and (1, 0) is
// colour.
texture_packer::Image Checker(int32_t w, int32_t h, uint32_t colour) {
  texture_packer::Image img;
  img.width = w;
  img.height = h;
  img.pixels.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img.pixels[size_t(y) * size_t(w) + size_t(x)] = ((x + y) & 1) ? colour : 0u;
  return img;
}

}  // namespace

// One process builds many images from the same files: a source file written
// again is read again, and a page encoded a second time is the same PNG.
TEST(SpritePng, ARewrittenFileIsReadAgainAndPagesEncodeTheSame) {
  const std::string path = TestTemp_Path("gg_rewritten.png");
  // Each write truncates and replaces the file at path with the encoded image.
  auto write = [&](const texture_packer::Image& img) {
    const std::vector<uint8_t> png = texture_packer::EncodePng(img);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(png.data()),
                                                                  std::streamsize(png.size()));
  };
  texture_packer::Image read;
  std::string fault;
  write(Checker(4, 3, 0xFF112233u));
  ASSERT_TRUE(texture_packer::LoadPng(path, &read, &fault)) << fault;
  // Same path, new content: the second read must give the new 5 by 2 image, not the first one.
  EXPECT_EQ(read.pixels, Checker(4, 3, 0xFF112233u).pixels);
  write(Checker(5, 2, 0xFF445566u));
  ASSERT_TRUE(texture_packer::LoadPng(path, &read, &fault)) << fault;
  EXPECT_EQ(read.width, 5);
  EXPECT_EQ(read.pixels, Checker(5, 2, 0xFF445566u).pixels);
  std::remove(path.c_str());
  // Once the file is gone, loading the same path has to fail.
  EXPECT_FALSE(texture_packer::LoadPng(path, &read, &fault)) << "a removed file is not served from memory";

  // Half alpha; the other page below differs by one in its lowest channel byte.
  const texture_packer::Image page = Checker(64, 64, 0x80FF0000u);
  const std::vector<uint8_t> first = texture_packer::EncodePng(page);
  // Encoding the same page twice gives identical bytes.
  EXPECT_EQ(texture_packer::EncodePng(page), first);
  const std::vector<uint8_t> other = texture_packer::EncodePng(Checker(64, 64, 0x80FF0001u));
  EXPECT_NE(other, first) << "a page differing in one channel is encoded anew";
  int32_t w = 0, h = 0;
  uint8_t* rgba = PNG_DecodeToRGBA(other.data(), uint32_t(other.size()), &w, &h);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(w, 64);
  uint32_t second = 0;
  // rgba + 4 is pixel (1, 0), which carries the colour since 1 + 0 is odd; memcpy copies its four
  // bytes into one word for the comparison.
  std::memcpy(&second, rgba + 4, 4);
  EXPECT_EQ(second, 0x80FF0001u);
  // The decoded buffer is released through PNG_FreeDecoded, not by the test.
  PNG_FreeDecoded();
}
