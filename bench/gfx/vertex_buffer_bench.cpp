// 100,000 small triangles a frame on the OpenGL device (a hidden window;
// Mesa's software renderer without a display, so the figures measure that
// renderer): drawn from one frozen vertex buffer, uploaded once, and, as the
// baseline, the same triangles written through the batcher every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/vertex_buffer.h"
#include "os/window.h"

namespace {

constexpr int kTriangles = 100000;

// The triangles: 4-pixel ones scattered over the window, in varied colours.
std::vector<VertexPC> Triangles() {
  std::vector<VertexPC> v;
  v.reserve(size_t(kTriangles) * 3);
  for (int i = 0; i < kTriangles; ++i) {
    const float x = float((i * 37) % 636), y = float((i * 53) % 476);
    const uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    v.push_back({x, y, 0, c});
    v.push_back({x + 4, y, 0, c});
    v.push_back({x, y + 4, 0, c});
  }
  return v;
}

// A hidden window with the OpenGL device on it, for the whole benchmark.
class GlDevice {
 public:
  GlDevice() {
    ws_ = os::CreateSdlWindowSystem();
    if (!ws_) return;
    os::SetWindowSystem(ws_);
    window_ = ws_->CreateWindow(0, 0, 640, 480, os::kStyleOpenGL | os::kStyleHidden);
    GR_D3D_UseSystem(nullptr);
    ok_ = window_ && GR_D3D_Init(window_, 640, 480, 0);
  }
  ~GlDevice() {
    if (ok_) GR_D3D_Shutdown();
    if (window_) ws_->DestroyWindow(window_);
    if (ws_) {
      os::SetWindowSystem(nullptr);
      delete ws_;
    }
  }
  // False, with the benchmark marked skipped, where no device could start.
  bool Ready(benchmark::State& state) const {
    if (!ok_) state.SkipWithError("no OpenGL device");
    return ok_;
  }

 private:
  os::IWindowSystem* ws_ = nullptr;
  os::WindowHandle window_ = nullptr;
  bool ok_ = false;
};

// One frame: clear, draw, wait for the frame by reading a pixel back. Its
// time in milliseconds.
template <typename Draw>
double Frame(Draw draw) {
  const auto start = std::chrono::steady_clock::now();
  Start_Frame();
  GR_Draw_Clear(0xFF000000);
  draw();
  End_Frame(true);
  uint32_t pixel = 0;
  g_pGpuDevice->ReadPixels(nullptr, 0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename Draw>
void Frames(benchmark::State& state, Draw draw) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) Frame(draw);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (state.iterations() > 0) state.counters["frame_ms"] = ms / double(state.iterations());
  state.counters["triangles"] = kTriangles;
}

// Position (x, y, z) and colour: the layout of the batcher's coloured
// vertices, so both sides move the same bytes. The frozen buffer's index.
int32_t FrozenTriangles() {
  VertexFormat_BeginBuilding();
  VertexFormat* f = VertexFormat_Building();
  VertexFormat_AddElement(f, kVertexFloat3, kUsagePosition, VertexFormat_TakeBit());
  VertexFormat_AddElement(f, kVertexColour, kUsageColour, VertexFormat_TakeBit());
  const int32_t format = VertexFormat_FinishBuilding();
  const std::vector<VertexPC> triangles = Triangles();
  const int32_t id = VertexBuffer_Create(int32_t(triangles.size() * sizeof(VertexPC)));
  VertexBuffer* b = VertexBuffer_Get(id);
  VertexBuffer_Begin(id, format);
  for (const VertexPC& v : triangles) {
    std::memcpy(VertexBuffer_Element(b, kUsagePosition, kVertexFloat3), &v.x, 12);
    std::memcpy(VertexBuffer_Element(b, kUsageColour, kVertexColour), &v.colour, 4);
  }
  VertexBuffer_End(id);
  VertexBuffer_Freeze(b);
  return id;
}

// The baseline's work: the same triangles written through the batcher in
// runs of 999, as the 3D layer hands them over.
void ThroughTheBatcher(const std::vector<VertexPC>& triangles) {
  for (size_t at = 0; at < triangles.size(); at += 2997) {
    const size_t n = std::min<size_t>(2997, triangles.size() - at);
    void* out = Graphics_AllocVerts(kPrimTriangleList, nullptr, int(sizeof(VertexPC)), int(n));
    if (out) std::memcpy(out, &triangles[at], n * sizeof(VertexPC));
  }
}

void BM_FrozenVertexBuffer(benchmark::State& state) {
  GlDevice device;
  if (!device.Ready(state)) return;
  const int32_t id = FrozenTriangles();
  VertexBuffer* b = VertexBuffer_Get(id);
  Frames(state, [&] { VertexBuffer_Submit(b, kPrimTriangleList, -1); });
  VertexBuffer_Destroy(id);
}
BENCHMARK(BM_FrozenVertexBuffer)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SameTrianglesThroughTheBatcher(benchmark::State& state) {
  GlDevice device;
  if (!device.Ready(state)) return;
  const std::vector<VertexPC> triangles = Triangles();
  Frames(state, [&] { ThroughTheBatcher(triangles); });
}
BENCHMARK(BM_SameTrianglesThroughTheBatcher)->UseRealTime()->Unit(benchmark::kMillisecond);

// Both in one run, frame about frame, so a machine busy with other work
// slows both alike: the figures are the mean frame of each and the share
// of the frozen one's frame in the batcher's.
void BM_FrozenBesideTheBatcherFrameAboutFrame(benchmark::State& state) {
  GlDevice device;
  if (!device.Ready(state)) return;
  const int32_t id = FrozenTriangles();
  VertexBuffer* b = VertexBuffer_Get(id);
  const std::vector<VertexPC> triangles = Triangles();
  double frozenMs = 0, batcherMs = 0;
  int64_t round = 0;
  for (auto _ : state) {
    // Each goes first every other time.
    if (++round % 2 == 0) {
      frozenMs += Frame([&] { VertexBuffer_Submit(b, kPrimTriangleList, -1); });
      batcherMs += Frame([&] { ThroughTheBatcher(triangles); });
    } else {
      batcherMs += Frame([&] { ThroughTheBatcher(triangles); });
      frozenMs += Frame([&] { VertexBuffer_Submit(b, kPrimTriangleList, -1); });
    }
  }
  const double n = double(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["frozen_ms"] = frozenMs / n;
  state.counters["batcher_ms"] = batcherMs / n;
  state.counters["frozen_share"] = batcherMs > 0 ? frozenMs / batcherMs : 0;
  state.counters["triangles"] = kTriangles;
  VertexBuffer_Destroy(id);
}
BENCHMARK(BM_FrozenBesideTheBatcherFrameAboutFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
