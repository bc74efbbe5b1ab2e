// The audio system: the sound assets of the data image and the voices that
// play them. One id space serves every call: 0 .. n-1 name sound assets,
// 400000 and above name voices (handed out upward from 400001, never reused).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kAudioVoiceIdBase = 400000;
constexpr int32_t kAudioDefaultVoiceLimit = 128;

// ---- switches ----
// The data image's option that selects this audio system (the legacy sound
// list otherwise), and the "-noaudio" switch. Audio works only with the
// option set and audio not disabled.
void Audio_SetSystemOption(bool on);
bool Audio_SystemOption();
void Audio_SetDisabled(bool disabled);
bool Audio_Disabled();
inline bool Audio_On() { return Audio_SystemOption() && !Audio_Disabled(); }

// ---- sound assets ----
// One SOND entry as the chunk walk hands it over (texts are copied).
struct AudioSoundEntry {
  bool present = false;
  const char* name = nullptr;
  uint32_t kind = 0;
  const char* file = nullptr;
  float volume = 1;
  int32_t group = 0;
  int32_t audioIndex = -1;
};
// One AUDO entry: a whole sound file in the image.
struct AudioDataEntry {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// The SOND reader: replaces the asset table.
void Audio_Load(const std::vector<AudioSoundEntry>& entries);
// The AUDO reader: attaches to each asset of the group its file and measures
// it. A sound whose data cannot be used stays silent and says so.
void Audio_WAVs(const std::vector<AudioDataEntry>& entries, int32_t group);
// Stops every voice and forgets the assets (the data image goes away).
void Audio_Free();

int32_t Audio_GetSoundCount();
int32_t Audio_FindSoundByName(const char* name);
// "<undefined>" for no asset (and whenever the audio-system option is off);
// a voice id gives the name of its sound.
const char* Audio_GetName(int32_t id);
// An asset index that holds an asset, or a voice id while that voice plays.
bool Audio_SoundExists(int32_t id);
// -1 no sound (or audio off), 1 streamed, 0 any other.
int32_t Audio_GetType(int32_t id);
// Seconds; -1 when unknown.
double Audio_GetSoundLength(int32_t id);

// Gives a sound a whole WAV or Ogg Vorbis file image in place of its data;
// its voices stop first. False for no such sound or data that cannot play.
bool Audio_ReplaceSound(int32_t id, std::vector<uint8_t> bytes);

// ---- voices ----
// Result: the new voice's id (also when the sound could not start), 0 when
// no such sound exists, -1 when no voice is free and none may be taken.
int32_t Audio_PlaySound(int32_t sound, double priority, bool loop);
// A voice at a place in the world, heard through the distance model.
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor,
                          bool loop, double priority);
void Audio_StopSound(int32_t id);
// Soft-stops every voice; with hard, stops them at once.
void Audio_StopAll(bool hard);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds);
double Audio_GetGain(int32_t id);
void Audio_SoundPitch(int32_t id, float pitch);
double Audio_GetPitch(int32_t id);
void Audio_SetTrackPosition(int32_t id, double seconds);
double Audio_GetTrackPosition(int32_t id);
// The listener's gain over everything heard; only listener 0 exists.
// Negative gains become 0; another listener's gain reads as 0.
void Audio_SetMasterGain(int32_t listener, float gain);
double Audio_GetMasterGain(int32_t listener);
// audio_channel_num: the voice limit becomes max(2, n) rounded as the
// channel counts go; every voice stops when it changes.
void Audio_SetChannelCount(int32_t n);
int32_t Audio_GetVoiceLimit();

// The per-frame update: stop countdowns, gain fades, the stream player's
// finished voices.
void Audio_Tick();
// With the threadless output (tests), renders seconds of sound first, so
// that the sources move on by that much; then the tick.
void Audio_TickSeconds(double seconds);

// ---- inspection (debug overlay, tests) ----
// Voices of the sound that play and are not being stopped.
int32_t Audio_CountLiveVoices(int32_t sound);
// The gain of the voice's source (sound gain x voice gain), -1 for none.
double Audio_VoiceOutputGain(int32_t voiceId);

// A voice on an emitter: its position, velocity, falloff, gain, pitch and
// listener mask come from the emitter. -1 for an inactive emitter.
int32_t Audio_PlaySoundOn(int32_t emitter, int32_t sound, bool loop, double priority);

// ---- emitters and the listener ----
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
void Audio_EmitterPosition(int32_t id, double x, double y, double z);
void Audio_EmitterVelocity(int32_t id, double x, double y, double z);
enum class AudioEmitterField { kX, kY, kZ, kVx, kVy, kVz, kGain, kPitch };
double Audio_EmitterGet(int32_t id, AudioEmitterField field);
void Audio_EmitterSetGain(int32_t id, double gain);
void Audio_EmitterSetPitch(int32_t id, double pitch);
void Audio_EmitterFalloff(int32_t id, double reference, double maximum, double factor);
uint32_t Audio_EmitterGetListenerMask(int32_t id);
void Audio_EmitterSetListenerMask(int32_t id, uint32_t mask);
// Only listener 0 exists.
void Audio_ListenerPosition(int32_t index, double x, double y, double z);
void Audio_ListenerVelocity(int32_t index, double x, double y, double z);
void Audio_ListenerOrientation(int32_t index, const double values[6]);
// New ds_maps, -1 for another listener.
int32_t Audio_ListenerGetData(int32_t index);
int32_t Audio_GetListenerInfo(int32_t index);
void Audio_SetListenerMask(uint32_t mask);
uint32_t Audio_GlobalListenerMask();
uint32_t Audio_SoundGetListenerMask(int32_t voice);
void Audio_SoundSetListenerMask(int32_t voice, uint32_t mask);
// The audio_falloff_* model; false (with a message) for an unknown one.
bool Audio_FalloffSetModel(int32_t model);

// ---- audio groups ----
// The AGRP reader: one name per group (null for none).
void AudioGroup_Load(const std::vector<const char*>& names);
bool AudioGroup_LoadFile(int32_t group);
bool AudioGroup_Unload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_LoadProgress(int32_t group);
const char* AudioGroup_GetName(int32_t group);
void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds);
void Audio_GroupStopAll(int32_t group);

// ---- buffer sounds, play queues, streams, recording ----
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
bool Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels);
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
bool Audio_FreePlayQueue(int32_t queue);
int32_t Audio_CreateStream(const char* file);
int32_t Audio_DestroyStream(int32_t id);
int32_t Audio_GetRecorderCount();
// The name of the device that plays the mix; "unknown" when audio is off.
std::string Audio_GetOutputName();
int32_t Audio_GetRecorderInfo(int32_t index);
int32_t Audio_StartRecording(int32_t index);
int32_t Audio_StopRecording(int32_t channel);

// ---- sync groups ----
int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t group);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
double Audio_SyncGroupGetTrackPos(int32_t group);
void Audio_SetSyncGroupDebug(int32_t group);

// The debug overlays (drawn by the end of the frame while the overlay flags
// 16 and 32 are set): the sources of the sound library, and the sync group
// chosen by audio_sync_group_debug. AudioDebug_Install hands both to the
// debug overlay.
void Audio_DrawDebug();
void AudioDebug_Install();

// The sound built-ins ("Sound.." family).
void InitSoundFunctions();
// The sound_* resource built-ins, in the resource family after the
// backgrounds.
void Resource_RegisterSoundFunctions();
