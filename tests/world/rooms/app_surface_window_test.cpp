// The application surface and the window through the real OpenGL path: a
// frame whose application surface nothing reads is drawn straight on the
// window, one whose surface the game reads is drawn in the surface and
// copied onto the window. The window shows the same picture either way, and
// reads of the surface give the frame's pixels.
#include "support/runner_harness.h"

#include "builtins/builtins.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "gfx/primitives.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_native.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "object/instance.h"
#include "core/memory.h"
#include "world/runner/compiled_game.h"
#include "world/runner/main_loop.h"
#include "files/mapped_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160, kHeight = 120, kSide = 16;
constexpr uint32_t kRoomShown = 0x102030;  // the room's colour 0x302010 (blue, green, red) as the window shows it

// When the game reads the application surface.
enum class Reading { Never, InTheSecondStep, AtEveryDrawEnd };
Reading g_reading = Reading::Never;
int g_step = 0;
std::vector<uint32_t> g_drawEndPixels;  // the surface as the last draw end event read it

std::vector<uint32_t> Grab(int32_t surface) {
  std::vector<uint32_t> pixels;
  NativeTexture* t = GR_Surface_GetNative(surface);
  if (!t) return pixels;
  if (uint32_t* p = Surface_GrabPixels(t, 0, 0, t->width, t->height)) {
    pixels.assign(p, p + size_t(t->width) * size_t(t->height));
    MemoryManager::Free(p);
  }
  return pixels;
}

// The surface's own image without it counting as the game's use.
std::vector<uint32_t> PeekAppSurface() {
  ++g_AppSurfaceEngineUse;
  std::vector<uint32_t> pixels = Grab(g_ApplicationSurfaceId);
  --g_AppSurfaceEngineUse;
  return pixels;
}

void Step(CInstance* self, CInstance*) {
  self->x += 3;
  self->y += 2;
  if (self->id == 100001) ++g_step;
  if (g_reading == Reading::InTheSecondStep && g_step == 2 && self->id == 100001) {
    uint32_t* p = Surface_GrabPixels(GR_Surface_GetNative(g_ApplicationSurfaceId), 0, 0, 1, 1);
    MemoryManager::Free(p);
  }
}

// Shapes whose edges fall on and between pixels, a turned and a mirrored
// sprite: what a wrong row order or winding would move.
void Draw(CInstance* self, CInstance*) {
  GR_Draw_SetColour(0x3080F0);
  GR_Draw_Rectangle(self->x, self->y, self->x + 10, self->y + 6, 0);
  GR_Draw_SetColour(0x20E020);
  GR_Draw_Rectangle(self->x + 2.5f, self->y + 9, self->x + 13, self->y + 20.5f, 1);
  GR_Draw_Triangle(self->x, self->y + 30, self->x + 14, self->y + 24, self->x + 5, self->y + 41, 0);
  GR_Draw_Line(self->x + 20, self->y, self->x + 31, self->y + 17);
  Draw_SpriteExt(self, 0, 0, self->x + 40, self->y + 12, 1, -1, 0, 0xFFFFFF, 1);
  Draw_SpriteExt(self, 0, 0, self->x + 40, self->y + 36, 1.5f, 1, 30, 0xFFC0C0, 0.75f);
}

void DrawEnd(CInstance* self, CInstance*) {
  if (g_reading == Reading::AtEveryDrawEnd && self->id == 100001) g_drawEndPixels = Grab(g_ApplicationSurfaceId);
}

// A box in the GUI layer, over the room in the window's corner.
void Gui(CInstance* self, CInstance*) {
  if (self->id != 100001) return;
  GR_Draw_SetColour(0x00FFFF);
  GR_Draw_Rectangle(kWidth - 12, 2, kWidth - 3, 9, 0);
}

const CompiledFunctionEntry kTable[] = {
    {"step", reinterpret_cast<CompiledEntryPoint>(&Step)},
    {"draw", reinterpret_cast<CompiledEntryPoint>(&Draw)},
    {"draw_end", reinterpret_cast<CompiledEntryPoint>(&DrawEnd)},
    {"gui", reinterpret_cast<CompiledEntryPoint>(&Gui)},
};

// A 16 x 16 sprite with a different colour in each quarter, in a folder of
// its own removed when the tests end.
struct SpriteFolderFile {
  std::string folder;
  ~SpriteFolderFile() {
    if (folder.empty()) return;
    std::remove((folder + "/quarters.png").c_str());
    rmdir(folder.c_str());
  }
};

std::string SpriteFolder() {
  static SpriteFolderFile made;
  std::string& folder = made.folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/gg_app_surface_test_XXXXXX";
    if (!mkdtemp(pattern)) return {};
    folder = pattern;
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
        p[0] = x < 8 ? 250 : 40;
        p[1] = y < 8 ? 230 : 60;
        p[2] = uint8_t(x * 16);
        p[3] = (x + y) % 7 == 0 ? 0 : 255;
      }
    PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(folder + "/quarters.png"), rgba.data(), kSide, kSide);
  }
  return folder;
}

std::vector<uint8_t> BuildImage() {
  const std::string text =
      "header\n  name \"AppSurfaceWindow\"\n  format 16\n  version 1 0 0 0\n  size 160 120\n"
      "  last_instance_id 100010\n"
      "page_size 64\nsprite spr_quarters\n  frame quarters.png\n  origin 8 8\n"
      "object obj_shapes\n  sprite spr_quarters\n  event 3 0 0\n  event 8 0 1\n  event 8 73 2\n  event 8 64 3\n"
      "room rm_shapes\n  size 160 120\n  flags 0\n  colour 0x302010 1\n"
      "  instance 7 5 obj_shapes 100001\n  instance 60 40 obj_shapes 100002\n";
  content::Game game;
  std::vector<uint8_t> image;
  std::string fault;
  if (!Content_ReadText(text, SpriteFolder(), &game, &fault) || !ImageBuilder_Build(game, &image, &fault)) {
    ADD_FAILURE() << fault;
    return {};
  }
  return image;
}

struct Shown {
  std::vector<uint32_t> window;      // what the window shows after the frames
  std::vector<uint32_t> surface;     // the application surface's own image then
  bool usedByGame = false;
};

// Runs the game for a number of frames with the surface read as asked.
Shown RunGame(Reading reading, int frames) {
  g_reading = reading;
  g_step = 0;
  g_drawEndPixels.clear();
  Shown shown;
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "SDL video could not start: " << e.what();
    return shown;
  }
  const std::vector<uint8_t> image = BuildImage();
  if (image.empty()) return shown;
  h->BindGame(kTable, 4);
  h->Boot("", image);
  g_Frame.frameLimit = false;
  if (!g_pGpuDevice || std::string(g_pGpuSystem->Name()) != "opengl") {
    ADD_FAILURE() << "no OpenGL device";
    h->EndPass();
    return shown;
  }
  EXPECT_EQ(h->RunFrames(frames), frames);
  int w = 0, hgt = 0;
  EXPECT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hgt, &shown.window), os::kGpuOk);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(hgt, kHeight);
  shown.surface = PeekAppSurface();
  shown.usedByGame = g_AppSurfaceUsedByGame;
  h->EndPass();
  return shown;
}

bool InGuiBox(size_t i) {
  const int x = int(i % kWidth), y = int(i / kWidth);
  return x >= kWidth - 13 && y <= 10;
}

// The pixels (colour only) that differ, outside the GUI box when asked.
int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, bool skipGui, int* first) {
  *first = -1;
  if (a.size() != b.size()) return -1;
  int bad = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (skipGui && InGuiBox(i)) continue;
    if ((a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF)) {
      if (*first < 0) *first = int(i);
      ++bad;
    }
  }
  return bad;
}

TEST(AppSurfaceWindow, AFrameNothingReadsLooksTheSameOnTheWindowAsOneDrawnInTheSurface) {
  const Shown direct = RunGame(Reading::Never, 4);
  const Shown copied = RunGame(Reading::InTheSecondStep, 4);
  ASSERT_EQ(direct.window.size(), size_t(kWidth) * kHeight);
  ASSERT_EQ(copied.window.size(), direct.window.size());
  EXPECT_FALSE(direct.usedByGame);
  EXPECT_TRUE(copied.usedByGame);
  // The room went straight to the window: the surface never held it.
  ASSERT_EQ(direct.surface.size(), direct.window.size());
  EXPECT_NE(direct.surface[size_t(kHeight - 1) * kWidth] & 0xFFFFFF, kRoomShown);
  // Drawn in the surface from the read on, and that is what the window shows.
  int first = -1;
  EXPECT_EQ(Differences(copied.surface, copied.window, true, &first), 0) << "first at " << first;
  // The two pictures are the same, the GUI box included.
  EXPECT_EQ(Differences(direct.window, copied.window, false, &first), 0)
      << "first differing pixel at (" << first % kWidth << ", " << first / kWidth << ")";
  // And they hold the room: its colour at the bottom left, the GUI box, a
  // shape drawn at the first instance's place after four steps (19, 13).
  EXPECT_EQ(direct.window[size_t(kHeight - 1) * kWidth] & 0xFFFFFF, kRoomShown);
  EXPECT_EQ(direct.window[size_t(5) * kWidth + kWidth - 6] & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(direct.window[size_t(15) * kWidth + 22] & 0xFFFFFF, 0xF08030u);
}

TEST(AppSurfaceWindow, ReadsOfTheApplicationSurfaceGiveTheFramesPixels) {
  // The first frames are drawn on the window until the first draw end reads
  // the surface: that read sees the frame's room as drawn so far.
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  const std::vector<uint8_t> image = BuildImage();
  ASSERT_FALSE(image.empty());
  h->BindGame(kTable, 4);
  g_reading = Reading::Never;
  g_step = 0;
  h->Boot("", image);
  g_Frame.frameLimit = false;
  ASSERT_NE(g_pGpuDevice, nullptr);
  ASSERT_EQ(h->RunFrames(2), 2);
  ASSERT_FALSE(g_AppSurfaceUsedByGame);

  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    g_reading = Reading::AtEveryDrawEnd;
    g_drawEndPixels.clear();
    ASSERT_EQ(h->RunFrames(1), 1);
    EXPECT_TRUE(g_AppSurfaceUsedByGame);
    int w = 0, hgt = 0;
    std::vector<uint32_t> window;
    ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hgt, &window), os::kGpuOk);
    ASSERT_EQ(g_drawEndPixels.size(), window.size());
    int first = -1;
    EXPECT_EQ(Differences(g_drawEndPixels, window, true, &first), 0)
        << "first differing pixel at (" << first % kWidth << ", " << first / kWidth << ")";
    // A read between frames gives the last frame's room.
    g_reading = Reading::Never;
    const std::vector<uint32_t> after = Grab(g_ApplicationSurfaceId);
    EXPECT_EQ(Differences(after, window, true, &first), 0)
        << "first differing pixel at (" << first % kWidth << ", " << first / kWidth << ")";
    EXPECT_EQ(window[size_t(kHeight - 1) * kWidth] & 0xFFFFFF, kRoomShown);
  }
  h->EndPass();
}

}  // namespace
