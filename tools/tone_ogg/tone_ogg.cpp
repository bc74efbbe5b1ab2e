// Writes a sine tone as an Ogg Vorbis file: test sounds of our own for the
// streamed and compressed sound paths.
//   tone_ogg <out.ogg> <hertz> <seconds> [rate [channels]]
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ogg_encode/ogg_encode.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tone_ogg <out.ogg> <hertz> <seconds> [rate [channels]]\n");
    return 2;
  }
  const double hertz = std::atof(argv[2]), seconds = std::atof(argv[3]);
  const long rate = argc > 4 ? std::atol(argv[4]) : 22050;
  const int channels = argc > 5 ? std::atoi(argv[5]) : 1;
  if (!(hertz > 0) || !(seconds > 0) || seconds > 600 || rate < 8000 || rate > 192000 || channels < 1 ||
      channels > 2) {
    std::fprintf(stderr, "tone_ogg: a frequency above 0, up to 600 seconds, a rate of 8000 to 192000, 1 or 2 channels\n");
    return 2;
  }
  const long frames = std::lround(seconds * double(rate));
  std::vector<std::vector<float>> samples(size_t(channels), std::vector<float>(static_cast<size_t>(frames)));
  for (long i = 0; i < frames; ++i) {
    const float s = float(0.4 * std::sin(2.0 * M_PI * hertz * double(i) / double(rate)));
    for (auto& c : samples) c[size_t(i)] = s;
  }
  std::vector<uint8_t> bytes;
  if (!OggVorbis_Encode(samples, rate, 0.3f, 1, &bytes)) {  // a fixed serial keeps the file the same on every build
    std::fprintf(stderr, "tone_ogg: the encoder refuses these settings\n");
    return 1;
  }
  FILE* out = std::fopen(argv[1], "wb");
  bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = out && std::fclose(out) == 0 && ok;
  if (!ok) std::fprintf(stderr, "tone_ogg: writing %s failed\n", argv[1]);
  return ok ? 0 : 1;
}
