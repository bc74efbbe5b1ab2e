// Batched quads: how many the batcher takes per millisecond of CPU on the
// null device, and the frame time of 10,000 and 50,000 blended 32x32 quads
// on the OpenGL device (a hidden window; Mesa's software renderer without a
// display, so the GL figures measure that renderer, not a graphics card).
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gfx/texture_native.h"
#include "os/window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

void DrawQuads(int count) {
  for (int i = 0; i < count; ++i) {
    float x = float((i * 37) % 608), y = float((i * 53) % 448);
    VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, g_pWhiteTexture, 24, 6));
    uint32_t c = 0x80FFFFFFu ^ uint32_t(i & 0xFF);
    v[0] = {x, y, 0, c, 0, 0};
    v[1] = {x + 32, y, 0, c, 1, 0};
    v[2] = {x, y + 32, 0, c, 0, 1};
    v[3] = {x + 32, y, 0, c, 1, 0};
    v[4] = {x + 32, y + 32, 0, c, 1, 1};
    v[5] = {x, y + 32, 0, c, 0, 1};
  }
}

void BM_BatchedQuadsNullDevice(benchmark::State& state) {
  int quads = int(state.range(0));
  GR_Batch_SetMethod(int(state.range(1)));
  std::unique_ptr<os::IGpuSystem> system(os::CreateNullGpuSystem());
  GR_D3D_UseSystem(system.get());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  std::clock_t start = std::clock();
  for (auto _ : state) {
    Start_Frame();
    DrawQuads(quads);
    End_Frame(true);
  }
  double cpuMs = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
  if (cpuMs > 0) state.counters["quads_per_cpu_ms"] = double(quads) * double(state.iterations()) / cpuMs;
  GR_D3D_Shutdown();
  GR_D3D_UseSystem(nullptr);
  GR_Batch_SetMethod(kVBMethodRing);
}
BENCHMARK(BM_BatchedQuadsNullDevice)
    ->ArgNames({"quads", "method"})
    ->Args({10000, 0})->Args({50000, 0})->Args({50000, 1})->Args({50000, 2})
    ->Unit(benchmark::kMillisecond);

void BM_BlendedQuadsGlFrame(benchmark::State& state) {
  int quads = int(state.range(0));
  os::IWindowSystem* ws = os::CreateSdlWindowSystem();
  if (!ws) {
    state.SkipWithError("no SDL video driver");
    return;
  }
  os::SetWindowSystem(ws);
  os::WindowHandle window = ws->CreateWindow(0, 0, 640, 480, os::kStyleOpenGL | os::kStyleHidden);
  GR_D3D_UseSystem(nullptr);
  if (!window || !GR_D3D_Init(window, 640, 480, 0)) {
    state.SkipWithError("no OpenGL device");
  } else {
    uint32_t pixel = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      Start_Frame();
      GR_Draw_Clear(0xFF000000);
      DrawQuads(quads);
      End_Frame(true);
      // Reading one pixel waits for the frame to be finished.
      g_pGpuDevice->ReadPixels(nullptr, 0, 0, 1, 1, &pixel);
      benchmark::DoNotOptimize(pixel);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0) state.counters["frame_ms"] = ms / double(state.iterations());
    GR_D3D_Shutdown();
  }
  if (window) ws->DestroyWindow(window);
  os::SetWindowSystem(nullptr);
  delete ws;
}
BENCHMARK(BM_BlendedQuadsGlFrame)->ArgName("quads")->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
