// Tile sets: the ground the rooms are built from, in 16x16 tiles. Every set
// has the same arrangement, which the room maps' tiling relies on:
//   row 0: top-left corner, top, top-right corner, a one-tile-wide column top
//   row 1: left side, inside, right side, a second inside
//   row 2: a thin ledge's left end, middle and right end, the underside
// and, for runs of like cells drawn as one larger tile:
//   y 48: a top four cells wide; y 64: an inside four cells square;
//   y 128: a ledge's middle four cells wide (8 high);
//   x 64 and x 80: a left and a right side four cells high.
// The insides repeat without a seam from tile to tile (their textures have
// periods that divide 16), so a wall of any size reads as one piece.
#include "art/canvas.h"

#include <cmath>

namespace art {
namespace {

enum class Body { Rock, Earth, Bricks, Panels };
enum class Cap { RockRim, Grass, Stone, Stripe };

struct TileStyle {
  Body body;
  Cap cap;
  Ramp inside;   // dark to light
  Ramp surface;  // dark to light
  int seed;
  // The light that the brink of a drop catches (0: none): a lip along the
  // top and a line down the open side of the ground's corners and the
  // ledges' ends, so that a pit's edge reads in the dark rooms, where only
  // the brightest colours show.
  Pixel brink = 0;
};

// Whether (x, y) of a tile whose side is open (to the left when left) lies
// on its brink: the top's last five pixels before the side, or the side's
// first seven pixels below the top, one pixel in from the outline.
bool OnBrink(int x, int y, bool left) {
  const int in = left ? x : 15 - x;
  return (y == 1 && in >= 1 && in <= 5) || (in == 1 && y >= 1 && y <= 7 && (y < 4 || y % 2 == 1));
}

// The inside's colour at (x, y) of a tile (0..15); variant 1 adds a detail.
Pixel Inside(const TileStyle& s, int x, int y, int variant) {
  const Ramp& r = s.inside;
  switch (s.body) {
    case Body::Rock: {
      float level = 0.25f + PNoise(float(x), float(y), 16, 16, 8, s.seed) * 0.5f;
      if (variant == 1 && std::hypot(float(x) - 9.5f, float(y) - 8.5f) < 3.2f) level = 0.85f - float(y - 6) * 0.1f;
      return RampAt(r, level, x, y);
    }
    case Body::Earth: {
      float level = 0.35f + PNoise(float(x), float(y), 16, 16, 4, s.seed) * 0.35f;
      if (variant == 1 && (x - 5) * (x - 5) + (y - 10) * (y - 10) < 5) level = 0.95f;  // a pebble
      return RampAt(r, level, x, y);
    }
    case Body::Bricks: {
      const int row = y / 8, off = row % 2 ? 8 : 0, bx = (x + off) % 16, by = y % 8;
      float level = 0.5f + (Hash((x + off) / 16, row, s.seed) - 0.5f) * 0.2f;
      if (by == 7 || bx == 15) level = 0.0f;
      else if (by == 0 || bx == 0) level = 0.85f;
      if (variant == 1 && row == 1 && bx > 3 && bx < 10 && by > 2 && by < 6) level = 0.2f;  // a chipped brick
      return RampAt(r, level, x, y);
    }
    case Body::Panels: {
      float level = 0.45f;
      if (x == 15 || y == 15) level = 0.0f;
      else if (x == 0 || y == 0) level = 0.9f;
      if ((x == 2 || x == 13) && (y == 2 || y == 13)) level = 1.0f;  // rivets
      if (variant == 1 && y >= 6 && y <= 9 && x >= 4 && x <= 11) level = (x + y) % 2 ? 0.1f : 0.3f;  // a vent
      return RampAt(r, level, x, y);
    }
  }
  return 0;
}

// The top band of a tile open above; rows below the band return 0.
Pixel Surface(const TileStyle& s, int x, int y, int tileColumn) {
  const Ramp& r = s.surface;
  const int gx = tileColumn * 16 + x;
  switch (s.cap) {
    case Cap::RockRim:
      // Row 0 is the outline: the light lies on the row below it.
      if (y < 3) return RampAt(r, y == 1 ? 1.0f : 0.6f, x, y);
      break;
    case Cap::Grass: {
      const int depth = 4 + int(Hash(gx, 0, s.seed) * 3.0f);  // blades hang at uneven lengths
      if (y < depth) return RampAt(r, y == 0 ? 1.0f : 0.75f - float(y) * 0.12f, x, y);
      if (y == depth) return r.c[0];
      break;
    }
    case Cap::Stone:
      if (y < 5) {
        if (y == 4 || x % 8 == 7) return r.c[0];
        return RampAt(r, y == 0 ? 1.0f : 0.55f, x, y);
      }
      break;
    case Cap::Stripe:
      if (y < 4) {
        if (y == 0) return r.c.back();
        if (y == 3) return r.c[0];
        return ((x + y) / 3) % 2 ? C("gold1") : C("ink");  // hazard stripes
      }
      break;
  }
  return 0;
}

// One tile: the inside, then the surface and the outline on its open sides.
void Tile(Canvas& c, const TileStyle& s, int column, int row, bool top, bool left, bool right, bool bottom,
          int variant) {
  const int ox = column * 16, oy = row * 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      Pixel p = Inside(s, x, y, variant);
      if (top) {
        const Pixel t = Surface(s, x, y, column);
        if (t != 0) p = t;
      }
      if (left && x == 1) p = s.inside.c.back();
      if (right && x == 14) p = s.inside.c[0];
      if (bottom && y == 14) p = s.inside.c[0];
      if ((top && y == 0 && s.cap != Cap::Grass) || (left && x == 0) || (right && x == 15) || (bottom && y == 15))
        p = C("ink");
      if (s.brink != 0 && top && ((left && OnBrink(x, y, true)) || (right && OnBrink(x, y, false)))) p = s.brink;
      c.Set(ox + x, oy + y, p);
    }
}

// A thin ledge: the surface band over a strip of the inside, clear below.
void Ledge(Canvas& c, const TileStyle& s, int column, bool left, bool right, int oy = 32) {
  const int ox = column * 16;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      Pixel p = Surface(s, x, y, column);
      if (p == 0) p = Inside(s, x, y, 0);
      if (y == 7 || (left && x == 0) || (right && x == 15) || (y == 0 && s.cap != Cap::Grass)) p = C("ink");
      if (s.brink != 0 && y < 7 && ((left && OnBrink(x, y, true)) || (right && OnBrink(x, y, false)))) p = s.brink;
      c.Set(ox + x, oy + y, p);
    }
}

void TileSet(Canvas& c, const TileStyle& s) {
  Tile(c, s, 0, 0, true, true, false, false, 0);
  Tile(c, s, 1, 0, true, false, false, false, 0);
  Tile(c, s, 2, 0, true, false, true, false, 0);
  Tile(c, s, 3, 0, true, true, true, false, 0);
  Tile(c, s, 0, 1, false, true, false, false, 0);
  Tile(c, s, 1, 1, false, false, false, false, 0);
  Tile(c, s, 2, 1, false, false, true, false, 0);
  Tile(c, s, 3, 1, false, false, false, false, 1);
  Ledge(c, s, 0, true, false);
  Ledge(c, s, 1, false, false);
  Ledge(c, s, 2, false, true);
  Tile(c, s, 3, 2, false, false, false, true, 0);
  for (int i = 0; i < 4; ++i) {
    Tile(c, s, i, 3, true, false, false, false, 0);
    for (int j = 0; j < 4; ++j) Tile(c, s, i, 4 + j, false, false, false, false, 0);
    Ledge(c, s, i, false, false, 128);
    Tile(c, s, 4, i, false, true, false, false, 0);
    Tile(c, s, 5, i, false, false, true, false, 0);
  }
}

}  // namespace
}  // namespace art

using namespace art;

ART_BACKGROUND(tiles_cave) {
  TileSet(c, {Body::Rock, Cap::RockRim, R({"cave0", "cave1", "cave2", "cave3"}), R({"cave2", "cave3", "grey3", "grey4"}),
              401, C("white")});
}
ART_BACKGROUND(tiles_grass) {
  TileSet(c, {Body::Earth, Cap::Grass, R({"brown0", "brown1", "brown2", "brown3"}),
              R({"green0", "green1", "green2", "green3"}), 411, C("gold3")});
}
ART_BACKGROUND(tiles_town) {
  TileSet(c, {Body::Bricks, Cap::Stone, R({"ink", "grey0", "grey1", "grey2"}), R({"grey1", "grey2", "grey3", "grey4"}),
              421});
}
ART_BACKGROUND(tiles_lab) {
  TileSet(c, {Body::Panels, Cap::Stripe, R({"ink", "teal0", "teal1", "teal2"}), R({"grey1", "grey2", "grey3", "grey4"}),
              431});
}
