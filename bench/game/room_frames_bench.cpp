// Frame times room by room over stretches of the play-through: the real game
// played by the route files, keys only, through the OpenGL device in a
// hidden window (SDL's offscreen driver) and through the null device. Each
// frame is timed around the runner's own work (step, draw, present); the
// harness's clock is virtual, so the frame-rate wait costs nothing.
//
//   bench_room_frames                      the stretches below
//   bench_room_frames rm_intro5:rm_intro6  one act's stretch (from:to)
//   bench_room_frames --window ...         the window only (--null: headless only)
//
// The stretches cover the game's heaviest rooms: the river's water (act one),
// the lab's and the dark rooms' distortion (act two), the lake of the memory
// (act four) and the forest (act five).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "route_runner.h"
#include "support/runner_harness.h"

namespace {

struct Stretch {
  std::string from, to;
};

const Stretch kStretches[] = {
    {"rm_outside1", "rm_intro2"},
    // Act two's routes begin where the lab's do: its card expects act one's state.
    {"rm_lab_intro", "rm_intro3"},
    {"rm_intro4", "rm_intro5"},
    {"rm_intro5", "rm_intro6"},
};

// The rooms the goal is about: water, distortion and the forest.
const std::set<std::string> kHeavy = {"rm_river1",     "rm_river2",     "rm_lab2",    "rm_darkness_a",
                                      "rm_darkness_b", "rm_memories",   "rm_forest1", "rm_forest2",
                                      "rm_forest3",    "rm_forest4",    "rm_forest5"};

constexpr double kGoalMeanMs = 5.0;
constexpr double kGoalP95Ms = 8.0;

// Frame times of one room, in the order the rooms were first entered.
struct Rooms {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> ms;

  void Add(const char* room, double seconds) {
    auto [it, added] = ms.try_emplace(room);
    if (added) order.push_back(room);
    it->second.push_back(seconds * 1000.0);
  }
};

struct Figures {
  size_t frames = 0;
  double mean = 0, p95 = 0, max = 0;
};

Figures Of(std::vector<double> ms) {
  Figures f;
  f.frames = ms.size();
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  f.mean = sum / double(ms.size());
  // The nearest-rank percentile: the frame that 95% of the frames do not exceed.
  const size_t rank = (ms.size() * 95 + 99) / 100;
  f.p95 = ms[std::max<size_t>(rank, 1) - 1];
  f.max = ms.back();
  return f;
}

bool Play(const std::vector<uint8_t>& image, const Stretch& s, bool window, Rooms* rooms, double* seconds) {
  playthrough::Options o;
  o.routesDir = GG_ROUTES_DIR;
  o.manifestDir = GG_MANIFEST_DIR;
  o.fromRoom = s.from;
  o.toRoom = s.to;
  o.window = window;
  o.readShots = false;  // the frames as the game shows them, none copied for a reading
  o.onFrame = [rooms](const char* room, double frame) { rooms->Add(room, frame); };
  const auto start = std::chrono::steady_clock::now();
  const playthrough::Result r = playthrough::Run(image, o);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!r.ok) std::fprintf(stderr, "%s -> %s (%s): %s\n", s.from.c_str(), s.to.c_str(), window ? "window" : "null",
                          r.failure.c_str());
  return r.ok;
}

void PrintFigures(const Figures& f) {
  if (f.frames == 0) {
    std::printf(" %6s %6s %6s %6s", "-", "-", "-", "-");
    return;
  }
  std::printf(" %6zu %6.2f %6.2f %6.2f", f.frames, f.mean, f.p95, f.max);
}

// One table: a row per room, the window's and the null device's figures side
// by side, and the heavy rooms together against the goal.
void PrintTable(const Rooms& window, const Rooms& null, bool withWindow, bool withNull) {
  std::vector<std::string> order = withWindow ? window.order : null.order;
  for (const std::string& r : (withWindow ? null.order : window.order))
    if (std::find(order.begin(), order.end(), r) == order.end()) order.push_back(r);
  std::printf("%-18s %27s   %27s\n", "", "OpenGL window (ms)", "null device (ms)");
  std::printf("%-18s %6s %6s %6s %6s   %6s %6s %6s %6s\n", "room", "frames", "mean", "p95", "max", "frames", "mean",
              "p95", "max");
  std::vector<double> heavyWindow, heavyNull;
  for (const std::string& room : order) {
    const auto w = window.ms.find(room);
    const auto n = null.ms.find(room);
    const bool heavy = kHeavy.count(room) > 0;
    std::printf("%-17s%c", room.c_str(), heavy ? '*' : ' ');
    PrintFigures(w != window.ms.end() ? Of(w->second) : Figures{});
    std::printf("  ");
    PrintFigures(n != null.ms.end() ? Of(n->second) : Figures{});
    std::printf("\n");
    if (heavy && w != window.ms.end()) heavyWindow.insert(heavyWindow.end(), w->second.begin(), w->second.end());
    if (heavy && n != null.ms.end()) heavyNull.insert(heavyNull.end(), n->second.begin(), n->second.end());
  }
  std::printf("%-17s*", "heavy rooms");
  PrintFigures(Of(heavyWindow));
  std::printf("  ");
  PrintFigures(Of(heavyNull));
  std::printf("\n");
  if (withWindow) {
    const Figures f = Of(heavyWindow);
    std::printf("goal in the window, heavy rooms: mean %.2f ms (under %.0f: %s), p95 %.2f ms (under %.0f: %s)\n", f.mean,
                kGoalMeanMs, f.mean < kGoalMeanMs ? "holds" : "MISSED", f.p95, kGoalP95Ms,
                f.p95 < kGoalP95Ms ? "holds" : "MISSED");
  }
  (void)withNull;
}

}  // namespace

int main(int argc, char** argv) {
  // No display here: SDL's offscreen driver gives the OpenGL context.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  bool withWindow = true, withNull = true;
  std::vector<Stretch> stretches;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--window") == 0) {
      withNull = false;
    } else if (std::strcmp(argv[a], "--null") == 0) {
      withWindow = false;
    } else if (const char* colon = std::strchr(argv[a], ':')) {
      stretches.push_back({std::string(argv[a], size_t(colon - argv[a])), std::string(colon + 1)});
    } else {
      std::fprintf(stderr, "usage: %s [--window|--null] [from:to ...]\n", argv[0]);
      return 2;
    }
  }
  if (stretches.empty()) stretches.assign(std::begin(kStretches), std::end(kStretches));

  const std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_GAME_IMAGE);
  if (image.empty()) {
    std::fprintf(stderr, "no game image at %s\n", GG_GAME_IMAGE);
    return 1;
  }
  Rooms window, null;
  bool ok = true;
  for (const Stretch& s : stretches) {
    double seconds = 0;
    if (withWindow) {
      ok = Play(image, s, true, &window, &seconds) && ok;
      std::printf("%s -> %s in the window: %.1f s\n", s.from.c_str(), s.to.c_str(), seconds);
    }
    if (withNull) {
      ok = Play(image, s, false, &null, &seconds) && ok;
      std::printf("%s -> %s on the null device: %.1f s\n", s.from.c_str(), s.to.c_str(), seconds);
    }
  }
  PrintTable(window, null, withWindow, withNull);
  return ok ? 0 : 1;
}
