// The synthesiser's sources and its catalogue: any text is read without a
// crash, and what reads as a short sound renders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "synth/catalogue.h"
#include "synth/synth.h"

namespace {

// Seconds of sound the rendering of a track would make, counting every note.
double TrackCost(const synth::Track& t) {
  double cost = t.Seconds();
  for (const synth::Part& p : t.parts)
    for (const synth::Note& n : p.notes) cost += (n.beats * 60 / t.tempo + 1.5) * double(n.pitches.size());
  return cost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string fault;
  std::vector<synth::CatalogueEntry> entries;
  synth::ReadCatalogue(text, "fuzz.txt", &entries, &fault);
  synth::Source source;
  if (!synth::ReadSource(text, "fuzz.txt", &source, &fault)) return 0;
  for (const synth::Effect& e : source.effects) {
    if (e.seconds * double(e.layers.size() + 1) > 4) continue;
    std::vector<float> s = synth::RenderEffect(e);
    synth::Normalise(&s, false);
    synth::WavFile(s, synth::kRate);
  }
  for (const synth::Track& t : source.tracks) {
    if (TrackCost(t) > 8) continue;
    std::vector<float> s = synth::RenderTrack(t);
    synth::Normalise(&s, true);
  }
  return 0;
}
