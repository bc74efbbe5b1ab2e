// The game's art as the program loads it: every sprite, background and font
// record of the built game image sits at the index the manifest fixes and
// has the size, origin, frame count, box and mask kind that the game's
// objects rely on; the pictures tile without a seam, and what must be seen
// in the dark rooms is drawn in the palette's brightest colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/compiled_game.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "support/runner_harness.h"
#include "texture_packer/texture_packer.h"
#include "world/runner/game_data.h"

namespace {

// Any field holding this value is skipped by the geometry test, so it must differ from every value
// a row does fix, including negative origins such as -16 and -4.
constexpr int kAny = -99999;  // a value the game does not fix

// One expected sprite. The sprite is looked up by name, and each int below is compared with the
// loaded record unless it is kAny.
struct Stated {
  const char* name;
  // These fields are compared in turn with width, height, frameCount, xOrigin and yOrigin of the
  // loaded sprite.
  int w, h, frames, ox, oy;
  // Only box[0] is tested for kAny. When it is fixed, all four edges are compared, so a row cannot
  // fix some edges and leave the others open.
  int box[4];   // left, top, right, bottom; box[0] == kAny: not fixed
  // This field is compared only as zero against nonzero, so any nonzero mask value on the sprite
  // counts as 1.
  int precise;  // 1 per pixel, 0 the box, kAny not fixed
};

// Leaves the box unchecked. The three zeros after kAny are never read, because only box[0] decides
// whether the box is compared.
#define NOBOX {kAny, 0, 0, 0}
// The values the game's objects are built on (collision boxes, landing
// heights, draw offsets, frame roles).
const Stated kStated[] = {
    {"s_player_mask", 32, 48, kAny, 16, 32, {6, 18, 25, 47}, 0},
    {"s_solid", 16, 16, 1, 0, 0, {0, 0, 15, 15}, 0},
    {"s_platform", 16, 16, kAny, 0, 0, {0, 0, 15, 2}, 0},
    {"s_stopper", 16, 16, kAny, 0, 0, {0, 0, 15, 15}, kAny},
    {"s_enemy_turner", 16, 16, kAny, 8, 0, {0, 0, 15, 15}, kAny},
    {"s_up", 16, 16, kAny, 0, 0, {0, 0, 15, 15}, kAny},
    {"s_barrier", 32, 48, kAny, 0, 16, {0, 0, 31, 47}, kAny},
    {"s_game_event", 16, 16, kAny, 0, 0, {0, 0, 15, 15}, kAny},
    {"s_message_event", 16, 16, 1, 0, 0, {0, 0, 15, 15}, kAny},
    {"s_grubble_beta", 32, 48, kAny, 16, 31, NOBOX, kAny},
    {"s_piper_mask", 64, 16, kAny, 32, 8, {29, 0, 34, 15}, 1},
    {"s_door", 32, 64, kAny, 0, 0, {3, 11, 28, 44}, kAny},
    {"s_gate", 16, 64, 6, 0, 0, {1, 0, 14, 63}, kAny},
    {"s_door_a", 32, 48, 2, 0, -16, NOBOX, kAny},
    {"s_door_b", 32, 48, 3, 0, -16, NOBOX, kAny},
    {"s_door_c", 32, 48, 3, 0, -16, NOBOX, kAny},
    {"s_door_d", 48, 64, 2, 0, 0, NOBOX, kAny},
    {"s_poof", 32, 32, 5, 16, 16, NOBOX, kAny},
    {"s_portal", 32, 64, 1, 16, 32, NOBOX, kAny},
    {"s_qblock", 32, 32, 4, 0, 0, NOBOX, kAny},
    {"s_qblock_used", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_brick", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_coin", 24, 24, 4, -4, -4, NOBOX, kAny},
    {"s_coin_sparkle", 18, 32, 8, 9, 16, NOBOX, kAny},
    {"s_shard", 17, 13, 3, 8, 6, NOBOX, kAny},
    {"s_mushroom", 32, 32, 1, 0, 0, {4, 4, 27, 31}, 0},
    {"s_key", 16, 16, kAny, 0, 0, NOBOX, kAny},
    {"s_glimmet", 32, 32, kAny, 0, 0, NOBOX, kAny},
    {"s_sunburst", 320, 320, 1, 160, 160, NOBOX, kAny},
    {"s_lamp_glow", 96, 96, kAny, 32, 32, NOBOX, kAny},
    {"s_statuelight", 80, 176, kAny, 40, 0, NOBOX, kAny},
    {"s_block_glow", 64, 64, 5, 16, 16, NOBOX, kAny},
    {"s_green_onoff", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_blue_onoff", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_red_onoff", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_gray_onoff", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_iblock_green", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_iblock_blue", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_iblock_red", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_iblock_green_off", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_iblock_blue_off", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_iblock_red_off", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_lightblock", 32, 32, 1, 0, 0, NOBOX, kAny},
    {"s_industrial_light", 64, 32, 2, 0, 0, NOBOX, kAny},
    {"s_lights_large", 96, 133, 1, 16, 5, NOBOX, kAny},
    {"s_leaf", 32, 32, 2, 16, 16, {2, 2, 29, 29}, 1},
    {"s_raft", 64, 16, kAny, 32, 0, {0, 0, 63, 6}, kAny},
    {"s_roperaft", 64, 32, kAny, 32, 0, {28, 0, 47, 27}, kAny},
    {"s_cutme", 32, 32, 2, 0, 0, NOBOX, kAny},
    {"s_moving_platform", 32, 32, 4, 0, 0, {0, 0, 31, 4}, 0},
    {"s_fall_platform", 32, 32, 4, 0, 0, {0, 0, 31, 4}, 0},
    {"s_plodkin", 32, 32, 4, 16, 16, {4, 5, 27, 31}, kAny},
    {"s_plodkin_past", kAny, kAny, 4, kAny, kAny, NOBOX, kAny},
    {"s_plodkin_scary", kAny, kAny, 4, kAny, kAny, NOBOX, kAny},
    {"s_brambit", kAny, kAny, 4, kAny, kAny, NOBOX, kAny},
    {"s_plodkin_squish", 32, 32, 1, 16, 16, NOBOX, kAny},
    {"s_plodkin_scary_squish", 32, 32, 1, 16, 16, NOBOX, kAny},
    {"s_brambit_killed", 32, 32, 1, 16, 16, NOBOX, kAny},
    {"s_plodkin_fly", 48, 32, 4, 24, 16, NOBOX, kAny},
    {"s_plodkin_past_fly", 48, 32, 4, 24, 16, NOBOX, kAny},
    {"s_plodkin_scary_fly", 48, 32, 4, 24, 16, NOBOX, kAny},
    {"s_bullet", 32, 24, kAny, 16, 12, NOBOX, kAny},
    {"s_bullet_past", 32, 24, kAny, 16, 12, NOBOX, kAny},
    {"s_bullet_defeat", 32, 24, kAny, 16, 12, NOBOX, kAny},
    {"s_nuclearwaffle", 32, 32, 4, 16, 16, {0, 0, 31, 31}, kAny},
    {"s_plant", 48, 48, 4, 24, 0, {3, 5, 47, 47}, kAny},
    {"s_plant_down", 48, 48, 4, 24, 48, {3, 0, 47, 42}, kAny},
    {"s_health_alt", 16, 12, 2, 2, 0, NOBOX, kAny},
    {"s_plus", 12, 12, 1, 0, 0, NOBOX, kAny},
    {"s_hudnum", 12, 12, 10, 0, 0, NOBOX, kAny},
    {"s_coin_hud", 32, 16, 4, 0, 0, NOBOX, kAny},
    {"s_actionup", 32, 32, 1, 16, 32, NOBOX, kAny},
    {"s_health_boss", 8, 40, 21, 0, 0, NOBOX, kAny},
    {"s_health_boss_big", 8, 80, 41, 0, 0, NOBOX, kAny},
    {"s_pause", 96, 48, 4, 48, 24, NOBOX, kAny},
    {"s_title", 96, 48, 4, 48, 24, NOBOX, kAny},
    {"s_titlecloud", 426, 240, 91, 0, 0, NOBOX, kAny},
    {"s_explosion", 80, 119, 22, 40, 80, NOBOX, kAny},
    {"s_eff_ring", 80, 80, 1, 40, 40, NOBOX, kAny},
    {"s_smoke_breath", 16, 16, 1, 8, 8, NOBOX, kAny},
    {"s_light_lablobby", 96, 96, 1, 32, 0, NOBOX, kAny},
    {"s_m_txt", 16, 16, kAny, kAny, kAny, NOBOX, kAny},
    {"s_m_darkness", 16, 16, kAny, kAny, kAny, NOBOX, kAny},
    {"s_m_snow", 16, 16, kAny, kAny, kAny, NOBOX, kAny},
    {"s_m_intro", 16, 16, kAny, kAny, kAny, NOBOX, kAny},
    {"s_textbox", 232, 56, 4, 4, 4, NOBOX, kAny},
    {"s_namebox", 128, 24, 1, 4, 4, NOBOX, kAny},
    {"s_messagefont", 8, 12, 95, kAny, kAny, NOBOX, kAny},
    {"s_shopwindowlight", 32, 80, kAny, 0, 0, NOBOX, kAny},
    {"s_glow_small", 16, 16, kAny, 0, 0, NOBOX, kAny},
    {"s_waterlayer", 16, 244, 4, 0, 4, NOBOX, kAny},
    {"s_sewer_water", 16, 244, 4, 0, 4, NOBOX, kAny},
    {"s_snow", 13, 13, 3, 6, 6, NOBOX, kAny},
    {"s_firefly", 8, 8, 2, 4, 4, NOBOX, kAny},
    {"s_sign", 32, 32, 1, 0, 0, {0, 6, 31, 31}, kAny},
    {"s_computer", 32, 16, 4, kAny, kAny, NOBOX, kAny},
    {"s_note_shop", 16, 16, 3, kAny, kAny, NOBOX, kAny},
    {"s_lab_employee", 32, 48, 5, 16, 31, NOBOX, kAny},
    {"s_npc_mask", 48, 48, kAny, 24, 31, {0, 11, 47, 47}, kAny},
    {"s_citizen", kAny, kAny, 6, kAny, kAny, NOBOX, kAny},
    {"s_lab_employee_star", kAny, kAny, 2, kAny, kAny, NOBOX, kAny},
    {"s_mrtodd", kAny, kAny, 4, kAny, kAny, NOBOX, kAny},
    {"s_brightwisp_popcorn", 32, 48, 42, 16, 31, NOBOX, kAny},
    {"s_fridge", 48, 48, 2, 0, 16, NOBOX, kAny},
    {"s_timemachine_off", 80, 80, 13, 40, 48, NOBOX, kAny},
    {"s_timemachine_activate", 80, 80, 3, 40, 48, NOBOX, kAny},
    {"s_timemachine_damaged", 80, 80, 1, 40, 48, NOBOX, kAny},
    {"s_trippy_bg", 426, 240, 25, 0, 0, NOBOX, kAny},
    {"s_player_noise", 32, 48, 4, 16, 31, NOBOX, kAny},
    {"s_explosion_big", 157, 229, 19, 78, 114, NOBOX, kAny},
    {"s_portal_machine", 64, 64, 1, 32, 32, NOBOX, kAny},
    {"s_lover_sit", 32, 48, 3, 16, 31, NOBOX, kAny},
    {"s_lover_stand", 32, 48, 1, 16, 31, NOBOX, kAny},
    {"s_lover", 32, 48, 4, 16, 31, NOBOX, kAny},
    {"s_mrtodd_present", 32, 48, 2, 16, 32, NOBOX, kAny},
    {"s_credits", 426, 240, 10, 0, 0, NOBOX, kAny},
    {"s_player_icecream_walk", 32, 48, 4, 16, 31, NOBOX, kAny},
    {"s_player_icecream_stand", kAny, kAny, 1, kAny, kAny, NOBOX, kAny},
    {"s_player_icecream_lookup", kAny, kAny, 1, kAny, kAny, NOBOX, kAny},
    {"s_statue_ending", 69, 102, 7, 34, 102, NOBOX, kAny},
    {"s_mrtodd_walk", 32, 48, 4, 16, 31, NOBOX, kAny},
    {"s_brightwisp_walk", 32, 48, 3, 16, 31, NOBOX, kAny},
    {"s_brightwisp", kAny, kAny, 1, kAny, kAny, NOBOX, kAny},
    {"s_brightwisp_ghost", kAny, kAny, 1, kAny, kAny, NOBOX, kAny},
    {"s_vireel_walk", 48, 48, 3, 20, 31, NOBOX, kAny},
    {"s_vireel_smoke", 48, 48, 11, kAny, kAny, NOBOX, kAny},
    {"s_sunmoon", 16, 16, 2, 8, 8, NOBOX, kAny},
    {"s_player_leaf_fly", kAny, kAny, 4, kAny, kAny, NOBOX, kAny},
    {"s_player_jump", kAny, kAny, 2, kAny, kAny, NOBOX, kAny},
    {"s_player_hurt", kAny, kAny, 3, kAny, kAny, NOBOX, kAny},
    {"s_evil_entity", 16, 16, 1, 8, 8, NOBOX, kAny},
    {"s_evil_entity_hurt", 16, 16, 2, 8, 8, NOBOX, kAny},
    {"s_evilentity_smallmask", 64, 64, kAny, 32, 32, {0, 0, 63, 63}, kAny},
    {"s_black_shadow", 160, 152, 2, 80, 76, NOBOX, kAny},
    {"s_finalboss", 159, 208, 4, 79, 104, NOBOX, kAny},
    {"s_finalboss_eye", kAny, kAny, 10, kAny, kAny, NOBOX, kAny},
    {"s_finalboss_hurt", kAny, kAny, 2, kAny, kAny, NOBOX, kAny},
    {"s_finalboss_dying", kAny, kAny, 2, kAny, kAny, NOBOX, kAny},
    {"s_explosion_fit", 100, 100, 12, kAny, kAny, NOBOX, kAny},
    {"s_boss_bullet", 16, 16, 4, 8, 8, {0, 0, 14, 15}, 0},
    {"s_boss_bullet_large", 32, 32, 4, 16, 16, {2, 2, 29, 28}, 0},
    {"s_finalboss_hand", 96, 96, 4, 48, 48, {7, 22, 90, 88}, 1},
    {"s_superlaser_charge", 32, 32, 1, 16, 16, {12, 12, 19, 19}, 0},
    {"s_superlaser", 426, 64, 1, 0, 32, {0, 16, 425, 47}, 1},
};
#undef NOBOX

// kind index name lines of the manifest's asset list.
std::vector<std::pair<int, std::string>> ManifestAssets(const std::string& kind) {
  // If the file cannot be opened, the first getline fails and an empty list comes back. Loops over
  // the result then check nothing, and only the size expectation on sprites would fail.
  std::ifstream in(GG_MANIFEST_DIR "/assets.txt");
  std::vector<std::pair<int, std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string k, name;
    int index = -1;
    // A line needs a word, an integer and a name. Lines that fail extraction or name another kind
    // are skipped. For example, "sprite 12 s_coin" with kind "sprite" yields {12, "s_coin"}.
    // Duplicate lines are kept in file order.
    if (w >> k >> index >> name && k == kind) out.push_back({index, name});
  }
  return out;
}

// Boots the runner once for the whole suite. The loaded records are global state read through the
// Sprite_, Background_ and Font_ calls, so every TEST_F here sees the same loaded image.
class GameArt : public ::testing::Test {
 protected:
  // The compiled game's descriptor is bound before Boot loads the image file named by
  // GG_GAME_IMAGE. The empty string passes no command-line options.
  static void SetUpTestSuite() {
    harness_ = new RunnerHarness;
    harness_->BindDescriptor(CompiledGame_FillDescriptor);
    harness_->Boot("", RunnerHarness::ImageFile(GG_GAME_IMAGE));
  }
  // Runs once after the last test of the suite. Resetting to null leaves no dangling pointer in
  // the static.
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  static RunnerHarness* harness_;
};
RunnerHarness* GameArt::harness_ = nullptr;

TEST_F(GameArt, EveryRecordSitsAtTheIndexTheManifestFixes) {
  // The loader's fault text must be empty; otherwise it is printed and the test stops before
  // reading any records.
  ASSERT_TRUE(g_GameData.fault.empty()) << g_GameData.fault;
  // 210 sprite records, each of which must exist and have at least one frame.
  ASSERT_EQ(Sprite_Count(), 210);
  for (int i = 0; i < 210; ++i) {
    ASSERT_TRUE(Sprite_Exists(i)) << i;
    EXPECT_GT(Sprite_Data(i)->frameCount, 0) << Sprite_Name(i);
  }
  const auto sprites = ManifestAssets("sprite");
  // There are 196 sprite lines against 210 records, so only the indices the manifest lists have
  // their names compared.
  EXPECT_EQ(sprites.size(), 196u);
  for (const auto& [index, name] : sprites) EXPECT_STREQ(Sprite_Name(index), name.c_str()) << index;
  // At least 48 records are needed because index 47 must exist.
  ASSERT_GE(Background_Count(), 48);  // the dream's lake is 47
  for (const auto& [index, name] : ManifestAssets("background")) {
    ASSERT_TRUE(Background_Exists(index)) << name;
    EXPECT_STREQ(Background_Name(index), name.c_str());
    EXPECT_GT(Background_Data(index)->GetWidth(), 0) << name;
  }
  // The image's three fonts, and the text boxes' font that the game's
  // controller makes from a sprite when the first room starts.
  ASSERT_EQ(Font_Count(), 4);
  // Only the fonts the manifest lists are name-checked. The glyph loop covers codes 32 to 126,
  // which is 95 characters per font.
  for (const auto& [index, name] : ManifestAssets("font")) {
    ASSERT_TRUE(Font_Exists(index)) << name;
    EXPECT_STREQ(Font_Name(index), name.c_str());
    // Every printable character has a glyph.
    for (uint16_t ch = 32; ch < 127; ++ch) EXPECT_NE(Font_Data(index)->GetGlyph(ch), nullptr) << name << " " << ch;
  }
}

// Each row of kStated is checked field by field, and SCOPED_TRACE tags every failure with the
// sprite's name. For example, s_coin must be 24 by 24 with 4 frames and origin (-4, -4), while its
// box and mask kind go unchecked.
TEST_F(GameArt, SpritesHaveTheStatedGeometry) {
  for (const Stated& s : kStated) {
    SCOPED_TRACE(s.name);
    const int32_t index = Sprite_Find(s.name);
    // Sprite_Find gives a negative index for an unknown name. The ASSERT then ends the whole test
    // at that row, so later rows go unchecked.
    ASSERT_GE(index, 0);
    const CSprite* sp = Sprite_Data(index);
    if (s.w != kAny) {
      EXPECT_EQ(sp->width, s.w);
    }
    if (s.h != kAny) {
      EXPECT_EQ(sp->height, s.h);
    }
    if (s.frames != kAny) {
      EXPECT_EQ(sp->frameCount, s.frames);
    }
    if (s.ox != kAny) {
      EXPECT_EQ(sp->xOrigin, s.ox);
    }
    if (s.oy != kAny) {
      EXPECT_EQ(sp->yOrigin, s.oy);
    }
    // All four edges are compared as one group, in left, top, right, bottom order.
    if (s.box[0] != kAny) {
      EXPECT_EQ(sp->bboxLeft, s.box[0]);
      EXPECT_EQ(sp->bboxTop, s.box[1]);
      EXPECT_EQ(sp->bboxRight, s.box[2]);
      EXPECT_EQ(sp->bboxBottom, s.box[3]);
    }
    if (s.precise != kAny) {
      // Both sides are reduced to booleans, so any nonzero precise value on the sprite matches a
      // stated 1.
      EXPECT_EQ(sp->precise != 0, s.precise != 0);
    }
  }
}

// The same 426 by 240 size is stated for the full-screen sprites s_titlecloud, s_trippy_bg and
// s_credits.
TEST_F(GameArt, TheTitlePictureHasItsStatedSize) {
  const int32_t title = Background_Find("bg_titlebg");
  ASSERT_GE(title, 0);
  EXPECT_EQ(Background_Data(title)->GetWidth(), 426);
  EXPECT_EQ(Background_Data(title)->GetHeight(), 240);
}

// Rooms tile their backgrounds sideways: the last column of each picture
// meets its first no more abruptly than neighbouring columns meet inside it.
TEST(GameArtPictures, TiledBackgroundsWrapWithoutASeam) {
  // This test reads the source PNGs under GG_ART_DIR/bg/, named by the manifest's background
  // lines, not the built image, so it needs no harness.
  for (const auto& [index, name] : ManifestAssets("background")) {
    // These two pictures are skipped before SCOPED_TRACE, so no file is loaded for them.
    if (name == "bg_titlebg" || name == "bg_alpha") continue;  // drawn once, never tiled
    SCOPED_TRACE(name);
    texture_packer::Image img;
    std::string fault;
    ASSERT_TRUE(texture_packer::LoadPng(std::string(GG_ART_DIR) + "/bg/" + name + ".png", &img, &fault)) << fault;
    // Gives the average, over all rows, of the summed absolute differences of the four 8-bit
    // channels between columns x0 and x1. Each row adds between 0 and 1020; two pixels differing
    // by 10 in every channel add 40.
    auto step = [&](int x0, int x1) {
      double sum = 0;
      for (int y = 0; y < img.height; ++y) {
        const uint32_t a = img.pixels[size_t(y) * size_t(img.width) + size_t(x0)];
        const uint32_t b = img.pixels[size_t(y) * size_t(img.width) + size_t(x1)];
        // Shifts of 0, 8, 16 and 24 pick out each byte in turn, so channel order does not matter
        // because all four are summed.
        for (int s = 0; s < 32; s += 8) sum += std::abs(int((a >> s) & 255) - int((b >> s) & 255));
      }
      return sum / img.height;
    };
    // Mean step between neighbouring columns, taken over the width-1 adjacent pairs.
    double inside = 0;
    for (int x = 0; x + 1 < img.width; ++x) inside += step(x, x + 1);
    inside /= img.width - 1;
    // The wrap step from the last column back to column 0 may be at most 2.5 times the inside mean
    // plus 8. With an inside mean of 12, the limit is 38.
    EXPECT_LE(step(img.width - 1, 0), inside * 2.5 + 8) << "a seam where the picture repeats";
  }
}

// The dark rooms cover everything with black at 0.8: only the brightest
// colours of the art show. The enemies met there keep white eyes and a
// light rim along the top of their outline, and the cave's and the grass's
// ground corners mark the brink of a drop, while the ground's flat top is
// left unmarked.
TEST(GameArtPictures, EnemiesAndBrinksCatchTheLightInTheDarkRooms) {
  // A failed load is recorded with EXPECT and still returns the empty image, so each caller
  // asserts a width before reading pixels.
  auto load = [](const std::string& path) {
    texture_packer::Image img;
    std::string fault;
    EXPECT_TRUE(texture_packer::LoadPng(std::string(GG_ART_DIR) + path, &img, &fault)) << fault;
    return img;
  };
  // The row-major index y*width+x is computed in int and then widened to size_t.
  auto at = [](const texture_packer::Image& img, int x, int y) { return img.pixels[size_t(y * img.width + x)]; };
  // Among the palette's brightest (white, pale gold): 235 of 255 in its
  // strongest channel, some 47 at a fifth of its light against the cave's 7.
  auto bright = [](uint32_t p) {
    // A pixel is bright when its top byte, taken as alpha, is nonzero and its strongest low
    // channel reaches 235. For example, 0xFFF01010 has a strongest channel of 240 and counts as
    // bright.
    return (p >> 24) != 0 && std::max({p & 255u, (p >> 8) & 255u, (p >> 16) & 255u}) >= 235;
  };
  // Matches either of two exact colours in the low 24 bits, whatever the top byte. Such pixels are
  // passed over when the rim is sought.
  auto ink = [](uint32_t p) { return (p & 0xFFFFFFu) == 0x24141Au || (p & 0xFFFFFFu) == 0x1A1424u; };
  const struct {
    const char* sprite;
    // This is a per-sprite minimum over frame 0 only. Other frames are not loaded.
    int whites;  // the least number of bright pixels in the frame
  } kEnemies[] = {{"s_plodkin", 40}, {"s_plodkin_fly", 40}, {"s_brambit", 30}, {"s_bullet", 20}, {"s_plant", 30}};
  for (const auto& e : kEnemies) {
    SCOPED_TRACE(e.sprite);
    // Reads the first frame's source PNG, named "<sprite>_0.png" under spr/.
    const texture_packer::Image img = load(std::string("/spr/") + e.sprite + "_0.png");
    ASSERT_GT(img.width, 0);
    // lit counts bright pixels in the frame. columns counts columns that have a rim pixel, and
    // rimmed counts how many of those rim pixels are bright.
    int lit = 0, columns = 0, rimmed = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) lit += bright(at(img, x, y));
    // The topmost coloured pixel of each column under the outline.
    for (int x = 0; x < img.width; ++x)
      for (int y = 0; y < img.height; ++y) {
        // Scans down from the top. Transparent and ink pixels are skipped, and the first other
        // pixel is the column's rim, after which break ends the scan. Columns that are all
        // transparent or ink add nothing to columns.
        const uint32_t p = at(img, x, y);
        if ((p >> 24) == 0 || ink(p)) continue;
        ++columns;
        rimmed += bright(p);
        break;
      }
    EXPECT_GE(lit, e.whites);
    // At least 60 percent of counted columns must have a bright rim. The test multiplies instead
    // of dividing, so zero columns passes; with 20 columns, 12 must be bright.
    EXPECT_GE(rimmed * 10, columns * 6) << rimmed << " of " << columns << " columns lit along the top";
  }
  for (const char* tiles : {"tl_cave", "tl_grass"}) {
    SCOPED_TRACE(tiles);
    const texture_packer::Image img = load(std::string("/bg/") + tiles + ".png");
    // A width of 64 keeps the 16-pixel cells starting at x 0, 16 and 32 inside the row.
    ASSERT_GE(img.width, 64);
    // Counts bright pixels in the 16 by 16 cell whose top-left corner is (x0, y0). The count
    // ranges from 0 to 256.
    auto litIn = [&](int x0, int y0) {
      int n = 0;
      for (int y = y0; y < y0 + 16; ++y)
        for (int x = x0; x < x0 + 16; ++x) n += bright(at(img, x, y));
      return n;
    };
    // The cells at (0,0), (32,0) and (0,32) each need at least 8 bright pixels.
    EXPECT_GE(litIn(0, 0), 8) << "the ground's left corner";
    EXPECT_GE(litIn(32, 0), 8) << "the ground's right corner";
    EXPECT_GE(litIn(0, 32), 8) << "a ledge's left end";
    // The cell at (16,0), between the two top corners, must contain no bright pixel at all.
    EXPECT_EQ(litIn(16, 0), 0) << "the flat top between corners";
  }
}

}  // namespace
