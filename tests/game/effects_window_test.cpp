// The effect objects seen through the real window and OpenGL device (SDL's
// offscreen driver without a display): what each leaves in the picture. The
// rooms are small rooms of the real game with the game's view (426 x 240
// shown in an 852 x 480 port), built into one image; most show a pattern
// background of the test's own whose texels name their place, so that a
// pixel read back tells which room pixel it shows:
//   red = 4 x (column mod 64), blue = 4 x (row mod 64),
//   green = 0 above row 120 and 255 from it.
// With GG_WRITE_SCREENSHOT set to a folder the tests save their pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/code_conventions.h"
#include "game/compiled_game.h"
#include "game/enemy_room.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "image_builder/content_model.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/runner/run_command.h"
#include "files/mapped_path.h"

using namespace game;

namespace {

constexpr int kPatternW = 64, kPatternH = 240, kEdgeRow = 120;

uint32_t PatternTexel(int x, int y) {
  const uint32_t r = uint32_t(4 * (x % 64)), g = y < kEdgeRow ? 0 : 255, b = uint32_t(4 * (y % 64));
  return r << 16 | g << 8 | b;
}
int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }

// The pattern as PNG bytes (written through the engine's PNG writer).
std::vector<uint8_t> PatternPng() {
  std::vector<uint8_t> rgba(size_t(kPatternW) * kPatternH * 4);
  for (int y = 0; y < kPatternH; ++y)
    for (int x = 0; x < kPatternW; ++x) {
      const uint32_t c = PatternTexel(x, y);
      uint8_t* p = &rgba[(size_t(y) * kPatternW + size_t(x)) * 4];
      p[0] = uint8_t(Red(c)), p[1] = uint8_t(Green(c)), p[2] = uint8_t(Blue(c)), p[3] = 255;
    }
  const std::string path =
      (std::filesystem::temp_directory_path() / ("gg_effects_pattern_" + std::to_string(getpid()) + ".png")).string();
  EXPECT_TRUE(PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(path), rgba.data(), kPatternW, kPatternH));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

// The pattern becomes a background of its own, shown in slot 0 (and, for
// the foreground layer, slot 1) of every room that names it.
void AddPattern(content::Game& game) {
  content::Texture t;
  t.file = "pattern.png";
  t.data = PatternPng();
  const int16_t page = int16_t(game.textures.size());
  game.textures.push_back(std::move(t));
  content::PageEntry e;
  e.sourceW = e.targetW = e.boundW = kPatternW;
  e.sourceH = e.targetH = e.boundH = kPatternH;
  e.page = page;
  const int32_t entry = int32_t(game.pageEntries.size());
  game.pageEntries.push_back(e);
  content::Background b;
  b.name = "bg_pattern";
  b.pageEntry = entry;
  const int32_t background = int32_t(game.backgrounds.size());
  game.backgrounds.push_back(b);
  for (content::Room& room : game.rooms) {
    if (room.name != "rm_fx_layers" && room.name != "rm_fx_water" && room.name != "rm_fx_shake" &&
        room.name != "rm_fx_distort")
      continue;
    for (int slot : {0, 1}) {
      content::RoomBackground& s = room.backgrounds[size_t(slot)];
      s.visible = slot == 0;
      s.index = background;
    }
  }
}

// A room block: size, colour, view 0 at the given x (the game's 426 x 240
// view in its 852 x 480 port) and the instance lines.
std::string Room(const char* name, int width, const char* colour, int viewX, const std::string& instances) {
  return std::string("room ") + name + "\n  size " + std::to_string(width) + " 240\n  speed 60\n  colour " + colour +
         "\n  view 0 " + std::to_string(viewX) + " 0 426 240 0 0 852 480\n" + instances;
}

// The rooms; the stand-ins for the player and for the chasing entity are
// children of the real objects that do nothing by themselves.
std::string Rooms() {
  std::string s = enemy_test::StandIns();
  s += "object t_entity\n  parent o_evil_entity\n  visible 0\n";
  for (const char* e : {"0 0", "2 0", "3 0", "6 51", "7 25", "7 10", "8 0"})
    s += std::string("  event ") + e + " " + std::to_string(enemy_test::kEmpty) + "\n";
  // A white room, darkened, with the player's light.
  s += Room("rm_fx_dark", 426, "0xFFFFFF", 0, "  instance 0 0 o_darkness 910001\n  instance 100 60 t_player 910002\n");
  // The pattern in a room twice as wide as the view, behind both parallax
  // objects.
  s += Room("rm_fx_layers", 852, "0", 0,
            "  instance 0 0 o_parallax 910101\n  instance 0 0 o_parallax_foreground 910102\n");
  // The pattern under water from row 160.
  s += Room("rm_fx_water", 426, "0", 0, "  instance 0 160 o_waterlayer 910201\n");
  // A black room larger than the view, flashed; the view shows its right half.
  s += Room("rm_fx_flash", 852, "0", 426, "  instance 0 0 o_flash 910301\n");
  // The pattern shaken.
  s += Room("rm_fx_shake", 852, "0", 200, "  instance 0 0 o_shaker 910401\n");
  // A black room where it snows.
  s += Room("rm_fx_snow", 426, "0", 0, "  instance 0 0 o_snowmaker 910601\n");
  // The pattern distorted by the entity at the player's side.
  s += Room("rm_fx_distort", 426, "0", 0,
            "  instance 64 64 o_distorter 910501\n  instance 100 100 t_player 910502\n"
            "  instance 100 100 t_entity 910503\n");
  return s;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> words;
  uint32_t At(int x, int y) const { return words[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; }
};

CInstance* First(int32_t object) {
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (i->object_index == object && GameRoom::Live(i)) return i;
  return nullptr;
}

class EffectsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GameRoom::Options o;
    o.width = 426;
    o.height = 240;
    o.extraContent = Rooms();
    o.adjust = AddPattern;
    {
      GameRoom built("", o);
      if (!built.Started()) return;
      image_ = new std::vector<uint8_t>(built.Image());
    }
    try {
      harness_ = new RunnerHarness(RunnerHarness::Windowing::SdlShown);
    } catch (const std::exception&) {
      return;
    }
    harness_->BindDescriptor(CompiledGame_FillDescriptor);
    harness_->Boot("", *image_);
    g_Frame.frameLimit = false;
  }
  static void TearDownTestSuite() {
    if (harness_) harness_->EndPass();
    delete harness_;
    delete image_;
    harness_ = nullptr;
    image_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(image_, nullptr) << "the rooms did not build";
    ASSERT_NE(harness_, nullptr) << "SDL video could not start";
    ASSERT_NE(g_pGpuDevice, nullptr);
  }

  // Enters the room (its instances are made and no step has run yet) and
  // returns the first instance of object there, null when there is none.
  static CInstance* Enter(const char* name, int32_t object) {
    const int32_t room = Room_Find(name);
    EXPECT_GE(room, 0) << name;
    Command_RoomGoto(room);
    harness_->RunFrames(1);
    return Run_RoomIndex == room ? First(object) : nullptr;
  }
  static void Frames(int n) { harness_->RunFrames(n); }

  static Picture Shown(const std::string& name) {
    Picture p;
    EXPECT_EQ(g_pGpuDevice->GetFrontBufferData(&p.w, &p.h, &p.words), os::kGpuOk);
    EXPECT_EQ(p.w, 852);
    EXPECT_EQ(p.h, 480);
    if (const char* folder = std::getenv("GG_WRITE_SCREENSHOT"))
      RunnerHarness::WritePicture(std::string(folder) + "/" + name + ".png", p.words, p.w, p.h);
    return p;
  }

  static std::vector<uint8_t>* image_;
  static RunnerHarness* harness_;
};

std::vector<uint8_t>* EffectsWindow::image_ = nullptr;
RunnerHarness* EffectsWindow::harness_ = nullptr;

// The room pixel that screen pixel c (of a row or a column) shows when the
// view starts at room position v: the pixel centre at c + 0.5 lies at
// v + (c + 0.5) / 2, two screen pixels to one room pixel.
int RoomPixel(double v, int c) { return int(std::floor(v + (c + 0.5) / 2)); }
int Mod64(int v) { return ((v % 64) + 64) % 64; }
// The pattern's blue at a room row, the pattern tiled vertically.
int PatternBlue(int row) { return 4 * Mod64(((row % kPatternH) + kPatternH) % kPatternH); }

TEST_F(EffectsWindow, TheDarknessIsCutByTheLights) {
  CInstance* dark = Enter("rm_fx_dark", obj::o_darkness);
  ASSERT_NE(dark, nullptr);
  Frames(40);
  Picture p = Shown("dark");
  // Room pixel (x, y) is screen pixel (2x, 2y).
  auto at = [&](const Picture& p, int x, int y) { return p.At(2 * x, 2 * y); };
  EXPECT_NEAR(Red(at(p, 300, 40)), 51, 2) << "far from every light: the darkness of 0.8";
  EXPECT_NEAR(Red(at(p, 100, 200)), 51, 2) << "below the light: the overlay is not upside down";
  EXPECT_EQ(at(p, 110, 70), 0xFFFFFFu) << "within the player's light";
  EXPECT_EQ(at(p, 100, 31), 0xFFFFFFu) << "at the top of the player's light";
  EXPECT_NEAR(Red(at(p, 140, 60)), 51, 2) << "just beyond the player's light";

  // A cave's exit cone, from the right edge widening downwards.
  GameRoom::SetVar(dark, slot::hasexit, 1);
  const double corners[] = {426, 144, 272, 240, 426, 240};
  const int32_t slots[] = {slot::out_x1, slot::out_y1, slot::out_x2, slot::out_y2, slot::out_x3, slot::out_y3};
  for (int i = 0; i < 6; ++i) GameRoom::SetVar(dark, slots[i], corners[i]);
  Frames(1);
  Picture cone = Shown("dark_cone");
  EXPECT_EQ(at(cone, 410, 230), 0xFFFFFFu) << "inside the cone";
  EXPECT_EQ(at(cone, 420, 152), 0xFFFFFFu) << "near its tip";
  EXPECT_NEAR(Red(at(cone, 380, 152)), 51, 2) << "beside its tip";
  EXPECT_NEAR(Red(at(cone, 300, 200)), 51, 2) << "beside its slanting edge";

  // A thin darkness: the lights only thin it. Steady state under a light:
  // a = (d d + a (1 - d)) (1 - l).
  GameRoom::SetVar(dark, slot::darkness, 0.9);
  GameRoom::SetVar(dark, slot::light_alpha, 0.3);
  Frames(60);
  Picture thin = Shown("dark_thin");
  const double lit = 0.81 * 0.7 / (1 - 0.1 * 0.7);
  EXPECT_NEAR(Red(at(thin, 300, 40)), 255 * 0.1, 2);
  EXPECT_NEAR(Red(at(thin, 100, 60)), 255 * (1 - lit), 2);

  // Black and white: the overlay through the game's grey shader looks the same.
  GameRoom::SetVar(dark, slot::BW, 1);
  Frames(1);
  Picture grey = Shown("dark_grey");
  EXPECT_NEAR(Red(at(grey, 300, 40)), 255 * 0.1, 2);
  EXPECT_NEAR(Red(at(grey, 100, 60)), 255 * (1 - lit), 2);
  EXPECT_EQ(Red(at(grey, 100, 60)), Blue(at(grey, 100, 60)));

  // Shaken: the overlay is laid over view 1 too, where the room lies.
  GameRoom::SetVar(dark, slot::BW, 0);
  CInstance* shaker = InstanceById(InstanceCreate(0, 0, obj::o_shaker));
  ASSERT_NE(shaker, nullptr);
  GameRoom::SetVar(shaker, slot::factor, 3);
  Frames(1);
  Picture shaken = Shown("dark_shaken");
  const double x1 = Run_Room->views[1].xview, y1 = Run_Room->views[1].yview;
  auto shown = [&](int x, int y) { return shaken.At(int(std::lround(2 * (x - x1))), int(std::lround(2 * (y - y1)))); };
  EXPECT_NEAR(Red(shown(100, 60)), 255 * (1 - lit), 2) << "view 1 at " << x1 << ", " << y1;
  EXPECT_NEAR(Red(shown(100, 33)), 255 * (1 - lit), 2);
  EXPECT_NEAR(Red(shown(100, 100)), 255 * 0.1, 2);
  EXPECT_NEAR(Red(shown(300, 40)), 255 * 0.1, 2);
}

TEST_F(EffectsWindow, TheFlashFadesOverItsTenSteps) {
  ASSERT_NE(Enter("rm_fx_flash", obj::o_flash), nullptr);
  for (int step = 1; step <= 9; ++step) {
    Frames(1);
    Picture p = Shown("flash_" + std::to_string(step));
    const double expected = 255 * (1 - 0.1 * step);
    // The view shows the room's right half; the flash covers it all.
    for (auto [x, y] : {std::pair{0, 0}, {851, 479}, {426, 240}}) {
      const uint32_t c = p.At(x, y);
      EXPECT_NEAR(Red(c), expected, 2) << step;
      EXPECT_EQ(Red(c), Green(c));
      EXPECT_EQ(Red(c), Blue(c));
    }
  }
  Frames(1);
  EXPECT_EQ(First(obj::o_flash), nullptr);
  EXPECT_EQ(Shown("flash_10").At(426, 240), 0u);
}

TEST_F(EffectsWindow, ParallaxLayersAreShiftedByTheirFactors) {
  CInstance* back = Enter("rm_fx_layers", obj::o_parallax);
  CInstance* front = First(obj::o_parallax_foreground);
  ASSERT_TRUE(back && front);
  // Slot 0 is the background object's, slot 1 the foreground's.
  AssignReal(ElementForWrite(GameRoom::Slot(back, slot::ignore), 1), 1);
  AssignReal(ElementForWrite(GameRoom::Slot(front, slot::ignore), 0), 1);
  // The texel column that screen column c shows for a layer drawn at x.
  auto expectLayer = [](const Picture& p, double view, double x, const std::string& what) {
    for (int c : {0, 1, 2, 3, 101, 400, 851}) {
      const uint32_t shown = p.At(c, 101);
      EXPECT_EQ(Red(shown), 4 * Mod64(RoomPixel(view - x, c))) << what << ", screen column " << c;
      EXPECT_EQ(Blue(shown), 4 * 50) << what;
    }
  };
  struct Case {
    double p, view;
  } cases[] = {{1, 100}, {0.5, 100}, {0, 100}, {0.95, 333}, {0.4, 426}};
  for (const Case& c : cases) {
    AssignReal(ElementForWrite(GameRoom::Slot(back, slot::bg_p), 0), c.p);
    Run_Room->views[0].xview = float(c.view);
    Frames(1);
    expectLayer(Shown("parallax_" + std::to_string(c.p)), c.view, c.view * c.p, "factor " + std::to_string(c.p));
  }
  // The near layer in front, 1.5 times as fast as the level: at view 400 it
  // lies at room x -200.
  Run_Room->backgrounds[1].visible = 1;
  AssignReal(ElementForWrite(GameRoom::Slot(front, slot::bg_p), 1), -0.5);
  Run_Room->views[0].xview = 400;
  Frames(1);
  expectLayer(Shown("parallax_front"), 400, -200, "the foreground");
}

TEST_F(EffectsWindow, TheWaterBandIsThePictureBelowTheLineShiftedWithTheTextureAdded) {
  CInstance* water = Enter("rm_fx_water", obj::o_waterlayer);
  ASSERT_NE(water, nullptr);
  // The first frame of the texture, held.
  SetBuiltinReal(water, bvar::image_speed, 0);
  SetBuiltinReal(water, bvar::image_index, 0);
  Frames(3);
  Picture p = Shown("water");
  const double offset = GameRoom::Var(water, slot::offset);
  int32_t tw = 0, th = 0;
  std::ifstream in(std::string(GG_ART_DIR) + "/spr/s_waterlayer_0.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint8_t* decoded = PNG_DecodeToRGBA(png.data(), uint32_t(png.size()), &tw, &th);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(tw, 16);
  const std::vector<uint8_t> texture(decoded, decoded + size_t(tw) * size_t(th) * 4);
  PNG_FreeDecoded();
  // The texture's colour added at room pixel (x, y), weighted by its alpha;
  // its top row lies 4 above the line. (Decoded words are 0xAARRGGBB.)
  auto added = [&](int x, int y, int shift) {
    uint32_t t;
    std::memcpy(&t, &texture[(size_t(y - 156) * 16 + size_t(x % 16)) * 4], 4);
    return double(t >> shift & 0xFF) * (t >> 24) / 255;
  };
  // Above the line the picture is untouched.
  for (int r : {0, 150, 239, 311})
    for (int c : {0, 5, 430, 851}) EXPECT_EQ(p.At(c, r), PatternTexel(RoomPixel(0, c), RoomPixel(0, r))) << c << "," << r;
  for (int y : {162, 170, 181, 200, 239}) {
    const int i = y - 160;
    const double w = std::sin((i * 0.5 + offset) / 3.14159265358979) * 1.5;
    for (int c : {9, 10, 11, 200, 601, 840}) {
      const uint32_t shown = p.At(c, 2 * y);
      const int x = c / 2;
      // The row's copy is drawn w room pixels to the right.
      const int source = int(std::floor((std::floor(c + 0.5 - 2 * w)) / 2));
      EXPECT_NEAR(Red(shown), std::min(255.0, 4 * Mod64(source) + added(x, y, 16)), 2)
          << "row " << y << ", screen column " << c << ", shift " << w;
      EXPECT_NEAR(Blue(shown), std::min(255.0, 4 * (y % 64) + added(x, y, 0)), 2) << y;
      EXPECT_EQ(Green(shown), 255);
    }
  }
}

TEST_F(EffectsWindow, TheShakeShowsViewOneAtItsOffset) {
  CInstance* shaker = Enter("rm_fx_shake", obj::o_shaker);
  ASSERT_NE(shaker, nullptr);
  GameRoom::SetVar(shaker, slot::factor, 3);
  int moved = 0;
  for (int frame = 0; frame < 6; ++frame) {
    Frames(1);
    Picture p = Shown("shake_" + std::to_string(frame));
    const double x1 = Run_Room->views[1].xview, y1 = Run_Room->views[1].yview;
    EXPECT_GE(x1, 197);
    EXPECT_LT(x1, 203);
    EXPECT_GE(y1, -3);
    EXPECT_LT(y1, 3);
    if (x1 != 200 || y1 != 0) ++moved;
    for (int c : {0, 1, 2, 3, 333, 851})
      for (int r : {20, 21, 300, 479}) {
        const uint32_t shown = p.At(c, r);
        EXPECT_EQ(Red(shown), 4 * Mod64(RoomPixel(x1, c))) << "view 1 at " << x1 << ", column " << c;
        EXPECT_EQ(Blue(shown), PatternBlue(RoomPixel(y1, r))) << "view 1 at " << y1 << ", row " << r;
      }
  }
  EXPECT_GT(moved, 0);
  // Below half a pixel the shaker ends and puts view 0 at (0, 0).
  GameRoom::SetVar(shaker, slot::factor, 0.4);
  Frames(1);
  EXPECT_EQ(First(obj::o_shaker), nullptr);
  Picture still = Shown("shake_end");
  for (int c : {0, 1, 2, 3, 333, 851}) EXPECT_EQ(still.At(c, 300), PatternTexel(RoomPixel(0, c), 150));
}

TEST_F(EffectsWindow, TheDistortionShiftsEachColumnAlongItsWaveWithTheTint) {
  CInstance* distorter = Enter("rm_fx_distort", obj::o_distorter);
  ASSERT_NE(distorter, nullptr);
  Frames(3);
  Picture p = Shown("distort");
  const double offset = GameRoom::Var(distorter, slot::offset), r = GameRoom::Var(distorter, slot::r);
  ASSERT_EQ(r, 3) << "the entity at the player's side";
  ASSERT_EQ(GameRoom::Var(distorter, slot::mycolor), 127 + 212 * 256);
  int shifted = 0;
  for (int i : {0, 1, 7, 20, 100, 213, 300, 425}) {
    const double w = std::sin((i * 0.5 + offset) / 3.14159265358979) * r;
    // The pattern's edge (room row 120) in this column, on the screen.
    int edge = -1;
    for (int y = 200; y < 280 && edge < 0; ++y)
      if (Green(p.At(2 * i + 1, y)) > 100) edge = y;
    EXPECT_NEAR(edge, 240 + 2 * w, 1.01) << "column " << i << ", shift " << w;
    if (std::abs(w) > 1) ++shifted;
    // The column tinted yellow-green: (127, 212, 0) times the pattern.
    const uint32_t below = p.At(2 * i, 300);
    EXPECT_NEAR(Green(below), 212, 2) << i;
    EXPECT_EQ(Blue(below), 0) << i;
    EXPECT_NEAR(Red(below), 4 * (i % 64) * 127 / 255.0, 2) << i;
  }
  EXPECT_GT(shifted, 0);
}


TEST_F(EffectsWindow, TheFirstFrameOfASnowRoomShowsSnowAlreadyFalling) {
  ASSERT_NE(Enter("rm_fx_snow", obj::o_snowmaker), nullptr);
  Frames(1);
  Picture p = Shown("snow");
  // Flakes over the whole width of the upper part (51 updates of 1 to 2
  // pixels a step from row 0), none yet near the bottom.
  int quarters[4] = {}, low = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 852; ++x)
      if (p.At(x, y) != 0) {
        if (y < 2 * 120) ++quarters[x * 4 / 852];
        else ++low;
      }
  for (int q = 0; q < 4; ++q) EXPECT_GT(quarters[q], 100) << "quarter " << q;
  EXPECT_EQ(low, 0);
}

}  // namespace
