// The sound library's output devices and device calls: the sound card
// through the platform's output (SDL), the null device that paces the mixer
// with the clock so that sources still play out, and the threadless device
// that mixes only when asked (tests); and the capture devices: the system's
// inputs through the platform, and a null one that tests feed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/kwal.h"
#include "core/console.h"
#include "core/timer.h"
#include "os/audio_device.h"

namespace {

std::atomic<ALCDeviceChoice> g_choice{ALCDeviceChoice::kOutput};
std::atomic<void (*)()> g_blockHook{nullptr};
// The devices whose mix nobody hears, counted while they are open.
std::atomic<int32_t> g_unheardDevices{0};
std::atomic<bool> g_threadlessHeard{true};

int32_t FrameBytes(const ALCdevice_struct* d) { return BytesFromFormat(d->format) * ChannelsFromFormat(d->format); }

// One block: mixed and its sources advanced as one step.
void MixAndAdvance(ALCdevice_struct* d, void* out, int32_t frames) {
  ALCcontext* c = alcGetCurrentContext();
  if (!c) return;
  std::lock_guard<std::recursive_mutex> hold(c->lock);
  aluMixData(d, out, frames);
  ALu_AdvanceSources(d, frames);
  d->framesMixed.fetch_add(frames, std::memory_order_relaxed);
}

// The sound card. The platform's output thread asks for blocks; each is
// mixed in pieces of at most the update size, under the context's lock.
class OutputDevice final : public ALCdevice_struct {
 public:
  OutputDevice() { updateCount = 4; }
  ~OutputDevice() override { Stop(); }

  void Open(const char*) override {
    output_.reset(os::CreateSdlAudioDevice());
    std::string error;
    if (!output_->Open(int32_t(frequency), 2048, Fill, this, &error)) {
      dbg_csol->Output("No audio output devices found.  Will fallback to use dummy output.\n");
      dbg_csol->Output("(%s)\n", error.c_str());
      output_.reset();
      ALC_SetError(AL_OUT_OF_MEMORY_DEVICE);
      return;
    }
    name = "KWOpenAL Device (" + output_->Name() + ")";
  }
  void Start() override { started_.store(true); }
  void Stop() override {
    started_.store(false);
    if (output_) output_->Close();  // no fill runs after this
    output_.reset();
  }

 private:
  static void Fill(void* user, int16_t* out, int32_t frames) {
    OutputDevice* d = static_cast<OutputDevice*>(user);
    if (!d->started_.load() || !alcGetCurrentContext()) {
      std::fill(out, out + 2 * frames, int16_t(0));
      return;
    }
    for (int32_t done = 0; done < frames;) {
      const int32_t n = std::min(d->updateSize, frames - done);
      MixAndAdvance(d, out + 2 * done, n);
      done += n;
    }
  }

  std::unique_ptr<os::IAudioDevice> output_;
  std::atomic<bool> started_{false};
};

// No output: a thread renders a block whenever one is due by the clock and
// discards it, so sources advance and stop in real time.
class NullDevice final : public ALCdevice_struct {
 public:
  NullDevice() {
    name = "KWOpenAL Device (no output)";
    heard = false;
    g_unheardDevices.fetch_add(1);
  }
  ~NullDevice() override {
    Stop();
    if (thread_.joinable()) thread_.join();
    g_unheardDevices.fetch_sub(1);
  }
  void Start() override {
    if (thread_.joinable()) return;
    stop_.store(false);
    thread_ = std::thread([this] { Loop(); });
  }
  void Stop() override { stop_.store(true); }

 private:
  void Loop() {
    std::vector<uint8_t> block(size_t(updateSize) * size_t(FrameBytes(this)));
    int64_t start = Timer_GetMicroseconds();
    while (!stop_.load()) {
      int64_t avail = (Timer_GetMicroseconds() - start) * int64_t(frequency) / 1000000;
      if (avail < updateSize) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      while (avail >= updateSize && !stop_.load()) {
        aluMixData(this, block.data(), updateSize);
        ALu_AdvanceSources(this, updateSize);
        framesMixed.fetch_add(updateSize, std::memory_order_relaxed);
        avail -= updateSize;
        start += int64_t(updateSize) * 1000000 / int64_t(frequency);
      }
    }
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// Mixes only when the caller renders; its clock is the frames rendered.
class ThreadlessDevice final : public ALCdevice_struct {
 public:
  ThreadlessDevice() {
    s_clock.store(0);
    AL_SetClock(Clock);
    heard = g_threadlessHeard.load();
    if (!heard) g_unheardDevices.fetch_add(1);
  }
  ~ThreadlessDevice() override {
    AL_SetClock(nullptr);
    if (!heard) g_unheardDevices.fetch_sub(1);
  }

  void Render(int16_t* out, int32_t frames) {
    std::vector<int16_t> block(size_t(updateSize) * 2);
    for (int32_t done = 0; done < frames;) {
      const int32_t n = std::min(updateSize, frames - done);
      if (void (*hook)() = g_blockHook.load()) hook();
      rendered_ += n;
      s_clock.store(rendered_ * 1000000 / int64_t(frequency));
      MixAndAdvance(this, block.data(), n);
      if (out) std::copy(block.begin(), block.begin() + 2 * n, out + 2 * done);
      done += n;
    }
  }

 private:
  static int64_t Clock() { return s_clock.load(); }
  static std::atomic<int64_t> s_clock;
  int64_t rendered_ = 0;
};
std::atomic<int64_t> ThreadlessDevice::s_clock{0};

}  // namespace

void ALC_SetDeviceChoice(ALCDeviceChoice choice) { g_choice.store(choice); }
ALCDeviceChoice ALC_GetDeviceChoice() { return g_choice.load(); }
void ALC_SetBlockHook(void (*hook)()) { g_blockHook.store(hook); }
bool ALC_OutputHeard() { return g_unheardDevices.load() == 0; }
void ALC_SetThreadlessHeard(bool heard) { g_threadlessHeard.store(heard); }

ALCdevice_struct* alcOpenDevice(const char*) {
  if (g_choice.load() == ALCDeviceChoice::kThreadless) {
    ALCdevice_struct* d = new ThreadlessDevice;
    aluInitPanning(d);
    return d;
  }
  ALCdevice_struct* d = new OutputDevice;
  d->Open("null");
  if (alGetError() == 0) {
    aluInitPanning(d);
    d->Reset();
    d->Start();
    return d;
  }
  delete d;
  d = new NullDevice;
  d->Open("null");
  aluInitPanning(d);
  d->Reset();
  d->Start();
  return d;
}

bool alcCloseDevice(ALCdevice_struct* device) {
  if (!device) return false;
  device->Stop();
  device->Close();
  delete device;
  return true;
}

int32_t alcGetError(ALCdevice_struct* device) { return device ? device->error : 0; }

void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out) {
  if (param != ALC_CAPTURE_SAMPLES) {
    err_csol->Output("KWOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
    return;
  }
  if (out && size >= 1 && device) out[0] = device->AvailableSamples();
}

namespace {

std::atomic<bool> g_nullCapture{false};  // tests: list and open the null capture device

constexpr char kNullCaptureName[] = "Null Capture Device";

// A capture device that keeps what its input hands it, up to the buffer size
// the opener asked for, until the library's caller takes it. The input runs
// on its own thread, so the samples are kept under the device's lock.
class QueuedCaptureDevice : public ALCdevice_struct {
 public:
  explicit QueuedCaptureDevice(int32_t capacity) : capacity_(capacity) {}
  void StartCapture() override {
    std::lock_guard<std::mutex> hold(lock_);
    capturing_ = true;
  }
  void StopCapture() override {
    std::lock_guard<std::mutex> hold(lock_);
    capturing_ = false;
  }
  void CaptureSamples(void* buffer, int32_t count) override {
    std::lock_guard<std::mutex> hold(lock_);
    count = std::clamp(count, 0, int32_t(pending_.size()));
    if (buffer) std::memcpy(buffer, pending_.data(), size_t(count) * 2);
    pending_.erase(pending_.begin(), pending_.begin() + count);
  }
  int32_t AvailableSamples() override {
    std::lock_guard<std::mutex> hold(lock_);
    return int32_t(pending_.size());
  }
  // Samples past the buffer size are lost, as with a device nobody reads.
  void Feed(const int16_t* samples, int32_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!capturing_ || count <= 0) return;
    const int32_t room = std::max(0, capacity_ - int32_t(pending_.size()));
    pending_.insert(pending_.end(), samples, samples + std::min(count, room));
  }

 private:
  std::mutex lock_;
  std::vector<int16_t> pending_;
  int32_t capacity_;
  bool capturing_ = false;
};

// Listed only when switched on (tests): it captures what the test feeds it.
class NullCaptureDevice final : public QueuedCaptureDevice {
 public:
  using QueuedCaptureDevice::QueuedCaptureDevice;
};

// One of the system's inputs, through the platform.
class SystemCaptureDevice final : public QueuedCaptureDevice {
 public:
  using QueuedCaptureDevice::QueuedCaptureDevice;
  ~SystemCaptureDevice() override { CloseCapture(); }
  bool OpenInput(const char* name, uint32_t rate) {
    input_.reset(os::CreateSdlAudioCapture());
    std::string why;
    if (input_->Open(name, int32_t(rate), Sink, this, &why)) return true;
    dbg_csol->Output("Unable to open capture device \"%s\" (%s)\n", name, why.c_str());
    input_.reset();
    return false;
  }
  void StartCapture() override {
    QueuedCaptureDevice::StartCapture();
    if (input_) input_->Run(true);
  }
  void StopCapture() override {
    if (input_) input_->Run(false);
    QueuedCaptureDevice::StopCapture();
  }
  void CloseCapture() override {
    if (input_) input_->Close();  // no sink runs after this
    input_.reset();
  }

 private:
  static void Sink(void* self, const int16_t* samples, int32_t count) {
    static_cast<SystemCaptureDevice*>(self)->Feed(samples, count);
  }
  std::unique_ptr<os::IAudioCapture> input_;
};

// Every open capture device: closing deletes only what is here.
std::mutex g_captureLock;
std::vector<QueuedCaptureDevice*> g_captureDevices;

bool IsSystemCaptureName(const char* name) {
  for (const std::string& listed : os::ListSdlCaptureDevices()) {
    if (listed == name) return true;
  }
  return false;
}

}  // namespace

const char* alcGetString(ALCdevice_struct* device, int32_t param) {
  switch (param) {
    case ALC_DEVICE_SPECIFIER:
      return device ? device->name.c_str() : nullptr;
    case ALC_CAPTURE_DEVICE_SPECIFIER: {
      if (device) {
        err_csol->Output("KWOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
      }
      // The name list: each name ended by a zero, the list by an empty name.
      // It stays valid until the next call (the main thread's only).
      static std::string list;
      list.clear();
      for (const std::string& name : os::ListSdlCaptureDevices()) {
        if (name.empty()) continue;
        list += name;
        list += '\0';
      }
      if (g_nullCapture) {
        list += kNullCaptureName;
        list += '\0';
      }
      list += '\0';
      return list.c_str();
    }
    default:
      err_csol->Output("KWOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
      return nullptr;
  }
}

void ALC_UseNullCapture(bool on) { g_nullCapture = on; }

void ALC_FeedNullCapture(const int16_t* samples, int32_t count) {
  std::lock_guard<std::mutex> hold(g_captureLock);
  for (QueuedCaptureDevice* d : g_captureDevices) {
    if (auto* n = dynamic_cast<NullCaptureDevice*>(d)) n->Feed(samples, count);
  }
}

ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format, int32_t samples) {
  if (!name || format != AL_FORMAT_MONO16 || samples <= 0 || frequency == 0) return nullptr;
  std::unique_ptr<QueuedCaptureDevice> d;
  if (g_nullCapture && std::strcmp(name, kNullCaptureName) == 0) {
    d = std::make_unique<NullCaptureDevice>(samples);
  } else if (*name && IsSystemCaptureName(name)) {
    auto system = std::make_unique<SystemCaptureDevice>(samples);
    if (!system->OpenInput(name, frequency)) return nullptr;
    d = std::move(system);
  } else {
    return nullptr;
  }
  d->frequency = frequency;
  d->format = format;
  std::lock_guard<std::mutex> hold(g_captureLock);
  g_captureDevices.push_back(d.get());
  return d.release();
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
  if (!device) return false;
  device->StopCapture();
  device->CloseCapture();
  std::lock_guard<std::mutex> hold(g_captureLock);
  const auto at = std::find(g_captureDevices.begin(), g_captureDevices.end(), device);
  if (at != g_captureDevices.end()) {
    g_captureDevices.erase(at);
    delete device;
  }
  return true;
}
void alcCaptureStart(ALCdevice_struct* device) {
  if (device) device->StartCapture();
}
void alcCaptureStop(ALCdevice_struct* device) {
  if (device) device->StopCapture();
}
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t count) {
  if (device) device->CaptureSamples(buffer, count);
}

int64_t ALC_FramesMixed(ALCdevice_struct* device) {
  return device ? device->framesMixed.load(std::memory_order_relaxed) : 0;
}

const char* ALC_DeviceKind(ALCdevice_struct* device) {
  if (dynamic_cast<OutputDevice*>(device)) return "output";
  if (dynamic_cast<NullDevice*>(device)) return "null";
  if (dynamic_cast<ThreadlessDevice*>(device)) return "threadless";
  return "none";
}

bool ALC_RenderThreadless(ALCdevice_struct* device, int16_t* out, int32_t frames) {
  ThreadlessDevice* d = dynamic_cast<ThreadlessDevice*>(device);
  if (!d) return false;
  d->Render(out, frames);
  return true;
}
