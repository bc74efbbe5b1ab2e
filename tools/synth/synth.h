// The game's own synthesiser: sound effects from short layer descriptions and
// music from note sequences played on a handful of instruments and drums.
// Sources are plain text (content/game/sound/); rendering is deterministic,
// so the same source always gives the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int kRate = 44100;           // every sound is rendered at this rate: effects mono, music stereo
constexpr double kMaxSeconds = 180;    // longest sound a source may ask for
constexpr double kPeakCeiling = 0.84;  // -1.5 dBFS: room below -1 dBFS for the encoder

// ---- effects ----
enum class Wave { kSine, kSquare, kTriangle, kSaw, kNoise, kHeldNoise };

// One voice of an effect: a waveform through an envelope and filters.
struct Layer {
  Wave wave = Wave::kSine;
  double at = 0;                       // start, seconds
  double len = -1;                     // seconds; -1 runs to the end of the effect
  double freqFrom = 440, freqTo = 440;  // a sweep over the layer (equal: steady)
  bool expSweep = true;
  std::vector<double> notes;           // an arpeggio of frequencies, one per step
  double step = 0.05;
  double duty = 0.5;
  double attack = 0.002, release = 0.01, decay = 0;  // decay: time constant, 0 none
  double gain = 1;
  double lowFrom = 0, lowTo = 0;       // low-pass cut-off sweep, 0 none
  double high = 0;                     // high-pass cut-off, 0 none
  double vibRate = 0, vibDepth = 0;    // vibrato: hertz, semitones
  double tremRate = 0, tremDepth = 0;  // tremolo: hertz, depth 0..1
  uint32_t seed = 1;
};

struct Effect {
  std::string name;
  double seconds = 0;
  bool loop = false;
  std::vector<Layer> layers;
};

// ---- music ----
struct Note {
  double beat = 0;      // start
  double beats = 1;     // length
  std::vector<double> pitches;  // hertz; for drum parts the drum codes
  int line = 0;                 // of the source
};

struct Part {
  std::string name;
  std::string instrument;
  double gain = 1;
  double gate = 0.9;    // share of a note's length it is held
  double attack = -1, release = -1, decay = -1;  // -1: the instrument's own
  // Place in the stereo field, -1 left to 1 right. Without pan= the
  // instrument's own place, mirrored for each further part of the same
  // instrument in a track, so that two voices of one kind stand apart.
  double pan = 0;
  bool panGiven = false;
  // Share of the part sent to the track's room, 0..1; -1 the instrument's
  // own (the bass and kick little, pads, bells and snares much).
  double send = -1;
  std::vector<Note> notes;
};

struct Track {
  std::string name;
  double tempo = 120;   // beats a minute
  double beats = 0;     // length in beats
  double seconds = 0;   // an exact length that overrides beats
  bool loop = false;
  // The room: the level of its sound against the dry mix (0 dry, 1 as loud
  // as what is sent) and the seconds its tail takes to fall by 60 dB.
  double reverb = 0;
  double roomSeconds = 1.2;
  std::vector<Part> parts;
  double Seconds() const { return seconds > 0 ? seconds : beats * 60.0 / tempo; }
};

// What one source file holds: effects or one track (or both).
struct Source {
  std::vector<Effect> effects;
  std::vector<Track> tracks;
};

// Reads a source text. file names the text in faults ("file:line: why").
// False with the fault for anything it cannot use: an unknown instrument,
// waveform or key, a bad note or number, a length out of range.
bool ReadSource(const std::string& text, const std::string& file, Source* out, std::string* fault);
bool ReadSourceFile(const std::string& path, Source* out, std::string* fault);

// Samples in -1..1, kRate a second. A looping sound's last sample leads
// smoothly into its first. A track is rendered in stereo (left, right), its
// parts panned, its sections of 16 beats rising from soft to loud over the
// track (a loop falls back to soft across its seam); RenderTrack gives the
// mid of the two (left plus right, halved).
std::vector<float> RenderEffect(const Effect& e);
std::vector<std::vector<float>> RenderTrackStereo(const Track& t);
std::vector<float> RenderTrack(const Track& t);
// The gain in dB of each section of 16 beats of a track of that many
// sections: a rise from soft to loud, none for a track of one section.
double SectionGainDb(int section, int sections);

// ---- levels ----
// Agreed bands. Effects: loudness is the loudest 50 ms window's RMS.
// Music: loudness is the integrated loudness of the whole track, as a
// listener hears it, so that a bright jingle is not louder than the dark
// loop before it at the same RMS. Peaks stay below -1 dBFS.
constexpr double kPeakMaxDb = -1.0;
constexpr double kEffectLoudDb = -12, kEffectBandDb = 4;   // -16 .. -8
constexpr double kMusicLoudLufs = -16, kMusicBandLu = 1;   // -17 .. -15 LUFS
double PeakDb(const std::vector<float>& s);
double WindowLoudnessDb(const std::vector<float>& s, int rate);
double RmsDb(const std::vector<float>& s);
// Scales to the class's loudness and holds the peaks under kPeakCeiling
// with a soft knee (a smooth curve, so a loop's seam stays smooth).
void Normalise(std::vector<float>* s, bool music);
// The same over the channels of one sound together: one gain for all.
void Normalise(std::vector<std::vector<float>>* channels, bool music);

// ---- measures of a mix ----
// Figures that say how a rendered track is balanced, over its channels (one
// or two, of one length): the level of each section, the spread of the
// short-term level (the 10th to the 95th percentile of 3 s windows a second
// apart, unweighted, so close to but not the broadcast loudness range), the
// energy below 250 Hz against the band 250 Hz to 2 kHz, and the level of the
// side signal (left minus right) against the mid (-200 for mono), the level
// of each channel, and the band 2 to 6 kHz (over the channels) against the
// whole level: the top end where a lead and hats carry.
struct MixFigures {
  double rmsDb = -200;
  double leftDb = -200, rightDb = -200;
  double topOverRmsDb = -200;
  std::vector<double> sectionDb;
  double rangeDb = 0;
  double lowOverMidDb = 0;
  double sideOverMidDb = -200;
  double loudnessLufs = -200;
};
MixFigures MeasureMix(const std::vector<std::vector<float>>& channels, double sectionSeconds);

// The energy of the band lowHz..highHz against the whole, in dB, over the
// channels: a sum over the bins of the spectrum, so steep at the band's
// edges (a strong band next to it does not leak in).
double BandOverWholeDb(const std::vector<std::vector<float>>& channels, double lowHz, double highHz);
// The integrated loudness of a sound of one or two channels in LUFS: the
// broadcast measure (the weighting that follows the ear's sensitivity,
// 400 ms blocks, the absolute and the relative gate), so that tracks of
// different characters can be compared as a listener hears them.
double IntegratedLoudness(const std::vector<std::vector<float>>& channels);

// A mono 16-bit PCM RIFF WAV file of the samples.
std::vector<uint8_t> WavFile(const std::vector<float>& s, int rate);

// Frequency of a note name such as "C4", "F#3", "Bb5" (A4 = 440); false when
// it is not one.
bool NoteHertz(const std::string& name, double* hertz);

}  // namespace synth
