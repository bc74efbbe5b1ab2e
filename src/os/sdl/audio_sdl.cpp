#include <SDL.h>

#include "os/audio_device.h"

namespace os {
namespace {

class SdlAudioDevice final : public IAudioDevice {
 public:
  ~SdlAudioDevice() override { Close(); }

  bool Open(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user, std::string* error) override {
    if (device_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    fill_ = fill;
    user_ = user;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = Uint16(bufferFrames);
    want.callback = Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
      if (error) *error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Close() override {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
  }

  bool IsOpen() const override { return device_ != 0; }
  std::string Name() const override {
    const char* driver = device_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return std::string("SDL ") + (driver ? driver : "(closed)");
  }

 private:
  static void Callback(void* self, Uint8* stream, int length) {
    // Four bytes a frame: two 16-bit channels.
    SdlAudioDevice* d = static_cast<SdlAudioDevice*>(self);
    d->fill_(d->user_, reinterpret_cast<int16_t*>(stream), length / 4);
  }

  SDL_AudioDeviceID device_ = 0;
  AudioFill fill_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace

IAudioDevice* CreateSdlAudioDevice() { return new SdlAudioDevice; }

}  // namespace os
