// The sound readers over any bytes: the WAV and Ogg Vorbis measurers, then
// the mixer's decoders, started at the beginning and at a seek, mixed a few
// blocks (looping). A finding is a crash, a sanitizer report, a hang or
// runaway memory.
#include "audio/audio_output.h"
#include "audio/sound_file.h"
#include "quiet_console.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  AudioOutput_UseDevice(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  // An exact-size copy, so any read past the input is seen.
  const std::vector<uint8_t> in(data + 1, data + size);
  const uint32_t n = uint32_t(in.size());
  SoundFileInfo info;
  std::string why;
  const bool wav = SoundFile_ReadWav(in.data(), n, &info, &why);
  const bool ogg = SoundFile_ProbeOgg(in.data(), n, &info, &why);
  if (!wav && !ogg) return 0;
  AudioSource source;
  source.data = in.data();
  source.length = n;
  source.ogg = ogg;
  // The first byte picks where mixing starts and how fast it plays.
  const double position = (data[0] & 0x0F) * 0.05;
  const float pitch = (data[0] & 0x80) ? 2.0f : 0.5f;
  std::vector<int16_t> mix(2 * 1024);
  if (AudioOutput_Start(1, source, position, true, 1.0f, pitch)) {
    for (int block = 0; block < 8; ++block) AudioOutput_Mix(mix.data(), 1024);
    AudioOutput_Seek(1, 0.01);
    AudioOutput_Mix(mix.data(), 1024);
  }
  AudioOutput_StopAll();
  AudioOutput_Mix(mix.data(), 1024);
  return 0;
}
