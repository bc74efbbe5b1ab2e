// Props and machines: the computer, the fridge, the time machine, the
// portal, rafts, lamps, the statue, the sun and moon, the shop's note, and
// the spare scenery pieces.
#include "art/canvas.h"

#include <cmath>

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// The time machine: a round capsule on legs, origin (40,48) on its floor.
void TimeMachine(Canvas& c, float door, bool lit, int glow, bool wreck, bool gem) {
  // Drawn on its own 80x80 canvas and blitted at the end, so the rust pass and the outline read
  // only the machine's own pixels.
  Canvas b(80, 80);
  const Ramp metal = R({"grey0", "grey1", "grey2", "grey3", "grey4"});
  // The legs splay outward from the capsule's underside to feet at y 70, each capped with a 10x3
  // pad.
  b.ThickLine(20, 56, 12, 70, 4, C("grey1"));
  b.ThickLine(60, 56, 68, 70, 4, C("grey1"));
  b.Rect(8, 69, 10, 3, C("grey2")), b.Rect(62, 69, 10, 3, C("grey2"));
  ShadedEllipse(b, 40, 36, 30, 26, metal);
  b.Rect(10, 40, 60, 3, C("teal1"));
  // Seven lights at x 14, 22, …, 62 along the band; gold when lit, dark otherwise.
  for (int x = 14; x < 66; x += 8) b.Set(x, 41, lit ? C("gold3") : C("grey0"));
  // The door: a round hatch that slides up as it opens.
  const float dy = -door * 20;
  // A negative dy lifts the hatch: door 0.5 gives dy -10, so its centre moves from y 38 to y 28.
  b.Ellipse(40, 38 + dy, 12, 14, C("ink"));
  ShadedEllipse(b, 40, 38 + dy, 11, 13, R({"teal0", "teal1", "teal2", "teal3"}));
  b.Ellipse(40, 34 + dy, 6, 5, lit ? C("gold2") : C("blue1"));
  // int(dy) truncates toward zero: dy -9.6 puts the highlight at y 23.
  b.Set(38, 32 + int(dy), C("white"));
  // Once the hatch starts to rise, a dark opening shows where it sat, its vertical radius growing
  // from 4 to 10 as door reaches 1.
  if (door > 0) b.Ellipse(40, 44, 10, 4 + door * 6, C("ink"));
  if (gem) {
    // The gem floats above the capsule, spanning y 6 to 18.
    b.Poly({{40, 6}, {45, 12}, {40, 18}, {35, 12}}, C("purple2"));
    b.Set(39, 10, C("white"));
  }
  if (glow > 0)
    for (int i = 0; i < 8; ++i) {
      // glow is added as an angle in radians, so the ring turns as the glow value changes; radii
      // 33 and 29 keep the eight dots just outside the 30x26 body.
      const float a = float(i) / 8 * 2 * kPi + float(glow);
      b.Set(40 + int(std::cos(a) * 33), 36 + int(std::sin(a) * 29), C("gold3"));
    }
  if (wreck) {
    // Thirty dark specks over the body. Their places depend only on i and the seed, so every frame
    // puts them in the same spots.
    for (int i = 0; i < 30; ++i) b.Set(14 + int(Hash(i, 0, 91) * 52), 14 + int(Hash(i, 1, 91) * 44), C("ink"));
    b.ThickLine(22, 20, 36, 34, 2, C("ink"));
    b.ThickLine(50, 18, 58, 40, 2, C("ink"));
    // Runs before the outline, so the outline still traces the whole shape. Only opaque pixels can
    // rust, which keeps the background clear.
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x)
        if (b.Opaque(x, y) && Hash(x, y, 93) < 0.2f) b.Set(x, y, C("brown1"));
  }
  // The outline comes last so that it follows every shape drawn above.
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}

// Eight 8x8 planks across 64 pixels, each an ink square with a shaded 6x6 inside. A strip lies
// underneath, and lashings sit at x 6, 24 and 42.
void Raft(Canvas& c, int y0) {
  const Ramp wood = R({"brown0", "brown1", "brown2", "brown3"});
  for (int x = 0; x < 64; x += 8) {
    c.Rect(x, y0, 8, 8, C("ink"));
    ShadedRect(c, x + 1, y0 + 1, 6, 6, wood);
  }
  c.Rect(4, y0 + 8, 56, 2, C("brown0"));
  for (int x = 6; x < 60; x += 18) c.Rect(x, y0 + 2, 4, 4, C("gold0"));
}

// The shared finish for the small scenery pieces: an ink outline around whatever they drew.
void Deco(Canvas& c) { c.Outline(C("ink")); }

}  // namespace
}  // namespace art

using namespace art;

ART_SPRITE(computer) {
  // A desk terminal; its screen scrolls over the frames.
  c.Rect(0, 0, 32, 16, C("ink"));
  ShadedRect(c, 1, 1, 30, 14, R({"grey1", "grey2", "grey3", "grey4"}));
  c.Rect(3, 3, 19, 10, C("teal0"));
  for (int k = 0; k < 4; ++k) {
    const int y = 4 + ((k + f) % 4) * 2;
    // Each line's length comes from Hash(k, f), so it changes from frame to frame.
    c.Rect(4, y, 6 + int(Hash(k, f, 81) * 10), 1, C("teal2"));
  }
  // The status light alternates between two greens on odd and even frames.
  c.Rect(25, 4, 3, 2, f % 2 ? C("green3") : C("green1"));
  c.Rect(25, 8, 3, 4, C("grey1"));
}
ART_SPRITE(fridge) {
  // 48x48 drawn from 16 px above its y: a tall fridge, frame 1 open.
  const Ramp body = R({"grey2", "grey3", "grey4", "white"});
  c.Rect(8, 0, 32, 48, C("ink"));
  ShadedRect(c, 9, 1, 30, 46, body);
  if (f == 1) {
    // When open, the inside turns blue, with shelves at y 16 and 30 and three items of food. The
    // door is then drawn swung out as an 8-pixel panel at x 38 to 45.
    c.Rect(10, 2, 28, 44, C("blue4"));
    c.Rect(10, 16, 28, 1, C("grey3")), c.Rect(10, 30, 28, 1, C("grey3"));
    c.Rect(13, 10, 6, 6, C("green2")), c.Rect(24, 24, 8, 6, C("hero2")), c.Rect(14, 38, 5, 8, C("pink1"));
    c.Rect(38, 1, 8, 46, C("ink")), ShadedRect(c, 39, 2, 6, 44, body);
  } else {
    // When closed, a line divides the top compartment at y 16, and two handles sit at x 34.
    c.Rect(9, 16, 30, 1, C("grey2"));
    c.Rect(34, 6, 2, 7, C("grey1")), c.Rect(34, 20, 2, 10, C("grey1"));
  }
}
ART_SPRITE(timemachine_off) {
  // 0 idle, 1 the glimmet placed, 2..12 the warm-up: the lights come on and
  // the door opens.
  const float door = f >= 2 ? float(f - 2) / 10 : 0;
  // Frame 7 gives door 0.5 with lights on and glow 7. Frame 12 gives door 1. Lights start at frame
  // 4, the glow at frame 6 and the gem at frame 1.
  TimeMachine(c, door, f >= 4, f >= 6 ? f : 0, false, f >= 1);
}
ART_SPRITE(timemachine_activate) {
  // A glow of f + 1 keeps the ring visible from frame 0 onward.
  TimeMachine(c, 0, true, f + 1, false, true);
  // Diagonal blue bands: (x + y + 3f) / 3 rises by one each frame, so the bands step forward every
  // frame and the pattern repeats every 4 frames. Only opaque pixels are recoloured, so the bands
  // stay inside the silhouette.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x)
      if (c.Opaque(x, y) && ((x + y + f * 3) / 3) % 4 == 0) c.Set(x, y, WithAlpha(C("blue4"), 255));
}
// Damaged: door ajar at 0.3, lights dark, no glow, rusted, no gem.
ART_SPRITE(timemachine_damaged) { TimeMachine(c, 0.3f, false, 0, true, false); }
ART_SPRITE(portal) {
  // A tall swirling oval.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) {
      // Coordinates are normalised to the 32x64 box around (15.5, 31.5), so d ≤ 1 is the oval.
      // Pixel (0, 31) gives dx ≈ -1.03 and is skipped.
      const float dx = (float(x) - 15.5f) / 15, dy = (float(y) - 31.5f) / 31;
      const float d = dx * dx + dy * dy;
      if (d > 1) continue;
      // Multiplying the angle by 3 gives three arms, which sqrt(d) * 9 twists as they move
      // outward. Pixels with d above 0.8 form a solid rim.
      const float swirl = std::sin(std::atan2(dy, dx) * 3 + std::sqrt(d) * 9);
      c.Set(x, y, d > 0.8f ? C("purple3") : swirl > 0.3f ? C("purple2") : swirl > -0.4f ? C("purple1") : C("blue1"));
    }
  c.Outline(C("ink"));
}
ART_SPRITE(portal_machine) {
  c.Rect(6, 44, 52, 14, C("ink"));
  ShadedRect(c, 7, 45, 50, 12, R({"grey0", "grey1", "grey2", "grey3"}));
  ShadedEllipse(c, 32, 30, 22, 22, R({"grey1", "grey2", "grey3", "grey4"}));
  c.Ellipse(32, 30, 15, 15, C("ink"));
  c.Ellipse(32, 30, 13, 13, C("purple0"));
  c.Ellipse(30, 28, 6, 6, C("purple1"));
  // Six lights at x 14, 21, …, 49, alternating red and green.
  for (int i = 0; i < 6; ++i) c.Set(14 + i * 7, 50, i % 2 ? C("green3") : C("red"));
  c.Outline(C("ink"));
}
ART_SPRITE(raft) { Raft(c, 0); }
ART_SPRITE(roperaft) {
  // A raft hanging from a rope over x 28..47: the rope and its knot.
  const Ramp rope = R({"brown1", "brown2", "brown3"});
  for (int y = 0; y < 26; ++y) {
    // The rope is two columns wide, and its first ramp colour falls one row later on the right
    // strand, so the twist reads as diagonal.
    c.Set(37, y, y % 3 == 0 ? rope.c[0] : rope.c[2]);
    c.Set(38, y, y % 3 == 1 ? rope.c[0] : rope.c[1]);
  }
  // The knot is centred at 37.5, between the two rope columns.
  c.Ellipse(37.5f, 25, 3, 2.5f, C("brown1"));
  c.Outline(C("ink"));
}
ART_SPRITE(industrial_light) {
  // A hanging lamp: frame 0 off, 1 lit.
  c.Rect(30, 0, 4, 10, C("grey1"));
  // The shade is an ink trapezoid with a grey one inset by a pixel.
  c.Poly({{14, 22}, {22, 10}, {42, 10}, {50, 22}}, C("ink"));
  c.Poly({{16, 21}, {23, 11}, {41, 11}, {48, 21}}, C("grey2"));
  c.Rect(23, 11, 18, 2, C("grey3"));
  c.Rect(18, 21, 28, 5, C("ink"));
  // Any nonzero frame lights the bulb strip gold and adds a white glint.
  c.Rect(19, 21, 26, 4, f ? C("gold3") : C("grey1"));
  if (f) c.Rect(22, 22, 8, 1, C("white"));
}
ART_SPRITE(statue_ending) {
  // The statue crumbles away over its seven frames to show the figure inside.
  Canvas b(69, 102);
  const Ramp stone = R({"grey0", "grey1", "grey2", "grey3", "grey4"});
  b.Rect(10, 88, 49, 14, C("ink"));
  ShadedRect(b, 11, 89, 47, 13, stone);
  ShadedEllipse(b, 34, 60, 18, 28, stone);
  ShadedEllipse(b, 34, 26, 13, 13, stone);
  b.ThickLine(20, 50, 10, 30, 6, stone.c[2]);
  b.ThickLine(48, 50, 58, 30, 6, stone.c[1]);
  // gone runs from 0 at frame 0 to 1 at frame 6.
  const float gone = float(f) / 6;
  // The stone crumbles in 3x3 blocks. Because the threshold only rises, a block removed in one
  // frame stays removed in later frames. Rows from y 88 down, the plinth, are never cleared.
  for (int y = 0; y < 88; ++y)
    for (int x = 0; x < 69; ++x)
      if (b.Opaque(x, y) && Hash(x / 3, y / 3, 95) < gone * 0.9f) b.Set(x, y, 0);
  // The figure grows with gone: frame 3 gives radii 5.5 and 7.
  if (f > 0) ShadedEllipse(b, 34, 74, 9 * gone + 1, 12 * gone + 1, R({"gold1", "gold2", "gold3", "white"}));
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}
ART_SPRITE(sunmoon) {
  if (f == 0) {
    // Frame 0 draws the sun: eight rays 7.5 pixels long, whose inner parts the disc then covers.
    for (int i = 0; i < 8; ++i) {
      const float a = float(i) / 8 * 2 * kPi;
      c.Line(8, 8, 8 + int(std::cos(a) * 7.5f), 8 + int(std::sin(a) * 7.5f), C("gold2"));
    }
    ShadedEllipse(c, 8, 8, 5, 5, R({"gold1", "gold2", "gold3", "white"}));
  } else {
    ShadedEllipse(c, 8, 8, 6, 6, R({"grey3", "grey4", "white"}));
    // Painting 0 over an offset disc bites away part of the full moon, leaving a crescent.
    c.Ellipse(11, 6, 5, 5, 0);
    c.Set(5, 9, C("grey3"));
  }
  c.Outline(C("ink"));
}
ART_SPRITE(note_shop) {
  // A note pinned up, fluttering.
  const int lift = f == 1 ? 1 : 0;
  // Frame 1 lifts the lower-right corner by a pixel and frame 2 pushes it a pixel right; other
  // frames leave the note flat.
  c.Poly({{3, 3}, {13, 2}, {13 + float(f == 2), 13 - float(lift)}, {3, 14}}, C("cream"));
  for (int y = 5; y < 12; y += 2) c.Line(5, y, 11, y, C("grey3"));
  c.Ellipse(8, 3, 1.5f, 1.5f, C("red"));
  c.Outline(C("ink"));
}
ART_SPRITE(deco_grass) {
  for (int i = 0; i < 6; ++i) {
    const float x = 3 + float(i) * 2;
    // Blades rise from y 15 at x 3 to 13 and lean alternately, with tips at y 8, 10 and 12. Adding
    // f shifts every tip one pixel right per frame.
    c.Line(int(x), 15, int(x + (i % 2 ? 1 : -1) + f), 8 + i % 3 * 2, i % 2 ? C("green2") : C("green3"));
  }
  Deco(c);
}
ART_SPRITE(deco_flower) {
  c.Line(8, 15, 8, 7, C("green1"));
  c.Set(9, 11, C("green2"));
  for (int i = 0; i < 5; ++i) {
    // Five petals 72° apart around (8, 6), turning 0.3 radians per frame.
    const float a = float(i) / 5 * 2 * kPi + float(f) * 0.3f;
    c.Ellipse(8 + std::cos(a) * 2.5f, 6 + std::sin(a) * 2.5f, 1.6f, 1.6f, C("pink1"));
  }
  c.Ellipse(8, 6, 1.2f, 1.2f, C("gold2"));
  Deco(c);
}
ART_SPRITE(deco_rock) {
  ShadedEllipse(c, 8, 12, 6.5f, 4, R({"grey0", "grey1", "grey2", "grey3"}));
  c.Rect(1, 15, 14, 1, C("grey1"));
  Deco(c);
}
ART_SPRITE(deco_crystal) {
  c.Poly({{8, 2}, {12, 8}, {10, 15}, {6, 15}, {4, 8}}, C("teal2"));
  // The left half is painted over in a second teal, giving two facets.
  c.Poly({{8, 2}, {8, 15}, {6, 15}, {4, 8}}, C("teal3"));
  if (f) c.Set(7, 5, C("white"));
  Deco(c);
}
ART_SPRITE(deco_lamppost) {
  c.Rect(7, 8, 2, 39, C("grey1"));
  c.Rect(5, 45, 6, 2, C("grey2"));
  c.Rect(4, 2, 8, 7, C("grey2"));
  c.Rect(5, 3, 6, 5, C("gold2"));
  c.Set(6, 4, C("white"));
  Deco(c);
}
ART_SPRITE(deco_crate) {
  c.Rect(0, 0, 16, 16, C("ink"));
  ShadedRect(c, 1, 1, 14, 14, R({"brown0", "brown1", "brown2", "brown3"}));
  // A crate needs no Deco, since its ink square already edges it.
  c.Line(2, 2, 13, 13, C("brown1")), c.Line(13, 2, 2, 13, C("brown1"));
}
ART_SPRITE(deco_barrel) {
  ShadedEllipse(c, 8, 8, 6, 7.5f, R({"brown0", "brown1", "brown2", "brown3"}));
  c.Rect(2, 4, 12, 1, C("grey1")), c.Rect(2, 11, 12, 1, C("grey1"));
  Deco(c);
}
ART_SPRITE(deco_pipe) {
  c.Rect(0, 3, 16, 10, C("ink"));
  // Each row takes the ramp at 1 - (y - 4) / 8: y 4 gets level 1, and y 11 gets 0.125.
  for (int y = 4; y < 12; ++y) c.Rect(0, y, 16, 1, RampAt(R({"olive0", "olive1", "olive2"}), 1 - float(y - 4) / 8, 0, y));
  // A collar crosses the pipe's middle.
  c.Rect(6, 2, 4, 12, C("ink")), c.Rect(7, 3, 2, 10, C("olive2"));
}
ART_SPRITE(deco_bones) {
  c.ThickLine(3, 13, 13, 11, 2, C("cream"));
  c.Ellipse(3, 12, 1.5f, 1.5f, C("cream")), c.Ellipse(13, 10, 1.5f, 1.5f, C("cream"));
  c.Ellipse(8, 8, 3, 2.5f, C("white"));
  c.Set(7, 8, C("ink")), c.Set(9, 8, C("ink"));
  Deco(c);
}
ART_SPRITE(deco_lantern) {
  c.Line(8, 0, 8, 3, C("grey1"));
  c.Rect(5, 4, 6, 8, C("grey1"));
  // The flame is brighter gold on nonzero frames.
  c.Rect(6, 5, 4, 6, f ? C("gold3") : C("gold2"));
  c.Rect(6, 12, 4, 1, C("grey1"));
  Deco(c);
}
ART_SPRITE(deco_bubble) {
  // The radius grows by one per frame from 1.5. Alpha 140 keeps the bubble translucent.
  const float r = 1.5f + float(f);
  c.Ellipse(4, 4, r, r, WithAlpha(C("blue3"), 140));
  c.Set(3, 3, C("white"));
}
ART_SPRITE(deco_star) {
  const Pixel col = f ? C("gold3") : C("white");
  c.Set(4, 4, col);
  // The arms are 2 + f long, so frame 1 draws a larger gold star.
  for (int d = 1; d <= 2 + f; ++d) c.Set(4 + d, 4, col), c.Set(4 - d, 4, col), c.Set(4, 4 + d, col), c.Set(4, 4 - d, col);
}
ART_SPRITE(deco_cloud) {
  ShadedEllipse(c, 10, 9, 7, 5, R({"grey3", "grey4", "white"}));
  ShadedEllipse(c, 20, 8, 8, 6, R({"grey3", "grey4", "white"}));
  Deco(c);
}
ART_SPRITE(deco_vine) {
  for (int y = 0; y < 32; ++y) {
    // The stem sways along a sine of y, with the phase moving 0.5 radians per frame. Leaves grow
    // at y 3, 9, 15, 21 and 27.
    const int x = 8 + int(std::sin(float(y) / 5 + float(f) * 0.5f) * 2);
    c.Set(x, y, C("green1"));
    if (y % 6 == 3) c.Ellipse(float(x) + 2, float(y), 2, 1.5f, C("green2"));
  }
  Deco(c);
}
