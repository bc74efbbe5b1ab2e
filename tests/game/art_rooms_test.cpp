// Three rooms composed from the game's real art (its backgrounds and
// sprites, through the art's content include) and drawn through the real
// window and OpenGL device at the game's size: a cave, the outside and the
// dream. The rooms themselves are fixtures of this test: the game's room
// layouts are not made yet. With GG_WRITE_SCREENSHOT_DIR set, each picture
// is saved there as art_room_<name>.png (the README's screenshots).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_ids.h"
#include "gfx/device.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "support/runner_harness.h"
#include "texture_packer/texture_packer.h"
#include "world/runner/main_loop.h"
#include "world/runner/runner_globals.h"

namespace {

struct Placed {
  const char* sprite;
  int x, y;
};

struct Layer {
  int index, x, y, htiled, vtiled;
};

std::string RoomText(const std::vector<Layer>& layers, const std::vector<Placed>& placed) {
  std::ostringstream t;
  t << "include " << GG_ART_CONTENT << "\n";
  t << "header\n  name \"Grubble\"\n  display_name \"Grubble\"\n  format 16\n  version 1 0 0 0\n"
       "  size 852 480\n  info_flags 0x8F2\n  game_id 1\n";
  t << "options\n  constant \"@@SleepMargin\" \"1\"\n  constant \"@@DrawColour\" \"4294967295\"\n";
  // One object per sprite shown, without events: each instance draws itself.
  std::set<std::string> objects;
  for (const Placed& p : placed)
    if (objects.insert(p.sprite).second) t << "object o_" << p.sprite << "\n  sprite " << p.sprite << "\n  visible 1\n";
  t << "room rm_art\n  size 426 240\n  speed 60\n  colour 0x1A1C24\n  flags 1\n"
       "  view 0 0 0 426 240 0 0 852 480\n";
  for (size_t i = 0; i < layers.size(); ++i)
    t << "  background " << i << " " << layers[i].index << " " << layers[i].x << " " << layers[i].y << " "
      << layers[i].htiled << " " << layers[i].vtiled << " 0 0 0 0\n";
  int id = 100001;
  for (const Placed& p : placed) t << "  instance " << p.x << " " << p.y << " o_" << p.sprite << " " << id++ << "\n";
  return t.str();
}

uint32_t ArtPixel(const std::string& file, int x, int y) {
  texture_packer::Image img;
  std::string fault;
  EXPECT_TRUE(texture_packer::LoadPng(std::string(GG_ART_DIR) + "/" + file, &img, &fault)) << fault;
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0;
  return img.pixels[size_t(y) * size_t(img.width) + size_t(x)];
}

class ArtRooms : public ::testing::Test {
 protected:
  // Builds and shows the room; returns the window's picture (852 x 480).
  std::vector<uint32_t> Show(const std::string& name, const std::vector<Layer>& layers,
                             const std::vector<Placed>& placed) {
    content::Game game;
    std::string fault;
    EXPECT_TRUE(Content_ReadText(RoomText(layers, placed), ".", &game, &fault)) << fault;
    std::vector<uint8_t> image;
    EXPECT_TRUE(ImageBuilder_Build(game, &image, &fault)) << fault;
    std::unique_ptr<RunnerHarness> h;
    try {
      h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "SDL video could not start: " << e.what();
      return {};
    }
    h->Boot("", image);
    g_Frame.frameLimit = false;
    EXPECT_NE(g_pGpuDevice, nullptr);
    EXPECT_EQ(h->RunFrames(1), 1);
    int w = 0, hgt = 0;
    std::vector<uint32_t> shown;
    EXPECT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hgt, &shown), os::kGpuOk);
    EXPECT_EQ(w, 852);
    EXPECT_EQ(hgt, 480);
    if (const char* dir = std::getenv("GG_WRITE_SCREENSHOT_DIR"))
      RunnerHarness::WritePicture(std::string(dir) + "/art_room_" + name + ".png", shown, w, hgt);
    h->EndPass();
    return shown;
  }

  // The room pixel (x, y) at twice its size shows the art's pixel.
  static void ExpectShown(const std::vector<uint32_t>& shown, int roomX, int roomY, uint32_t art) {
    ASSERT_EQ(shown.size(), 852u * 480u);
    ASSERT_EQ(art >> 24, 0xFFu) << "an opaque pixel of the art";
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        EXPECT_EQ(shown[size_t(roomY * 2 + dy) * 852 + size_t(roomX * 2 + dx)] & 0xFFFFFF, art & 0xFFFFFF)
            << roomX << "," << roomY;
  }
};

TEST_F(ArtRooms, TheCave) {
  std::vector<Placed> placed;
  for (int x = 0; x < 426; x += 16)
    for (int y = 208; y < 240; y += 16) placed.push_back({"s_solid", x, y});
  for (int y = 96; y < 208; y += 16) placed.push_back({"s_solid", 400, y}), placed.push_back({"s_solid", 416, y});
  placed.insert(placed.end(), {{"s_player_stand", 96, 192},
                               {"s_qblock", 176, 112},
                               {"s_brick", 208, 112},
                               {"s_qblock_used", 240, 112},
                               {"s_coin", 272, 112},
                               {"s_plodkin", 300, 192},
                               {"s_plodkin", 352, 192},
                               {"s_mushroom", 32, 176},
                               {"s_sign", 140, 176},
                               {"s_door_a", 380, 64}});
  const std::vector<uint32_t> shown =
      Show("cave", {{game::bg::bg_cave_b, 0, 32, 1, 1}, {game::bg::bg_cave, 0, 0, 1, 1}}, placed);
  // The far wall where nothing else lies: bg_cave_b is drawn from y 32 and
  // tiled, so room row 0 shows its row 208.
  const int wallX = 20, wallY = 60;
  const uint32_t near = ArtPixel("bg/bg_cave.png", wallX, wallY);
  ExpectShown(shown, wallX, wallY, (near >> 24) ? near : ArtPixel("bg/bg_cave_b.png", wallX, (wallY - 32 + 240) % 240));
  // The hero (origin 16,32) and a used block (origin 0,0) as drawn.
  ExpectShown(shown, 96 - 16 + 12, 192 - 32 + 36, ArtPixel("spr/s_player_stand_0.png", 12, 36));
  ExpectShown(shown, 240 + 10, 112 + 10, ArtPixel("spr/s_qblock_used_0.png", 10, 10));
  ExpectShown(shown, 5, 215, ArtPixel("spr/s_solid_0.png", 5, 7));
}

TEST_F(ArtRooms, TheOutside) {
  std::vector<Placed> placed;
  for (int x = 0; x < 426; x += 32) placed.push_back({"s_qblock_used", x, 208});
  placed.insert(placed.end(), {{"s_player_leaf_stand", 80, 192},
                               {"s_qblock", 144, 112},
                               {"s_qblock", 176, 112},
                               {"s_brick", 208, 112},
                               {"s_coin", 250, 150},
                               {"s_coin", 280, 150},
                               {"s_leaf", 176, 90},
                               {"s_brambit", 330, 192},
                               {"s_plodkin_fly", 370, 100},
                               {"s_moving_platform", 300, 70}});
  const std::vector<uint32_t> shown = Show(
      "outside",
      {{game::bg::bg_sky_day, 0, -144, 1, 1}, {game::bg::bg_clouds, 0, -48, 1, 0}, {game::bg::bg_grassland, 0, 0, 1, 1}},
      placed);
  // The sky's row 144 at the top left, under no cloud.
  const uint32_t cloud = ArtPixel("bg/bg_clouds.png", 2, 50);
  if ((cloud >> 24) == 0) ExpectShown(shown, 2, 2, ArtPixel("bg/bg_sky_day.png", 2, 146));
  ExpectShown(shown, 80 - 16 + 14, 192 - 32 + 38, ArtPixel("spr/s_player_leaf_stand_0.png", 14, 38));
  ExpectShown(shown, 20, 220, ArtPixel("spr/s_qblock_used_0.png", 20, 12));
}

TEST_F(ArtRooms, TheDream) {
  std::vector<Placed> placed;
  for (int x = 16; x < 426; x += 32) placed.push_back({"s_fall_platform", x, 192});
  placed.insert(placed.end(), {{"s_player_sword_stand", 120, 176},
                               {"s_plodkin_past", 220, 176},
                               {"s_bullet_past", 300, 90},
                               {"s_lover_stand", 360, 175},
                               {"s_firefly", 60, 120},
                               {"s_firefly", 180, 60},
                               {"s_firefly", 330, 140},
                               {"s_glimmet", 250, 100}});
  const std::vector<uint32_t> shown = Show("dream",
                                           {{game::bg::bg_sky_night, 0, -132, 1, 1},
                                            {game::bg::bg_galaxy, 0, 0, 1, 1},
                                            {game::bg::bg_surreal_mtn, 0, 92, 1, 0},
                                            {game::bg::bg_clouds_surreal, 0, 144, 1, 0}},
                                           placed);
  ExpectShown(shown, 120 - 16 + 12, 176 - 32 + 36, ArtPixel("spr/s_player_sword_stand_0.png", 12, 36));
  // Left of the platforms the mountains' lower rows (from y 92) show, unless
  // the clouds (from y 144) lie over them there.
  const uint32_t cloud = ArtPixel("bg/bg_clouds_surreal.png", 5, 230 - 144);
  ExpectShown(shown, 5, 230, (cloud >> 24) == 0xFF ? cloud : ArtPixel("bg/bg_surreal_mtn.png", 5, 230 - 92));
}

}  // namespace
