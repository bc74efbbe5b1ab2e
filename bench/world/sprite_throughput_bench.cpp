// Drawing throughput on the OpenGL device (SDL's offscreen driver, Mesa's
// software renderer where there is no display), 852 x 480:
// - the runner's real path: a built image, a room of N instances whose draw
//   event calls draw_sprite_ext with a 32 x 32 sprite moved, turned, scaled
//   and alpha-blended every step, one frame per iteration;
// - a bare OpenGL program drawing the same quads with as little work as the
//   context allows: one persistently mapped buffer (or one orphaned buffer
//   where the context cannot map persistently), indexed quads, a trivial
//   program and one draw call a frame;
// - the frame of an empty room, the runner's fixed cost.
// Each frame ends with glFinish on both sides, so the times hold the
// renderer's work and not only its queueing. The runner and the bare program
// take turns at each count, over several rounds (GG_BENCH_ROUNDS, 3 by
// default), so a machine busy with other work slows both alike; after the
// runs the program prints the median frame times side by side with their
// ratio, and the lowest and highest ratio of a single round.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "builtins/builtins.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/rooms/room.h"
#include "world/rooms/object_def.h"
#include "world/runner/compiled_game.h"
#include "world/runner/main_loop.h"
#include "world/runner/winmain.h"
#include "files/mapped_path.h"

namespace {

constexpr int kWidth = 852, kHeight = 480, kSide = 32;
int g_step = 0;
int64_t g_drawn = 0;

// Where instance i stands, how it is turned, scaled and blended in step s:
// the same for the runner and the bare program.
struct Placement {
  float x, y, angle, scale, alpha;
};
Placement Place(int i, int s) {
  const float t = float(s) * 0.05f + float(i) * 0.37f;
  Placement p;
  p.x = float((i * 97) % kWidth) + 12.0f * std::sin(t);
  p.y = float((i * 61) % kHeight) + 12.0f * std::cos(t * 1.3f);
  p.angle = float((s * 3 + i * 7) % 360);
  p.scale = 0.75f + 0.25f * std::sin(t * 0.7f);
  p.alpha = 0.5f + 0.4f * std::sin(t * 0.9f);
  return p;
}

void SpriteDraw(CInstance* self, CInstance*) {
  ++g_drawn;
  const Placement p = Place(int(self->id - 100001), g_step);
  Draw_SpriteExt(self, 0, 0, p.x, p.y, p.scale, p.scale, p.angle, 0xFFFFFF, p.alpha);
}

const CompiledFunctionEntry kTable[] = {
    {"sprite_draw", reinterpret_cast<CompiledEntryPoint>(&SpriteDraw)},
};

// A 32 x 32 ball, opaque inside, soft at its rim, written where the image
// builder can read it.
std::vector<uint8_t> BallPixels() {
  std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
      const float d = std::sqrt(dx * dx + dy * dy);
      uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
      p[0] = uint8_t(128 + x * 4);
      p[1] = uint8_t(64 + y * 5);
      p[2] = 200;
      p[3] = d < 14.0f ? 255 : d < 16.0f ? uint8_t(255 * (16.0f - d) / 2.0f) : 0;
    }
  return rgba;
}

std::string WorkFolder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/gg_sprite_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    folder = made ? made : "/tmp";
    const std::vector<uint8_t> rgba = BallPixels();
    PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(folder + "/ball.png"), rgba.data(), kSide, kSide);
  }
  return folder;
}

std::vector<uint8_t> BuildSpriteRoomImage(int instances) {
  std::string text =
      "header\n  name \"SpriteBench\"\n  format 16\n  version 1 0 0 0\n  size 852 480\n  last_instance_id 200000\n"
      "page_size 64\nsprite spr_ball\n  frame ball.png\n  origin 16 16\n"
      "object obj_ball\n  sprite spr_ball\n  event 8 0 0\n"
      "room rm_sprites\n  size 852 480\n  flags 0\n  colour 0x302010 1\n";
  for (int i = 0; i < instances; ++i)
    text += "  instance " + std::to_string((i * 97) % kWidth) + " " + std::to_string((i * 61) % kHeight) +
            " obj_ball " + std::to_string(100001 + i) + "\n";
  content::Game game;
  std::vector<uint8_t> image;
  std::string fault;
  if (!Content_ReadText(text, WorkFolder(), &game, &fault) || !ImageBuilder_Build(game, &image, &fault)) {
    std::fprintf(stderr, "sprite bench image: %s\n", fault.c_str());
    return {};
  }
  return image;
}

// Each room is built once for all the rounds.
std::vector<uint8_t> SpriteRoomImage(int instances) {
  static std::map<int, std::vector<uint8_t>> built;
  auto it = built.find(instances);
  if (it == built.end()) it = built.emplace(instances, BuildSpriteRoomImage(instances)).first;
  return it->second;
}

void UseOffscreenDriver() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

void RunRunner(benchmark::State& state, int instances) {
  UseOffscreenDriver();
  std::vector<uint8_t> image = SpriteRoomImage(instances);
  if (image.empty()) {
    state.SkipWithError("the bench image could not be built");
    return;
  }
  RunnerHarness h(RunnerHarness::Windowing::Sdl);
  h.BindGame(kTable, 1);
  h.Boot("", image);
  g_Frame.frameLimit = false;
  if (!Run_Room || Run_Room->active.count != instances) {
    state.SkipWithError("the room did not fill");
    h.EndPass();
    return;
  }
  // The first frames also let the vertex ring grow to what a frame needs.
  for (int i = 0; i < 3; ++i, ++g_step) Runner_RunFrame();
  glFinish();
  g_drawn = 0;
  const uint64_t breaks = g_pGpuDevice->SceneBreaks();
  int64_t draws = 0;
  for (auto _ : state) {
    ++g_step;
    Runner_RunFrame();
    draws += g_Batch.drawCalls;  // the frame's own, counted from its start
    glFinish();
  }
  // A check that the draw event ran for every instance.
  if (instances > 0) state.counters["drawn"] = double(g_drawn) / double(state.iterations());
  // Scenes the renderer was made to end a frame (the benchmark's own
  // glFinish not counted), draw calls a frame, and the vertex storage the
  // streams hold at this count.
  state.counters["breaks"] = double(g_pGpuDevice->SceneBreaks() - breaks) / double(state.iterations());
  state.counters["draws"] = double(draws) / double(state.iterations());
  state.counters["stream_MB"] = double(g_pGpuDevice->StreamStorageBytes()) / double(1 << 20);
  h.EndPass();
}

// The bare program ----------------------------------------------------------

const char kBareVertex[] = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
out vec2 vUv;
out vec4 vColour;
void main() {
  gl_Position = vec4(aPos.x / 426.0 - 1.0, 1.0 - aPos.y / 240.0, 0.0, 1.0);
  vUv = aUv;
  vColour = aColour;
}
)";
const char kBareFragment[] = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTexture;
out vec4 fragColour;
void main() { fragColour = texture(uTexture, vUv) * vColour; }
)";

struct BareVertex {
  float x, y, u, v;
  uint32_t colour;
};

GLuint BareShader(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

using BufferStorageFn = void (*)(GLenum, GLsizeiptr, const void*, GLbitfield);

void RunBare(benchmark::State& state, int quads) {
  UseOffscreenDriver();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no SDL video");
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.SkipWithError("no GL context");
    return;
  }
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(0);

  GLuint program = glCreateProgram();
  GLuint vs = BareShader(GL_VERTEX_SHADER, kBareVertex), fs = BareShader(GL_FRAGMENT_SHADER, kBareFragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glUseProgram(program);

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const std::vector<uint8_t> rgba = BallPixels();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

  GLuint vao = 0, vbo = 0, ibo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  std::vector<uint32_t> indices(size_t(quads > 0 ? quads : 1) * 6);
  for (int q = 0; q < quads; ++q) {
    const uint32_t b = uint32_t(q) * 4;
    const uint32_t six[6] = {b, b + 1, b + 2, b + 2, b + 1, b + 3};
    std::memcpy(&indices[size_t(q) * 6], six, sizeof six);
  }
  glGenBuffers(1, &ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);

  // Two frames' room in one persistently mapped buffer, each half fenced.
  const GLsizeiptr frameBytes = GLsizeiptr(quads > 0 ? quads : 1) * 4 * GLsizeiptr(sizeof(BareVertex));
  auto storage = reinterpret_cast<BufferStorageFn>(SDL_GL_GetProcAddress("glBufferStorage"));
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  uint8_t* mapped = nullptr;
  if (storage) {
    const GLbitfield bits = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    storage(GL_ARRAY_BUFFER, frameBytes * 2, nullptr, bits);
    mapped = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, frameBytes * 2, bits));
  } else {
    glBufferData(GL_ARRAY_BUFFER, frameBytes * 2, nullptr, GL_STREAM_DRAW);
  }
  GLsync fences[2] = {nullptr, nullptr};
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BareVertex), reinterpret_cast<void*>(16));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.06f, 0.125f, 0.19f, 1.0f);

  int half = 0;
  const auto Frame = [&] {
    ++g_step;
    if (fences[half]) {
      glClientWaitSync(fences[half], GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000));
      glDeleteSync(fences[half]);
      fences[half] = nullptr;
    }
    uint8_t* out = mapped ? mapped + frameBytes * half
                          : static_cast<uint8_t*>(glMapBufferRange(
                                GL_ARRAY_BUFFER, frameBytes * half, frameBytes,
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
    BareVertex* v = reinterpret_cast<BareVertex*>(out);
    for (int q = 0; q < quads; ++q, v += 4) {
      const Placement p = Place(q, g_step);
      const float r = p.angle * 3.14159265f / 180.0f, c = std::cos(r) * p.scale, s = std::sin(r) * p.scale;
      const uint32_t colour = uint32_t(p.alpha * 255.0f + 0.5f) << 24 | 0xFFFFFFu;
      static const float kCorners[4][2] = {{-16, -16}, {16, -16}, {-16, 16}, {16, 16}};
      for (int k = 0; k < 4; ++k) {
        const float cx = kCorners[k][0], cy = kCorners[k][1];
        v[k] = {p.x + cx * c + cy * s, p.y - cx * s + cy * c, float(k & 1), float(k >> 1), colour};
      }
    }
    if (!mapped) glUnmapBuffer(GL_ARRAY_BUFFER);
    const uintptr_t base = uintptr_t(frameBytes * half);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(BareVertex), reinterpret_cast<void*>(base));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(BareVertex), reinterpret_cast<void*>(base + 8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BareVertex), reinterpret_cast<void*>(base + 16));
    glClear(GL_COLOR_BUFFER_BIT);
    if (quads > 0) glDrawElements(GL_TRIANGLES, GLsizei(quads) * 6, GL_UNSIGNED_INT, nullptr);
    fences[half] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    half ^= 1;
    SDL_GL_SwapWindow(window);
    glFinish();
  };
  for (int i = 0; i < 3; ++i) Frame();
  for (auto _ : state) Frame();
  state.SetLabel(mapped ? "persistent" : "unsynchronised");

  for (GLsync& f : fences)
    if (f) glDeleteSync(f);
  if (mapped) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glUnmapBuffer(GL_ARRAY_BUFFER);
  }
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ibo);
  glDeleteVertexArrays(1, &vao);
  glDeleteTextures(1, &texture);
  glDeleteShader(vs);
  glDeleteShader(fs);
  glDeleteProgram(program);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Keeps the console report and remembers each run's mean time per
// iteration, every round of a name.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::vector<double>> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.iterations > 0 && r.run_type == Run::RT_Iteration)
        seconds[r.benchmark_name()].push_back(r.real_accumulated_time / double(r.iterations));
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* roundsText = std::getenv("GG_BENCH_ROUNDS");
  const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 3);
  const int counts[] = {1000, 10000, 30000};
  for (int round = 0; round < rounds; ++round) {
    for (int n : counts) {
      benchmark::RegisterBenchmark(("BM_SpritesRunner/" + std::to_string(n)).c_str(),
                                   [n](benchmark::State& state) { RunRunner(state, n); })
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_SpritesBareGL/" + std::to_string(n)).c_str(),
                                   [n](benchmark::State& state) { RunBare(state, n); })
          ->Unit(benchmark::kMillisecond);
    }
    // The runner's fixed cost: an empty room's frame; beside it the bare
    // program's frame with nothing to draw (a clear and the swap).
    benchmark::RegisterBenchmark("BM_EmptyRoomFrame_OpenGL", [](benchmark::State& state) { RunRunner(state, 0); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_EmptyFrameBareGL", [](benchmark::State& state) { RunBare(state, 0); })
        ->Unit(benchmark::kMicrosecond);
  }
  // Scene memory where the vertex ring stops growing: once, the runner alone.
  benchmark::RegisterBenchmark("BM_SpritesRunner/100000", [](benchmark::State& state) { RunRunner(state, 100000); })
      ->Unit(benchmark::kMillisecond);
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Per name: the median over the rounds, and the ratios round by round.
  const auto Pair = [&](const std::string& runnerName, const std::string& bareName, double* runner, double* bare,
                        double* low, double* high) {
    const auto r = reporter.seconds.find(runnerName), b = reporter.seconds.find(bareName);
    if (r == reporter.seconds.end() || b == reporter.seconds.end()) return false;
    *runner = Median(r->second);
    *bare = Median(b->second);
    *low = 1e300;
    *high = 0;
    for (size_t i = 0; i < std::min(r->second.size(), b->second.size()); ++i) {
      *low = std::min(*low, r->second[i] / b->second[i]);
      *high = std::max(*high, r->second[i] / b->second[i]);
    }
    return true;
  };
  std::printf("\nmedians of %d rounds\n%10s %14s %14s %8s %16s\n", rounds, "sprites", "runner ms", "bare GL ms",
              "ratio", "rounds' ratios");
  double runner = 0, bare = 0, low = 0, high = 0;
  for (int n : counts) {
    const std::string count = std::to_string(n);
    if (!Pair("BM_SpritesRunner/" + count, "BM_SpritesBareGL/" + count, &runner, &bare, &low, &high)) continue;
    std::printf("%10d %14.3f %14.3f %8.2f %7.2f to %.2f\n", n, runner * 1e3, bare * 1e3, runner / bare, low, high);
  }
  if (Pair("BM_EmptyRoomFrame_OpenGL", "BM_EmptyFrameBareGL", &runner, &bare, &low, &high)) {
    std::printf("empty room frame: %.3f ms\n", runner * 1e3);
    std::printf("bare empty frame (clear and swap): %.3f ms\n", bare * 1e3);
  }
  benchmark::Shutdown();
  return 0;
}
