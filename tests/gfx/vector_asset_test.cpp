// Vector sprites as assets: the bitmap items' image kinds, ".kws" files
// given to sprite_add, the per-frame boxes and the shape-character lookup.
#include "image_codec_samples.h"
#include "vector_record.h"

#include "core/memory.h"
#include "gfx/image_decode.h"
#include "gfx/sprite.h"
#include "gfx/vector_sprite.h"
#include "support/save_area_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using vector_test::Build;
using vector_test::Item;
using vector_test::Object;
using vector_test::Rect;

// The decoder's own pixels of an encoded image (JPEG, PNG or GIF).
std::vector<uint32_t> Direct(const std::vector<uint8_t>& bytes, int kind) {
  // PNG output is released with PNG_FreeDecoded, and GIF or JPEG output with MemoryManager::Free.
  // The w*h pixels are copied out before either release, and a failed decode gives an empty
  // vector.
  int32_t w = 0, h = 0;
  std::vector<uint32_t> out;
  if (kind == 3) {
    const uint8_t* p = PNG_DecodeToRGBA(bytes.data(), uint32_t(bytes.size()), &w, &h);
    if (p) out.assign(reinterpret_cast<const uint32_t*>(p), reinterpret_cast<const uint32_t*>(p) + w * h);
    PNG_FreeDecoded();
    return out;
  }
  uint8_t* p = kind == 4 ? GIF_DecodeToRGBA(bytes.data(), uint32_t(bytes.size()), &w, &h)
                         : JPEG_DecodeToRGBA(bytes.data(), uint32_t(bytes.size()), &w, &h);
  if (p) out.assign(reinterpret_cast<const uint32_t*>(p), reinterpret_cast<const uint32_t*>(p) + w * h);
  MemoryManager::Free(p);
  return out;
}

// A JPEG split into a tables-only stream (its quantisation and Huffman
// tables) and the abbreviated image without them.
void SplitJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* tables, std::vector<uint8_t>* image) {
  *tables = {0xFF, 0xD8};
  *image = {0xFF, 0xD8};
  // Walks the segments after the start marker. Each segment is 0xFF, a marker byte and a
  // big-endian length that counts its own two bytes, so a length of 0x43 moves on 2 + 67 bytes.
  // Quantisation (0xDB) and Huffman (0xC4) segments go to the tables stream; all others go to the
  // image.
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xDA) break;  // the scan runs to the end
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    std::vector<uint8_t>* to = (marker == 0xDB || marker == 0xC4) ? tables : image;
    to->insert(to->end(), jpeg.begin() + ptrdiff_t(at), jpeg.begin() + ptrdiff_t(at + 2 + length));
    at += 2 + length;
  }
  // The tables stream is closed with an end marker. The image gets the scan and everything after
  // it, including the input's own end marker.
  tables->insert(tables->end(), {0xFF, 0xD9});
  image->insert(image->end(), jpeg.begin() + ptrdiff_t(at), jpeg.end());
}

// zlib's compress writes a zlib stream of at most compressBound bytes; the output is cut to the
// size it reports.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress(out.data(), &size, bytes.data(), uLong(bytes.size())), Z_OK);
  out.resize(size);
  return out;
}

TEST(VectorBitmap, EachKindDecodesItsBlocks) {
  const std::vector<uint8_t> jpeg = samples::GreyJpeg(4, 2, 128);
  const std::vector<uint8_t> png = samples::PalettePng({0, 1, 1}, {0xFF0000, 0x00FF00}, {});
  const std::vector<uint8_t> gif = samples::RowGif({1, 2, 3}, -1);
  std::vector<uint8_t> tables, abbreviated;
  SplitJpeg(jpeg, &tables, &abbreviated);
  ASSERT_GT(tables.size(), 4u);
  const std::vector<uint8_t> alpha = {0, 50, 100, 150, 200, 250, 255, 7};
  // Palette kinds read RGBA quads from block 2 and give 0xAARRGGBB. For kind 5, (10,20,30,255)
  // becomes 0xFF0A141E, and a row of width 3 with padding byte 9 takes 4 bytes. For kind 8, index
  // 5 is past the one-entry palette and gives 0. Raw kinds map bytes 1 2 3 4 to 0x04010203, and
  // pixels past the data are 0.
  struct Case {
    const char* what;
    uint32_t kind, width, height;
    std::vector<uint8_t> blocks[3];
    std::vector<uint8_t> jpegTables;
    bool decodes;
    std::vector<uint32_t> expected;  // empty: the decoder's own output of block 1
  } cases[] = {
      {"kind 1, a JPEG", 1, 0, 0, {jpeg, {}, {}}, {}, true, {}},
      {"kind 0 without tables", 0, 0, 0, {jpeg, {}, {}}, {}, true, {}},
      {"kind 0 with the data's tables", 0, 0, 0, {abbreviated, {}, {}}, tables, true, Direct(jpeg, 1)},
      {"kind 0 missing its tables", 0, 0, 0, {abbreviated, {}, {}}, {}, false, {}},
      {"kind 3, a PNG", 3, 0, 0, {png, {}, {}}, {}, true, {}},
      {"kind 4, a GIF", 4, 0, 0, {gif, {}, {}}, {}, true, {}},
      {"kind 5, palette rows padded to 4",
       5, 3, 2, {{0, 1, 2, 9, 2, 1, 0, 9}, {}, {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0}}, {}, true,
       {0xFF0A141E, 0x8028323C, 0x0046505A, 0x0046505A, 0x8028323C, 0xFF0A141E}},
      {"kind 8, an index past the palette is empty", 8, 2, 1, {{0, 5, 0, 0}, {}, {1, 2, 3, 4}}, {}, true,
       {0x04010203, 0}},
      {"kind 5, rows missing", 5, 3, 2, {{0, 1, 2, 0}, {}, {1, 2, 3, 4}}, {}, false, {}},
      {"kind 9, raw pixels", 9, 2, 1, {{1, 2, 3, 4, 5, 6, 7, 8}, {}, {}}, {}, true, {0x04010203, 0x08050607}},
      {"kind 6, pixels missing are empty", 6, 2, 2, {{1, 2, 3, 4}, {}, {}}, {}, true, {0x04010203, 0, 0, 0}},
      {"kind 7, no size", 7, 0, 4, {{1, 2, 3, 4}, {}, {}}, {}, false, {}},
      {"kind 10 is unknown", 10, 1, 1, {{1, 2, 3, 4}, {}, {}}, {}, false, {}},
      {"kind 1, not a JPEG", 1, 0, 0, {{1, 2, 3, 4, 5, 6}, {}, {}}, {}, false, {}},
      {"kind 3, a cut PNG", 3, 0, 0, {std::vector<uint8_t>(png.begin(), png.begin() + 30), {}, {}}, {}, false, {}},
      {"kind 2, damaged alpha", 2, 0, 0, {jpeg, {1, 2, 3, 4}, {}}, {}, false, {}},
  };
  // Every case decodes a version-6 bitmap item with the case's JPEG tables set on the data. A
  // failed decode must leave the pixel vector empty.
  for (const Case& c : cases) {
    VectorData d;
    d.version = 6;
    d.jpegTables = c.jpegTables;
    VectorItem item;
    item.type = VectorItem::kBitmap;
    item.bitmapKind = c.kind;
    item.bitmapWidth = c.width;
    item.bitmapHeight = c.height;
    for (int b = 0; b < 3; ++b) item.blocks[b] = c.blocks[b];
    std::vector<uint32_t> pixels;
    int32_t w = -1, h = -1;
    ASSERT_EQ(VectorBitmap_Decode(d, item, &pixels, &w, &h), c.decodes) << c.what;
    if (!c.decodes) {
      EXPECT_TRUE(pixels.empty()) << c.what;
      continue;
    }
    // Where no pixels are listed, the expected output is the plain decoder's result for block 0
    // under the case's kind. Kinds 0 and 1 both go through the JPEG decoder.
    const std::vector<uint32_t> expected = c.expected.empty() ? Direct(c.blocks[0], c.kind) : c.expected;
    ASSERT_FALSE(expected.empty()) << c.what;
    EXPECT_EQ(pixels, expected) << c.what;
    EXPECT_EQ(size_t(w) * size_t(h), pixels.size()) << c.what;
  }
  // Kind 2: the JPEG's pixels with the inflated bytes as their alpha.
  VectorData d;
  // The 4 x 2 JPEG has 8 pixels, which matches the 8 alpha bytes. Each result keeps the plain
  // decode's low 24 bits and takes the inflated byte as its alpha.
  VectorItem item;
  item.type = VectorItem::kBitmap;
  item.bitmapKind = 2;
  item.blocks[0] = jpeg;
  item.blocks[1] = Deflate(alpha);
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(VectorBitmap_Decode(d, item, &pixels, &w, &h));
  const std::vector<uint32_t> plain = Direct(jpeg, 1);
  ASSERT_EQ(pixels.size(), alpha.size());
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], (plain[i] & 0xFFFFFFu) | uint32_t(alpha[i]) << 24);
}

// Kind 0 gives a 256 x 1 ramp whose texel i is the colour at ratio i. Kind 1 gives 64 x 64 with
// the centre at texel (31, 31): 31 texels out is ratio 255, 15 texels out is 15/31 * 255 ≈ 123,
// and corners clamp to the last colour. Kind 2 is refused.
TEST(VectorBitmap, GradientTexturesFollowTheirKind) {
  VectorFillStyle f;
  f.type = VectorFillStyle::kGradient;
  f.records = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(VectorGradient_Pixels(f, &pixels, &w, &h));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_EQ(pixels[128], VectorGradient_ColourAt(f, 128));
  EXPECT_EQ(pixels[255], 0xFF0000FFu);
  f.gradientKind = 1;
  ASSERT_TRUE(VectorGradient_Pixels(f, &pixels, &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(pixels[31 * 64 + 31], 0xFFFF0000u);            // the centre: ratio 0
  EXPECT_EQ(pixels[31 * 64 + 62], 0xFF0000FFu);            // 31 texels out: ratio 255
  EXPECT_EQ(pixels[0], 0xFF0000FFu);                       // beyond: clamped
  EXPECT_EQ(pixels[31 * 64 + 46], VectorGradient_ColourAt(f, int32_t(15.0 / 31.0 * 255.0)));
  f.gradientKind = 2;
  EXPECT_FALSE(VectorGradient_Pixels(f, &pixels, &w, &h));
}

// Uses the fixture's save_ and game_ directories for the files. TearDown frees every sprite added,
// so counts start fresh in each test.
class VectorFileTest : public SaveAreaFixture {
 protected:
  void TearDown() override {
    Sprite_Free();
    SaveAreaFixture::TearDown();
  }
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Two frames: a 10 x 20 pixel rectangle, then the same 100 pixels right.
  std::vector<uint8_t> Sample() {
    // Positions are in units of 20 to a pixel: tx 2000 moves the second frame 100 pixels, and the
    // sprite is 110 x 20 pixels.
    Object first, second;
    second.tx = 100 * 20;
    return Build(6, {Rect(1, 0, 0, 10, 20, 0xFF0000FFu)}, {{first}, {second}}, 110 * 20, 20 * 20);
  }
};

// The last two arguments become the origin (3, 4), and the sprite gets the name __newsprite
// followed by its index. The bundled file is found in the game directory. Failed adds create no
// sprite, so only two sprites are added. A failed replace keeps the vector sprite already there.
TEST_F(VectorFileTest, SpriteAddReadsKwsFilesAsVectorSprites) {
  const std::vector<uint8_t> bytes = Sample();
  Write(save_ + "shape.kws", bytes);
  Write(game_ + "bundled.kws", bytes);
  Write(save_ + "shape.KWS", bytes);
  Write(save_ + "cut.kws", std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() / 2)));
  Write(save_ + "empty.kws", {});
  const int32_t before = Sprite_Count();
  const int32_t index = Sprite_Add("shape.kws", 1, false, false, false, true, 3, 4);
  ASSERT_GE(index, 0);
  CSprite* s = Sprite_Data(index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSpriteVector);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_EQ(s->width, 110);
  EXPECT_EQ(s->height, 20);
  EXPECT_EQ(s->xOrigin, 3);
  EXPECT_EQ(s->yOrigin, 4);
  EXPECT_EQ(std::string(Sprite_Name(index)), "__newsprite" + std::to_string(index));
  EXPECT_GE(Sprite_Add("bundled.kws", 1, false, false, false, true, 0, 0), 0);
  // Only the lower-case extension names a vector file; the others are
  // images, and these bytes are none.
  const int32_t count = Sprite_Count();
  EXPECT_EQ(Sprite_Add("shape.KWS", 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Add("cut.kws", 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Add("empty.kws", 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Add("missing.kws", 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), count);
  EXPECT_EQ(count, before + 2);
  // Replacing a sprite by a vector file.
  EXPECT_TRUE(Sprite_Replace(index, "bundled.kws", 1, false, false, false, true, 0, 0));
  EXPECT_EQ(Sprite_Data(index)->kind, kSpriteVector);
  EXPECT_FALSE(Sprite_Replace(index, "cut.kws", 1, false, false, false, true, 0, 0));
  EXPECT_EQ(Sprite_Data(index)->kind, kSpriteVector);
}

// Frame 1 is frame 0's box moved 100 pixels right. Frames outside 0..1 give all zeros, and the
// caller frees each box with MemoryManager::Free. ComputeBoundingBox recomputes the sprite box
// over both frames: 0..110 across, bottom 20.
TEST_F(VectorFileTest, EachFrameHasItsOwnBoxAndTheSpriteTheTimelines) {
  Write(save_ + "shape.kws", Sample());
  const int32_t index = Sprite_Add("shape.kws", 1, false, false, false, true, 0, 0);
  ASSERT_GE(index, 0);
  CSprite* s = Sprite_Data(index);
  struct Case {
    int32_t frame;
    int32_t box[4];
  } cases[] = {{0, {0, 0, 10, 20}}, {1, {100, 0, 110, 20}}, {2, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    int32_t* box = s->GetFrameBBox(c.frame);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), std::vector<int32_t>(c.box, c.box + 4)) << c.frame;
    MemoryManager::Free(box);
  }
  s->bboxLeft = s->bboxRight = 0;
  s->ComputeBoundingBox();
  EXPECT_EQ(s->bboxLeft, 0);
  EXPECT_EQ(s->bboxRight, 110);
  EXPECT_EQ(s->bboxBottom, 20);
}

// The nine-character string "Score: 10" gives 9. A tab followed by a two-byte UTF-8 character
// gives 0, and null gives 0. Item id 1 is at index 0, and id 2 is not present, giving -1.
TEST_F(VectorFileTest, ShapeTextLooksUpItsCharactersAndDrawsNothing) {
  Write(save_ + "shape.kws", Sample());
  CSprite* s = Sprite_Data(Sprite_Add("shape.kws", 1, false, false, false, true, 0, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ShapeStringIndex(1, "Score: 10"), 9);
  EXPECT_EQ(s->ShapeStringIndex(1, "\t\xC3\xA9"), 0);
  EXPECT_EQ(s->ShapeStringIndex(1, nullptr), 0);
  EXPECT_EQ(s->FindVectorItem(1), 0);
  EXPECT_EQ(s->FindVectorItem(2), -1);
}

}  // namespace
