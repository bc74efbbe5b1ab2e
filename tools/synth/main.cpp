// synth: the game's sound maker, run by the build.
//   synth render <source> <name> <out.wav|out.ogg>
//       renders the effect or track of that name, levelled to its class's
//       band, as a WAV file or an Ogg Vorbis file (by the extension)
//   synth content <catalogue> <out.txt>
//       checks every slot's source and writes the content text of the sound
//       records in slot order (WAV files are looked for under wav/ beside it)
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ogg_encode/ogg_encode.h"
#include "synth/catalogue.h"
#include "synth/synth.h"

namespace {

constexpr float kOggQuality = 0.2f;

// Returns false if the file cannot be opened, if fewer bytes are written than asked, or if closing
// fails, which is where a buffered write error can first show.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};
// The read callback for vorbisfile over a byte buffer in memory. It copies what is left, up to
// size*count bytes, and returns whole elements, 0 at the end. No seek callback is given, so the
// stream is opened as unseekable and read once from the start.
size_t MemRead(void* dst, size_t size, size_t count, void* src) {
  Memory* m = static_cast<Memory*>(src);
  const size_t n = std::min(size * count, m->bytes->size() - m->at);
  std::memcpy(dst, m->bytes->data() + m->at, n);
  m->at += n;
  return size ? n / size : 0;
}

// The loudest decoded sample: coding can lift peaks a little.
double DecodedPeak(const std::vector<uint8_t>& ogg) {
  Memory m{&ogg};
  OggVorbis_File vf;
  const ov_callbacks callbacks = {MemRead, nullptr, nullptr, nullptr};
  // A stream that will not open reports a peak of 2 instead of failing.
  if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) return 2;
  double peak = 0;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (int c = 0; c < vf.vi->channels; ++c)
      for (long i = 0; i < n; ++i) peak = std::max(peak, double(std::fabs(pcm[c][i])));
  }
  ov_clear(&vf);
  return peak;
}

// 32-bit FNV-1a hash of the name. The same name always gives the same Ogg stream serial, so a
// render repeats byte for byte.
uint32_t NameSerial(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

int Render(const std::string& source, const std::string& name, const std::string& out) {
  synth::Source src;
  std::string fault;
  if (!synth::ReadSourceFile(source, &src, &fault)) {
    std::fprintf(stderr, "synth: %s\n", fault.c_str());
    return 1;
  }
  // Effects are one channel; music two (left, right).
  std::vector<std::vector<float>> channels;
  bool music = false, found = false;
  // An effect wins over a track of the same name, because tracks are only searched while nothing
  // is found. Among effects the last match is kept; among tracks the first is kept.
  for (const synth::Effect& e : src.effects)
    if (e.name == name) channels = {synth::RenderEffect(e)}, found = true;
  for (const synth::Track& t : src.tracks)
    if (!found && t.name == name) channels = synth::RenderTrackStereo(t), found = music = true;
  if (!found) {
    std::fprintf(stderr, "synth: %s: no effect or music named %s\n", source.c_str(), name.c_str());
    return 1;
  }
  synth::Normalise(&channels, music);
  std::vector<uint8_t> bytes;
  if (out.size() > 4 && out.compare(out.size() - 4, 4, ".ogg") == 0) {
    // The peak limit in dB, turned into linear amplitude with a 2% margin. If kPeakMaxDb were -1,
    // this gives 0.891 * 0.98, about 0.873.
    const double ceiling = std::pow(10.0, synth::kPeakMaxDb / 20) * 0.98;
    // Encodes, decodes and measures the peak. If the peak is above the ceiling, every sample is
    // scaled by ceiling/peak and the loop encodes again. There are at most five encodes (attempts
    // 0 to 4), and the fifth result is kept whatever its peak.
    for (int attempt = 0;; ++attempt) {
      if (!OggVorbis_Encode(channels, synth::kRate, kOggQuality, int(NameSerial(name) & 0x7fffffff), &bytes)) {
        std::fprintf(stderr, "synth: the encoder refuses the settings\n");
        return 1;
      }
      const double peak = DecodedPeak(bytes);
      if (peak <= ceiling || attempt == 4) break;
      for (std::vector<float>& c : channels)
        for (float& v : c) v = float(v * ceiling / peak);
    }
  } else {
    // A WAV file is mono: the mid of a stereo track.
    std::vector<float> mono = channels[0];
    // Left 0.6 and right 0.2 give 0.4. A one-channel effect is taken as it is.
    if (channels.size() > 1)
      for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (channels[0][i] + channels[1][i]);
    bytes = synth::WavFile(mono, synth::kRate);
  }
  if (!WriteFile(out, bytes)) {
    std::fprintf(stderr, "synth: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int Content(const std::string& catalogue, const std::string& out) {
  std::ifstream in(catalogue, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "synth: cannot read %s\n", catalogue.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<synth::CatalogueEntry> entries;
  std::string fault;
  if (!synth::ReadCatalogue(text.str(), catalogue, &entries, &fault)) {
    std::fprintf(stderr, "synth: %s\n", fault.c_str());
    return 1;
  }
  // Sources are looked up next to the catalogue: "sounds/cat.txt" gives "sounds", and a bare
  // "cat.txt" gives ".".
  const size_t slash = catalogue.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : catalogue.substr(0, slash);
  std::ostringstream o;
  o << "# The game's sounds in slot order, made by synth from the sound catalogue.\n";
  for (const synth::CatalogueEntry& e : entries) {
    synth::Source src;
    if (!synth::ReadSourceFile(dir + "/" + e.source, &src, &fault)) {
      std::fprintf(stderr, "synth: %s:%d: %s: %s\n", catalogue.c_str(), e.line, e.name.c_str(), fault.c_str());
      return 1;
    }
    bool found = false;
    // Only checks that the name exists in the source; nothing is rendered here.
    for (const synth::Effect& x : src.effects) found = found || x.name == e.name;
    for (const synth::Track& x : src.tracks) found = found || x.name == e.name;
    if (!found) {
      std::fprintf(stderr, "synth: %s:%d: %s holds no effect or music named %s\n", catalogue.c_str(), e.line,
                   e.source.c_str(), e.name.c_str());
      return 1;
    }
    o << "sound " << e.name << "\n";
    // Streamed sounds get kind 100 and no data line. WAV sounds get kind 101 and a data path under
    // wav/ named after the sound.
    if (e.stream) {
      o << "  kind 100\n  type .ogg\n";
    } else {
      o << "  kind 101\n  type .wav\n  data wav/" << e.name << ".wav\n";
    }
  }
  const std::string s = o.str();
  std::ifstream old(out, std::ios::binary);
  std::stringstream was;
  was << old.rdbuf();
  // If out does not exist yet, old fails and the file is written.
  if (old && was.str() == s) return 0;  // unchanged: the sounds need not be made again
  if (!WriteFile(out, std::vector<uint8_t>(s.begin(), s.end()))) {
    std::fprintf(stderr, "synth: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// The figures of every track of the sources, as the build renders it.
int Measure(int count, char** sources) {
  std::printf("%-22s %6s %6s %6s %6s %6s %7s %6s %6s  %s\n", "track", "lufs", "rms", "left", "right", "range", "low-mid",
              "top", "side", "sections of 16 beats (dB)");
  for (int i = 0; i < count; ++i) {
    synth::Source src;
    std::string fault;
    if (!synth::ReadSourceFile(sources[i], &src, &fault)) {
      std::fprintf(stderr, "synth: %s\n", fault.c_str());
      return 1;
    }
    for (const synth::Track& t : src.tracks) {
      std::vector<std::vector<float>> channels = synth::RenderTrackStereo(t);
      synth::Normalise(&channels, true);
      // One section is 16 beats, in seconds: at tempo 120 that is 16 * 60 / 120 = 8 s.
      const synth::MixFigures m = synth::MeasureMix(channels, 16 * 60.0 / t.tempo);
      std::printf("%-22s %6.1f %6.1f %6.1f %6.1f %6.1f %7.1f %6.1f %6.1f ", t.name.c_str(), m.loudnessLufs, m.rmsDb,
                  m.leftDb, m.rightDb,
                  m.rangeDb, m.lowOverMidDb, m.topOverRmsDb, m.sideOverMidDb);
      for (double d : m.sectionDb) std::printf(" %.1f", d);
      std::printf("\n");
    }
  }
  return 0;
}

}  // namespace

// measure takes one or more sources, render exactly three arguments, content exactly two. Anything
// else prints the usage and exits with 2, apart from the 1 that a failed command returns.
int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "measure") == 0) return Measure(argc - 2, argv + 2);
  if (argc == 5 && std::strcmp(argv[1], "render") == 0) return Render(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "content") == 0) return Content(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: synth render <source> <name> <out.wav|out.ogg>\n"
               "       synth content <catalogue> <out.txt>\n"
               "       synth measure <source>...\n");
  return 2;
}
