// Launch to the first presented frame of the game as built: the runner
// process started until its first frame has been handed to the window (the
// debug output says "First frame presented."), then ended by a terminate
// signal. Two windows: SDL's offscreen driver with no display, and a real X
// window on a virtual X server (Xvfb) of the benchmark's own, as a desktop
// gives it (the window made and mapped, its GL context through the X
// server). The game's options.ini beside the program decodes the texture
// pages when they are first drawn; the baseline is the same program without
// it, which decodes every page before the first frame. The time to the main
// loop's start is given beside it (main_loop_s), and the slowest launch of
// the run (slowest_s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A folder holding a copy of the program, with the game's options.ini or
// without it.
std::string ProgramFolder(bool withOptions) {
  char pattern[] = "/tmp/gglaunchXXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::string copy = "cp " GG_GAME_RUNNER_PATH " " + dir + "/grubble";
  if (withOptions) copy += " && cp " GG_GAME_OPTIONS_PATH " " + dir + "/options.ini";
  if (std::system(copy.c_str()) != 0) return "";
  return dir;
}

// A virtual X server of our own on a free display, for as long as the
// benchmark runs.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int n = 91; n < 140 && pid_ < 0; ++n) {
      const std::string number = std::to_string(n), name = ":" + number;
      if (Exists("/tmp/.X" + number + "-lock") || Exists("/tmp/.X11-unix/X" + number)) continue;
      const pid_t pid = fork();
      if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid < 0) return;
      // Ready when its socket is there; gone when it could not start.
      for (int i = 0; i < 5000; ++i) {
        if (Exists("/tmp/.X11-unix/X" + number)) {
          pid_ = pid;
          name_ = name;
          return;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (pid_ < 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  ~VirtualDisplay() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Launch {
  double firstFrame = -1;  // seconds to the first presented frame; -1 never within a minute
  double mainLoop = -1;    // seconds to the main loop's start
};

// One start of the program in the folder: on the X display when one is
// given, else offscreen with no display.
Launch LaunchOnce(const std::string& dir, const std::string& display) {
  const std::string log = dir + "/log.txt";
  std::remove(log.c_str());
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    if (display.empty()) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    else setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    const std::string program = dir + "/grubble";
    execl(program.c_str(), "grubble", "-debugoutput", log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Launch l;
  for (int i = 0; i < 60000 && l.firstFrame < 0; ++i) {
    const std::string text = ReadAll(log);
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (l.mainLoop < 0 && text.find("Entering main loop.") != std::string::npos) l.mainLoop = now;
    if (text.find("First frame presented.") != std::string::npos) l.firstFrame = now;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return l;
}

void Run(benchmark::State& state, bool onDemand, bool window) {
  std::unique_ptr<VirtualDisplay> x;
  if (window) {
    x = std::make_unique<VirtualDisplay>();
    if (x->Name().empty()) {
      state.SkipWithError("no virtual X server (Xvfb) could be started");
      return;
    }
  }
  const std::string dir = ProgramFolder(onDemand);
  if (dir.empty()) {
    state.SkipWithError("cannot copy the program");
    return;
  }
  double mainLoop = 0, slowest = 0;
  for (auto _ : state) {
    const Launch l = LaunchOnce(dir, x ? x->Name() : "");
    if (l.firstFrame < 0) {
      state.SkipWithError("the game presented no frame within a minute");
      break;
    }
    mainLoop += l.mainLoop;
    slowest = std::max(slowest, l.firstFrame);
    state.SetIterationTime(l.firstFrame);
  }
  state.counters["main_loop_s"] = benchmark::Counter(mainLoop, benchmark::Counter::kAvgIterations);
  state.counters["slowest_s"] = slowest;
  std::system(("rm -rf " + dir).c_str());
}

void BM_LaunchToFirstFrame_Offscreen_EveryPageAtStart(benchmark::State& state) { Run(state, false, false); }
void BM_LaunchToFirstFrame_Offscreen_PagesOnDemand(benchmark::State& state) { Run(state, true, false); }
void BM_LaunchToFirstFrame_XWindow_EveryPageAtStart(benchmark::State& state) { Run(state, false, true); }
void BM_LaunchToFirstFrame_XWindow_PagesOnDemand(benchmark::State& state) { Run(state, true, true); }

}  // namespace

BENCHMARK(BM_LaunchToFirstFrame_Offscreen_EveryPageAtStart)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFirstFrame_Offscreen_PagesOnDemand)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFirstFrame_XWindow_EveryPageAtStart)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFirstFrame_XWindow_PagesOnDemand)
    ->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
