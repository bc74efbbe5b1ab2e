#include "audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/audio.h"
#include "audio/audio_output.h"
#include "audio/sound_file.h"
#include "core/console.h"
#include "core/timer.h"
#include "object/builtin_variables.h"
#include "object/object_modes.h"
#include "object/world_iface.h"
#include "platform/loadsave.h"

namespace {

bool g_systemOption = false;
bool g_disabled = false;

struct SoundAsset {
  std::string name;
  std::string fileName;
  float gain = 1, pitch = 1;
  int32_t group = 0;
  int32_t audioIndex = -1;
  bool streamed = false, ogg = false, decodeAtLoad = false;
  const uint8_t* data = nullptr;  // the AUDO entry, in the data image
  uint32_t dataLength = 0;
  // Whether the sound can start: measured data, or a streamed file found
  // and probed.
  bool playable = false;
  bool probed = false;  // a streamed file was looked for
  std::string path;     // the streamed file found
  double length = -1;   // seconds
  float startOffset = 0;
  float gainStep = 0;
  int32_t gainStepsLeft = 0;
};

// What the sound library's source would hold for a voice: its play state,
// position, gain and pitch.
enum class SourceState { kInitial, kPlaying, kPaused, kStopped };

struct Voice {
  bool loop = false;
  bool active = false;
  int32_t stopCountdown = 0;
  int32_t id = 0;
  int32_t sound = -1;
  float priority = 1;
  float pitch = 1;
  float gain = 1;
  float gainStep = 0;
  int32_t gainStepsLeft = 0;
  SourceState state = SourceState::kInitial;
  double position = 0;   // seconds into the sound
  double length = 0;     // of the sound when it started
  float sourceGain = 1;
  float sourcePitch = 1;
};

std::vector<std::unique_ptr<SoundAsset>> g_assets;
std::vector<Voice> g_voices;
int32_t g_voiceLimit = kAudioDefaultVoiceLimit;
int32_t g_nextVoiceId = kAudioVoiceIdBase + 1;
int64_t g_lastTickMicros = -1;
float g_masterGain = 1;

constexpr float kSoftStopPriority = -1e9f;

SoundAsset* Asset(int32_t id) {
  if (id < 0 || id >= int32_t(g_assets.size())) return nullptr;
  return g_assets[size_t(id)].get();
}

bool IsVoiceId(int32_t id) { return id >= kAudioVoiceIdBase; }

// Only a voice that plays and is not being stopped answers to its id.
Voice* FindVoice(int32_t id) {
  for (Voice& v : g_voices) {
    if (v.active && v.stopCountdown == 0 && v.id == id) return &v;
  }
  return nullptr;
}

// The output hears what the voice's source would: its gain, pitch and pause.
void PushToOutput(const Voice& v) {
  if (v.active) AudioOutput_Set(v.id, v.sourceGain, v.sourcePitch, v.state == SourceState::kPaused);
}

void FreeVoice(Voice& v) {
  if (v.active) AudioOutput_Stop(v.id);
  v.active = false;
  v.stopCountdown = 0;
  v.state = SourceState::kInitial;
  v.position = 0;
}

void StopVoice(Voice& v, bool hard) {
  if (!v.active) return;
  if (hard) {
    v.state = SourceState::kStopped;
    FreeVoice(v);
  } else if (v.stopCountdown == 0) {
    // A quick mute now, the real stop two frames later; the muted voice
    // goes first when voices run out.
    v.stopCountdown = 1;
    v.gain = 0;
    v.priority = kSoftStopPriority;
    v.sourceGain = 0;
    PushToOutput(v);
  }
}

bool VoicePlaying(const Voice& v) {
  return v.active && (v.state == SourceState::kPlaying || v.state == SourceState::kPaused);
}
bool VoicePaused(const Voice& v) { return v.active && v.state == SourceState::kPaused; }

Voice* AllocVoice(float priority) {
  for (Voice& v : g_voices) {
    if (!v.active) return &v;
    if (v.state == SourceState::kStopped || v.state == SourceState::kInitial) {
      FreeVoice(v);
      return &v;
    }
  }
  if (int32_t(g_voices.size()) < g_voiceLimit) {
    g_voices.emplace_back();
    return &g_voices.back();
  }
  Voice* lowest = nullptr;
  for (Voice& v : g_voices) {
    if (v.priority < priority && (!lowest || v.priority < lowest->priority)) lowest = &v;
  }
  if (lowest) StopVoice(*lowest, true);
  return lowest;
}

// A streamed sound is looked for beside the program once, when first played.
void ProbeStreamed(SoundAsset& a) {
  if (a.probed) return;
  a.probed = true;
  const std::string path = LoadSave_BundleFileName(a.fileName.c_str());
  SoundFileInfo info;
  std::string why;
  if (!path.empty() && SoundFile_ProbeOggFile(path.c_str(), &info, &why)) {
    a.path = path;
    a.length = info.Seconds();
    a.playable = a.length > 0;
  } else {
    err_csol->Output("Audio: streamed sound %s (\"%s\") cannot play: %s\n", a.name.c_str(), a.fileName.c_str(),
                     why.c_str());
  }
}

bool StartVoice(SoundAsset& a, Voice& v) {
  if (a.streamed) ProbeStreamed(a);
  if (!a.playable) return false;
  v.length = a.length;
  v.position = a.startOffset > 0 && a.startOffset < a.length ? a.startOffset : 0;
  v.state = SourceState::kPlaying;
  v.active = true;
  AudioSource source;
  if (a.streamed) {
    source.path = a.path;
  } else {
    source.data = a.data;
    source.length = a.dataLength;
    source.ogg = a.ogg || a.decodeAtLoad;
  }
  AudioOutput_Start(v.id, source, v.position, v.loop, v.sourceGain, v.sourcePitch);
  return true;
}

void UpdateSourceGain(Voice& v) {
  const SoundAsset* a = Asset(v.sound);
  const float gain = v.gain * (a ? a->gain : 1.0f);
  if (gain == v.sourceGain) return;
  v.sourceGain = gain;
  PushToOutput(v);
}

int32_t FramesPerSecond() {
  int32_t fps = 0;
  if (g_ObjectModes.newFormat) {
    fps = g_RunnerVars.gameSpeed;
  } else if (g_InstanceWorld) {
    if (RoomVars* r = g_InstanceWorld->CurrentRoomVars()) fps = r->speed;
  }
  return fps > 0 ? fps : 30;
}

int32_t FadeSteps(int32_t milliseconds) {
  const int32_t perFrame = std::max(1, 1000 / FramesPerSecond());
  return std::max(1, milliseconds / perFrame);
}

// A fade moves gain toward target; a gain already there with no fade running
// is left alone.
template <typename T>
bool SetGain(T& owner, float gain, int32_t milliseconds) {
  if (!(gain > 0)) gain = 0;  // NaN as well
  gain = std::min(gain, 1e6f);
  if (milliseconds != 0) {
    const int32_t steps = FadeSteps(milliseconds);
    owner.gainStep = (gain - owner.gain) / float(steps);
    owner.gainStepsLeft = steps;
    return false;
  }
  if (owner.gain == gain && owner.gainStepsLeft == 0) return false;
  owner.gain = gain;
  owner.gainStepsLeft = 0;
  return true;
}

template <typename T>
void AdvanceFade(T& owner) {
  if (owner.gainStepsLeft <= 0) return;
  owner.gain = std::clamp(owner.gain + owner.gainStep, 0.0f, 1.0f);
  --owner.gainStepsLeft;
}

}  // namespace

// ---- switches ----

void Audio_SetSystemOption(bool on) { g_systemOption = on; }
bool Audio_SystemOption() { return g_systemOption; }
void Audio_SetDisabled(bool disabled) {
  g_disabled = disabled;
  if (disabled) g_systemOption = false;
}
bool Audio_Disabled() { return g_disabled; }

// ---- assets ----

void Audio_Load(const std::vector<AudioSoundEntry>& entries) {
  dbg_csol->Output("Audio_Load()\n");
  Audio_Free();
  g_assets.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const AudioSoundEntry& e = entries[i];
    if (!e.present) continue;
    auto a = std::make_unique<SoundAsset>();
    a->name = e.name ? e.name : "";
    a->fileName = e.file ? e.file : "";
    a->gain = e.volume;
    a->group = e.group;
    a->audioIndex = e.audioIndex;
    switch (e.kind) {
      case 100: a->streamed = a->ogg = true; break;
      case 101: break;
      case 102: a->ogg = true; break;
      case 103: a->decodeAtLoad = true; break;
      default:
        if (e.kind < 100 && e.kind > 0) a->streamed = a->ogg = true;
        break;
    }
    g_assets[i] = std::move(a);
  }
}

void Audio_WAVs(const std::vector<AudioDataEntry>& entries, int32_t group) {
  dbg_csol->Output("Audio_WAVs()\n");
  for (std::unique_ptr<SoundAsset>& slot : g_assets) {
    if (!slot) continue;
    SoundAsset& a = *slot;
    // Audio groups are not read, so every sound belongs to the image's own.
    a.group = 0;
    if (a.group != group || a.streamed) continue;
    // An index past the table would read outside the chunk.
    if (a.audioIndex < 0 || a.audioIndex >= int32_t(entries.size())) {
      err_csol->Output("Audio: sound %s names audio entry %d of %d\n", a.name.c_str(), a.audioIndex,
                       int32_t(entries.size()));
      continue;
    }
    const AudioDataEntry& d = entries[size_t(a.audioIndex)];
    a.data = d.data;
    a.dataLength = d.length;
    if (!a.data) continue;
    SoundFileInfo info;
    std::string why;
    const bool ok = a.ogg || a.decodeAtLoad ? SoundFile_ProbeOgg(a.data, a.dataLength, &info, &why)
                                            : SoundFile_ReadWav(a.data, a.dataLength, &info, &why);
    if (ok) {
      a.length = info.Seconds();
      a.playable = true;
    } else {
      err_csol->Output("Audio: sound %s cannot play: %s\n", a.name.c_str(), why.c_str());
    }
  }
}

void Audio_Free() {
  // The output reads the sounds' data in the image, which goes next.
  AudioOutput_StopAll();
  g_voices.clear();
  g_assets.clear();
  g_voiceLimit = kAudioDefaultVoiceLimit;
  g_lastTickMicros = -1;
  g_masterGain = 1;
  AudioOutput_SetMasterGain(1);
}

int32_t Audio_GetSoundCount() { return int32_t(g_assets.size()); }

int32_t Audio_FindSoundByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_assets.size(); ++i) {
    if (g_assets[i] && g_assets[i]->name == name) return int32_t(i);
  }
  return -1;
}

const char* Audio_GetName(int32_t id) {
  static const char kUndefined[] = "<undefined>";
  if (!g_systemOption) return kUndefined;
  if (IsVoiceId(id)) {
    const Voice* v = FindVoice(id);
    if (!v) return kUndefined;
    id = v->sound;
  }
  const SoundAsset* a = Asset(id);
  return a ? a->name.c_str() : kUndefined;
}

bool Audio_SoundExists(int32_t id) {
  if (g_disabled) return false;
  if (IsVoiceId(id)) {
    const Voice* v = FindVoice(id);
    return v && VoicePlaying(*v);
  }
  return Asset(id) != nullptr;
}

int32_t Audio_GetType(int32_t id) {
  if (g_disabled) return -1;
  if (IsVoiceId(id)) {
    const Voice* v = FindVoice(id);
    id = v ? v->sound : -1;
  }
  const SoundAsset* a = Asset(id);
  return a ? (a->streamed ? 1 : 0) : -1;
}

double Audio_GetSoundLength(int32_t id) {
  if (!Audio_On()) return -1;
  if (IsVoiceId(id)) {
    const Voice* v = FindVoice(id);
    id = v ? v->sound : -1;
  }
  SoundAsset* a = Asset(id);
  if (!a) return -1;
  if (a->streamed) ProbeStreamed(*a);
  return a->length;
}

// ---- voices ----

int32_t Audio_PlaySound(int32_t sound, double priority, bool loop) {
  if (!Audio_On()) return -1;
  SoundAsset* a = IsVoiceId(sound) ? nullptr : Asset(sound);
  if (!a) {
    err_csol->Output("Error: no sound exists for soundid %d\n", sound);
    return 0;
  }
  // The priority is kept as a float, so a wider value is brought in range.
  const float level = std::isnan(priority) ? 0.0f : float(std::clamp(priority, -1e30, 1e30));
  Voice* v = AllocVoice(level);
  if (!v) return -1;
  v->id = g_nextVoiceId++;
  v->sound = sound;
  v->gain = 1;
  v->gainStepsLeft = 0;
  v->loop = loop;
  v->priority = level;
  v->stopCountdown = 0;
  v->pitch = a->pitch;
  v->sourcePitch = a->pitch;
  UpdateSourceGain(*v);
  StartVoice(*a, *v);
  return v->id;
}

void Audio_StopSound(int32_t id) {
  if (!Audio_On()) return;
  if (IsVoiceId(id)) {
    if (Voice* v = FindVoice(id)) StopVoice(*v, false);
    return;
  }
  for (Voice& v : g_voices) {
    if (v.active && v.sound == id) StopVoice(v, false);
  }
}

void Audio_StopAll(bool hard) {
  for (Voice& v : g_voices) StopVoice(v, hard);
}

namespace {

void PauseVoice(Voice& v) {
  if (!v.active || !Asset(v.sound) || v.state != SourceState::kPlaying) return;
  v.state = SourceState::kPaused;
  PushToOutput(v);
}
void ResumeVoice(Voice& v) {
  if (!v.active || !Asset(v.sound) || v.state != SourceState::kPaused) return;
  v.state = SourceState::kPlaying;
  PushToOutput(v);
}

template <typename F>
void ForVoices(int32_t id, F f) {
  if (IsVoiceId(id)) {
    if (Voice* v = FindVoice(id)) f(*v);
    return;
  }
  for (Voice& v : g_voices) {
    if (v.active && v.sound == id) f(v);
  }
}

}  // namespace

void Audio_PauseSound(int32_t id) {
  if (Audio_On()) ForVoices(id, PauseVoice);
}
void Audio_ResumeSound(int32_t id) {
  if (Audio_On()) ForVoices(id, ResumeVoice);
}
void Audio_PauseAll() {
  if (!Audio_On()) return;
  for (Voice& v : g_voices) PauseVoice(v);
}
void Audio_ResumeAll() {
  if (!Audio_On()) return;
  for (Voice& v : g_voices) ResumeVoice(v);
}

bool Audio_IsPlaying(int32_t id) {
  if (!Audio_On()) return false;
  bool any = false;
  ForVoices(id, [&](Voice& v) { any = any || VoicePlaying(v); });
  return any;
}

bool Audio_IsPaused(int32_t id) {
  if (!Audio_On()) return false;
  bool any = false;
  ForVoices(id, [&](Voice& v) { any = any || VoicePaused(v); });
  return any;
}

void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds) {
  if (!Audio_On()) return;
  if (IsVoiceId(id)) {
    Voice* v = FindVoice(id);
    if (v && SetGain(*v, gain, milliseconds)) UpdateSourceGain(*v);
    return;
  }
  SoundAsset* a = Asset(id);
  if (!a || !SetGain(*a, gain, milliseconds)) return;
  for (Voice& v : g_voices) {
    if (v.active && v.stopCountdown == 0 && v.sound == id) UpdateSourceGain(v);
  }
}

double Audio_GetGain(int32_t id) {
  if (!Audio_On()) return 0;
  if (IsVoiceId(id)) {
    const Voice* v = FindVoice(id);
    return v ? v->gain : 0.0;
  }
  const SoundAsset* a = Asset(id);
  return a ? a->gain : 0.0;
}

void Audio_SoundPitch(int32_t id, float pitch) {
  if (!Audio_On()) return;
  pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.0039f, 256.0f);
  if (IsVoiceId(id)) {
    if (Voice* v = FindVoice(id)) {
      v->pitch = v->sourcePitch = pitch;
      PushToOutput(*v);
    }
    return;
  }
  SoundAsset* a = Asset(id);
  if (!a) return;
  a->pitch = pitch;
  for (Voice& v : g_voices) {
    if (v.active && v.stopCountdown == 0 && v.sound == id) {
      v.sourcePitch = pitch;
      PushToOutput(v);
    }
  }
}

double Audio_GetPitch(int32_t id) {
  if (!Audio_On()) return 1;
  if (IsVoiceId(id)) {
    const Voice* v = FindVoice(id);
    return v ? v->pitch : 1.0;
  }
  const SoundAsset* a = Asset(id);
  return a ? a->pitch : 1.0;
}

void Audio_SetTrackPosition(int32_t id, double seconds) {
  if (!Audio_On()) return;
  seconds = std::isnan(seconds) ? 0.0 : std::max(0.0, seconds);
  if (IsVoiceId(id)) {
    Voice* v = FindVoice(id);
    // A position past the end is refused, as the sound library refuses it.
    if (v && VoicePlaying(*v) && seconds < v->length) {
      v->position = seconds;
      AudioOutput_Seek(v->id, seconds);
    }
    return;
  }
  SoundAsset* a = Asset(id);
  if (a && seconds < Audio_GetSoundLength(id)) a->startOffset = float(seconds);
}

double Audio_GetTrackPosition(int32_t id) {
  if (!Audio_On()) return 0;
  if (!IsVoiceId(id)) {
    const SoundAsset* a = Asset(id);
    return a ? a->startOffset : 0.0;
  }
  const Voice* v = FindVoice(id);
  return v ? v->position : 0.0;
}

void Audio_SetMasterGain(int32_t listener, float gain) {
  if (!Audio_On()) return;
  if (!(gain > 0)) gain = 0;
  if (listener != 0) return;
  g_masterGain = std::min(gain, 1e6f);
  AudioOutput_SetMasterGain(g_masterGain);
}

double Audio_GetMasterGain(int32_t listener) { return listener == 0 && Audio_On() ? g_masterGain : 0.0; }

void Audio_SetChannelCount(int32_t n) {
  if (!g_systemOption) return;
  const int32_t m = std::max(2, n);
  const int32_t count = m + (m % 4);
  if (count == g_voiceLimit) return;
  err_csol->Output("Audio setting channel count to %d\n", count);
  Audio_StopAll(true);
  g_voices.clear();
  g_voiceLimit = count;
}

int32_t Audio_GetVoiceLimit() { return g_voiceLimit; }

void Audio_TickSeconds(double seconds) {
  if (!g_systemOption) return;
  if (!(seconds > 0)) seconds = 0;
  for (std::unique_ptr<SoundAsset>& a : g_assets) {
    if (a) AdvanceFade(*a);
  }
  const size_t count = g_voices.size();
  for (size_t i = 0; i < count; ++i) {
    Voice& v = g_voices[i];
    if (!v.active) continue;
    if (v.stopCountdown != 0) {
      ++v.stopCountdown;
      if (v.stopCountdown == 3) StopVoice(v, true);
      else if (v.stopCountdown > 3) v.stopCountdown = 0;
      continue;
    }
    AdvanceFade(v);
    UpdateSourceGain(v);
    if (v.state != SourceState::kPlaying) continue;
    v.position += seconds * v.sourcePitch;
    if (v.position < v.length) continue;
    if (v.loop && v.length > 0) {
      v.position = std::fmod(v.position, v.length);
    } else {
      // Played to its end: the voice is done and free for the next sound.
      v.position = v.length;
      v.state = SourceState::kStopped;
      FreeVoice(v);
    }
  }
}

void Audio_Tick() {
  if (!g_systemOption) return;
  const int64_t now = Timer_GetMicroseconds();
  const double seconds = g_lastTickMicros < 0 ? 0.0 : double(now - g_lastTickMicros) / 1e6;
  g_lastTickMicros = now;
  Audio_TickSeconds(seconds);
}

int32_t Audio_CountLiveVoices(int32_t sound) {
  int32_t n = 0;
  for (const Voice& v : g_voices) n += v.active && v.stopCountdown == 0 && v.sound == sound;
  return n;
}

double Audio_VoiceOutputGain(int32_t voiceId) {
  for (const Voice& v : g_voices) {
    if (v.active && v.id == voiceId) return v.sourceGain;
  }
  return -1;
}

// ---- the frame's entry points ----

void Sound_Tick() {
  if (g_disabled) return;
  Audio_Tick();
}

void Audio_ShutdownHardware() {
  Audio_StopAll(true);
  AudioOutput_Close();
}
