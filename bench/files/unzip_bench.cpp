// Unpacking ZIP archives: our unzip routine (Zip_UnzipToFolder, into a save
// area, run as the program bench_unzip_child) beside Info-ZIP's unzip
// (Debian's `unzip` package, the everyday tool for archives) on the same
// archives: many files (100 and 2,000 of 16 KB), many small files (1,000
// and 100,000 of 100 to 300 bytes in 100 folders), files spread one to a
// folder (1,000 and 10,000 of 100 to 300 bytes, each in a folder of its
// own) and one large file (64 MB and 1 GB), all of text made from a fixed
// word list and deflated. Each program runs in a fresh process image; its
// time is the wall time from the fork to its end, its peak the resident
// size its own image reached (read as it exits, so nothing of the
// benchmark's process, which it was forked from, is in it). Ours also puts
// every file on the disk (its bytes, then one sync for each batch of up to
// 512 files, and the folders' names once at the end) before it answers,
// which unzip does not: unzip_sync_s is unzip followed by one sync of the
// file system, as a second baseline beside the plain one. The archives are
// made once and kept in $TMPDIR/gg_unzip_bench (the 1 GB one takes some 20 s
// to make), and what was unpacked is put aside in its "trash" folder, to be
// removed after the run; without unzip on the PATH the baseline columns are
// left out with a message.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp ? tmp : "/tmp") / "gg_unzip_bench";
}

// Text of about `size` bytes (whole words) from a fixed word list, going on
// from the generator's state.
std::string Words(uint32_t* state, size_t size) {
  static const char* const kWords[] = {"the", "room", "player", "jumps", "over", "a", "spike", "and", "lands",
                                       "on", "moving", "platform", "score", "1200", "level", "7", "coin",
                                       "enemy", "walks", "left", "right", "door", "key", "opens", "boss",
                                       "health", "0.75", "timer", "music", "plays", "save", "slot"};
  std::string chunk;
  while (chunk.size() < size) {
    *state = *state * 1664525u + 1013904223u;
    chunk += kWords[(*state >> 16) % (sizeof kWords / sizeof kWords[0])];
    chunk += (*state >> 8) % 11 == 0 ? '\n' : ' ';
  }
  return chunk;
}

// Text of the given size from a fixed word list, the same every run.
void WriteText(const fs::path& path, uint64_t bytes, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  std::ofstream out(path, std::ios::binary);
  uint64_t written = 0;
  while (written < bytes) {
    const std::string chunk = Words(&state, 65536);
    const size_t n = size_t(std::min<uint64_t>(chunk.size(), bytes - written));
    out.write(chunk.data(), std::streamsize(n));
    written += n;
  }
}

// An archive of `files` files of `bytes` each, deflated at libzip's fastest
// level, made once.
fs::path Archive(int files, uint64_t bytes) {
  const fs::path zipPath = Scratch() / ("a" + std::to_string(files) + "x" + std::to_string(bytes) + ".zip");
  if (fs::exists(zipPath)) return zipPath;
  const fs::path source = Scratch() / "source";
  fs::remove_all(source);
  fs::create_directories(source);
  int error = 0;
  zip_t* archive = zip_open((zipPath.string() + ".part").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return {};
  for (int i = 0; i < files; ++i) {
    const std::string name = "data/part" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".txt";
    const fs::path file = source / ("f" + std::to_string(i));
    WriteText(file, bytes, uint32_t(i));
    zip_source_t* s = zip_source_file(archive, file.c_str(), 0, -1);
    const zip_int64_t index = s ? zip_file_add(archive, name.c_str(), s, 0) : -1;
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0) {
      zip_discard(archive);
      return {};
    }
  }
  const bool closed = zip_close(archive) == 0;
  if (!closed) zip_discard(archive);
  fs::remove_all(source);
  if (!closed) return {};
  fs::rename(zipPath.string() + ".part", zipPath);
  return zipPath;
}

// An archive of `files` small files, 100 to 300 bytes each, spread over 100
// folders (or with `ownFolders` each in a folder of its own), deflated at
// libzip's fastest level, made once (from memory).
fs::path SmallFilesArchive(int files, bool ownFolders = false) {
  const fs::path zipPath =
      Scratch() / ((ownFolders ? "spread" : "small") + std::to_string(files) + ".zip");
  if (fs::exists(zipPath)) return zipPath;
  fs::create_directories(Scratch());
  int error = 0;
  zip_t* archive = zip_open((zipPath.string() + ".part").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return {};
  uint32_t state = 1;
  for (int i = 0; i < files; ++i) {
    const std::string name = ownFolders ? "spread/d" + std::to_string(i) + "/file" + std::to_string(i) + ".txt"
                                        : "small/part" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".txt";
    const std::string text = Words(&state, 300).substr(0, 100 + size_t(i) * 7919 % 201);
    void* copy = std::malloc(text.size());
    std::memcpy(copy, text.data(), text.size());
    zip_source_t* s = zip_source_buffer(archive, copy, text.size(), 1);
    const zip_int64_t index = s ? zip_file_add(archive, name.c_str(), s, 0) : -1;
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0) {
      if (!s) std::free(copy);
      zip_discard(archive);
      return {};
    }
  }
  const bool closed = zip_close(archive) == 0;
  if (!closed) zip_discard(archive);
  if (!closed) return {};
  fs::rename(zipPath.string() + ".part", zipPath);
  return zipPath;
}

struct Run {
  double seconds = 0;
  double peakMb = 0;
  bool ok = false;
};

// The peak resident size of a stopped process's image in MB, or -1.
double PeakMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// Runs a program in a child process: its wall time from the fork to its
// end, and the peak resident size of its own image, read when it stops on
// its way out (a forked child's resource usage would count the pages of
// the benchmark it was forked from, and keeps that count across exec).
Run Program(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  Run run;
  int status = 0;
  // The first stop is at the exec, where its image is new.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  if (WIFSTOPPED(status)) {
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
      int signal = WSTOPSIG(status);
      if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        run.peakMb = PeakMb(pid);
        signal = 0;
      }
      ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(intptr_t(signal)));
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Runs the work in a child process: its wall time.
template <typename Work>
Run InChild(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  Run run;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return run;
}

// Our unzip's program, beside the benchmark's.
std::string ChildProgram() { return (fs::read_symlink("/proc/self/exe").parent_path() / "bench_unzip_child").string(); }

// Moves an unpacked folder out of the way, into the scratch folder's
// "trash" (left for the caller to remove after the run): removing 100,000
// files takes minutes on a disk that discards each freed block as it goes,
// and would be another writer's I/O beside the next run.
void PutAside(const fs::path& folder) {
  static int serial = 0;
  if (!fs::exists(folder)) return;
  const fs::path trash = Scratch() / "trash";
  fs::create_directories(trash);
  fs::path to;
  do to = trash / (std::to_string(getpid()) + "-" + std::to_string(++serial));
  while (fs::exists(to));
  fs::rename(folder, to);
}

bool HaveUnzip() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }

void Unpack(benchmark::State& state, const fs::path& zipPath, int files, uint64_t bytes) {
  if (zipPath.empty()) {
    state.SkipWithError("could not make the archive");
    return;
  }
  const bool baseline = HaveUnzip();
  if (!baseline) std::fprintf(stderr, "unzip is not installed (Debian: apt-get install unzip): no baseline columns\n");
  const fs::path save = Scratch() / "save";
  const fs::path theirs = Scratch() / "unzip_out";
  Run ours{}, peer{}, peerSynced{};
  int rounds = 0;
  for (auto _ : state) {
    PutAside(save);
    PutAside(theirs);
    fs::create_directories(save);
    const Run a = Program({ChildProgram(), zipPath.string(), save.string(), std::to_string(files)});
    if (!a.ok) {
      state.SkipWithError("our unzip did not unpack every file");
      return;
    }
    state.SetIterationTime(a.seconds);
    ours.seconds += a.seconds;
    ours.peakMb = std::max(ours.peakMb, a.peakMb);
    if (baseline) {
      const Run b = Program({"unzip", "-q", "-o", zipPath.string(), "-d", theirs.string()});
      peer.seconds += b.seconds;
      peer.peakMb = std::max(peer.peakMb, b.peakMb);
      // The same followed by one sync of the file system, the least that
      // puts its files on the disk as ours are when it answers.
      PutAside(theirs);
      const Run c = InChild([&] {
        const pid_t child = fork();
        if (child == 0) {
          execlp("unzip", "unzip", "-q", "-o", zipPath.c_str(), "-d", theirs.c_str(), static_cast<char*>(nullptr));
          _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const int fd = open(theirs.c_str(), O_RDONLY | O_DIRECTORY);
        const bool synced = fd >= 0 && syncfs(fd) == 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && synced ? 0 : 1;
      });
      peerSynced.seconds += c.seconds;
    }
    ++rounds;
  }
  PutAside(save);
  PutAside(theirs);
  if (rounds == 0) return;
  state.counters["ours_s"] = ours.seconds / rounds;
  state.counters["ours_peak_mb"] = ours.peakMb;
  if (baseline) {
    state.counters["unzip_s"] = peer.seconds / rounds;
    state.counters["unzip_peak_mb"] = peer.peakMb;
    state.counters["time_ratio"] = ours.seconds / peer.seconds;
    state.counters["unzip_sync_s"] = peerSynced.seconds / rounds;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * files * int64_t(bytes));
}

void BM_UnzipManyFiles(benchmark::State& state) {
  const int files = int(state.range(0));
  Unpack(state, Archive(files, uint64_t(16) << 10), files, uint64_t(16) << 10);
}
// Each file in a folder of its own: a folder made, and named in its parent,
// for every file.
void BM_UnzipSpreadFiles(benchmark::State& state) {
  const int files = int(state.range(0));
  Unpack(state, SmallFilesArchive(files, true), files, 200);
}
void BM_UnzipOneLargeFile(benchmark::State& state) {
  const uint64_t bytes = uint64_t(state.range(0)) << 20;
  Unpack(state, Archive(1, bytes), 1, bytes);
}
// 200 bytes is the files' mean size.
void BM_UnzipManySmallFiles(benchmark::State& state) {
  const int files = int(state.range(0));
  Unpack(state, SmallFilesArchive(files), files, 200);
}

BENCHMARK(BM_UnzipManyFiles)->Arg(100)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipSpreadFiles)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipOneLargeFile)->Arg(64)->Arg(1024)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipManySmallFiles)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
