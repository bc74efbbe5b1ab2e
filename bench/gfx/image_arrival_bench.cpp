// What a sprite image from an address costs the step it arrives in, for a
// PNG of 512 x 512 and one of 4096 x 4096 (each a dark field with a red
// square, so it compresses to a few kB): the slot taking the frames its
// download's worker made (textures, page entries, box and masks), with the
// background removed and precise masks, and plain. The worker's own part
// (decode, finish, measure) is timed apart, and so is the first frame that
// draws the sprite, which makes the device's texture. Beside them, libpng alone
// decoding the same PNG plus one copy of its pixels. On the null device.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/memory.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/image_download.h"
#include "gfx/sprite.h"
#include "os/gpu_device.h"

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

// A w x h RGBA PNG: dark, with a red rectangle in its middle.
const std::vector<uint8_t>& Png(int32_t side, int32_t height = 0) {
  const int32_t w = side, h = height > 0 ? height : side;
  static std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> made;
  std::vector<uint8_t>& out = made[{w, h}];
  if (!out.empty()) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(w) * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool red = x > w / 4 && x < w * 3 / 4 && y > h / 4 && y < h * 3 / 4;
      uint8_t* p = &row[size_t(x) * 4];
      p[0] = red ? 0xFF : 0x10, p[1] = 0x10, p[2] = 0x10, p[3] = 0xFF;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct NullDevice {
  NullDevice() : system(os::CreateNullGpuSystem()) {
    GR_D3D_UseSystem(system.get());
    GR_D3D_Init(nullptr, 640, 480, 0);
  }
  ~NullDevice() {
    GR_D3D_Shutdown();
    GR_D3D_UseSystem(nullptr);
  }
  std::unique_ptr<os::IGpuSystem> system;
};

SpriteDownloadRequest g_request;

// libpng alone decoding the PNG into one block.
std::vector<uint8_t> BareDecode(const std::vector<uint8_t>& png) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) std::abort();
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  return pixels;
}

// range(0): the side; range(1): 1 for background removed and precise masks.
void BM_ImageArrivalStep(benchmark::State& state) {
  NullDevice device;
  g_ImageDownloadHooks.sprite = [](const char*, const SpriteDownloadRequest& r) { g_request = r; };
  const std::vector<uint8_t>& png = Png(int32_t(state.range(0)));
  const bool masked = state.range(1) != 0;
  const int32_t index = Sprite_Add("http://127.0.0.1/a.png", 1, masked, masked, false, false, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    Sprite_Replace(index, "http://127.0.0.1/a.png", 1, masked, masked, false, false, 0, 0);
    auto image = std::make_unique<DownloadedImage>();
    Sprite_PrepareDownload(g_request, png.data(), uint32_t(png.size()), image.get());
    state.ResumeTiming();
    if (!Sprite_FillFromDownload(g_request, image.get(), "http://127.0.0.1/a.png")) state.SkipWithError("not filled");
    state.PauseTiming();
    image.reset();
    state.ResumeTiming();
  }
  Sprite_Free();
  g_ImageDownloadHooks.sprite = nullptr;
  state.SetLabel(masked ? "the step: background removed, precise" : "the step: plain");
}

// The first frame that draws the arrived sprite: its texture is made on the
// device (and filled from the frame's pixels) then.
void BM_ImageFirstDraw(benchmark::State& state) {
  NullDevice device;
  g_ImageDownloadHooks.sprite = [](const char*, const SpriteDownloadRequest& r) { g_request = r; };
  const std::vector<uint8_t>& png = Png(int32_t(state.range(0)));
  const int32_t index = Sprite_Add("http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    Sprite_Replace(index, "http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0);
    auto image = std::make_unique<DownloadedImage>();
    Sprite_PrepareDownload(g_request, png.data(), uint32_t(png.size()), image.get());
    Sprite_FillFromDownload(g_request, image.get(), "http://127.0.0.1/a.png");
    state.ResumeTiming();
    Start_Frame();
    Sprite_Data(index)->Draw(0, 0, 0);
    End_Frame(true);
  }
  Sprite_Free();
  g_ImageDownloadHooks.sprite = nullptr;
  state.SetLabel("the first frame drawing it");
}

void BM_ImageArrivalWorker(benchmark::State& state) {
  const std::vector<uint8_t>& png = Png(int32_t(state.range(0)));
  SpriteDownloadRequest r;
  r.index = 0;
  r.flags = state.range(1) ? kSpriteDownloadPrecise | kSpriteDownloadRemoveBackground : 0u;
  for (auto _ : state) {
    DownloadedImage image;
    Sprite_PrepareDownload(r, png.data(), uint32_t(png.size()), &image);
    benchmark::DoNotOptimize(image.frames.data());
  }
  state.SetLabel("the worker: decode, finish, measure");
}

// libpng decoding the same PNG into one block, then one copy of it.
void BM_BarePngDecodeAndCopy(benchmark::State& state) {
  const std::vector<uint8_t>& png = Png(int32_t(state.range(0)));
  for (auto _ : state) {
    const std::vector<uint8_t> pixels = BareDecode(png);
    std::vector<uint8_t> copy(pixels.size());
    std::memcpy(copy.data(), pixels.data(), pixels.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetLabel("baseline: libpng decode + one copy");
}

// The step for sides the device rounds up (to 1024, 4096 and 8192 x 4096)
// and for a power of two, each beside the bare decode of the same image:
// range(0) x range(1), plain; range(2) 1 for a new slot each time, 0 for
// one slot replaced (its former image given back off the step; the bytes
// the step itself freed are counted). The padded copy
// is made on the worker (timed beside it).
void BM_ImageArrivalStepSides(benchmark::State& state) {
  NullDevice device;
  g_ImageDownloadHooks.sprite = [](const char*, const SpriteDownloadRequest& r) { g_request = r; };
  const std::vector<uint8_t>& png = Png(int32_t(state.range(0)), int32_t(state.range(1)));
  const bool fresh = state.range(2) != 0;
  const int32_t index = Sprite_Add("http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0);
  double worst = 0;
  int64_t freedOnStep = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (fresh) {
      Sprite_Free();
      Sprite_Add("http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0);
    } else {
      Sprite_Replace(index, "http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0);
    }
    auto image = std::make_unique<DownloadedImage>();
    Sprite_PrepareDownload(g_request, png.data(), uint32_t(png.size()), image.get());
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    const int64_t freedBefore = MemoryManager::LargeBytesFreedOnThisThread();
    if (!Sprite_FillFromDownload(g_request, image.get(), "http://127.0.0.1/a.png")) state.SkipWithError("not filled");
    state.PauseTiming();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    freedOnStep += MemoryManager::LargeBytesFreedOnThisThread() - freedBefore;
    image.reset();
    // The former image's blocks, given back off the step, are gone before the next.
    MemoryManager::FinishLateFrees();
    state.ResumeTiming();
  }
  Sprite_Free();
  g_ImageDownloadHooks.sprite = nullptr;
  state.counters["worst_step_ms"] = worst;
  state.counters["mb_freed_by_step"] = double(freedOnStep) / double(1 << 20);
  state.SetLabel(fresh ? "the step: a new slot" : "the step: a slot replaced");
}

// The step while the freeing thread gives back a large block (an image a
// slot let go of a moment before): range(0) its megabytes, 0 for none (the
// baseline, in the same run). The step's wall time is measured from the
// moment the block is handed over, median and longest: every allocation
// the step makes meanwhile needs the memory manager's lock.
void BM_ImageArrivalStepDuringLateFree(benchmark::State& state) {
  NullDevice device;
  g_ImageDownloadHooks.sprite = [](const char*, const SpriteDownloadRequest& r) { g_request = r; };
  const std::vector<uint8_t>& png = Png(1000, 1000);
  const size_t freed = size_t(state.range(0)) << 20;
  const int32_t index = Sprite_Add("http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0);
  std::vector<double> stepMs;
  for (auto _ : state) {
    state.PauseTiming();
    Sprite_Replace(index, "http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0);
    auto image = std::make_unique<DownloadedImage>();
    Sprite_PrepareDownload(g_request, png.data(), uint32_t(png.size()), image.get());
    void* block = freed ? MemoryManager::Alloc(freed, __FILE__, __LINE__, false) : nullptr;
    if (block) std::memset(block, 1, freed);  // its pages mapped, as an image's are
    MemoryManager::FinishLateFrees();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (block) {
      LateFrees late;
      MemoryManager::Free(block);
    }
    if (!Sprite_FillFromDownload(g_request, image.get(), "http://127.0.0.1/a.png")) state.SkipWithError("not filled");
    stepMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    image.reset();
    MemoryManager::FinishLateFrees();
    state.ResumeTiming();
  }
  Sprite_Free();
  g_ImageDownloadHooks.sprite = nullptr;
  std::sort(stepMs.begin(), stepMs.end());
  if (!stepMs.empty()) {
    state.counters["median_step_ms"] = stepMs[stepMs.size() / 2];
    state.counters["worst_step_ms"] = stepMs.back();
  }
  state.SetLabel(freed ? "the step, a block freed late meanwhile" : "baseline: the step alone");
}

void BM_ImageArrivalWorkerSides(benchmark::State& state) {
  const std::vector<uint8_t>& png = Png(int32_t(state.range(0)), int32_t(state.range(1)));
  SpriteDownloadRequest r;
  r.index = 0;
  for (auto _ : state) {
    DownloadedImage image;
    Sprite_PrepareDownload(r, png.data(), uint32_t(png.size()), &image);
    benchmark::DoNotOptimize(image.frames.data());
  }
  state.SetLabel("the worker: decode, finish, pad");
}

void BM_BarePngDecodeSides(benchmark::State& state) {
  const std::vector<uint8_t>& png = Png(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    const std::vector<uint8_t> pixels = BareDecode(png);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel("baseline: libpng decode");
}

// Each iteration of the step and first-draw runs decodes a new image with
// the timer stopped: a fixed count keeps the large image's runs short.
BENCHMARK(BM_ImageArrivalStep)->Args({512, 0})->Args({512, 1})->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageArrivalStep)->Args({4096, 0})->Args({4096, 1})->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageFirstDraw)->Arg(512)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageFirstDraw)->Arg(4096)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageArrivalWorker)->Args({512, 1})->Args({4096, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePngDecodeAndCopy)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
#define GG_IMAGE_SIDES \
  Args({1000, 1000})->Args({3000, 3000})->Args({4095, 4095})->Args({4096, 4096})->Args({4097, 4095})->Args({8193, 2047})
#define GG_IMAGE_SIDES_FRESH(f)                                                                            \
  Args({1000, 1000, f})->Args({3000, 3000, f})->Args({4095, 4095, f})->Args({4096, 4096, f})->Args({4097, 4095, f}) \
      ->Args({8193, 2047, f})
BENCHMARK(BM_ImageArrivalStepSides)->GG_IMAGE_SIDES_FRESH(1)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageArrivalStepSides)->GG_IMAGE_SIDES_FRESH(0)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageArrivalStepDuringLateFree)->Arg(0)->Arg(64)->Arg(512)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageArrivalWorkerSides)->GG_IMAGE_SIDES->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarePngDecodeSides)->GG_IMAGE_SIDES->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
