// The text, digit, tiling and view scripts against small stand-ins of the
// string, resource and drawing built-ins (ASCII texts, 6 pixels a character)
// and recording drawing fast paths.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "core/value_convert.h"
#include "game/code_conventions.h"
#include "object/game_descriptor.h"
#include "game/game_ids.h"
#include "object/fast_paths.h"
#include "object/function_registry.h"
#include "object/world_iface.h"
#include "tests/game/game_code_fixture.h"

using namespace game;

namespace {

// SetUp adds a sprite under this id to the simple world, so sprite_get_width and
// sprite_get_xoffset can answer for it. The in_view and draw_sprite_tiled_x tests depend on its
// width of 32 and x origin of 8.
constexpr int32_t kSprite = 3;      // 32 wide, origin x 8
constexpr int32_t kBackground = 5;  // 16 wide
// F_StringWidth counts every character as this many pixels, so "a b " measures 4 × 6 = 24.
constexpr int32_t kCharWidth = 6;

// One record per draw, from draw_background or either replaced fast path. The tests read the
// asset, frame, position, colour and alpha back in call order.
struct Drawn {
  int32_t asset;
  int32_t frame;
  double x, y;
  int32_t colour;
  double alpha;
};
std::vector<Drawn> s_drawn;

std::string Text(RValue* args, int32_t n) { return KWGetString(args, n) ? KWGetString(args, n) : ""; }
void SetText(RValue* result, const std::string& s) { RValue_SetString(result, s.c_str()); }

void F_StringCount(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  const std::string sub = Text(args, 0), s = Text(args, 1);
  int32_t n = 0;
  // Counts matches that do not overlap, because the search resumes after each match: "aa" in
  // "aaaa" gives 2, and in "aaa" gives 1. An empty sub gives 0.
  for (size_t p = s.find(sub); !sub.empty() && p != std::string::npos; p = s.find(sub, p + sub.size())) ++n;
  RValue_SetReal(r, n);
}
void F_StringPos(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  const size_t p = Text(args, 1).find(Text(args, 0));
  // Positions are 1-based and 0 means not found: "b" in "abc" gives 2.
  RValue_SetReal(r, p == std::string::npos ? 0 : double(p + 1));
}
void F_StringCopy(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  const std::string s = Text(args, 0);
  // from is raised to at least 1 and count to at least 0. A start past the end gives empty text,
  // and substr cuts a count that runs past the end: ("hello", 2, 3) gives "ell".
  const int32_t from = std::max(1, KWGetInt32(args, 1)), count = std::max(0, KWGetInt32(args, 2));
  SetText(r, size_t(from) > s.size() ? "" : s.substr(size_t(from - 1), size_t(count)));
}
void F_StringLength(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(r, double(Text(args, 0).size()));
}
// "#" breaks a line; the width is that of the widest line.
void F_StringWidth(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  // Each '#' resets the running line length. For "ab#cde" the widest line is 3, giving 18 pixels.
  size_t widest = 0, line = 0;
  for (char c : Text(args, 0)) {
    line = c == '#' ? 0 : line + 1;
    widest = std::max(widest, line);
  }
  RValue_SetReal(r, double(widest * kCharWidth));
}
void F_String(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  // The text from RValue_ToNewText is released with MemoryManager::Free once it has been set as
  // the result.
  char* text = RValue_ToNewText(&args[0]);
  SetText(r, text);
  MemoryManager::Free(text);
}
void F_StringInsert(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  std::string s = Text(args, 1);
  // The 1-based place is clamped to 1..size+1, so 0 inserts at the front and any larger value
  // appends. For "abc" with 9, the place becomes 4.
  const int32_t at = std::clamp(KWGetInt32(args, 2), 1, int32_t(s.size()) + 1);
  SetText(r, s.insert(size_t(at - 1), Text(args, 0)));
}
void F_Real(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  // atof gives 0 for text that does not start with a number.
  RValue_SetReal(r, std::atof(Text(args, 0).c_str()));
}
void F_StringDigits(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  std::string s = Text(args, 0);
  // Keeps only ASCII digits, so "-1.5" gives "15".
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c < '0' || c > '9'; }), s.end());
  SetText(r, s);
}
void F_StringCharAt(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  const std::string s = Text(args, 0);
  const int32_t i = KWGetInt32(args, 1);
  // 1-based index, and any index out of range gives empty text.
  SetText(r, i >= 1 && size_t(i) <= s.size() ? s.substr(size_t(i - 1), 1) : "");
}
void F_SpriteGetWidth(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  SpriteInfo info{};
  // -1 when the world has no sprite under that id.
  RValue_SetReal(r, g_InstanceWorld->Sprite(KWGetInt32(args, 0), &info) ? info.width : -1);
}
void F_SpriteGetXoffset(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  SpriteInfo info{};
  RValue_SetReal(r, g_InstanceWorld->Sprite(KWGetInt32(args, 0), &info) ? info.xOrigin : -1);
}
void F_BackgroundGetWidth(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  // Only kBackground is known, and it is 16 wide. Every other id gives -1.
  RValue_SetReal(r, KWGetInt32(args, 0) == kBackground ? 16 : -1);
}
void F_DrawBackground(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Recorded with frame 0, colour 0 and alpha 1. The draw_background_tiled_x test checks only the
  // asset and the x values.
  s_drawn.push_back({KWGetInt32(args, 0), 0, KWGetReal(args, 1), KWGetReal(args, 2), 0, 1});
}

// Installed over g_FastPaths.drawSprite in SetUp. It records white and full alpha, and the float
// coordinates widen to double.
void DrawSpriteCore(CInstance*, int32_t sprite, int32_t subimage, float x, float y) {
  s_drawn.push_back({sprite, subimage, x, y, 0xFFFFFF, 1});
}
// The three unnamed floats are ignored. Only the sprite, frame, position, colour and alpha are
// kept.
void DrawSpriteExtCore(CInstance*, int32_t sprite, int32_t subimage, float x, float y, float, float, float,
                       int32_t colour, float alpha) {
  s_drawn.push_back({sprite, subimage, x, y, colour, alpha});
}

class TextScripts : public GameCodeTest {
 protected:
  void RegisterBuiltins() override {
    Function_Add("string_count", F_StringCount, 2, false);
    Function_Add("string_pos", F_StringPos, 2, false);
    Function_Add("string_copy", F_StringCopy, 3, false);
    Function_Add("string_length", F_StringLength, 1, false);
    Function_Add("string_width", F_StringWidth, 1, false);
    Function_Add("string", F_String, 1, false);
    Function_Add("string_insert", F_StringInsert, 3, false);
    Function_Add("real", F_Real, 1, false);
    Function_Add("string_digits", F_StringDigits, 1, false);
    Function_Add("string_char_at", F_StringCharAt, 2, false);
    Function_Add("sprite_get_width", F_SpriteGetWidth, 1, false);
    Function_Add("sprite_get_xoffset", F_SpriteGetXoffset, 1, false);
    Function_Add("background_get_width", F_BackgroundGetWidth, 1, false);
    Function_Add("draw_background", F_DrawBackground, 3, false);
  }
  void SetUp() override {
    GameCodeTest::SetUp();
    // The fields line up with the 32-pixel width and x origin of 8 described beside kSprite.
    SimpleWorld()->AddSprite(kSprite, {1, 32, 16, 8, 0});
    g_FastPaths.drawSprite = DrawSpriteCore;
    g_FastPaths.drawSpriteExt = DrawSpriteExtCore;
    s_drawn.clear();
    self = Spawn(obj::o_hud);
  }
  // The trailing 0 selects view 0 for the x position and width. When views are off, the view
  // values are still written, as zeros by default.
  void SetRoom(double width, bool views, double viewLeft = 0, double viewWidth = 0) {
    RValue w = RValue_Real(width), on = RValue_Real(views ? 1 : 0), left = RValue_Real(viewLeft),
           across = RValue_Real(viewWidth);
    SetBuiltin(self, bvar::room_width, &w);
    SetBuiltin(self, bvar::view_enabled, &on);
    SetBuiltin(self, bvar::view_xview, &left, 0);
    SetBuiltin(self, bvar::view_wview, &across, 0);
  }
  // A non-string result comes back as a marker text, so the comparison fails with a readable
  // value.
  std::string MakeWidth(RValue text, double width) {
    RunScript(script::string_make_width, self, {text, RValue_Real(width)});
    return RValue_GetString(&result) ? RValue_GetString(&result) : "<not a string>";
  }
  static RValue Str(const char* s) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetString(&v, s);
    return v;
  }
  std::vector<double> DrawnX() const {
    std::vector<double> xs;
    for (const Drawn& d : s_drawn) xs.push_back(d.x);
    return xs;
  }
  CInstance* self = nullptr;
};

// Every made text ends with a space, and '#' goes before the word that would overflow. For "a b"
// at 20, "a " is 12 pixels but "a b " is 24, so the break comes before b. In the last case "one
// two three " is 84 pixels, over 66.
TEST_F(TextScripts, StringMakeWidthBreaksBeforeTheWordThatMakesTheTextTooWide) {
  const struct {
    const char* text;
    double width;
    const char* made;
  } cases[] = {
      {"", 100, " "},
      {"a b", 24, "a b "},               // 'a b ' is 24 pixels: it fits
      {"a b", 20, "a #b "},
      {"a  b", 100, "a  b "},            // two spaces give an empty word
      {"hello a b", 12, "#hello #a #b "},  // a first word too wide, and every word after it
      {"one two three four", 66, "one two #three four "},  // "three four " is 66 wide
  };
  for (const auto& c : cases) EXPECT_EQ(MakeWidth(Str(c.text), c.width), c.made) << c.text << " / " << c.width;
  EXPECT_EQ(MakeWidth(RValue_Real(5), 100), " ") << "a text that is not a string counts as empty";
}

// The script arguments are x, y, digit count, number, colour and alpha. Digits are drawn 12 pixels
// apart. For -5 with 2 digits the sign is dropped, giving frames 0 and 5.
TEST_F(TextScripts, DrawNumHudPadsWithZerosAndDrawsLongNumbersWhole) {
  const struct {
    double number, digits;
    std::vector<int32_t> frames;
  } cases[] = {
      {7, 3, {0, 0, 7}},
      {1234, 3, {1, 2, 3, 4}},
      {-5, 2, {0, 5}},
      {42, 2.9, {4, 2, 0}},  // no zero for 0.9 missing; a third pass past the end draws frame 0
  };
  for (const auto& c : cases) {
    s_drawn.clear();
    RunScript(script::draw_num_hud, self,
              {RValue_Real(10), RValue_Real(20), RValue_Real(c.digits), RValue_Real(c.number),
               RValue_Real(0x00FF00), RValue_Real(0.5)});
    std::vector<int32_t> frames;
    for (const Drawn& d : s_drawn) frames.push_back(d.frame);
    EXPECT_EQ(frames, c.frames) << c.number;
    for (size_t i = 0; i < s_drawn.size(); ++i) {
      EXPECT_EQ(s_drawn[i].asset, spr::s_hudnum);
      EXPECT_EQ(s_drawn[i].x, 10 + 12.0 * double(i));
      EXPECT_EQ(s_drawn[i].y, 20);
      EXPECT_EQ(s_drawn[i].colour, 0x00FF00);
      EXPECT_EQ(s_drawn[i].alpha, 0.5);
    }
    // The script returns 0 in every case.
    EXPECT_EQ(result.val, 0);
  }
  EXPECT_EQ(Real(Slot(self, slot::_AlPhA)), 0.5) << "the alpha stays on the caller";
}

// With no views, 426 / 32 + 1 = 14.3125, so i runs from -1 to 14. The first tile lands at 40 mod
// 32 = 8, less 32, which is -24.
TEST_F(TextScripts, DrawSpriteTiledXCoversTheRoomOrTheView) {
  SetRoom(426, false);
  RunScript(script::draw_sprite_tiled_x, self, {RValue_Real(kSprite), RValue_Real(0), RValue_Real(40), RValue_Real(9)});
  ASSERT_EQ(s_drawn.size(), 16u) << "i from -1 to 14";
  EXPECT_EQ(s_drawn.front().x, -24);
  EXPECT_EQ(s_drawn[1].x, 8);
  EXPECT_EQ(s_drawn.back().x, 8 + 32 * 14);
  EXPECT_EQ(s_drawn.back().y, 9);

  s_drawn.clear();
  // For x -5 the remainder mod 32 is -5, so the first tile is drawn one width further left, at
  // -37.
  SetRoom(426, true, 100, 200);  // 100 / 32 + 200 / 32 + 1 = 10.375
  RunScript(script::draw_sprite_tiled_x, self, {RValue_Real(kSprite), RValue_Real(0), RValue_Real(-5), RValue_Real(0)});
  ASSERT_EQ(s_drawn.size(), 12u) << "i from -1 to 10";
  EXPECT_EQ(s_drawn.front().x, -5 - 32) << "the remainder keeps the sign of x";
}

TEST_F(TextScripts, DrawBackgroundTiledXUsesTheBackgroundsWidth) {
  // 20 mod 16 = 4, so tiles run from 4 - 16 = -12 in 16-pixel steps, for i from -1 to 7.
  SetRoom(100, false);  // 100 / 16 + 1 = 7.25
  RunScript(script::draw_background_tiled_x, self, {RValue_Real(kBackground), RValue_Real(20), RValue_Real(3)});
  EXPECT_EQ(DrawnX(), (std::vector<double>{-12, 4, 20, 36, 52, 68, 84, 100, 116}));
  EXPECT_EQ(s_drawn.front().asset, kBackground);
}

// The view spans 100..300 and the sprite covers x - 8 to x + 24. x 77 reaches 101 and x 76 only
// 100. On the right, x 307 starts at 299 but 308 starts at 300. The margin widens both sides: 67 +
// 24 + 10 = 101, and 317 - 8 = 309 < 310. y plays no part.
TEST_F(TextScripts, InViewTestsTheSpritesHorizontalReachIntoViewZero) {
  SetRoom(1000, true, 100, 200);
  self->sprite_index = kSprite;  // 32 wide, origin 8: reaches 24 pixels right of x
  const struct {
    float x, y;
    double margin;
    double inView;
  } cases[] = {
      {76, 0, 0, 0},   {77, 0, 0, 1},   {66, 0, 10, 0},    {67, 0, 10, 1},
      {307, 0, 0, 1},  {308, 0, 0, 0},  {317, 0, 10, 1},   {200, -5000, 0, 1},
  };
  for (const auto& c : cases) {
    self->SetPosition(c.x, c.y);
    RunScript(script::in_view, self, {RValue_Real(c.margin)});
    EXPECT_EQ(result.val, c.inView) << c.x << " margin " << c.margin;
  }
}

}  // namespace
