// The source reader: effect and music texts (see content/game/sound/README.md).
#include "synth/synth.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace synth {

namespace {

// Caps on what a source may ask for: kMaxBeats bounds a track's beats, any @ position and the end
// of every note, and the others bound notes per part, layers per effect and a notes line's *repeat
// count.
constexpr double kMaxBeats = 4096;
constexpr int kMaxNotesPerPart = 20000;
constexpr int kMaxLayers = 64;
constexpr int kMaxRepeat = 256;

// A word that begins with '#' starts a comment ("F#4" is a note).
std::vector<std::string> Words(const std::string& line) {
  // Words come from >>, so none is empty. The first word that starts with '#' ends the line, so
  // "C4 D4 # verse" yields only C4 and D4.
  std::vector<std::string> w;
  std::istringstream in(line);
  std::string s;
  while (in >> s && s[0] != '#') w.push_back(s);
  return w;
}

// Parses a whole word as a finite decimal or a fraction a/b: "1/4" gives 0.25, while "1/", "1/0",
// "1/-2" and "2x" are rejected. errno is cleared first because strtod sets ERANGE on overflow, and
// only a fresh value speaks for this word.
bool Number(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (*end == '/') {  // a fraction: 1/3
    char* end2 = nullptr;
    const double d = std::strtod(end + 1, &end2);
    if (end2 == end + 1 || *end2 != 0 || !(d > 0)) return false;
    v /= d;
    end = end2;
  }
  if (end == s.c_str() || *end != 0 || errno != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

const std::map<std::string, Wave>& Waves() {
  static const std::map<std::string, Wave> waves = {
      {"sine", Wave::kSine},   {"square", Wave::kSquare}, {"triangle", Wave::kTriangle},
      {"saw", Wave::kSaw},     {"noise", Wave::kNoise},   {"heldnoise", Wave::kHeldNoise}};
  return waves;
}

// The instrument names a part line may give; of these, only "drums" changes how this reader reads
// notes.
const char* const kInstruments[] = {"square", "pulse", "triangle", "saw", "sine", "pad",
                                    "bell",   "pluck", "bass",     "organ", "strings", "drums"};

bool KnownInstrument(const std::string& s) {
  for (const char* i : kInstruments)
    if (s == i) return true;
  return false;
}

// Drum letters: kick, snare, closed hat, open hat, low tom, mid tom, clap, crash.
int DrumCode(char c) {
  // Returns a 1-based index so that 0 can mean "not a drum": 'k' gives 1, 'c' gives 8 and 'x'
  // gives 0.
  static const char kLetters[] = "kshotmpc";
  for (int i = 0; kLetters[i]; ++i)
    if (kLetters[i] == c) return i + 1;
  return 0;
}

// Builds a Source from one call to Line per source line, then one call to Finish. Every helper
// reports a fault by setting why_ and returning, and an empty why_ means the line was good. New
// effects and tracks are appended, and indented lines always work on the last one.
class Reader {
 public:
  Reader(const std::string& file, Source* out) : file_(file), out_(*out) {}

  // Blank and comment-only lines return before the indentation test, so they never close a block.
  // The first fault is returned as "file:line: message".
  bool Line(const std::string& text, int line, std::string* fault) {
    line_ = line;
    const std::vector<std::string> w = Words(text);
    if (w.empty()) return true;
    const bool indented = text[0] == ' ' || text[0] == '\t';
    why_.clear();
    if (!indented) Block(w);
    else if (block_ == kEffect) EffectLine(w);
    else if (block_ == kMusic) MusicLine(w);
    else why_ = "\"" + w[0] + "\" outside an effect or music block";
    if (!why_.empty()) {
      *fault = file_ + ":" + std::to_string(line_) + ": " + why_;
      return false;
    }
    return true;
  }

  // The last music block has no following header to close it, so its checks run here. CheckTrack
  // may move line_ to the track's header or to an offending note.
  bool Finish(std::string* fault) {
    if (block_ == kMusic) CheckTrack();
    if (!why_.empty()) *fault = file_ + ":" + std::to_string(line_) + ": " + why_;
    return why_.empty();
  }

 private:
  enum BlockKind { kNone, kEffect, kMusic };

  // A value passes only inside lo..hi inclusive; a tempo of 500 sets why_ to "tempo 500 is outside
  // 20 .. 400".
  bool Num(const std::string& s, double lo, double hi, double* out, const char* what) {
    double v = 0;
    if (!Number(s, &v)) {
      why_ = std::string("not a number for ") + what + ": \"" + s + "\"";
      return false;
    }
    if (v < lo || v > hi) {
      std::ostringstream m;
      m << what << " " << s << " is outside " << lo << " .. " << hi;
      why_ = m.str();
      return false;
    }
    *out = v;
    return true;
  }

  // A note name is tried first, so "A4" gives 440; anything else must be a plain number from 1 to
  // 20000.
  bool Hertz(const std::string& s, double* out) {
    if (NoteHertz(s, out)) return true;
    return Num(s, 1, 20000, out, "frequency");
  }

  // "a>b" sweeps from a to b, and a single value sets both ends, so freq=A4>A5 gives 440 and 880.
  // With hertz set, lo and hi are unused.
  bool Range(const std::string& s, double lo, double hi, double* a, double* b, bool hertz, const char* what) {
    const size_t arrow = s.find('>');
    const std::string first = s.substr(0, arrow), second = arrow == std::string::npos ? first : s.substr(arrow + 1);
    if (hertz) return Hertz(first, a) && Hertz(second, b);
    return Num(first, lo, hi, a, what) && Num(second, lo, hi, b, what);
  }

  // A header first checks the music block it closes, and a failing check stops the new block from
  // opening. block_ drops to kNone before parsing, so a bad header leaves no block open.
  void Block(const std::vector<std::string>& w) {
    if (block_ == kMusic) {
      CheckTrack();
      if (!why_.empty()) return;
    }
    block_ = kNone;
    if (w[0] == "effect") {
      if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && w[3] != "loop")) {
        why_ = "effect takes a name, a length in seconds and optionally \"loop\"";
        return;
      }
      Effect e;
      e.name = w[1];
      if (!Num(w[2], 0.01, kMaxSeconds, &e.seconds, "length")) return;
      e.loop = w.size() == 4;
      out_.effects.push_back(e);
      block_ = kEffect;
    } else if (w[0] == "music") {
      if (w.size() != 2) {
        why_ = "music takes a name";
        return;
      }
      // The track is appended at once and its header line is kept, so that CheckTrack can point a
      // length fault at the header.
      out_.tracks.emplace_back();
      out_.tracks.back().name = w[1];
      trackLine_ = line_;
      block_ = kMusic;
    } else {
      why_ = "unknown block \"" + w[0] + "\" (effect or music)";
    }
  }

  // The first word picks the waveform and the rest are key=value pairs, where a repeated key
  // overrides the earlier one. Num failures only set why_, so the loop stops at the first bad
  // pair, and the layer is appended only if every pair passed.
  void EffectLine(const std::vector<std::string>& w) {
    Effect& e = out_.effects.back();
    const auto wave = Waves().find(w[0]);
    if (wave == Waves().end()) {
      why_ = "unknown waveform \"" + w[0] + "\"";
      return;
    }
    if (e.layers.size() >= size_t(kMaxLayers)) {
      why_ = "too many layers";
      return;
    }
    Layer l;
    l.wave = wave->second;
    l.seed = uint32_t(e.layers.size() + 1);
    for (size_t i = 1; i < w.size() && why_.empty(); ++i) {
      const size_t eq = w[i].find('=');
      if (eq == std::string::npos) {
        why_ = "expected key=value: \"" + w[i] + "\"";
        return;
      }
      const std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
      double d = 0, d2 = 0;
      if (k == "at") Num(v, 0, kMaxSeconds, &l.at, "at");
      else if (k == "len") Num(v, 0.001, kMaxSeconds, &l.len, "len");
      else if (k == "freq") Range(v, 0, 0, &l.freqFrom, &l.freqTo, true, "freq");
      else if (k == "curve") {
        if (v == "lin") l.expSweep = false;
        else if (v == "exp") l.expSweep = true;
        else why_ = "curve is lin or exp";
      } else if (k == "notes") {
        std::istringstream in(v);
        std::string n;
        while (std::getline(in, n, ',') && why_.empty()) {
          if (Hertz(n, &d)) l.notes.push_back(d);
        }
        if (why_.empty() && (l.notes.empty() || l.notes.size() > 64)) why_ = "notes takes 1 to 64 pitches";
      } else if (k == "step") Num(v, 0.005, 10, &l.step, "step");
      else if (k == "duty") Num(v, 0.01, 0.99, &l.duty, "duty");
      else if (k == "attack") Num(v, 0, 10, &l.attack, "attack");
      else if (k == "release") Num(v, 0, 10, &l.release, "release");
      else if (k == "decay") Num(v, 0, 100, &l.decay, "decay");
      else if (k == "gain") Num(v, 0, 10, &l.gain, "gain");
      else if (k == "lowpass") Range(v, 20, 20000, &l.lowFrom, &l.lowTo, false, "lowpass");
      else if (k == "highpass") Num(v, 20, 20000, &l.high, "highpass");
      else if (k == "vibrato" || k == "tremolo") {
        // Rate and depth go into temporaries and reach the layer only when both pass; depth is
        // capped at 24 for vibrato and at 1 for tremolo.
        const size_t colon = v.find(':');
        if (colon == std::string::npos) {
          why_ = k + " takes rate:depth";
        } else if (Num(v.substr(0, colon), 0, 100, &d, "rate") &&
                   Num(v.substr(colon + 1), 0, k == "vibrato" ? 24 : 1, &d2, "depth")) {
          (k == "vibrato" ? l.vibRate : l.tremRate) = d;
          (k == "vibrato" ? l.vibDepth : l.tremDepth) = d2;
        }
      } else if (k == "seed") {
        // The fraction is dropped and one is added, so seed=0 stores 1, the same as the first
        // layer's default.
        if (Num(v, 0, 1e9, &d, "seed")) l.seed = uint32_t(d) + 1;
      } else {
        why_ = "unknown key \"" + k + "\"";
      }
    }
    if (why_.empty()) e.layers.push_back(l);
  }

  void MusicLine(const std::vector<std::string>& w) {
    Track& t = out_.tracks.back();
    const std::string& k = w[0];
    // Each key is accepted only with its exact word count; a wrong count falls through to the
    // unknown-line message. tempoSet_ keeps CheckTrack from deriving a tempo.
    if (k == "tempo" && w.size() == 2) tempoSet_ = Num(w[1], 20, 400, &t.tempo, "tempo");
    else if (k == "beats" && w.size() == 2) Num(w[1], 1, kMaxBeats, &t.beats, "beats");
    else if (k == "seconds" && w.size() == 2) Num(w[1], 0.05, kMaxSeconds, &t.seconds, "seconds");
    else if (k == "loop" && w.size() == 1) t.loop = true;
    else if (k == "reverb" && (w.size() == 2 || w.size() == 3)) {
      if (Num(w[1], 0, 1, &t.reverb, "reverb") && w.size() == 3) Num(w[2], 0.2, 8, &t.roomSeconds, "room seconds");
    } else if (k == "part") PartLine(w);
    else if (k == "notes") NotesLine(w);
    else why_ = "unknown line \"" + k + "\" in music (tempo, beats, seconds, loop, reverb, part, notes)";
  }

  // Opens a new part and resets the cursor to beat 0 and the note length to one beat. A word
  // without '=' gets an empty value, so a bare "gain" fails as not a number.
  void PartLine(const std::vector<std::string>& w) {
    if (w.size() < 3) {
      why_ = "part takes a name and an instrument";
      return;
    }
    if (!KnownInstrument(w[2])) {
      why_ = "unknown instrument \"" + w[2] + "\"";
      return;
    }
    Part p;
    p.name = w[1];
    p.instrument = w[2];
    for (size_t i = 3; i < w.size() && why_.empty(); ++i) {
      const size_t eq = w[i].find('=');
      const std::string key = w[i].substr(0, eq), v = eq == std::string::npos ? "" : w[i].substr(eq + 1);
      if (key == "gain") Num(v, 0, 10, &p.gain, "gain");
      else if (key == "gate") Num(v, 0.05, 1, &p.gate, "gate");
      else if (key == "attack") Num(v, 0, 10, &p.attack, "attack");
      else if (key == "release") Num(v, 0, 10, &p.release, "release");
      else if (key == "decay") Num(v, 0, 100, &p.decay, "decay");
      else if (key == "send") Num(v, 0, 1, &p.send, "send");
      else if (key == "pan") {
        Num(v, -1, 1, &p.pan, "pan");
        p.panGiven = true;
      } else why_ = "unknown part key \"" + key + "\"";
    }
    if (!why_.empty()) return;
    out_.tracks.back().parts.push_back(p);
    cursor_ = 0;
    length_ = 1;
  }

  // One pitch or drum of a note token.
  bool Pitch(const Part& p, const std::string& s, double* out) {
    // For drums, the stored pitch is the drum code 1..8, not a frequency.
    if (p.instrument == "drums") {
      if (s.size() != 1 || !DrumCode(s[0])) {
        why_ = "bad drum \"" + s + "\" (k s h o t m p c)";
        return false;
      }
      *out = DrumCode(s[0]);
      return true;
    }
    if (!NoteHertz(s, out)) {
      why_ = "bad note \"" + s + "\"";
      return false;
    }
    return true;
  }

  // Splits s on '+': "C4+E4+G4" gives three frequencies, "C4++E4" fails on the empty piece, and an
  // empty s fails the count check.
  bool Pitches(const Part& p, const std::string& s, std::vector<double>* out) {
    std::istringstream in(s);
    std::string one;
    while (std::getline(in, one, '+')) {
      double hz = 0;
      if (!Pitch(p, one, &hz)) return false;
      out->push_back(hz);
    }
    if (out->empty() || out->size() > 8) {
      why_ = "a chord has 1 to 8 notes: \"" + s + "\"";
      return false;
    }
    return true;
  }

  bool AddNote(Part& p, double beat, double beats, std::vector<double> pitches) {
    if (p.notes.size() >= size_t(kMaxNotesPerPart)) {
      why_ = "too many notes in part " + p.name;
      return false;
    }
    if (beat + beats > kMaxBeats) {
      why_ = "notes run past beat " + std::to_string(int(kMaxBeats));
      return false;
    }
    p.notes.push_back({beat, beats, std::move(pitches), line_});
    return true;
  }

  // A token is @beat, an arpeggio, or a note, chord or r with an optional :length. The length
  // carries over: from beat 0, "C4:2 D4 E4" puts C4 at 0, D4 at 2 and E4 at 4, each 2 beats long.
  bool Token(Part& p, const std::string& tok) {
    if (tok[0] == '@') return Num(tok.substr(1), 0, kMaxBeats, &cursor_, "position");
    if (tok[0] == '~') {  // ~C4+E4+G4:total:step, an arpeggio
      const size_t c1 = tok.find(':'), c2 = c1 == std::string::npos ? c1 : tok.find(':', c1 + 1);
      if (c2 == std::string::npos) {
        why_ = "an arpeggio is ~notes:beats:step";
        return false;
      }
      std::vector<double> chord;
      double total = 0, step = 0;
      if (!Pitches(p, tok.substr(1, c1 - 1), &chord) || !Num(tok.substr(c1 + 1, c2 - c1 - 1), 0.01, 256, &total, "beats") ||
          !Num(tok.substr(c2 + 1), 0.01, 16, &step, "step"))
        return false;
      // The small addition keeps rounding from dropping a step: 0.3/0.1 is 2.9999999999999996 and
      // still gives 3. ~C4+E4+G4:1:0.25 places C4, E4, G4 and C4 0.25 apart, and the total then
      // becomes the default length.
      const int count = int(std::floor(total / step + 1e-9));
      for (int i = 0; i < count; ++i)
        if (!AddNote(p, cursor_ + i * step, step, {chord[size_t(i) % chord.size()]})) return false;
      cursor_ += total;
      length_ = total;
      return true;
    }
    const size_t colon = tok.find(':');
    if (colon != std::string::npos && !Num(tok.substr(colon + 1), 0.01, 256, &length_, "note length")) return false;
    const std::string body = tok.substr(0, colon);
    // "r" is a rest: it moves the cursor and adds no note.
    if (body != "r") {
      std::vector<double> pitches;
      if (!Pitches(p, body, &pitches) || !AddNote(p, cursor_, length_, std::move(pitches))) return false;
    }
    cursor_ += length_;
    return true;
  }

  // w is a copy because a trailing "*n" is removed first; n is truncated, so "*2.5" plays twice.
  // With length 1, "@8 C4 D4 *2" places notes at 8, 9, 10 and 11.
  void NotesLine(std::vector<std::string> w) {
    Track& t = out_.tracks.back();
    if (t.parts.empty()) {
      why_ = "notes before any part";
      return;
    }
    Part& p = t.parts.back();
    double repeat = 1;
    if (w.size() > 1 && w.back()[0] == '*') {
      if (!Num(w.back().substr(1), 1, kMaxRepeat, &repeat, "repeat count")) return;
      w.pop_back();
    }
    // A position (@) places the line once; the repeats follow on.
    for (int r = 0; r < int(repeat); ++r)
      for (size_t i = 1; i < w.size(); ++i)
        if ((r == 0 || w[i][0] != '@') && !Token(p, w[i])) return;
  }

  // With beats 16, seconds 8 and no tempo line, the tempo becomes 120. tempoSet_ is cleared for
  // the next track. A note starting at the end beat or later (within 1e-6) is rejected, but one
  // that starts earlier may still run past the end.
  void CheckTrack() {
    Track& t = out_.tracks.back();
    // Beats in an exact time: the tempo follows from them.
    if (!tempoSet_ && t.beats > 0 && t.seconds > 0) t.tempo = t.beats * 60 / t.seconds;
    tempoSet_ = false;
    if (t.beats <= 0 && t.seconds <= 0) {
      line_ = trackLine_;
      why_ = "music " + t.name + " has no length (beats or seconds)";
    } else if (t.Seconds() > kMaxSeconds) {
      line_ = trackLine_;
      why_ = "music " + t.name + " is longer than " + std::to_string(int(kMaxSeconds)) + " seconds";
    } else {
      // A note that starts after the end is a miscounted line.
      const double end = t.Seconds() * t.tempo / 60;
      for (const Part& p : t.parts)
        for (const Note& n : p.notes)
          if (n.beat > end - 1e-6) {
            line_ = n.line;
            std::ostringstream m;
            m << "a note of part " << p.name << " starts at beat " << n.beat << ", past the end (" << end << ")";
            why_ = m.str();
            return;
          }
    }
  }

  std::string file_;
  Source& out_;
  BlockKind block_ = kNone;
  int line_ = 0, trackLine_ = 0;
  std::string why_;
  // cursor_ is the beat where the current part's next note starts, and length_ is the length used
  // by notes that give none.
  double cursor_ = 0, length_ = 1;
  bool tempoSet_ = false;
};

}  // namespace

// Reads a letter A..G, an optional # or b, and one octave digit 0..8. midi = 12 * (octave + 1) +
// semitone, so A4 is 69 (440 Hz), C4 is 60 (about 261.63 Hz), and Cb4 is 59, the same as B3.
bool NoteHertz(const std::string& name, double* hertz) {
  static const int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return false;
  int semi = kSemis[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') ++semi, ++i;
  else if (name[i] == 'b') --semi, ++i;
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') return false;
  const int midi = 12 * (name[i] - '0' + 1) + semi;
  *hertz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  return true;
}

// out is reset so nothing from an earlier read remains. A trailing '\r' is dropped so CRLF files
// read the same. On a fault, out keeps whatever was parsed before it.
bool ReadSource(const std::string& text, const std::string& file, Source* out, std::string* fault) {
  *out = Source{};
  Reader reader(file, out);
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!reader.Line(line, ++n, fault)) return false;
  }
  return reader.Finish(fault);
}

bool ReadSourceFile(const std::string& path, Source* out, std::string* fault) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *fault = path + ": cannot read the file";
    return false;
  }
  std::stringstream s;
  s << in.rdbuf();
  return ReadSource(s.str(), path, out, fault);
}

}  // namespace synth
