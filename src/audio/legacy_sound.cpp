#include "audio/legacy_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/audio_internal.h"
#include "audio/audio_system.h"
#include "audio/cd_audio.h"
#include "audio/kwal.h"
#include "audio/sound_file.h"
#include "core/console.h"
#include "core/error.h"

namespace {

struct HardwareRecord {
  uint32_t buffer = 0;
  uint32_t sources[4] = {};
  int32_t next = 0;
  float volume = 1;
  float volumeStep = 0;
  int32_t stepsLeft = 0;
  std::vector<uint8_t> samples;
};

struct CSound {
  LegacySoundEntry entry;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  bool prepared = false;
  bool music = false;
  std::unique_ptr<HardwareRecord> hardware;
};

std::vector<std::unique_ptr<CSound>> g_sounds;
float g_master = 1;
float g_masterStep = 0;
int32_t g_masterSteps = 0;
std::string g_musicName;  // the legacy sound that started the music
std::string g_gameDirectory;
int32_t g_alias = 0;

CSound* Find(int32_t index) {
  return index >= 0 && index < int32_t(g_sounds.size()) ? g_sounds[size_t(index)].get() : nullptr;
}

bool EndsWith(const std::string& text, const char* ending) {
  std::string lower = text;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const size_t n = std::strlen(ending);
  return lower.size() >= n && lower.compare(lower.size() - n, n, ending) == 0;
}

std::unique_ptr<HardwareRecord> Load(const CSound& s) {
  SoundFileInfo info;
  std::string why;
  if (!SoundFile_ReadWav(s.data, s.length, &info, &why)) {
    err_csol->Output("ALUT error on load %08x(%d) : %s\n", 0x20B, 0x20B, why.c_str());
    return nullptr;
  }
  const int32_t bytes = info.bitsPerSample / 8;
  const int64_t size = info.frames * bytes * info.channels;
  if (size <= 0 || size > 0x7FFFFFFF) return nullptr;
  auto r = std::make_unique<HardwareRecord>();
  r->samples.assign(s.data + info.dataOffset, s.data + info.dataOffset + size);
  const int32_t format = info.channels == 1 ? (bytes == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                            : (bytes == 1 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
  alGenBuffers(1, &r->buffer);
  alBufferData(r->buffer, format, r->samples.data(), int32_t(size), info.sampleRate);
  alBufferSetName(r->buffer, s.entry.file.c_str());
  alGenSources(4, r->sources);
  for (uint32_t source : r->sources) {
    alSourcei(source, AL_BUFFER, int32_t(r->buffer));
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
  }
  if (int32_t error = alGetError()) {
    err_csol->Output("AL error on load %08x(%d)\n", error, error);
    return nullptr;
  }
  return r;
}

void Prepare(CSound& s) {
  if (s.prepared) return;
  s.prepared = true;
  const bool mp3 = EndsWith(s.entry.type.substr(0, std::min<size_t>(4, s.entry.type.size())), ".mp3");
  if ((s.entry.kind != 0 && mp3) || s.entry.kind == 3 || s.entry.kind == 1) {
    s.music = true;
    return;
  }
  if (!s.data || !Audio_EnsureLibrary()) return;
  s.hardware = Load(s);
  if (s.hardware) s.hardware->volume = float(s.entry.volume);
}

void SetSourceGains(HardwareRecord& r) {
  for (uint32_t source : r.sources) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcef(source, AL_GAIN, r.volume * g_master);
  }
}

std::string MusicPath(const char* file) {
  if (file[0] == '\\' || file[0] == '/') return file;
  return g_gameDirectory + file;
}

bool SendMusic(const std::string& command, const char* failure, const std::string& path) {
  char answer[1024];
  if (MCI_SendString(command.c_str(), answer, sizeof answer)) return true;
  err_csol->Output(failure, path.c_str(), "the media player is not available");
  err_csol->Output("\n");
  return false;
}

std::string MusicStatus() {
  char answer[1024] = {};
  const std::string command = "status MediaFile" + std::to_string(g_alias) + " mode";
  if (!MCI_SendString(command.c_str(), answer, sizeof answer))
    err_csol->Output("error getting mp3 status - %s\n", "the media player is not available");
  return answer;
}

}  // namespace

void Sound_Init(const std::vector<LegacySoundEntry>& entries) {
  err_csol->Output("Sound_Init()\n");
  Sound_Free();
  g_sounds.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].present) continue;
    g_sounds[i] = std::make_unique<CSound>();
    g_sounds[i]->entry = entries[i];
  }
}

void Wave_Init(const std::vector<std::pair<const uint8_t*, uint32_t>>& entries) {
  err_csol->Output("Wave_Init()\n");
  for (auto& s : g_sounds) {
    if (!s) continue;
    const int32_t i = s->entry.audioIndex;
    if (i < 0 || i >= int32_t(entries.size())) continue;
    s->data = entries[size_t(i)].first;
    s->length = entries[size_t(i)].second;
  }
  for (auto& s : g_sounds) {
    if (s && s->entry.preload) Prepare(*s);
  }
}

void Sound_Free() {
  for (auto& s : g_sounds) {
    if (!s || !s->hardware || !Audio_LibraryOpen()) continue;
    for (uint32_t source : s->hardware->sources) {
      alSourceStop(source);
      alSourcei(source, AL_BUFFER, 0);
    }
    alDeleteSources(4, s->hardware->sources);
    alDeleteBuffers(1, &s->hardware->buffer);
  }
  g_sounds.clear();
  g_master = 1;
  g_masterSteps = 0;
}

int32_t Sound_Count() { return int32_t(g_sounds.size()); }

const char* Sound_Name(int32_t index) {
  const CSound* s = Find(index);
  return s ? s->entry.name.c_str() : nullptr;
}

void Sound_ReleaseHardware() {
  for (auto& s : g_sounds) {
    if (!s) continue;
    s->hardware.reset();  // the library's sources and buffers go with its context
    s->prepared = false;
  }
}

bool Sound_Check(int32_t index) {
  if (Find(index)) return true;
  ReportError("Sound does not exist.", false);
  return false;
}

void Sound_Play(int32_t index, bool loop) {
  if (!Sound_Check(index)) return;
  CSound& s = *Find(index);
  Prepare(s);
  const std::string& name = s.entry.file;
  if (EndsWith(name, ".mp3")) {
    g_musicName = name;
    SoundHardware_MP3Play(name.c_str(), loop);
    return;
  }
  if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
    g_musicName = name;
    const std::string mp3 = name.substr(0, name.size() - 3) + "mp3";
    SoundHardware_MP3Play(mp3.c_str(), loop);
    return;
  }
  if (!s.hardware) return;
  HardwareRecord& r = *s.hardware;
  const uint32_t source = r.sources[r.next];
  r.next = (r.next + 1) % 4;
  alSourcef(source, AL_GAIN, r.volume * g_master);
  alSourcei(source, AL_LOOPING, loop ? 1 : 0);
  alSetPlayListenerMask(1);
  alSourcePlay(source);
  r.volume = float(s.entry.volume);
  r.stepsLeft = 0;
  alSourcef(source, AL_GAIN, r.volume * g_master);
}

void Sound_Stop(int32_t index) {
  if (!Sound_Check(index)) return;
  CSound& s = *Find(index);
  if (!g_musicName.empty() && s.entry.file == g_musicName) {
    SoundHardware_MP3Stop();
    g_musicName.clear();
    return;
  }
  if (s.hardware) {
    for (uint32_t source : s.hardware->sources) alSourceStop(source);
  }
}

void Sound_StopAll() {
  for (auto& s : g_sounds) {
    if (s && s->hardware) {
      for (uint32_t source : s->hardware->sources) alSourceStop(source);
    }
  }
  SoundHardware_MP3Stop();
  g_musicName.clear();
}

bool Sound_IsPlaying(int32_t index) {
  CSound* s = Find(index);
  if (!s) return false;
  if (!g_musicName.empty() && s->entry.file == g_musicName) return SoundHardware_MP3Status();
  if (!s->hardware) return false;
  for (uint32_t source : s->hardware->sources) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

void Sound_Fade(int32_t index, double volume, int32_t milliseconds) {
  if (!Sound_Check(index)) return;
  CSound& s = *Find(index);
  Prepare(s);
  const int32_t steps = Audio_FadeSteps(std::max(milliseconds, 0));
  const float target = std::isfinite(volume) ? float(std::clamp(volume, 0.0, 1.0)) : 0.0f;
  if (s.music) {
    g_masterStep = (target - g_master) / float(steps);
    g_masterSteps = steps;
  } else if (s.hardware) {
    s.hardware->volumeStep = (target - s.hardware->volume) / float(steps);
    s.hardware->stepsLeft = steps;
  }
}

void Sound_Volume(int32_t index, double volume) {
  if (!Sound_Check(index)) return;
  Find(index)->entry.volume = volume;
  Sound_Fade(index, volume, 0);
}

void Sound_GlobalVolume(double volume) {
  g_master = std::isfinite(volume) ? float(std::clamp(volume, 0.0, 1.0)) : 0.0f;
  g_masterSteps = 0;
  SoundHardware_MP3SetVolume(g_master);
}

double Sound_MasterVolume() { return g_master; }

void SoundHardware_Tick() {
  if (Audio_Disabled() || !Audio_LibraryOpen()) return;
  for (auto& s : g_sounds) {
    if (!s || !s->hardware || s->hardware->stepsLeft <= 0) continue;
    HardwareRecord& r = *s->hardware;
    r.volume = std::clamp(r.volume + r.volumeStep, 0.0f, 1.0f);
    --r.stepsLeft;
    SetSourceGains(r);
  }
  while (g_masterSteps > 0) {
    --g_masterSteps;
    g_master += g_masterStep;
    SoundHardware_MP3SetVolume(g_master);
  }
}

// ---- the music player ----

void SoundHardware_SetGameDirectory(const std::string& directory) { g_gameDirectory = directory; }

void SoundHardware_MP3Play(const char* file, bool loop) {
  const std::string path = MusicPath(file);
  ++g_alias;
  const std::string alias = "MediaFile" + std::to_string(g_alias);
  SendMusic("open \"" + path + "\" type mpegvideo alias " + alias, "error opening mp3 file %s - %s", path);
  SendMusic("set " + alias + " time format milliseconds", "error opening set file time format for %s - %s", path);
  SendMusic("set " + alias + " seek exactly on", "error opening set file seek exactly for %s - %s", path);
  SendMusic("play " + alias + (loop ? " repeat" : ""), "error playing file for %s - %s", path);
  SoundHardware_MP3SetVolume(g_master);
}

void SoundHardware_MP3Stop() {
  if (g_alias == 0 || !SoundHardware_MP3Status()) return;
  const std::string alias = "MediaFile" + std::to_string(g_alias);
  char answer[1024];
  if (!MCI_SendString(("seek " + alias + " to start").c_str(), answer, sizeof answer))
    err_csol->Output("error stopping mp3 file seeking - %s\n", "the media player is not available");
  if (!MCI_SendString(("stop " + alias).c_str(), answer, sizeof answer))
    err_csol->Output("error stopping mp3 - %s\n", "the media player is not available");
  if (!MCI_SendString(("close " + alias).c_str(), answer, sizeof answer))
    err_csol->Output("error closing mp3 - %s\n", "the media player is not available");
  g_alias = 0;
}

void SoundHardware_MP3SetVolume(double volume) {
  if (g_alias == 0) return;
  const int32_t level = int32_t(std::clamp(volume, -1e6, 1e6) * 1000);
  const std::string command = "setaudio MediaFile" + std::to_string(g_alias) + " volume to " + std::to_string(level);
  char answer[1024];
  if (!MCI_SendString(command.c_str(), answer, sizeof answer))
    err_csol->Output("error setting mp3 volume to %g(%d) - %s\n", volume, level, "the media player is not available");
}

bool SoundHardware_MP3Status() {
  const std::string mode = MusicStatus();
  return mode == "playing" || mode == "paused";
}

bool SoundHardware_MP3IsPlaying() { return MusicStatus() == "playing"; }
