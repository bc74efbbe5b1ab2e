// The engine's one random generator (WELL512a with a selectable tempering
// mask), so that a game seeded alike replays the same sequence.
#pragma once

#include <cstdint>

struct RandomState {
  uint32_t state[16];
  uint32_t index;
  uint32_t seed;
  uint32_t temperMask;
};
extern RandomState g_RandomState;

constexpr uint32_t RANDOM_TEMPER_MASK = 0xDA442D24u;
constexpr uint32_t RANDOM_TEMPER_MASK_OLD = 0xDA442D20u;

uint32_t Random_Seed(uint32_t seed);
void Random_UseOldVersion(bool old);
uint32_t Random_Next();
// In [0, n).
double Random_Real(double n);
// In 0 .. |n| - 1; n 0 gives 0.
uint32_t Random_Int(int32_t n);
uint32_t Random_GetSeed();
