#include "os/audio_device.h"

namespace os {
namespace {

// No output at all: opening fails, so the mixer's voices keep their time
// without being heard (the same as a machine without a sound card).
class NullAudioDevice final : public IAudioDevice {
 public:
  bool Open(int32_t, int32_t, AudioFill, void*, std::string* error) override {
    if (error) *error = "no audio device";
    return false;
  }
  void Close() override {}
  bool IsOpen() const override { return false; }
  std::string Name() const override { return "none"; }
};

}  // namespace

IAudioDevice* CreateNullAudioDevice() { return new NullAudioDevice; }

}  // namespace os
