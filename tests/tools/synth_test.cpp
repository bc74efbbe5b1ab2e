// The synthesiser: its sources' mistakes stop with the file and line, loops
// join their start, lengths are exact, levels land in their bands and the
// same source gives the same samples; music is stereo with its parts placed
// and its sections shaped, and the mix's measures read what they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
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
      {"music m\n  beats 4\n  part a square pan=2\n", "f.txt:3: pan 2 is outside -1 .. 1"},
      {"music m\n  beats 4\n  part a square send=1.5\n", "f.txt:3: send 1.5 is outside 0 .. 1"},
      {"music m\n  beats 4\n  reverb 2\n", "f.txt:3: reverb 2 is outside 0 .. 1"},
      {"music m\n  beats 4\n  reverb 0.5 20\n", "f.txt:3: room seconds 20 is outside 0.2 .. 8"},
      {"music m\n  beats 4\n  reverb 0.5 1 2\n", "f.txt:3: unknown line \"reverb\""},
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
  std::vector<std::vector<float>> m = synth::RenderTrackStereo(s.tracks[0]);
  synth::Normalise(&m, true);
  for (const std::vector<float>& c : m) EXPECT_LE(synth::PeakDb(c), synth::kPeakMaxDb);
  EXPECT_NEAR(synth::IntegratedLoudness(m), synth::kMusicLoudLufs, synth::kMusicBandLu);
}

// The level of each channel of a rendered track, in dB.
double ChannelDb(const std::vector<float>& c) { return synth::RmsDb(c); }

TEST(SynthRender, TracksArePlacedInTheStereoField) {
  const struct {
    const char* parts;
    double leftOverRightDb;  // the left channel's level against the right's
  } kCases[] = {
      // The bass and the kick in the middle: both channels alike.
      {"  part b bass\n    notes C2:4\n  part d drums\n    notes k:1 *4\n", 0},
      // A given place: hard left leaves the right silent.
      {"  part a square pan=-1\n    notes C5:4\n", 200},
      {"  part a square pan=1\n    notes C5:4\n", -200},
      // The pluck's own place is left of the middle.
      {"  part a pluck\n    notes C4:1 E4 G4 C5\n", 3},
  };
  for (const auto& c : kCases) {
    Source s;
    std::string fault;
    ASSERT_TRUE(synth::ReadSource(std::string("music m\n  tempo 120\n  beats 4\n") + c.parts, "f.txt", &s, &fault))
        << fault;
    const std::vector<std::vector<float>> lr = synth::RenderTrackStereo(s.tracks[0]);
    ASSERT_EQ(lr.size(), 2u);
    ASSERT_EQ(lr[0].size(), lr[1].size());
    const double diff = ChannelDb(lr[0]) - ChannelDb(lr[1]);
    if (c.leftOverRightDb == 0) {
      EXPECT_EQ(lr[0], lr[1]) << c.parts;
    } else if (std::fabs(c.leftOverRightDb) >= 200) {
      EXPECT_GT(diff * c.leftOverRightDb, 100 * 100) << c.parts;
    } else {
      EXPECT_GT(diff * c.leftOverRightDb, c.leftOverRightDb * c.leftOverRightDb) << c.parts << " " << diff;
    }
  }
  // Two parts of one instrument stand on either side; the mono mid is the
  // two channels' mean.
  Source s;
  std::string fault;
  ASSERT_TRUE(synth::ReadSource("music m\n  tempo 120\n  beats 4\n  part a bell\n    notes C5:4\n"
                                "  part b bell\n    notes C5:4\n",
                                "f.txt", &s, &fault));
  const std::vector<std::vector<float>> lr = synth::RenderTrackStereo(s.tracks[0]);
  EXPECT_NEAR(ChannelDb(lr[0]), ChannelDb(lr[1]), 0.01);
  const synth::MixFigures m = synth::MeasureMix(lr, 1);
  // Mirrored parts playing the same notes balance exactly: no side at all.
  EXPECT_LT(m.sideOverMidDb, -199);
  const std::vector<float> mid = synth::RenderTrack(s.tracks[0]);
  for (size_t i = 0; i < mid.size(); i += 997) EXPECT_FLOAT_EQ(mid[i], 0.5f * (lr[0][i] + lr[1][i]));
}

TEST(SynthRender, SectionsRiseFromSoftToLoudAndALoopFallsBackAcrossItsSeam) {
  const struct {
    int section, sections;
    double db;
  } kGains[] = {{0, 1, 0}, {0, 2, -3}, {1, 2, 2.5}, {0, 4, -3}, {3, 4, 2.5}, {9, 4, 2.5}};
  for (const auto& g : kGains) EXPECT_DOUBLE_EQ(synth::SectionGainDb(g.section, g.sections), g.db) << g.section;
  // A held organ chord over four sections of 16 beats, as a loop.
  Source s;
  std::string fault;
  ASSERT_TRUE(synth::ReadSource("music m\n  tempo 240\n  beats 64\n  loop\n  part a organ gate=1\n"
                                "    notes C4+E4+G4:16 *4\n",
                                "f.txt", &s, &fault))
      << fault;
  const std::vector<std::vector<float>> lr = synth::RenderTrackStereo(s.tracks[0]);
  const synth::MixFigures m = synth::MeasureMix(lr, 4);
  ASSERT_EQ(m.sectionDb.size(), 4u);
  EXPECT_NEAR(m.sectionDb[3] - m.sectionDb[0], 5.5, 0.5);
  EXPECT_GT(m.sectionDb[1], m.sectionDb[0]);
  EXPECT_GT(m.sectionDb[2], m.sectionDb[1]);
  // No step where the loud end meets the soft start.
  for (const std::vector<float>& c : lr) EXPECT_LT(std::fabs(c.back() - c.front()), 0.05);
}

TEST(SynthMeasure, BandsSideAndSpreadReadTheSignal) {
  const size_t n = synth::kRate * 8;
  auto tone = [&](double hz, double amp, size_t from, size_t to) {
    std::vector<float> v(n, 0.0f);
    for (size_t i = from; i < to; ++i) v[i] = float(amp * std::sin(2 * 3.14159265358979 * hz * double(i) / synth::kRate));
    return v;
  };
  const std::vector<float> low = tone(60, 0.3, 0, n), mid = tone(800, 0.3, 0, n);
  EXPECT_GT(synth::MeasureMix({low}, 1).lowOverMidDb, 20);
  EXPECT_LT(synth::MeasureMix({mid}, 1).lowOverMidDb, -20);
  EXPECT_EQ(synth::MeasureMix({mid}, 1).sideOverMidDb, -200) << "mono";
  EXPECT_LT(synth::MeasureMix({mid, mid}, 1).sideOverMidDb, -100);
  EXPECT_GT(synth::MeasureMix({mid, tone(800, 0.1, 0, n)}, 1).sideOverMidDb, -7);
  // Half the time 20 dB quieter: the sections and the spread show it.
  std::vector<float> steps = tone(800, 0.3, 0, n / 2), quiet = tone(800, 0.03, n / 2, n);
  for (size_t i = n / 2; i < n; ++i) steps[i] = quiet[i];
  const synth::MixFigures m = synth::MeasureMix({steps}, 4);
  ASSERT_EQ(m.sectionDb.size(), 2u);
  EXPECT_NEAR(m.sectionDb[0] - m.sectionDb[1], 20, 0.5);
  EXPECT_NEAR(m.rangeDb, 20, 1);
  EXPECT_NEAR(synth::MeasureMix({mid}, 4).rangeDb, 0, 0.1);
  // Each channel's level; the top band against the whole.
  const synth::MixFigures lean = synth::MeasureMix({mid, tone(800, 0.15, 0, n)}, 1);
  EXPECT_NEAR(lean.leftDb - lean.rightDb, 6.02, 0.05);
  EXPECT_NEAR(lean.leftDb, 20 * std::log10(0.3 / std::sqrt(2.0)), 0.05);
  // The top band's edges are steep: a strong band just under 2 kHz, or just
  // over 6 kHz, adds nothing to it.
  const struct {
    double hz, mostDb, leastDb;
  } kTop[] = {{3500, 0.1, -0.5}, {2200, 0.1, -0.5}, {5700, 0.1, -0.5}, {1700, -40, -200},
              {1200, -40, -200}, {6800, -40, -200}, {800, -40, -200},  {60, -40, -200}};
  for (const auto& c : kTop) {
    const double top = synth::MeasureMix({tone(c.hz, 0.3, 0, n)}, 1).topOverRmsDb;
    EXPECT_LE(top, c.mostDb) << c.hz << " Hz";
    EXPECT_GE(top, c.leastDb) << c.hz << " Hz";
  }
  std::vector<float> mix = tone(1500, 0.3, 0, n), air = tone(3000, 0.003, 0, n);
  for (size_t i = 0; i < n; ++i) mix[i] += air[i];
  EXPECT_NEAR(synth::MeasureMix({mix}, 1).topOverRmsDb, -40, 0.5) << "a quiet top beside a loud 1.5 kHz";
}

TEST(SynthMeasure, IntegratedLoudnessWeighsAndGatesAsTheBroadcastMeasure) {
  const size_t n = synth::kRate * 6;
  auto tone = [&](double hz, double amp) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(amp * std::sin(2 * 3.14159265358979 * hz * double(i) / synth::kRate));
    return v;
  };
  // A full-scale 997 Hz sine in one channel reads -3.01; in both, 3 dB more.
  EXPECT_NEAR(synth::IntegratedLoudness({tone(997, 1)}), -3.01, 0.05);
  EXPECT_NEAR(synth::IntegratedLoudness({tone(997, 1), tone(997, 1)}), 0, 0.05);
  EXPECT_NEAR(synth::IntegratedLoudness({tone(997, 0.1)}), -23.01, 0.05);
  // The weighting: the low end counts for less, the top for more.
  EXPECT_LT(synth::IntegratedLoudness({tone(40, 1)}), -3.01 - 0.5);
  EXPECT_GT(synth::IntegratedLoudness({tone(4000, 1)}), -3.01 + 2.5);
  // Silence and a far quieter stretch are gated out: half the time at -80
  // changes nothing, half the time 15 dB down is under the relative gate.
  std::vector<float> half = tone(997, 1), faint = tone(997, 0.0001), down = tone(997, 1.0 / 5.62);
  std::vector<float> withDown = half;
  for (size_t i = n / 2; i < n; ++i) half[i] = faint[i], withDown[i] = down[i];
  EXPECT_NEAR(synth::IntegratedLoudness({half}), -3.01, 0.3);
  EXPECT_NEAR(synth::IntegratedLoudness({withDown}), -3.01, 0.3);
  // Both gates hold for the final mean: half at -64 and half at -72 sets the
  // relative gate at -74, which alone would let the -72 half in (-66.4); the
  // absolute gate at -70 keeps it out.
  auto at = [&](double lufs) { return tone(997, std::pow(10.0, (lufs + 3.01) / 20)); };
  std::vector<float> quiet = at(-64), under = at(-72);
  for (size_t i = n / 2; i < n; ++i) quiet[i] = under[i];
  EXPECT_NEAR(synth::IntegratedLoudness({quiet}), -64.0, 0.3);
  EXPECT_EQ(synth::IntegratedLoudness({std::vector<float>(n, 0.0f)}), -200);
}

// A track of the given lines after a header of 8 beats at 120.
std::vector<std::vector<float>> Render(const std::string& lines) {
  Source s;
  std::string fault;
  EXPECT_TRUE(synth::ReadSource("music m\n  tempo 120\n  beats 8\n" + lines, "f.txt", &s, &fault)) << fault;
  if (s.tracks.empty()) return {};
  return synth::RenderTrackStereo(s.tracks[0]);
}

double SpanDb(const std::vector<float>& c, double from, double to) {
  const auto at = [&](double seconds) { return c.begin() + long(seconds * synth::kRate); };
  return synth::RmsDb(std::vector<float>(at(from), at(to)));
}

TEST(SynthRender, TheRoomRingsOnAroundACentredVoiceAndStaysInTheMiddle) {
  // A sine in the middle plays its first two beats (one second) of four seconds.
  const std::string tune = "  part a sine gate=1\n    notes A4:1 C5:1 r:6\n";
  const std::vector<std::vector<float>> dry = Render(tune), wet = Render("  reverb 0.8 1.5\n" + tune);
  ASSERT_EQ(wet.size(), 2u);
  EXPECT_EQ(dry[0], dry[1]) << "no room: a centred voice is the same in both channels";
  const synth::MixFigures m = synth::MeasureMix(wet, 1);
  EXPECT_GT(m.sideOverMidDb, -20) << "the room's two channels differ";
  EXPECT_NEAR(m.leftDb, m.rightDb, 1) << "and stand in the middle";
  // After the note's release the dry track is silent; the room rings on and
  // falls, by its time (1.5 s to -60 dB) about 20 dB over the next half second.
  EXPECT_LT(SpanDb(dry[0], 1.3, 1.5), -150);
  const double early = SpanDb(wet[0], 1.2, 1.4), later = SpanDb(wet[0], 1.7, 1.9);
  EXPECT_GT(early, SpanDb(wet[0], 0, 1) - 30);
  EXPECT_NEAR(early - later, 20, 8);
  // The same source, the same room.
  EXPECT_EQ(wet, Render("  reverb 0.8 1.5\n" + tune));
  // A part that sends nothing leaves the track dry.
  EXPECT_EQ(Render("  reverb 0.8 1.5\n  part a sine gate=1 send=0\n    notes A4:1 C5:1 r:6\n"), dry);
}

TEST(SynthRender, ALoopsRoomRingsOverItsSeamAndAOneShotsTailFadesOut) {
  // One short chord at the loop's end: its room carries on at the start.
  const std::string tune = "  loop\n  reverb 0.8 2\n  part a pluck\n    notes @7 C4+E4+G4:0.5\n";
  const std::vector<std::vector<float>> lr = Render(tune);
  ASSERT_EQ(lr.size(), 2u);
  EXPECT_GT(SpanDb(lr[0], 0, 0.3), SpanDb(lr[0], 3.5, 3.75) - 25) << "the tail runs on over the seam";
  for (const std::vector<float>& c : lr) EXPECT_LT(std::fabs(c.back() - c.front()), 0.01);
  const std::vector<std::vector<float>> once =
      Render("  reverb 0.8 2\n  part a pluck\n    notes @7 C4+E4+G4:0.5\n");
  EXPECT_LT(SpanDb(once[0], 0, 3), -150) << "a track that is not a loop starts in silence";
  // and its room's tail, cut at the end, fades out over the last 0.3 s
  // faster than the room alone would fall (some 8 dB between these spans).
  EXPECT_GT(SpanDb(once[0], 3.6, 3.7) - SpanDb(once[0], 3.9, 3.95), 15);
}

TEST(SynthRender, ALeaningMixIsBroughtToTheMiddleAndALowPartStandsThere) {
  // A lead a little right (1.4 dB): the master's balance centres it.
  std::vector<std::vector<float>> lr = Render("  part a square pan=0.1\n    notes C5:2 E5 G5 C6\n");
  EXPECT_NEAR(ChannelDb(lr[0]), ChannelDb(lr[1]), 0.01);
  // Hard right stays there: the balance trims no more than 2 dB.
  lr = Render("  part a square pan=0.8\n    notes C5:2 E5 G5 C6\n");
  EXPECT_GT(ChannelDb(lr[1]) - ChannelDb(lr[0]), 6);
  // The triangle's own place is right of the middle, but playing low it
  // stands in the middle: alone, both channels are the same.
  lr = Render("  part b triangle\n    notes A1:2 E2 A1 E2\n");
  EXPECT_EQ(lr[0], lr[1]);
  lr = Render("  part b triangle\n    notes A4:2 E5 A4 E5\n  part c sine\n    notes A2:8\n");
  EXPECT_NE(lr[0], lr[1]);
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
