// The sound library's mixer: the speaker layout and panning table, the
// per-source gains and pitch, the point-sampling kernels and the conversion
// of the float mix to the device's sample width.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/kwal.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Kept between passes; grows to what a pass needs and never shrinks.
std::vector<float> g_mix;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero-length vector is left as it is, so a source at the listener or an unset direction stays
// all zeros instead of turning into NaNs.
void Normalise(float* v) {
  const float length = std::sqrt(Dot(v, v));
  if (length != 0) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

// Projects v onto the listener's right, up and facing axes; z is negated, so a point ahead of the
// listener gets negative z, which PanGains turns into the front of the panning table.
void ToListenerSpace(float* v, const float* r, const float* u, const float* n) {
  const float x = Dot(v, r), y = Dot(v, u), z = -Dot(v, n);
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// The fixed-point step of a source: frames of the buffer per output frame,
// with 14 fraction bits. Out-of-range pitches cannot make it overflow.
uint32_t Step(int32_t bufferFrequency, float pitch, uint32_t deviceFrequency) {
  // A zero device rate yields step 0, so the source never moves instead of dividing by zero.
  // Example: a 22050 Hz buffer at pitch 1 on a 44100 Hz device gives ratio 0.5 and step 8192, half
  // a buffer frame per output frame.
  if (deviceFrequency == 0) return 0;
  const float ratio = float(float(bufferFrequency) * pitch / float(deviceFrequency));
  const float step = ratio * 16384.0f;
  // The negated test also catches NaN, zero and negative pitches; a step too large for 31 bits is
  // held at the largest positive value.
  if (!(step > 0)) return 0;
  return step >= 2147483647.0f ? 0x7FFFFFFFu : uint32_t(int64_t(step));
}

// The table position comes from the source's direction in the horizontal plane. dir is the length
// of that direction capped at 1, so a source nearer than its reference distance is partly spread
// evenly: at dir 0 with two speakers each gets 0.707 of the gain.
void PanGains(ALsource* s, const ALCdevice_struct* d, float px, float pz, float gain) {
  const int32_t pos = ALu_CartToLUTPos(-pz, px);
  float dir = std::sqrt(px * px + pz * pz);
  if (!(dir <= 1)) dir = std::isnan(dir) ? 0 : 1;
  const float ambient = (1.0f / std::sqrt(float(d->speakerCount))) * (1 - dir);
  for (int32_t k = 0; k < d->speakerCount && k < kSpeakerChannels; ++k)
    s->outputGains[k] = (d->panning[pos][d->speakerMap[k]] * dir + ambient) * gain;
}

// ---- kernels ----

template <int kWidth>
float Sample(const uint8_t* p) {
  // 8-bit samples are unsigned around 128 and scaled by 1/128, so 0 reads -1.0 and 255 reads
  // 0.9921875; 16-bit samples are scaled by 1/32768; memcpy keeps unaligned reads defined.
  if constexpr (kWidth == 1) {
    return float(int32_t(*p) - 128) * 0.0078125f;
  } else if constexpr (kWidth == 2) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return float(v) * 3.0517578125e-5f;
  } else {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

// Where a kernel reads: a buffer and a frame in it.
struct ReadAt {
  const ALbuffer* buffer;
  uint64_t frame;
};

// Moves the read frame past the end of its buffer: around the loop, or on
// into the queued buffers of the same format. False at the end of the data.
// Never leaves the frame outside the buffer it names.
bool Settle(ReadAt& at, bool looping) {
  // Example: looping with loopStart 0 and loopEnd 100, frame 105 becomes 5. Not looping, frame 103
  // carries on as frame 3 of the next queued buffer when that starts at 0. Only the local ReadAt
  // moves; the source's current buffer is left for ALu_AdvanceSources.
  while (at.frame >= uint64_t(at.buffer->loopEnd)) {
    const ALbuffer* b = at.buffer;
    if (looping) {
      if (b->loopEnd <= b->loopStart || b->loopEnd <= 0) return false;
      const uint64_t span = uint64_t(b->loopEnd - b->loopStart);
      at.frame = uint64_t(b->loopStart) + (at.frame - uint64_t(b->loopEnd)) % span;
      return true;
    }
    const ALbuffer* next = b->queueNext;
    if (!next || next->format != b->format || !next->data) return false;
    at.frame = at.frame - uint64_t(b->loopEnd) + uint64_t(next->loopStart);
    at.buffer = next;
  }
  return true;
}

// Point sampling with no interpolation, specialised by output channels, bytes per sample and
// source channels. It reads from the source's stored position and fraction but writes neither
// back, so one block is mixed without moving the source.
template <int kOut, int kWidth, int kChannels>
void Kernel(float* target, int32_t count, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device) {
  const float pitch = kOut <= 2 ? source->effectivePitch : source->pitch;
  const uint32_t step = Step(buffer->frequency, pitch, device->frequency);
  const float* g = source->outputGains;
  ReadAt at{buffer, source->playPosition};
  uint32_t fraction = source->positionFraction;
  // A position set past the end is taken round the loop or into the queue
  // first, so no sample outside the data is ever read.
  if (!Settle(at, source->looping != 0)) return;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = static_cast<const uint8_t*>(at.buffer->data) + at.frame * kChannels * kWidth;
    if constexpr (kChannels == 1) {
      const float s = Sample<kWidth>(p);
      for (int k = 0; k < kOut; ++k) target[k] += s * g[k];
    } else {
      const float l = Sample<kWidth>(p), r = Sample<kWidth>(p + kWidth);
      const float c = float((l + r) * 0.5f);
      // With one output channel, both source channels are added into it at the same gain.
      if constexpr (kOut == 1) {
        target[0] += l * g[0];
        target[0] += r * g[0];
      } else {
        target[0] += l * g[0];
        target[1] += r * g[1];
        if constexpr (kOut == 4) {
          target[2] += l * g[2];
          target[3] += r * g[3];
        } else if constexpr (kOut >= 6) {
          target[2] += c * g[2];
          target[3] += c * g[3];
          target[4] += l * g[4];
          target[5] += r * g[5];
          if constexpr (kOut == 8) {
            target[6] += l * g[6];
            target[7] += r * g[7];
          }
        }
      }
    }
    target += kOut;
    // The fraction keeps 14 bits. Example: with step 24576 (1.5 frames), the first frame leaves
    // fraction 8192 and moves one frame; the next reaches 32768, moves two frames and leaves 0.
    fraction += step;
    at.frame += fraction >> 14;
    fraction &= 0x3FFF;
    if (!Settle(at, source->looping != 0)) return;
  }
}

using MixKernel = void (*)(float*, int32_t, ALbuffer*, ALsource*, ALCdevice_struct*);

struct KernelTable {
  // Indexed directly by the counts, so only the filled combinations are non-null; aluMixData
  // treats a null entry as no mixing function.
  MixKernel entries[9][8][9] = {};  // output channels, sample width, source channels
  template <int kOut>
  void Fill() {
    entries[kOut][1][1] = Kernel<kOut, 1, 1>;
    entries[kOut][1][2] = Kernel<kOut, 1, 2>;
    entries[kOut][2][1] = Kernel<kOut, 2, 1>;
    entries[kOut][2][2] = Kernel<kOut, 2, 2>;
    entries[kOut][4][1] = Kernel<kOut, 4, 1>;
    entries[kOut][4][2] = Kernel<kOut, 4, 2>;
  }
  KernelTable() {
    Fill<1>();
    Fill<2>();
    Fill<4>();
    Fill<6>();
    Fill<8>();
  }
};

// The function-local static builds the table once, on first use, and C++ makes that first
// construction thread-safe.
const KernelTable& Kernels() {
  static const KernelTable table;
  return table;
}

// Only 1, 2, 4, 6 and 8 output channels are filled, so 3, 5 and 7 report no kernels.
bool HasKernels(int32_t outChannels) {
  if (outChannels < 1 || outChannels > 8) return false;
  return Kernels().entries[outChannels][2][1] != nullptr;
}

}  // namespace

// ---- panning ----

float ALu_LUTPosToAngle(int32_t pos) {
  // Undoes ALu_CartToLUTPos: 512 positions in four quadrants of 128. Within a quadrant the angle
  // is atan(pos/(128-pos)); pos 64 gives pi/4, 128 gives pi/2, 256 gives -pi and 384 gives -pi/2.
  if (pos < 128) return float(std::atan(float(pos) / float(128 - pos)));
  if (pos < 256) return float(kHalfPi + std::atan(float(pos - 128) / float(256 - pos)));
  if (pos < 384) return float(std::atan(float(pos - 256) / float(384 - pos)) - kPi);
  return float(std::atan(float(pos - 384) / float(512 - pos)) - kHalfPi);
}

// Example: re 1, im 1 gives share 64.5 and pos 64 (pi/4). A negative re reflects to 256-pos and a
// negative im to 512-pos; the modulo folds 512 back to 0. A zero or non-finite direction gives 0.
int32_t ALu_CartToLUTPos(float re, float im) {
  const float denom = std::fabs(re) + std::fabs(im);
  int32_t pos = 0;
  if (denom > 0) {
    const float share = 128.0f * std::fabs(im) / denom + 0.5f;
    pos = std::isfinite(share) ? int32_t(share) : 0;
  }
  if (re < 0) pos = 256 - pos;
  if (im < 0) pos = 512 - pos;
  return ((pos % 512) + 512) % 512;
}

// Each of the 512 entries crossfades the two speakers bracketing its angle with cos and sin,
// keeping power constant. Example: straight ahead (0) gives alpha pi/4 and 0.707 to each; exactly
// right (pi/2) fails the half-open test and falls to the wrap branch with alpha 0, so right gets 1
// and left 0.
void aluInitPanning(ALCdevice_struct* device) {
  // Two speakers, left and right; the angles sorted ascending already.
  device->speakerCount = 2;
  device->speakerMap[0] = FRONT_LEFT;
  device->speakerMap[1] = FRONT_RIGHT;
  const float angle[2] = {-kHalfPi, kHalfPi};
  const int32_t n = device->speakerCount;
  for (int32_t pos = 0; pos < 512; ++pos) {
    float* gains = device->panning[pos];
    std::fill(gains, gains + kSpeakerChannels, 0.0f);
    float theta = ALu_LUTPosToAngle(pos);
    int32_t s = 0;
    while (s < n - 1 && !(angle[s] <= theta && theta < angle[s + 1])) ++s;
    if (s < n - 1) {
      const float alpha = kHalfPi * (theta - angle[s]) / (angle[s + 1] - angle[s]);
      gains[device->speakerMap[s]] = std::cos(alpha);
      gains[device->speakerMap[s + 1]] = std::sin(alpha);
    } else {
      // Angles behind the listener are measured on from the last speaker round to the first: -pi
      // becomes pi, giving alpha pi/4 and 0.707 to both.
      if (theta < angle[0]) theta += kTwoPi;
      const int32_t last = n - 1;
      const float alpha = kHalfPi * (theta - angle[last]) / (kTwoPi + angle[0] - angle[last]);
      gains[device->speakerMap[last]] = std::cos(alpha);
      gains[device->speakerMap[0]] = std::sin(alpha);
    }
  }
}

// ---- source parameters ----

void ALu_CalcSourceParams(ALCcontext* c, ALsource* s, ALCdevice_struct* d) {
  // Works on copies, so the source's stored world-space values are left unchanged.
  float p[3], dir[3], v[3], lv[3];
  std::copy(s->position, s->position + 3, p);
  std::copy(s->direction, s->direction + 3, dir);
  std::copy(s->velocity, s->velocity + 3, v);
  std::copy(c->listenerVelocity, c->listenerVelocity + 3, lv);
  // The listener basis: right is facing cross up. The position is made relative to the listener
  // before rotating; a head-relative source moves with the listener, so the listener's velocity is
  // zeroed.
  if (!s->headRelative) {
    float n[3], u[3], r[3];
    std::copy(c->listenerAt, c->listenerAt + 3, n);
    std::copy(c->listenerUp, c->listenerUp + 3, u);
    Normalise(n);
    Normalise(u);
    r[0] = n[1] * u[2] - n[2] * u[1];
    r[1] = n[2] * u[0] - n[0] * u[2];
    r[2] = n[0] * u[1] - n[1] * u[0];
    Normalise(r);
    for (int i = 0; i < 3; ++i) p[i] -= c->listenerPosition[i];
    ToListenerSpace(p, r, u, n);
    ToListenerSpace(dir, r, u, n);
    ToListenerSpace(v, r, u, n);
    ToListenerSpace(lv, r, u, n);
  } else {
    lv[0] = lv[1] = lv[2] = 0;
  }
  // Unit vector from the source to the listener, left as zeros when the source sits on the
  // listener.
  float toListener[3] = {-p[0], -p[1], -p[2]};
  Normalise(toListener);
  Normalise(dir);

  const float distance = std::sqrt(Dot(p, p));
  float dist = distance;
  const float ref = s->referenceDistance, max = s->maxDistance, roll = s->rolloffFactor;
  float att = 1;
  int32_t model = c->distanceModel;
  const bool clamped =
      model == AL_INVERSE_DISTANCE_CLAMPED || model == AL_LINEAR_DISTANCE_CLAMPED || model == AL_EXPONENT_DISTANCE_CLAMPED;
  // When the maximum distance is below the reference, model 0 hits the default case and the
  // attenuation stays 1.
  if (clamped) {
    dist = std::max(dist, ref);
    dist = std::min(dist, max);
    model = max < ref ? 0 : model - 1;  // the clamped models then work as their plain forms
  }
  switch (model) {
    case AL_INVERSE_DISTANCE:
      // Example: ref 1, rolloff 1, distance 4 gives 0.25; a non-positive reference or denominator
      // leaves 1.
      if (ref > 0 && ref + roll * (dist - ref) > 0) att = ref / (ref + roll * (dist - ref));
      break;
    case AL_LINEAR_DISTANCE:
      // Example: ref 1, max 11, rolloff 1, distance 6 gives 1 - 5/10 = 0.5.
      dist = std::min(dist, max);
      if (max != ref) att = 1 - roll * (dist - ref) / (max - ref);
      break;
    case AL_EXPONENT_DISTANCE:
      // Example: ref 1, rolloff 2, distance 2 gives 0.25.
      if (dist > 0 && ref > 0) att = std::pow(dist / ref, -roll);
      break;
    default:
      break;
  }

  // The clamp keeps acos defined under rounding. Example: inner 90, outer 180, outer gain 0 at 135
  // degrees gives 0.5.
  const float cosine = std::clamp(Dot(dir, toListener), -1.0f, 1.0f);
  const float angle = std::acos(cosine) * 180.0f / kPi;
  const float inner = s->coneInnerAngle, outer = s->coneOuterAngle;
  float cone = 1;
  if (angle >= inner && angle <= outer) {
    cone = outer > inner ? 1 + (s->coneOuterGain - 1) * (angle - inner) / (outer - inner) : 1.0f;
  } else if (angle > outer) {
    cone = s->coneOuterGain;
  }
  float gain = cone * (att * s->gain);
  gain = std::min(gain, s->maxGain);
  gain = std::max(gain, s->minGain);
  gain *= c->listenerGain;

  // Each projected speed is held below sound/df. Example: speed of sound 343, df 1, source closing
  // at 34.3 gives pitch times 343/308.7, about 1.11.
  const float df = s->dopplerFactor * c->dopplerFactor;
  if (df == 0) {
    s->effectivePitch = s->pitch;
  } else {
    const float sound = c->speedOfSound * c->dopplerVelocity;
    const float maxV = sound / df;
    float vss = Dot(v, toListener), vls = Dot(lv, toListener);
    if (vss >= maxV) vss = maxV - 1;
    else if (vss <= -maxV) vss = 1 - maxV;
    if (vls >= maxV) vls = maxV - 1;
    else if (vls <= -maxV) vls = 1 - maxV;
    s->effectivePitch = s->pitch * (sound - df * vls) / (sound - df * vss);
  }

  // Dividing by at least the reference distance shortens the direction inside that distance.
  // Example: ref 2, source 1 to the right gives px 0.5, so half is panned and half spread.
  const float length = std::max(distance, ref);
  if (length > 0) {
    for (float& x : p) x /= length;
  }
  // All slots are cleared because PanGains sets only the first speakerCount of them.
  std::fill(s->outputGains, s->outputGains + kSpeakerChannels, 0.0f);
  PanGains(s, d, p[0], p[2], gain);
}

// For multichannel buffers there is no distance, cone or Doppler: the pitch is used as set, the
// gain is clamped, and the raw position only picks the pan.
void ALu_CalcNonAttnSourceParams(ALCcontext* c, ALsource* s, ALCdevice_struct* d) {
  s->effectivePitch = s->pitch;
  float gain = std::min(s->gain, s->maxGain);
  gain = std::max(gain, s->minGain);
  gain *= c->listenerGain;
  float p[3];
  std::copy(s->position, s->position + 3, p);
  Normalise(p);
  PanGains(s, d, p[0], p[2], gain);
}

// ---- the passes ----

void aluMixData(ALCdevice_struct* device, void* output, int32_t frames) {
  ALCcontext* c = alcGetCurrentContext();
  if (!c || frames <= 0) return;
  std::lock_guard<std::recursive_mutex> hold(c->lock);
  const int32_t outChannels = ChannelsFromFormat(device->format);
  const int32_t outWidth = BytesFromFormat(device->format);
  const size_t samples = size_t(frames) * size_t(std::max(outChannels, 0));
  // Nobody listens: the block is silence, and only what the sources' advance
  // reads (their parameters, a late start's frames) is worked out.
  const bool heard = device->heard;
  if (heard && g_mix.size() < samples) g_mix.resize(samples);
  if (heard) std::fill(g_mix.begin(), g_mix.begin() + ptrdiff_t(samples), 0.0f);
  // Returns before conversion, leaving the output untouched and the last mix time unchanged.
  if (!HasKernels(outChannels)) {
    AL_Message("No mixing functions for %d destination channels\n", outChannels);
    return;
  }
  const int64_t lastMix = AL_GetLastMixTime();
  for (ALsource* s = c->sourceHead; s; s = s->next) {
    ALbuffer* b = s->currentBuffer;
    if (s->state != AL_PLAYING || !b || !b->data || b->loopEnd <= 0 || !(s->listenerMask & device->listenerMask)) continue;
    float* target = g_mix.data();
    int32_t count = frames;
    s->lateStartFrames = 0;
    // A source started after the last pass begins partway into this block. Example: 5000
    // microseconds at 44100 Hz is 220 frames, so in a 1024-frame block it writes from frame 220,
    // covering 804 frames; ALu_AdvanceSources then moves it only those 804.
    const int64_t since = s->playTime - lastMix;
    // A start more than ten seconds ahead cannot fall inside a block.
    if (s->playPosition == 0 && lastMix > 0 && since > 0 && since < 10'000'000) {
      const int64_t delay = since * int64_t(b->frequency) / 1000000;
      if (delay > 0 && delay < frames) {
        if (heard) target += delay * outChannels;
        count = frames - int32_t(delay);
        s->lateStartFrames = count;
      }
    }
    const int32_t channels = ChannelsFromFormat(b->format);
    if (channels == 1) ALu_CalcSourceParams(c, s, device);
    else ALu_CalcNonAttnSourceParams(c, s, device);
    const int32_t width = BytesFromFormat(b->format);
    // Widths outside 1 to 7 read row 0, which holds no kernels, so the next check rejects them.
    const MixKernel* byWidth = Kernels().entries[outChannels][width >= 1 && width <= 7 ? width : 0];
    if (width < 1 || width > 7 || !byWidth[1]) {
      AL_Message("no mixing function for %d source bytes\n", width);
      continue;
    }
    if (channels < 1 || channels > 8 || !byWidth[channels]) {
      AL_Message("no mixing function for %d source channels\n", channels);
      continue;
    }
    if (heard) byWidth[channels](target, count, b, s, device);
  }
  if (!heard) {
    if (outWidth == 2 || outWidth == 4) std::memset(output, 0, samples * size_t(outWidth));
  } else if (outWidth == 2) {
    int16_t* out = static_cast<int16_t*>(output);
    for (size_t i = 0; i < samples; ++i) {
      // Example: 0.5 becomes 16384; 1.0 becomes 32768 and is held at 32767; NaN becomes 0.
      const float v = float(g_mix[i] * 32768.0f);
      out[i] = v > 32767.0f ? int16_t(32767) : v < -32768.0f ? int16_t(-32768) : std::isnan(v) ? int16_t(0) : int16_t(v);
    }
  } else if (outWidth == 4) {
    std::memcpy(output, g_mix.data(), samples * sizeof(float));
  }
  // Stamps the clock that the next pass measures late starts against.
  AL_SetLastMixTime(AL_Clock());
}

void ALu_AdvanceSources(ALCdevice_struct* device, int32_t frames) {
  ALCcontext* c = alcGetCurrentContext();
  if (!c) return;
  std::lock_guard<std::recursive_mutex> hold(c->lock);
  for (ALsource* s = c->sourceHead; s; s = s->next) {
    if (s->state != AL_PLAYING || !s->currentBuffer) continue;
    // Example: step 16384 over a 1024-frame block moves exactly 1024 frames.
    const int32_t n = s->lateStartFrames > 0 ? s->lateStartFrames : frames;
    const uint32_t step = Step(s->currentBuffer->frequency, s->pitch, device->frequency);
    // 64 bits: a high pitch over a long block must not wrap the position.
    const uint64_t total = uint64_t(s->positionFraction) + uint64_t(step) * uint64_t(std::max(n, 0));
    uint64_t position = uint64_t(s->playPosition) + (total >> 14);
    s->positionFraction = uint32_t(total & 0x3FFF);
    for (;;) {
      ALbuffer* b = s->currentBuffer;
      if (position < uint64_t(std::max(b->loopEnd, 0))) break;
      // Looping wraps as Settle does; a zero-length loop resets the position to 0.
      if (b->loopEnd > 0 && s->looping) {
        const uint64_t span = uint64_t(b->loopEnd - b->loopStart);
        position = span > 0 ? uint64_t(b->loopStart) + (position - uint64_t(b->loopEnd)) % span : 0;
        break;
      }
      // Moves on to the next queued buffer, carrying the overshoot and counting the finished
      // buffer.
      if (b->loopEnd > 0 && s->queueHead) {
        position -= uint64_t(b->loopEnd);
        s->currentBuffer = b->queueNext;
        ++s->buffersProcessed;
        if (s->currentBuffer) continue;
      }
      // The end of the data, or a buffer that holds none.
      position = 0;
      s->state = AL_STOPPED;
      break;
    }
    // The position is held to 32 bits instead of wrapping.
    s->playPosition = uint32_t(std::min<uint64_t>(position, 0xFFFFFFFFu));
  }
}
