// Rendering: oscillators, envelopes and filters, the instruments and drums of
// the music, loops that join their start, and the level bands.
#include "synth/synth.h"

#include <algorithm>
#include <cmath>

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
struct Sink {
  std::vector<float>& out;
  bool wrap;
  void Add(size_t i, double v) {
    if (i < out.size()) out[i] += float(v);
    else if (wrap && !out.empty()) out[i % out.size()] += float(v);
  }
};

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
};

Instrument Preset(const std::string& name) {
  Instrument i;
  if (name == "square") {
    i.decay = 0.4, i.sustain = 0.6, i.release = 0.06, i.lowpass = 6000, i.gain = 0.5;
  } else if (name == "pulse") {
    i.duty = 0.25, i.decay = 0.3, i.sustain = 0.5, i.release = 0.05, i.lowpass = 5000, i.gain = 0.45;
  } else if (name == "triangle") {
    i.wave = Wave::kTriangle, i.release = 0.05;
  } else if (name == "saw") {
    i.wave = Wave::kSaw, i.attack = 0.01, i.decay = 0.5, i.sustain = 0.5, i.release = 0.1, i.lowpass = 2500,
    i.gain = 0.5;
  } else if (name == "sine") {
    i.wave = Wave::kSine, i.attack = 0.01, i.release = 0.1;
  } else if (name == "pad") {
    i.wave = Wave::kSaw, i.oscs = 3, i.detuneCents = 9, i.attack = 0.4, i.release = 0.8, i.lowpass = 1400,
    i.gain = 0.35;
  } else if (name == "strings") {
    i.wave = Wave::kSaw, i.oscs = 2, i.detuneCents = 6, i.attack = 0.15, i.sustain = 0.9, i.decay = 1,
    i.release = 0.4, i.lowpass = 2600, i.vibRate = 5, i.vibDepth = 0.08, i.gain = 0.35;
  } else if (name == "bell") {
    i.wave = Wave::kSine, i.attack = 0.002, i.decay = 0.9, i.sustain = 0, i.release = 0.3, i.fmRatio = 3.5,
    i.fmIndex = 2.5, i.fmDecay = 0.4, i.gain = 0.7;
  } else if (name == "pluck") {
    i.wave = Wave::kSaw, i.attack = 0.002, i.decay = 0.18, i.sustain = 0, i.release = 0.05, i.lowpass = 3000,
    i.gain = 0.6;
  } else if (name == "bass") {
    i.wave = Wave::kSquare, i.attack = 0.004, i.decay = 0.3, i.sustain = 0.7, i.release = 0.05, i.lowpass = 800,
    i.gain = 0.7;
  } else if (name == "organ") {
    i.wave = Wave::kSine, i.attack = 0.01, i.release = 0.08, i.harmonic2 = 0.5, i.harmonic3 = 0.3, i.gain = 0.5;
  }
  return i;
}

void RenderNote(const Instrument& ins, double hz, double hold, size_t start, Sink sink) {
  const size_t count = size_t(std::lround((hold + ins.release) * kRate));
  Osc osc[3];
  for (int k = 0; k < ins.oscs; ++k) {
    osc[k].wave = ins.wave;
    osc[k].duty = ins.duty;
    osc[k].phase = k * 0.31;  // detuned copies start apart
  }
  Biquad low;
  if (ins.lowpass > 0) low.Set(false, std::max(ins.lowpass, hz * 1.5));
  const double decayStep = ins.decay > 0 ? std::exp(-1.0 / (ins.decay * kRate)) : 1;
  const double fmStep = ins.fmDecay > 0 ? std::exp(-1.0 / (ins.fmDecay * kRate)) : 1;
  double decay = 1, fm = ins.fmIndex, modPhase = 0;
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / kRate;
    double f = hz;
    if (ins.vibDepth > 0 && t > 0.2) f *= std::pow(2.0, ins.vibDepth * std::sin(kTwoPi * ins.vibRate * t) / 12);
    double v = 0;
    if (ins.fmRatio > 0) {
      v = std::sin(kTwoPi * osc[0].phase + fm * std::sin(kTwoPi * modPhase));
      modPhase += f * ins.fmRatio / kRate;
      modPhase -= std::floor(modPhase);
      osc[0].phase += f / kRate;
      osc[0].phase -= std::floor(osc[0].phase);
      fm *= fmStep;
    } else {
      for (int k = 0; k < ins.oscs; ++k) {
        const double cents = ins.oscs > 1 ? ins.detuneCents * (2.0 * k / (ins.oscs - 1) - 1) : 0;
        v += osc[k].Next(f * std::pow(2.0, cents / 1200));
      }
      v /= ins.oscs;
      if (ins.harmonic2 > 0 || ins.harmonic3 > 0) {
        const double p = osc[0].phase;
        v += ins.harmonic2 * std::sin(kTwoPi * 2 * p) + ins.harmonic3 * std::sin(kTwoPi * 3 * p);
      }
    }
    if (ins.lowpass > 0) v = low.Run(v);
    double env = ins.attack > 0 && t < ins.attack ? t / ins.attack : 1;
    if (t >= ins.attack) decay *= decayStep;
    env *= ins.sustain + (1 - ins.sustain) * decay;
    if (t > hold) env *= std::max(0.0, 1 - (t - hold) / std::max(ins.release, 1e-4));
    sink.Add(start + i, v * env * ins.gain);
  }
}

// Drums: 1 kick, 2 snare, 3 closed hat, 4 open hat, 5 low tom, 6 mid tom,
// 7 clap, 8 crash.
void RenderDrum(int code, uint32_t seed, double gain, size_t start, Sink sink) {
  Noise noise(seed);
  struct Spec {
    double seconds, toneFrom, toneTo, toneDecay, toneGain, noiseDecay, noiseGain, low, high;
  };
  static const Spec kSpecs[] = {
      {0.35, 150, 45, 0.18, 1.0, 0.006, 0.5, 4000, 0},     // kick
      {0.25, 200, 170, 0.06, 0.5, 0.09, 0.8, 7000, 900},   // snare
      {0.08, 0, 0, 0, 0, 0.02, 0.5, 0, 7000},              // closed hat
      {0.35, 0, 0, 0, 0, 0.14, 0.45, 0, 6000},             // open hat
      {0.4, 120, 75, 0.18, 0.9, 0.01, 0.2, 2000, 0},       // low tom
      {0.35, 180, 120, 0.14, 0.8, 0.01, 0.2, 2500, 0},     // mid tom
      {0.25, 0, 0, 0, 0, 0.06, 0.9, 3000, 800},            // clap
      {1.2, 0, 0, 0, 0, 0.5, 0.45, 0, 4500},               // crash
  };
  const Spec& s = kSpecs[std::clamp(code, 1, 8) - 1];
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
    sink.Add(start + i, v * attack * tail * gain);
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

std::vector<float> RenderTrack(const Track& t) {
  std::vector<float> out(size_t(std::lround(t.Seconds() * kRate)), 0.0f);
  const double beat = 60.0 / t.tempo;
  uint32_t hits = 0;
  for (const Part& p : t.parts) {
    Instrument ins = Preset(p.instrument);
    if (p.attack >= 0) ins.attack = p.attack;
    if (p.release >= 0) ins.release = p.release;
    if (p.decay >= 0) ins.decay = p.decay;
    ins.gain *= p.gain;
    for (const Note& n : p.notes) {
      const size_t start = size_t(std::lround(n.beat * beat * kRate));
      if (start >= out.size() && !t.loop) continue;
      for (double pitch : n.pitches) {
        if (p.instrument == "drums") RenderDrum(int(pitch), ++hits, p.gain, start, Sink{out, t.loop});
        else RenderNote(ins, pitch, n.beats * beat * p.gate, start, Sink{out, t.loop});
      }
    }
  }
  if (!t.loop) FadeEnd(&out);
  return out;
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
  const double loud = music ? RmsDb(*s) : WindowLoudnessDb(*s, kRate);
  if (loud <= -150) return;
  const double target = music ? kMusicLoudDb : kEffectLoudDb;
  const double gain = std::pow(10.0, (target - loud) / 20);
  const double knee = 0.6, room = kPeakCeiling - knee;
  for (float& v : *s) {
    double x = v * gain;
    const double a = std::fabs(x);
    if (a > knee) x = std::copysign(knee + room * std::tanh((a - knee) / room), x);
    v = float(x);
  }
}

// ---- measures ----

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
