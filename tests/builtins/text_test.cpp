// Text drawing and font built-ins through the bridge, on the recording
// device: measuring and layout in the built-in default font (glyphs 6 pixels
// wide, lines 11 high, quads grown by half a pixel), colours, sprite fonts
// and the font resource built-ins with their messages.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <memory>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "files/loadsave.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/font.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/sprite.h"
#include "gfx/text.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"
#include "os/gpu_device.h"
#include "tests/builtins/device_builtins_fixture.h"
#include "tests/gfx/sprite_image.h"

namespace {

// Default-font metrics the expected coordinates are built from: each glyph advances 6, each line
// is 11 high, and each quad is grown by half a pixel on every side. For example, a glyph drawn at
// x 10 spans 9.5 to 16.5.
constexpr float kGlyphW = 6, kLineH = 11, kMargin = 0.5f;

// Base fixture for the text tests. TearDown puts back every global the tests touch, so the next
// test again starts in the default font with its first added font at index 0.
class TextBuiltinsTest : public DeviceBuiltinsTest {
 protected:
  void SetUp() override {
    DeviceBuiltinsTest::SetUp();
  }
  void TearDown() override {
    // Alignment and the current font go back to their defaults first, so no later test inherits a
    // centred or right-aligned layout.
    Draw_ResetTextState();
    // One colour test turns this global on to see corner ids in the vertex colours; it is turned
    // off here so later colour checks see plain colours.
    g_CornerIdSwitch = false;
    Font_Free();
    Sprite_Init();
    TexturePage_ClearHandles();
    DeviceBuiltinsTest::TearDown();
  }
  // The vertices the call queued (six a glyph: tl, tr, br, br, bl, tl).
  std::vector<VertexPCT> Drawn(const char* name, std::initializer_list<RValue> args) {
    // Empties the batch so earlier drawing cannot show up in the vertices read below.
    GraphicsFlush();
    Call(name, args);
    const VertexPCT* v = reinterpret_cast<const VertexPCT*>(g_Batch.base);
    // A negative batch kind is read as nothing queued, which gives an empty vector.
    std::vector<VertexPCT> out(v, v + (g_Batch.kind >= 0 ? g_Batch.vertexCount : 0));
    // Leaves the batch empty, so draw-call counts taken after this helper start clean.
    GraphicsFlush();
    return out;
  }
  // Builds a sprite of three solid 4 x 4 frames (red, green, blue) and loads it. As the only
  // sprite, the tests refer to it as sprite 0.
  void LoadSprite() {
    texture_packer::SpriteSettings s;
    s.name = "spr_letters";
    s.frames = {SolidImage(4, 4, 0xFFFF0000), SolidImage(4, 4, 0xFF00FF00), SolidImage(4, 4, 0xFF0000FF)};
    ASSERT_TRUE(BuildSpriteImage({s}, 64, &image_));
    std::string fault;
    ASSERT_TRUE(LoadSpriteImage(&image_, true, &fault)) << fault;
    GraphicsFlush();
  }

  // Lives in the fixture rather than in LoadSprite, so it lasts until the test ends.
  SpriteImage image_;
};

// Checks that each text and font built-in is found by name with the argument count given here, and
// that the colour and color spellings share one handler.
TEST_F(TextBuiltinsTest, TheFamiliesAreRegisteredWithTheirArgumentCounts) {
  const struct {
    const char* name;
    int32_t argc;
  } cases[] = {
      {"draw_set_font", 1}, {"draw_set_halign", 1}, {"draw_set_valign", 1}, {"string_width", 1},
      {"string_height", 1}, {"string_width_ext", 3}, {"string_height_ext", 3}, {"draw_text", 3},
      {"draw_text_ext", 5}, {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8},
      {"draw_text_colour", 8}, {"draw_text_color", 8}, {"draw_text_ext_colour", 10}, {"draw_text_ext_color", 10},
      {"draw_text_transformed_colour", 11}, {"draw_text_transformed_color", 11},
      {"draw_text_ext_transformed_colour", 13}, {"draw_text_ext_transformed_color", 13},
      {"font_exists", 1}, {"font_name", 1}, {"font_get_name", 1}, {"font_get_fontname", 1}, {"font_get_size", 1},
      {"font_get_bold", 1}, {"font_get_italic", 1}, {"font_get_first", 1}, {"font_get_last", 1}, {"font_add", 6},
      {"font_add_sprite", 4}, {"font_add_sprite_ext", 4}, {"font_replace_sprite", 5},
      {"font_replace_sprite_ext", 5}, {"font_delete", 1}, {"font_add_enable_aa", 1}, {"font_add_get_enable_aa", 0},
      {"font_set_dynamic_texture_size", 1}, {"font_get_dynamic_texture_size", 0}, {"font_get_texture", 1},
      {"font_get_uvs", 2},
  };
  for (const auto& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(c.name, &id)) << c.name;
    EXPECT_EQ(Function_Record(id)->argc, c.argc) << c.name;
  }
  // The two ids start at different values so that a lookup that writes nothing cannot make them
  // agree.
  int32_t colour = -1, color = -2;
  ASSERT_TRUE(Function_FindId("draw_text_colour", &colour) && Function_FindId("draw_text_color", &color));
  EXPECT_EQ(Function_Record(colour)->handler, Function_Record(color)->handler);
}

// The '#' ends a line. Width is the widest line, and the _ext height counts the separation for
// every line but the last, which counts its full 11. For example, "a#b" with separation 20 gives
// 20 + 11 = 31. Wrapping "ab ab ab" at 30 keeps "ab ab" (5 glyphs, 30 pixels) on the first line.
TEST_F(TextBuiltinsTest, MeasuringInTheDefaultFont) {
  EXPECT_EQ(Real("string_width", {Str("")}), 0);
  EXPECT_EQ(Real("string_height", {Str("")}), 0);
  EXPECT_EQ(Real("string_height", {Str("a")}), kLineH) << "the height of M";
  EXPECT_EQ(Real("string_height", {Str("a#b")}), 2 * kLineH);
  EXPECT_EQ(Real("string_height_ext", {Str("a#b"), Num(20), Num(-1)}), kLineH + 20);
  EXPECT_EQ(Real("string_width", {Str("ab#abcd")}), 4 * kGlyphW);
  EXPECT_EQ(Real("string_width", {Num(7)}), kGlyphW);
  EXPECT_EQ(Real("string_width_ext", {Str("ab ab ab"), Num(-1), Num(30)}), 5 * kGlyphW);
  EXPECT_EQ(Real("string_height_ext", {Str("ab ab ab"), Num(5), Num(30)}), kLineH + 5);
  // A wrap width of 3 is below one glyph's 6, so nothing is laid out and the height is 0.
  EXPECT_EQ(Real("string_height_ext", {Str("ab"), Num(5), Num(3)}), 0) << "narrower than the first letter";
}

// A text is measured and drawn to its end: a form that spells 0 (an
// overlong zero, a four-byte lead read in three bytes) is a character that
// reads as U+FFFD, as a stray byte does, and ends no line.
TEST_F(TextBuiltinsTest, AFormThatSpellsZeroEndsNoLine) {
  // A lone continuation byte still counts as a character, so the text is wider than "ab" alone.
  const double stray = Real("string_width", {Str("ab\x80" "cd")});
  EXPECT_GT(stray, Real("string_width", {Str("ab")}));
  // Overlong two- and three-byte encodings of 0, and a four-byte lead cut short, each measure the
  // same as the stray byte. This holds both plainly and when wrapped at 1000.
  for (const char* zero : {"ab\xC0\x80" "cd", "ab\xE0\x80\x80" "cd", "ab\xF0\x80\x80" "cd"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(zero)));
    EXPECT_EQ(Real("string_width", {Str(zero)}), stray);
    EXPECT_EQ(Real("string_width_ext", {Str(zero), Num(-1), Num(1000)}), stray);
  }
  // The '#' after the bad form still breaks the line. "a" plus the bad character is 2 glyphs, so
  // the width comes from "abcd": 4 x 6 = 24.
  EXPECT_EQ(Real("string_width", {Str("a\xC0\x80#abcd")}), 4 * kGlyphW);
}

// Each glyph is six vertices, so v[0] is the first glyph's top left, v[2] its bottom right, and
// v[6] the second glyph's top left. Traced for (10, 20): 9.5, 19.5 to 16.5, 31.5.
TEST_F(TextBuiltinsTest, GlyphQuadsSitWhereTheAlignmentPutsThem) {
  std::vector<VertexPCT> v = Drawn("draw_text", {Num(10), Num(20), Str("abc")});
  ASSERT_EQ(v.size(), 18u);
  EXPECT_FLOAT_EQ(v[0].x, 10 - kMargin);
  EXPECT_FLOAT_EQ(v[0].y, 20 - kMargin);
  EXPECT_FLOAT_EQ(v[2].x, 10 + kGlyphW + kMargin);
  EXPECT_FLOAT_EQ(v[2].y, 20 + kLineH + kMargin);
  EXPECT_FLOAT_EQ(v[6].x, 10 + kGlyphW - kMargin);

  Call("draw_set_halign", {Num(1)});
  v = Drawn("draw_text", {Num(100), Num(0), Str("abc")});
  ASSERT_FALSE(v.empty());
  EXPECT_FLOAT_EQ(v[0].x, 100 - 9 - kMargin) << "half of 18 to the left";
  Call("draw_set_halign", {Num(2)});
  v = Drawn("draw_text", {Num(100), Num(0), Str("abc")});
  ASSERT_FALSE(v.empty());
  EXPECT_FLOAT_EQ(v[0].x, 100 - 18 - kMargin);
  // An out-of-range alignment is stored as left.
  Call("draw_set_halign", {Num(5)});
  EXPECT_EQ(Font_GetHAlign(), kAlignLeft);

  // With bottom alignment and separation 10, the three lines are placed as a 30-pixel block above
  // y. The first glyph starts at 70 - 0.5, and the third (v[12]) at 90 - 0.5.
  Call("draw_set_valign", {Num(2)});
  v = Drawn("draw_text_ext", {Num(0), Num(100), Str("a#b#c"), Num(10), Num(-1)});
  ASSERT_EQ(v.size(), 18u);
  EXPECT_FLOAT_EQ(v[0].y, 70 - kMargin) << "three lines of 10 above y";
  EXPECT_FLOAT_EQ(v[12].y, 90 - kMargin);
  // With middle alignment and separation 15, the block is 45 high. Integer halving gives 22, so
  // the top is 78 and the quad starts at 77.5.
  Call("draw_set_valign", {Num(1)});
  v = Drawn("draw_text_ext", {Num(0), Num(100), Str("a#b#c"), Num(15), Num(-1)});
  ASSERT_FALSE(v.empty());
  EXPECT_FLOAT_EQ(v[0].y, 100 - 22 - kMargin) << "45 / 2 in integers";
}

TEST_F(TextBuiltinsTest, AnyValueIsDrawnAsItsTextAndAnEscapedHashStaysOnTheLine) {
  // A number is drawn as its text: 7 is one glyph (6 vertices), and 0.5 prints as "0.50", four
  // glyphs (24 vertices).
  EXPECT_EQ(Drawn("draw_text", {Num(0), Num(0), Num(7)}).size(), 6u);
  EXPECT_EQ(Drawn("draw_text", {Num(0), Num(0), Num(0.5)}).size(), 24u) << "0.50";
  // The escaped hash is drawn as a glyph on the same line, and the backslash gets no quad. That
  // makes three glyphs, and the third starts at 2 x 6 - 0.5 = 11.5.
  const std::vector<VertexPCT> v = Drawn("draw_text", {Num(0), Num(0), Str("a\\#b")});
  ASSERT_EQ(v.size(), 18u);
  EXPECT_FLOAT_EQ(v[12].y, v[0].y);
  EXPECT_FLOAT_EQ(v[12].x, 2 * kGlyphW - kMargin);
  EXPECT_EQ(Drawn("draw_text", {Num(0), Num(0), Str("a\x01" "b")}).size(), 12u) << "no glyph, no quad";
}

TEST_F(TextBuiltinsTest, TheDrawColourAndAlphaColourEveryCorner) {
  // The colour 0x0000FF with alpha 0.5 reaches every vertex as 0x7FFF0000. Alpha 0.5 becomes 0x7F,
  // and the low byte lands in bits 16 to 23.
  Call("draw_set_colour", {Num(0x0000FF)});
  Call("draw_set_alpha", {Num(0.5)});
  const std::vector<VertexPCT> v = Drawn("draw_text", {Num(0), Num(0), Str("a")});
  ASSERT_EQ(v.size(), 6u);
  for (const VertexPCT& p : v) EXPECT_EQ(p.colour, 0x7FFF0000u);
  // With the switch on, the lowest bit of two colour channels carries the corner: top left 0, top
  // right bit 0, bottom right bit 16, bottom left both bits.
  g_CornerIdSwitch = true;
  const std::vector<VertexPCT> ids = Drawn("draw_text", {Num(0), Num(0), Str("a")});
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids[0].colour & 0x00010001u, 0u);
  EXPECT_EQ(ids[1].colour & 0x00010001u, 1u);
  EXPECT_EQ(ids[2].colour & 0x00010001u, 0x00010000u);
  EXPECT_EQ(ids[4].colour & 0x00010001u, 0x00010001u);
}

// The four corner colours span the whole line, not each glyph. v[7] is the second glyph's top
// right, and v[1] and v[6] share the colour halfway along the top, which differs from colour 1.
TEST_F(TextBuiltinsTest, CornerColoursRunAcrossTheLine) {
  const std::vector<VertexPCT> v =
      Drawn("draw_text_colour", {Num(0), Num(0), Str("ab"), Num(0x0000FF), Num(0xFF0000), Num(0x00FF00),
                                 Num(0x00FF00), Num(1)});
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour, 0xFFFF0000u) << "colour 1 at the top left";
  EXPECT_EQ(v[7].colour, 0xFF0000FFu) << "colour 2 at the top right";
  EXPECT_EQ(v[4].colour, 0xFF00FF00u) << "colour 4 at the bottom left";
  EXPECT_EQ(v[1].colour, v[6].colour) << "the glyphs meet in one colour";
  EXPECT_NE(v[1].colour, v[0].colour);
}

// At scale 2 and 90 degrees, the glyph turns about its start. Its 6-wide top edge becomes 12
// pixels running up (v[1].y = 50 - 12 - 0.5). Its 11-high side becomes 22 running right (v[4].x =
// 100 + 22 - 0.5). The half-pixel margin is not scaled.
TEST_F(TextBuiltinsTest, TransformedTextTurnsAboutItsStart) {
  const std::vector<VertexPCT> v =
      Drawn("draw_text_transformed", {Num(100), Num(50), Str("a"), Num(2), Num(2), Num(90)});
  ASSERT_EQ(v.size(), 6u);
  EXPECT_NEAR(v[0].x, 100 - kMargin, 1e-3);
  EXPECT_NEAR(v[0].y, 50 - kMargin, 1e-3);
  EXPECT_NEAR(v[1].x, 100 + kMargin, 1e-3) << "the top edge runs up the screen";
  EXPECT_NEAR(v[1].y, 50 - 2 * kGlyphW - kMargin, 1e-3);
  EXPECT_NEAR(v[4].x, 100 + 2 * kLineH - kMargin, 1e-3);
  EXPECT_NEAR(v[4].y, 50 + kMargin, 1e-3);

  // Centring also applies to the transformed _ext form: half of the 18-pixel line, 9, to the left
  // of x.
  Call("draw_set_halign", {Num(1)});
  const std::vector<VertexPCT> c =
      Drawn("draw_text_ext_transformed", {Num(100), Num(50), Str("abc"), Num(-1), Num(-1), Num(1), Num(1), Num(0)});
  ASSERT_EQ(c.size(), 18u);
  EXPECT_NEAR(c[0].x, 100 - 9 - kMargin, 1e-3);
}

// Setting a font index that does not exist leaves the current font at -1, and text still draws in
// the default font.
TEST_F(TextBuiltinsTest, AFontThatNamesNoFontLeavesTheDefaultFont) {
  Call("draw_set_font", {Num(99)});
  EXPECT_EQ(Font_GetCurrent(), -1);
  EXPECT_EQ(Drawn("draw_text", {Num(0), Num(0), Str("a")}).size(), 6u);
}

// The sprite font maps "abc" to the sprite's three frames with separation 1, so each 4-wide glyph
// advances 5. The space gets no quad but still advances, so the quads start at 10, 15 and 25, with
// no margin.
TEST_F(TextBuiltinsTest, SpriteFontsDrawTheirFramesAndSkipSpaces) {
  LoadSprite();
  const double font = Real("font_add_sprite_ext", {Num(0), Str("abc"), Num(0), Num(1)});
  EXPECT_EQ(font, 0);
  Call("draw_set_font", {Num(font)});
  EXPECT_EQ(Font_GetCurrent(), 0);
  EXPECT_EQ(Real("string_width", {Str("ab c")}), 4 * 5) << "the appended space is as wide as the widest";
  const std::vector<VertexPCT> v = Drawn("draw_text", {Num(10), Num(0), Str("ab c")});
  ASSERT_EQ(v.size(), 18u);
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_FLOAT_EQ(v[6].x, 15);
  EXPECT_FLOAT_EQ(v[12].x, 25);
  EXPECT_NE(v[0].u, v[6].u) << "each character its own frame";

  // After deletion the same index is refused by draw_set_font, and the current font falls back to
  // -1.
  Call("font_delete", {Num(font)});
  Call("draw_set_font", {Num(font)});
  EXPECT_EQ(Font_GetCurrent(), -1) << "a deleted font gives way to the default font";
}

TEST_F(TextBuiltinsTest, FontResourcesAndTheirMessages) {
  // Both sprite-font forms return -1 for a missing sprite and report the message.
  EXPECT_EQ(Real("font_add_sprite_ext", {Num(3), Str("a"), Num(0), Num(0)}), -1);
  EXPECT_TRUE(errors.Reported("Trying to create font from non-existing sprite."));
  EXPECT_EQ(Real("font_add_sprite", {Num(3), Num(32), Num(0), Num(0)}), -1);
  EXPECT_TRUE(errors.Reported("Trying to create font from non-existing sprite."));
  LoadSprite();
  EXPECT_EQ(Real("font_add_sprite_ext", {Num(0), Str("abc"), Num(1), Num(0)}), 0);
  // Font indices are handed out in order, so the second sprite font is 1.
  EXPECT_EQ(Real("font_add_sprite", {Num(0), Num(65), Num(1), Num(0)}), 1);
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("font_exists", {Num(1)}), 1);
  EXPECT_EQ(Real("font_exists", {Num(2)}), 0);
  EXPECT_EQ(Text("font_get_name", {Num(1)}), "__newfont1");
  // For an index with no font, each getter returns its own empty value: "<undefined>", "", 0, or
  // -1.
  EXPECT_EQ(Text("font_name", {Num(7)}), "<undefined>");
  EXPECT_EQ(Text("font_get_fontname", {Num(7)}), "");
  EXPECT_EQ(Real("font_get_size", {Num(7)}), 0);
  EXPECT_EQ(Real("font_get_bold", {Num(7)}), 0);
  EXPECT_EQ(Real("font_get_first", {Num(7)}), -1);
  EXPECT_EQ(Real("font_get_last", {Num(7)}), -1);
  // First is 32, not the 65 that was asked for, because the appended space is part of the font.
  EXPECT_EQ(Real("font_get_first", {Num(1)}), 32) << "the appended space comes first";
  EXPECT_EQ(Real("font_get_size", {Num(1)}), 12);

  // Replace returns 0 and reports a message for a missing sprite or a missing font, and returns 1
  // on success.
  EXPECT_EQ(Real("font_replace_sprite", {Num(0), Num(5), Num(65), Num(0), Num(0)}), 0);
  EXPECT_TRUE(errors.Reported("Trying to replace font from non-existing sprite."));
  EXPECT_EQ(Real("font_replace_sprite_ext", {Num(50), Num(0), Str("x"), Num(0), Num(0)}), 0);
  EXPECT_TRUE(errors.Reported("Trying to replace non-existing font."));
  EXPECT_EQ(Real("font_replace_sprite_ext", {Num(0), Num(0), Str("x"), Num(0), Num(0)}), 1);
  EXPECT_EQ(TakeError(), "");

  // Deleting returns 1 the first time and 0 with a message the second time. The deleted index then
  // also fails font_get_texture.
  EXPECT_EQ(Real("font_delete", {Num(0)}), 1);
  EXPECT_EQ(Real("font_delete", {Num(0)}), 0);
  EXPECT_TRUE(errors.Reported("Trying to delete non-existing font."));

  Call("font_get_texture", {Num(0)});
  EXPECT_TRUE(errors.Reported("trying to get texture from non-existing font"));

  Call("font_add_enable_aa", {Num(0)});
  EXPECT_EQ(Real("font_add_get_enable_aa"), 0);
  Call("font_add_enable_aa", {Num(1)});
  EXPECT_EQ(Real("font_add_get_enable_aa"), 1);
  Call("font_set_dynamic_texture_size", {Num(512)});
  EXPECT_EQ(Real("font_get_dynamic_texture_size"), 512);
  // Puts the dynamic texture size back to 1024, because the setting outlives the test.
  Call("font_set_dynamic_texture_size", {Num(1024)});
}

// A font file that cannot be found still yields font index 0. Its last character is 255 although
// 300 was asked for, and the font measures and draws nothing.
TEST_F(TextBuiltinsTest, AnOutlineFontFileThatIsMissingGivesAnEmptyFont) {
  const double index = Real("font_add", {Str("no_such_font.ttf"), Num(12), Num(0), Num(0), Num(32), Num(300)});
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Real("font_get_last", {Num(index)}), 255);
  Call("draw_set_font", {Num(index)});
  EXPECT_EQ(Real("string_width", {Str("abc")}), 0);
  EXPECT_TRUE(Drawn("draw_text", {Num(0), Num(0), Str("abc")}).empty());
}

}  // namespace

namespace {

// A bitmap face of our own in the BDF text format, 16 pixels to the em (12
// points at 96 dpi) and lines of 14: I is two columns wide, L six; both
// advance 8.
const char* const kFace = R"(STARTFONT 2.1
FONT -grubble-test-medium-r-normal--16-120-96-96-c-80-iso10646-1
SIZE 12 96 96
FONTBOUNDINGBOX 8 14 0 -2
STARTPROPERTIES 6
FONT_ASCENT 12
FONT_DESCENT 2
PIXEL_SIZE 16
DEFAULT_CHAR 32
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 3
STARTCHAR space
ENCODING 32
SWIDTH 500 0
DWIDTH 8 0
BBX 1 1 0 0
BITMAP
00
ENDCHAR
STARTCHAR I
ENCODING 73
SWIDTH 500 0
DWIDTH 8 0
BBX 2 10 3 0
BITMAP
C0
C0
C0
C0
C0
C0
C0
C0
C0
C0
ENDCHAR
STARTCHAR L
ENCODING 76
SWIDTH 500 0
DWIDTH 8 0
BBX 6 10 1 0
BITMAP
C0
C0
C0
C0
C0
C0
C0
C0
C0
FC
ENDCHAR
ENDFONT
)";

// Fixture for fonts read from a file. It writes the BDF face into a fresh temporary directory that
// serves as the load and save root, and TearDown removes it.
class OutlineFontTest : public TextBuiltinsTest {
 protected:
  void SetUp() override {
    TextBuiltinsTest::SetUp();
    // mkdtemp fills in the X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/ggfontsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = std::string(tmpl) + "/";
    LoadSave_SetRoots(root_, root_, root_);
    ASSERT_TRUE(LoadSave_WriteFile("grubble.bdf", kFace, int32_t(std::strlen(kFace))));
  }
  void TearDown() override {
    // Restores the atlas size before the base TearDown frees the fonts, since the built-in needs
    // the runtime still set up.
    Call("font_set_dynamic_texture_size", {Num(1024)});
    LoadSave_DeleteFile("grubble.bdf");
    std::filesystem::remove_all(root_);
    LoadSave_SetRoots("", "", "");
    TextBuiltinsTest::TearDown();
  }
  // Adds the face at size 12, not bold, not italic, for characters 32 to 127.
  double AddFace() { return Real("font_add", {Str("grubble.bdf"), Num(12), Num(0), Num(0), Num(32), Num(127)}); }
  // Reads the alpha byte of the font texture's pixel at (x, y). Returns 999, which no 8-bit alpha
  // can equal, when there is no texture or no pixels, so the comparison fails.
  static uint32_t AlphaAt(const CFontMV* f, int32_t x, int32_t y) {
    const NativeTexture* t = Texture_Get(f->textureId);
    return t && t->pixels ? t->pixels[size_t(y) * size_t(t->width) + size_t(x)] >> 24 : 999;
  }
  std::string root_;
};

TEST_F(OutlineFontTest, GlyphsComeFromTheFaceAndAreRasterisedWhenFirstNeeded) {
  const double index = AddFace();
  ASSERT_EQ(index, 0);
  const CFontMV* f = Font_Data(0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->glyphCount, 3);
  // Line height is ascent 12 plus descent 2.
  EXPECT_EQ(f->lineHeight, 14);
  const FontGlyph* i = f->glyphs[1];
  EXPECT_EQ(i->character, 'I');
  // An x of 65535 marks a glyph with no place in the atlas yet.
  EXPECT_EQ(i->x, 65535) << "not in the atlas before it is needed";
  EXPECT_EQ(i->width, 2);
  // The I's bitmap stands on the baseline, 12 below the line top, so its cell is 12 high with the
  // ink in its bottom 10 rows.
  EXPECT_EQ(i->height, 12) << "from the line's top to the glyph's foot";
  EXPECT_EQ(i->shift, 8);
  EXPECT_EQ(i->offset, 3);
  EXPECT_EQ(Real("font_get_size", {Num(0)}), 12);

  Call("draw_set_font", {Num(0)});
  EXPECT_EQ(Real("string_width", {Str("I L")}), 24);
  ASSERT_NE(i->x, 65535);
  // The ink rows run from 2 (12 - 10) to 11 in the two columns x and x+1. Column x+2 and row 1
  // stay clear.
  EXPECT_EQ(AlphaAt(f, i->x, i->y + 2), 255u) << "the glyph's top row sits two rows down";
  EXPECT_EQ(AlphaAt(f, i->x + 1, i->y + 11), 255u);
  EXPECT_EQ(AlphaAt(f, i->x + 2, i->y + 2), 0u);
  EXPECT_EQ(AlphaAt(f, i->x, i->y + 1), 0u);

  const std::vector<VertexPCT> v = Drawn("draw_text", {Num(10), Num(20), Str("IL")});
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[0].x, 13) << "moved right by the offset, no margin";
  EXPECT_FLOAT_EQ(v[0].y, 20);
  EXPECT_FLOAT_EQ(v[2].x, 15);
  EXPECT_FLOAT_EQ(v[2].y, 32);
  // u divides by 1024 because that is the dynamic texture size this fixture keeps.
  EXPECT_FLOAT_EQ(v[0].u, float(i->x) / 1024.0f);
}

TEST_F(OutlineFontTest, ReusingACellDrawnThisFrameFlushesFirst) {
  // A 20-pixel atlas holds one cell (7 x 14 with its gaps of 2).
  Call("font_set_dynamic_texture_size", {Num(20)});
  ASSERT_EQ(AddFace(), 0);
  Call("draw_set_font", {Num(0)});
  // The count is taken after a flush, so the two extra calls belong to the draw below.
  GraphicsFlush();
  const int calls = g_Batch.drawCalls;
  const std::vector<VertexPCT> v = Drawn("draw_text", {Num(0), Num(0), Str("IL")});
  EXPECT_EQ(v.size(), 6u) << "the I went out before its cell took the L";
  EXPECT_EQ(g_Batch.drawCalls, calls + 2);
  const CFontMV* f = Font_Data(0);
  EXPECT_EQ(f->glyphs[1]->x, 65535) << "the I left the atlas";
  // The L takes the freed cell at x 2, just past the gap.
  EXPECT_EQ(f->glyphs[2]->x, 2);
}

TEST_F(OutlineFontTest, AnAtlasTooSmallForACellDrawsNothingButStillAdvances) {
  Call("font_set_dynamic_texture_size", {Num(16)});
  ASSERT_EQ(AddFace(), 0);
  Call("draw_set_font", {Num(0)});
  // With the atlas too small for a cell, glyphs still advance: two advances of 8 = 16. Neither
  // plain nor coloured drawing queues a quad.
  EXPECT_EQ(Real("string_width", {Str("IL")}), 16);
  EXPECT_TRUE(Drawn("draw_text", {Num(0), Num(0), Str("IL")}).empty());
  EXPECT_TRUE(Drawn("draw_text_colour", {Num(0), Num(0), Str("IL"), Num(255), Num(255), Num(255), Num(255), Num(1)})
                  .empty());
}

// A file that is not a font still creates a font, but with no glyphs, so drawing queues nothing.
TEST_F(OutlineFontTest, AFileThatIsNoFontGivesAFontWithoutGlyphs) {
  ASSERT_TRUE(LoadSave_WriteFile("bad.ttf", "not a font", 10));
  const double index = Real("font_add", {Str("bad.ttf"), Num(12), Num(0), Num(0), Num(32), Num(127)});
  EXPECT_TRUE(Font_Exists(int32_t(index)));
  EXPECT_EQ(Font_Data(int32_t(index))->glyphCount, 0);
  Call("draw_set_font", {Num(index)});
  EXPECT_TRUE(Drawn("draw_text", {Num(0), Num(0), Str("IL")}).empty());
  LoadSave_DeleteFile("bad.ttf");
}

}  // namespace
