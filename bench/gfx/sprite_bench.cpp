// A storm of moving 32x32 sprites, each with its own angle, scale and alpha:
// the CPU cost per sprite drawn on the null device, and how many sprites the
// OpenGL device draws per frame at 60 frames a second (a hidden window; Mesa's
// software renderer without a display, so the GL figure measures that
// renderer, not a graphics card). On OpenGL each size runs twice: as a game
// runs, and with the device keeping a copy of every frame it presents, as
// it does for a reader of the window's frames (the window tests): the
// second is the baseline the first is judged against.
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/sprite_image.h"
#include "os/window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Mover {
  float x, y, vx, vy, angle, spin, scale, alpha;
};

std::vector<Mover> MakeStorm(int count) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<Mover> storm(static_cast<size_t>(count));
  for (Mover& m : storm)
    m = {u(rng) * 640, u(rng) * 480, u(rng) * 4 - 2, u(rng) * 4 - 2, u(rng) * 360, u(rng) * 6 - 3, 0.5f + u(rng) * 1.5f,
         0.2f + u(rng) * 0.8f};
  return storm;
}

void StepAndDraw(CSprite* sprite, std::vector<Mover>& storm) {
  for (Mover& m : storm) {
    m.x += m.vx;
    m.y += m.vy;
    if (m.x < 0 || m.x > 640) m.vx = -m.vx;
    if (m.y < 0 || m.y > 480) m.vy = -m.vy;
    m.angle += m.spin;
    sprite->DrawExt(0, m.x, m.y, m.scale, m.scale, m.angle, 0xFFFFFF, m.alpha);
  }
}

// The storm's sprite: a 32x32 disc with a soft edge, through the packer.
bool LoadStormSprite(SpriteImage* image, CSprite** sprite) {
  texture_packer::SpriteSettings s;
  s.name = "spr_storm";
  texture_packer::Image frame = SolidImage(32, 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float dx = x - 15.5f, dy = y - 15.5f;
      if (dx * dx + dy * dy < 256) frame.pixels[size_t(y) * 32 + size_t(x)] = 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x80;
    }
  s.frames = {frame};
  s.xOrigin = s.yOrigin = 16;
  s.transparent = true;
  std::string fault;
  if (!BuildSpriteImage({s}, 256, image) || !LoadSpriteImage(image, true, &fault)) return false;
  *sprite = Sprite_Data(0);
  return *sprite != nullptr;
}

void BM_SpriteStormNullDevice(benchmark::State& state) {
  const int count = int(state.range(0));
  std::unique_ptr<os::IGpuSystem> system(os::CreateNullGpuSystem());
  GR_D3D_UseSystem(system.get());
  SpriteImage image;
  CSprite* sprite = nullptr;
  if (!GR_D3D_Init(nullptr, 640, 480, 0) || !LoadStormSprite(&image, &sprite)) {
    state.SkipWithError("no null device or sprite");
    return;
  }
  std::vector<Mover> storm = MakeStorm(count);
  std::clock_t start = std::clock();
  for (auto _ : state) {
    Start_Frame();
    StepAndDraw(sprite, storm);
    End_Frame(true);
  }
  const double cpuNs = double(std::clock() - start) * 1e9 / CLOCKS_PER_SEC;
  if (state.iterations() > 0) state.counters["cpu_ns_per_sprite"] = cpuNs / (double(count) * double(state.iterations()));
  Sprite_Init();
  TexturePage_ClearHandles();
  GR_D3D_Shutdown();
  GR_D3D_UseSystem(nullptr);
}
BENCHMARK(BM_SpriteStormNullDevice)->ArgName("sprites")->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SpriteStormGl(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool framesKept = state.range(1) != 0;
  os::IWindowSystem* ws = os::CreateSdlWindowSystem();
  if (!ws) {
    state.SkipWithError("no SDL video driver");
    return;
  }
  os::SetWindowSystem(ws);
  os::WindowHandle window = ws->CreateWindow(0, 0, 640, 480, os::kStyleOpenGL | os::kStyleHidden);
  GR_D3D_UseSystem(nullptr);
  SpriteImage image;
  CSprite* sprite = nullptr;
  GR_D3D_KeepPresentedFrames(framesKept);
  if (!window || !GR_D3D_Init(window, 640, 480, 0) || !LoadStormSprite(&image, &sprite)) {
    state.SkipWithError("no OpenGL device");
  } else {
    std::vector<Mover> storm = MakeStorm(count);
    uint32_t pixel = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      Start_Frame();
      GR_Draw_Clear(0xFF000000);
      StepAndDraw(sprite, storm);
      End_Frame(true);
      // Reading one pixel waits for the frame to be finished.
      g_pGpuDevice->ReadPixels(nullptr, 0, 0, 1, 1, &pixel);
      benchmark::DoNotOptimize(pixel);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0) {
      const double frameMs = ms / double(state.iterations());
      state.counters["frame_ms"] = frameMs;
      // Sprites a frame that would fit in 1/60 s at the rate measured here.
      state.counters["sprites_per_frame_at_60fps"] = double(count) * (1000.0 / 60.0) / frameMs;
      state.counters["frames_copied"] = double(g_pGpuDevice->PresentedFramesKept());
    }
    Sprite_Init();
    TexturePage_ClearHandles();
    GR_D3D_Shutdown();
  }
  GR_D3D_KeepPresentedFrames(false);
  if (window) ws->DestroyWindow(window);
  os::SetWindowSystem(nullptr);
  delete ws;
}
// Each size with and without the copy one after the other, so that the two
// meet the same load.
BENCHMARK(BM_SpriteStormGl)
    ->ArgNames({"sprites", "frames_kept"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
