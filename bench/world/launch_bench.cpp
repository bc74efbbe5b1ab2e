// Launch to the first drawn frame of the game as built: the runner process
// started with no display until its main loop begins (the first frame is
// drawn in the loop's first pass), then ended by a terminate signal. The
// game's options.ini beside the program decodes the texture pages when
// they are first drawn; the baseline is the same program without it, which
// decodes every page before the first frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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

// Seconds from the start of the process to its main loop; -1 when it never
// got there within a minute.
double LaunchOnce(const std::string& dir) {
  const std::string log = dir + "/log.txt";
  std::remove(log.c_str());
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    const std::string program = dir + "/grubble";
    execl(program.c_str(), "grubble", "-debugoutput", log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  double seconds = -1;
  for (int i = 0; i < 60000; ++i) {
    if (ReadAll(log).find("Entering main loop.") != std::string::npos) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return seconds;
}

void Launch(benchmark::State& state, bool onDemand) {
  const std::string dir = ProgramFolder(onDemand);
  if (dir.empty()) {
    state.SkipWithError("cannot copy the program");
    return;
  }
  for (auto _ : state) {
    const double seconds = LaunchOnce(dir);
    if (seconds < 0) {
      state.SkipWithError("the game never reached its main loop");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::system(("rm -rf " + dir).c_str());
}

void BM_LaunchToFirstFrame_PagesOnDemand(benchmark::State& state) { Launch(state, true); }
void BM_LaunchToFirstFrame_EveryPageAtStart(benchmark::State& state) { Launch(state, false); }

}  // namespace

BENCHMARK(BM_LaunchToFirstFrame_EveryPageAtStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFirstFrame_PagesOnDemand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
