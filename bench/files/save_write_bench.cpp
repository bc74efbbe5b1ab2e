// One whole-file write into the save area (LoadSave_WriteFile: a temporary
// in the runner's folder, synced, then renamed over the file) beside a
// baseline doing the same work by hand in the same folder (make a file,
// write the bytes, sync, close, rename over the target). Each runs in a
// folder that holds 0, 10,000 or 100,000 other files, writing one name again
// and again ("same") or a file of the folder picked at random each time
// ("random"). The write must cost about what the baseline costs at every
// folder size.
#include "files/loadsave.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBytes = 4096;

// A save area with that many small files in it, made once per size and
// removed at exit.
struct Area {
  std::string root, save;
  std::vector<std::string> names;
};

Area& AreaWith(int files) {
  static std::map<int, Area> s_areas;
  auto found = s_areas.find(files);
  if (found != s_areas.end()) return found->second;
  Area& a = s_areas[files];
  char tmpl[] = "/tmp/ggsavebenchXXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  a.root = tmpl;
  a.save = a.root + "/";
  for (int i = 0; i < files; ++i) {
    a.names.push_back("save" + std::to_string(i) + ".dat");
    const int fd = open((a.save + a.names.back()).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, "x", 1) != 1) std::abort();
    close(fd);
  }
  static const bool s_cleanup = [] {
    std::atexit([] {
      for (auto& [n, area] : s_areas) std::system(("rm -rf " + area.root).c_str());
    });
    return true;
  }();
  (void)s_cleanup;
  return a;
}

// The target of one write: the one name, or a file of the folder at random.
struct Targets {
  Targets(const Area& a, bool random) : area(a), random(random) {}
  const std::string& Next() {
    if (!random || area.names.empty()) return kSame;
    return area.names[std::uniform_int_distribution<size_t>(0, area.names.size() - 1)(rng)];
  }
  const Area& area;
  bool random;
  std::mt19937 rng{42};
  inline static const std::string kSame = "slot.sav";
};

void BM_SaveAreaWrite(benchmark::State& state) {
  Area& a = AreaWith(int(state.range(0)));
  LoadSave_SetRoots(a.save, a.save, a.save);
  Targets targets(a, state.range(1) != 0);
  const std::vector<char> data(kBytes, 'd');
  for (auto _ : state) {
    if (!LoadSave_WriteFile((a.save + targets.Next()).c_str(), data.data(), kBytes)) state.SkipWithError("write failed");
  }
  LoadSave_SetRoots("", "", "");
  state.SetLabel(state.range(1) ? "random" : "same");
}

void BM_PlainWriteAndRename(benchmark::State& state) {
  Area& a = AreaWith(int(state.range(0)));
  Targets targets(a, state.range(1) != 0);
  const std::vector<char> data(kBytes, 'd');
  const std::string temp = a.save + ".baseline.tmp";
  for (auto _ : state) {
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && write(fd, data.data(), kBytes) == kBytes && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!ok || std::rename(temp.c_str(), (a.save + targets.Next()).c_str()) != 0) state.SkipWithError("write failed");
  }
  state.SetLabel(state.range(1) ? "random" : "same");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int files : {0, 10000, 100000})
    for (const int random : {0, 1}) b->Args({files, random});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_SaveAreaWrite)->Apply(Sizes);
BENCHMARK(BM_PlainWriteAndRename)->Apply(Sizes);
