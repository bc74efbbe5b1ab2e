// Cost of one frame of a game with nothing in it: clock, pacing, step,
// present and the message pump, on the null platform with no waiting.
#include <benchmark/benchmark.h>

#include "support/runner_harness.h"
#include "world/runner/main_loop.h"
#include "world/runner/winmain.h"

static void BM_EmptyFrame(benchmark::State& state) {
  RunnerHarness h;
  h.Boot("-headless");
  g_Frame.frameLimit = false;
  for (auto _ : state) {
    Runner_RunFrame();
  }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
