// The sound devices: the output, one stream of interleaved 16-bit stereo
// frames pulled from a fill function on the device's own thread, and the
// inputs (microphones), each a stream of 16-bit mono samples pushed to a sink
// on the device's own thread. The SDL forms use the sound card; the null
// output opens nothing and plays nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Writes frames stereo frames (2 * frames samples) to out. Runs on the
// device's thread.
using AudioFill = void (*)(void* user, int16_t* out, int32_t frames);

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  // Opens the default output at rate frames per second with bufferFrames per
  // fill and starts pulling; false with the reason in *error.
  virtual bool Open(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user, std::string* error) = 0;
  // Stops pulling (no fill runs after it returns) and releases the output.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // What plays the sound, for reports: the SDL driver's name when open.
  virtual std::string Name() const = 0;
};

IAudioDevice* CreateSdlAudioDevice();
IAudioDevice* CreateNullAudioDevice();

// Takes count 16-bit mono samples from an input. Runs on the input's thread.
using AudioSink = void (*)(void* user, const int16_t* samples, int32_t count);

class IAudioCapture {
 public:
  virtual ~IAudioCapture() = default;
  // Opens the input of that name (one of ListSdlCaptureDevices) at rate
  // samples per second, paused; false with the reason in *error.
  virtual bool Open(const std::string& name, int32_t rate, AudioSink sink, void* user, std::string* error) = 0;
  // Starts or pauses the flow of samples to the sink.
  virtual void Run(bool on) = 0;
  // Stops the flow (no sink runs after it returns) and releases the input.
  virtual void Close() = 0;
};

IAudioCapture* CreateSdlAudioCapture();
// The names of the system's inputs in the system's order; none when it has
// no input or no sound at all.
std::vector<std::string> ListSdlCaptureDevices();

}  // namespace os
