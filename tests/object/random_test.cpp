/*
 * Checks the engine's random generator against output sequences worked out independently for fixed
 * seeds. It also checks that seeding fills the state and resets the index, that the scaled draws
 * stay inside their bounds, and that the old-version switch swaps the tempering mask. The
 * generator state is one global shared by every call, so each test seeds it before drawing.
 */
#include <gtest/gtest.h>

#include "object/random.h"

namespace {

// Expected outputs computed apart from the engine, from the generator's
// definition (seeding by the 214013 / 2531011 step, WELL512a step).
TEST(RandomTest, KnownSequences) {
  struct Case {
    uint32_t seed;
    uint32_t outputs[5];
  } cases[] = {
      {0, {3451936207u, 4135062255u, 1095073265u, 2780593969u, 3765700327u}},
      {12345, {1715860630u, 540338984u, 2181573377u, 2053762291u, 1826726686u}},
  };
  for (const Case& c : cases) {
    // Random_Seed hands back the seed it was given, and the five draws after it must match the
    // stored outputs in order.
    EXPECT_EQ(Random_Seed(c.seed), c.seed);
    for (uint32_t expected : c.outputs) EXPECT_EQ(Random_Next(), expected) << "seed " << c.seed;
  }
  Random_Seed(0xFFFFFFFFu);
  EXPECT_EQ(Random_Next(), 2535515805u);
  EXPECT_EQ(Random_GetSeed(), 0xFFFFFFFFu);
}

TEST(RandomTest, SeedingFillsTheState) {
  Random_Seed(0);
  EXPECT_EQ(g_RandomState.state[0], 38u);
  EXPECT_EQ(g_RandomState.state[1], 162u);
  EXPECT_EQ(g_RandomState.index, 0u);
}

TEST(RandomTest, ScalingsStayInRange) {
  Random_Seed(99);
  for (int i = 0; i < 2000; ++i) {
    double r = Random_Real(1.0);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
    // A negative bound counts by its size here: every Random_Int(-6) result stays below 6.
    EXPECT_LT(Random_Int(-6), 6u);
    EXPECT_LT(Random_Real(10.0), 10.0);
  }
  EXPECT_EQ(Random_Int(0), 0u);
  // INT32_MIN has no positive int32 counterpart, yet the draw must still stay below 2^31.
  EXPECT_LT(Random_Int(INT32_MIN), 0x80000000u);
}

TEST(RandomTest, OldVersionSelectsTheOtherMask) {
  Random_UseOldVersion(true);
  EXPECT_EQ(g_RandomState.temperMask, 0xDA442D20u);
  Random_UseOldVersion(false);
  EXPECT_EQ(g_RandomState.temperMask, 0xDA442D24u);
}

}  // namespace
