// The audio system's shared records, for its own parts only: the voices,
// the asset tables of every id range, and the operations the emitters,
// groups, buffer sounds, queues, streams and sync groups use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_asset.h"
#include "audio/audio_system.h"

struct ALCcontext;
struct ALCdevice_struct;

constexpr int32_t kBufferSoundIdBase = 100000;
constexpr int32_t kPlayQueueIdBase = 200000;
constexpr int32_t kStreamIdBase = 300000;

struct AudioVoice {
  bool loop = false;
  bool active = false;
  int32_t stopCountdown = 0;
  bool ogg = false;
  bool stopPending = false;
  int32_t sourceIndex = -1;
  int32_t id = 0;
  int32_t sound = -1;
  float priority = 1;
  float pitch = 1;
  float gain = 1;
  float gainStep = 0;
  int32_t gainStepsLeft = 0;
  int32_t syncGroup = -1;
  uint32_t listenerMask = 1;
  int32_t emitter = -1;  // the emitter it plays on, -1 for none
};

inline bool Audio_IsPlayQueueId(int32_t id) { return id >= kPlayQueueIdBase && id < kStreamIdBase; }
inline bool Audio_IsVoiceId(int32_t id) { return id >= kAudioVoiceIdBase; }

// The system's one state record, shared by its parts (audio_system.cpp,
// audio_voices.cpp, audio_assets.cpp, audio_tick.cpp).
struct AudioSystemState {
  bool systemOption = false;
  bool disabled = false;
  std::vector<std::unique_ptr<AudioSoundAsset>> assets;
  std::vector<AudioVoice> voices;
  std::vector<uint32_t> pool;  // source names; voice k plays source k
  int32_t voiceLimit = kAudioDefaultVoiceLimit - 1;
  int32_t nextVoiceId = kAudioVoiceIdBase + 1;
  float masterGain = 1;
  bool firstTick = true;
  ALCdevice_struct* device = nullptr;
  ALCcontext* context = nullptr;
  bool followClock = false;
  int64_t followedTo = -1;  // the engine clock time rendered up to
};
extern AudioSystemState g_AudioSystem;

// The source a voice plays on; 0 (no source) for a voice without one.
inline uint32_t Audio_VoiceSource(const AudioVoice& v) {
  const std::vector<uint32_t>& pool = g_AudioSystem.pool;
  return v.sourceIndex >= 0 && v.sourceIndex < int32_t(pool.size()) ? pool[size_t(v.sourceIndex)] : 0;
}

std::vector<AudioVoice>& Audio_Voices();
// The record of any sound id: an asset, a buffer sound, a play queue or a
// stream that is not destroyed; null for anything else.
AudioSoundAsset* Audio_GetAsset(int32_t id);
// Only a voice that plays and is not being stopped answers to its id.
AudioVoice* Audio_FindVoice(int32_t id);
// Hands out the next voice id.
int32_t Audio_NextVoiceId();
AudioVoice* Audio_AllocVoice(int32_t sound, float priority);
bool Audio_StartVoice(AudioSoundAsset& a, AudioVoice& v);
void Audio_StopVoice(AudioVoice& v, bool hard);
void Audio_FreeVoice(AudioVoice& v);
bool Audio_IsVoicePlaying(const AudioVoice& v);
bool Audio_IsVoicePaused(const AudioVoice& v);
// The library's state of a voice's source (AL_PLAYING, AL_PAUSED...).
int32_t Audio_SourceState(const AudioVoice& v);
// Sends a voice's gain (its own, its sound's and its emitter's) to its source.
void Audio_PushGain(const AudioVoice& v);
// A source that plays on the listener: no distance, the sound's gain and pitch.
void Audio_PlaceOnListener(uint32_t source, float gain, float pitch);
// Opens the sound library on first use; false while audio is disabled.
bool Audio_EnsureLibrary();
// Makes (or drops) the source pool; the stream player shares it.
void Audio_CreateSources(int32_t count);
void Audio_DeleteSources();
// Stops and frees every voice and the stream player's channels.
void Audio_StopEverything();
// Prints a pending library error as "OpenAL error: %d (%s)"; true when there was one.
bool Audio_CheckError(const char* label);
// Decodes or attaches an asset's data (on the group loader's thread too).
void Audio_PrepareSound(AudioSoundAsset& a);
// The frame count of gain and volume fades.
int32_t Audio_FadeSteps(int32_t milliseconds);
// Moves an asset's gain fade on by one frame.
void Audio_AdvanceAssetFade(AudioSoundAsset& a);

// Sets an asset's or a voice's gain now or starts a fade toward it; true
// when the gain changed now. A gain already there with no fade running is
// left alone.
template <typename T>
bool Audio_SetGain(T& owner, float gain, int32_t milliseconds) {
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
void Audio_AdvanceFade(T& owner) {
  if (owner.gainStepsLeft <= 0) return;
  owner.gain = std::clamp(owner.gain + owner.gainStep, 0.0f, 1.0f);
  --owner.gainStepsLeft;
}
// Whether the library is open (its context exists).
bool Audio_LibraryOpen();
// The source pool, as the stream player and sync groups share it.
const std::vector<uint32_t>& Audio_SourcePool();

// ---- emitters and listener (audio_emitters.cpp) ----
struct AudioEmitter {
  float position[3] = {};
  float velocity[3] = {};
  bool active = false;
  float referenceDistance = 100.0f;
  float maxDistance = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<int32_t> voices;  // indexes into the voice table; -1 for an empty entry
};
// The record of an emitter id, active or not; null when there is none.
AudioEmitter* Audio_GetEmitter(int32_t id);
void AudioEmitter_AddVoice(int32_t emitter, AudioVoice* v);
uint32_t Audio_GlobalListenerMask();
float Audio_EmitterGain(int32_t emitter);
float Audio_EmitterPitch(int32_t emitter);
void AudioEmitter_RemoveVoice(int32_t emitter, const AudioVoice* v);
void Audio_PushListener();
void Audio_TickEmitters();
void Audio_ResetEmitters();

// ---- groups (audio_groups.cpp) ----
bool AudioGroup_IsLoaded(int32_t group);
// Groups in the table (0 when the image declares none).
int32_t AudioGroup_Count();
void AudioGroup_Tick();
void AudioGroup_AssignSounds();
void AudioGroup_FreeAll();

// ---- buffer sounds, queues, streams, recording (audio_buffers.cpp) ----
AudioSoundAsset* Audio_BufferSoundRecord(int32_t id);
AudioSoundAsset* Audio_PlayQueueRecord(int32_t id);
AudioSoundAsset* Audio_StreamRecord(int32_t id);
// Returns the processed buffers of a voice's source, posting the queue's
// events when its sound is a play queue.
void Audio_ServiceQueue(AudioVoice& v, int32_t queueId, bool shutdown);
void Audio_TickRecording();
void Audio_TickQueues();
void Audio_TickStreams();
void Audio_AdvanceBufferFades();
void Audio_FreeRuntimeSounds();

// ---- sync groups (audio_sync.cpp) ----
void Audio_TickSyncGroups();
void Audio_FreeSyncGroups();
