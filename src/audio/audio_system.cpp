#include "audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "audio/audio.h"
#include "audio/audio_asset.h"
#include "audio/audio_internal.h"
#include "audio/audio_ogg.h"
#include "audio/audio_output.h"
#include "audio/kwal.h"
#include "audio/legacy_sound.h"
#include "audio/sound_file.h"
#include "core/console.h"
#include "core/timer.h"
#include "files/loadsave.h"
#include "object/builtin_variables.h"
#include "object/object_modes.h"
#include "object/world_iface.h"

namespace {

bool g_systemOption = false;
bool g_disabled = false;

constexpr float kSoftStopPriority = -1e9f;

std::vector<std::unique_ptr<AudioSoundAsset>> g_assets;
std::vector<AudioVoice> g_voices;
std::vector<uint32_t> g_pool;  // source names; voice k plays source k
int32_t g_voiceLimit = kAudioDefaultVoiceLimit - 1;
int32_t g_nextVoiceId = kAudioVoiceIdBase + 1;
float g_masterGain = 1;
bool g_firstTick = true;

ALCdevice_struct* g_device = nullptr;
ALCcontext* g_context = nullptr;
bool g_followClock = false;
int64_t g_followedTo = -1;  // the engine clock time rendered up to

void CheckError(const char* label) {
  const int32_t error = alGetError();
  if (error == 0) return;
  if (label) err_csol->Output("OpenAL error: %d (%s)\n", error, label);
  else err_csol->Output("OpenAL error: %d\n", error);
}

AudioSoundAsset* Asset(int32_t id) { return Audio_GetAsset(id); }

bool IsVoiceId(int32_t id) { return id >= kAudioVoiceIdBase; }

uint32_t Source(const AudioVoice& v) {
  return v.sourceIndex >= 0 && v.sourceIndex < int32_t(g_pool.size()) ? g_pool[size_t(v.sourceIndex)] : 0;
}

int32_t SourceState(const AudioVoice& v) {
  int32_t state = AL_INITIAL;
  alGetSourcei(Source(v), AL_SOURCE_STATE, &state);
  return state;
}

AudioVoice* FindVoice(int32_t id) { return Audio_FindVoice(id); }

void FreeVoice(AudioVoice& v) {
  v.active = false;
  v.stopCountdown = 0;
  v.stopPending = false;
  if (v.emitter >= 0) AudioEmitter_RemoveVoice(v.emitter, &v);
  Audio_ServiceQueue(v, v.sound, true);
  alSourcei(Source(v), AL_BUFFER, 0);
}

void StopVoice(AudioVoice& v, bool hard) {
  if (!v.active && !Audio_IsPlayQueueId(v.sound)) return;
  if (!hard) {
    if (v.stopCountdown != 0) return;
    // A quick mute now, the real stop two frames later; the muted voice
    // goes first when voices run out.
    v.stopCountdown = 1;
    v.gain = 0;
    v.priority = kSoftStopPriority;
    alSourcef(Source(v), AL_GAIN, 0);
    return;
  }
  v.stopPending = true;
  if (v.ogg) {
    g_OggAudio.StopSound(v.sourceIndex);
    return;  // the stream player's tick frees it once the stream has ended
  }
  alSourceStop(Source(v));
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("Error stopping sound %d error code %d\n", v.sound, error);
  FreeVoice(v);
}

bool VoicePlaying(const AudioVoice& v) {
  if (!v.active) return false;
  if (v.ogg) return true;
  const int32_t state = SourceState(v);
  return state == AL_PLAYING || state == AL_PAUSED;
}
bool VoicePaused(const AudioVoice& v) {
  if (!v.active) return false;
  return v.ogg ? g_OggAudio.IsPaused(v.sourceIndex) : SourceState(v) == AL_PAUSED;
}

AudioVoice* AllocVoice(int32_t sound, float priority) {
  if (g_disabled) return nullptr;
  const AudioSoundAsset* a = Asset(sound);
  const bool ogg = a && (a->streamed || a->ogg);
  if (Audio_IsPlayQueueId(sound)) {
    for (AudioVoice& v : g_voices) {
      if (v.stopCountdown == 0 && v.sound == sound) return &v;
    }
  }
  const size_t count = g_voices.size();
  for (size_t i = 0; i < count; ++i) {
    AudioVoice& v = g_voices[i];
    if (Audio_IsPlayQueueId(v.sound)) {
      int32_t queued = 0;
      alGetSourcei(Source(v), AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) continue;
    }
    if (!v.active) return &v;
    if (!v.ogg) {
      const int32_t state = SourceState(v);
      if (state == AL_STOPPED || state == AL_INITIAL) {
        FreeVoice(v);
        return &v;
      }
      continue;
    }
    if (v.stopPending && ogg && v.stopCountdown == 0) {
      if (v.emitter >= 0) AudioEmitter_RemoveVoice(v.emitter, &v);
      return &v;
    }
  }
  if (int32_t(g_voices.size()) < g_voiceLimit && g_voices.size() < g_pool.size()) {
    g_voices.emplace_back();
    g_voices.back().sourceIndex = int32_t(g_voices.size()) - 1;
    return &g_voices.back();
  }
  AudioVoice* lowest = nullptr;
  for (AudioVoice& v : g_voices) {
    if (v.ogg && !ogg) continue;
    if (v.priority < priority && (!lowest || v.priority < lowest->priority)) lowest = &v;
  }
  if (lowest) StopVoice(*lowest, true);
  return lowest;
}

// The samples of a WAV file image, copied so that they stay aligned and
// outlive nothing they point into, in one buffer of the sound library.
uint32_t BufferFromWav(AudioSoundAsset& a) {
  SoundFileInfo info;
  std::string why;
  if (!SoundFile_ReadWav(a.data, a.dataLength, &info, &why)) {
    err_csol->Output("Audio: sound %s cannot play: %s\n", a.name.c_str(), why.c_str());
    return 0;
  }
  const int32_t bytes = info.bitsPerSample / 8;
  const int64_t size = info.frames * bytes * info.channels;
  if (size <= 0 || size > 0x7FFFFFFF) {
    err_csol->Output("Audio: sound %s cannot play: it holds no samples\n", a.name.c_str());
    return 0;
  }
  a.samples.assign(a.data + info.dataOffset, a.data + info.dataOffset + size);
  const int32_t format = info.channels == 1 ? (bytes == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                            : (bytes == 1 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
  uint32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, format, a.samples.data(), int32_t(size), info.sampleRate);
  if (alGetError() != 0) return 0;
  return buffer;
}

void PrepareSound(AudioSoundAsset& a) {
  if (g_disabled || !a.data) return;
  if (a.buffer != 0) return;
  if (a.streamed) {
    a.path.clear();
  } else if (a.decodeAtLoad) {
    a.compressedData = a.data;
    a.compressedLength = a.dataLength;
    a.buffer = DecompressOgg(&a);
  } else if (a.ogg) {
    a.compressedData = a.data;
    a.compressedLength = a.dataLength;
  } else {
    a.buffer = BufferFromWav(a);
  }
}

void CreateSources(int32_t count) {
  g_voiceLimit = count - 1;
  g_pool.assign(size_t(count), 0);
  alGenSources(count, g_pool.data());
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("Error creating audio sources %d\n", error);
  g_OggAudio.Init(4, g_pool, ALC_GetDeviceChoice() != ALCDeviceChoice::kThreadless);
  g_voiceLimit = count;
  CheckError("Audio_CreateSources");
}

void DeleteSources() {
  for (uint32_t s : g_pool) {
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
  }
  if (!g_pool.empty()) alDeleteSources(int32_t(g_pool.size()), g_pool.data());
  g_pool.clear();
}

void ShutdownLibrary();

// The threadless output runs the stream player's pass before each block.
void PumpStreams() { g_OggAudio.Pump(); }

// Opens the device and the context and makes the source pool, once.
bool EnsureLibrary() {
  if (g_context) return true;
  if (g_disabled) return false;
  static bool closeAtExit = false;
  // The device's thread reads the sounds: it must stop before they go.
  if (!closeAtExit) closeAtExit = std::atexit(ShutdownLibrary) == 0;
  AL_SetAudioTickTime(0);
  AL_SetLastMixTime(0);
  g_firstTick = true;
  g_device = alcOpenDevice(nullptr);
  g_context = alcCreateContext(g_device, nullptr);
  alcMakeContextCurrent(g_context);
  dbg_csol->Output("Audio: %s device\n", ALC_DeviceKind(g_device));
  ALC_SetBlockHook(ALC_GetDeviceChoice() == ALCDeviceChoice::kThreadless ? PumpStreams : nullptr);
  CreateSources(g_voiceLimit + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  const float orientation[6] = {0, 0, 1, 0, 1, 0};
  alListener3f(AL_POSITION, 0, 0, 0);
  alListenerfv(AL_ORIENTATION, orientation);
  alListenerf(AL_GAIN, g_masterGain);
  CheckError("Audio_Init");
  // Sounds read before (or kept over a restart of the library) get their
  // buffers in the new context.
  for (auto& a : g_assets) {
    if (a) {
      a->buffer = 0;
      PrepareSound(*a);
    }
  }
  return true;
}

void StopEverything() {
  for (AudioVoice& v : g_voices) StopVoice(v, true);
  g_OggAudio.Shutdown();
  for (AudioVoice& v : g_voices) {
    if (v.active) FreeVoice(v);
  }
  g_voices.clear();
}

void ShutdownLibrary() {
  if (!g_context) return;
  Audio_FreeSyncGroups();
  Sound_ReleaseHardware();
  StopEverything();
  DeleteSources();
  // The device's thread goes first: it mixes the context until it stops.
  alcCloseDevice(g_device);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(g_context);
  ALC_SetBlockHook(nullptr);
  g_context = nullptr;
  g_device = nullptr;
  AL_FlushMessages();
}

bool StartVoice(AudioSoundAsset& a, AudioVoice& v) {
  bool started = false;
  const uint32_t source = Source(v);
  if (a.playQueue) {
    alSetPlayListenerMask(v.listenerMask);
    alSourcePlay(source);
    started = true;
  } else if (a.ogg || a.streamed) {
    if (a.streamed && a.path.empty() && LoadSave_BundleFileExists(a.fileName.c_str()))
      a.path = LoadSave_BundleFileName(a.fileName.c_str());
    started = g_OggAudio.PlaySound(v.sourceIndex, &a, v.loop, a.startOffset, v.listenerMask) != -1;
  } else if (a.buffer >= 1) {
    alSourcei(source, AL_BUFFER, int32_t(a.buffer));
    alBufferSetName(a.buffer, a.fileName.c_str());
    if (alGetError() != 0) err_csol->Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, v.loop ? 1 : 0);
    alSetPlayListenerMask(v.listenerMask);
    alSourcePlay(source);
    // After the play, which starts a stopped source at its beginning.
    if (a.startOffset > 0) {
      alSourcef(source, AL_SEC_OFFSET, a.startOffset);
      CheckError("set track position offset failed");
    }
    started = true;
  }
  if (started) {
    v.stopPending = false;
    v.ogg = a.ogg || a.streamed;
    v.active = true;
  }
  return started;
}

float SoundGain(int32_t sound) {
  const AudioSoundAsset* a = Asset(sound);
  return a ? a->gain : 1.0f;
}

void PushGain(const AudioVoice& v) {
  if (v.active && v.stopCountdown == 0)
    alSourcef(Source(v), AL_GAIN, v.gain * SoundGain(v.sound) * Audio_EmitterGain(v.emitter));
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

}  // namespace

int32_t Audio_FadeSteps(int32_t milliseconds) {
  const int32_t perFrame = std::max(1, 1000 / FramesPerSecond());
  return std::max(1, milliseconds / perFrame);
}

namespace {

// A fade moves gain toward target; a gain already there with no fade running
// is left alone.
template <typename T>
bool SetGain(T& owner, float gain, int32_t milliseconds) {
  if (!(gain > 0)) gain = 0;  // NaN as well
  gain = std::min(gain, 1e6f);
  if (milliseconds != 0) {
    const int32_t steps = Audio_FadeSteps(milliseconds);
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

// ---- the shared operations ----

std::vector<AudioVoice>& Audio_Voices() { return g_voices; }

AudioSoundAsset* Audio_GetAsset(int32_t id) {
  if (id < 0) return nullptr;
  if (id < kBufferSoundIdBase) return id < int32_t(g_assets.size()) ? g_assets[size_t(id)].get() : nullptr;
  if (id < kPlayQueueIdBase) return Audio_BufferSoundRecord(id);
  if (id < kStreamIdBase) return Audio_PlayQueueRecord(id);
  if (id < kAudioVoiceIdBase) return Audio_StreamRecord(id);
  return nullptr;
}

uint32_t Audio_VoiceSource(const AudioVoice& v) { return Source(v); }

void Audio_PlaceOnListener(uint32_t source, float gain, float pitch) {
  alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
  alSourcef(source, AL_GAIN, gain);
  alSourcef(source, AL_PITCH, pitch);
  alSourcei(source, AL_SOURCE_RELATIVE, 1);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
}

// Only a voice that plays and is not being stopped answers to its id.
AudioVoice* Audio_FindVoice(int32_t id) {
  for (AudioVoice& v : g_voices) {
    if (v.active && v.stopCountdown == 0 && v.id == id) return &v;
  }
  return nullptr;
}
AudioVoice* Audio_AllocVoice(int32_t sound, float priority) { return AllocVoice(sound, priority); }
int32_t Audio_NextVoiceId() { return g_nextVoiceId++; }
bool Audio_StartVoice(AudioSoundAsset& a, AudioVoice& v) { return StartVoice(a, v); }
void Audio_StopVoice(AudioVoice& v, bool hard) { StopVoice(v, hard); }
void Audio_FreeVoice(AudioVoice& v) { FreeVoice(v); }
bool Audio_IsVoicePlaying(const AudioVoice& v) { return VoicePlaying(v); }
bool Audio_EnsureLibrary() { return EnsureLibrary(); }
bool Audio_LibraryOpen() { return g_context != nullptr; }
const std::vector<uint32_t>& Audio_SourcePool() { return g_pool; }
void Audio_PrepareSound(AudioSoundAsset& a) { PrepareSound(a); }
void Audio_AdvanceAssetFade(AudioSoundAsset& a) { AdvanceFade(a); }

bool Audio_CheckError(const char* label) {
  const int32_t error = alGetError();
  if (error == 0) return false;
  err_csol->Output("OpenAL error: %d (%s)\n", error, label);
  return true;
}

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
    auto a = std::make_unique<AudioSoundAsset>();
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
  EnsureLibrary();
  if (group == 0) AudioGroup_AssignSounds();
  for (std::unique_ptr<AudioSoundAsset>& slot : g_assets) {
    if (!slot) continue;
    AudioSoundAsset& a = *slot;
    // A group the table does not hold is the image's own.
    if (a.group < 1 || a.group >= AudioGroup_Count()) a.group = 0;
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
    // The sounds of a group file are decoded by the group's loader.
    if (group != 0) continue;
    PrepareSound(a);
    if (a.ogg) {
      OggProbeAsset(&a);
      if (a.sampleRate <= 0) err_csol->Output("Audio: sound %s cannot play: not an Ogg Vorbis stream\n", a.name.c_str());
    }
  }
}

void Audio_Free() {
  // The sources play the sounds' samples, which go next.
  Audio_FreeSyncGroups();
  AudioGroup_FreeAll();
  if (g_context) {
    StopEverything();
    Audio_FreeRuntimeSounds();
    for (uint32_t s : g_pool) {
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
    }
    for (auto& a : g_assets) {
      if (a && a->buffer) alDeleteBuffers(1, &a->buffer);
    }
    g_OggAudio.Init(4, g_pool, ALC_GetDeviceChoice() != ALCDeviceChoice::kThreadless);
    AL_FlushMessages();
  } else {
    g_voices.clear();
    Audio_FreeRuntimeSounds();
  }
  g_assets.clear();
  Audio_ResetEmitters();
  if (g_context && int32_t(g_pool.size()) != kAudioDefaultVoiceLimit) {
    DeleteSources();
    CreateSources(kAudioDefaultVoiceLimit);
  }
  g_voiceLimit = g_context ? int32_t(g_pool.size()) : kAudioDefaultVoiceLimit - 1;
  g_masterGain = 1;
  if (g_context) alListenerf(AL_GAIN, 1);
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
    const AudioVoice* v = FindVoice(id);
    if (!v) return kUndefined;
    id = v->sound;
  }
  const AudioSoundAsset* a = Asset(id);
  return a ? a->name.c_str() : kUndefined;
}

bool Audio_SoundExists(int32_t id) {
  if (g_disabled) return false;
  if (IsVoiceId(id)) {
    const AudioVoice* v = FindVoice(id);
    return v && VoicePlaying(*v);
  }
  return Asset(id) != nullptr;
}

int32_t Audio_GetType(int32_t id) {
  if (g_disabled) return -1;
  if (IsVoiceId(id)) {
    const AudioVoice* v = FindVoice(id);
    id = v ? v->sound : -1;
  }
  const AudioSoundAsset* a = Asset(id);
  return a ? (a->streamed ? 1 : 0) : -1;
}

double Audio_GetSoundLength(int32_t id) {
  if (!Audio_On()) return -1;
  if (IsVoiceId(id)) {
    const AudioVoice* v = FindVoice(id);
    id = v ? v->sound : -1;
  }
  AudioSoundAsset* a = Asset(id);
  if (!a) return -1;
  if (a->length >= 0) return a->length;
  if (!a->streamed && !a->ogg && a->buffer >= 1) {
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(a->buffer, AL_SIZE, &size);
    alGetBufferi(a->buffer, AL_BITS, &bits);
    alGetBufferi(a->buffer, AL_CHANNELS, &channels);
    alGetBufferi(a->buffer, AL_FREQUENCY, &frequency);
    if (alGetError() != 0 || bits < 8 || channels < 1 || frequency < 1) return -1;
    a->length = double(size / channels / (bits / 8)) / frequency;
  } else if (a->streamed || a->ogg) {
    g_OggAudio.ProbeAsset(a);
    if (a->sampleRate <= 0) {
      a->length = -1;
      return -1;
    }
  }
  return a->length;
}

bool Audio_ReplaceSound(int32_t id, std::vector<uint8_t> bytes) {
  AudioSoundAsset* a = IsVoiceId(id) ? nullptr : Asset(id);
  if (!a || bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
  // The voices let go of the old samples before their buffer goes.
  for (AudioVoice& v : g_voices) {
    if (v.active && v.sound == id) StopVoice(v, true);
  }
  if (a->buffer && g_context) alDeleteBuffers(1, &a->buffer);
  a->buffer = 0;
  a->samples.clear();
  a->replacedData.push_back(std::move(bytes));
  const std::vector<uint8_t>& data = a->replacedData.back();
  a->data = data.data();
  a->dataLength = uint32_t(data.size());
  a->streamed = false;
  a->decodeAtLoad = false;
  a->ogg = data.size() >= 4 && std::memcmp(data.data(), "OggS", 4) == 0;
  a->compressedData = nullptr;
  a->compressedLength = 0;
  a->path.clear();
  a->length = -1;
  a->sampleRate = 0;
  a->totalSamples = 0;
  if (g_disabled) return true;
  EnsureLibrary();
  PrepareSound(*a);
  if (a->ogg) {
    OggProbeAsset(a);
    return a->sampleRate > 0;
  }
  return a->buffer != 0;
}

// ---- voices ----

namespace {

// The first steps of every play call: the sound, the library and a voice
// with a new id. Without a voice, *result is what the call answers.
AudioVoice* TakeVoice(int32_t sound, double priority, bool loop, AudioSoundAsset** asset, int32_t* result,
                      int32_t unloadedResult) {
  *result = -1;
  if (!Audio_On()) return nullptr;
  AudioSoundAsset* a = IsVoiceId(sound) ? nullptr : Asset(sound);
  if (!a) {
    err_csol->Output("Error: no sound exists for soundid %d\n", sound);
    *result = 0;
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(a->group)) {
    err_csol->Output("%s: Audio Group %d is not loaded\n", a->name.c_str(), a->group);
    *result = unloadedResult;
    return nullptr;
  }
  if (!EnsureLibrary()) return nullptr;
  // The priority is kept as a float, so a wider value is brought in range.
  const float level = std::isnan(priority) ? 0.0f : float(std::clamp(priority, -1e30, 1e30));
  AudioVoice* v = AllocVoice(sound, level);
  if (!v) return nullptr;
  if (v->emitter >= 0) AudioEmitter_RemoveVoice(v->emitter, v);
  if (a->playQueue && SourceState(*v) == AL_PLAYING) return nullptr;
  const int32_t pending = alGetError();
  if (pending != 0) err_csol->Output("Error before playing sample %d\n", pending);
  v->id = g_nextVoiceId++;
  v->sound = sound;
  v->gain = 1;
  v->gainStepsLeft = 0;
  v->loop = loop;
  v->priority = level;
  v->stopCountdown = 0;
  v->pitch = a->pitch;
  *asset = a;
  *result = v->id;
  return v;
}

}  // namespace

int32_t Audio_PlaySound(int32_t sound, double priority, bool loop) {
  AudioSoundAsset* a = nullptr;
  int32_t result = -1;
  AudioVoice* v = TakeVoice(sound, priority, loop, &a, &result, -1);
  if (!v) return result;
  v->listenerMask = Audio_GlobalListenerMask();
  Audio_PlaceOnListener(Source(*v), a->gain, a->pitch);
  StartVoice(*a, *v);
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("Error playing simple sound %d\n", error);
  return result;
}

int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor,
                          bool loop, double priority) {
  AudioSoundAsset* a = nullptr;
  int32_t result = -1;
  AudioVoice* v = TakeVoice(sound, priority, loop, &a, &result, 0);
  if (!v) return result;
  const uint32_t source = Source(*v);
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_GAIN, a->gain);
  alSourcef(source, AL_PITCH, a->pitch);
  if (alGetError() != 0) err_csol->Output("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, maximum);
  if (alGetError() != 0) err_csol->Output("Error playing sample\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, reference);
  alSourcef(source, AL_ROLLOFF_FACTOR, factor);
  alSource3f(source, AL_POSITION, x, y, z);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  if (alGetError() != 0) err_csol->Output("Error updating sample position\n");
  StartVoice(*a, *v);
  return result;
}

int32_t Audio_PlaySoundOn(int32_t emitter, int32_t sound, bool loop, double priority) {
  if (!Audio_On()) return -1;
  if (g_context) {
    const int32_t pending = alGetError();
    if (pending != 0) err_csol->Output("Error prior to playing sample 2 %d\n", pending);
  }
  AudioEmitter* e = Audio_GetEmitter(emitter);
  if (!e || !e->active) {
    err_csol->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitter);
    return -1;
  }
  AudioSoundAsset* a = nullptr;
  int32_t result = -1;
  AudioVoice* v = TakeVoice(sound, priority, loop, &a, &result, 0);
  if (!v) return result;
  AudioEmitter_AddVoice(emitter, v);
  v->pitch = a->pitch;
  const uint32_t source = Source(*v);
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_MAX_DISTANCE, e->maxDistance);
  alSourcef(source, AL_GAIN, a->gain * e->gain);
  alSourcef(source, AL_PITCH, e->pitch * a->pitch);
  alSourcef(source, AL_REFERENCE_DISTANCE, e->referenceDistance);
  alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
  alSource3f(source, AL_POSITION, e->position[0], e->position[1], e->position[2]);
  alSource3f(source, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
  StartVoice(*a, *v);
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("Error playing sample %d\n", error);
  return result;
}

void Audio_StopSound(int32_t id) {
  if (!Audio_On()) return;
  if (IsVoiceId(id)) {
    if (AudioVoice* v = FindVoice(id)) StopVoice(*v, false);
    return;
  }
  for (AudioVoice& v : g_voices) {
    if (v.active && v.sound == id && !v.stopPending) StopVoice(v, false);
  }
}

void Audio_StopAll(bool hard) {
  for (AudioVoice& v : g_voices) StopVoice(v, hard);
}

namespace {

void PauseVoice(AudioVoice& v) {
  if (!v.active || !Asset(v.sound)) return;
  if (v.ogg) {
    g_OggAudio.PauseSound(v.sourceIndex);
  } else if (SourceState(v) == AL_PLAYING) {
    alSourcePause(Source(v));
    const int32_t error = alGetError();
    if (error != 0) err_csol->Output("Error pausing sound %d error code %d\n", v.sound, error);
  }
}
void ResumeVoice(AudioVoice& v) {
  if (!v.active || !Asset(v.sound)) return;
  if (v.ogg) {
    g_OggAudio.ResumeSound(v.sourceIndex);
  } else if (SourceState(v) == AL_PAUSED) {
    alSetPlayListenerMask(v.listenerMask);
    alSourcePlay(Source(v));
    const int32_t error = alGetError();
    if (error != 0) err_csol->Output("Error resuming sound %d error code %d\n", v.sound, error);
  }
}

template <typename F>
void ForVoices(int32_t id, F f) {
  if (IsVoiceId(id)) {
    if (AudioVoice* v = FindVoice(id)) f(*v);
    return;
  }
  for (AudioVoice& v : g_voices) {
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
  for (AudioVoice& v : g_voices) PauseVoice(v);
}
void Audio_ResumeAll() {
  if (!Audio_On()) return;
  for (AudioVoice& v : g_voices) ResumeVoice(v);
}

bool Audio_IsPlaying(int32_t id) {
  if (!Audio_On()) return false;
  bool any = false;
  ForVoices(id, [&](AudioVoice& v) { any = any || VoicePlaying(v); });
  return any;
}

bool Audio_IsPaused(int32_t id) {
  if (!Audio_On()) return false;
  bool any = false;
  ForVoices(id, [&](AudioVoice& v) { any = any || VoicePaused(v); });
  return any;
}

void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds) {
  if (!Audio_On()) return;
  if (IsVoiceId(id)) {
    AudioVoice* v = FindVoice(id);
    if (v && SetGain(*v, gain, milliseconds)) PushGain(*v);
    return;
  }
  AudioSoundAsset* a = Asset(id);
  if (!a || !SetGain(*a, gain, milliseconds)) return;
  for (AudioVoice& v : g_voices) {
    if (v.sound == id && v.sourceIndex >= 0) PushGain(v);
  }
}

double Audio_GetGain(int32_t id) {
  if (!Audio_On()) return 0;
  if (IsVoiceId(id)) {
    const AudioVoice* v = FindVoice(id);
    return v ? v->gain : 0.0;
  }
  const AudioSoundAsset* a = Asset(id);
  return a ? a->gain : 0.0;
}

void Audio_SoundPitch(int32_t id, float pitch) {
  if (!Audio_On()) return;
  pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.0039f, 256.0f);
  if (IsVoiceId(id)) {
    if (AudioVoice* v = FindVoice(id)) {
      v->pitch = pitch;
      alSourcef(Source(*v), AL_PITCH, pitch);
    }
    return;
  }
  AudioSoundAsset* a = Asset(id);
  if (!a) return;
  a->pitch = pitch;
  for (AudioVoice& v : g_voices) {
    if (v.active && v.stopCountdown == 0 && v.sound == id) {
      v.pitch = pitch;
      alSourcef(Source(v), AL_PITCH, pitch * Audio_EmitterPitch(v.emitter));
    }
  }
}

double Audio_GetPitch(int32_t id) {
  if (!Audio_On()) return 1;
  if (IsVoiceId(id)) {
    const AudioVoice* v = FindVoice(id);
    return v ? v->pitch : 1.0;
  }
  const AudioSoundAsset* a = Asset(id);
  return a ? a->pitch : 1.0;
}

void Audio_SetTrackPosition(int32_t id, double seconds) {
  if (!Audio_On()) return;
  seconds = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 1e9);
  if (IsVoiceId(id)) {
    AudioVoice* v = FindVoice(id);
    if (!v) return;
    if (v->ogg) {
      g_OggAudio.SetTrackPos(v->sourceIndex, float(seconds));
    } else if (VoicePlaying(*v)) {
      alSourcef(Source(*v), AL_SEC_OFFSET, float(seconds));
      CheckError("Set track position failed");
    }
    return;
  }
  if (Audio_IsPlayQueueId(id)) {
    err_csol->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  AudioSoundAsset* a = Asset(id);
  if (a && seconds < Audio_GetSoundLength(id)) a->startOffset = float(seconds);
}

double Audio_GetTrackPosition(int32_t id) {
  if (!Audio_On()) return 0;
  const AudioVoice* v = nullptr;
  if (Audio_IsPlayQueueId(id)) {
    for (const AudioVoice& q : g_voices) {
      if (q.active && q.stopCountdown == 0 && q.sound == id) v = &q;
    }
  } else if (!IsVoiceId(id)) {
    const AudioSoundAsset* a = Asset(id);
    return a ? a->startOffset : 0.0;
  } else {
    v = FindVoice(id);
  }
  AudioSoundAsset* a = v ? Asset(v->sound) : nullptr;
  if (!v || !a) return 0;
  if (!v->ogg) {
    float seconds = 0;
    alGetSourcef(Source(*v), AL_SEC_OFFSET, &seconds);
    return seconds;
  }
  if (v->stopPending) return 0;
  if (a->sampleRate <= 0) g_OggAudio.ProbeAsset(a);
  float samples = 0;
  alGetSourcef(Source(*v), AL_SAMPLE_OFFSET, &samples);
  CheckError("Audio_GetTrackPos");
  const SOggChannel* c = g_OggAudio.GetChannel(v->sourceIndex);
  if (!c || a->sampleRate < 1) return 0;
  const double framesPerBuffer = double(kOggBlockBytes) / double(std::max(1, a->channels) * 2);
  double position = (framesPerBuffer * c->buffersPlayed.load() + samples) / a->sampleRate +
                    c->seekMilliseconds.load() / 1000.0;
  if (a->length > 0 && position > a->length) position = v->loop ? std::fmod(position, double(a->length)) : a->length;
  return position;
}

void Audio_SetMasterGain(int32_t listener, float gain) {
  if (!Audio_On()) return;
  if (!(gain > 0)) gain = 0;
  if (listener != 0) return;
  g_masterGain = std::min(gain, 1e6f);
  alListenerf(AL_GAIN, g_masterGain);
}

double Audio_GetMasterGain(int32_t listener) { return listener == 0 && Audio_On() ? g_masterGain : 0.0; }

void Audio_SetChannelCount(int32_t n) {
  if (!g_systemOption) return;
  const int32_t m = std::max(2, std::min(n, 4096));
  const int32_t count = m + (m % 4);
  if (!EnsureLibrary() || count == int32_t(g_pool.size())) return;
  err_csol->Output("Audio setting channel count to %d\n", count);
  StopEverything();
  DeleteSources();
  CreateSources(count);
}

int32_t Audio_GetVoiceLimit() { return g_voiceLimit; }

void Audio_Tick() {
  if (!g_systemOption || !g_context) return;
  if (g_followClock && ALC_GetDeviceChoice() == ALCDeviceChoice::kThreadless) {
    const int64_t now = Timer_GetMicroseconds();
    if (g_followedTo >= 0 && now > g_followedTo) {
      const int64_t frames = std::min<int64_t>(now - g_followedTo, 60'000'000) * g_device->frequency / 1000000;
      ALC_RenderThreadless(g_device, nullptr, int32_t(frames));
      g_followedTo += frames * 1000000 / g_device->frequency;
      if (now - g_followedTo > 60'000'000) g_followedTo = now;
    } else if (g_followedTo < 0 || now < g_followedTo) {
      g_followedTo = now;
    }
  }
  AL_SetAudioTickTime(AL_Clock());
  if (g_firstTick && AL_GetLastMixTime() == 0) AL_SetLastMixTime(AL_GetAudioTickTime());
  g_firstTick = false;
  AudioGroup_Tick();
  Audio_PushListener();
  CheckError("Audio_Tick Start");
  AL_FlushMessages();
  Audio_TickSyncGroups();
  g_OggAudio.Tick(
      [](int32_t index) {
        return index < int32_t(g_voices.size()) && g_voices[size_t(index)].active && g_voices[size_t(index)].ogg;
      },
      [](int32_t index) { FreeVoice(g_voices[size_t(index)]); });
  Audio_TickStreams();
  for (std::unique_ptr<AudioSoundAsset>& a : g_assets) {
    if (a) AdvanceFade(*a);
  }
  Audio_AdvanceBufferFades();
  const size_t count = g_voices.size();
  for (size_t i = 0; i < count; ++i) {
    AudioVoice& v = g_voices[i];
    if (!v.active) continue;
    if (v.stopCountdown != 0) {
      ++v.stopCountdown;
      if (v.stopCountdown == 3) StopVoice(v, true);
      else if (v.stopCountdown > 3) v.stopCountdown = 0;
      continue;
    }
    AdvanceFade(v);
    PushGain(v);
  }
  Audio_TickEmitters();
  Audio_TickRecording();
  Audio_TickQueues();
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("OpenAL error: %d (%s)\n", error, "Audio_Tick End");
}

void Audio_TickSeconds(double seconds) {
  if (!g_systemOption) return;
  if (g_context && ALC_GetDeviceChoice() == ALCDeviceChoice::kThreadless && seconds > 0)
    ALC_RenderThreadless(g_device, nullptr, int32_t(std::lround(std::min(seconds, 3600.0) * g_device->frequency)));
  Audio_Tick();
}

int32_t Audio_CountLiveVoices(int32_t sound) {
  int32_t n = 0;
  for (const AudioVoice& v : g_voices) n += v.stopCountdown == 0 && v.sound == sound && VoicePlaying(v);
  return n;
}

double Audio_VoiceOutputGain(int32_t voiceId) {
  for (const AudioVoice& v : g_voices) {
    if (v.active && v.id == voiceId) {
      float gain = -1;
      alGetSourcef(Source(v), AL_GAIN, &gain);
      return gain;
    }
  }
  return -1;
}

// ---- the output ----

void AudioOutput_UseDevice(bool use) {
  const ALCDeviceChoice choice = use ? ALCDeviceChoice::kOutput : ALCDeviceChoice::kThreadless;
  if (choice == ALC_GetDeviceChoice()) return;
  // The sounds stay; their buffers are made again in the new context.
  ShutdownLibrary();
  ALC_SetDeviceChoice(choice);
  if (!g_assets.empty()) EnsureLibrary();
}

void AudioOutput_FollowClock(bool follow) {
  g_followClock = follow;
  g_followedTo = -1;
}

bool AudioOutput_HasDevice() { return g_device && std::strcmp(ALC_DeviceKind(g_device), "output") == 0; }

const char* AudioOutput_DeviceKind() { return g_device ? ALC_DeviceKind(g_device) : "none"; }

void AudioOutput_Mix(int16_t* out, int32_t frames) {
  std::fill(out, out + 2 * size_t(std::max(frames, 0)), int16_t(0));
  if (EnsureLibrary()) ALC_RenderThreadless(g_device, out, frames);
  AL_FlushMessages();
}

// ---- the frame's entry points ----

void Sound_Tick() {
  if (g_disabled) return;
  SoundHardware_Tick();
  Audio_Tick();
}

void Audio_ShutdownHardware() { ShutdownLibrary(); }
