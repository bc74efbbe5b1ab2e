// The synthesiser: its sources' mistakes stop with the file and line, loops
// join their start, lengths are exact, levels land in their bands and the
// same source gives the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "synth/catalogue.h"
#include "synth/synth.h"

namespace {

using synth::Source;

TEST(SynthSource, MistakesStopWithTheFileAndLine) {
  const struct {
    const char* text;
    const char* fault;
  } kCases[] = {
      {"music m\n  beats 4\n  part a kazoo\n", "f.txt:3: unknown instrument \"kazoo\""},
      {"music m\n  beats 4\n  part a square\n    notes C4 H4\n", "f.txt:4: bad note \"H4\""},
      {"music m\n  beats 4\n  part a square\n    notes C9\n", "f.txt:4: bad note \"C9\""},
      {"music m\n  beats 4\n  part d drums\n    notes k x\n", "f.txt:4: bad drum \"x\""},
      {"music m\n  beats 4\n  part a square\n    notes C4:0\n", "f.txt:4: note length 0 is outside"},
      {"music m\n  beats 4\n  part a square\n    notes C4:4 D4\n", "f.txt:4: a note of part a starts at beat 4"},
      {"music m\n  tempo 120\n", "f.txt:1: music m has no length"},
      {"music m\n  beats 4\n    notes C4\n", "f.txt:3: notes before any part"},
      {"music m\n  seconds 999\n", "f.txt:2: seconds 999 is outside 0.05 .. 180"},
      {"music m\n  tempo 20\n  beats 4000\n", "f.txt:1: music m is longer than 180 seconds"},
      {"effect e 0.5\n  sine freq=abc\n", "f.txt:2: not a number for frequency: \"abc\""},
      {"effect e 0.5\n  buzz\n", "f.txt:2: unknown waveform \"buzz\""},
      {"effect e 0.5\n  sine colour=3\n", "f.txt:2: unknown key \"colour\""},
      {"effect e 0\n", "f.txt:1: length 0 is outside"},
      {"effect e 1 forever\n", "f.txt:1: effect takes a name, a length in seconds and optionally \"loop\""},
      {"  sine\n", "f.txt:1: \"sine\" outside an effect or music block"},
      {"song s\n", "f.txt:1: unknown block \"song\""},
  };
  for (const auto& c : kCases) {
    Source s;
    std::string fault;
    EXPECT_FALSE(synth::ReadSource(c.text, "f.txt", &s, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << " gives " << fault;
  }
  Source s;
  std::string fault;
  EXPECT_FALSE(synth::ReadSourceFile("/nonexistent/music.txt", &s, &fault));
  EXPECT_EQ(fault, "/nonexistent/music.txt: cannot read the file");
}

TEST(SynthSource, NotesChordsArpeggiosRepeatsAndPositions) {
  Source s;
  std::string fault;
  ASSERT_TRUE(synth::ReadSource("music m  # comment\n"
                                "  beats 16\n  seconds 8\n"
                                "  part a bass gain=0.5\n"
                                "    notes A4:2 r C4+E4+G#4:0.5 *2\n"
                                "    notes @12 ~C4+E4:1:0.25\n"
                                "  part d drums\n"
                                "    notes @4 k:1 s *2\n",
                                "f.txt", &s, &fault))
      << fault;
  ASSERT_EQ(s.tracks.size(), 1u);
  const synth::Track& t = s.tracks[0];
  EXPECT_DOUBLE_EQ(t.tempo, 120) << "16 beats in 8 seconds";
  const synth::Part& a = t.parts[0];
  EXPECT_DOUBLE_EQ(a.gain, 0.5);
  ASSERT_EQ(a.notes.size(), 8u);
  EXPECT_DOUBLE_EQ(a.notes[0].pitches[0], 440);
  EXPECT_DOUBLE_EQ(a.notes[1].beat, 4) << "a rest takes the last length";
  EXPECT_EQ(a.notes[1].pitches.size(), 3u);
  EXPECT_NEAR(a.notes[1].pitches[2], 415.305, 0.001);
  EXPECT_DOUBLE_EQ(a.notes[2].beat, 4.5) << "the repeat follows on";
  EXPECT_DOUBLE_EQ(a.notes[4].beat, 12);
  EXPECT_DOUBLE_EQ(a.notes[7].beat, 12.75);
  EXPECT_NEAR(a.notes[5].pitches[0], 329.628, 0.001);
  const synth::Part& d = t.parts[1];
  ASSERT_EQ(d.notes.size(), 4u);
  EXPECT_DOUBLE_EQ(d.notes[2].beat, 6) << "a position places a repeated line once";
  EXPECT_DOUBLE_EQ(d.notes[1].pitches[0], 2);
}

TEST(SynthRender, TracksHaveTheirExactLengthAndLoopsJoinTheirStart) {
  Source s;
  std::string fault;
  ASSERT_TRUE(synth::ReadSource("music m\n  beats 8\n  seconds 6.2\n  loop\n"
                                "  part p pad\n    notes C4+E4+G4:4 F4+A4+C5:4\n"
                                "effect e 0.5 loop\n  sine freq=97.3 attack=0 release=0\n",
                                "f.txt", &s, &fault))
      << fault;
  const std::vector<float> track = synth::RenderTrack(s.tracks[0]);
  EXPECT_EQ(track.size(), size_t(std::lround(6.2 * synth::kRate)));
  // The pad's last chord rings past the end and so sounds at the start.
  EXPECT_GT(std::fabs(track[10]), 1e-3);
  const std::vector<float> effect = synth::RenderEffect(s.effects[0]);
  ASSERT_EQ(effect.size(), size_t(synth::kRate / 2));
  // 97.3 periods a second do not fit 0.5 s whole: without the blend the end
  // would jump by most of the wave's height.
  double step = 0;
  for (size_t i = 1; i < effect.size(); ++i) step = std::max(step, double(std::fabs(effect[i] - effect[i - 1])));
  EXPECT_LT(std::fabs(effect.back() - effect.front()), 0.05);
  EXPECT_LT(step, 0.05);
}

TEST(SynthRender, LevelsLandInTheirBandsAndTheSameSourceGivesTheSameSamples) {
  Source s;
  std::string fault;
  ASSERT_TRUE(synth::ReadSource("effect quiet 0.3\n  sine freq=440 gain=0.01\n"
                                "effect loud 0.3\n  noise gain=5\n"
                                "music m\n  tempo 120\n  beats 8\n  part d drums\n    notes k:1 *8\n",
                                "f.txt", &s, &fault))
      << fault;
  for (const synth::Effect& e : s.effects) {
    std::vector<float> v = synth::RenderEffect(e);
    synth::Normalise(&v, false);
    EXPECT_NEAR(synth::WindowLoudnessDb(v, synth::kRate), synth::kEffectLoudDb, synth::kEffectBandDb) << e.name;
    EXPECT_LE(synth::PeakDb(v), synth::kPeakMaxDb) << e.name;
    EXPECT_EQ(v, [&] {
      std::vector<float> again = synth::RenderEffect(e);
      synth::Normalise(&again, false);
      return again;
    }());
  }
  std::vector<float> m = synth::RenderTrack(s.tracks[0]);
  synth::Normalise(&m, true);
  EXPECT_LE(synth::PeakDb(m), synth::kPeakMaxDb);
  EXPECT_NEAR(synth::RmsDb(m), synth::kMusicLoudDb, synth::kMusicBandDb);
}

TEST(SynthRender, WavFilesAreMono16BitPcm) {
  const std::vector<uint8_t> w = synth::WavFile({0.0f, 1.0f, -1.0f, 2.0f}, 22050);
  ASSERT_EQ(w.size(), 44u + 8u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  EXPECT_EQ(w[22], 1) << "mono";
  EXPECT_EQ(w[34], 16) << "bits";
  EXPECT_EQ(w[24] | w[25] << 8, 22050);
  EXPECT_EQ(int16_t(w[46] | w[47] << 8), 32767);
  EXPECT_EQ(int16_t(w[48] | w[49] << 8), -32767);
  EXPECT_EQ(int16_t(w[50] | w[51] << 8), 32767) << "clipped";
}

TEST(SynthCatalogue, SlotsRunInOrderWithAKnownForm) {
  std::vector<synth::CatalogueEntry> entries;
  std::string fault;
  ASSERT_TRUE(synth::ReadCatalogue("# slots\n0 snd_a wav fx.txt\n\n1 mus_b stream music/b.txt\n", "c.txt", &entries,
                                   &fault))
      << fault;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(entries[0].stream);
  EXPECT_TRUE(entries[1].stream);
  EXPECT_EQ(entries[1].source, "music/b.txt");
  EXPECT_EQ(entries[1].line, 4);
  const struct {
    const char* text;
    const char* fault;
  } kCases[] = {
      {"1 snd_a wav fx.txt\n", "c.txt:1: slot 1 out of order: slot 0 comes next"},
      {"0 snd_a ogg fx.txt\n", "c.txt:1: unknown form \"ogg\""},
      {"0 snd_a wav\n", "c.txt:1: expected <index> <name> wav|stream <source>"},
      {"0 snd_a wav fx.txt\n1 snd_a wav fx.txt\n", "c.txt:2: sound snd_a named twice"},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(synth::ReadCatalogue(c.text, "c.txt", &entries, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

}  // namespace
