#include <SDL.h>
#include <alsa/asoundlib.h>

#include <mutex>

#include "os/audio_device.h"

namespace os {
namespace {

// ALSA reports every device it fails to open on standard error itself (on a
// machine without a sound card, a screenful at every start) before SDL hands
// the failure back to us, which says it once in the engine's own words.
void IgnoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}

// SDL's audio may touch ALSA only after this.
int StartSdlAudio() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(IgnoreAlsaReport); });
  return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

// Opens a device with SDL's audio started for it (it counts its users);
// 0 with the reason in *error.
SDL_AudioDeviceID OpenDevice(const char* name, bool capture, const SDL_AudioSpec& want, std::string* error) {
  if (StartSdlAudio() != 0) {
    if (error) *error = SDL_GetError();
    return 0;
  }
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts between the device and this format.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, &have, 0);
  if (!device) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return device;
}

void CloseDevice(SDL_AudioDeviceID device) {
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

class SdlAudioDevice final : public IAudioDevice {
 public:
  ~SdlAudioDevice() override { Close(); }

  bool Open(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user, std::string* error) override {
    if (device_) return true;
    fill_ = fill;
    user_ = user;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = Uint16(bufferFrames);
    want.callback = Callback;
    want.userdata = this;
    device_ = OpenDevice(nullptr, false, want, error);
    if (!device_) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Close() override {
    if (!device_) return;
    CloseDevice(device_);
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

class SdlAudioCapture final : public IAudioCapture {
 public:
  ~SdlAudioCapture() override { Close(); }

  bool Open(const std::string& name, int32_t rate, AudioSink sink, void* user, std::string* error) override {
    if (device_) return true;
    sink_ = sink;
    user_ = user;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kCaptureBlock;
    want.callback = Callback;
    want.userdata = this;
    device_ = OpenDevice(name.c_str(), true, want, error);
    return device_ != 0;
  }

  void Run(bool on) override {
    if (device_) SDL_PauseAudioDevice(device_, on ? 0 : 1);
  }

  void Close() override {
    if (!device_) return;
    CloseDevice(device_);
    device_ = 0;
  }

 private:
  // Samples per hand-over: 64 ms at the 16000 samples a second recording asks for.
  static constexpr Uint16 kCaptureBlock = 1024;

  static void Callback(void* self, Uint8* stream, int length) {
    SdlAudioCapture* d = static_cast<SdlAudioCapture*>(self);
    d->sink_(d->user_, reinterpret_cast<const int16_t*>(stream), length / 2);
  }

  SDL_AudioDeviceID device_ = 0;
  AudioSink sink_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace

IAudioDevice* CreateSdlAudioDevice() { return new SdlAudioDevice; }

IAudioCapture* CreateSdlAudioCapture() { return new SdlAudioCapture; }

std::vector<std::string> ListSdlCaptureDevices() {
  std::vector<std::string> names;
  if (StartSdlAudio() != 0) return names;
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

}  // namespace os
