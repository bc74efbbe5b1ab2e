// The particle type table, its setters and the colour modes, and the
// fourteen built-in shape images with their textures.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/particles.h"
#include "core/numeric.h"
#include "gfx/readback.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "object/random.h"

namespace {

// Each slot's index is the type number scripts use. A destroyed type leaves a null slot, which
// ParticleType_Create fills again before it appends a new one.
std::vector<std::unique_ptr<ParticleType>> s_types;

// The texture for each shape is at that shape's number. ParticleShapes_CreateTextures fills it and
// ParticleShapes_Free releases it.
NativeTexture* s_shapeTextures[kParticleShapeCount] = {};
// The page entries found among the embedded images, indexed by shape number. A null means no image
// had that shape's name.
TexturePageEntry* s_shapeEntries[kParticleShapeCount] = {};

// The order must match the shape numbers, because ParticleShapes_LoadEmbedded stores the lookup of
// name s at s_shapeEntries[s].
const char* const kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square",    "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere",    "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

// A drawn colour component of modes 3 and 4: the range's values are
// unsigned, and the draw is truncated back to an integer.
uint32_t DrawComponent(uint32_t min, uint32_t max) {
  // An empty or reversed range returns min without drawing a random number. For example, min 200
  // and max 100 gives 200.
  if (max <= min) return min;
  const double v = double(Particle_Random(float(min), float(max), kDistrLinear));
  // The draw passes through float. Clamping to the uint32 range first keeps the truncation inside
  // the type's values.
  return uint32_t(TruncToInt64(std::clamp(v, 0.0, 4294967295.0)));
}

}  // namespace

// Colour modes 0, 3, 4 and 5 fix the colour at birth; 1 and 2 blend it over
// the life. A life of 0 or less keeps the birth colour.
void Particle_UpdateColour(Particle* p, const ParticleType* t) {
  // The six parameters mean different things in each mode: colours for modes 0, 1, 2 and 5, and
  // min/max ranges for modes 3 and 4.
  const uint32_t* c = t->colour;
  // Age 0 means the particle is being born, so the random or fixed starting colour is chosen here.
  if (p->age == 0) {
    switch (t->colourMode) {
      case kColourRGB: {
        const uint32_t r = DrawComponent(c[0], c[1]);
        const uint32_t g = DrawComponent(c[2], c[3]);
        const uint32_t b = DrawComponent(c[4], c[5]);
        // Packs as 0x00BBGGRR with red in the low byte. For example, r=255, g=128, b=0 gives
        // 0x0080FF.
        p->colour = b * 65536u + g * 256u + r;
        return;
      }
      case kColourHSV: {
        const uint32_t h = DrawComponent(c[0], c[1]);
        const uint32_t s = DrawComponent(c[2], c[3]);
        const uint32_t v = DrawComponent(c[4], c[5]);
        // Only the low byte of each draw is used. For example, a hue drawn as 300 becomes 44.
        const uint8_t hsv[3] = {uint8_t(h & 0xFF), uint8_t(s & 0xFF), uint8_t(v & 0xFF)};
        p->colour = Colour_FromHSV(hsv);
        return;
      }
      case kColourMix:
        p->colour = Colour_Merge(c[0], c[1], float(Random_Real(1.0)));
        return;
      default:
        // Modes 0, 1 and 2, and any unknown mode, start at the first colour.
        p->colour = c[0];
        return;
    }
  }
  // A life of 0 or less would make the division below meaningless. Modes 0, 3, 4 and 5 stop here
  // too, because neither branch matches them.
  if (p->age <= 0 || p->life <= 0) return;
  if (t->colourMode == kColourTwo) {
    // The fraction of life used, capped at 1 once age passes life. Age 25 of life 100 gives 0.25.
    const float f = std::min(1.0f, float(p->age) / float(p->life));
    p->colour = Colour_Merge(c[0], c[1], f);
  } else if (t->colourMode == kColourThree) {
    // Splits the life into two halves. Age 75 of life 100 gives f = 1.5, so the colour is halfway
    // from colour[1] to colour[2].
    const float f = std::min(2.0f, 2.0f * float(p->age) / float(p->life));
    p->colour = f < 1.0f ? Colour_Merge(c[0], c[1], f) : Colour_Merge(c[1], c[2], f - 1.0f);
  }
}

int32_t ParticleType_Create() {
  // Finds the lowest empty slot. With types 0, 1 and 2 where 1 was destroyed, the new type gets
  // number 1.
  size_t slot = 0;
  while (slot < s_types.size() && s_types[slot]) ++slot;
  // The table grows only when no hole is left.
  if (slot == s_types.size()) s_types.emplace_back();
  // A new record takes every default from ParticleType's member initialisers.
  s_types[slot] = std::make_unique<ParticleType>();
  return int32_t(slot);
}

ParticleType* ParticleType_Get(int32_t ind) {
  // Negative and past-the-end numbers give null. A destroyed slot also gives null, because its
  // pointer is empty.
  if (ind < 0 || size_t(ind) >= s_types.size()) return nullptr;
  return s_types[size_t(ind)].get();
}

bool ParticleType_Exists(int32_t ind) { return ParticleType_Get(ind) != nullptr; }

void ParticleType_Destroy(int32_t ind) {
  // The slot stays in the table as a hole, so ParticleTypes_Count does not go down.
  if (ParticleType_Get(ind)) s_types[size_t(ind)].reset();
}

void ParticleType_Clear(int32_t ind) {
  ParticleType* t = ParticleType_Get(ind);
  if (!t) return;
  // The additive flag and the colour parameters no mode reads unset survive.
  const uint8_t additive = t->additive;
  const uint32_t c3 = t->colour[3], c4 = t->colour[4], c5 = t->colour[5];
  *t = ParticleType{};
  t->additive = additive;
  t->colour[3] = c3;
  t->colour[4] = c4;
  t->colour[5] = c5;
}

void ParticleType_Shape(int32_t ind, int32_t shape) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->shape = shape;
    // Choosing a shape sets the sprite back to -1. Setting a sprite, by contrast, leaves the shape
    // field alone.
    t->sprite = -1;
  }
}

void ParticleType_Sprite(int32_t ind, int32_t sprite, bool animate, bool stretch, bool random) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomFrame = random;
  }
}

void ParticleType_Size(int32_t ind, float min, float max, float incr, float wiggle) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncr = incr;
    t->sizeWiggle = wiggle;
  }
}

void ParticleType_Scale(int32_t ind, float xscale, float yscale) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->xscale = xscale;
    t->yscale = yscale;
  }
}

void ParticleType_Life(int32_t ind, int32_t min, int32_t max) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->lifeMin = min;
    t->lifeMax = max;
  }
}

void ParticleType_Step(int32_t ind, int32_t number, int32_t type) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->stepNumber = number;
    t->stepType = type;
  }
}

void ParticleType_Death(int32_t ind, int32_t number, int32_t type) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->deathNumber = number;
    t->deathType = type;
  }
}

void ParticleType_Speed(int32_t ind, float min, float max, float incr, float wiggle) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncr = incr;
    t->speedWiggle = wiggle;
  }
}

void ParticleType_Direction(int32_t ind, float min, float max, float incr, float wiggle) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->dirMin = min;
    t->dirMax = max;
    t->dirIncr = incr;
    t->dirWiggle = wiggle;
  }
}

void ParticleType_Gravity(int32_t ind, float amount, float direction) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->gravity = amount;
    t->gravityDir = direction;
  }
}

void ParticleType_Orientation(int32_t ind, float min, float max, float incr, float wiggle, bool relative) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->angMin = min;
    t->angMax = max;
    t->angIncr = incr;
    t->angWiggle = wiggle;
    t->angRelative = relative;
  }
}

void ParticleType_Colour1(int32_t ind, uint32_t c1) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    // Each colour setter also switches the mode, so the last setter called decides. Parameters the
    // setter does not write keep their old values.
    t->colourMode = kColourOne;
    t->colour[0] = c1;
  }
}

void ParticleType_Colour2(int32_t ind, uint32_t c1, uint32_t c2) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->colourMode = kColourTwo;
    t->colour[0] = c1;
    t->colour[1] = c2;
  }
}

void ParticleType_Colour3(int32_t ind, uint32_t c1, uint32_t c2, uint32_t c3) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->colourMode = kColourThree;
    t->colour[0] = c1;
    t->colour[1] = c2;
    t->colour[2] = c3;
  }
}

namespace {
// Writes all six parameters in order, so RGB and HSV replace every colour slot at once.
void SetSix(int32_t ind, int32_t mode, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->colourMode = mode;
    const uint32_t v[6] = {a, b, c, d, e, f};
    std::copy(v, v + 6, t->colour);
  }
}
}  // namespace

void ParticleType_ColourRGB(int32_t ind, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax, uint32_t bmin,
                            uint32_t bmax) {
  SetSix(ind, kColourRGB, rmin, rmax, gmin, gmax, bmin, bmax);
}

void ParticleType_ColourHSV(int32_t ind, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax, uint32_t vmin,
                            uint32_t vmax) {
  SetSix(ind, kColourHSV, hmin, hmax, smin, smax, vmin, vmax);
}

void ParticleType_ColourMix(int32_t ind, uint32_t c1, uint32_t c2) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->colourMode = kColourMix;
    t->colour[0] = c1;
    t->colour[1] = c2;
  }
}

// A single alpha is stored as three equal stages.
void ParticleType_Alpha1(int32_t ind, float a) { ParticleType_Alpha3(ind, a, a, a); }

// The middle stage is the average. For example, a1 = 0 and a2 = 1 store 0, 0.5 and 1.
void ParticleType_Alpha2(int32_t ind, float a1, float a2) { ParticleType_Alpha3(ind, a1, (a1 + a2) / 2.0f, a2); }

void ParticleType_Alpha3(int32_t ind, float a1, float a2, float a3) {
  if (ParticleType* t = ParticleType_Get(ind)) {
    t->alpha1 = a1;
    t->alpha2 = a2;
    t->alpha3 = a3;
  }
}

void ParticleType_Blend(int32_t ind, bool additive) {
  if (ParticleType* t = ParticleType_Get(ind)) t->additive = additive;
}

// Counts slots, destroyed ones included, so this is one past the highest number ever handed out.
int32_t ParticleTypes_Count() { return int32_t(s_types.size()); }

void ParticleTypes_FreeAll() {
  s_types.clear();
  // Releases the storage so that numbering restarts at 0.
  s_types.shrink_to_fit();
  // The effects' type numbers no longer point at anything, so the effects must make their types
  // again.
  Effect_ForgetTypes();
}

// ---- shapes ----

namespace {

constexpr int kSize = kParticleShapeSize;
constexpr float kCentre = kSize / 2.0f;
constexpr float kPi = 3.14159265358979f;

// A repeatable value noise in 0..1 over the plane, for the ragged shapes.
float Hash(int32_t x, int32_t y, uint32_t salt) {
  // Mixes the integer lattice point and the salt with wrapping unsigned arithmetic. The same
  // inputs always give the same value.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // The low 16 bits scaled to 0..1, so 0xFFFF gives exactly 1.
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Noise(float x, float y, uint32_t salt) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = int32_t(fx), iy = int32_t(fy);
  const float tx = x - fx, ty = y - fy;
  // Smoothstep weights make the interpolation ease in and out at lattice points. For example, t =
  // 0.25 gives 0.15625 and t = 0.5 gives 0.5.
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = Hash(ix, iy, salt), b = Hash(ix + 1, iy, salt);
  const float c = Hash(ix, iy + 1, salt), d = Hash(ix + 1, iy + 1, salt);
  // Blends the two row blends (a to b, c to d) by sy, which is a bilinear mix of the four corner
  // hashes.
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Several octaves, 0..1.
float Turbulence(float x, float y, uint32_t salt) {
  // The weights sum to 1, so the result stays in 0..1. Each octave has its own salt, so the layers
  // do not line up.
  return 0.5f * Noise(x, y, salt) + 0.3f * Noise(x * 2, y * 2, salt + 1) + 0.2f * Noise(x * 4, y * 4, salt + 2);
}

float Saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Edge coverage of a shape whose signed distance (inside negative) is d.
float Edge(float d) { return Saturate(0.5f - d); }

// A five-pointed star's signed distance, approximately, from its outline.
bool InStar(float x, float y, int points, float outer, float inner) {
  const float r = std::sqrt(x * x + y * y);
  if (r > outer) return false;
  // The quarter turn puts a point where the angle is straight up in image rows (negative dy).
  float a = std::atan2(y, x) + kPi / 2;
  const float sector = 2 * kPi / float(points);
  // atan2 is at least -pi, so adding 4 pi makes the fmod argument positive.
  a = std::fmod(a + 4 * kPi, sector);
  const float t = std::fabs(a - sector / 2) / (sector / 2);  // 1 at a point, 0 between
  // The outline runs straight from a point to the notch between points.
  const float limit = inner + (outer - inner) * t;
  // A point reaches the outer radius and a notch only the inner one.
  return r <= limit;
}

// Alpha of one shape at the pixel's centre offset (dx, dy) from the middle.
float ShapeAlpha(int32_t shape, float dx, float dy) {
  const float r = std::sqrt(dx * dx + dy * dy);
  switch (shape) {
    case 0:  // pixel: a small dot, so that size 1 gives a speck
      // Pixel-centre offsets of ±0.5 and ±1.5 pass, which makes a 4 x 4 block in the middle.
      return std::fabs(dx) < 2 && std::fabs(dy) < 2 ? 1.0f : 0.0f;
    case 1:  // disk
      return Edge(r - 30.0f);
    case 2:  // square
      // Offsets up to 30.5 pass, so the square is 62 pixels wide with a one-pixel empty border.
      return std::fabs(dx) < 31 && std::fabs(dy) < 31 ? 1.0f : 0.0f;
    case 3:  // line: a horizontal bar, soft across
      // Rows at |dy| 0.5, 1.5 and 2.5 get 0.83, 0.5 and 0.17, so the bar is six rows tall.
      return std::fabs(dx) < 31 ? Saturate(1.0f - std::fabs(dy) / 3.0f) : 0.0f;
    case 4: {  // star, by four-by-four supersampling for clean points
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (InStar(dx - 0.375f + 0.25f * float(sx), dy - 0.375f + 0.25f * float(sy), 5, 30.0f, 12.0f)) ++inside;
      return float(inside) / 16.0f;
    }
    case 5:  // circle: a thin outline
      // The outline is centred on radius 29 and is about three pixels wide with soft sides.
      return Edge(std::fabs(r - 29.0f) - 1.5f);
    case 6: {  // ring: a broad band fading to both sides
      const float band = std::fabs(r - 24.0f) / 7.0f;
      // Full at radius 24, falling as a parabola to zero at radii 17 and 31.
      return Saturate(1.0f - band * band);
    }
    case 7:  // sphere: solid in the middle, falling off to the rim
      // Radius 0 gives 1 and radius 15.5 gives 0.75.
      return r < 31 ? Saturate(1.0f - (r * r) / (31.0f * 31.0f)) : 0.0f;
    case 8: {  // flare: a bright core with a wide glow and four faint rays
      const float glow = std::exp(-r * r / 120.0f) + 0.35f * std::exp(-r / 9.0f);
      const float rays = std::exp(-std::fabs(dx) * 1.2f) + std::exp(-std::fabs(dy) * 1.2f);
      // The last factor falls to zero at radius 31, so the glow and rays do not reach the image
      // border.
      return Saturate(glow + 0.5f * rays) * Saturate(1.0f - r / 31.0f);
    }
    case 9: {  // spark: a sharp four-point star
      const float ax = std::fabs(dx), ay = std::fabs(dy);
      // Each arm is about two pixels thick across and thins linearly to nothing 31 pixels out.
      const float arm = std::max(Saturate(1.0f - ay * 0.5f - ax / 31.0f), Saturate(1.0f - ax * 0.5f - ay / 31.0f));
      return Saturate(arm + std::exp(-r * r / 10.0f));
    }
    case 10: {  // explosion: a ragged ball, denser inside
      // A noisy edge radius between 22 and 31. The offset and salt keep this noise independent of
      // the density noise below.
      const float edge = 22.0f + 9.0f * Turbulence(dx / 9.0f + 8, dy / 9.0f + 8, 10);
      return Saturate((edge - r) / 6.0f) * (0.55f + 0.45f * Turbulence(dx / 5.0f, dy / 5.0f, 11));
    }
    case 11: {  // cloud: a few soft overlapping puffs
      // Each puff is {centre x, centre y, radius} in pixels from the middle.
      const float puffs[4][3] = {{-12, 4, 15}, {10, 5, 16}, {0, -8, 17}, {2, 12, 13}};
      float a = 0;
      for (const auto& p : puffs) {
        const float ddx = dx - p[0], ddy = dy - p[1];
        a += std::exp(-(ddx * ddx + ddy * ddy) / (p[2] * p[2]));
      }
      // The last factor fades everything over the outer four pixels before radius 31.
      return Saturate(a * 0.8f) * Saturate((31.0f - r) / 4.0f);
    }
    case 12: {  // smoke: a thin, streaky soft blob
      const float body = std::exp(-r * r / 300.0f);
      return Saturate(body * (0.35f + 0.65f * Turbulence(dx / 7.0f + 3, dy / 7.0f + 3, 12))) *
             Saturate((31.0f - r) / 4.0f);
    }
    case 13: {  // snow: six arms with side twigs
      float a = 0;
      for (int k = 0; k < 6; ++k) {
        const float ang = float(k) * kPi / 3.0f;
        const float ux = std::cos(ang), uy = std::sin(ang);
        // Coordinates along the arm and across it. An arm covers along from -1 to 28.
        const float along = dx * ux + dy * uy, across = -dx * uy + dy * ux;
        if (along > -1 && along < 28) a = std::max(a, Saturate(1.6f - std::fabs(across)));
        // Twigs branch off at two thirds of the arm, pointing outward.
        for (float side : {-1.0f, 1.0f}) {
          const float tx = along - 17.0f, ty = across;
          // A unit direction 60 degrees off the arm; side picks which side of the arm the twig is
          // on.
          const float bx = 0.5f, by = 0.866f * side;
          const float t = tx * bx + ty * by, off = -tx * by + ty * bx;
          // Twigs start at the arm's point 17 and run 8 pixels.
          if (t > 0 && t < 8) a = std::max(a, Saturate(1.3f - std::fabs(off)));
        }
      }
      // Adds a solid hub of radius 4 in the centre.
      return Saturate(a + Saturate(1.0f - r / 4.0f));
    }
    default:
      return 0.0f;
  }
}

}  // namespace

void ParticleShape_MakeImage(int32_t shape, uint32_t* pixels) {
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // With 64 pixels, x = 0 maps to -31.5 and x = 63 to 31.5, so the shapes are centred between
      // the middle pixels.
      const float a = ShapeAlpha(shape, float(x) + 0.5f - kCentre, float(y) + 0.5f - kCentre);
      // Rounded to the nearest step, so coverage 0.5 becomes 128.
      const uint32_t alpha = uint32_t(TruncToInt32(Saturate(a) * 255.0f + 0.5f));
      // The colour is always white, and only alpha carries the shape.
      pixels[y * kSize + x] = (alpha << 24) | 0xFFFFFFu;
    }
}

void ParticleShapes_Free() {
  for (NativeTexture*& t : s_shapeTextures) {
    if (t) NativeTexture_Free(t);
    // Nulling the pointer makes a second call, or ParticleShape_Texture afterwards, see no texture
    // instead of a freed one.
    t = nullptr;
  }
}

void ParticleShapes_CreateTextures() {
  // Frees any earlier textures, so calling this again replaces the textures instead of leaving the
  // old ones.
  ParticleShapes_Free();
  // One buffer is filled again for each shape in turn.
  std::vector<uint32_t> pixels(size_t(kSize) * kSize);
  for (int32_t s = 0; s < kParticleShapeCount; ++s) {
    ParticleShape_MakeImage(s, pixels.data());
    s_shapeTextures[s] = NativeTexture_CreateFromPixels(pixels.data(), kSize, kSize, nullptr);
  }
}

void ParticleShapes_LoadEmbedded() {
  for (int32_t s = 0; s < kParticleShapeCount; ++s) {
    const EmbeddedImage* e = EMBI_Find(kShapeNames[s], true);
    // A name not found leaves the entry null, which ParticleShape_PageEntry then returns.
    s_shapeEntries[s] = e ? e->entry : nullptr;
  }
}

NativeTexture* ParticleShape_Texture(int32_t shape) {
  // Shape numbers outside 0 to 13 give null instead of reading past the table.
  return shape >= 0 && shape < kParticleShapeCount ? s_shapeTextures[shape] : nullptr;
}

TexturePageEntry* ParticleShape_PageEntry(int32_t shape) {
  return shape >= 0 && shape < kParticleShapeCount ? s_shapeEntries[shape] : nullptr;
}
