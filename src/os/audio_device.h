// The sound output device: one stream of interleaved 16-bit stereo frames,
// pulled from a fill function on the device's own thread. The SDL form plays
// through the sound card; the null form opens nothing and plays nothing.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace os
