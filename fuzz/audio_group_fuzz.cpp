// The audio group file over any bytes: the reader, then the whole load of
// group 1 from the program folder (its sounds decoded, the next frame's
// event), one play of each sound mixed a block, and the unload. A finding is
// a crash, a sanitizer report, a hang or runaway memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "async/async_queue.h"
#include "audio/audio_group_file.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "quiet_console.h"

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  AudioOutput_UseDevice(false);
  Audio_SetSystemOption(true);
  char folder[] = "/tmp/ggaudiogroupXXXXXX";
  if (!mkdtemp(folder)) return 0;
  g_folder = std::string(folder) + "/";
  LoadSave_SetRoots(g_folder, g_folder, g_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size copy, so any read past the input is seen.
  const std::vector<uint8_t> in(data, data + size);
  std::vector<AudioDataEntry> entries;
  std::string why;
  AudioGroupFile_Read(in.data(), in.size(), &entries, &why);
  FILE* f = std::fopen((g_folder + "audiogroup1.dat").c_str(), "wb");
  if (!f) return 0;
  if (!in.empty()) std::fwrite(in.data(), 1, in.size(), f);
  std::fclose(f);
  Audio_Load({{true, "snd_a", 101, "a.wav", 1.0f, 1, 0},
              {true, "snd_b", 102, "b.ogg", 1.0f, 1, 1},
              {true, "snd_c", 103, "c.ogg", 1.0f, 1, 2}});
  AudioGroup_Load({"audiogroup_default", "fuzzed"});
  Audio_WAVs({}, 0);
  if (AudioGroup_LoadFile(1)) {
    Audio_TickSeconds(0);
    std::vector<int16_t> mix(2 * 1600);
    for (int32_t sound = 0; sound < 3; ++sound) {
      Audio_PlaySound(sound, 0, true);
      AudioOutput_Mix(mix.data(), 1600);
    }
    AudioGroup_Unload(1);
    for (int i = 0; i < 4; ++i) Audio_TickSeconds(0);
  }
  Audio_Free();
  Async_Shutdown();
  DS_FreeAll();
  return 0;
}
