// What the media player's "open" of an MP3 costs the caller's step, for a
// file of 2 seconds (about 32 kB) and one of 8 minutes (about 8 MB): the
// open and close through the interpreter, and the same open followed by
// "status length" (the one command that counts the whole file). Beside
// them, libmpg123 alone doing the same work on the same file: an open that
// reads the first frame's format, and an open with a scan of every frame.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/media_control.h"
#include "tests/support/mp3_tone.h"

namespace {

const double kSeconds[] = {2.0, 480.0};

// The file of each size, written once to a folder of this process.
const std::string& File(int64_t which) {
  static std::string files[2];
  std::string& path = files[which];
  if (!path.empty()) return path;
  static std::string folder;
  if (folder.empty()) {
    char name[] = "/tmp/gg_media_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = name;
  }
  path = folder + "/tone" + std::to_string(which) + ".mp3";
  const std::vector<uint8_t> bytes = mp3_tone::MakeToneMp3(kSeconds[which]);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

void Label(benchmark::State& state) {
  FILE* f = std::fopen(File(state.range(0)).c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  state.SetLabel(std::to_string(std::ftell(f) / 1024) + " kB");
  std::fclose(f);
}

void Send(const std::string& command) {
  char answer[64];
  if (MCI_SendString(command.c_str(), answer, sizeof answer) != MCI_OK) std::abort();
}

void BM_MediaOpenClose(benchmark::State& state) {
  const std::string open = "open \"" + File(state.range(0)) + "\" type mpegvideo alias m";
  for (auto _ : state) {
    Send(open);
    Send("close m");
  }
  Label(state);
}

void BM_MediaOpenLengthClose(benchmark::State& state) {
  const std::string open = "open \"" + File(state.range(0)) + "\" type mpegvideo alias m";
  char answer[64];
  for (auto _ : state) {
    Send(open);
    MCI_SendString("status m length", answer, sizeof answer);
    benchmark::DoNotOptimize(answer);
    Send("close m");
  }
  Label(state);
}

// libmpg123 on the file by its own reader: the format of the first frame,
// and with scan every frame counted.
void Mpg123Open(benchmark::State& state, bool scan) {
  mpg123_init();
  const std::string path = File(state.range(0));
  for (auto _ : state) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(h, path.c_str()) != MPG123_OK || mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK)
      std::abort();
    if (scan) mpg123_scan(h);
    benchmark::DoNotOptimize(mpg123_length(h));
    mpg123_close(h);
    mpg123_delete(h);
  }
  Label(state);
}
void BM_BareMpg123Open(benchmark::State& state) { Mpg123Open(state, false); }
void BM_BareMpg123OpenScan(benchmark::State& state) { Mpg123Open(state, true); }

BENCHMARK(BM_MediaOpenClose)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareMpg123Open)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MediaOpenLengthClose)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareMpg123OpenScan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
