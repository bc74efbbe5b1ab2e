// The room of the drawing fixture through the real OpenGL path: two views
// onto a 320 x 120 application surface, presented with its aspect kept in a
// 320 x 200 window. The window's picture is compared with a reviewed
// reference image (a few levels of tolerance per channel). With
// GG_WRITE_REFERENCES set to a folder the test writes its picture there.
#include "support/runner_harness.h"
#include "world/runner/display_window.h"

#include "core/memory.h"
#include "object/game_descriptor.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "gfx/primitives.h"
#include "gfx/background.h"
#include "gfx/sprite.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "world/rooms/layers.h"
#include "world/runner/main_loop.h"
#include "world/runner/runner_globals.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void Box(CInstance* self, float size, uint32_t colour) {
  GR_Draw_SetColour(colour);
  GR_Draw_Rectangle(self->x, self->y, self->x + size - 1, self->y + size - 1, 0);
}

void BackDraw(CInstance* self, CInstance*) { Box(self, 24, 0x0080FF); }
void FrontDraw(CInstance* self, CInstance*) { Box(self, 16, 0x2020E0); }
void HeroDraw(CInstance* self, CInstance*) { Box(self, 12, 0xFFFFFF); }
void (*g_guiExtra)(CInstance* self) = nullptr;

void FrontGui(CInstance* self, CInstance*) {
  if (g_guiExtra) g_guiExtra(self);
  GR_Draw_SetColour(0x00FFFF);
  const float x = 4.0f + float(self->id - 100002) * 4.0f;
  GR_Draw_Rectangle(x, 4, x + 5, 9, 0);
}

const CompiledFunctionEntry kTable[] = {
    {"back_draw", reinterpret_cast<CompiledEntryPoint>(&BackDraw)},
    {"front_draw", reinterpret_cast<CompiledEntryPoint>(&FrontDraw)},
    {"hero_draw", reinterpret_cast<CompiledEntryPoint>(&HeroDraw)},
    {"front_gui", reinterpret_cast<CompiledEntryPoint>(&FrontGui)},
};

std::vector<uint32_t> ReadReference(const std::string& path, int* width, int* height) {
  std::vector<uint8_t> file = RunnerHarness::ImageFile(path);
  if (file.empty()) return {};
  int32_t w = 0, h = 0;
  uint8_t* p = PNG_DecodeToRGBA(file.data(), uint32_t(file.size()), &w, &h);
  if (!p) return {};
  std::vector<uint32_t> words(size_t(w) * size_t(h));
  std::memcpy(words.data(), p, words.size() * 4);
  PNG_FreeDecoded();
  *width = w;
  *height = h;
  return words;
}

int ChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    if (d > worst) worst = d;
  }
  return worst;
}

TEST(RoomPixels, TheRoomThroughTwoViewsMatchesItsReference) {
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat");
  ASSERT_FALSE(image.empty());
  h->BindGame(kTable, 4);
  h->Boot("", image);
  g_Frame.frameLimit = false;
  ASSERT_NE(g_pGpuDevice, nullptr);
  ASSERT_STREQ(g_pGpuSystem->Name(), "opengl");
  // The ports' union is 320 x 120, which the room asks of the window; the
  // game keeps the header's 320 x 200 instead.
  GR_Window_SetSize(320, 200);
  ASSERT_TRUE(GR_AppSurface_RequestResize(320, 120));
  ASSERT_EQ(h->RunFrames(2), 2);

  int w = 0, hgt = 0;
  std::vector<uint32_t> shown;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hgt, &shown), os::kGpuOk);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(hgt, 200);
  if (const char* folder = std::getenv("GG_WRITE_REFERENCES"))
    RunnerHarness::WritePicture(std::string(folder) + "/room_draw_window.png", shown, w, hgt);

  // Bars of the window colour above and below the 320 x 120 picture.
  EXPECT_EQ(shown[size_t(10) * 320 + 160] & 0xFFFFFF, 0u);
  EXPECT_EQ(shown[size_t(190) * 320 + 160] & 0xFFFFFF, 0u);

  int rw = 0, rh = 0;
  const std::vector<uint32_t> reference = ReadReference(GG_TEST_DATA_DIR "/room_draw/reference_window.png", &rw, &rh);
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, hgt);
  int bad = 0, firstBad = -1;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (ChannelDifference(shown[i], reference[i]) > 6) {
      if (firstBad < 0) firstBad = int(i);
      ++bad;
    }
  }
  EXPECT_EQ(bad, 0) << "first differing pixel at (" << firstBad % w << ", " << firstBad / w << ")";
  h->EndPass();
}

TEST(RoomPixels, AMirroredTileRunsLeftOfItsPositionAndTheCursorFollowsTheMouse) {
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  h->BindGame(kTable, 4);
  h->Boot("", RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat"));
  g_Frame.frameLimit = false;
  ASSERT_NE(Run_Room, nullptr);
  GR_Window_SetSize(320, 200);  // the header's size, not the ports' union
  bool found = false;
  for (RoomTile& t : Run_Room->tiles) {
    if (t.id == 10000003) {
      t.xscale = -1;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  ASSERT_TRUE(GR_AppSurface_RequestResize(320, 120));
  // The cursor sprite follows the mouse in window pixels, over the bars too.
  g_RunnerVars.cursorSprite = Sprite_Find("spr_gem");
  ASSERT_GE(g_RunnerVars.cursorSprite, 0);
  IO_OnMouseMove(300, 190);
  ASSERT_EQ(h->RunFrames(2), 2);
  int w = 0, hgt = 0;
  std::vector<uint32_t> shown;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hgt, &shown), os::kGpuOk);
  // View 0 starts at room (72, 62) and the picture 40 rows down: room
  // (197, 164) is window (125, 142), inside the mirrored tile's bricks.
  const uint32_t c = shown[size_t(142) * size_t(w) + 125];
  EXPECT_EQ(c & 0xFFFFFF, 0x96461Eu) << std::hex << c;
  const uint32_t cursor = shown[size_t(192) * size_t(w) + 302] & 0xFFFFFF;
  EXPECT_GT(cursor >> 16, 0xC0u) << std::hex << cursor;  // gold, on the black bar
  EXPECT_EQ(shown[size_t(192) * size_t(w) + 290] & 0xFFFFFF, 0u);
  g_RunnerVars.cursorSprite = -1;
  h->EndPass();
}

TEST(RoomPixels, ARoomWithLayersDrawsItsSpriteBackgroundInstancesAndTileMaps) {
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  h->BindGame(kTable, 4);
  h->Boot("", RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat"));
  g_Frame.frameLimit = false;
  New_Room = 1;
  // A tile set of two 8 x 8 tiles (the second green), drawn as a tile map
  // from the GUI event: tile 1, empty, tile 1 mirrored.
  static int32_t s_set = -1;
  s_set = Background_AddNew();
  CBackground* set = Background_Data(s_set);
  set->CreateColour(16, 8, 0x00FF00, false);
  set->tileWidth = set->tileHeight = 8;
  set->columns = 2;
  set->tileCount = 2;
  set->framesPerTile = 1;
  static uint32_t s_cells[3] = {1, 0, 1u | (1u << 28)};
  g_guiExtra = [](CInstance* self) {
    CLayerTilemapElement map;
    map.tileset = s_set;
    map.width = 3;
    map.height = 1;
    map.cells = s_cells;
    map.ownsCells = false;
    g_LayerDrawTilemap(&map, 200, 10, self);
  };
  // The room without views asks for a window of its own size; the game
  // keeps the header's 320 x 200, which the frame applies within ten frames.
  ASSERT_EQ(h->RunFrames(1), 1);
  GR_Window_SetSize(320, 200);
  ASSERT_EQ(h->RunFrames(11), 11);
  g_guiExtra = nullptr;
  ASSERT_EQ(Run_RoomIndex, 1);
  int w = 0, hgt = 0;
  std::vector<uint32_t> shown;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hgt, &shown), os::kGpuOk);
  // The 160 x 120 room fills the 320 x 200 window: x twice, y 5/3 times.
  int gold = 0;
  for (uint32_t c : shown)
    if ((c & 0xFFFFFF) != 0 && ((c >> 16) & 0xFF) > 0xC0 && (c & 0xFF) < 0x80) ++gold;
  EXPECT_GT(gold, w * hgt / 4) << "the tiled sprite covers the room";
  // obj_front's 16 x 16 box at (50, 50) over the background.
  EXPECT_EQ(shown[size_t(100) * size_t(w) + 116] & 0xFFFFFF, 0xE02020u);
  EXPECT_EQ(shown[size_t(14) * size_t(w) + 204] & 0xFFFFFF, 0x00FF00u);
  EXPECT_NE(shown[size_t(14) * size_t(w) + 212] & 0xFFFFFF, 0x00FF00u) << "an empty cell";
  EXPECT_EQ(shown[size_t(14) * size_t(w) + 220] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(shown[size_t(14) * size_t(w) + 223] & 0xFFFFFF, 0x00FF00u) << "the mirrored tile stays in its cell";
  EXPECT_NE(shown[size_t(14) * size_t(w) + 225] & 0xFFFFFF, 0x00FF00u);
  EXPECT_NE(shown[size_t(14) * size_t(w) + 215] & 0xFFFFFF, 0x00FF00u);
  h->EndPass();
}

// A room of scenery through the real window and device, presented at the
// game's size. With GG_WRITE_SCREENSHOT set to a file the test saves the
// picture there (the README's screenshot is made this way).
TEST(RoomPixels, ASceneryRoomIsShownInTheWindow) {
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_SCENERY_IMAGE);
  ASSERT_FALSE(image.empty());
  h->Boot("", image);
  g_Frame.frameLimit = false;
  ASSERT_NE(g_pGpuDevice, nullptr);
  ASSERT_EQ(h->RunFrames(2), 2);
  int w = 0, hgt = 0;
  std::vector<uint32_t> shown;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hgt, &shown), os::kGpuOk);
  ASSERT_EQ(w, 852);
  ASSERT_EQ(hgt, 480);
  if (const char* file = std::getenv("GG_WRITE_SCREENSHOT")) RunnerHarness::WritePicture(file, shown, w, hgt);
  const auto at = [&](int x, int y) { return shown[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; };
  // Sky at the top (bluer than anything else), grass where the ground starts,
  // dirt below it, a brick of the block row.
  EXPECT_EQ(at(10, 5), 0x5C94FCu);
  EXPECT_EQ(at(8, 419), 0x46B432u);
  EXPECT_EQ(at(3, 470) >> 16, 0x96u);
  EXPECT_EQ(at(283, 322), 0xBE5A28u);
  h->EndPass();
}

}  // namespace
