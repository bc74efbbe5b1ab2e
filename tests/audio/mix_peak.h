// The loudest sample the output mixes over its next frames (the device
// turned off, the mix run by hand).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/audio_output.h"

inline int32_t MixPeak(int32_t frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  AudioOutput_Mix(out.data(), frames);
  int32_t peak = 0;
  for (int16_t s : out) peak = std::max(peak, std::abs(int32_t(s)));
  return peak;
}
