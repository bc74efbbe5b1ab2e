// The legacy sound interface: the older of the two sound systems, used
// while the image does not select the audio system. Each sound plays on
// four sources of its own in turn; MP3 (and MIDI, played as the MP3 of the
// same name) goes to the media control music player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LegacySoundEntry {
  bool present = false;
  std::string name;
  int32_t kind = 0;  // 0 normal, 1 background music, 2 3D, 3 multimedia player
  std::string type;  // ".wav", ".mp3", ...
  std::string file;
  int32_t effects = 0;
  double volume = 1;
  double pan = 0;
  bool preload = true;
  int32_t audioIndex = -1;
};

// The SOND reader while the older system is in use, then its AUDO reader.
void Sound_Init(const std::vector<LegacySoundEntry>& entries);
void Wave_Init(const std::vector<std::pair<const uint8_t*, uint32_t>>& entries);
// Empties the sound table (its sounds point into the image) and closes the
// music and every other media device.
void Sound_Free();
// The sound library closes: the sounds are prepared again on their next use.
void Sound_ReleaseHardware();
int32_t Sound_Count();

// ---- the sound table ----
// A new slot named with the file argument, its sound loaded from the file
// (save area first, then the program folder): its index, or -1 when the file
// cannot be loaded (the slot stays, holding an empty sound).
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
// Reloads the sound of an index in range from a file; the name stays.
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
// Frees the sound and the name of a filled slot.
bool Sound_Delete(int32_t index);
bool Sound_Exists(int32_t index);
// "<undefined>" for an empty slot or an index out of range.
const char* Sound_GetName(int32_t index);
// The first sound of exactly that name, -1 when none.
int32_t Sound_Find(const char* name);
// The sound's record (kind, type, file, preload...), or null.
const LegacySoundEntry* Sound_Data(int32_t index);
// CSound::Discard: hardware sounds live for the whole run, so nothing is
// released. CSound::Prepare: makes the hardware sound when it is not made.
void Sound_Discard(int32_t index);
void Sound_Restore(int32_t index);

// "Sound does not exist." for an index without a sound; false then.
bool Sound_Check(int32_t index);
void Sound_Play(int32_t index, bool loop);
void Sound_Stop(int32_t index);
void Sound_StopAll();
bool Sound_IsPlaying(int32_t index);
void Sound_Volume(int32_t index, double volume);
void Sound_Fade(int32_t index, double volume, int32_t milliseconds);
void Sound_GlobalVolume(double volume);
double Sound_MasterVolume();
// The per-frame volume fades.
void SoundHardware_Tick();

// The music player (media control "mpegvideo" device).
void SoundHardware_MP3Play(const char* file, bool loop);
void SoundHardware_MP3Stop();
void SoundHardware_MP3SetVolume(double volume);
bool SoundHardware_MP3Status();
bool SoundHardware_MP3IsPlaying();
// The file the music player plays for a legacy sound's file name: an MP3
// itself, the MP3 of the same name for MIDI music, "" for any other sound.
std::string Sound_MusicFile(const std::string& name);
// Where relative music names are found (with its trailing separator).
void SoundHardware_SetGameDirectory(const std::string& directory);
