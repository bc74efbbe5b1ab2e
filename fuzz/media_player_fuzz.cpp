// The media player over any bytes. With the first byte even, the rest is an
// MP3 file: decoded whole (up to a bound), then sought to a place the first
// byte picks and decoded again, then opened, played (looping) and mixed a
// few blocks through the media control interpreter. With it odd, the rest is
// lines of media control commands, sent one by one to an interpreter with a
// small MP3 file beside it and a drive holding a disc of three tracks, the
// output mixed a block after each. A finding is a crash, a sanitizer report,
// a hang or runaway memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "audio/media_control.h"
#include "audio/mp3_decoder.h"
#include "quiet_console.h"
#include "tests/support/fake_cd_drive.h"
#include "tests/support/mp3_tone.h"

namespace {

std::string g_folder;

void Write(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

void Mix(int32_t blocks) {
  std::vector<int16_t> out(2 * 1600);
  for (int32_t i = 0; i < blocks; ++i) AudioOutput_Mix(out.data(), 1600);
}

void Send(const std::string& command) {
  char answer[256];
  MCI_SendString(command.c_str(), answer, sizeof answer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  AudioOutput_UseDevice(false);
  char folder[] = "/tmp/gg_media_fuzz_XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  g_folder = folder;
  const std::vector<uint8_t> tone = mp3_tone::MakeToneMp3(0.1);
  Write(g_folder + "/tone.mp3", tone.data(), tone.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  // An exact-size copy, so any read past the input is seen.
  const std::vector<uint8_t> in(data + 1, data + size);
  if ((data[0] & 1) == 0) {
    Mp3Decoder d;
    std::string why;
    if (!d.Open(in.data(), in.size(), &why)) return 0;
    std::vector<int16_t> pcm(size_t(4096) * size_t(d.Channels()));
    int64_t decoded = 0;
    while (decoded < (int64_t(1) << 20)) {
      const int32_t n = d.Read(pcm.data(), 4096, &why);
      if (n <= 0) break;
      decoded += n;
    }
    d.Seek(d.Frames() * (data[0] >> 1) / 128);
    d.Read(pcm.data(), 4096, &why);
    const std::string path = g_folder + "/input.mp3";
    Write(path, in.data(), in.size());
    Send("open \"" + path + "\" type mpegvideo alias input");
    Send("play input repeat");
    Mix(4);
    Send("close all");
    return 0;
  }
  auto disc = std::make_shared<FakeCdState>();
  disc->toc = {0, 4500, 9000, 13500};
  MCI_SetCdDrive(new FakeCdDrive(disc));
  Send("open \"" + g_folder + "/tone.mp3\" alias tone");
  size_t at = 0;
  int32_t lines = 0;
  while (at < in.size() && lines++ < 64) {
    size_t end = at;
    while (end < in.size() && in[end] != '\n') ++end;
    Send(std::string(reinterpret_cast<const char*>(in.data()) + at, end - at));
    Mix(1);
    at = end + 1;
  }
  Send("close all");
  MCI_SetCdDrive(nullptr);
  return 0;
}
