// Which output the sound library mixes for, and the threadless output's
// rendering (tests, tools): with the device off, nothing mixes on its own
// and AudioOutput_Mix renders the next frames of every playing source.
#pragma once

#include <cstdint>

// On: the sound card through SDL, else the null device that keeps time.
// Off: the threadless device. Changing it restarts the sound library.
void AudioOutput_UseDevice(bool use);
// Whether the sound card is open (tests, the usage report).
bool AudioOutput_HasDevice();
// The kind of the open device: "output", "null", "threadless" or "none".
const char* AudioOutput_DeviceKind();
// Frames the open device has mixed since it opened, at kAudioOutputRate:
// the time its sources have played for (0 without a device).
int64_t AudioOutput_FramesMixed();
// Renders frames of interleaved 16-bit stereo at the device's rate
// (48000 frames a second) on the threadless device; silence otherwise.
void AudioOutput_Mix(int16_t* out, int32_t frames);
constexpr int32_t kAudioOutputRate = 48000;
// With the threadless device: every audio tick first renders the time the
// engine clock has moved on since the last one (a virtual clock in tests),
// at most a minute at a time.
void AudioOutput_FollowClock(bool follow);
// Whether anyone listens to what the threadless device renders (on by
// default). A headless run that stands for a machine without a sound card
// turns it off: its streams are then not decoded, as on the null device,
// while every source plays, advances and ends as before. Takes effect when
// the device is next opened.
void AudioOutput_SetListened(bool listened);
