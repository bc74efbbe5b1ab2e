// Fonts: the FONT chunk as the image builder writes it and the checked reader
// takes it, forged records refused, glyph lookup with its fallback, fonts
// made from sprites, and text splitting and measuring.
#include "gfx/font.h"
#include "gfx/text.h"
#include "gfx/texture_page.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "sprite_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Advances: space 3, A 5, B 5, C 6 (drawn one pixel right), the box 5.
const char* const kContent = R"(header
  name "Fonts"
page_entry 0 0 32 8 0 0 32 8 32 8 0
font ft_one 0
  face "Face One"
  size 9
  bold 1
  range 32 66
  charset 2
  antialias 1
  scale 2 0.5
  glyph C 10 0 4 6 6 1
  glyph A 0 0 4 6 5
  glyph " " 0 0 0 0 3
  glyph B 5 0 4 7 5
  glyph 0x25AF 15 0 4 6 5
no_font
font ft_plain -1
  glyph A 0 0 4 6 5
)";

// Byte range of a chunk's body in the image. A chunk that is not found gives begin == end == 0.
struct Span {
  uint32_t begin = 0, end = 0;
};

// Chunks start after an 8-byte image header. Each is a 4-byte tag, a 4-byte size read in host
// order, then the body. For example, a chunk at 8 with size 20 gives {16, 36}, and the next chunk
// starts at 36. The walk stops once fewer than 8 bytes remain.
Span FindChunk(const std::vector<uint8_t>& image, const char* tag) {
  for (size_t at = 8; at + 8 <= image.size();) {
    uint32_t size;
    std::memcpy(&size, &image[at + 4], 4);
    if (std::memcmp(&image[at], tag, 4) == 0) return {uint32_t(at + 8), uint32_t(at + 8 + size)};
    at += 8 + size;
  }
  return {};
}

// Widens each byte to one 16-bit unit with no multi-byte decoding, then adds a terminating 0.
std::vector<uint16_t> U16(const char* text) {
  std::vector<uint16_t> out;
  for (const char* p = text; *p; ++p) out.push_back(uint8_t(*p));
  out.push_back(0);
  return out;
}

// Builds an image from kContent and points ctx at its FONT and TPAG bodies. Tests can then forge
// words with Poke before calling Font_Load themselves.
class FontChunkTest : public ::testing::Test {
 public:
  void SetUp() override {
    content::Game game;
    std::string fault;
    ASSERT_TRUE(Content_ReadText(kContent, ".", &game, &fault)) << fault;
    ASSERT_TRUE(ImageBuilder_Build(game, &image, &fault)) << fault;
    const Span font = FindChunk(image, "FONT"), tpag = FindChunk(image, "TPAG");
    ASSERT_GT(font.end, font.begin);
    ctx.image = image.data();
    ctx.imageSize = uint32_t(image.size());
    ctx.chunkBegin = font.begin;
    ctx.chunkEnd = font.end;
    ctx.entriesBegin = tpag.begin;
    ctx.entriesEnd = tpag.end;
  }
  // Empties the font table and texture page handles so the next test starts fresh.
  void TearDown() override {
    Font_Free();
    TexturePage_ClearHandles();
  }
  uint32_t Word(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, &image[at], 4);
    return v;
  }
  void Poke(uint32_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }
  // The FONT body starts with a count word, followed by one image offset per record; index selects
  // which offset to read.
  uint32_t RecordAt(int index) const { return Word(ctx.chunkBegin + 4 + 4 * uint32_t(index)); }
  // Glyph offsets begin at byte 44 of a record, right after the glyph count word at byte 40 that
  // the forged cases poke.
  uint32_t GlyphAt(int font, int glyph) const { return Word(RecordAt(font) + 44 + 4 * uint32_t(glyph)); }
  // EXPECT rather than ASSERT, so a failed load still returns Font_Data(0) and callers check it
  // for null.
  CFontMV* Loaded() {
    std::string fault;
    EXPECT_TRUE(Font_Load(ctx, &fault)) << fault;
    return Font_Data(0);
  }
  // The box glyph 0x25AF comes back as '?' so each line compares as a narrow string.
  std::vector<std::string> Lines(const char* text, int32_t width) {
    TStringList list;
    Text_Split(Font_Data(0), text, width, &list);
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i) {
      std::string line;
      for (const uint16_t* p = list.Line(i); *p; ++p) line += *p == 0x25AF ? '?' : char(*p);
      out.push_back(line);
    }
    return out;
  }

  std::vector<uint8_t> image;
  FontChunkContext ctx;
};

TEST_F(FontChunkTest, RecordsComeBackWithTheirFieldsGlyphsAndSheet) {
  const CFontMV* f = Loaded();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Font_Count(), 3);
  EXPECT_STREQ(Font_Name(0), "ft_one");
  EXPECT_STREQ(f->GetName(), "Face One");
  EXPECT_EQ(f->GetSize(), 9);
  EXPECT_TRUE(f->GetBold());
  EXPECT_FALSE(f->GetItalic());
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->GetLast(), 66);
  EXPECT_EQ(f->charset, 2);
  EXPECT_EQ(f->antialias, 1);
  EXPECT_FLOAT_EQ(f->xscale, 2.0f);
  EXPECT_FLOAT_EQ(f->yscale, 0.5f);
  EXPECT_EQ(f->glyphCount, 5);
  EXPECT_EQ(f->lineHeight, 7) << "the tallest glyph";
  ASSERT_NE(f->entry, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(f->entry), image.data() + Word(ctx.entriesBegin + 4)) << "the sheet is used in place";
  EXPECT_EQ(f->textureWidth, 32);
  EXPECT_EQ(f->textureHeight, 8);
  const FontGlyph* c = f->GetGlyph('C');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->x, 10);
  EXPECT_EQ(c->shift, 6);
  EXPECT_EQ(c->offset, 1);

  // no_font leaves a hole at index 1, with the name "<undefined>" and null data, so ft_plain is
  // index 2.
  EXPECT_FALSE(Font_Exists(1));
  EXPECT_STREQ(Font_Name(1), "<undefined>");
  EXPECT_EQ(Font_Data(1), nullptr);
  EXPECT_EQ(Font_Find("ft_plain"), 2);
  EXPECT_EQ(Font_Find("ft_none"), -1);
  EXPECT_EQ(Font_Data(2)->entry, nullptr);
  EXPECT_STREQ(Font_Data(2)->GetName(), "ft_plain") << "the face defaults to the font's name";
  const uint16_t* map = Font_SpriteCharacterMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[65], 65);
  EXPECT_EQ(map[200], '?');
}

// ft_one has a box glyph, so 'Z' falls back to it: "AZ" is 5 + 5 = 10. ft_plain has no box, so 'Z'
// has no glyph, a shift of 0, and "AZA" is 5 + 0 + 5.
TEST_F(FontChunkTest, MissingCharactersShowTheBoxOrNothing) {
  const CFontMV* f = Loaded();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetGlyph('Z'), f->GetGlyph(kMissingGlyphCharacter));
  EXPECT_EQ(f->TextWidth(U16("AZ").data()), 10);
  const CFontMV* plain = Font_Data(2);
  EXPECT_EQ(plain->GetGlyph('Z'), nullptr);
  EXPECT_EQ(plain->GetShift('Z'), 0);
  EXPECT_EQ(plain->TextWidth(U16("AZA").data()), 10) << "a character without a glyph does not advance";
  EXPECT_EQ(plain->TextWidth(nullptr), 0);
}

// Each case forges one field. Font_Load must then fail with a fault starting "FONT: " and leave
// the table empty.
TEST_F(FontChunkTest, ForgedChunksAreRefusedWithAnEmptyTable) {
  struct Case {
    const char* what;
    std::function<void(FontChunkTest&)> forge;
  };
  const Case cases[] = {
      {"count past the chunk", [](FontChunkTest& t) { t.Poke(t.ctx.chunkBegin, 100000); }},
      {"no room for the map", [](FontChunkTest& t) { t.ctx.chunkEnd = t.RecordAt(2) + 48; }},
      {"record outside the chunk", [](FontChunkTest& t) { t.Poke(t.ctx.chunkBegin + 4, t.ctx.chunkEnd - 8); }},
      {"name outside the image", [](FontChunkTest& t) { t.Poke(t.RecordAt(0), t.ctx.imageSize + 10); }},
      {"face outside the image", [](FontChunkTest& t) { t.Poke(t.RecordAt(0) + 4, 0xFFFFFFF0u); }},
      {"sheet outside the page entries", [](FontChunkTest& t) { t.Poke(t.RecordAt(0) + 28, t.ctx.chunkBegin); }},
      {"glyph count past the chunk", [](FontChunkTest& t) { t.Poke(t.RecordAt(0) + 40, 0x40000000u); }},
      {"glyph outside the chunk", [](FontChunkTest& t) { t.Poke(t.RecordAt(0) + 44, t.ctx.chunkEnd - 4); }},
      {"kerning past the chunk",
       [](FontChunkTest& t) {
         // Forces bytes 14 and 15 of ft_plain's only glyph to 0xFF, making the kerning value there
         // run past the chunk.
         const uint32_t g = t.GlyphAt(2, 0);
         t.image[g + 14] = 0xFF;
         t.image[g + 15] = 0xFF;
       }},
      {"glyphs out of order",
       [](FontChunkTest& t) {
         // Swaps the offsets of ft_one's second and third glyphs, which puts the table out of its
         // order.
         const uint32_t a = t.GlyphAt(0, 1), b = t.GlyphAt(0, 2);
         t.Poke(t.RecordAt(0) + 44 + 4, b);
         t.Poke(t.RecordAt(0) + 44 + 8, a);
       }},
      {"chunk past the image", [](FontChunkTest& t) { t.ctx.chunkEnd = t.ctx.imageSize + 1; }},
  };
  // Each case starts from these copies. ctx.image is pointed again after the copy, because the
  // vector's buffer may have moved.
  const std::vector<uint8_t> original = image;
  const FontChunkContext clean = ctx;
  for (const Case& c : cases) {
    image = original;
    ctx = clean;
    ctx.image = image.data();
    c.forge(*this);
    std::string fault;
    EXPECT_FALSE(Font_Load(ctx, &fault)) << c.what;
    EXPECT_EQ(fault.rfind("FONT: ", 0), 0u) << c.what << ": " << fault;
    EXPECT_EQ(Font_Count(), 0) << c.what;
  }
}

// Width -1 means no wrapping. "\r\n" and "\n\r" are one break, but "\r\r" and "\n\n" give an empty
// line between. A trailing break adds no line. Trailing spaces go while leading ones stay. At 22,
// "AB AB" (23) no longer fits, so each AB (10) gets its own line. Widths 3 and 0, and text of only
// spaces, give no lines.
TEST_F(FontChunkTest, LinesSplitAtBreaksAndHashSigns) {
  ASSERT_NE(Loaded(), nullptr);
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    int32_t width;
    V lines;
  } cases[] = {
      {"A#B", -1, {"A", "B"}},
      {"A\\#B", -1, {"A#B"}},
      {"A\r\nB", -1, {"A", "B"}},
      {"A\n\rB", -1, {"A", "B"}},
      {"A\r\rB", -1, {"A", "", "B"}},
      {"A\n\nB", -1, {"A", "", "B"}},
      {"A\r", -1, {"A"}},
      {"", -1, {}},
      {"AB AB AB", -1, {"AB AB AB"}},
      // 5 + 5 + 3 + 5 + 5 = 23: two words fit 23 exactly, not 22.
      {"AB AB AB", 23, {"AB AB", "AB"}},
      {"AB AB AB", 22, {"AB", "AB", "AB"}},
      {"AB AB AB", 11, {"AB", "AB", "AB"}},
      {"ABCABC A", 12, {"ABCABC", "A"}},
      {"ABCABC\rA", 12, {"ABCABC", "A"}},
      {"AB#AB AB", 100, {"AB", "AB AB"}},
      {"A\nB", 100, {"A", "B"}},
      {"  AB", 100, {"  AB"}},
      {"AB   ", 100, {"AB"}},
      {"     ", 10, {}},
      {"AB", 3, {}},
      {"AB", 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << '"' << c.text << "\" at " << c.width;
}

// "ABC" is 5 + 5 + 6 = 16 and wider than "AB", so it sets the width. With separation 20, the first
// line adds its height of 7 and each further line adds 20. Draw_ResetTextState undoes
// Font_SetCurrent for later tests.
TEST_F(FontChunkTest, WidthIsTheWidestLineAndHeightCountsSeparations) {
  ASSERT_NE(Loaded(), nullptr);
  Font_SetCurrent(0);
  EXPECT_EQ(Text_Width("AB#ABC", -1, -1), 16);
  EXPECT_EQ(Text_Width("", -1, -1), 0);
  EXPECT_EQ(Text_Width("AB AB AB", -1, 11), 10);
  EXPECT_EQ(Text_Height("", -1, -1), 0);
  EXPECT_EQ(Text_Height("A", -1, -1), 7);
  EXPECT_EQ(Text_Height("A#B#C", 20, -1), 7 + 2 * 20);
  EXPECT_EQ(Text_Height("A#B#C", -1, -1), 3 * 7) << "a negative separation is the line height";
  EXPECT_EQ(Text_Height("     ", -1, 10), 0);
  EXPECT_EQ(Text_Height("AB", -1, 3), 0);
  Draw_ResetTextState();
}

// H align 5 and V align -1 are out of range and read back as left and top, while 2 and 1 stay
// right and middle. The reset also leaves no current font (-1).
TEST_F(FontChunkTest, AlignmentsOutsideTheirRangeGiveLeftAndTop) {
  Font_SetHAlign(5);
  EXPECT_EQ(Font_GetHAlign(), kAlignLeft);
  Font_SetHAlign(2);
  EXPECT_EQ(Font_GetHAlign(), kAlignRight);
  Font_SetVAlign(-1);
  EXPECT_EQ(Font_GetVAlign(), kAlignTop);
  Font_SetVAlign(1);
  EXPECT_EQ(Font_GetVAlign(), kAlignMiddle);
  Draw_ResetTextState();
  EXPECT_EQ(Font_GetHAlign(), kAlignLeft);
  EXPECT_EQ(Font_GetVAlign(), kAlignTop);
  EXPECT_EQ(Font_GetCurrent(), -1);
}

// ---- fonts made from sprites ----

class SpriteFontTest : public ::testing::Test {
 protected:
  // Frees the sprite fonts, re-initialises the sprites and clears texture handles, in that order.
  void TearDown() override {
    Font_Free();
    Sprite_Init();
    TexturePage_ClearHandles();
  }
  // Frames 8 x 8 whose solid columns run from left to right inclusive.
  static texture_packer::Image Columns(int32_t left, int32_t right) {
    // Pixels are row-major, 8 per row. Columns(0, 7) is a fully solid frame.
    texture_packer::Image img = SolidImage(8, 8, 0);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = left; x <= right; ++x) img.pixels[size_t(y) * 8 + size_t(x)] = 0xFFFFFFFF;
    return img;
  }
  // Builds one sprite named spr_letters from the frames and loads it. The tests below pass 0 as
  // the sprite.
  void Load(std::vector<texture_packer::Image> frames) {
    texture_packer::SpriteSettings s;
    s.name = "spr_letters";
    s.frames = std::move(frames);
    ASSERT_TRUE(BuildSpriteImage({s}, 64, &image_));
    std::string fault;
    ASSERT_TRUE(LoadSpriteImage(&image_, false, &fault)) << fault;
  }
  SpriteImage image_;
};

// Two frames cover only "xy", so 'z' is dropped and a space is appended, giving 3 glyphs. The
// space advances 10: an 8-wide frame plus the separation of 2. The first sprite font goes in the
// empty table at index 0.
TEST_F(SpriteFontTest, SurplusCharactersGoAndASpaceIsAppended) {
  Load({Columns(0, 7), Columns(0, 7)});
  const int32_t index = Font_AddSpriteExt(0, "xyz", false, 2);
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(Font_Name(index), "__newfont0");
  const CFontMV* f = Font_Data(index);
  ASSERT_EQ(f->glyphCount, 3);
  EXPECT_EQ(f->GetGlyph('z'), nullptr);
  ASSERT_NE(f->GetGlyph(' '), nullptr);
  EXPECT_EQ(f->GetShift(' '), 10) << "the widest advance";
  EXPECT_EQ(f->GetGlyph('y')->width, 1) << "the frame that shows it";
  EXPECT_EQ(f->GetFirst(), ' ');
  EXPECT_EQ(f->GetLast(), ' ' + 3);
  EXPECT_EQ(f->lineHeight, 8);

  // "x " already holds a space, so none is appended. The third call lands at index 2.
  const CFontMV* spaced = Font_Data(Font_AddSpriteExt(0, "x ", false, 0));
  EXPECT_EQ(spaced->glyphCount, 2) << "no second space";
  EXPECT_EQ(Font_AddSpriteExt(0, "x ", false, 0), 2) << "each call adds a font";
}

// Proportional glyphs are trimmed to their solid columns. Columns 2..4 give width 3, shift 3 + 1
// and offset -2; columns 1..6 give width 6 and offset -1. Fixed glyphs keep the full 8 plus 1 and
// offset 0.
TEST_F(SpriteFontTest, ProportionalGlyphsTakeTheirTrimmedWidth) {
  Load({Columns(2, 4), Columns(1, 6)});
  const CFontMV* f = Font_Data(Font_AddSpriteExt(0, "ab", true, 1));
  EXPECT_EQ(f->GetShift('a'), 3 + 1);
  EXPECT_EQ(f->GetGlyph('a')->offset, -2);
  EXPECT_EQ(f->GetShift('b'), 6 + 1);
  EXPECT_EQ(f->GetGlyph('b')->offset, -1);
  const CFontMV* fixed = Font_Data(Font_AddSpriteExt(0, "ab", false, 1));
  EXPECT_EQ(fixed->GetShift('a'), 9);
  EXPECT_EQ(fixed->GetGlyph('a')->offset, 0);
}

// Three frames from code 65 give 'A' to 'C' plus the appended space, 4 glyphs. From 254, codes the
// character map lacks come out as '?'.
TEST_F(SpriteFontTest, TheCharacterMapPicksTheCharactersOfAFirstCode) {
  Load({Columns(0, 7), Columns(0, 7), Columns(0, 7)});
  const CFontMV* f = Font_Data(Font_AddSprite(0, 65, false, 0));
  EXPECT_NE(f->GetGlyph('A'), nullptr);
  EXPECT_NE(f->GetGlyph('C'), nullptr);
  EXPECT_EQ(f->glyphCount, 4);
  const CFontMV* past = Font_Data(Font_AddSprite(0, 254, false, 0));
  EXPECT_NE(past->GetGlyph('?'), nullptr) << "codes without a character show as ?";
}

// Index 7 holds no font, so the replace fails. A deleted slot no longer exists, so a second delete
// fails.
TEST_F(SpriteFontTest, ReplacingKeepsTheNameAndDeletingTwiceFails) {
  Load({Columns(0, 7), Columns(0, 7)});
  const int32_t index = Font_AddSpriteExt(0, "ab", false, 0);
  EXPECT_TRUE(Font_ReplaceSpriteExt(index, 0, "c", false, 0));
  EXPECT_NE(Font_Data(index)->GetGlyph('c'), nullptr);
  EXPECT_STREQ(Font_Name(index), "__newfont0");
  EXPECT_FALSE(Font_ReplaceSpriteExt(7, 0, "c", false, 0));
  EXPECT_TRUE(Font_Delete(index));
  EXPECT_FALSE(Font_Delete(index));
  EXPECT_FALSE(Font_Exists(index));
}

}  // namespace

namespace {

// Measuring needs no device: the default font keeps its metrics when its
// image cannot become a texture, and makes the texture once it can.
TEST(DefaultFontTest, MeasuresWithoutADeviceAndCoversItsRange) {
  // After the reset no font is current, and Font_SetCurrent(12) leaves it so when no font 12
  // exists. "abc#d" is two lines with the default separation, so the default font's line height is
  // 11.
  Draw_ResetTextState();
  Font_SetCurrent(12);
  EXPECT_EQ(Font_GetCurrent(), -1);
  EXPECT_EQ(Text_Width("abc", -1, -1), 18);
  EXPECT_EQ(Text_Height("abc#d", -1, -1), 22);
  const CFontMV* f = Font_Default();
  EXPECT_STREQ(f->GetName(), "debug");
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->GetLast(), 136);
  EXPECT_NE(f->GetGlyph(136), nullptr);
  EXPECT_EQ(f->GetGlyph(137), nullptr) << "nothing above 136, and no box to stand in";
  EXPECT_FLOAT_EQ(f->glyphMargin, 0.5f);
  Font_FreeDefault();
}

}  // namespace
