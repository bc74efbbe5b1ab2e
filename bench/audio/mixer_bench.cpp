// The mixer's cost for one second of 48 kHz stereo output with 64 playing
// voices (mono 16-bit sounds at 44.1 kHz, looping, spread around the
// listener), beside a plain loop that sums the same samples at the same
// gains with no resampling, panning or distance.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/kwal.h"

namespace {

constexpr int32_t kVoices = 64;
constexpr int32_t kRate = 48000;
constexpr int32_t kSoundFrames = 44100;

std::vector<int16_t> Tone(int32_t voice) {
  std::vector<int16_t> s(kSoundFrames);
  for (int32_t i = 0; i < kSoundFrames; ++i) s[size_t(i)] = int16_t(8000 * std::sin(0.01 * (voice + 1) * i));
  return s;
}

void BM_Mixer64Voices(benchmark::State& state) {
  ALC_SetDeviceChoice(ALCDeviceChoice::kThreadless);
  ALCdevice_struct* device = alcOpenDevice(nullptr);
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  std::vector<std::vector<int16_t>> sounds;
  uint32_t sources[kVoices], buffers[kVoices];
  alGenSources(kVoices, sources);
  alGenBuffers(kVoices, buffers);
  for (int32_t v = 0; v < kVoices; ++v) {
    sounds.push_back(Tone(v));
    alBufferData(buffers[v], AL_FORMAT_MONO16, sounds.back().data(), kSoundFrames * 2, 44100);
    alSourcei(sources[v], AL_BUFFER, int32_t(buffers[v]));
    alSourcei(sources[v], AL_LOOPING, 1);
    alSourcef(sources[v], AL_GAIN, 0.25f);
    alSource3f(sources[v], AL_POSITION, float(std::cos(v)) * 4, 0, float(std::sin(v)) * 4);
    alSourcePlay(sources[v]);
  }
  std::vector<int16_t> out(size_t(kRate) * 2);
  for (auto _ : state) {
    ALC_RenderThreadless(device, out.data(), kRate);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("one second of output per iteration");
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}
BENCHMARK(BM_Mixer64Voices)->Unit(benchmark::kMillisecond);

// The same number of sample reads, multiplies and adds, and the same 16-bit
// conversion, without anything else.
void BM_PlainSum64Voices(benchmark::State& state) {
  std::vector<std::vector<int16_t>> sounds;
  for (int32_t v = 0; v < kVoices; ++v) sounds.push_back(Tone(v));
  std::vector<float> mix(size_t(kRate) * 2);
  std::vector<int16_t> out(size_t(kRate) * 2);
  for (auto _ : state) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    for (int32_t v = 0; v < kVoices; ++v) {
      const int16_t* s = sounds[size_t(v)].data();
      const float left = 0.2f, right = 0.1f;
      for (int32_t i = 0; i < kRate; ++i) {
        const float x = float(s[i % kSoundFrames]) * (1.0f / 32768.0f);
        mix[size_t(2 * i)] += x * left;
        mix[size_t(2 * i + 1)] += x * right;
      }
    }
    for (size_t i = 0; i < mix.size(); ++i) {
      const float v = mix[i] * 32768.0f;
      out[i] = v > 32767.0f ? int16_t(32767) : v < -32768.0f ? int16_t(-32768) : int16_t(v);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("one second of output per iteration");
}
BENCHMARK(BM_PlainSum64Voices)->Unit(benchmark::kMillisecond);

}  // namespace
