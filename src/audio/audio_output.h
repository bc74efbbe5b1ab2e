// The audible side of the voices: the platform's output device (os/
// audio_device.h), whose thread mixes every playing voice. Without a device (no sound card, a refused driver)
// nothing is heard and the voices keep their time all the same.
#pragma once

#include <cstdint>
#include <string>

// Where a voice's samples come from: a whole WAV or Ogg Vorbis file in
// memory (which must outlive the voice), or an Ogg Vorbis file on disk.
struct AudioSource {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  bool ogg = false;
  std::string path;  // an Ogg Vorbis file when set
};

// Starts mixing a voice from position seconds. False when its data cannot
// be decoded; with no device it answers true and plays nothing.
bool AudioOutput_Start(int32_t voiceId, const AudioSource& source, double position, bool loop, float gain,
                       float pitch);
void AudioOutput_Set(int32_t voiceId, float gain, float pitch, bool paused);
void AudioOutput_Seek(int32_t voiceId, double position);
void AudioOutput_Stop(int32_t voiceId);
// A gain over the whole mix.
void AudioOutput_SetMasterGain(float gain);
void AudioOutput_StopAll();
// Closes the device; the next start opens it again.
void AudioOutput_Close();
// Whether a device is open (tests, the usage report).
bool AudioOutput_HasDevice();
// Without the device (tests) the voices are mixed only by AudioOutput_Mix.
void AudioOutput_UseDevice(bool use);
// Mixes the next frames of every voice as the device would: interleaved
// 16-bit stereo at 44100 frames per second.
void AudioOutput_Mix(int16_t* out, int32_t frames);
