// Rendering: oscillators, envelopes and filters, the instruments and drums of
// the music, loops that join their start, and the level bands.
#include "synth/synth.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace synth {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A small deterministic noise source (xorshift), -1..1.
struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed * 2654435761u + 0x9E3779B9u) {
    if (s == 0) s = 1;
  }
  float Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(int32_t(s)) / 2147483648.0f;
  }
};

// A two-pole filter (the usual low- and high-pass biquads).
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  void Set(bool high, double hz, double q = 0.707) {
    hz = std::clamp(hz, 10.0, kRate * 0.45);
    const double w = kTwoPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    if (high) {
      b0 = (1 + c) / 2 / a0;
      b1 = -(1 + c) / a0;
    } else {
      b0 = (1 - c) / 2 / a0;
      b1 = (1 - c) / a0;
    }
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
  }
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The correction that takes the step out of a hard edge (poly-BLEP).
double Blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// One oscillator with its phase in 0..1.
struct Osc {
  Wave wave = Wave::kSine;
  double duty = 0.5;
  double phase = 0;
  double held = 0;
  Noise noise{1};
  double Next(double hz) {
    const double dt = std::min(hz / kRate, 0.5);
    double v = 0;
    switch (wave) {
      case Wave::kSine: v = std::sin(kTwoPi * phase); break;
      case Wave::kSquare: {
        v = phase < duty ? 1 : -1;
        v += Blep(phase, dt);
        double p2 = phase - duty;
        if (p2 < 0) p2 += 1;
        v -= Blep(p2, dt);
        break;
      }
      case Wave::kTriangle: v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; break;
      case Wave::kSaw: v = 2 * phase - 1 - Blep(phase, dt); break;
      case Wave::kNoise: v = noise.Next(); break;
      case Wave::kHeldNoise: v = held; break;
    }
    phase += dt;
    if (phase >= 1) {
      phase -= 1;
      if (wave == Wave::kHeldNoise) held = noise.Next();
    }
    return v;
  }
};

// Adds one sample; a looping buffer takes what runs past its end at its start.
// With a right channel, out is the left one. With a send, that share of the
// sample also goes to the room's input (one channel: the room is fed mono).
struct Sink {
  std::vector<float>& out;
  bool wrap;
  std::vector<float>* right = nullptr;
  std::vector<float>* send = nullptr;
  double sendGain = 0;
  void Put(std::vector<float>& b, size_t i, double v) const {
    if (i < b.size()) b[i] += float(v);
    else if (wrap && !b.empty()) b[i % b.size()] += float(v);
  }
  void Add(size_t i, double v) { Put(out, i, v); }
  void Add(size_t i, double left, double right_) {
    Put(out, i, left);
    if (right) Put(*right, i, right_);
    if (send && sendGain > 0) Put(*send, i, 0.5 * (left + right_) * sendGain);
  }
};

// Equal-power gains of a place in the field (-1 left .. 1 right), both 1 in
// the middle so that a centred voice sounds as it did in mono.
void PanGains(double pan, double* left, double* right) {
  const double a = (std::clamp(pan, -1.0, 1.0) + 1) * kTwoPi / 8;
  *left = std::cos(a) * std::sqrt(2.0);
  *right = std::sin(a) * std::sqrt(2.0);
}

// ---- effects ----

void RenderLayer(const Layer& l, double total, Sink sink) {
  const double len = l.len > 0 ? l.len : total - l.at;
  if (len <= 0) return;
  const size_t start = size_t(std::lround(l.at * kRate));
  const size_t count = size_t(std::lround(len * kRate));
  Osc osc;
  osc.wave = l.wave;
  osc.duty = l.duty;
  osc.noise = Noise(l.seed);
  osc.held = osc.noise.Next();
  Biquad low, high;
  if (l.high > 0) high.Set(true, l.high);
  const double decayStep = l.decay > 0 ? std::exp(-1.0 / (l.decay * kRate)) : 1;
  double decay = 1;
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / kRate, u = double(i) / double(count);
    double hz;
    if (!l.notes.empty()) hz = l.notes[std::min(size_t(t / l.step), l.notes.size() - 1)];
    else if (l.expSweep) hz = l.freqFrom * std::pow(l.freqTo / l.freqFrom, u);
    else hz = l.freqFrom + (l.freqTo - l.freqFrom) * u;
    if (l.vibDepth > 0) hz *= std::pow(2.0, l.vibDepth * std::sin(kTwoPi * l.vibRate * t) / 12);
    double v = osc.Next(hz);
    if (l.lowFrom > 0) {
      if ((i & 15) == 0) low.Set(false, l.lowFrom * std::pow(l.lowTo / l.lowFrom, u));
      v = low.Run(v);
    }
    if (l.high > 0) v = high.Run(v);
    double env = l.attack > 0 && t < l.attack ? t / l.attack : 1;
    if (t >= l.attack) decay *= decayStep;
    env *= decay;
    const double left = len - t;
    if (l.release > 0 && left < l.release) env *= std::max(0.0, left / l.release);
    if (l.tremDepth > 0) env *= 1 - l.tremDepth * (0.5 + 0.5 * std::sin(kTwoPi * l.tremRate * t));
    sink.Add(start + i, v * env * l.gain);
  }
}

// ---- instruments ----

struct Instrument {
  Wave wave = Wave::kSquare;
  double duty = 0.5;
  int oscs = 1;
  double detuneCents = 0;
  double attack = 0.005, decay = 0, sustain = 1, release = 0.05;
  double lowpass = 0;                   // hertz, 0 none
  double fmRatio = 0, fmIndex = 0, fmDecay = 0;
  double harmonic2 = 0, harmonic3 = 0;  // organ drawbars
  double vibRate = 0, vibDepth = 0;
  double gain = 1;
  double pan = 0;     // its own place in the field
  double spread = 0;  // detuned copies fanned out this far either side
  double send = 0.35; // share sent to the room
};

Instrument Preset(const std::string& name) {
  // The leads are open to 8-10 kHz so the tune has an edge; the pads and
  // strings fan their detuned voices wide and send the most to the room, the
  // bass little, so the low end stays dry and in the middle.
  Instrument i;
  if (name == "square") {
    i.decay = 0.4, i.sustain = 0.6, i.release = 0.06, i.lowpass = 9000, i.gain = 0.6, i.pan = 0.3, i.send = 0.3;
  } else if (name == "pulse") {
    i.duty = 0.25, i.decay = 0.3, i.sustain = 0.5, i.release = 0.05, i.lowpass = 8000, i.gain = 0.55, i.pan = -0.4,
    i.send = 0.3;
  } else if (name == "triangle") {
    i.wave = Wave::kTriangle, i.release = 0.05, i.pan = 0.4, i.send = 0.3;
  } else if (name == "saw") {
    i.wave = Wave::kSaw, i.attack = 0.01, i.decay = 0.5, i.sustain = 0.5, i.release = 0.1, i.lowpass = 4000,
    i.gain = 0.55, i.pan = -0.35, i.send = 0.35;
  } else if (name == "sine") {
    i.wave = Wave::kSine, i.attack = 0.01, i.release = 0.1, i.send = 0.3;
  } else if (name == "pad") {
    i.wave = Wave::kSaw, i.oscs = 3, i.detuneCents = 9, i.attack = 0.4, i.release = 0.8, i.lowpass = 2400,
    i.gain = 0.3, i.spread = 0.9, i.send = 0.6;
  } else if (name == "strings") {
    i.wave = Wave::kSaw, i.oscs = 2, i.detuneCents = 6, i.attack = 0.15, i.sustain = 0.9, i.decay = 1,
    i.release = 0.4, i.lowpass = 4500, i.vibRate = 5, i.vibDepth = 0.08, i.gain = 0.35, i.spread = 0.8, i.send = 0.55;
  } else if (name == "bell") {
    i.wave = Wave::kSine, i.attack = 0.002, i.decay = 0.9, i.sustain = 0, i.release = 0.3, i.fmRatio = 3.5,
    i.fmIndex = 2.5, i.fmDecay = 0.4, i.gain = 0.7, i.pan = 0.5, i.send = 0.7;
  } else if (name == "pluck") {
    i.wave = Wave::kSaw, i.attack = 0.002, i.decay = 0.18, i.sustain = 0, i.release = 0.05, i.lowpass = 5000,
    i.gain = 0.6, i.pan = -0.45, i.send = 0.5;
  } else if (name == "bass") {
    // Kept under the melody: a fuller tone than a pure low note, at a level
    // that leaves the mid band in front.
    i.wave = Wave::kSquare, i.attack = 0.004, i.decay = 0.3, i.sustain = 0.7, i.release = 0.05, i.lowpass = 1100,
    i.gain = 0.38, i.send = 0.05;
  } else if (name == "organ") {
    i.wave = Wave::kSine, i.attack = 0.01, i.release = 0.08, i.harmonic2 = 0.5, i.harmonic3 = 0.3, i.gain = 0.5,
    i.pan = -0.4, i.send = 0.4;
  }
  return i;
}

void RenderNote(const Instrument& ins, double hz, double hold, size_t start, Sink sink) {
  const size_t count = size_t(std::lround((hold + ins.release) * kRate));
  Osc osc[3];
  double left[3], right[3];
  for (int k = 0; k < ins.oscs; ++k) {
    osc[k].wave = ins.wave;
    osc[k].duty = ins.duty;
    osc[k].phase = k * 0.31;  // detuned copies start apart
    const double fan = ins.oscs > 1 ? ins.spread * (2.0 * k / (ins.oscs - 1) - 1) : 0;
    PanGains(ins.pan + fan, &left[k], &right[k]);
  }
  Biquad lowL, lowR;
  if (ins.lowpass > 0) lowL.Set(false, std::max(ins.lowpass, hz * 1.5)), lowR = lowL;
  const double decayStep = ins.decay > 0 ? std::exp(-1.0 / (ins.decay * kRate)) : 1;
  const double fmStep = ins.fmDecay > 0 ? std::exp(-1.0 / (ins.fmDecay * kRate)) : 1;
  double decay = 1, fm = ins.fmIndex, modPhase = 0;
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / kRate;
    double f = hz;
    if (ins.vibDepth > 0 && t > 0.2) f *= std::pow(2.0, ins.vibDepth * std::sin(kTwoPi * ins.vibRate * t) / 12);
    double l = 0, r = 0;
    if (ins.fmRatio > 0) {
      const double v = std::sin(kTwoPi * osc[0].phase + fm * std::sin(kTwoPi * modPhase));
      modPhase += f * ins.fmRatio / kRate;
      modPhase -= std::floor(modPhase);
      osc[0].phase += f / kRate;
      osc[0].phase -= std::floor(osc[0].phase);
      fm *= fmStep;
      l = v * left[0], r = v * right[0];
    } else {
      for (int k = 0; k < ins.oscs; ++k) {
        const double cents = ins.oscs > 1 ? ins.detuneCents * (2.0 * k / (ins.oscs - 1) - 1) : 0;
        const double v = osc[k].Next(f * std::pow(2.0, cents / 1200));
        l += v * left[k], r += v * right[k];
      }
      l /= ins.oscs, r /= ins.oscs;
      if (ins.harmonic2 > 0 || ins.harmonic3 > 0) {
        const double p = osc[0].phase;
        const double h = ins.harmonic2 * std::sin(kTwoPi * 2 * p) + ins.harmonic3 * std::sin(kTwoPi * 3 * p);
        l += h * left[0], r += h * right[0];
      }
    }
    if (ins.lowpass > 0) l = lowL.Run(l), r = lowR.Run(r);
    double env = ins.attack > 0 && t < ins.attack ? t / ins.attack : 1;
    if (t >= ins.attack) decay *= decayStep;
    env *= ins.sustain + (1 - ins.sustain) * decay;
    if (t > hold) env *= std::max(0.0, 1 - (t - hold) / std::max(ins.release, 1e-4));
    sink.Add(start + i, l * env * ins.gain, r * env * ins.gain);
  }
}

// Drums: 1 kick, 2 snare, 3 closed hat, 4 open hat, 5 low tom, 6 mid tom,
// 7 clap, 8 crash. send < 0: each drum's own share to the room.
void RenderDrum(int code, uint32_t seed, double gain, double send, size_t start, Sink sink) {
  Noise noise(seed);
  struct Spec {
    double seconds, toneFrom, toneTo, toneDecay, toneGain, noiseDecay, noiseGain, low, high, pan, send;
  };
  // Placed as a kit is seen from the front; the kick's thump kept below the
  // tune and dry, its click carrying the beat; the snare, claps and toms
  // ring in the room, the hats open to the top.
  static const Spec kSpecs[] = {
      {0.35, 150, 45, 0.18, 0.6, 0.006, 0.6, 5000, 0, 0, 0.05},        // kick
      {0.25, 200, 170, 0.06, 0.5, 0.09, 0.85, 11000, 900, -0.1, 0.5},  // snare
      {0.08, 0, 0, 0, 0, 0.02, 0.62, 0, 6500, 0.5, 0.2},               // closed hat
      {0.35, 0, 0, 0, 0, 0.14, 0.55, 0, 5500, 0.5, 0.3},               // open hat
      {0.4, 120, 75, 0.18, 0.7, 0.01, 0.2, 2500, 0, -0.35, 0.4},       // low tom
      {0.35, 180, 120, 0.14, 0.7, 0.01, 0.2, 3000, 0, 0.35, 0.4},      // mid tom
      {0.25, 0, 0, 0, 0, 0.06, 0.9, 4000, 800, -0.15, 0.5},            // clap
      {1.2, 0, 0, 0, 0, 0.5, 0.45, 0, 4500, -0.4, 0.3},                // crash
  };
  const Spec& s = kSpecs[std::clamp(code, 1, 8) - 1];
  sink.sendGain = send >= 0 ? send : s.send;
  double toLeft = 1, toRight = 1;
  PanGains(s.pan, &toLeft, &toRight);
  Biquad low, high;
  if (s.low > 0) low.Set(false, s.low);
  if (s.high > 0) high.Set(true, s.high);
  const size_t count = size_t(s.seconds * kRate);
  double phase = 0;
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    if (s.toneGain > 0) {
      const double hz = s.toneTo + (s.toneFrom - s.toneTo) * std::exp(-t / 0.03);
      phase += hz / kRate;
      v += s.toneGain * std::sin(kTwoPi * phase) * std::exp(-t / s.toneDecay);
    }
    double n = noise.Next();
    if (code == 7) n *= (t < 0.01 || (t > 0.015 && t < 0.025) || t > 0.03) ? 1 : 0.2;  // a few hands
    if (s.low > 0) n = low.Run(n);
    if (s.high > 0) n = high.Run(n);
    v += s.noiseGain * n * std::exp(-t / s.noiseDecay);
    const double attack = std::min(1.0, t / 0.001), tail = std::min(1.0, (s.seconds - t) / 0.02);
    const double out = v * attack * tail * gain;
    sink.Add(start + i, out * toLeft, out * toRight);
  }
}

// A looping effect's end is blended into its start: its last sample leads
// into the first as the rendering went on.
void FoldLoop(std::vector<float>* s, size_t length) {
  const size_t fade = s->size() - length;
  for (size_t i = 0; i < fade; ++i) {
    const double w = double(i) / double(fade);
    (*s)[i] = float((*s)[i] * w + (*s)[length + i] * (1 - w));
  }
  s->resize(length);
}

// A sound that ends with its file fades out over its last 10 ms.
void FadeEnd(std::vector<float>* s) {
  const size_t fade = std::min(s->size(), size_t(kRate / 100));
  for (size_t i = 0; i < fade; ++i) (*s)[s->size() - 1 - i] *= float(double(i) / double(fade));
}

}  // namespace

std::vector<float> RenderEffect(const Effect& e) {
  const size_t length = size_t(std::lround(e.seconds * kRate));
  const size_t fold = e.loop ? std::max<size_t>(1, std::min<size_t>(kRate / 10, length / 4)) : 0;
  std::vector<float> out(length + fold, 0.0f);
  const double total = double(out.size()) / kRate;
  for (const Layer& l : e.layers) RenderLayer(l, total, Sink{out, false});
  if (e.loop) FoldLoop(&out, length);
  else FadeEnd(&out);
  return out;
}

double SectionGainDb(int section, int sections) {
  constexpr double kSoftDb = -3, kLoudDb = 2.5;
  if (sections < 2) return 0;
  return kSoftDb + (kLoudDb - kSoftDb) * double(std::clamp(section, 0, sections - 1)) / double(sections - 1);
}

namespace {

// The sections' gains over the track, each section's reached by the end of
// a half-beat ramp that ends on its first beat; a loop's last ramp leads
// into its first section's gain at the seam, so the join stays smooth.
void ShapeSections(const Track& t, std::vector<float>* channel) {
  const double beat = 60.0 / t.tempo;
  const size_t n = channel->size(), section = size_t(std::lround(16 * beat * kRate));
  if (n == 0 || section == 0) return;
  const int sections = int((n + section - 1) / section);
  if (sections < 2) return;
  const size_t ramp = std::max<size_t>(1, size_t(std::lround(0.5 * beat * kRate)));
  auto gain = [&](int s) { return std::pow(10.0, SectionGainDb(s, sections) / 20); };
  for (size_t i = 0; i < n; ++i) {
    const int s = int(i / section);
    double g = gain(s);
    const size_t next = std::min(n, size_t(s + 1) * section);
    const bool last = s + 1 == sections;
    if (next - i <= ramp && (!last || t.loop)) {
      const double to = last ? gain(0) : gain(s + 1);
      const double u = 1 - double(next - i) / double(ramp);
      g += (to - g) * u;
    }
    (*channel)[i] = float((*channel)[i] * g);
  }
}

// ---- the room ----

// A small room of our own: the send, high-passed so the low end stays dry,
// through a short pre-delay and two diffusing all-passes into eight delay
// lines that feed back through an orthogonal (Hadamard) mix, each line
// losing its share of the level for the tail's time and its top through a
// one-pole low-pass, as walls soak up the highs. The two channels read
// different lines with different signs, so the room is as wide as it is
// deep and sits in the middle. Plain doubles in a fixed order: the same send
// always gives the same room.
class Room {
 public:
  explicit Room(double seconds) {
    // Mutually prime lengths from 23 to 66 ms: a small hall's first
    // reflections without a common period to ring at.
    static const int kLengths[kLines] = {1031, 1327, 1523, 1811, 2053, 2333, 2617, 2903};
    for (int k = 0; k < kLines; ++k) {
      line_[k].assign(size_t(kLengths[k]), 0.0);
      // -60 dB over the tail's seconds, for this line's trip round the loop.
      feedback_[k] = std::pow(10.0, -3.0 * kLengths[k] / (seconds * kRate));
    }
    pre_.assign(size_t(kRate / 66), 0.0);  // 15 ms before the first reflection
    diffuse_[0].assign(142, 0.0);
    diffuse_[1].assign(379, 0.0);
    highIn_.Set(true, 220);
    damp_ = std::exp(-kTwoPi * 5500.0 / kRate);
  }

  void Run(double in, double* left, double* right) {
    double x = highIn_.Run(in);
    const double early = pre_[preAt_];
    pre_[preAt_] = x;
    preAt_ = (preAt_ + 1) % pre_.size();
    x = early;
    for (int d = 0; d < 2; ++d) {
      std::vector<double>& b = diffuse_[d];
      const double held = b[diffuseAt_[d]], v = x + 0.6 * held;
      b[diffuseAt_[d]] = v;
      diffuseAt_[d] = (diffuseAt_[d] + 1) % b.size();
      x = held - 0.6 * v;
    }
    double y[kLines];
    for (int k = 0; k < kLines; ++k) {
      const double tap = line_[k][at_[k]];
      low_[k] = tap * (1 - damp_) + low_[k] * damp_;
      y[k] = low_[k] * feedback_[k];
    }
    *left = y[0] - y[2] + y[4] - y[6] + 0.5 * (y[1] + y[5]);
    *right = y[1] - y[3] + y[5] - y[7] + 0.5 * (y[0] + y[4]);
    // The 8-point Hadamard mix (scaled to keep the energy): every line feeds
    // every other, so the echoes thicken into a tail.
    for (int len = 1; len < kLines; len *= 2)
      for (int i = 0; i < kLines; i += 2 * len)
        for (int j = i; j < i + len; ++j) {
          const double a = y[j], b = y[j + len];
          y[j] = a + b, y[j + len] = a - b;
        }
    for (int k = 0; k < kLines; ++k) {
      line_[k][at_[k]] = y[k] * kScale + (k % 2 ? -x : x);
      at_[k] = (at_[k] + 1) % line_[k].size();
    }
  }

 private:
  static constexpr int kLines = 8;
  static constexpr double kScale = 0.35355339059327373;  // 1 / sqrt(8)
  std::vector<double> line_[kLines];
  size_t at_[kLines] = {};
  double feedback_[kLines] = {}, low_[kLines] = {};
  std::vector<double> pre_, diffuse_[2];
  size_t preAt_ = 0, diffuseAt_[2] = {};
  Biquad highIn_;
  double damp_ = 0;
};

// Adds the room's sound of the send to the channels at the wet level. A
// loop's room is heard as it is when the loop plays on: the send runs
// through the room once to fill it, then again for the sound, so the tail
// of the end rings on over the start. A track played once keeps its length:
// the room's tail, cut there, fades out over the last 0.3 s instead of
// stopping, while the dry sound is left as it was.
void AddRoom(const std::vector<float>& send, double wet, double seconds, bool loop, std::vector<float>* left,
             std::vector<float>* right) {
  Room room(seconds);
  double l = 0, r = 0;
  if (loop)
    for (float v : send) room.Run(v, &l, &r);
  const size_t n = send.size(), fade = loop ? 0 : std::min(n, size_t(0.3 * kRate));
  for (size_t i = 0; i < n; ++i) {
    room.Run(send[i], &l, &r);
    const double gain = n - i <= fade ? wet * double(n - i) / double(fade) : wet;
    (*left)[i] += float(l * gain);
    (*right)[i] += float(r * gain);
  }
}

// The master's balance: a mix whose channels differ by up to 2 dB is
// brought to the middle, half the trim on each side. A wider lean is left
// for its parts' places to mend (the measures show it).
void Balance(std::vector<float>* left, std::vector<float>* right) {
  double l = 0, r = 0;
  for (float v : *left) l += double(v) * v;
  for (float v : *right) r += double(v) * v;
  if (l <= 0 || r <= 0) return;
  const double db = std::clamp(10 * std::log10(r / l), -2.0, 2.0);
  const double toLeft = std::pow(10.0, db / 40), toRight = 1 / toLeft;
  for (float& v : *left) v = float(v * toLeft);
  for (float& v : *right) v = float(v * toRight);
}

// A part that plays low (its notes' middle below E3) stands in the middle,
// whatever its instrument's place: a bass off to one side pulls the whole
// mix over.
bool LowPart(const Part& p) {
  if (p.instrument == "drums") return false;
  std::vector<double> pitches;
  for (const Note& n : p.notes)
    for (double hz : n.pitches) pitches.push_back(hz);
  if (pitches.empty()) return false;
  std::nth_element(pitches.begin(), pitches.begin() + long(pitches.size() / 2), pitches.end());
  return pitches[pitches.size() / 2] < 165;
}

}  // namespace

std::vector<std::vector<float>> RenderTrackStereo(const Track& t) {
  const size_t length = size_t(std::lround(t.Seconds() * kRate));
  std::vector<std::vector<float>> out(2, std::vector<float>(length, 0.0f));
  std::vector<float> send(t.reverb > 0 ? length : 0, 0.0f);
  const double beat = 60.0 / t.tempo;
  uint32_t hits = 0;
  std::vector<std::string> placed;  // the instruments given a place so far
  for (const Part& p : t.parts) {
    Instrument ins = Preset(p.instrument);
    if (p.attack >= 0) ins.attack = p.attack;
    if (p.release >= 0) ins.release = p.release;
    if (p.decay >= 0) ins.decay = p.decay;
    ins.gain *= p.gain;
    const long before = std::count(placed.begin(), placed.end(), p.instrument);
    placed.push_back(p.instrument);
    if (p.panGiven) ins.pan = p.pan;
    else if (LowPart(p)) ins.pan = 0;
    else if (before % 2 == 1) ins.pan = -ins.pan;
    Sink sink{out[0], t.loop, &out[1], send.empty() ? nullptr : &send, p.send >= 0 ? p.send : ins.send};
    for (const Note& n : p.notes) {
      const size_t start = size_t(std::lround(n.beat * beat * kRate));
      if (start >= length && !t.loop) continue;
      for (double pitch : n.pitches) {
        if (p.instrument == "drums") RenderDrum(int(pitch), ++hits, p.gain, p.send, start, sink);
        else RenderNote(ins, pitch, n.beats * beat * p.gate, start, sink);
      }
    }
  }
  if (!send.empty()) AddRoom(send, t.reverb, t.roomSeconds, t.loop, &out[0], &out[1]);
  Balance(&out[0], &out[1]);
  for (std::vector<float>& channel : out) {
    ShapeSections(t, &channel);
    if (!t.loop) FadeEnd(&channel);
  }
  return out;
}

std::vector<float> RenderTrack(const Track& t) {
  std::vector<std::vector<float>> stereo = RenderTrackStereo(t);
  std::vector<float> mid(stereo[0].size());
  for (size_t i = 0; i < mid.size(); ++i) mid[i] = 0.5f * (stereo[0][i] + stereo[1][i]);
  return mid;
}

// ---- levels ----

double PeakDb(const std::vector<float>& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak > 0 ? 20 * std::log10(double(peak)) : -200;
}

double RmsDb(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  const double rms = s.empty() ? 0 : std::sqrt(sum / double(s.size()));
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

double WindowLoudnessDb(const std::vector<float>& s, int rate) {
  const size_t window = size_t(rate / 20);
  if (s.size() <= window) return RmsDb(s);
  double sum = 0, best = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    sum += double(s[i]) * s[i];
    if (i >= window) sum -= double(s[i - window]) * s[i - window];
    if (i + 1 >= window) best = std::max(best, sum);
  }
  const double rms = std::sqrt(std::max(best, 0.0) / double(window));
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

void Normalise(std::vector<float>* s, bool music) {
  std::vector<std::vector<float>> one(1);
  one[0].swap(*s);
  Normalise(&one, music);
  s->swap(one[0]);
}

void Normalise(std::vector<std::vector<float>>* channels, bool music) {
  if (channels->empty()) return;
  double loud = -200;
  if (music) {
    loud = IntegratedLoudness(*channels);
  } else {
    for (const std::vector<float>& c : *channels) loud = std::max(loud, WindowLoudnessDb(c, kRate));
  }
  if (loud <= -150) return;
  const double target = music ? kMusicLoudLufs : kEffectLoudDb;
  const double gain = std::pow(10.0, (target - loud) / 20);
  const double knee = 0.6, room = kPeakCeiling - knee;
  for (std::vector<float>& c : *channels)
    for (float& v : c) {
      double x = v * gain;
      const double a = std::fabs(x);
      if (a > knee) x = std::copysign(knee + room * std::tanh((a - knee) / room), x);
      v = float(x);
    }
}

// ---- measures ----

namespace {

// In-place radix-2 transform of re/im of length n, a power of two; twiddle
// holds exp(-2 pi i k / n) for k below n / 2.
void Fft(double* re, double* im, size_t n, const std::complex<double>* twiddle) {
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(re[i], re[j]), std::swap(im[i], im[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2, stride = n / len;
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < half; ++k) {
        const double c = twiddle[k * stride].real(), s = twiddle[k * stride].imag();
        const size_t a = i + k, b = a + half;
        const double tr = re[b] * c - im[b] * s, ti = re[b] * s + im[b] * c;
        re[b] = re[a] - tr, im[b] = im[a] - ti;
        re[a] += tr, im[a] += ti;
      }
  }
}

// A biquad of the loudness weighting, its coefficients worked out for the
// render rate from the weighting's analogue shape (a shelf of +4 dB above
// about 1.7 kHz, then a high-pass at 38 Hz), so that they agree with the
// published 48 kHz coefficients at that rate.
struct Weighting {
  Biquad shelf, highPass;
  explicit Weighting(double rate) {
    {
      const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
      const double k = std::tan(kTwoPi / 2 * f0 / rate), vh = std::pow(10.0, gainDb / 20);
      const double vb = std::pow(vh, 0.4996667741545416), a0 = 1 + k / q + k * k;
      shelf.b0 = (vh + vb * k / q + k * k) / a0;
      shelf.b1 = 2 * (k * k - vh) / a0;
      shelf.b2 = (vh - vb * k / q + k * k) / a0;
      shelf.a1 = 2 * (k * k - 1) / a0;
      shelf.a2 = (1 - k / q + k * k) / a0;
    }
    {
      const double f0 = 38.13547087602444, q = 0.5003270373238773;
      const double k = std::tan(kTwoPi / 2 * f0 / rate), a0 = 1 + k / q + k * k;
      highPass.b0 = 1, highPass.b1 = -2, highPass.b2 = 1;
      highPass.a1 = 2 * (k * k - 1) / a0;
      highPass.a2 = (1 - k / q + k * k) / a0;
    }
  }
  double Run(double x) { return highPass.Run(shelf.Run(x)); }
};

}  // namespace

double BandOverWholeDb(const std::vector<std::vector<float>>& channels, double lowHz, double highHz) {
  // Hann-windowed frames half overlapping; the band's bins summed against
  // all bins. The window's side lobes fall so fast that a loud neighbour
  // a few hundred hertz away adds nothing to the band.
  constexpr size_t kFrame = 8192;
  std::vector<double> window(kFrame);
  for (size_t i = 0; i < kFrame; ++i) window[i] = 0.5 - 0.5 * std::cos(kTwoPi * double(i) / double(kFrame));
  std::vector<std::complex<double>> twiddle(kFrame / 2);
  for (size_t k = 0; k < kFrame / 2; ++k) twiddle[k] = std::polar(1.0, -kTwoPi * double(k) / double(kFrame));
  double band = 0, whole = 0;
  std::vector<double> re(kFrame), im(kFrame);
  for (const std::vector<float>& c : channels) {
    for (size_t at = 0; at < c.size(); at += kFrame / 2) {
      for (size_t i = 0; i < kFrame; ++i) {
        re[i] = at + i < c.size() ? double(c[at + i]) * window[i] : 0;
        im[i] = 0;
      }
      Fft(re.data(), im.data(), kFrame, twiddle.data());
      for (size_t k = 1; k < kFrame / 2; ++k) {
        const double hz = double(k) * kRate / double(kFrame), p = re[k] * re[k] + im[k] * im[k];
        whole += p;
        if (hz >= lowHz && hz < highHz) band += p;
      }
    }
  }
  return band > 0 && whole > 0 ? 10 * std::log10(band / whole) : -200;
}

double IntegratedLoudness(const std::vector<std::vector<float>>& channels) {
  if (channels.empty() || channels[0].empty()) return -200;
  const size_t n = channels[0].size();
  // The weighted square of each channel, summed over the channels (left and
  // right count alike).
  std::vector<double> power(n, 0.0);
  for (const std::vector<float>& c : channels) {
    Weighting w(kRate);
    for (size_t i = 0; i < n && i < c.size(); ++i) {
      const double y = w.Run(c[i]);
      power[i] += y * y;
    }
  }
  // Blocks of 400 ms every 100 ms; an absolute gate at -70, then a relative
  // one 10 LU under the mean of the blocks that passed the first. A block
  // counts in the final mean only when it passes both: a relative gate under
  // -70 would let back in what the absolute one kept out.
  const size_t block = size_t(kRate * 4 / 10), hop = size_t(kRate / 10);
  std::vector<double> blocks;
  if (n < block) {
    double sum = 0;
    for (double p : power) sum += p;
    blocks.push_back(sum / double(n));
  }
  for (size_t at = 0; at + block <= n; at += hop) {
    double sum = 0;
    for (size_t i = at; i < at + block; ++i) sum += power[i];
    blocks.push_back(sum / double(block));
  }
  auto lufs = [](double meanSquare) { return meanSquare > 0 ? -0.691 + 10 * std::log10(meanSquare) : -200; };
  auto gatedMean = [&](double gate) {
    double sum = 0;
    size_t count = 0;
    for (double b : blocks)
      if (lufs(b) > gate) sum += b, ++count;
    return count ? sum / double(count) : 0.0;
  };
  const double first = gatedMean(-70);
  if (first <= 0) return -200;
  return lufs(gatedMean(std::max(-70.0, lufs(first) - 10)));
}

MixFigures MeasureMix(const std::vector<std::vector<float>>& channels, double sectionSeconds) {
  MixFigures m;
  if (channels.empty() || channels[0].empty()) return m;
  const size_t n = channels[0].size();
  const bool stereo = channels.size() > 1;
  std::vector<float> mid(n), side(stereo ? n : 0);
  for (size_t i = 0; i < n; ++i) {
    mid[i] = stereo ? 0.5f * (channels[0][i] + channels[1][i]) : channels[0][i];
    if (stereo) side[i] = 0.5f * (channels[0][i] - channels[1][i]);
  }
  auto power = [&](size_t from, size_t to) {
    double sum = 0;
    for (const std::vector<float>& c : channels)
      for (size_t i = from; i < to; ++i) sum += double(c[i]) * c[i];
    return sum / double(channels.size() * std::max<size_t>(1, to - from));
  };
  auto db = [](double p) { return p > 0 ? 10 * std::log10(p) : -200; };
  m.rmsDb = db(power(0, n));
  auto channelDb = [&](const std::vector<float>& c) {
    double sum = 0;
    for (float v : c) sum += double(v) * v;
    return db(sum / double(n));
  };
  m.leftDb = channelDb(channels[0]);
  m.rightDb = stereo ? channelDb(channels[1]) : m.leftDb;
  m.topOverRmsDb = BandOverWholeDb(channels, 2000, 6000);
  m.loudnessLufs = IntegratedLoudness(channels);
  const size_t section = std::max<size_t>(1, size_t(sectionSeconds * kRate));
  for (size_t at = 0; at < n; at += section) m.sectionDb.push_back(db(power(at, std::min(n, at + section))));
  std::vector<double> shortTerm;
  for (size_t at = 0; at + size_t(3 * kRate) <= n; at += kRate) shortTerm.push_back(db(power(at, at + 3 * kRate)));
  if (shortTerm.size() > 1) {
    std::sort(shortTerm.begin(), shortTerm.end());
    auto at = [&](double q) { return shortTerm[size_t(q * double(shortTerm.size() - 1) + 0.5)]; };
    m.rangeDb = at(0.95) - at(0.10);
  }
  Biquad low, high, top;
  low.Set(false, 250);
  high.Set(true, 250);
  top.Set(false, 2000);
  double lowSum = 0, midSum = 0;
  for (float v : mid) {
    const double l = low.Run(v), b = top.Run(high.Run(v));
    lowSum += l * l, midSum += b * b;
  }
  m.lowOverMidDb = db(lowSum) - db(midSum);
  if (stereo) {
    double s2 = 0, m2 = 0;
    for (size_t i = 0; i < n; ++i) s2 += double(side[i]) * side[i], m2 += double(mid[i]) * mid[i];
    m.sideOverMidDb = db(s2) - db(m2);
  }
  return m;
}

std::vector<uint8_t> WavFile(const std::vector<float>& s, int rate) {
  std::vector<uint8_t> w;
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
  };
  auto le16 = [&](uint16_t v) {
    w.push_back(uint8_t(v));
    w.push_back(uint8_t(v >> 8));
  };
  const uint32_t bytes = uint32_t(s.size() * 2);
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  le32(36 + bytes);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le32(16);
  le16(1);  // PCM
  le16(1);  // mono
  le32(uint32_t(rate));
  le32(uint32_t(rate) * 2);
  le16(2);
  le16(16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  le32(bytes);
  for (float v : s) le16(uint16_t(int16_t(std::lround(std::clamp(double(v), -1.0, 1.0) * 32767))));
  return w;
}

}  // namespace synth
