#include "object/random.h"

RandomState g_RandomState = {{}, 0, 0, RANDOM_TEMPER_MASK};

namespace {

// Seeded with 0 before the entry point runs.
struct RandomStartup {
  RandomStartup() { Random_Seed(0); }
} s_randomStartup;

}  // namespace

uint32_t Random_Seed(uint32_t seed) {
  RandomState& r = g_RandomState;
  r.seed = seed;
  int32_t x = int32_t(seed);
  for (uint32_t& word : r.state) {
    // The seed step wraps in signed 32 bits and shifts with sign extension.
    int32_t product = int32_t(uint32_t(x) * 214013u + 2531011u);
    x = (product >> 16) & 0x7FFFFFFF;
    word = uint32_t(x);
  }
  r.index = 0;
  return seed;
}

void Random_UseOldVersion(bool old) { g_RandomState.temperMask = old ? RANDOM_TEMPER_MASK_OLD : RANDOM_TEMPER_MASK; }

uint32_t Random_Next() {
  RandomState& r = g_RandomState;
  uint32_t a = r.state[r.index];
  uint32_t c = r.state[(r.index + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = r.state[(r.index + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  r.state[r.index] = a;
  const uint32_t d = a ^ ((a << 5) & r.temperMask);
  r.index = (r.index + 15) & 15;
  a = r.state[r.index];
  r.state[r.index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  return r.state[r.index];
}

double Random_Real(double n) {
  double unit = double(Random_Next()) * (1.0 / 4294967296.0);
  return n == 1.0 ? unit : unit * n;
}

uint32_t Random_Int(int32_t n) {
  // The magnitude of INT32_MIN is 2^31, which fits the unsigned arithmetic.
  uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  uint32_t r = Random_Next();
  return m ? r % m : 0;
}

uint32_t Random_GetSeed() { return g_RandomState.seed; }
