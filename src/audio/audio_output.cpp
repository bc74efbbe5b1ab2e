/*
 * Decodes WAV or Ogg Vorbis sources into per-voice decoders, resamples each voice by linear
 * interpolation to a fixed output rate and mixes all voices into interleaved 16-bit stereo. The
 * public AudioOutput_ calls run on the caller's thread and change the shared voice list under
 * g_lock. FillFromDevice, on the device's thread, and AudioOutput_Mix both mix under that same
 * lock. A new voice is opened and primed before it is inserted, so the mixer finds its current and
 * next frames ready. The device is opened lazily on the first start and is closed again at exit.
 */
#include "audio/audio_output.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "core/console.h"
#include "os/audio_device.h"

namespace {

// MixChunk steps through a source at its rate times pitch divided by this. For example, 22050 Hz
// at pitch 1 gives a step of 0.5, so each source frame spans two output frames.
constexpr int32_t kOutputRate = 44100;
constexpr int32_t kDecodeFrames = 512;

// Interleaved 16-bit frames from one sound.
class Decoder {
 public:
  // Voices own their decoders through unique_ptr<Decoder>, so destruction must reach the derived
  // class.
  virtual ~Decoder() = default;
  // Up to frames frames; 0 at the end or on an error.
  virtual int32_t Read(int16_t* out, int32_t frames) = 0;
  // Returns whether the requested frame was reached. ReadFrame relies on this to loop.
  virtual bool SeekFrame(int64_t frame) = 0;
  int32_t channels = 1;
  int32_t rate = 0;
};

class WavDecoder final : public Decoder {
 public:
  // Parses the header and keeps a pointer into the caller's bytes, so those bytes must outlive the
  // decoder.
  bool Open(const uint8_t* data, uint32_t length) {
    SoundFileInfo info;
    std::string why;
    if (!SoundFile_ReadWav(data, length, &info, &why)) return false;
    pcm_ = data + info.dataOffset;
    frames_ = info.frames;
    bytes_ = info.bitsPerSample / 8;
    channels = info.channels;
    rate = info.sampleRate;
    return true;
  }
  int32_t Read(int16_t* out, int32_t frames) override {
    // Clamps to the frames left. For example, 100 left and 512 asked gives 100, and the next call
    // gives 0.
    const int32_t n = int32_t(std::min<int64_t>(frames, frames_ - at_));
    const uint8_t* p = pcm_ + at_ * channels * bytes_;
    for (int32_t i = 0; i < n * channels; ++i) {
      // 8-bit samples are unsigned and centred on 128: 255 becomes 127<<8 = 32512. 16-bit samples
      // are assembled little-endian from two bytes.
      out[i] = bytes_ == 1 ? int16_t((int32_t(p[i]) - 128) << 8) : int16_t(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
    }
    at_ += n;
    return n;
  }
  bool SeekFrame(int64_t frame) override {
    // Out-of-range frames still move the position to the nearest end but report failure. For
    // example, -5 gives position 0 and false.
    at_ = std::clamp<int64_t>(frame, 0, frames_);
    return at_ == frame;
  }

 private:
  const uint8_t* pcm_ = nullptr;
  int64_t frames_ = 0, at_ = 0;
  int32_t bytes_ = 2;
};

class OggDecoder final : public Decoder {
 public:
  // open_ is set only by Finish, so a failed open skips ov_clear.
  ~OggDecoder() override {
    if (open_) ov_clear(&vf_);
  }
  bool OpenMemory(const uint8_t* data, uint32_t length) {
    memory_ = {data, data ? length : 0u, 0};
    return Finish(SoundFile_OpenOggMemory(&memory_, &vf_) == 0);
  }
  bool OpenFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // On failure the FILE is closed here. On success vorbisfile holds it, and ov_clear closes it.
    if (ov_open(f, &vf_, nullptr, 0) != 0) {
      std::fclose(f);
      return false;
    }
    return Finish(true);
  }
  // ov_read may return fewer bytes than asked, so this loops until the request is met, the stream
  // ends (0) or an error occurs (negative).
  int32_t Read(int16_t* out, int32_t frames) override {
    int32_t done = 0;
    while (done < frames) {
      int section = 0;
      const long got = ov_read(&vf_, reinterpret_cast<char*>(out + done * channels),
                               int((frames - done) * channels * 2), &section);
      if (got <= 0) break;
      done += int32_t(got / (2 * channels));
    }
    return done;
  }
  bool SeekFrame(int64_t frame) override { return ov_pcm_seek(&vf_, frame) == 0; }

 private:
  // open_ is set before the format check, so a rejected stream is still cleared by the destructor.
  // Allowing only 1 or 2 channels keeps frames within MixVoice's stereo buffer.
  bool Finish(bool opened) {
    if (!opened) return false;
    open_ = true;
    const vorbis_info* info = ov_info(&vf_, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) return false;
    channels = info->channels;
    rate = int32_t(info->rate);
    return true;
  }
  OggVorbis_File vf_{};
  OggMemoryStream memory_{};
  bool open_ = false;
};

// Holds one playing sound. The mixer interpolates between current and next at fraction; after
// MixChunk's inner loop, fraction lies in [0,1).
struct MixVoice {
  int32_t id = 0;
  std::unique_ptr<Decoder> decoder;
  int16_t buffer[kDecodeFrames * 2] = {};
  int32_t bufferFrames = 0, bufferAt = 0;
  float current[2] = {0, 0}, next[2] = {0, 0};
  double fraction = 0;
  bool loop = false, paused = false;
  bool lastFrameRead = false, ended = false;
  float gain = 1, pitch = 1;

  // Refills the buffer when it is exhausted. A looping voice that hits the end seeks to 0 and
  // reads again; a failed seek ends the voice. Mono is copied to both sides, and samples are
  // scaled to [-1,1).
  bool ReadFrame(float out[2]) {
    if (bufferAt == bufferFrames) {
      bufferAt = 0;
      bufferFrames = decoder->Read(buffer, kDecodeFrames);
      if (bufferFrames == 0 && loop && decoder->SeekFrame(0)) bufferFrames = decoder->Read(buffer, kDecodeFrames);
      if (bufferFrames == 0) return false;
    }
    const int16_t* f = buffer + bufferAt * decoder->channels;
    out[0] = f[0] / 32768.0f;
    out[1] = decoder->channels > 1 ? f[1] / 32768.0f : out[0];
    ++bufferAt;
    return true;
  }
  // The frame after next, or silence once the sound has run out.
  void Advance() {
    current[0] = next[0];
    current[1] = next[1];
    if (lastFrameRead) {
      ended = true;
      return;
    }
    if (!ReadFrame(next)) {
      next[0] = next[1] = 0;
      lastFrameRead = true;
    }
  }
  // The fractional part of the start frame becomes fraction. For example, 1.25 s at 22050 Hz is
  // 27562.5: the seek goes to 27562 with fraction 0.5. The buffer reset discards stale decoded
  // frames. The first read fills next, and Advance moves it into current and reads the one after.
  void Prime(double seconds) {
    const double frame = std::max(0.0, seconds) * decoder->rate;
    decoder->SeekFrame(int64_t(frame));
    bufferFrames = bufferAt = 0;
    fraction = frame - std::floor(frame);
    lastFrameRead = ended = false;
    next[0] = next[1] = 0;
    if (!ReadFrame(next)) lastFrameRead = true;
    Advance();
  }
};

std::mutex g_lock;  // the voices, between the main thread and the device's
std::vector<std::unique_ptr<MixVoice>> g_voices;
std::unique_ptr<os::IAudioDevice> g_device;
// Stops each later start from retrying a failed open; AudioOutput_Close clears it.
bool g_openFailed = false;
bool g_useDevice = true;
float g_masterGain = 1;
// Sizes MixChunk's stack array; MixLocked splits larger requests into chunks of this size.
constexpr int32_t kMixFrames = 1024;
constexpr int32_t kDeviceBufferFrames = 1024;  // frames the device asks for at a time

// Returns the first voice with this id, or null. Callers must hold g_lock.
MixVoice* Find(int32_t id) {
  for (auto& v : g_voices) {
    if (v->id == id) return v.get();
  }
  return nullptr;
}

// frames must not exceed kMixFrames. Each output frame adds the gain-scaled interpolation for
// every active voice, then advances fraction by step. For example, at step 1.5 fraction goes from
// 0 to 1.5, one Advance runs and 0.5 remains.
void MixChunk(int16_t* out, int32_t frames) {
  float mix[kMixFrames * 2] = {};
  for (auto& vp : g_voices) {
    MixVoice& v = *vp;
    if (v.paused || v.ended) continue;
    const double step = double(v.decoder->rate) * v.pitch / kOutputRate;
    for (int32_t i = 0; i < frames && !v.ended; ++i) {
      const float t = float(v.fraction);
      mix[2 * i] += (v.current[0] + (v.next[0] - v.current[0]) * t) * v.gain;
      mix[2 * i + 1] += (v.current[1] + (v.next[1] - v.current[1]) * t) * v.gain;
      v.fraction += step;
      // With step above 1, several source frames are consumed for one output frame.
      while (v.fraction >= 1 && !v.ended) {
        v.fraction -= 1;
        v.Advance();
      }
    }
  }
  for (int32_t i = 0; i < frames * 2; ++i) {
    const float m = mix[i] * g_masterGain;
    // NaN is silenced and the result is clamped before scaling to 16-bit.
    const float x = std::isnan(m) ? 0.0f : std::clamp(m, -1.0f, 1.0f);
    out[i] = int16_t(std::lround(x * 32767.0f));
  }
}

// Callers hold g_lock. For example, 2500 frames are mixed as 1024, 1024 and 452.
void MixLocked(int16_t* out, int32_t frames) {
  for (int32_t done = 0; done < frames; done += kMixFrames) {
    MixChunk(out + 2 * done, std::min(kMixFrames, frames - done));
  }
}

// Runs on the device's thread.
void FillFromDevice(int16_t* out, int32_t frames) {
  std::lock_guard<std::mutex> hold(g_lock);
  MixLocked(out, frames);
}

void OpenDevice() {
  // Opens at most once until Close, and never while the device is switched off.
  if (g_device || g_openFailed || !g_useDevice) return;
  std::unique_ptr<os::IAudioDevice> device(os::CreateSdlAudioDevice());
  std::string error;
  if (!device->Open(kOutputRate, kDeviceBufferFrames, FillFromDevice, &error)) {
    dbg_csol->Output("Audio: no sound output (%s); sounds keep time silently\n", error.c_str());
    g_openFailed = true;
    return;
  }
  g_device = std::move(device);
  // The device's thread reads this file's tables: it must stop before they
  // are destroyed at exit, whether or not the runner shut audio down.
  static bool closeAtExit = false;
  // std::atexit returns 0 on success. The static flag keeps a later reopen from registering again.
  if (!closeAtExit) closeAtExit = std::atexit(AudioOutput_Close) == 0;
}

}  // namespace

// A path selects an Ogg file, the ogg flag selects Ogg in memory, and anything else is parsed as
// WAV. Decoding setup and priming happen before the lock, so file I/O does not block the device's
// thread. A voice with the same id is replaced in place. On failure the function returns false and
// leaves any existing voice untouched.
bool AudioOutput_Start(int32_t voiceId, const AudioSource& source, double position, bool loop, float gain,
                       float pitch) {
  std::unique_ptr<Decoder> decoder;
  if (!source.path.empty()) {
    auto ogg = std::make_unique<OggDecoder>();
    if (ogg->OpenFile(source.path)) decoder = std::move(ogg);
  } else if (source.ogg) {
    auto ogg = std::make_unique<OggDecoder>();
    if (ogg->OpenMemory(source.data, source.length)) decoder = std::move(ogg);
  } else {
    auto wav = std::make_unique<WavDecoder>();
    if (wav->Open(source.data, source.length)) decoder = std::move(wav);
  }
  if (!decoder) return false;
  auto v = std::make_unique<MixVoice>();
  v->id = voiceId;
  v->decoder = std::move(decoder);
  v->loop = loop;
  v->gain = gain;
  v->pitch = pitch;
  v->Prime(position);
  OpenDevice();
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& old : g_voices) {
    if (old->id == voiceId) {
      old = std::move(v);
      return true;
    }
  }
  g_voices.push_back(std::move(v));
  return true;
}

// Unknown ids are ignored.
void AudioOutput_Set(int32_t voiceId, float gain, float pitch, bool paused) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (MixVoice* v = Find(voiceId)) {
    v->gain = gain;
    v->pitch = pitch;
    v->paused = paused;
  }
}

void AudioOutput_Seek(int32_t voiceId, double position) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The decoder seek and first reads run while the lock is held.
  if (MixVoice* v = Find(voiceId)) v->Prime(position);
}

void AudioOutput_Stop(int32_t voiceId) {
  std::unique_ptr<MixVoice> gone;  // its decoder closes outside the lock
  // Declared after gone, so the lock is released before gone is destroyed.
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto it = g_voices.begin(); it != g_voices.end(); ++it) {
    if ((*it)->id == voiceId) {
      gone = std::move(*it);
      g_voices.erase(it);
      return;
    }
  }
}

void AudioOutput_SetMasterGain(float gain) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_masterGain = gain;
}

void AudioOutput_StopAll() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_voices.clear();
}

// Stops the device's thread before clearing the voices, and clears g_openFailed so the next start
// tries to open again.
void AudioOutput_Close() {
  if (g_device) {
    g_device->Close();
    g_device.reset();
  }
  g_openFailed = false;
  AudioOutput_StopAll();
}

bool AudioOutput_HasDevice() { return g_device && g_device->IsOpen(); }

// Turning the device on does not open it; the next AudioOutput_Start does.
void AudioOutput_UseDevice(bool use) {
  if (!use) AudioOutput_Close();
  g_useDevice = use;
}

// Takes the same lock and mixing path as the device's callback.
void AudioOutput_Mix(int16_t* out, int32_t frames) {
  std::lock_guard<std::mutex> hold(g_lock);
  MixLocked(out, frames);
}
