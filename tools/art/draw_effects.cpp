// Effects: puffs, dust, explosions, hits, the sword's beam and hit boxes,
// lights and glows, particles, water surfaces and the boss's laser.
#include "art/canvas.h"

#include <cmath>

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// A cloud of round puffs around (cx, cy) growing with t and fading.
void Puffs(Canvas& c, float cx, float cy, float t, float spread, float size, int count, int seed, const Ramp& r,
           float rise = 0) {
  // Both passes compute the same a, d, x, y and s for each puff. The first draws every outline as
  // a disc one pixel larger in r.c[0]; the second shades each puff with the rest of the ramp. So
  // no outline is drawn over another puff's shading.
  for (int i = 0; i < count; ++i) {
    const float a = float(i) / float(count) * 2 * kPi + Hash(i, 0, seed) * 0.6f;
    // Puffs move out as t grows, from 0.3 spread at t = 0 to 1.2 spread at t = 1, squeezed
    // vertically by 0.7 and lifted by rise * t. They shrink to 15% of their size, and any under
    // 0.6 px is skipped.
    const float d = spread * (0.3f + t * 0.9f) * (0.7f + Hash(i, 1, seed) * 0.5f);
    const float x = cx + std::cos(a) * d, y = cy + std::sin(a) * d * 0.7f - rise * t;
    const float s = size * (1 - t * 0.85f) * (0.7f + Hash(i, 2, seed) * 0.5f);
    if (s < 0.6f) continue;
    c.Ellipse(x, y, s + 1, s + 1, r.c[0]);
  }
  for (int i = 0; i < count; ++i) {
    const float a = float(i) / float(count) * 2 * kPi + Hash(i, 0, seed) * 0.6f;
    const float d = spread * (0.3f + t * 0.9f) * (0.7f + Hash(i, 1, seed) * 0.5f);
    const float x = cx + std::cos(a) * d, y = cy + std::sin(a) * d * 0.7f - rise * t;
    const float s = size * (1 - t * 0.85f) * (0.7f + Hash(i, 2, seed) * 0.5f);
    if (s < 0.6f) continue;
    // The ramp without its first colour, so r needs at least two entries.
    ShadedEllipse(c, x, y, s, s, Ramp{{r.c.begin() + 1, r.c.end()}});
  }
}

// A fiery explosion: a flash, a fireball, then smoke rising and thinning.
void Blast(Canvas& c, int f, int n, float cx, float cy, float radius, int seed) {
  // t runs from 0 on the first frame to 1 on the last; max(1, n - 1) avoids a division by zero
  // when n is 1. With n = 10, frames 0-1 (t up to 0.11) are the flash, frames 2-4 are fire and
  // frame 5 on is grey smoke. The hot inner puffs last until t = 0.5 (frame 4) and sparks until t
  // = 0.7 (frame 6).
  const float t = float(f) / float(std::max(1, n - 1));
  if (t < 0.12f) {
    c.Ellipse(cx, cy, radius * (0.4f + t * 4), radius * (0.4f + t * 4), C("gold3"));
    c.Ellipse(cx, cy, radius * (0.2f + t * 3), radius * (0.2f + t * 3), C("white"));
    return;
  }
  const Ramp fire = t < 0.45f ? R({"hero0", "red", "hero2", "gold2", "gold3"}) : R({"grey0", "grey1", "grey2", "grey3", "grey4"});
  Puffs(c, cx, cy, t, radius * 0.8f, radius * 0.42f, 9, seed, fire, radius * 0.9f);
  if (t < 0.5f) Puffs(c, cx, cy - radius * 0.2f, t, radius * 0.4f, radius * 0.25f, 6, seed + 1, R({"hero2", "gold2", "gold3", "white"}), radius * 0.6f);
  // Sparks.
  for (int i = 0; i < 10; ++i) {
    const float a = Hash(i, 3, seed) * 2 * kPi;
    const float d = radius * (0.4f + t * 1.2f);
    if (t > 0.7f) break;
    c.Set(int(cx + std::cos(a) * d), int(cy + std::sin(a) * d - t * radius * 0.4f), C("gold3"));
  }
}

// Covers an ellipse of radii rx and ry around (cx, cy), measured at pixel centres. The strength 1
// - d is split into `bands` steps, and the Bayer value added before truncation picks between
// neighbouring steps per pixel. Each step composites col at maxAlpha * level / bands, and the loop
// runs only over the canvas.
void Glow(Canvas& c, float cx, float cy, float rx, float ry, Pixel col, int maxAlpha, int bands = 4) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= 1) continue;
      const float a = (1 - d);
      const int level = int(a * float(bands) + Bayer(x, y) * 0.999f);
      if (level > 0) c.Over(x, y, WithAlpha(col, maxAlpha * level / bands));
    }
}

// Each column's surface sits at row 4 plus or minus 1.5 (rounded): a sine of period 16 columns
// that moves a quarter cycle per frame, so four frames loop. The crest row takes r.c[3] and the
// next r.c[2], both at alpha 230; below them the first two colours blend over 60 rows of depth at
// the given alpha. A glint three rows down lands at column 3, 15, 11 and 7 on frames 0-3.
void Water(Canvas& c, int f, const Ramp& r, int alpha) {
  // 16 wide, 244 high, the surface at row 4: a wavy crest over deep water.
  for (int x = 0; x < c.w; ++x) {
    const float wave = std::sin((float(x) / 16 + float(f) / 4) * 2 * kPi) * 1.5f;
    const int top = 4 + int(std::lround(wave));
    for (int y = top; y < c.h; ++y) {
      const float depth = float(y - top) / 60.0f;
      Pixel col = y == top ? r.c[3] : y == top + 1 ? r.c[2] : RampAt(Ramp{{r.c[0], r.c[1]}}, 1 - depth, x, y);
      c.Set(x, y, WithAlpha(col, y <= top + 1 ? 230 : alpha));
    }
    // Glints drifting along the surface.
    if ((x + f * 4) % 16 == 3) c.Set(x, top + 3, WithAlpha(r.c[3], 200));
  }
}

}  // namespace
}  // namespace art

using namespace art;

// t = f/n, so the last frame stops short of t = 1 and the puffs never shrink fully.
ART_SPRITE(landsmoke) { Puffs(c, 16, 12, float(f) / float(n), 12, 4, 6, 11, R({"grey2", "grey3", "grey4", "white"}), 3); }
ART_SPRITE(dust) { Puffs(c, 8, 12, float(f) / float(n), 5, 3, 3, 13, R({"brown1", "brown2", "brown3", "cream"}), 4); }
ART_SPRITE(poof) { Puffs(c, 16, 16, float(f) / float(n), 11, 6, 7, 17, R({"grey2", "grey3", "grey4", "white"}), 2); }
// A fixed t of 0.3 gives the same picture on every frame.
ART_SPRITE(smoke_breath) { Puffs(c, 8, 8, 0.3f, 4, 3.5f, 4, 19, R({"grey3", "grey4", "white", "white"})); }
ART_SPRITE(smack) {
  // A star-shaped hit flash that bursts and breaks up.
  const float t = float(f) / float(n);
  // A 16-point star around (16, 16) alternates the outer radius r1 with the inner radius r0, both
  // growing with t. It is white on frames 0-1 and gold after, when a colour-0 disc cuts out its
  // middle and leaves a ring of spikes.
  const float r1 = 6 + t * 10, r0 = 2 + t * 4;
  std::vector<std::pair<float, float>> star;
  for (int i = 0; i < 16; ++i) {
    const float a = float(i) / 16 * 2 * kPi;
    const float r = i % 2 ? r0 : r1;
    star.push_back({16 + std::cos(a) * r, 16 + std::sin(a) * r});
  }
  c.Poly(star, f < 2 ? C("white") : C("gold2"));
  if (f >= 2) c.Ellipse(16, 16, r0 + t * 4, r0 + t * 4, 0);
  c.Outline(C("ink"));
}
ART_SPRITE(sword_slash) {
  // A white cut across the target, then its sparks.
  const float t = float(f) / float(n);
  // The cut thins from 4 px to 1 px and shortens from both ends as t grows, laid over a fixed thin
  // blue4 line.
  c.ThickLine(4 + t * 4, 26 - t * 4, 28 - t * 4, 6 + t * 4, 4 - t * 3, C("white"));
  c.ThickLine(8, 24, 24, 8, 1.5f, C("blue4"));
  for (int i = 0; i < 6; ++i) {
    // Six sparks at hashed angles move out from the centre, 4 + 12t px away.
    const float a = Hash(i, 1, 31) * 2 * kPi;
    c.Set(16 + int(std::cos(a) * (4 + t * 12)), 16 + int(std::sin(a) * (4 + t * 12)), C("gold3"));
  }
}
ART_SPRITE(sword_proj) {
  // The beam: a crescent of light flying right.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      // A crescent: pixels inside an ellipse centred at column 14 but outside a wider one centred
      // at column 8. Pixels far outside the second ellipse (inner above 1.5) are white; the rest
      // are blue4 on frame 0 and blue3 after.
      const float dx = (float(x) - 14) / 14, dy = (float(y) - 7.5f) / 7.5f;
      const float outer = dx * dx + dy * dy, inner = ((float(x) - 8) / 12) * ((float(x) - 8) / 12) + dy * dy;
      if (outer <= 1 && inner > 1) c.Set(x, y, inner > 1.5f ? C("white") : (f ? C("blue3") : C("blue4")));
    }
  c.Outline(WithAlpha(C("blue1"), 220));
}
ART_SPRITE(sword_mask1) {
  // The slash's hit box (never drawn): a downward arc in front of the hero.
  c.Rect(0, 0, 40, 40, WithAlpha(C("blue3"), 60));
  // A faint blue box shows the extent. Thirty white points trace an arc of 0.9 pi around (8, 24),
  // with radii 26 across and 20 down, starting from angle -0.6 pi; sword_mask2 sweeps the same arc
  // from 0.3 pi the other way.
  for (int i = 0; i < 30; ++i) {
    const float a = -kPi * 0.6f + float(i) / 30 * kPi * 0.9f;
    c.Set(8 + int(std::cos(a) * 26), 24 + int(std::sin(a) * 20), C("white"));
  }
}
ART_SPRITE(sword_mask2) {
  c.Rect(0, 0, 40, 40, WithAlpha(C("blue3"), 60));
  for (int i = 0; i < 30; ++i) {
    const float a = kPi * 0.3f - float(i) / 30 * kPi * 0.9f;
    c.Set(8 + int(std::cos(a) * 26), 24 + int(std::sin(a) * 20), C("white"));
  }
}
ART_SPRITE(leaf_hitmark) {
  // The tail spin's sweep (never drawn).
  c.Rect(0, 0, 48, 24, WithAlpha(C("green3"), 60));
  // One sine cycle over 48 columns, plus or minus 4 rows around row 16, shifting 6 columns each
  // frame.
  for (int i = 0; i < 48; ++i) c.Set(i, 16 + int(std::sin(float(i + f * 6) / 48 * 2 * kPi) * 4), C("green3"));
}
// The four explosions differ only in centre, radius and seed.
ART_SPRITE(mm_explosion) { Blast(c, f, n, 24, 24, 18, 41); }
ART_SPRITE(explosion) { Blast(c, f, n, 40, 80, 34, 43); }
ART_SPRITE(explosion_big) { Blast(c, f, n, 78, 114, 70, 47); }
ART_SPRITE(explosion_fit) { Blast(c, f, n, 50, 50, 42, 53); }
ART_SPRITE(eff_ring) {
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      // A ring between radii 34 and 39 around the middle of the 80 by 80 picture, grey4 on its
      // outer two pixels.
      const float d = std::hypot(float(x) - 39.5f, float(y) - 39.5f);
      if (d > 34 && d <= 39) c.Set(x, y, d > 37 ? C("grey4") : C("white"));
    }
}
ART_SPRITE(firefly) {
  Glow(c, 4, 4, 4, 4, C("green3"), 180, 3);
  // The 2x2 body is white on frame 0 and gold on every other frame.
  c.Rect(3, 3, 2, 2, f ? C("gold3") : C("white"));
}
ART_SPRITE(snow) {
  const Pixel w = C("white"), b = C("blue4");
  // Frame 0 is a small white dot; frame 1 is a larger blue4 disc with white inside; frame 2 is a
  // white cross with arms of 5. In frame 2, d / 2 truncates toward zero, so the blue diagonal runs
  // from (4, 4) to (8, 8) with doubled pixels.
  if (f == 0) c.Ellipse(6.5f, 6.5f, 2, 2, w);
  if (f == 1) {
    c.Ellipse(6.5f, 6.5f, 3, 3, b);
    c.Ellipse(6.5f, 6.5f, 2, 2, w);
  }
  if (f == 2)
    for (int d = -5; d <= 5; ++d) c.Set(6 + d, 6, w), c.Set(6, 6 + d, w), c.Set(6 + d / 2 * 1, 6 + d / 2, b);
}
ART_SPRITE(shard) {
  // A brick chip, three shapes.
  const std::vector<std::pair<float, float>> shapes[3] = {
      {{2, 2}, {15, 4}, {12, 11}, {3, 10}}, {{1, 6}, {9, 1}, {16, 7}, {8, 12}}, {{4, 1}, {14, 2}, {10, 12}}};
  // f indexes the three shapes, so only frames 0, 1 and 2 are valid.
  c.Poly(shapes[f], C("hero1"));
  c.Rim(C("hero3"), C("hero0"), 0);
  c.Outline(C("ink"));
}
ART_SPRITE(superlaser) {
  // The beam: rows 16..47 carry the collision, a white core in a pink glow.
  for (int x = 0; x < 426; ++x)
    for (int y = 8; y < 56; ++y) {
      // d is the distance from row 31.5, and wob is a sway of plus or minus 1.2 with a period of 2
      // pi * 9, about 57 columns. The core is white under 5 + wob, pink1 under 11 + wob and solid
      // pink0 under 16; beyond that a dithered pink0 at alpha 160 thins out toward d = 22.
      const float d = std::fabs(float(y) - 31.5f);
      const float wob = std::sin(float(x) / 9) * 1.2f;
      if (d < 5 + wob) c.Set(x, y, C("white"));
      else if (d < 11 + wob) c.Set(x, y, C("pink1"));
      else if (d < 16) c.Set(x, y, C("pink0"));
      else if (d < 22 && Bayer(x, y) < (22 - d) / 8) c.Set(x, y, WithAlpha(C("pink0"), 160));
    }
}
ART_SPRITE(superlaser_charge) {
  Glow(c, 16, 16, 16, 16, C("pink1"), 220, 4);
  c.Ellipse(16, 16, 4, 4, C("white"));
}
ART_SPRITE(lamp_glow) { Glow(c, 32, 32, 48, 48, C("gold2"), 150, 5); }
ART_SPRITE(light_lablobby) {
  // A cone of light falling from a ceiling lamp.
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      // The cone widens from a half-width of 4 at row 0 by 0.45 per row, centred on column 32. It
      // fades across its width and downward toward row 110, in steps of alpha 45.
      const float half = 4 + float(y) * 0.45f;
      const float d = std::fabs(float(x) - 32) / half;
      if (d >= 1) continue;
      const int level = int((1 - d) * 3 * (1 - float(y) / 110) + Bayer(x, y));
      if (level > 0) c.Set(x, y, WithAlpha(C("gold3"), level * 45));
    }
}
ART_SPRITE(lights_large) {
  // The floor's pool of light under an industrial lamp (cut out of the dark).
  for (int y = 0; y < 133; ++y)
    for (int x = 0; x < 96; ++x) {
      const float half = 12 + float(y) * 0.28f;
      // Half-width 12 + 0.28y, centred on column 32. Four steps of 64 would reach 256, hence the
      // cap at 255; strength fades toward row 150.
      const float d = std::fabs(float(x) - 16 - 16) / half;
      if (d >= 1) continue;
      const int level = int((1 - d) * 4 * (1 - float(y) / 150) + Bayer(x, y));
      if (level > 0) c.Set(x, y, WithAlpha(C("white"), std::min(255, level * 64)));
    }
}
// The radius shrinks by one pixel each frame.
ART_SPRITE(glow_small) { Glow(c, 8, 8, 8 - float(f), 8 - float(f), C("gold3"), 170, 3); }
ART_SPRITE(sunburst) {
  // Rays round a bright centre.
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x) {
      const float dx = float(x) - 159.5f, dy = float(y) - 159.5f;
      const float d = std::sqrt(dx * dx + dy * dy) / 160;
      if (d >= 1) continue;
      const float a = std::atan2(dy, dx);
      // sin(12a) > 0.2 gives 12 rays. Ray pixels pass the Bayer test more often near the centre
      // (fade * 1.2), and their alpha runs from 120 at the rim to 240 at the centre. Other pixels
      // within 0.15 of the radius are white.
      const bool ray = std::sin(a * 12) > 0.2f;
      const float fade = 1 - d;
      if (ray && Bayer(x, y) < fade * 1.2f) c.Set(x, y, WithAlpha(C("gold3"), int(120 + 120 * fade)));
      else if (d < 0.15f) c.Set(x, y, C("white"));
    }
}
ART_SPRITE(statuelight) {
  // A beam from above onto the statue, widening downward.
  for (int y = 0; y < 176; ++y)
    for (int x = 0; x < 80; ++x) {
      // The half-width starts at 10 and grows 0.17 per row around column 39.5, with three steps of
      // alpha 40.
      const float half = 10 + float(y) * 0.17f;
      const float d = std::fabs(float(x) - 39.5f) / half;
      if (d >= 1) continue;
      const int level = int((1 - d) * 3 + Bayer(x, y) * 0.9f);
      if (level > 0) c.Set(x, y, WithAlpha(C("gold3"), level * 40));
    }
}
ART_SPRITE(shopwindowlight) {
  // The light of a shop window falling onto the street.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 32; ++x) {
      // The left edge moves right by 0.15 columns per row and the right edge by 0.03, so the patch
      // slants as it falls; strength fades toward row 90.
      const float skew = float(y) * 0.15f;
      if (float(x) < 2 + skew || float(x) > 28 + skew * 0.2f) continue;
      const int level = int((1 - float(y) / 90) * 3 + Bayer(x, y));
      if (level > 0) c.Set(x, y, WithAlpha(C("gold2"), level * 40));
    }
}
// Blue water at alpha 150 below its top two rows; the sewer's water uses olive shades at 180.
ART_SPRITE(waterlayer) { Water(c, f, R({"blue0", "blue1", "blue2", "blue4"}), 150); }
ART_SPRITE(sewer_water) { Water(c, f, R({"olive0", "olive1", "olive2", "green3"}), 180); }
ART_SPRITE(actionup) {
  // A bobbing "up" key prompt, its bottom at the origin.
  c.Rect(8, 10, 16, 16, C("ink"));
  // A key cap inside an ink border with an ink up arrow, and below it a white pointer with its tip
  // at row 26 and its base on row 31.
  ShadedRect(c, 9, 11, 14, 14, R({"grey2", "grey3", "grey4", "white"}));
  c.Poly({{16, 13}, {21, 19}, {11, 19}}, C("ink"));
  c.Rect(14, 19, 4, 4, C("ink"));
  c.Poly({{16, 26}, {13, 31}, {19, 31}}, C("white"));
}
