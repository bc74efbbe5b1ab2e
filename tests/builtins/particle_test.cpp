// Particle types, systems and emitters: the type table and its setters, the
// colour and alpha curves, births, the step (ageing, motion, spawning), the
// emitter regions and distributions, and the part_ built-ins through the
// bridge. Random draws come from the engine's generator, seeded alike in
// every test.
#include <cmath>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/particles.h"
#include "core/console.h"
#include "object/function_registry.h"
#include "object/random.h"
#include "object/world_iface.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

std::string g_console;

class ParticleTest : public BuiltinsTest {
 protected:
  // Base set-up runs first, then Particles_Init empties the type, system and effect tables, so
  // every test numbers its types and systems from 0; the console hook then appends each forwarded
  // text to g_console so a test can compare the exact sequence of messages.
  void SetUp() override {
    BuiltinsTest::SetUp();
    Particles_Init();
    g_console.clear();
    g_pConsoleForward = [](const char* text) { g_console += text; };
  }
  // The console hook is dropped before the tables are freed again, so no test leaks particle state
  // or a dangling forwarder into the next one.
  void TearDown() override {
    g_pConsoleForward = nullptr;
    Particles_Init();
    BuiltinsTest::TearDown();
  }
  // Copies the live particles into a vector, so the snapshot stays fixed when later updates age,
  // move or compact the system; a system with no particles gives an empty vector.
  std::vector<Particle> Live(int32_t ps) {
    int32_t n = 0;
    const Particle* p = ParticleSystem_Particles(ps, &n);
    return std::vector<Particle>(p, p + n);
  }
  // A type that lives `life` steps and moves at speed in direction.
  int32_t Mover(int32_t life, float speed, float direction) {
    // Minimum and maximum are equal and the increment and wiggle are 0, so every particle of this
    // type starts with the same life, speed and direction and keeps them unless gravity acts.
    const int32_t t = ParticleType_Create();
    ParticleType_Life(t, life, life);
    ParticleType_Speed(t, speed, speed, 0, 0);
    ParticleType_Direction(t, direction, direction, 0, 0);
    return t;
  }
};

// ---- the type table ----

TEST_F(ParticleTest, DestroyedTypeNumbersAreReusedLowestFirst) {
  // The tables were emptied in SetUp, so the first three types are numbered 0, 1 and 2.
  EXPECT_EQ(ParticleType_Create(), 0);
  EXPECT_EQ(ParticleType_Create(), 1);
  EXPECT_EQ(ParticleType_Create(), 2);
  // Destroying 1 leaves a hole; the next Create fills it instead of taking 3, and the count is
  // back to 3 once the hole is filled.
  ParticleType_Destroy(1);
  EXPECT_FALSE(ParticleType_Exists(1));
  EXPECT_EQ(ParticleType_Create(), 1);
  EXPECT_EQ(ParticleTypes_Count(), 3);
  // Minus one, one past the highest type and a very large number are all treated as unknown types.
  for (int32_t bad : {-1, 3, 1 << 30}) {
    EXPECT_FALSE(ParticleType_Exists(bad));
    ParticleType_Life(bad, 1, 2);  // ignored without a trace
  }
}

TEST_F(ParticleTest, SettersWriteTheirFieldsAndClearRestoresDefaultsButTheBlend) {
  // The returned pointer is read after each setter, so every check sees the stored field itself.
  const int32_t t = ParticleType_Create();
  ParticleType* r = ParticleType_Get(t);
  EXPECT_EQ(r->additive, 0);
  // A two-point alpha curve is stored as three points: the middle value is the average, (1 + 0) /
  // 2 = 0.5.
  ParticleType_Alpha2(t, 1, 0);
  EXPECT_FLOAT_EQ(r->alpha1, 1.0f);
  EXPECT_FLOAT_EQ(r->alpha2, 0.5f);
  EXPECT_FLOAT_EQ(r->alpha3, 0.0f);
  ParticleType_Sprite(t, 4, false, true, true);
  EXPECT_EQ(r->sprite, 4);
  ParticleType_Shape(t, 6);
  EXPECT_EQ(r->sprite, -1) << "a shape after a sprite draws the shape again";
  EXPECT_EQ(r->shape, 6);
  // The additive blend is set before Clear, which resets life, shape and gravity direction to
  // their defaults but keeps additive at 1.
  ParticleType_Blend(t, true);
  ParticleType_Life(t, -5, 7);
  ParticleType_Clear(t);
  EXPECT_EQ(r->additive, 1);
  EXPECT_EQ(r->lifeMin, 100);
  EXPECT_EQ(r->shape, 0);
  EXPECT_FLOAT_EQ(r->gravityDir, 270.0f);
}

// ---- colours ----

TEST_F(ParticleTest, TwoAndThreeColourModesBlendOverTheLife) {
  const int32_t t = ParticleType_Create();
  // With life 10 and age 5 the blend fraction is 5 / 10 = 0.5, so the colour must equal
  // Colour_Merge at 0.5; at age 12 the fraction passes 1 and the end colour is used.
  ParticleType_Colour2(t, 0x000000, 0x0000FF);
  Particle p{};
  p.life = 10;
  p.age = 5;
  Particle_UpdateColour(&p, ParticleType_Get(t));
  EXPECT_EQ(p.colour, Colour_Merge(0x000000, 0x0000FF, 0.5f));
  p.age = 12;
  Particle_UpdateColour(&p, ParticleType_Get(t));
  EXPECT_EQ(p.colour, 0x0000FFu);

  // Three-colour mode gives exactly the middle colour at half the life and the last colour once
  // the age reaches the life.
  ParticleType_Colour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
  p.age = 5;
  Particle_UpdateColour(&p, ParticleType_Get(t));
  EXPECT_EQ(p.colour, 0x00FF00u);
  p.age = 10;
  Particle_UpdateColour(&p, ParticleType_Get(t));
  EXPECT_EQ(p.colour, 0xFF0000u);
  p.life = 0;  // no life: the colour stays as it was
  p.colour = 0x123456;
  Particle_UpdateColour(&p, ParticleType_Get(t));
  EXPECT_EQ(p.colour, 0x123456u);
}

TEST_F(ParticleTest, RgbRangesDrawOnlyWhereTheyAreNotEmpty) {
  const int32_t t = ParticleType_Create();
  // Red has the range 255 to 255 and green and blue 0 to 0, and the result 0x0000FF puts red in
  // the low byte.
  ParticleType_ColourRGB(t, 255, 255, 0, 0, 0, 0);
  Random_Seed(7);
  Particle p{};
  Particle_UpdateColour(&p, ParticleType_Get(t));
  EXPECT_EQ(p.colour, 0x0000FFu);
  // The generator is seeded with 7 both before the update and again here, so equal next values
  // prove that the update drew no number.
  const uint32_t next = Random_Next();
  Random_Seed(7);
  EXPECT_EQ(next, Random_Next()) << "no component drew a number";

  // Only green has a non-empty range, 10 up to 20, and green is the second byte, so every colour
  // falls between 10·256 and 20·256 with red and blue left at 0.
  ParticleType_ColourRGB(t, 0, 0, 10, 20, 0, 0);
  for (int i = 0; i < 50; ++i) {
    Particle_UpdateColour(&p, ParticleType_Get(t));
    EXPECT_GE(p.colour, 10u * 256);
    EXPECT_LT(p.colour, 20u * 256);
  }
  // Saturation 0 and value 255 for every component give white whatever the hue.
  ParticleType_ColourHSV(t, 0, 0, 0, 0, 255, 255);
  Particle_UpdateColour(&p, ParticleType_Get(t));
  EXPECT_EQ(p.colour, 0xFFFFFFu) << "no saturation at full value is white";
}

// ---- the step ----

TEST_F(ParticleTest, ParticlesMoveAgeAndDieAtTheEndOfTheirLife) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  // Life 3 and speed 2 at 90 degrees: after one update x stays at 10 because cos 90 is 0, which is
  // why a tolerance is used, and y goes from 20 to 18.
  const int32_t t = Mover(3, 2, 90);
  Particles_Create(ps, 10, 20, t, 2);
  ASSERT_EQ(Particles_Count(ps), 2);
  ParticleSystem_Update(ps);
  std::vector<Particle> p = Live(ps);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].age, 1);
  EXPECT_NEAR(p[0].x, 10.0f, 1e-4);
  EXPECT_NEAR(p[0].y, 18.0f, 1e-4) << "90 degrees is up";
  // The previous position is the one held before this update's move.
  EXPECT_FLOAT_EQ(p[0].xprevious, 10.0f);
  EXPECT_FLOAT_EQ(p[0].yprevious, 20.0f);
  // Ages 2 and 3 follow; the particle is removed in the update whose ageing brings its age up to
  // its life of 3.
  ParticleSystem_Update(ps);
  EXPECT_EQ(Particles_Count(ps), 2);
  ParticleSystem_Update(ps);
  EXPECT_EQ(Particles_Count(ps), 0) << "dies in the update that makes its age its life";
}

TEST_F(ParticleTest, AlphaFollowsItsThreePointCurve) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = Mover(10, 0, 0);
  // With life 10 the alpha falls from 1 to 0.5 at age 5 and on to 0 at age 10, so each update
  // lowers it by 0.1; age 10 would end the particle, so the list stops at 0.1.
  ParticleType_Alpha3(t, 1.0f, 0.5f, 0.0f);
  Particles_Create(ps, 0, 0, t, 1);
  EXPECT_FLOAT_EQ(Live(ps)[0].alpha, 1.0f);
  const float expected[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
  for (float a : expected) {
    ParticleSystem_Update(ps);
    EXPECT_NEAR(Live(ps)[0].alpha, a, 1e-5);
  }
}

TEST_F(ParticleTest, IncrementsAndGravityChangeTheMotion) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = Mover(100, 0, 0);
  // The particle starts at rest and gravity 0.5 points to 270 degrees, so after one update its
  // speed is 0.5 and its direction is 270; y is already 0.5, which shows the gravity is added
  // before the move in the same update.
  ParticleType_Gravity(t, 0.5f, 270);
  Particles_Create(ps, 0, 0, t, 1);
  ParticleSystem_Update(ps);
  Particle p = Live(ps)[0];
  EXPECT_NEAR(p.direction, 270.0f, 1e-3);
  EXPECT_NEAR(p.speed, 0.5f, 1e-6);
  EXPECT_NEAR(p.y, 0.5f, 1e-5) << "gravity pulls down the screen";

  const int32_t u = Mover(100, 1, 0);
  // Two updates take the speed from 1 by −0.75 twice to −0.5, held at 0; the size goes from 1 by
  // −0.6 twice, also held at 0; the direction gains 400 twice to reach 800.
  ParticleType_Speed(u, 1, 1, -0.75f, 0);
  ParticleType_Direction(u, 0, 0, 400, 0);
  ParticleType_Size(u, 1, 1, -0.6f, 0);
  // The gravity particle is removed, so Live holds only the new particle of type u.
  ParticleSystem_ClearParticles(ps);
  Particles_Create(ps, 0, 0, u, 1);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);
  p = Live(ps)[0];
  EXPECT_FLOAT_EQ(p.speed, 0.0f) << "speed stops at 0";
  EXPECT_FLOAT_EQ(p.size, 0.0f) << "size stops at 0";
  EXPECT_FLOAT_EQ(p.direction, 800.0f) << "the direction is not wrapped";
}

TEST_F(ParticleTest, BirthRangesDrawFromTheGeneratorInTheirOrder) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = ParticleType_Create();
  // Every range is non-empty, so each birth value must take its own draw, in this order: speed,
  // direction, orientation angle, life, then the particle's seed.
  ParticleType_Speed(t, 1, 3, 0, 0);
  ParticleType_Direction(t, 0, 360, 0, 0);
  ParticleType_Orientation(t, 10, 20, 0, 0, false);
  ParticleType_Life(t, 5, 9);
  ParticleType_Size(t, 2, 2, 0, 0);
  Random_Seed(11);
  Particles_Create(ps, 0, 0, t, 1);
  const Particle p = Live(ps)[0];
  // Reseeding with 11 replays the generator, so the same formulas must match the stored values
  // exactly.
  Random_Seed(11);
  const float speed = 1 + float(Random_Real(1)) * 2;
  const float dir = float(Random_Real(1)) * 360;
  const float angle = 10 + float(Random_Real(1)) * 10;
  // Life is truncated: 5 + r·4 with r just under 1 gives 8, not 9.
  const int32_t life = int32_t(5 + float(Random_Real(1)) * 4);
  const int32_t seed = int32_t(Random_Int(100000));  // size and frame draw nothing
  EXPECT_FLOAT_EQ(p.speed, speed);
  EXPECT_FLOAT_EQ(p.direction, dir);
  EXPECT_FLOAT_EQ(p.angle, angle);
  EXPECT_EQ(p.life, life);
  EXPECT_FLOAT_EQ(p.size, 2.0f);
  EXPECT_EQ(p.startFrame, 0);
  EXPECT_EQ(p.seed, seed);
}

TEST_F(ParticleTest, ALifeOfOneDiesBeforeMovingAndItsDeathParticlesStartAtItsBirthPoint) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t child = Mover(50, 0, 0);
  // A life of 1 ends in the first update before the particle moves at speed 5, so its three death
  // particles appear at its birth point (40, 60).
  const int32_t t = Mover(1, 5, 0);
  ParticleType_Death(t, 3, child);
  Particles_Create(ps, 40, 60, t, 1);
  ParticleSystem_Update(ps);
  const std::vector<Particle> p = Live(ps);
  ASSERT_EQ(p.size(), 3u);
  for (const Particle& c : p) {
    EXPECT_EQ(c.type, child);
    EXPECT_FLOAT_EQ(c.x, 40.0f);
    EXPECT_FLOAT_EQ(c.y, 60.0f);
    EXPECT_EQ(c.age, 1) << "born in the pass and aged by it";
  }
}

TEST_F(ParticleTest, NegativeStepNumbersSpawnOneWithThatChance) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t child = Mover(5, 0, 0);
  // The parent's life of 100000 keeps it alive through all 4000 updates. Step −4 means one child
  // with a chance of one in four for each update.
  const int32_t t = Mover(100000, 0, 0);
  ParticleType_Step(t, -4, child);
  Particles_Create(ps, 0, 0, t, 1);
  Random_Seed(3);
  int births = 0;
  for (int i = 0; i < 4000; ++i) {
    ParticleSystem_Update(ps);
    // A child born in this update was aged by the same pass.
    for (const Particle& p : Live(ps)) births += p.type == child && p.age == 1 ? 1 : 0;
  }
  // About 4000 / 4 = 1000 children are expected; the bounds allow the spread of a fixed seed.
  EXPECT_GT(births, 850);
  EXPECT_LT(births, 1150) << "about one in four steps";
}

TEST_F(ParticleTest, AStepSpawnOfTheOwnTypeIsAnErrorEachStep) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = Mover(10, 0, 0);
  // The type is told to spawn itself each step.
  ParticleType_Step(t, 1, t);
  Particles_Create(ps, 0, 0, t, 1);
  ParticleSystem_Update(ps);
  // TakeError consumes the report, so the second check proves the error is raised again on the
  // next update and not left over from the first.
  EXPECT_NE(TakeError().find("Error: a particle cannot spawn another of the same type"), std::string::npos);
  ParticleSystem_Update(ps);
  EXPECT_NE(TakeError().find("cannot spawn another of the same type"), std::string::npos);
  // No child was added by either update.
  EXPECT_EQ(Particles_Count(ps), 1);
}

TEST_F(ParticleTest, ParticlesOfADestroyedTypeAgeWithoutMovingAndDie) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = Mover(3, 4, 0);
  Particles_Create(ps, 0, 0, t, 1);
  // The particle keeps its own life after its type is destroyed: it ages to 1 without moving at
  // speed 4 and dies at age 3.
  ParticleType_Destroy(t);
  ParticleSystem_Update(ps);
  ASSERT_EQ(Particles_Count(ps), 1);
  EXPECT_FLOAT_EQ(Live(ps)[0].x, 0.0f);
  EXPECT_EQ(Live(ps)[0].age, 1);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);
  EXPECT_EQ(Particles_Count(ps), 0);
}

TEST_F(ParticleTest, CompactingKeepsTheSurvivorsInBirthOrder) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t shortLived = Mover(1, 0, 0), longLived = Mover(10, 0, 0);
  // Types alternate by x so that the survivors' x values show their order after the two
  // short-lived particles die in the first update.
  Particles_Create(ps, 1, 0, longLived, 1);
  Particles_Create(ps, 2, 0, shortLived, 1);
  Particles_Create(ps, 3, 0, longLived, 1);
  Particles_Create(ps, 4, 0, shortLived, 1);
  Particles_Create(ps, 5, 0, longLived, 1);
  ParticleSystem_Update(ps);
  const std::vector<Particle> p = Live(ps);
  ASSERT_EQ(p.size(), 3u);
  // The survivors at x = 1, 3 and 5 keep their birth order, so removing the dead does not reorder
  // the particles that remain.
  EXPECT_FLOAT_EQ(p[0].x, 1.0f);
  EXPECT_FLOAT_EQ(p[1].x, 3.0f);
  EXPECT_FLOAT_EQ(p[2].x, 5.0f);
}

// ---- emitters ----

struct RegionCase {
  // An emitter shape and a distribution, with a label for failure messages.
  int32_t shape, distribution;
  const char* what;
};

TEST_F(ParticleTest, EmitterRegionsKeepEveryParticleInsideTheirShape) {
  const RegionCase cases[] = {
      {kEmitRectangle, kDistrLinear, "rectangle"},   {kEmitEllipse, kDistrLinear, "ellipse"},
      {kEmitDiamond, kDistrGaussian, "diamond"},     {kEmitLine, kDistrLinear, "line"},
      {kEmitEllipse, kDistrInvGaussian, "ellipse, inverse gaussian"},
  };
  // One type serves every case; each case builds its own system and destroys it at the end of the
  // loop.
  const int32_t t = Mover(100, 0, 0);
  for (const RegionCase& c : cases) {
    const int32_t ps = ParticleSystem_Create(-1, true);
    const int32_t em = ParticleEmitter_Create(ps);
    // The region runs from x 100 to 200 and y 50 to 90, so a = (x − 100) / 100 and b = (y − 50) /
    // 40 map it onto the unit square.
    ParticleEmitter_Region(ps, em, 100, 200, 50, 90, c.shape, c.distribution);
    ParticleEmitter_Burst(ps, em, t, 300);
    // All 300 particles must exist, so a point that falls outside the shape is drawn again and not
    // dropped.
    ASSERT_EQ(Particles_Count(ps), 300) << c.what << ": a rejected point is drawn again";
    for (const Particle& p : Live(ps)) {
      const float a = (p.x - 100) / 100, b = (p.y - 50) / 40;
      ASSERT_GE(a, 0.0f) << c.what;
      ASSERT_LE(a, 1.0f) << c.what;
      ASSERT_GE(b, 0.0f) << c.what;
      ASSERT_LE(b, 1.0f) << c.what;
      if (c.shape == kEmitEllipse) {
        // Inside the ellipse means inside the circle of radius 0.5 around (0.5, 0.5) in the unit
        // square, with a small margin for float error.
        EXPECT_LE((a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f), 0.25f + 1e-5f);
      } else if (c.shape == kEmitDiamond) {
        // Inside the diamond means the summed distance from the centre is at most 0.5.
        EXPECT_LE(std::fabs(a - 0.5f) + std::fabs(b - 0.5f), 0.5f + 1e-5f);
      } else if (c.shape == kEmitLine) {
        // The line runs from (xmin, ymin) to (xmax, ymax), so its points have a equal to b.
        EXPECT_NEAR(a, b, 1e-4) << "on the segment";
      }
    }
    ParticleSystem_Destroy(ps);
  }
}

TEST_F(ParticleTest, GaussianDistributionsGatherInTheMiddleAndInverseAtTheEdges) {
  Random_Seed(5);
  int middle[3] = {0, 0, 0};
  // d runs from 0 to 2 and the distribution constants index middle, so those three constants must
  // be 0, 1 and 2.
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i < 3000; ++i) {
      const float v = Particle_Random(0, 1, d);
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
      // The middle half of the range is counted: uniform draws put about half of 3000 there,
      // gaussian draws far more and inverse gaussian draws far fewer.
      if (v > 0.25f && v < 0.75f) ++middle[d];
    }
  EXPECT_NEAR(middle[kDistrLinear], 1500, 150);
  EXPECT_GT(middle[kDistrGaussian], 2500);
  EXPECT_LT(middle[kDistrInvGaussian], 500);
  // An empty range, either equal bounds or a maximum below the minimum, returns the minimum.
  EXPECT_FLOAT_EQ(Particle_Random(4, 4, kDistrGaussian), 4.0f);
  EXPECT_FLOAT_EQ(Particle_Random(4, 2, kDistrLinear), 4.0f) << "an empty range gives its min";
}

TEST_F(ParticleTest, AFixedSeedRepeatsTheSameBurst) {
  const int32_t t = Mover(100, 0, 0);
  std::vector<float> first;
  for (int round = 0; round < 2; ++round) {
    // The seed is set before the system is created, so everything drawn from then on repeats and
    // both rounds must give the same coordinates.
    Random_Seed(99);
    const int32_t ps = ParticleSystem_Create(-1, true);
    const int32_t em = ParticleEmitter_Create(ps);
    ParticleEmitter_Region(ps, em, 0, 64, 0, 64, kEmitEllipse, kDistrGaussian);
    ParticleEmitter_Burst(ps, em, t, 20);
    std::vector<float> xy;
    for (const Particle& p : Live(ps)) xy.insert(xy.end(), {p.x, p.y});
    if (round == 0) first = xy;
    else EXPECT_EQ(first, xy);
    ParticleSystem_Destroy(ps);
  }
}

TEST_F(ParticleTest, NegativeBurstsMakeOneParticleWithThatChance) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t em = ParticleEmitter_Create(ps);
  const int32_t t = Mover(100000, 0, 0);
  Random_Seed(1);
  // Burst −3 means one particle with a chance of one in three, so 3000 bursts give about 1000; the
  // type lives 100000 steps, so none are lost.
  for (int i = 0; i < 3000; ++i) ParticleEmitter_Burst(ps, em, t, -3);
  EXPECT_GT(Particles_Count(ps), 880);
  EXPECT_LT(Particles_Count(ps), 1120);
}

TEST_F(ParticleTest, StreamsBurstAfterTheUpdateAndOnlyFromEmittersInUse) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = Mover(100, 0, 0);
  const int32_t em = ParticleEmitter_Create(ps);
  // Stream 5 adds five particles each update.
  ParticleEmitter_Stream(ps, em, t, 5);
  ParticleSystem_Update(ps);
  ASSERT_EQ(Particles_Count(ps), 5);
  // The stream bursts after the update has aged the existing particles, so the first five are
  // still at age 0.
  EXPECT_EQ(Live(ps)[0].age, 0) << "streamed particles are not aged in their first update";
  ParticleSystem_Update(ps);
  EXPECT_EQ(Particles_Count(ps), 10);

  // The destroyed emitter's record can still be reached and written, yet updates skip emitters
  // that are not in use.
  ParticleEmitter_Destroy(ps, em);
  EXPECT_FALSE(ParticleEmitter_Exists(ps, em));
  ParticleEmitter_Stream(ps, em, t, 7);
  EXPECT_EQ(ParticleEmitter_Get(ps, em)->streamNumber, 7) << "stored on a destroyed emitter";
  ParticleSystem_Update(ps);
  EXPECT_EQ(Particles_Count(ps), 10) << "but it does not stream";
  // Creating an emitter takes the freed slot again and resets its stream to 0.
  EXPECT_EQ(ParticleEmitter_Create(ps), em) << "the slot is reused";
  EXPECT_EQ(ParticleEmitter_Get(ps, em)->streamNumber, 0);

  // A negative stream makes one particle a step with that chance.
  ParticleSystem_ClearParticles(ps);
  // Particles born from now on live 100000 steps, so none die within the 2000 updates.
  ParticleType_Life(t, 100000, 100000);
  // Stream −2 means one particle with a chance of one half each update, about 1000 over 2000
  // updates.
  ParticleEmitter_Stream(ps, em, t, -2);
  Random_Seed(8);
  for (int i = 0; i < 2000; ++i) ParticleSystem_Update(ps);
  EXPECT_GT(Particles_Count(ps), 900);
  EXPECT_LT(Particles_Count(ps), 1100);
}

TEST_F(ParticleTest, EmitterClearAndDestroyAllThroughTheBuiltins) {
  const double ps = Real("part_system_create");
  const double a = Real("part_emitter_create", {Num(ps)}), b = Real("part_emitter_create", {Num(ps)});
  EXPECT_EQ(b, 1.0);
  // The region arguments are xmin, xmax, ymin, ymax, so the fourth number, 4, becomes ymax.
  Call("part_emitter_region", {Num(ps), Num(a), Num(1), Num(2), Num(3), Num(4), Num(kEmitLine), Num(kDistrGaussian)});
  Call("part_emitter_stream", {Num(ps), Num(a), Num(0), Num(3)});
  const ParticleEmitter* e = ParticleEmitter_Get(int32_t(ps), int32_t(a));
  EXPECT_FLOAT_EQ(e->ymax, 4.0f);
  EXPECT_EQ(e->shape, kEmitLine);
  // Clear resets the region and the stream but the emitter stays in use.
  Call("part_emitter_clear", {Num(ps), Num(a)});
  e = ParticleEmitter_Get(int32_t(ps), int32_t(a));
  EXPECT_FLOAT_EQ(e->ymax, 0.0f);
  EXPECT_EQ(e->streamNumber, 0);
  EXPECT_EQ(e->inUse, 1);
  Call("part_emitter_destroy", {Num(ps), Num(a)});
  EXPECT_EQ(Real("part_emitter_exists", {Num(ps), Num(a)}), 0.0);
  EXPECT_EQ(Real("part_emitter_exists", {Num(ps), Num(b)}), 1.0);
  // After destroy_all, numbering starts again at 0.
  Call("part_emitter_destroy_all", {Num(ps)});
  EXPECT_EQ(Real("part_emitter_exists", {Num(ps), Num(b)}), 0.0);
  EXPECT_EQ(Real("part_emitter_create", {Num(ps)}), 0.0) << "numbering starts again";
}

TEST_F(ParticleTest, InvalidNumbersPrintTheirMessagesOnTheErrorConsole) {
  const int32_t t = Mover(10, 0, 0);
  // No systems exist yet, so system 3 is unknown.
  Particles_Create(3, 0, 0, t, 1);
  EXPECT_EQ(g_console, "part_particles_create :: particle system does not exist!\n");
  g_console.clear();
  const int32_t ps = ParticleSystem_Create(-1, true);
  // Only type 0 exists, so type 9 is unknown; the colour variant reports under the
  // part_particles_create name.
  Particles_CreateColour(ps, 0, 0, 9, 0xFF, 1);
  EXPECT_EQ(g_console, "part_particles_create :: particle type does not exist!\n");
  g_console.clear();
  ParticleEmitter_Stream(7, 0, t, 1);
  EXPECT_EQ(g_console, "part_emitter_stream :: particle system does not exist!\n");
  g_console.clear();
  // The system exists but has no emitter 0 yet; this message has no exclamation mark.
  ParticleEmitter_Stream(ps, 0, t, 1);
  EXPECT_EQ(g_console, "part_emitter_stream :: specified emitter does not exist\n");
  g_console.clear();
  const int32_t em = ParticleEmitter_Create(ps);
  // Type 42 is unknown; a burst of 1000 prints the message once and creates nothing.
  ParticleEmitter_Burst(ps, em, 42, 1000);
  EXPECT_EQ(g_console, "part_particles_create :: particle type does not exist!\n") << "once for the burst";
  EXPECT_EQ(Particles_Count(ps), 0);
  // An unknown system gives −1 for a new emitter and 0 for a particle count.
  EXPECT_EQ(ParticleEmitter_Create(-1), -1);
  EXPECT_EQ(Particles_Count(12), 0);
}

TEST_F(ParticleTest, DepthQueriesWalkTheAutomaticallyDrawnSystemsDownwards) {
  const int32_t a = ParticleSystem_Create(-1, true), b = ParticleSystem_Create(-1, true),
                c = ParticleSystem_Create(-1, true), hidden = ParticleSystem_Create(-1, true);
  ParticleSystem_Depth(a, 10);
  ParticleSystem_Depth(b, 0);
  ParticleSystem_Depth(c, -5);
  ParticleSystem_Depth(hidden, 50);
  // The hidden system has the deepest depth, 50, but is not drawn automatically, so it is left out
  // of the depth queries.
  ParticleSystem_AutomaticDraw(hidden, false);
  EXPECT_FLOAT_EQ(ParticleSystem_MaxDrawDepth(), 10.0f);
  // The next depth is the next lower one among the drawn systems: after 0 comes −5, and after −5
  // nothing, which gives kNoParticleDepth.
  EXPECT_FLOAT_EQ(ParticleSystem_NextDrawDepth(0), -5.0f);
  EXPECT_FLOAT_EQ(ParticleSystem_NextDrawDepth(-5), kNoParticleDepth);
  ParticleSystems_DestroyAll();
  EXPECT_FLOAT_EQ(ParticleSystem_MaxDrawDepth(), kNoParticleDepth);
}

TEST_F(ParticleTest, AutomaticUpdateSkipsSystemsThatAskedNotTo) {
  const int32_t t = Mover(100, 0, 0);
  const int32_t on = ParticleSystem_Create(-1, true), off = ParticleSystem_Create(-1, true);
  // Only the off system is taken out of the automatic update.
  ParticleSystem_AutomaticUpdate(off, false);
  Particles_Create(on, 0, 0, t, 1);
  Particles_Create(off, 0, 0, t, 1);
  ParticleSystem_UpdateAll();
  EXPECT_EQ(Live(on)[0].age, 1);
  EXPECT_EQ(Live(off)[0].age, 0);
  // Clearing empties the off system, while the second automatic pass ages the on system to 2.
  ParticleSystem_Clear(off);
  EXPECT_EQ(Particles_Count(off), 0);
  ParticleSystem_UpdateAll();
  EXPECT_EQ(Live(on)[0].age, 2) << "a cleared system updates automatically again";
}

// ---- the built-ins ----

TEST_F(ParticleTest, TheFamilyIsRegisteredInItsOrderWithItsCounts) {
  // The 64 built-ins in registration order with their argument counts; each must sit at
  // part_type_create's id plus its index, so color/colour spelling twins occupy neighbouring ids.
  const struct {
    const char* name;
    int32_t argc;
  } kTable[] = {
      {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
      {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
      {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
      {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
      {"part_type_color_mix", 3}, {"part_type_colour_mix", 3}, {"part_type_color_rgb", 7},
      {"part_type_colour_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_colour_hsv", 7},
      {"part_type_color1", 2}, {"part_type_colour1", 2}, {"part_type_color2", 3}, {"part_type_colour2", 3},
      {"part_type_color3", 4}, {"part_type_colour3", 4}, {"part_type_color", 4}, {"part_type_colour", 4},
      {"part_type_alpha1", 2}, {"part_type_alpha2", 3}, {"part_type_alpha3", 4}, {"part_type_alpha", 4},
      {"part_type_blend", 2}, {"part_system_create", 0}, {"part_system_destroy", 1}, {"part_system_exists", 1},
      {"part_system_clear", 1}, {"part_system_draw_order", 2}, {"part_system_depth", 2},
      {"part_system_position", 3}, {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2},
      {"part_system_update", 1}, {"part_system_drawit", 1}, {"part_system_create_layer", 2},
      {"part_system_get_layer", 1}, {"part_system_layer", 2}, {"part_particles_create", 5},
      {"part_particles_create_color", 6}, {"part_particles_create_colour", 6}, {"part_particles_clear", 1},
      {"part_particles_count", 1}, {"part_emitter_create", 1}, {"part_emitter_destroy", 2},
      {"part_emitter_destroy_all", 1}, {"part_emitter_exists", 2}, {"part_emitter_clear", 2},
      {"part_emitter_region", 8}, {"part_emitter_burst", 4}, {"part_emitter_stream", 4},
      {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_clear", 0},
  };
  int32_t first = -1;
  ASSERT_TRUE(Function_FindId("part_type_create", &first));
  for (size_t i = 0; i < std::size(kTable); ++i) {
    const BuiltinFunction* f = Function_Record(first + int32_t(i));
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, kTable[i].name);
    EXPECT_EQ(f->argc, kTable[i].argc) << kTable[i].name;
    EXPECT_EQ(f->flag, 1) << kTable[i].name;
  }
  // Index 25 is part_type_color3 and index 28 is part_type_colour, so a three-colour call and the
  // four-argument colour call reach the same handler.
  EXPECT_EQ(Function_Handler(first + 25), Function_Handler(first + 28)) << "color3 and colour share a handler";
}

TEST_F(ParticleTest, TheBuiltinsDriveTypesSystemsAndEmitters) {
  const double ps = Real("part_system_create");
  const double t = Real("part_type_create");
  EXPECT_EQ(Real("part_type_exists", {Num(t)}), 1.0);
  EXPECT_EQ(Real("part_type_exists", {Num(t + 1)}), 0.0);
  // Life 4 and speed 3 at 180 degrees, so one update moves each particle 3 to the left.
  Call("part_type_life", {Num(t), Num(4), Num(4)});
  Call("part_type_speed", {Num(t), Num(3), Num(3), Num(0), Num(0)});
  Call("part_type_direction", {Num(t), Num(180), Num(180), Num(0), Num(0)});
  Call("part_type_alpha1", {Num(t), Num(0.25)});
  Call("part_type_color1", {Num(t), Num(0x00FF00)});
  Call("part_system_depth", {Num(ps), Num(-20)});
  EXPECT_FLOAT_EQ(ParticleSystem_GetDepth(int32_t(ps)), -20.0f);
  const double em = Real("part_emitter_create", {Num(ps)});
  EXPECT_EQ(em, 0.0);
  // Equal bounds make the region the single point (5, 7), so all three particles start there.
  Call("part_emitter_region", {Num(ps), Num(em), Num(5), Num(5), Num(7), Num(7), Num(0), Num(0)});
  Call("part_emitter_burst", {Num(ps), Num(em), Num(t), Num(3)});
  EXPECT_EQ(Real("part_particles_count", {Num(ps)}), 3.0);
  Call("part_system_update", {Num(ps)});
  const Particle p = Live(int32_t(ps))[0];
  // After one update x is 5 − 3 = 2, and the tolerance allows for cos 180 in floats; y stays at 7.
  EXPECT_NEAR(p.x, 2.0f, 1e-4);
  EXPECT_FLOAT_EQ(p.y, 7.0f);
  EXPECT_FLOAT_EQ(p.alpha, 0.25f);
  EXPECT_EQ(p.colour, 0x00FF00u);
  // Clearing a system removes its particles and its emitters.
  Call("part_system_clear", {Num(ps)});
  EXPECT_EQ(Real("part_particles_count", {Num(ps)}), 0.0);
  EXPECT_EQ(Real("part_emitter_exists", {Num(ps), Num(em)}), 0.0) << "clearing a system drops its emitters";
  EXPECT_EQ(Real("part_emitter_create", {Num(ps + 5)}), -1.0);
  Call("part_system_destroy", {Num(ps)});
  EXPECT_EQ(Real("part_system_exists", {Num(ps)}), 0.0);
  // Creating particles in the destroyed system prints the console message, leaves the call's
  // result undefined and raises no runtime error.
  Call("part_particles_create", {Num(ps), Num(0), Num(0), Num(t), Num(1)});
  EXPECT_EQ(g_console, "part_particles_create :: particle system does not exist!\n");
  EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(TakeError(), "") << "bad numbers are no runtime error";
}

TEST_F(ParticleTest, TheColourAliasesConfigureATypeAlike) {
  const double a = Real("part_type_create"), b = Real("part_type_create");
  // The four-argument colour call and color3 must store the same mode and the same six colour
  // entries.
  Call("part_type_colour", {Num(a), Num(1), Num(2), Num(3)});
  Call("part_type_color3", {Num(b), Num(1), Num(2), Num(3)});
  const ParticleType* ta = ParticleType_Get(int32_t(a));
  const ParticleType* tb = ParticleType_Get(int32_t(b));
  EXPECT_EQ(ta->colourMode, kColourThree);
  EXPECT_EQ(ta->colourMode, tb->colourMode);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ta->colour[i], tb->colour[i]);
  Call("part_type_alpha2", {Num(a), Num(1), Num(0)});
  EXPECT_FLOAT_EQ(ta->alpha2, 0.5f);
  // The arguments are min, max, increment, wiggle and relative, so the wiggle is 4 and relative is
  // 1.
  Call("part_type_orientation", {Num(a), Num(1), Num(2), Num(3), Num(4), Num(1)});
  EXPECT_EQ(ta->angRelative, 1);
  EXPECT_FLOAT_EQ(ta->angWiggle, 4.0f);
}

TEST_F(ParticleTest, LayerBuiltinsAnswerMinusOneWithoutALayer) {
  // The layer built-ins answer −1 with a layer name that is not found, with a number, or for a
  // system that does not exist.
  EXPECT_EQ(Real("part_system_create_layer", {Str("nowhere"), Num(1)}), -1.0);
  EXPECT_EQ(Real("part_system_create_layer", {Num(3)}), -1.0);
  EXPECT_EQ(Real("part_system_get_layer", {Num(0)}), -1.0);
  EXPECT_EQ(Real("part_system_layer", {Num(0), Str("x")}), -1.0);
  // A fresh table would have numbered the first system 0, so no layer call made one.
  EXPECT_FALSE(ParticleSystem_Exists(0)) << "no system was made";
}

// ---- screen effects ----

TEST_F(ParticleTest, AnUnknownEffectMakesBothSystemsAndAllTypesButNoParticle) {
  // The arguments are kind, x, y, size and colour; kind 12 is unknown, yet both effect systems and
  // every effect type are still created.
  Call("effect_create_above", {Num(12), Num(0), Num(0), Num(1), Num(0xFF)});
  ASSERT_TRUE(ParticleSystem_Exists(Effect_BelowSystem()));
  ASSERT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));
  // The two systems sit at depth 100000 and −100000, below and above everything else.
  EXPECT_FLOAT_EQ(ParticleSystem_GetDepth(Effect_BelowSystem()), 100000.0f);
  EXPECT_FLOAT_EQ(ParticleSystem_GetDepth(Effect_AboveSystem()), -100000.0f);
  EXPECT_EQ(ParticleTypes_Count(), kEffectTypeCount);
  EXPECT_EQ(Particles_Count(Effect_BelowSystem()) + Particles_Count(Effect_AboveSystem()), 0);
}

TEST_F(ParticleTest, ASmallExplosionAtTheBaseRate) {
  // True sends the effect to the below system, where its particles are read.
  Effect_Create(true, kEffectExplosion, 50, 60, 0, 0x0000FF);
  const ParticleType* a = ParticleType_Get(Effect_Type(0));
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->speedMin, 2.0f);
  EXPECT_EQ(a->lifeMin, 10);
  EXPECT_EQ(a->lifeMax, 15);
  EXPECT_EQ(a->shape, 10);
  const std::vector<Particle> p = Live(Effect_BelowSystem());
  // Size 0 gives 21 particles: the first takes the given colour and the last, index 20, is black.
  ASSERT_EQ(p.size(), 21u);
  EXPECT_EQ(p[0].colour, 0x0000FFu);
  EXPECT_EQ(p[20].colour, 0u) << "the dark puff";
  Call("effect_clear");
  EXPECT_EQ(Particles_Count(Effect_BelowSystem()), 0);
  // Freeing the types also clears the effect type slots, so Effect_Type(0) reports −1.
  Particles_Init();
  EXPECT_EQ(Effect_Type(0), -1) << "freeing the types forgets the effects' types";
}

// A room of the given speed and size, running at fps frames a second.
class EffectRateTest : public ParticleTest {
 protected:
  // The simple world stands in for the instance world with a room, and the hook reports s_fps as
  // the frames counted in the last second.
  void SetUp() override {
    ParticleTest::SetUp();
    g_InstanceWorld = SimpleWorld();
    SimpleWorld()->SetRoom(true);
    s_fps = 0;
    g_ParticleWorldHooks.framesLastSecond = [] { return s_fps; };
  }
  void TearDown() override {
    // The hook is removed before the room, so nothing reads the frame count once the room is gone.
    g_ParticleWorldHooks.framesLastSecond = nullptr;
    SimpleWorld()->SetRoom(false);
    ParticleTest::TearDown();
  }
  // Sets the room's speed and size and the frame rate the hook will report.
  void Run(int32_t speed, int32_t fps, int32_t width = 640, int32_t height = 480) {
    RoomVars* room = g_InstanceWorld->CurrentRoomVars();
    room->speed = speed;
    room->width = width;
    room->height = height;
    s_fps = fps;
  }
  // Static, so the captureless lambda in SetUp can read it.
  static inline int32_t s_fps = 0;
};

TEST_F(EffectRateTest, TheScaleFollowsTheRateTheGameRunsAt) {
  const struct {
    int32_t speed, fps;
    double scale;
  } cases[] = {
      {30, 30, 1.0}, {60, 30, 1.0}, {30, 60, 1.0}, {60, 60, 0.5}, {60, 55, 0.5}, {60, 40, 0.75}, {120, 60, 0.5},
  };
  for (const auto& c : cases) {
    Run(c.speed, c.fps);
    EXPECT_DOUBLE_EQ(Effect_SpeedScale(), c.scale) << c.speed << " at " << c.fps;
  }
}

// At scale 0.5 the explosion's speed halves from 2 to 1 and its life doubles from 10–15 to 20–30.
TEST_F(EffectRateTest, AtHalfScaleAnExplosionIsSlowerAndLivesLonger) {
  Run(60, 60);
  Effect_Create(true, kEffectExplosion, 0, 0, 0, 0xFFFFFF);
  const ParticleType* a = ParticleType_Get(Effect_Type(0));
  EXPECT_FLOAT_EQ(a->speedMin, 1.0f);
  EXPECT_FLOAT_EQ(a->speedIncr, -0.05f);
  EXPECT_EQ(a->lifeMin, 20);
  EXPECT_EQ(a->lifeMax, 30);
  EXPECT_EQ(ParticleType_Get(Effect_Type(1))->lifeMin, 30);
}

TEST_F(EffectRateTest, RainFallsFromJustAboveTheRoomWhereverItIsAskedFor) {
  Run(30, 30, 400, 300);
  // The requested point (5000, 5000) is ignored: drops start between 30 and 10 above the room's
  // top edge, and x stays within the bounds checked below even though the room is only 400 wide.
  Call("effect_create_above", {Num(kEffectRain), Num(5000), Num(5000), Num(2), Num(0xFF0000)});
  const std::vector<Particle> p = Live(Effect_AboveSystem());
  ASSERT_EQ(p.size(), 9u);
  for (const Particle& r : p) {
    EXPECT_GE(r.y, -30.0f);
    EXPECT_LT(r.y, -10.0f);
    EXPECT_GE(r.x, 0.0f);
    EXPECT_LT(r.x, 480.0f);
    // Life is 300 / 5 = 60, one fifth of the room's height.
    EXPECT_EQ(r.life, 60) << "a fifth of the room's height";
    EXPECT_EQ(r.colour, 0xFF0000u);
  }
  const ParticleType* rain = ParticleType_Get(Effect_Type(33));
  EXPECT_EQ(rain->shape, 3);
  EXPECT_EQ(rain->angRelative, 1);
}

TEST_F(EffectRateTest, SmokeSpreadsAroundThePointAndOtherSizesAreMedium) {
  Run(30, 30);
  // Size 7 is neither 0 nor 2, so it gives the medium smoke of 11 particles, all within 15 of
  // (100, 100).
  Effect_Create(true, kEffectSmoke, 100, 100, 7, 0x00FF00);
  const std::vector<Particle> p = Live(Effect_BelowSystem());
  ASSERT_EQ(p.size(), 11u) << "any size but 0 and 2 is medium";
  for (const Particle& r : p) {
    EXPECT_GE(r.x, 85.0f);
    EXPECT_LT(r.x, 115.0f);
    EXPECT_GE(r.y, 85.0f);
    EXPECT_LT(r.y, 115.0f);
  }
  // A firework of size 2 adds 250 particles to the same below system, so the count becomes 11 +
  // 250, and the last particle comes from effect type 13.
  Call("effect_create_below", {Num(kEffectFirework), Num(0), Num(0), Num(2), Num(0)});
  EXPECT_EQ(Particles_Count(Effect_BelowSystem()), 11 + 250);
  EXPECT_EQ(Live(Effect_BelowSystem()).back().type, Effect_Type(13)) << "every firework uses the middle type";
}

}  // namespace
