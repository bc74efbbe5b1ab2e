// The twelve ready-made screen effects: two particle systems of the engine's
// own (far below and far above every instance) and 35 particle types that
// are set afresh on each effect, with speeds and lives scaled to the rate
// the game actually runs at.
#include "builtins/particles.h"
#include "core/numeric.h"
#include "object/object_modes.h"
#include "object/random.h"
#include "object/world_iface.h"

namespace {

// Indices of the two effect systems, or -1 while there are none. System() treats -1 as missing, so
// Effect_EnsureSystems makes them. Effect_ForgetSystems puts both back to -1 after the system
// table has been emptied.
int32_t s_below = -1, s_above = -1;
// Whether s_types holds made types. Effect_ForgetTypes only clears this flag, so the next
// Effect_EnsureSystems creates a fresh set.
bool s_typesMade = false;
// One particle type per slot, indexed by the offsets below. Particles look up their type's
// settings on every step, so re-setting a slot for a new effect also changes live particles left
// from an earlier effect of the same kind and size.
int32_t s_types[kEffectTypeCount];

// Where each kind's types start in the making order.
enum : int32_t {
  // Explosions take two slots per size (0 to 5). Ring through cloud each take three consecutive
  // slots, one per size 0 to 2. Rain and snow take one slot each, so the last index is 34.
  kFirstExplosion = 0, kFirstRing = 6, kFirstEllipse = 9, kFirstFirework = 12, kFirstSmoke = 15,
  kFirstSmokeUp = 18, kFirstStar = 21, kFirstSpark = 24, kFirstFlare = 27, kFirstCloud = 30,
  kRainType = 33, kSnowType = 34,
};

constexpr int32_t kShapeLine = 3, kShapeStar = 4, kShapeRing = 6, kShapeFlare = 8, kShapeSpark = 9,
                  kShapeExplosion = 10, kShapeSnow = 13;

// The flag is set before the loop, and every slot gets a newly created type.
void Effect_CreateTypes() {
  s_typesMade = true;
  for (int32_t& t : s_types) t = ParticleType_Create();
}

// A life in steps at the game's rate: divided by the scale, halves to even.
int32_t Life(double steps, double s) { return TruncToInt32(RoundHalfEven(steps / s)); }

// Both ends of the range are scaled, so a type's life is random between the two scaled values.
void SetLife(int32_t type, double a, double b, double s) { ParticleType_Life(type, Life(a, s), Life(b, s)); }

// Null when there is no world. Callers then fall back to a speed of 30 or a room size of zero.
const RoomVars* Room() { return g_InstanceWorld ? g_InstanceWorld->CurrentRoomVars() : nullptr; }

// Makes twenty coloured particles of slot a that fly outward in every direction and slow down,
// plus one particle of slot b with colour 0 that grows in place. Speeds and per-step increments
// are multiplied by s while lives are divided by it. At s = 0.5 (a 60-step game), a size-2 burst
// starts at speed 3.5 and lives 30 to 40 steps.
void Explosion(int32_t ps, int32_t size, float x, float y, uint32_t c, double s) {
  static const struct {
    float size, incrA, speed, speedIncr, lifeMin, lifeMax, incrB, lifeB;
  } kSizes[3] = {{0.1f, 0.05f, 2, -0.1f, 10, 15, 0.1f, 15},
                 {0.3f, 0.1f, 4, -0.18f, 12, 17, 0.2f, 17},
                 {0.4f, 0.2f, 7, -0.2f, 15, 20, 0.4f, 20}};
  // size is always 0, 1 or 2 here, because Effect_Create maps every other value to 1.
  const auto& k = kSizes[size];
  const float fs = float(s);
  // Size 2 uses slots 4 and 5, size 0 uses slots 0 and 1.
  const int32_t a = s_types[kFirstExplosion + 2 * size], b = s_types[kFirstExplosion + 2 * size + 1];
  ParticleType_Shape(a, kShapeExplosion);
  ParticleType_Size(a, k.size, k.size, k.incrA * fs, 0);
  ParticleType_Orientation(a, 0, 360, 0, 0, false);
  ParticleType_Direction(a, 0, 360, 0, 0);
  ParticleType_Speed(a, k.speed * fs, k.speed * fs, k.speedIncr * fs, 0);
  ParticleType_Alpha2(a, 0.6f, 0);
  SetLife(a, k.lifeMin, k.lifeMax, s);
  ParticleType_Shape(b, kShapeExplosion);
  ParticleType_Size(b, k.size, k.size, k.incrB * fs, 0);
  ParticleType_Orientation(b, 0, 360, 0, 0, false);
  ParticleType_Alpha2(b, 0.8f, 0);
  SetLife(b, k.lifeB, k.lifeB, s);
  Particles_CreateColour(ps, x, y, a, c, 20);
  Particles_CreateColour(ps, x, y, b, 0, 1);
}

// A single particle that grows from size 0 and fades out. The ellipse uses its own slots with
// faster growth and a y scale of one half, so setting it never disturbs the ring's slots.
void RingOrEllipse(int32_t ps, bool ellipse, int32_t size, float x, float y, uint32_t c, double s) {
  static const float kIncrRing[3] = {0.15f, 0.25f, 0.4f}, kIncrEllipse[3] = {0.2f, 0.35f, 0.6f};
  static const float kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
  const int32_t t = s_types[(ellipse ? kFirstEllipse : kFirstRing) + size];
  ParticleType_Shape(t, kShapeRing);
  ParticleType_Alpha2(t, 1, 0);
  ParticleType_Size(t, 0, 0, (ellipse ? kIncrEllipse : kIncrRing)[size] * float(s), 0);
  if (ellipse) ParticleType_Scale(t, 1, 0.5f);
  SetLife(t, kLife[size][0], kLife[size][1], s);
  Particles_CreateColour(ps, x, y, t, c, 1);
}

// Throws 75, 150 or 250 particles in all directions, pulled by gravity at 270 degrees, with a
// stronger pull for larger sizes.
void Firework(int32_t ps, int32_t size, float x, float y, uint32_t c, double s) {
  static const float kSpeedMax[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
  static const float kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
  static const int32_t kCount[3] = {75, 150, 250};
  const float fs = float(s);
  const int32_t t = s_types[kFirstFirework + 1];
  ParticleType_Shape(t, kShapeFlare);
  ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
  ParticleType_Speed(t, 0.5f * fs, kSpeedMax[size] * fs, 0, 0);
  ParticleType_Direction(t, 0, 360, 0, 0);
  ParticleType_Alpha2(t, 1, 0.4f);
  SetLife(t, kLife[size][0], kLife[size][1], s);
  ParticleType_Gravity(t, kGravity[size] * fs, 270);
  Particles_CreateColour(ps, x, y, t, c, kCount[size]);
}

// Rising smoke gets an upward speed (direction 90). Plain smoke never sets speed or direction on
// its own slots. Every puff shrinks by 0.01 times s each step.
void Smoke(int32_t ps, bool rising, int32_t size, float x, float y, uint32_t c, double s) {
  static const float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
  static const float kSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
  static const float kLife[3] = {25, 30, 50};
  static const int32_t kCount[3] = {6, 11, 16}, kSpread[3] = {5, 15, 30};
  const float fs = float(s);
  const int32_t t = s_types[(rising ? kFirstSmokeUp : kFirstSmoke) + size];
  ParticleType_Shape(t, kShapeExplosion);
  ParticleType_Size(t, kSize[size][0], kSize[size][1], -0.01f * fs, 0);
  ParticleType_Alpha2(t, 0.4f, 0);
  if (rising) {
    ParticleType_Speed(t, kSpeed[size][0] * fs, kSpeed[size][1] * fs, 0, 0);
    ParticleType_Direction(t, 90, 90, 0, 0);
  }
  SetLife(t, kLife[size], kLife[size], s);
  // Each puff lands within d of the centre on both axes. For size 1 that is eleven puffs within
  // about 15 pixels of (x, y).
  const int32_t d = kSpread[size];
  for (int32_t i = 0; i < kCount[size]; ++i) {
    const float py = y - float(d) + float(Random_Int(2 * d));
    const float px = x - float(d) + float(Random_Int(2 * d));
    Particles_CreateColour(ps, px, py, t, c, 1);
  }
}

// Star, spark and flare differ only in their block of slots and their shape. Each is one particle
// that starts at kSize and shrinks each step.
void Twinkle(int32_t ps, int32_t first, int32_t shape, int32_t size, float x, float y, uint32_t c, double s) {
  static const float kSize[3] = {0.4f, 0.75f, 1.2f}, kIncr[3] = {-0.02f, -0.03f, -0.04f};
  static const float kLife[3] = {20, 25, 30};
  const int32_t t = s_types[first + size];
  ParticleType_Shape(t, shape);
  ParticleType_Size(t, kSize[size], kSize[size], kIncr[size] * float(s), 0);
  ParticleType_Orientation(t, 0, 360, 0, 0, false);
  SetLife(t, kLife[size], kLife[size], s);
  Particles_CreateColour(ps, x, y, t, c, 1);
}

// A flattened puff whose alpha rises from 0 to 0.3 at mid-life and back to 0, lasting 100 steps at
// s = 1.
void Cloud(int32_t ps, int32_t size, float x, float y, uint32_t c, double s) {
  static const float kSize[3] = {2, 4, 8};
  const int32_t t = s_types[kFirstCloud + size];
  ParticleType_Shape(t, kShapeExplosion);
  ParticleType_Size(t, kSize[size], kSize[size], 0, 0);
  ParticleType_Scale(t, 1, 0.5f);
  ParticleType_Alpha3(t, 0, 0.3f, 0);
  SetLife(t, 100, 100, s);
  Particles_CreateColour(ps, x, y, t, c, 1);
}

// Rain and snow fall over the whole room from just above its top edge.
void Weather(int32_t ps, bool snow, int32_t size, uint32_t c, double s) {
  // With no room the width and height are 0. The life then comes out as 0, so each drop dies on
  // its first step.
  const RoomVars* room = Room();
  const float width = room ? float(room->width) : 0.0f, height = room ? float(room->height) : 0.0f;
  const float fs = float(s);
  const int32_t t = s_types[snow ? kSnowType : kRainType];
  if (snow) {
    ParticleType_Shape(t, kShapeSnow);
    ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(t, 0.6f);
    ParticleType_Orientation(t, 0, 360, 0, 0, false);
    ParticleType_Speed(t, 2.5f * fs, 3.0f * fs, 0, 0);
    ParticleType_Direction(t, 240, 300, 0, 20);
  } else {
    ParticleType_Shape(t, kShapeLine);
    ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
    ParticleType_Orientation(t, 0, 0, 0, 0, true);
    ParticleType_Speed(t, 7.0f * fs, 7.0f * fs, 0, 0);
    ParticleType_Direction(t, 260, 260, 0, 0);
    ParticleType_Alpha1(t, 0.4f);
  }
  // Life is proportional to room height: rain 0.2 times the height, snow 0.5 times. In a 480-high
  // room at s = 1 that is 96 and 240 steps.
  const int32_t life = Life((snow ? 0.5 : 0.2) * double(height), s);
  ParticleType_Life(t, life, life);
  static const int32_t kRain[3] = {2, 5, 9}, kSnow[3] = {1, 3, 7};
  const int32_t count = (snow ? kSnow : kRain)[size];
  for (int32_t i = 0; i < count; ++i) {
    // Drops start between 30 and about 10 pixels above the top edge. x spans 0 to 1.2 times the
    // width, and snow is shifted 60 pixels left.
    const float py = float(Random_Real(20.0)) - 30.0f;
    float px = float(Random_Real(1.0)) * 1.2f * width;
    if (snow) px -= 60.0f;
    Particles_CreateColour(ps, px, py, t, c, 1);
  }
}

}  // namespace

// A value of 1 or less that shrinks speeds and stretches lives when the game runs above 30 steps.
// r is the room speed (30 with no room), replaced in the new format by the game speed hook. f is
// the measured frame rate, or 0 without the hook. If either is 30 or below the result is 1. When
// r/f is under 1.2 the result is 30/r, otherwise 30/f. r = 60, f = 58 gives 0.5; r = 60, f = 40
// gives 0.75.
double Effect_SpeedScale() {
  const RoomVars* room = Room();
  double r = room ? double(room->speed) : 30.0;
  if (g_ObjectModes.newFormat && g_ParticleWorldHooks.gameSpeed) r = double(TruncToInt32(g_ParticleWorldHooks.gameSpeed()));
  const double f = g_ParticleWorldHooks.framesLastSecond ? double(g_ParticleWorldHooks.framesLastSecond()) : 0.0;
  if (r <= 30 || f <= 30) return 1.0;
  return r / f < 1.2 ? 30.0 / r : 30.0 / f;
}

// Recreates either system if it was destroyed, as a persistent system with no layer. In the new
// format, ParticleSystem_Depth also re-registers it as a depth-only element. Types are made once
// until forgotten.
void Effect_EnsureSystems() {
  if (!ParticleSystem_Exists(s_below)) {
    s_below = ParticleSystem_Create(-1, true);
    ParticleSystem_Depth(s_below, g_ObjectModes.newFormat ? 50.0f : 100000.0f);
  }
  if (!ParticleSystem_Exists(s_above)) {
    s_above = ParticleSystem_Create(-1, true);
    ParticleSystem_Depth(s_above, g_ObjectModes.newFormat ? -15000.0f : -100000.0f);
  }
  if (!s_typesMade) Effect_CreateTypes();
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  Effect_EnsureSystems();
  const int32_t ps = below ? s_below : s_above;
  // Sizes other than 0 and 2 become 1, so -1 or 5 both give the medium effect.
  const int32_t sz = size == 0 ? 0 : size == 2 ? 2 : 1;
  const double s = Effect_SpeedScale();
  // An unknown kind creates nothing, though the systems and types have already been ensured.
  switch (kind) {
    case kEffectExplosion: Explosion(ps, sz, x, y, colour, s); break;
    case kEffectRing: RingOrEllipse(ps, false, sz, x, y, colour, s); break;
    case kEffectEllipse: RingOrEllipse(ps, true, sz, x, y, colour, s); break;
    case kEffectFirework: Firework(ps, sz, x, y, colour, s); break;
    case kEffectSmoke: Smoke(ps, false, sz, x, y, colour, s); break;
    case kEffectSmokeUp: Smoke(ps, true, sz, x, y, colour, s); break;
    case kEffectStar: Twinkle(ps, kFirstStar, kShapeStar, sz, x, y, colour, s); break;
    case kEffectSpark: Twinkle(ps, kFirstSpark, kShapeSpark, sz, x, y, colour, s); break;
    case kEffectFlare: Twinkle(ps, kFirstFlare, kShapeFlare, sz, x, y, colour, s); break;
    case kEffectCloud: Cloud(ps, sz, x, y, colour, s); break;
    case kEffectRain: Weather(ps, false, sz, colour, s); break;
    case kEffectSnow: Weather(ps, true, sz, colour, s); break;
    default: break;
  }
}

// Drops the particles of both systems but keeps the systems and types. With indices of -1 nothing
// happens.
void Effect_Clear() {
  ParticleSystem_ClearParticles(s_below);
  ParticleSystem_ClearParticles(s_above);
}

int32_t Effect_BelowSystem() { return s_below; }
int32_t Effect_AboveSystem() { return s_above; }
// -1 before the types are made or for an index outside the table.
int32_t Effect_Type(int32_t n) { return s_typesMade && n >= 0 && n < kEffectTypeCount ? s_types[n] : -1; }
void Effect_ForgetTypes() { s_typesMade = false; }
void Effect_ForgetSystems() { s_below = s_above = -1; }
