// The sound readers over any bytes: the WAV and Ogg Vorbis measurers, then
// the audio system's loaders (a WAV sound, an Ogg sound decoded at load and
// one decoded while it plays), each played on the threadless output at a
// pitch and start position picked by the first byte and mixed a few blocks
// (looping). A finding is a crash, a sanitizer report, a hang or runaway
// memory.
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "audio/sound_file.h"
#include "quiet_console.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  AudioOutput_UseDevice(false);
  Audio_SetSystemOption(true);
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
  Audio_Load({{true, "snd_wav", 101, "f.wav", 1.0f, 0, 0},
              {true, "snd_ogg_whole", 103, "f.ogg", 1.0f, 0, 0},
              {true, "snd_ogg", 102, "f.ogg", 1.0f, 0, 0}});
  Audio_WAVs({{in.data(), n}}, 0);
  // The first byte picks where playing starts and how fast it goes.
  const double position = (data[0] & 0x0F) * 0.05;
  const float pitch = (data[0] & 0x80) ? 2.0f : (data[0] & 0x40) ? 0.5f : 1.0f;
  std::vector<int16_t> mix(2 * 1600);
  for (int32_t sound = 0; sound < 3; ++sound) {
    Audio_SoundPitch(sound, pitch);
    const int32_t voice = Audio_PlaySound(sound, 0, true);
    Audio_SetTrackPosition(voice, position);
    for (int block = 0; block < 6; ++block) AudioOutput_Mix(mix.data(), 1600);
    Audio_SetTrackPosition(voice, 0.01);
    AudioOutput_Mix(mix.data(), 1600);
    Audio_TickSeconds(0);
    Audio_StopAll(true);
    Audio_TickSeconds(0);
  }
  Audio_Free();
  return 0;
}
