// The audio system's shared records, for its own parts only: the voices,
// the asset tables of every id range, and the operations the emitters,
// groups, buffer sounds, queues, streams and sync groups use.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_asset.h"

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

std::vector<AudioVoice>& Audio_Voices();
// The record of any sound id: an asset, a buffer sound, a play queue or a
// stream that is not destroyed; null for anything else.
AudioSoundAsset* Audio_GetAsset(int32_t id);
uint32_t Audio_VoiceSource(const AudioVoice& v);
AudioVoice* Audio_FindVoice(int32_t id);
// Hands out the next voice id.
int32_t Audio_NextVoiceId();
AudioVoice* Audio_AllocVoice(int32_t sound, float priority);
bool Audio_StartVoice(AudioSoundAsset& a, AudioVoice& v);
void Audio_StopVoice(AudioVoice& v, bool hard);
void Audio_FreeVoice(AudioVoice& v);
bool Audio_IsVoicePlaying(const AudioVoice& v);
// A source that plays on the listener: no distance, the sound's gain and pitch.
void Audio_PlaceOnListener(uint32_t source, float gain, float pitch);
// Opens the sound library on first use; false while audio is disabled.
bool Audio_EnsureLibrary();
// Prints a pending library error as "OpenAL error: %d (%s)"; true when there was one.
bool Audio_CheckError(const char* label);
// Decodes or attaches an asset's data (on the group loader's thread too).
void Audio_PrepareSound(AudioSoundAsset& a);
// The frame count of gain and volume fades.
int32_t Audio_FadeSteps(int32_t milliseconds);
// Moves an asset's gain fade on by one frame.
void Audio_AdvanceAssetFade(AudioSoundAsset& a);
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
