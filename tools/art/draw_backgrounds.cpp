// Backgrounds. Every layer that rooms tile repeats without a seam: shapes
// are built from whole periods of the picture's width (sines of whole
// harmonics, noise whose cells divide the width, objects placed modulo the
// width), and layers tiled vertically also repeat from bottom to top.
#include "art/canvas.h"
#include "art/glyphs.h"
#include "art/title_keys.h"

#include <cmath>

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// A skyline height at column x that repeats every w columns.
float Ridge(int x, int w, int seed, float amplitude, int harmonics = 5) {
  // Sums harmonics weighted 1/k and divides by the total weight, so the result is a weighted
  // average of sines and stays within plus or minus amplitude. With the default five harmonics the
  // total weight is 1 + 1/2 + 1/3 + 1/4 + 1/5, about 2.28.
  float v = 0, norm = 0;
  for (int k = 1; k <= harmonics; ++k) {
    const float amp = 1.0f / float(k);
    // Phase and frequency come from hashes of the harmonic and the seed, so calling Ridge again
    // with the same seed, width and harmonics gives back the same line; grassland_past and the
    // cave's stalactites rely on this to sit on a ridge drawn elsewhere.
    const float phase = Hash(k, 0, seed) * 2 * kPi;
    // freq is k plus a hashed whole number, so every term runs a whole number of cycles over w
    // columns and column w has the same height as column 0.
    const int freq = k + int(Hash(k, 1, seed) * 2);  // whole periods only
    v += amp * std::sin(float(freq) * float(x) / float(w) * 2 * kPi + phase);
    norm += amp;
  }
  return v / norm * amplitude;
}

// Fills every pixel; the ramp position runs linearly from `from` on row 0 to `to` on the last row
// (the division is by h - 1).
void Gradient(Canvas& c, const Ramp& r, float from = 0, float to = 1) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) c.Set(x, y, RampAt(r, from + (to - from) * float(y) / float(c.h - 1), x, y));
}

// Fills below a ridge line with a ramp, lit on its top edge.
void Hills(Canvas& c, float base, float amplitude, int seed, const Ramp& r, int harmonics = 5, bool texture = true) {
  // For each column, the ridge gives the top row and every row below it is filled. The level
  // starts at 0.55 and drops 1/120 per row, so 66 rows under the top it reaches 0. A top above the
  // canvas is clamped by starting at max(0, top).
  for (int x = 0; x < c.w; ++x) {
    const int top = int(base + Ridge(x, c.w, seed, amplitude, harmonics));
    for (int y = std::max(0, top); y < c.h; ++y) {
      float level = 0.55f - float(y - top) / 120.0f;
      // Noise with 32-pixel cells is given the canvas size, so the texture follows the same width
      // as the ridge; it shifts the level by (n - 0.5) * 0.18.
      if (texture) level += (PNoise(float(x), float(y), c.w, c.h, 32, seed) - 0.5f) * 0.18f;
      Pixel col = RampAt(r, level, x, y);
      // The ridge's own row takes the ramp's last colour as a lit edge, replacing the noisy level.
      if (y == top) col = r.c.back();
      c.Set(x, y, col);
    }
  }
}

// Hashes of (i, 0..2, seed) give each star its column (scaled by the width), its row (scaled by
// maxY) and its brightness b. b above 0.8 is white, above 0.4 grey4, else grey3; above 0.95 four
// grey neighbours make a larger plus-shaped star.
void Stars(Canvas& c, int count, int seed, float maxY) {
  for (int i = 0; i < count; ++i) {
    const int x = int(Hash(i, 0, seed) * float(c.w)), y = int(Hash(i, 1, seed) * maxY);
    const float b = Hash(i, 2, seed);
    c.Set(x, y, b > 0.8f ? C("white") : b > 0.4f ? C("grey4") : C("grey3"));
    if (b > 0.95f) c.Set(x + 1, y, C("grey3")), c.Set(x - 1, y, C("grey3")), c.Set(x, y - 1, C("grey3")), c.Set(x, y + 1, C("grey3"));
  }
}

// Puffy clouds placed modulo the width.
void Clouds(Canvas& c, int count, int seed, float y0, float y1, float size, const Ramp& r, int alpha = 255) {
  // Puffs are drawn on a separate layer of the same size so overlapping ellipses merge there
  // first; each canvas pixel then gets a single Over at the given alpha, however many puffs cover
  // it.
  Canvas layer(c.w, c.h);
  for (int i = 0; i < count; ++i) {
    const float cx = Hash(i, 0, seed) * float(c.w), cy = y0 + Hash(i, 1, seed) * (y1 - y0);
    const float s = size * (0.6f + Hash(i, 2, seed) * 0.6f);
    // Each cloud is drawn at -w, 0 and +w so the part spilling past one edge reappears at the
    // other.
    for (int dx : {-c.w, 0, c.w})
      for (int k = 0; k < 5; ++k) {
        const float x = cx + float(dx) + (float(k) - 2) * s * 0.6f;
        // Five puffs sit 0.6s apart, centred on cx. sin(k/4 pi) for k = 0..4 is 0, 0.71, 1, 0.71,
        // 0, so the middle puff is the largest (radius 0.75s against 0.45s at the ends) and is
        // raised highest, 0.3s above cy.
        const float rr = s * (0.45f + 0.3f * std::sin(float(k) / 4 * kPi));
        ShadedEllipse(layer, x, cy - std::sin(float(k) / 4 * kPi) * s * 0.3f, rr, rr * 0.75f, r);
      }
  }
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (layer.Opaque(x, y)) c.Over(x, y, WithAlpha(layer.Get(x, y), alpha));
}

// A tree: trunk and a round crown, drawn at x (wrapping over the width).
void Tree(Canvas& c, float x, float groundY, float height, const Ramp& crown, const Ramp& trunk, bool bare = false,
          bool pine = false) {
  // The whole tree is drawn three times, shifted by -w, 0 and +w, so a tree near an edge wraps;
  // each continue below ends only the current copy.
  for (int dx : {-c.w, 0, c.w}) {
    const float tx = x + float(dx);
    // The trunk rises 0.55 of the height and is at least 2 px thick. A thinner line one column
    // left, in trunk.c[2], lights it, so the trunk ramp needs at least three colours.
    c.ThickLine(tx, groundY, tx, groundY - height * 0.55f, std::max(2.0f, height * 0.08f), trunk.c[1]);
    c.ThickLine(tx - 1, groundY, tx - 1, groundY - height * 0.55f, std::max(1.0f, height * 0.03f), trunk.c[2]);
    if (bare) {
      // Four branches at 0.40, 0.55, 0.70 and 0.85 of the height alternate left (even b) and right
      // (odd b). Each reaches a quarter of the height sideways and 0.18 of it upward. Bare trees
      // never read the crown ramp.
      for (int b = 0; b < 4; ++b) {
        const float by = groundY - height * (0.4f + 0.15f * float(b));
        const float side = b % 2 ? 1.0f : -1.0f;
        c.ThickLine(tx, by, tx + side * height * 0.25f, by - height * 0.18f, 1.5f, trunk.c[1]);
      }
      continue;
    }
    if (pine) {
      // Three triangular tiers, each 0.22 of the height above the last and narrower: half-widths
      // 0.30, 0.23 and 0.16 of the height. Each tier gets a left-half triangle in crown.c[2] drawn
      // over it, so pines need a crown ramp of three colours.
      for (int t = 0; t < 3; ++t) {
        const float ty = groundY - height * (0.35f + 0.22f * float(t));
        const float hw = height * (0.3f - 0.07f * float(t));
        c.Poly({{tx - hw, ty}, {tx, ty - height * 0.35f}, {tx + hw, ty}}, crown.c[1]);
        c.Poly({{tx - hw * 0.6f, ty - 2}, {tx, ty - height * 0.33f}, {tx, ty - 2}}, crown.c[2]);
      }
      continue;
    }
    // Round crown: a main ellipse centred 0.7 of the height up, then two smaller ones lower down
    // to its left and right, drawn after it so they overlap its lower sides.
    ShadedEllipse(c, tx, groundY - height * 0.7f, height * 0.32f, height * 0.3f, crown);
    ShadedEllipse(c, tx - height * 0.18f, groundY - height * 0.55f, height * 0.22f, height * 0.2f, crown, -0.1f);
    ShadedEllipse(c, tx + height * 0.2f, groundY - height * 0.58f, height * 0.2f, height * 0.2f, crown, -0.15f);
  }
}

// Swaps row y with row h-1-y for the top half of the rows; with an odd height the middle row stays
// put. The flipped backgrounds call it after drawing the upright picture.
void FlipVertical(Canvas& c) {
  for (int y = 0; y < c.h / 2; ++y)
    for (int x = 0; x < c.w; ++x) {
      const Pixel a = c.Get(x, y);
      c.Set(x, y, c.Get(x, c.h - 1 - y));
      c.Set(x, c.h - 1 - y, a);
    }
}

// Stone or brick textures tiled both ways.
void Bricks(Canvas& c, int bw, int bh, const Ramp& r, int seed) {
  // Odd rows shift by half a brick for a running bond. bx and by give the pixel's place inside its
  // brick. A brick's first row and column are mortar (level 0), the next ones are lit (+0.25) and
  // its last ones shaded (-0.2); mortar wins over the others because its test comes first.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const int row = y / bh;
      const int off = row % 2 ? bw / 2 : 0;
      const int bx = ((x + off) % bw), by = y % bh;
      // id combines the brick's column and row so each brick gets its own hashed shade. Taking (x
      // + off) % c.w first makes a half brick at the right edge of an odd row take the same id as
      // the half brick at the left edge, so the two halves match across the wrap.
      const int id = (((x + off) % c.w) / bw) * 31 + row * 17;
      float level = 0.45f + (Hash(id, row, seed) - 0.5f) * 0.25f + (PNoise(float(x), float(y), c.w, c.h, 8, seed) - 0.5f) * 0.2f;
      if (by == 0 || bx == 0) level = 0;
      else if (by == 1 || bx == 1) level += 0.25f;
      else if (by == bh - 1 || bx == bw - 1) level -= 0.2f;
      c.Set(x, y, RampAt(r, level, x, y));
    }
}

// Two noise layers with cells of 32 and 8 times scale, weighted 0.6 and 0.4, are stretched by n *
// 1.1 - 0.1 into a ramp position.
void Rock(Canvas& c, const Ramp& r, int seed, float scale) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float n = PNoise(float(x), float(y), c.w, c.h, int(32 * scale), seed) * 0.6f +
                      PNoise(float(x), float(y), c.w, c.h, int(8 * scale), seed + 1) * 0.4f;
      // Cracks where the noise crosses a level.
      const float crack = std::fabs(PNoise(float(x), float(y), c.w, c.h, int(16 * scale), seed + 2) - 0.5f);
      // The crack band reaches 0.02 on either side of 0.5. Pixels inside it take the ramp's first
      // colour outright instead of a ramp position.
      c.Set(x, y, crack < 0.02f ? r.c[0] : RampAt(r, n * 1.1f - 0.1f, x, y));
    }
}

}  // namespace
}  // namespace art

using namespace art;

// A soft round spot: d is the distance from the centre over 32, and alpha comes in steps of 60
// from int((1 - d) * 4 + Bayer). Halfway out (d = 0.5) the sum is 2 plus the Bayer value, so that
// value decides per pixel between neighbouring steps.
ART_BACKGROUND(alpha) {
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32;
      if (d < 1) c.Set(x, y, WithAlpha(C("white"), int((1 - d) * 4 + Bayer(x, y)) * 60));
    }
}

// --- The caves.
ART_BACKGROUND(cave_b) {
  Rock(c, R({"cave0", "cave1", "cave2"}), 101, 1);
  // Faint glowing crystals in the far wall.
  for (int i = 0; i < 10; ++i) {
    // Ten crystals hashed over 512 by 240. Each is three teal1 pixels stepping one right and two
    // up from its base, wrapped with % 512 and % 240; adding 240 first keeps y - d*2 non-negative.
    // A brighter teal2 pixel then marks the base.
    const int x = int(Hash(i, 0, 102) * 512), y = int(Hash(i, 1, 102) * 240);
    for (int d = 0; d < 3; ++d) c.Set((x + d) % 512, (y - d * 2 + 240) % 240, C("teal1"));
    c.Set(x, y, C("teal2"));
  }
}
ART_BACKGROUND(cave) {
  // Pillars and hanging rock with gaps that show the far wall.
  const Ramp r = R({"cave0", "cave1", "cave2", "cave3"});
  // Each column gets a ceiling line near row 40 and a floor line near row 190, each moved up to 30
  // rows by its own six-harmonic ridge. Rock fills above the ceiling, below the floor and inside
  // the pillars.
  for (int x = 0; x < c.w; ++x) {
    const float top = 40 + Ridge(x, c.w, 111, 30, 6);
    const float bottom = 190 + Ridge(x, c.w, 112, 30, 6);
    for (int y = 0; y < c.h; ++y) {
      // A sine with 3 whole cycles across the width, offset by 2.5 radians. Only its peaks above
      // 0.92 count, which gives three narrow pillars that repeat with the width.
      const float pillar = std::sin(float(x) / float(c.w) * 2 * kPi * 3 + 2.5f) * 0.5f + 0.5f;
      const bool inPillar = pillar > 0.92f;
      if (y < top || y > bottom || inPillar) {
        float level = 0.35f + (PNoise(float(x), float(y), c.w, c.h, 16, 113) - 0.5f) * 0.5f;
        // Pixels within 1.5 rows of either line are set to level 0.9, lighting the rock edges that
        // face the gap.
        if (std::fabs(float(y) - top) < 1.5f || std::fabs(float(y) - bottom) < 1.5f) level = 0.9f;
        c.Set(x, y, RampAt(r, level, x, y));
      }
    }
  }
  // Stalactites.
  for (int i = 0; i < 16; ++i) {
    // Sixteen stalactites sit every 32 columns, each moved by a hashed amount scaled by 20. The
    // ceiling is recomputed with the same Ridge call as above (seed 111), so each one hangs from
    // the rock edge. int(x) % 512 folds a jittered x past 511 back into range.
    const float x = float(i) * 32 + Hash(i, 0, 114) * 20;
    const float top = 40 + Ridge(int(x) % 512, c.w, 111, 30, 6);
    const float len = 8 + Hash(i, 1, 114) * 18;
    // Each stalactite is drawn at three offsets so those near an edge wrap.
    for (float dx : {0.0f, float(c.w), -float(c.w)}) {
      c.Poly({{x + dx - 4, top - 1}, {x + dx, top + len}, {x + dx + 4, top - 1}}, C("cave2"));
      c.Line(int(x + dx) - 1, int(top), int(x + dx), int(top + len) - 1, C("cave3"));
    }
  }
}

// --- Skies.
ART_BACKGROUND(sky_day) {
  Gradient(c, R({"blue1", "blue2", "blue3", "blue4"}), 0.1f, 1.0f);
  // Five clouds between rows 150 and 300, composited at alpha 200.
  Clouds(c, 5, 121, 150, 300, 18, R({"blue3", "blue4", "white"}), 200);
}
ART_BACKGROUND(sky_creepy) {
  Gradient(c, R({"ink", "purple0", "pink0", "hero1"}), 0, 0.95f);
  Clouds(c, 5, 131, 160, 300, 20, R({"purple0", "purple1", "pink0"}), 180);
}
ART_BACKGROUND(sky_good) {
  Gradient(c, R({"purple1", "pink0", "hero2", "hero3", "gold3"}), 0.05f, 1);
  // A low sun.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // A sun centred at (300, 320): gold3 within 22 px and a gold2 rim from 22 to 26 px. It is
      // drawn before the clouds so they pass in front of it.
      const float d = std::hypot(float(x) - 300, float(y) - 320);
      if (d < 26) c.Set(x, y, d < 22 ? C("gold3") : C("gold2"));
    }
  Clouds(c, 4, 141, 180, 290, 16, R({"hero1", "hero3", "gold3"}), 220);
}
ART_BACKGROUND(sky_night) {
  Gradient(c, R({"ink", "purple0", "blue0", "blue1"}), 0, 0.9f);
  // 140 stars in the top 300 rows.
  Stars(c, 140, 151, 300);
  // A blue4 disc, then a slightly smaller disc offset up and to the right in colour 0, clears all
  // but a crescent on the lower left.
  c.Ellipse(400, 90, 12, 12, C("blue4"));
  c.Ellipse(405, 86, 11, 11, 0);
  // Pixels cleared inside the moon's box are refilled with the sky. The position y/383 * 0.9
  // equals Gradient's value for 0 to 0.9 when the canvas is 384 rows high.
  for (int y = 76; y < 104; ++y)
    for (int x = 388; x < 413; ++x)
      if (!c.Opaque(x, y)) c.Set(x, y, RampAt(R({"ink", "purple0", "blue0", "blue1"}), float(y) / 383 * 0.9f, x, y));
}
ART_BACKGROUND(sky_night_reverse) {
  // Builds the night sky, turns it upside down, then paints every pixel with (x + y) divisible by
  // 4 in blue0, which makes a diagonal pattern.
  ArtBackground_sky_night(c);
  FlipVertical(c);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if ((x + y) % 4 == 0) c.Set(x, y, C("blue0"));  // the lake's ripples
}
ART_BACKGROUND(edm_sky) {
  // "The place": a flat unreal sky of stripes.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // Bands 12 rows tall alternate; odd bands sit 0.05 further along the ramp, on top of the
      // position y/240.
      const int band = (y / 12) % 2;
      c.Set(x, y, RampAt(R({"teal0", "teal1", "purple1", "purple2"}), float(y) / 240 + (band ? 0.05f : 0), x, y));
    }
  Stars(c, 50, 161, 140);
}

// --- Outside.
ART_BACKGROUND(grassland) {
  // The far hills (base 120, amplitude 30) go first so the near hills (base 170, amplitude 18)
  // overwrite their lower part.
  Hills(c, 120, 30, 171, R({"green0", "green1", "green2", "green3"}));
  Hills(c, 170, 18, 172, R({"green0", "green1", "green2", "green3"}));
  for (int i = 0; i < 40; ++i) {
    // Forty flowers in rows 180 to 234, each a gold pixel with a white one above it.
    const int x = int(Hash(i, 0, 173) * 512), y = 180 + int(Hash(i, 1, 173) * 55);
    c.Set(x, y, C("gold2")), c.Set(x, y - 1, C("white"));
  }
}
ART_BACKGROUND(grassland_creepy) {
  Hills(c, 120, 30, 171, R({"ink", "grey0", "grey1", "olive1"}));
  Hills(c, 170, 18, 172, R({"ink", "grey0", "olive0", "olive1"}));
  // Eight bare trees about 64 columns apart on ground between rows 175 and 185. A one-colour crown
  // ramp is enough because bare trees never read it.
  for (int i = 0; i < 8; ++i)
    Tree(c, float(i) * 64 + Hash(i, 0, 174) * 30, 175 + Hash(i, 1, 174) * 10, 40, R({"grey0"}), R({"ink", "grey0", "grey1"}), true);
}
ART_BACKGROUND(grassland_past) {
  Hills(c, 115, 30, 171, R({"green1", "green2", "green3", "gold3"}));
  // A little town on the hill.
  for (int i = 0; i < 6; ++i) {
    // Houses stand every 18 columns from column 60. base samples the same ridge as the first Hills
    // call (base 115, seed 171, amplitude 30, five harmonics, period 512) at the house's middle
    // column, then sinks 4 rows into the hill.
    const int x = 60 + i * 18, base = int(115 + Ridge(x + 6, 512, 171, 30)) + 4;
    const int h = 12 + int(Hash(i, 0, 175) * 10);
    // A cream wall with brown3 inside it, one pixel in; a roof triangle 8 rows high overhanging by
    // 2; and a lit gold window.
    c.Rect(x, base - h, 14, h, C("cream"));
    c.Rect(x + 1, base - h + 1, 12, h - 1, C("brown3"));
    c.Poly({{float(x) - 2, float(base - h)}, {float(x) + 7, float(base - h - 8)}, {float(x) + 16, float(base - h)}}, C("hero1"));
    c.Rect(x + 5, base - h + 4, 3, 3, C("gold3"));
  }
  // The near hills are drawn last, so they cover the houses wherever they rise over them.
  Hills(c, 170, 18, 172, R({"green0", "green1", "green2", "green3"}));
}
ART_BACKGROUND(clouds) { Clouds(c, 7, 181, 40, 130, 22, R({"grey4", "white", "white"}), 235); }
ART_BACKGROUND(summertrees) {
  // Six trees about 85 columns apart, standing on the bottom row, 150 rows tall plus a hashed
  // share of 40. The spacings used for tree rows here (85 * 6, 51 * 10, 102 * 5) all come to 510.
  for (int i = 0; i < 6; ++i)
    Tree(c, float(i) * 85 + Hash(i, 0, 191) * 30, 240, 150 + Hash(i, 1, 191) * 40, R({"green0", "green1", "green2", "green3"}),
         R({"brown0", "brown1", "brown2"}));
}
ART_BACKGROUND(summertrees_small) {
  for (int i = 0; i < 10; ++i)
    Tree(c, float(i) * 51 + Hash(i, 0, 193) * 20, 230, 70 + Hash(i, 1, 193) * 30, R({"green0", "green1", "green2"}),
         R({"brown0", "brown1", "brown2"}));
}
ART_BACKGROUND(wintertree_small) {
  for (int i = 0; i < 10; ++i)
    Tree(c, float(i) * 51 + Hash(i, 0, 195) * 20, 225, 70 + Hash(i, 1, 195) * 30, R({"green0", "green1", "blue4"}),
         R({"brown0", "brown1", "brown2"}), false, true);
  // A snow strip whose top is 226 plus or minus 3 from a low ridge: white down to row 228, blue4
  // from there to row 239. It is drawn after the trees, so it covers their bases at row 225.
  for (int x = 0; x < c.w; ++x)
    for (int y = 226 + int(Ridge(x, 512, 196, 3)); y < 240; ++y) c.Set(x, y, y < 229 ? C("white") : C("blue4"));
}
ART_BACKGROUND(wintertrees) {
  for (int i = 0; i < 5; ++i)
    Tree(c, float(i) * 102 + Hash(i, 0, 197) * 40, 240, 170 + Hash(i, 1, 197) * 40, R({"green0", "green1", "blue3", "white"}),
         R({"brown0", "brown1", "brown2"}), false, true);
}

// --- The river.
ART_BACKGROUND(river) {
  // A far ridge without texture and with four harmonics, then a nearer green bank at base 140.
  Hills(c, 110, 20, 201, R({"blue1", "blue2", "blue3"}), 4, false);
  Hills(c, 140, 10, 202, R({"green0", "green1", "green2"}), 5);
}
ART_BACKGROUND(river2) {
  // Twelve trees 43 columns apart; every third one (i = 0, 3, 6, 9) is a pine. The green strip
  // over rows 184 to 191 is drawn afterwards and hides the trunk bases at row 185.
  for (int i = 0; i < 12; ++i)
    Tree(c, float(i) * 43 + Hash(i, 0, 203) * 20, 185, 60 + Hash(i, 1, 203) * 25, R({"green0", "green1", "green2"}),
         R({"brown0", "brown1", "brown2"}), false, i % 3 == 0);
  for (int x = 0; x < c.w; ++x)
    for (int y = 184; y < 192; ++y) c.Set(x, y, RampAt(R({"green0", "green1"}), 0.6f, x, y));
}
ART_BACKGROUND(river3) {
  // Reeds along the water.
  for (int i = 0; i < 90; ++i) {
    // Ninety reeds hashed over 512 columns, 20 rows tall plus a hashed share of 30, each leaning
    // by a hash centred on 0.5 and scaled by 8. Each is drawn at three offsets so it wraps.
    const float x = Hash(i, 0, 205) * 512, h = 20 + Hash(i, 1, 205) * 30;
    const float lean = (Hash(i, 2, 205) - 0.5f) * 8;
    for (int dx : {-512, 0, 512}) {
      c.Line(int(x) + dx, 215, int(x + lean) + dx, int(215 - h), i % 2 ? C("green1") : C("olive2"));
      // Every fourth reed gets a 3 by 6 brown head at its tip; colours alternate with i % 2.
      if (i % 4 == 0) c.Rect(int(x + lean) + dx - 1, int(215 - h), 3, 6, C("brown1"));
    }
  }
}
ART_BACKGROUND(river4) {
  // The near bank: water with glints at the bottom.
  for (int y = 200; y < 240; ++y)
    for (int x = 0; x < c.w; ++x) {
      // w runs 16 whole cycles across 512 columns and shifts by one radian per row, giving slanted
      // ripples that wrap. The level fades by 1/60 per row below row 200, and row 200 itself is a
      // bright surface line.
      const float w = std::sin(float(x) / 512 * 2 * kPi * 16 + float(y)) * 0.5f + 0.5f;
      c.Set(x, y, y == 200 ? C("blue3") : RampAt(R({"blue0", "blue1", "blue2"}), 0.7f - float(y - 200) / 60 + w * 0.15f, x, y));
    }
}
ART_BACKGROUND(lake) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // 24 cycles across 512 columns, with a 0.9-radian shift per row. Every row is drawn at alpha
      // 220 except row 0, which is an opaque blue3 edge.
      const float w = std::sin(float(x) / 512 * 2 * kPi * 24 + float(y) * 0.9f) * 0.5f + 0.5f;
      c.Set(x, y, y == 0 ? C("blue3") : WithAlpha(RampAt(R({"blue0", "blue1", "blue2", "blue3"}), 0.6f - float(y) / 160 + w * 0.2f, x, y), 220));
    }
}

// --- The lab and the sewer.
ART_BACKGROUND(lab) {
  // Panelled wall with pipes and blinking panels.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // Panels are 64 wide and 48 tall. The shift by 32 puts the vertical seams at columns 32, 96
      // and so on rather than at 0. A seam row or column is dark (0.05) and the one after it is
      // lit (0.8).
      const int px = (x + 32) % 64, py = y % 48;  // panel edges away from the wrap
      float level = 0.45f + (PNoise(float(x), float(y), 512, 240, 8, 211) - 0.5f) * 0.1f;
      if (px == 0 || py == 0) level = 0.05f;
      else if (px == 1 || py == 1) level = 0.8f;
      c.Set(x, y, RampAt(R({"teal0", "teal1", "teal2"}), level, x, y));
    }
  for (int x = 0; x < c.w; ++x) {
    // A pipe over rows 20 to 25; its ramp position falls from 1 to 1/6 going down, so it is lit on
    // top.
    for (int y = 20; y < 26; ++y) c.Set(x, y, RampAt(R({"grey1", "grey2", "grey3", "grey4"}), 1 - float(y - 20) / 6, x, y));
  }
  for (int i = 0; i < 8; ++i) {
    // Eight boxes, one per 64 columns, at rows 100, 140 and 180 in turn (i % 3). Lamp k is lit
    // green when k equals i % 4, so neighbouring boxes show different lamps.
    const int x = i * 64 + 20, y = 100 + (i % 3) * 40;
    c.Rect(x, y, 24, 16, C("ink"));
    c.Rect(x + 1, y + 1, 22, 14, C("teal0"));
    for (int k = 0; k < 4; ++k) c.Rect(x + 3 + k * 5, y + 4, 3, 3, k == i % 4 ? C("green3") : C("teal1"));
    c.Rect(x + 3, y + 10, 18, 2, C("teal2"));
  }
}
ART_BACKGROUND(sewer_a) {
  // 12 rows of bricks: an even count keeps the bond across the vertical wrap.
  Bricks(c, 32, 20, R({"ink", "olive0", "olive1", "grey2"}), 221);
  // Moss and drips.
  for (int x = 0; x < c.w; ++x) {
    // Each column hangs moss from row 0 for a length of noise times 30; pixels whose Bayer value
    // is 0.6 or more are skipped, thinning it.
    const int drip = int(PNoise(float(x), 0, 512, 240, 8, 222) * 30);
    for (int y = 0; y < drip; ++y) if (Bayer(x, y) < 0.6f) c.Set(x, y, C("green1"));
  }
}
ART_BACKGROUND(sewer_b) {
  // Arches: stone piers with round tops, clear between them.
  const Ramp r = R({"ink", "grey0", "grey1", "olive1"});
  // Arches repeat every 128 columns: piers take columns 0-11 and 117-127 of each span. Between the
  // piers the opening is everything below row 120 plus a half-disc of radius 56 around (64, 120).
  // Stone is drawn only outside the opening and above row 200.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const int ax = x % 128;
      const float d = std::hypot(float(ax) - 64, float(y) - 120) / 56;
      const bool pier = ax < 12 || ax > 116;
      const bool open = !pier && (y > 120 || d < 1);
      if (!open && y < 200) {
        float level = 0.4f + (PNoise(float(x), float(y), 512, 240, 8, 223) - 0.5f) * 0.4f;
        // A ring from d = 1 to 1.08, above row 120, lies just outside the opening and lights the
        // arch's inner edge.
        if (d < 1.08f && d >= 1 && y <= 120) level = 0.95f;
        c.Set(x, y, RampAt(r, level, x, y));
      }
    }
  // A pipe along the top.
  for (int x = 0; x < c.w; ++x)
    for (int y = 8; y < 18; ++y) c.Set(x, y, RampAt(R({"olive0", "olive1", "olive2", "gold1"}), 1 - float(y - 8) / 10, x, y));
  // Brackets every 64 columns, 14 rows tall, drawn over the pipe.
  for (int x = 0; x < c.w; x += 64) c.Rect(x, 6, 6, 14, C("olive0")), c.Rect(x + 1, 7, 4, 12, C("olive2"));
}

// --- The dream.
ART_BACKGROUND(galaxy) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // Two noise octaves (cells 32 and 8) are multiplied by a band that peaks along row 110 + 30
      // sin, one full cycle across 512 columns, so it wraps. The band is exp(-(offset/40)^2); 40
      // rows off its centre it is about 0.37.
      const float n = PNoise(float(x), float(y), 512, 240, 32, 231) * 0.6f + PNoise(float(x), float(y), 512, 240, 8, 232) * 0.4f;
      const float band = std::exp(-std::pow((float(y) - 110 - 30 * std::sin(float(x) / 512 * 2 * kPi)) / 40, 2.0f));
      const float v = n * band;
      // Only pixels above 0.25 are drawn. Shades switch at 0.38 and 0.5, and alpha is 80 + 200v,
      // so v = 0.3 gives 140.
      if (v > 0.25f) c.Set(x, y, WithAlpha(v > 0.5f ? C("purple3") : v > 0.38f ? C("purple2") : C("purple1"), int(80 + v * 200)));
    }
  Stars(c, 90, 233, 240);
}
ART_BACKGROUND(galaxy_flip) {
  ArtBackground_galaxy(c);
  FlipVertical(c);
}
ART_BACKGROUND(clouds_surreal) {
  Clouds(c, 6, 241, 30, 70, 20, R({"purple1", "pink0", "pink1", "purple3"}), 230);
}
ART_BACKGROUND(clouds_surreal_flip) {
  ArtBackground_clouds_surreal(c);
  FlipVertical(c);
  // After the flip, every opaque pixel is set to alpha 140.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.Opaque(x, y)) c.Set(x, y, WithAlpha(c.Get(x, y), 140));
}
ART_BACKGROUND(surreal_mtn) {
  // Pointed mountains, purple and pink.
  for (int x = 0; x < c.w; ++x) {
    // Six peaks sit at a spacing of 512/6, each moved by a hashed amount scaled by 30. d is the
    // distance to a peak taken the short way round, min(d, 512 - d), so a peak near column 0 also
    // rises at column 511. Height falls from 110 by 0.9 or more per column, and the tallest peak
    // at the column wins.
    float peak = 0;
    for (int k = 0; k < 6; ++k) {
      const float px = float(k) * 512 / 6 + Hash(k, 0, 251) * 30;
      float d = std::fabs(float(x) - px);
      d = std::min(d, 512 - d);
      peak = std::max(peak, 110 - d * (0.9f + Hash(k, 1, 251) * 0.6f));
    }
    // top = 160 - max(10, peak), so every column is at least 10 rows tall; directly under a peak
    // top is 50.
    const int top = 160 - int(std::max(10.0f, peak));
    for (int y = top; y < c.h; ++y) {
      // A ridge of amplitude 1 with its own seed marks each column lit or shaded by its sign. The
      // top 6 rows form a purple3 cap.
      const bool lit = Ridge(x, 512, 252, 1) > 0;
      c.Set(x, y, y < top + 6 ? C("purple3") : RampAt(R({"purple0", "purple1", "purple2"}), (lit ? 0.7f : 0.4f) - float(y - top) / 200, x, y));
    }
  }
}
ART_BACKGROUND(surreal_mtn_flip) {
  ArtBackground_surreal_mtn(c);
  FlipVertical(c);
  // Opaque pixels get alpha 110 on every third row and 170 on the others, striping the flipped
  // mountains.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.Opaque(x, y)) c.Set(x, y, WithAlpha(c.Get(x, y), (y % 3) ? 170 : 110));
}
ART_BACKGROUND(dream_alt) {
  // Floating islands and hanging crystals, repeating both ways.
  for (int i = 0; i < 6; ++i) {
    // Each island is drawn at nine offsets (plus or minus 512 across, plus or minus 240 down), so
    // one near any edge wraps on both axes. Each is a four-point rock under a pink top with a
    // one-pixel purple3 rim.
    const float x = Hash(i, 0, 261) * 512, y = Hash(i, 1, 261) * 240;
    for (int dx : {-512, 0, 512})
      for (int dy : {-240, 0, 240}) {
        const float cx = x + float(dx), cy = y + float(dy);
        c.Poly({{cx - 24, cy}, {cx + 24, cy}, {cx + 6, cy + 26}, {cx - 4, cy + 30}}, C("purple1"));
        c.Rect(int(cx) - 24, int(cy) - 3, 49, 4, C("pink1"));
        c.Rect(int(cx) - 24, int(cy) - 4, 49, 1, C("purple3"));
      }
  }
}

// --- The forest.
ART_BACKGROUND(forest_bg) {
  Gradient(c, R({"ink", "green0", "green1"}), 0, 0.8f);
  // Thirty faint specks in the top 120 rows, at alpha 120.
  for (int i = 0; i < 30; ++i) c.Set(int(Hash(i, 0, 271) * 512), int(Hash(i, 1, 271) * 120), WithAlpha(C("green3"), 120));
}
ART_BACKGROUND(forest2) {
  for (int i = 0; i < 10; ++i) {
    // Ten thin trunks, 8 wide plus a hashed share of 6, each drawn at three offsets. The ramp
    // position falls from 0.7 across the width, so the left side is lighter. RampAt gets the
    // unshifted column int(x) + k, so every copy receives the same arguments.
    const float x = float(i) * 51 + Hash(i, 0, 273) * 20, w = 8 + Hash(i, 1, 273) * 6;
    for (int dx : {-512, 0, 512})
      for (int y = 0; y < 240; ++y)
        for (int k = 0; k < int(w); ++k) c.Set(int(x) + dx + k, y, RampAt(R({"ink", "green0", "green1"}), 0.7f - float(k) / w * 0.6f, int(x) + k, y));
  }
}
ART_BACKGROUND(forest1) {
  for (int i = 0; i < 6; ++i) {
    const float x = float(i) * 85 + Hash(i, 0, 275) * 30, w = 16 + Hash(i, 1, 275) * 10;
    for (int dx : {-512, 0, 512})
      for (int y = 0; y < 240; ++y)
        for (int k = 0; k < int(w); ++k) {
          // Bark: the position falls across the width as in forest2, plus a hashed jitter keyed by
          // column k, block of 6 rows and tree i.
          const float lv = 0.85f - float(k) / w * 0.7f + (Hash(k, y / 6, i) - 0.5f) * 0.15f;
          c.Set(int(x) + dx + k, y, RampAt(R({"ink", "brown0", "brown1", "brown2"}), lv, int(x) + k, y));
        }
  }
}
ART_BACKGROUND(forest_bush) {
  for (int i = 0; i < 18; ++i) {
    // Eighteen bushes about 29 columns apart along rows 215-225, each drawn at three offsets. Rows
    // 225 to 239 are then filled with green0 ground that covers their lower halves.
    const float x = float(i) * 29 + Hash(i, 0, 277) * 12, y = 215 + Hash(i, 1, 277) * 10, s = 14 + Hash(i, 2, 277) * 12;
    for (int dx : {-512, 0, 512}) ShadedEllipse(c, x + float(dx), y, s, s * 0.7f, R({"green0", "green1", "green2"}));
  }
  for (int x = 0; x < c.w; ++x)
    for (int y = 225; y < 240; ++y) c.Set(x, y, C("green0"));
}
// Leaves fill each column from row 0 down to a wavy edge at 90 plus or minus 40 from a
// seven-harmonic ridge. The last two rows above the edge are a solid r.c[1] rim, so the ramp needs
// two colours at least.
static void Canopy(Canvas& c, const Ramp& r, int seed) {
  for (int x = 0; x < c.w; ++x) {
    const int bottom = int(90 + Ridge(x, 512, seed, 40, 7));
    for (int y = 0; y < bottom && y < c.h; ++y) {
      const float lv = 0.3f + PNoise(float(x), float(y), 512, 160, 16, seed) * 0.6f;
      c.Set(x, y, y >= bottom - 2 ? r.c[1] : RampAt(r, lv, x, y));
    }
  }
  for (int i = 0; i < 24; ++i) {
    // Twenty-four vines drop from the same edge, recomputed with the same Ridge call at their
    // column, 10 rows long plus a hashed share of 30.
    const int x = int(Hash(i, 0, seed + 1) * 512);
    const int bottom = int(90 + Ridge(x, 512, seed, 40, 7));
    c.Line(x, bottom, x, bottom + 10 + int(Hash(i, 1, seed) * 30), r.c[1]);
  }
}
ART_BACKGROUND(forest_canopy) { Canopy(c, R({"green0", "green1", "green2", "green3"}), 281); }
ART_BACKGROUND(forest_canopy_dark) { Canopy(c, R({"ink", "green0", "green1"}), 283); }
ART_BACKGROUND(fog) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // Two noise octaves (cells 64 and 16) weighted 0.7 and 0.3. Alpha comes in steps of 28 from
      // int((n - 0.35) * 4 + Bayer), so pixels with n well below 0.35 stay clear and denser noise
      // gives thicker fog.
      const float n = PNoise(float(x), float(y), 512, 240, 64, 291) * 0.7f + PNoise(float(x), float(y), 512, 240, 16, 292) * 0.3f;
      const int a = int((n - 0.35f) * 4 + Bayer(x, y));
      if (a > 0) c.Set(x, y, WithAlpha(C("grey4"), a * 28));
    }
}
ART_BACKGROUND(trees_close) {
  // The nearest layer: dark trunks and leaves framing the view, tiling
  // vertically too.
  for (int i = 0; i < 3; ++i) {
    // Three trunks about 170 columns apart, each drawn as 240 one-row rectangles 22 wide, at three
    // offsets. They cover every row, so they repeat vertically by themselves.
    const float x = float(i) * 170 + Hash(i, 0, 293) * 40;
    for (int dx : {-512, 0, 512})
      for (int y = 0; y < 240; ++y) c.Rect(int(x) + dx, y, 22, 1, RampAt(R({"ink", "green0"}), 0.3f, int(x), y));
  }
  for (int i = 0; i < 14; ++i) {
    // Fourteen leaf clumps, each drawn at nine offsets (plus or minus 512 and 240) so they wrap on
    // both axes.
    const float x = Hash(i, 0, 294) * 512, y = Hash(i, 1, 294) * 240;
    for (int dx : {-512, 0, 512})
      for (int dy : {-240, 0, 240}) ShadedEllipse(c, x + float(dx), y + float(dy), 16, 11, R({"ink", "green0", "green1"}));
  }
}

// --- "The place".
ART_BACKGROUND(edm_1) {
  // Far: stacks of blocks like a city of cubes.
  for (int i = 0; i < 16; ++i) {
    // Sixteen towers every 32 columns plus a hashed share of 8; each is 28 wide and 40 rows tall
    // plus a hashed share of 90, standing on row 240. Copies go at 0 and -w only: a tower near the
    // right edge overflows to the right, and its -w copy supplies the part on the left.
    const int x = i * 32 + int(Hash(i, 0, 301) * 8), h = 40 + int(Hash(i, 1, 301) * 90);
    for (int dx : {0, -c.w}) {
      c.Rect(x + dx, 240 - h, 28, h, C("teal0"));
      c.Rect(x + dx, 240 - h, 28, 2, C("teal2"));
      // Windows every 10 rows, from 6 below the top down to row 235. Each window's colour is
      // hashed from its tower and row; values under 0.3 give gold.
      for (int y = 240 - h + 6; y < 236; y += 10)
        c.Rect(x + dx + 4, y, 3, 4, Hash(i, y, 302) < 0.3f ? C("gold2") : C("teal1"));
    }
  }
}
ART_BACKGROUND(edm2) {
  // Mid: floating cubes.
  for (int i = 0; i < 9; ++i) {
    // Nine cubes with x scaled by 480, each 12 plus a hashed share of 16 wide, drawn once with no
    // wrapped copy: an ink square with a shaded square one pixel in.
    const int x = int(Hash(i, 0, 311) * 480), y = 40 + int(Hash(i, 1, 311) * 140), s = 12 + int(Hash(i, 2, 311) * 16);
    c.Rect(x, y, s, s, C("ink"));
    ShadedRect(c, x + 1, y + 1, s - 2, s - 2, R({"purple0", "purple1", "purple2", "purple3"}));
  }
}
ART_BACKGROUND(edm3) {
  // Near: a checker floor in perspective.
  for (int y = 180; y < 240; ++y)
    for (int x = 0; x < c.w; ++x) {
      // Rows narrow toward the horizon; columns of 16 repeat with the width.
      const int v = int(std::floor(40.0f / float(y - 170) * 8));
      // v equals 320/(y - 170), floored: 32 at row 180, 10 at row 202, 4 at row 239. Near the
      // horizon v changes every pixel row, while near the bottom it holds for many rows, which
      // draws the perspective. Columns are 16 wide, shifted by 8; the parity of column plus v
      // picks grey1 or grey3.
      c.Set(x, y, (((x + 8) / 16 + v) & 1) ? C("grey1") : C("grey3"));
    }
  // A white horizon line on row 180, over the checker's first row.
  for (int x = 0; x < c.w; ++x) c.Set(x, 180, C("white"));
}

// --- The title.
ART_BACKGROUND(titlebg) {
  // The title picture: the name over the hero on a hill and the keys under
  // the menu, inside a frame of 201x196 at (114,41). The title draws its menu (96x48 at (165,136))
  // before the picture, so the picture leaves a framed window open there.
  const int x0 = 114, y0 = 41, w = 201, h = 196;
  // An ink box, then a vertical blue gradient two pixels inside it, then a hill whose top lies 140
  // rows down and waves by plus or minus 8 with a sine over x/40. The gold frame sits one pixel
  // in, inside the ink border.
  c.Rect(x0, y0, w, h, C("ink"));
  for (int y = y0 + 2; y < y0 + h - 2; ++y)
    for (int x = x0 + 2; x < x0 + w - 2; ++x)
      c.Set(x, y, RampAt(R({"blue1", "blue2", "blue3", "blue4"}), float(y - y0) / float(h), x, y));
  for (int x = x0 + 2; x < x0 + w - 2; ++x) {
    const int top = y0 + 140 + int(std::sin(float(x - x0) / 40) * 8);
    for (int y = top; y < y0 + h - 2; ++y) c.Set(x, y, RampAt(R({"green0", "green1", "green2", "green3"}), 0.8f - float(y - top) / 50, x, y));
  }
  c.Frame(x0 + 1, y0 + 1, w - 2, h - 2, C("gold2"));
  // The name is drawn twice: in ink, 2 right and 2 down as a shadow, then in gold over it.
  DrawText(c, "GRUBBLE", x0 + w / 2 + 2, y0 + 16, "DejaVuSans-Bold.ttf", 30, C("ink"), 0);
  DrawText(c, "GRUBBLE", x0 + w / 2, y0 + 14, "DejaVuSans-Bold.ttf", 30, C("gold2"), 0);
  // The hero standing on the hill.
  Canvas hero(40, 40);
  ShadedEllipse(hero, 20, 24, 12, 13, R({"hero0", "hero1", "hero2", "hero3"}));
  hero.Ellipse(23, 27, 6, 7, C("cream"));
  hero.Rect(21, 18, 3, 4, C("white")), hero.Rect(26, 18, 3, 4, C("white"));
  hero.Rect(22, 19, 2, 3, C("ink")), hero.Rect(27, 19, 2, 3, C("ink"));
  hero.Outline(C("ink"));
  c.Blit(hero, x0 + 8, y0 + 108);
  // Two frames ring the window, ink outside and gold inside. Setting the window to colour 0 after
  // the gradient and hill have been painted is what opens it.
  const int mx = 165, my = 136, mw = 96, mh = 48;
  c.Frame(mx - 2, my - 2, mw + 4, mh + 4, C("ink"));
  c.Frame(mx - 1, my - 1, mw + 2, mh + 2, C("gold2"));
  c.Rect(mx, my, mw, mh, 0);
  // The keys, on the hill under the menu: a player who does not know them
  // cannot pass the first walker, nor read the first sign.
  int k = 0;
  // Each key line goes 11 rows below the one before, starting 4 rows under the menu (row 188). It
  // is drawn in cream over an ink copy one pixel down and right.
  for (const char* line : art::kTitleKeyLines) {
    const int y = my + mh + 4 + k++ * 11;
    DrawText(c, line, x0 + w / 2 + 1, y + 1, "DejaVuSans-Bold.ttf", 10, C("ink"), 0);
    DrawText(c, line, x0 + w / 2, y, "DejaVuSans-Bold.ttf", 10, C("cream"), 0);
  }
}
