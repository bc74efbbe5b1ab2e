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

// The sound built-ins ("Sound.." family).
void InitSoundFunctions();
// The sound_* resource built-ins, in the resource family after the
// backgrounds.
void Resource_RegisterSoundFunctions();
