// The whole headless play-through (the routes of tests/game/routes, keys
// only, on the null graphics device) timed as a run without a sound card,
// where no stream is decoded, beside the same run with the mix heard, where
// every stream is decoded for the threadless output. The runs alternate and
// each kind's median is printed with the steps a second and the factor over
// real time (60 steps a second). Both kinds must reach the same digests.
//
//   bench_playthrough [pairs]      (default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "route_runner.h"
#include "support/runner_harness.h"

namespace {

struct Timing {
  double seconds = 0;
  playthrough::Result result;
};

Timing Play(const std::vector<uint8_t>& image, bool heard) {
  playthrough::Options o = playthrough::OptionsFromEnvironment(GG_ROUTES_DIR, GG_MANIFEST_DIR);
  o.heard = heard;
  const auto start = std::chrono::steady_clock::now();
  Timing t;
  t.result = playthrough::Run(image, o);
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_GAME_IMAGE);
  if (image.empty()) {
    std::fprintf(stderr, "no game image at %s\n", GG_GAME_IMAGE);
    return 1;
  }
  std::vector<double> times[2];
  int64_t steps = 0;
  std::vector<uint64_t> digests;
  for (int i = 0; i < pairs; ++i) {
    for (int k = 0; k < 2; ++k) {
      const bool heard = (i + k) % 2 == 1;  // alternate which kind goes first
      const Timing t = Play(image, heard);
      if (!t.result.ok) {
        std::fprintf(stderr, "the play-through failed (%s): %s\n", heard ? "heard" : "no sound card",
                     t.result.failure.c_str());
        return 1;
      }
      std::vector<uint64_t> d;
      for (const playthrough::RoomRecord& r : t.result.rooms) d.push_back(r.digest);
      if (digests.empty()) digests = d;
      if (d != digests) {
        std::fprintf(stderr, "the runs reached different game states\n");
        return 1;
      }
      steps = t.result.steps;
      times[heard ? 1 : 0].push_back(t.seconds);
    }
  }
  std::printf("%lld steps, %d pairs of runs, medians:\n", (long long)steps, pairs);
  const char* kNames[2] = {"no sound card (streams not decoded)", "mix heard (streams decoded)"};
  for (int k = 0; k < 2; ++k) {
    const double s = Median(times[k]);
    std::printf("  %-38s %6.2f s  %8.0f steps/s  %5.0fx real time\n", kNames[k], s, double(steps) / s,
                double(steps) / 60.0 / s);
  }
  return 0;
}
