// The font fixture loaded by the runner: the FONT chunk read in image order
// before its page entries and pages, its sheet drawn from the page texture,
// and the font found by name and measured through the built-ins.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/value.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "support/runner_harness.h"

namespace {

// Each test boots the runner harness on the fonts.dat fixture; TearDown frees the last built-in
// result, then ends the pass.
class FontImage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/fonts.dat");
    ASSERT_FALSE(image.empty());
    h.Boot("", image);
  }
  void TearDown() override {
    RValue_Release(&last);
    h.EndPass();
  }
  // Finds the built-in's id by name, passes pointers to copies of the arguments, then releases
  // those copies. An unknown name fails as a non-fatal expectation and skips the call. The
  // returned reference is the member last, which the next Call overwrites.
  const RValue& Call(const char* name, std::initializer_list<RValue> list) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    std::vector<RValue> args(list);
    std::vector<RValue*> pointers;
    for (RValue& v : args) pointers.push_back(&v);
    if (id >= 0) Builtin_Call(nullptr, nullptr, &last, int32_t(args.size()), id, pointers.data());
    for (RValue& v : args) RValue_Release(&v);
    return last;
  }
  static RValue Str(const char* text) {
    RValue v{};
    RValue_SetString(&v, text);
    return v;
  }
  // A non-real result becomes -12345, so the caller's equality check fails instead of reading a
  // field of the wrong kind.
  double Real(const char* name, std::initializer_list<RValue> list) {
    const RValue& r = Call(name, list);
    return RValue_Kind(&r) == VALUE_REAL ? r.val : -12345;
  }

  RunnerHarness h;
  RValue last{};
};

TEST_F(FontImage, TheFontSlotsAndTheSheetOnItsPage) {
  // Two slots are counted but slot 0 holds no font, so only slot 1 is used below.
  EXPECT_EQ(Font_Count(), 2);
  EXPECT_FALSE(Font_Exists(0));
  EXPECT_STREQ(Font_Name(1), "ft_small");
  const CFontMV* f = Font_Data(1);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->entry, nullptr);
  // The page entry's page number is looked up as a texture slot; the fixture's page is 32 x 8.
  const TextureSlot* slot = Texture_GetSlot(f->entry->tpage);
  ASSERT_NE(slot, nullptr) << "the page number became the page's texture";
  EXPECT_EQ(slot->width, 32);
  EXPECT_EQ(slot->height, 8);
  EXPECT_GE(f->GetTexture(), kTexturePageHandleBase);
}

TEST_F(FontImage, TheBuiltinsFindAndMeasureTheFont) {
  EXPECT_EQ(Real("asset_get_index", {Str("ft_small")}), 1);
  EXPECT_EQ(Real("asset_get_type", {Str("ft_small")}), 7);
  EXPECT_EQ(Real("font_get_size", {RValue_Real(1)}), 9);
  EXPECT_EQ(Real("font_get_bold", {RValue_Real(1)}), 1);
  EXPECT_EQ(Real("font_get_first", {RValue_Real(1)}), 32);
  EXPECT_EQ(Real("font_get_last", {RValue_Real(1)}), 66);
  const RValue& face = Call("font_get_fontname", {RValue_Real(1)});
  ASSERT_EQ(RValue_Kind(&face), VALUE_STRING);
  EXPECT_STREQ(RValue_GetString(&face), "Grubble Sans");
  Call("draw_set_font", {RValue_Real(1)});
  EXPECT_EQ(Font_GetCurrent(), 1);
  // The widths add up glyph by glyph: A 5, B 5, C 6.
  EXPECT_EQ(Real("string_width", {Str("ABC")}), 5 + 5 + 6);
  // The space adds 3. Z (90) lies past the font's last character (66), so it is measured as the
  // 5-wide box.
  EXPECT_EQ(Real("string_width", {Str("A Z")}), 5 + 3 + 5) << "Z shows the box";
  EXPECT_EQ(Real("string_height", {Str("A#B")}), 12);
  const RValue& uvs = Call("font_get_uvs", {RValue_Real(1), RValue_Real(0)});
  // Only the result's kind is checked, not the UV values.
  ASSERT_EQ(RValue_Kind(&uvs), VALUE_ARRAY);
}

TEST_F(FontImage, GameEndForgetsTheFontAndTheAlignment) {
  Call("draw_set_font", {RValue_Real(1)});
  Call("draw_set_halign", {RValue_Real(2)});
  h.EndPass();
  EXPECT_EQ(Font_GetCurrent(), -1);
  EXPECT_EQ(Font_GetHAlign(), kAlignLeft);
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/fonts.dat");
  // The test boots again so that TearDown's EndPass ends a booted pass, as in the other tests.
  h.Boot("", image);
}

}  // namespace
