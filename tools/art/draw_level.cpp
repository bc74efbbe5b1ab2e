// Level pieces: solids, blocks, switches, platforms, doors, gates, signs and
// the items the blocks give (coins, mushroom, leaf, key, glimmet).
#include "art/canvas.h"

#include <cmath>

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// A 32x32 block face: bevelled, outlined, with a rivet in each corner.
void BlockFace(Canvas& c, const Ramp& r, int x = 0, int y = 0, int size = 32) {
  // The ink fill covers the whole square and the shading is inset by one pixel, so a one-pixel ink
  // border stays on every side.
  c.Rect(x, y, size, size, C("ink"));
  ShadedRect(c, x + 1, y + 1, size - 2, size - 2, r);
  const Pixel dark = r.c[0];
  // Rivets sit at 4 and size - 6 on each axis, which is 4 and 26 for size 32. Each is a 2x2 square
  // in the darkest ramp entry, with its top-left pixel in the last entry as a highlight.
  for (int dx : {4, size - 6})
    for (int dy : {4, size - 6}) c.Rect(x + dx, y + dy, 2, 2, dark), c.Set(x + dx, y + dy, r.c.back());
}

// A glyph of up to 8 columns drawn from strings ('#' set).
void Glyph(Canvas& c, const char* const* rows, int n, int x, int y, Pixel col, Pixel shadow) {
  // The shadow pass runs first, one pixel down and right, so the colour pass covers any overlap
  // and the shadow shows only on lower-right edges. Rows end at their terminating null, so they
  // may differ in length, and any character but '#' is left blank.
  for (int j = 0; j < n; ++j)
    for (int i = 0; rows[j][i]; ++i)
      if (rows[j][i] == '#') c.Set(x + i + 1, y + j + 1, shadow);
  for (int j = 0; j < n; ++j)
    for (int i = 0; rows[j][i]; ++i)
      if (rows[j][i] == '#') c.Set(x + i, y + j, col);
}

// Eight rows of eight characters; qblock draws them with n = 8.
const char* const kQuestion[] = {"..####..", ".##..##.", ".....##.", "....##..", "...##...", "........", "...##...", "...##..."};

void SwitchBlock(Canvas& c, const Ramp& r) {
  // The face always uses this fixed grey ramp; the r argument only colours the lamp.
  BlockFace(c, R({"grey0", "grey1", "grey2", "grey3"}));
  // A lit lamp in the middle in the switch's colour with an on/off mark.
  c.Ellipse(16, 16, 9, 9, C("ink"));
  ShadedEllipse(c, 16, 16, 8, 8, r);
  c.Rect(15, 10, 2, 7, C("white"));
  c.Ellipse(16, 18, 4.5f, 4.5f, C("white"));
  // With a three-entry ramp, r.c.size() / 2 is 1, the middle shade, which fills the ring's centre.
  c.Ellipse(16, 18, 3, 3, r.c[r.c.size() / 2]);
  // This bar is drawn after the ring's fill and spans rows 10 to 17, so it stays on top where it
  // runs into the ring.
  c.Rect(15, 10, 2, 8, C("white"));
}

void InvisibleBlock(Canvas& c, const Ramp& r, bool on) {
  if (on) {
    // Nested squares: 12x12 in the darkest entry, 10x10 in the last and 8x8 in the middle entry
    // (index 2 for four entries). They leave one-pixel dark and light borders around the centre.
    BlockFace(c, r);
    c.Rect(10, 10, 12, 12, r.c[0]);
    c.Rect(11, 11, 10, 10, r.c[r.c.size() - 1]);
    c.Rect(12, 12, 8, 8, r.c[r.c.size() / 2]);
  } else {
    // Passive: only a dotted outline remains.
    for (int i = 0; i < 32; i += 2) {
      // All four edges are dotted on every other pixel. The bottom and left edges count down from
      // 31, so their dots fall on odd coordinates while the top and right dots fall on even ones.
      // The off state reads c[1] and c[2], so the ramp needs at least three entries.
      c.Set(i, 0, r.c[1]), c.Set(31 - i, 31, r.c[1]), c.Set(0, 31 - i, r.c[1]), c.Set(31, i, r.c[1]);
    }
    // A faint cross at the centre, at alpha 160: pixels 12, 14, 16 and 18 along row 16 and down
    // column 16.
    for (int i = 12; i < 20; i += 2) c.Set(i, 16, WithAlpha(r.c[2], 160)), c.Set(16, i, WithAlpha(r.c[2], 160));
  }
}

void Door(Canvas& c, int x, int y, int w, int h, const Ramp& wood, float open) {
  // Both branches fill h - 1 rows from y + 1, so the bottom row gets no ink border and the door
  // reaches the floor.
  c.Rect(x, y, w, h, C("ink"));
  if (open > 0) {
    c.Rect(x + 1, y + 1, w - 2, h - 1, C("cave0"));
    // The remaining leaf width, truncated toward zero. door_a has w = 28 and open 0.75, giving 26
    // * 0.25 = 6.5, so a 6-pixel leaf stays at the left edge. When ow is 0, only the dark opening
    // shows.
    const int ow = int(float(w - 2) * (1 - open));
    if (ow > 0) ShadedRect(c, x + 1, y + 1, ow, h - 1, wood);
  } else {
    ShadedRect(c, x + 1, y + 1, w - 2, h - 1, wood);
    // Plank lines run every 6 rows from y + 4 and stop 2 rows above the bottom; the gold handle
    // sits 6 pixels in from the right at mid-height.
    for (int j = y + 4; j < y + h - 2; j += 6) c.Line(x + 3, j, x + w - 4, j, wood.c[1]);
    c.Rect(x + w - 6, y + h / 2, 2, 3, C("gold2"));
  }
}

void Platform(Canvas& c, int f, const Ramp& r, bool cracks) {
  // Frames: 0 one cell, 1 left end, 2 right end, 3 middle. The top five rows
  // are the surface the box covers; a rim hangs below.
  c.Rect(0, 0, 32, 7, C("ink"));
  // The ink band covers rows 0 to 6 and the shading covers rows 1 to 5, so rows 0 and 6 remain ink
  // edges.
  ShadedRect(c, 0, 1, 32, 5, r);
  // Paired dark specks at x 3, 11, 19 and 27 on row 3.
  for (int x = 3; x < 32; x += 8) c.Set(x, 3, r.c[0]), c.Set(x + 1, 3, r.c[0]);
  if (cracks) c.Line(10, 1, 13, 5, r.c[0]), c.Line(22, 2, 20, 5, r.c[0]);
  // Frame 0 counts as both ends; frame 3 is neither.
  const bool left = f == 0 || f == 1, right = f == 0 || f == 2;
  // Supports under the surface.
  for (int x = 6; x < 32; x += 16) {
    // Two supports, at x 6 and 22, hang in rows 7 to 11 under the surface.
    c.Rect(x, 7, 4, 5, C("ink"));
    c.Rect(x + 1, 7, 2, 4, r.c[1]);
  }
  // End frames get an ink edge column plus a cap: light on the left (last ramp entry) and dark on
  // the right (first entry).
  if (left) c.Rect(0, 0, 1, 7, C("ink")), c.Rect(1, 1, 2, 5, r.c[r.c.size() - 1]);
  if (right) c.Rect(31, 0, 1, 7, C("ink")), c.Rect(29, 1, 2, 5, r.c[0]);
  // A side that continues into a neighbouring tile swaps its ink corner pixel on row 0 for c[1].
  if (!left) c.Rect(0, 0, 1, 1, r.c[1]);
  if (!right) c.Rect(31, 0, 1, 1, r.c[1]);
}

}  // namespace
}  // namespace art

using namespace art;

ART_SPRITE(solid) {
  // Never drawn in play (the solids are invisible); a stone tile for editors.
  c.Rect(0, 0, 16, 16, C("ink"));
  ShadedRect(c, 1, 1, 14, 14, R({"cave1", "cave2", "cave3", "grey3"}));
}
// A 16-wide piece: shaded rows 0 to 2 over an ink row 3, with two legs at alpha 200 reaching down
// to row 9.
ART_SPRITE(platform) {
  c.Rect(0, 0, 16, 4, C("ink"));
  ShadedRect(c, 0, 0, 16, 3, R({"brown1", "brown2", "brown3"}));
  c.Rect(2, 4, 2, 6, WithAlpha(C("brown1"), 200));
  c.Rect(12, 4, 2, 6, WithAlpha(C("brown1"), 200));
}
ART_SPRITE(stopper) {
  // Every editor marker here follows one pattern: a 16x16 fill at alpha 110 under a solid frame of
  // the same colour, with a white symbol on top.
  c.Rect(0, 0, 16, 16, WithAlpha(C("red"), 110));
  c.Frame(0, 0, 16, 16, C("red"));
  c.Line(3, 3, 12, 12, C("white")), c.Line(12, 3, 3, 12, C("white"));
}
ART_SPRITE(enemy_turner) {
  c.Rect(0, 0, 16, 16, WithAlpha(C("purple2"), 110));
  c.Frame(0, 0, 16, 16, C("purple2"));
  c.Line(3, 8, 12, 8, C("white")), c.Line(3, 8, 6, 5, C("white")), c.Line(3, 8, 6, 11, C("white"));
  c.Line(12, 8, 9, 5, C("white")), c.Line(12, 8, 9, 11, C("white"));
}
ART_SPRITE(marker_up) {
  c.Rect(0, 0, 16, 16, WithAlpha(C("teal2"), 110));
  c.Frame(0, 0, 16, 16, C("teal2"));
  c.Poly({{8, 2}, {14, 9}, {2, 9}}, C("white"));
  c.Rect(6, 9, 4, 5, C("white"));
}
ART_SPRITE(marker_down) {
  c.Rect(0, 0, 16, 16, WithAlpha(C("teal2"), 110));
  c.Frame(0, 0, 16, 16, C("teal2"));
  c.Poly({{8, 14}, {14, 7}, {2, 7}}, C("white"));
  c.Rect(6, 2, 4, 5, C("white"));
}
ART_SPRITE(marker_left) {
  c.Rect(0, 0, 16, 16, WithAlpha(C("teal2"), 110));
  c.Frame(0, 0, 16, 16, C("teal2"));
  c.Poly({{2, 8}, {9, 2}, {9, 14}}, C("white"));
  c.Rect(9, 6, 5, 4, C("white"));
}
ART_SPRITE(marker_right) {
  c.Rect(0, 0, 16, 16, WithAlpha(C("teal2"), 110));
  c.Frame(0, 0, 16, 16, C("teal2"));
  c.Poly({{14, 8}, {7, 2}, {7, 14}}, C("white"));
  c.Rect(2, 6, 5, 4, C("white"));
}
ART_SPRITE(marker_event) {
  c.Rect(0, 0, 16, 16, WithAlpha(C("gold1"), 110));
  c.Frame(0, 0, 16, 16, C("gold1"));
  c.Rect(7, 3, 2, 7, C("white")), c.Rect(7, 11, 2, 2, C("white"));
}
ART_SPRITE(marker_message) {
  c.Rect(0, 0, 16, 16, WithAlpha(C("blue2"), 110));
  c.Frame(0, 0, 16, 16, C("blue2"));
  c.Rect(3, 4, 10, 6, C("white")), c.Poly({{5, 10}, {9, 10}, {5, 13}}, C("white"));
  c.Rect(5, 6, 6, 1, C("blue1"));
}
ART_SPRITE(bumpmask) {
  c.Rect(2, 0, 12, 16, WithAlpha(C("gold2"), 120));
  c.Frame(2, 0, 12, 16, C("gold1"));
}
ART_SPRITE(npc_mask) {
  c.Rect(0, 11, 48, 37, WithAlpha(C("teal2"), 90));
  c.Frame(0, 11, 48, 37, C("teal2"));
}
ART_SPRITE(piper_mask) {
  // The pipe's mouth as seen from above, with the one precise column that
  // the hero must stand on to go down.
  c.Rect(29, 0, 6, 16, WithAlpha(C("green2"), 200));
  c.Rect(29, 0, 1, 16, C("green3"));
  c.Rect(34, 0, 1, 16, C("green1"));
}
ART_SPRITE(barrier) {
  // A wooden barricade with a striped board.
  const Ramp wood = R({"brown0", "brown1", "brown2", "brown3"});
  // Two posts, at x 3 and 25. Each is a 6-wide ink column starting at x - 1 with a 4-wide shaded
  // core, running from row 7 to the bottom.
  for (int x : {3, 25}) c.Rect(x - 1, 6, 6, 42, C("ink")), ShadedRect(c, x, 7, 4, 41, wood);
  // Two boards, at rows 12 and 28, drawn over the posts. Each has 8 shaded rows inside a 10-row
  // ink band.
  for (int y : {12, 28}) {
    c.Rect(0, y - 1, 32, 10, C("ink"));
    ShadedRect(c, 1, y, 30, 8, R({"grey1", "grey3", "grey4", "white"}));
    for (int x = 1; x < 31; ++x)
      for (int j = 0; j < 8; ++j)
        if (((x + j) / 5) % 2 == 0) c.Set(x, y + j, j < 1 ? C("gold2") : C("gold1"));
  }
}
ART_SPRITE(brick) {
  c.Rect(0, 0, 32, 32, C("ink"));
  const Ramp r = R({"hero0", "hero1", "hero2", "hero3"});
  // Four courses of 8 rows each; odd courses shift by 8 pixels. Each brick is 15x7 inside a 16x8
  // cell, so the ink fill shows through the gaps as mortar.
  for (int row = 0; row < 4; ++row) {
    const int off = row % 2 ? 8 : 0;
    // Columns start at -1 so a shifted course still has a brick at its left edge. For course 1,
    // column -1 starts at x = -7, and its pixels i = 8 to 14 land on x 1 to 7.
    for (int col = -1; col < 3; ++col) {
      const int x = col * 16 + off + 1, y = row * 8 + 1;
      for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 15; ++i) {
          const int px = x + i;
          // Pixels outside 1 to 30 are skipped, so the ink border columns 0 and 31 stay.
          if (px < 1 || px > 30) continue;
          // Top and left edges take c[3], bottom and right edges take c[0]. Inside, cells where i
          // + j is a multiple of 5 take c[1] as a diagonal fleck; the rest take c[2].
          const Pixel col2 = j == 0 || i == 0 ? r.c[3] : j == 6 || i == 14 ? r.c[0] : r.c[(i + j) % 5 == 0 ? 1 : 2];
          c.Set(px, y + j, col2);
        }
    }
  }
}
ART_SPRITE(qblock) {
  BlockFace(c, R({"gold0", "gold1", "gold2", "gold3"}));
  // The mark glints across the frames.
  const Pixel mark = f == 1 ? C("white") : C("gold3");
  // Placed at (12, 11), the 8x8 glyph covers x 12 to 19 and rows 11 to 18; its shadow reaches one
  // pixel further.
  Glyph(c, kQuestion, 8, 12, 11, mark, C("gold0"));
  if (f == 2) c.Set(6, 24, C("white")), c.Set(25, 7, C("white"));
  if (f == 3) c.Rect(3, 3, 2, 2, C("white"));
}
ART_SPRITE(qblock_used) { BlockFace(c, R({"brown0", "brown1", "brown2", "brown3"})); }
ART_SPRITE(lightblock) {
  BlockFace(c, R({"grey1", "grey2", "grey3", "grey4"}));
  c.Ellipse(16, 15, 7, 7, C("ink"));
  ShadedEllipse(c, 16, 15, 6, 6, R({"gold1", "gold2", "gold3", "white"}));
  c.Rect(13, 22, 6, 4, C("grey2")), c.Rect(13, 23, 6, 1, C("grey1"));
}
ART_SPRITE(green_onoff) { SwitchBlock(c, R({"green1", "green2", "green3"})); }
ART_SPRITE(blue_onoff) { SwitchBlock(c, R({"blue1", "blue2", "blue3"})); }
ART_SPRITE(red_onoff) { SwitchBlock(c, R({"pink0", "red", "pink1"})); }
ART_SPRITE(gray_onoff) { SwitchBlock(c, R({"grey1", "grey2", "grey3"})); }
ART_SPRITE(iblock_green) { InvisibleBlock(c, R({"green0", "green1", "green2", "green3"}), true); }
ART_SPRITE(iblock_green_off) { InvisibleBlock(c, R({"green0", "green1", "green2", "green3"}), false); }
ART_SPRITE(iblock_blue) { InvisibleBlock(c, R({"blue0", "blue1", "blue2", "blue3"}), true); }
ART_SPRITE(iblock_blue_off) { InvisibleBlock(c, R({"blue0", "blue1", "blue2", "blue3"}), false); }
ART_SPRITE(iblock_red) { InvisibleBlock(c, R({"hero0", "red", "pink1", "pink1"}), true); }
ART_SPRITE(iblock_red_off) { InvisibleBlock(c, R({"hero0", "red", "pink1", "pink1"}), false); }
ART_SPRITE(block_glow) {
  // Soft round glows; frame 0 is the light hole, 1 green, 2 blue, 3 red, 4 the light block.
  const char* names[] = {"white", "green3", "blue3", "pink1", "gold2"};
  // f indexes names, so only frames 0 to 4 exist.
  const Pixel col = C(names[f]);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // d is the distance from the centre of the 64x64 box, scaled so the edge of the inscribed
      // circle is 1; pixels outside that circle are skipped.
      const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.0f;
      if (d >= 1) continue;
      const float a = (1 - d) * (1 - d);
      // a * 4 falls from near 4 at the centre to 0 at the rim. Adding Bayer(x, y) before
      // truncating shifts where each pixel changes level, which dithers the band edges. Alpha is
      // 50 per level, and level-0 pixels are left untouched. For example, d = 0.5 gives a = 0.25
      // and a * 4 = 1.
      const int level = int(a * 4 + Bayer(x, y));  // banded, dithered
      if (level > 0) c.Set(x, y, WithAlpha(col, level * 50));
    }
}
// Both platform kinds share Platform; only the falling one draws cracks.
ART_SPRITE(moving_platform) { Platform(c, f, R({"grey1", "grey2", "grey3", "grey4"}), false); }
ART_SPRITE(fall_platform) { Platform(c, f, R({"brown0", "brown1", "brown2", "brown3"}), true); }
ART_SPRITE(door) {
  // A tall wooden door in a stone frame; frame 1 stands open.
  c.Rect(0, 4, 32, 60, C("ink"));
  ShadedRect(c, 1, 5, 30, 59, R({"cave1", "cave2", "cave3", "grey3"}));
  // Frame 1 opens the door to 0.8; every other frame draws it shut.
  Door(c, 5, 10, 22, 54, R({"brown0", "brown1", "brown2", "brown3"}), f == 1 ? 0.8f : 0);
  // The lintel is drawn last so it sits over the top of the stone frame.
  c.Rect(4, 2, 24, 4, C("ink")), c.Rect(5, 3, 22, 2, C("cave3"));
}
ART_SPRITE(door_a) {
  Door(c, 2, 0, 28, 48, R({"brown0", "brown1", "brown2", "brown3"}), f == 1 ? 0.75f : 0);
  c.Rect(0, 0, 32, 3, C("ink")), c.Rect(1, 1, 30, 1, C("brown3"));
}
ART_SPRITE(door_b) {
  // The lab's sliding door; frame 2 is the light spilling out of it.
  if (f == 2) {
    // The light frame draws only a dithered glow, at alpha 60 plus 40 times Bayer(x, y), and
    // returns before the door is drawn.
    for (int y = 3; y < 48; ++y)
      for (int x = 3; x < 29; ++x) c.Set(x, y, WithAlpha(C("gold3"), int(60 + 40 * Bayer(x, y))));
    return;
  }
  c.Rect(0, 0, 32, 48, C("ink"));
  ShadedRect(c, 1, 1, 30, 47, R({"teal0", "teal1", "teal2", "teal3"}));
  c.Rect(3, 3, 26, 45, C("teal0"));
  // Frame 0 shows two shut panels with an ink seam at x 15 and 16. Other frames show only 3-pixel
  // slivers at each side.
  if (f == 0) {
    ShadedRect(c, 3, 3, 13, 45, R({"grey1", "grey2", "grey3", "grey4"}));
    ShadedRect(c, 16, 3, 13, 45, R({"grey1", "grey2", "grey3", "grey4"}));
    c.Rect(15, 3, 2, 45, C("ink"));
  } else {
    ShadedRect(c, 3, 3, 3, 45, R({"grey1", "grey2", "grey3"}));
    ShadedRect(c, 26, 3, 3, 45, R({"grey1", "grey2", "grey3"}));
  }
  // The status lamp starts one row above the box. It is red on the shut frame 0 and green
  // otherwise.
  c.Rect(13, -1, 6, 3, f == 0 ? C("red") : C("green3"));
}
ART_SPRITE(door_c) {
  // The town's shop door with a round window; frame 2 its light.
  if (f == 2) {
    for (int y = 3; y < 48; ++y)
      for (int x = 4; x < 28; ++x) c.Set(x, y, WithAlpha(C("gold2"), int(50 + 50 * Bayer(x, y))));
    return;
  }
  Door(c, 3, 2, 26, 46, R({"hero0", "hero1", "hero2", "hero3"}), f == 1 ? 0.8f : 0);
  // Only the shut frame shows the round window; on the open frame the leaf is only a few pixels
  // wide.
  if (f == 0) c.Ellipse(16, 14, 5, 5, C("ink")), c.Ellipse(16, 14, 4, 4, C("gold2")), c.Set(14, 12, C("gold3"));
  c.Rect(0, 0, 32, 3, C("ink")), c.Rect(1, 1, 30, 1, C("hero3"));
}
ART_SPRITE(door_d) {
  // A wide double door.
  c.Rect(0, 0, 48, 64, C("ink"));
  ShadedRect(c, 1, 1, 46, 63, R({"cave1", "cave2", "cave3", "grey3"}));
  Door(c, 4, 6, 20, 58, R({"brown0", "brown1", "brown2", "brown3"}), f == 1 ? 0.8f : 0);
  // The second leaf repeats the same Door call on a separate 48x64 canvas, so both leaves share
  // the same size and open amount.
  Canvas right(48, 64);
  Door(right, 4, 6, 20, 58, R({"brown0", "brown1", "brown2", "brown3"}), f == 1 ? 0.8f : 0);
  c.Blit(right, 0, 0, true);
}
ART_SPRITE(gate) {
  // Bars that sink into the ground: frame 0 shut, then lower each frame.
  const int drop = f * 11;
  c.Rect(0, 0, 16, 4, C("ink"));
  ShadedRect(c, 0, 0, 16, 3, R({"grey1", "grey2", "grey3", "grey4"}));
  // Each bar is four columns wide, from x - 1 to x + 2: ink, grey4, grey2, ink.
  for (int x : {2, 7, 12}) {
    for (int y = 3 + drop; y < 64; ++y) {
      c.Set(x - 1, y, C("ink")), c.Set(x, y, C("grey4")), c.Set(x + 1, y, C("grey2")), c.Set(x + 2, y, C("ink"));
    }
    // The 2-row ink cap at a bar's top is drawn only while that top is still inside the box.
    if (3 + drop < 64) c.Rect(x - 1, 3 + drop, 4, 2, C("ink"));
  }
  // Crossbars run every 20 rows from 20 + drop, so they sink with the bars.
  for (int y = 20 + drop; y < 64; y += 20) c.Rect(1, y, 14, 2, C("grey3")), c.Rect(1, y + 2, 14, 1, C("ink"));
}
ART_SPRITE(sign) {
  const Ramp wood = R({"brown0", "brown1", "brown2", "brown3"});
  c.Rect(13, 18, 6, 14, C("ink"));
  ShadedRect(c, 14, 18, 4, 14, wood);
  // The board is drawn after the post and covers the post's top rows 18 to 21.
  c.Rect(1, 5, 30, 17, C("ink"));
  ShadedRect(c, 2, 6, 28, 15, wood);
  for (int y : {10, 13, 16}) c.Line(6, y, 25 - (y % 3) * 2, y, C("brown0"));
}
ART_SPRITE(noracoon) {
  const Ramp wood = R({"brown0", "brown1", "brown2", "brown3"});
  c.Rect(13, 18, 6, 14, C("ink"));
  ShadedRect(c, 14, 18, 4, 14, wood);
  c.Rect(1, 4, 30, 18, C("ink"));
  ShadedRect(c, 2, 5, 28, 16, R({"grey2", "grey3", "grey4", "white"}));
  // A raccoon's face struck through.
  c.Ellipse(16, 13, 6, 5, C("grey1"));
  c.Rect(11, 11, 10, 3, C("ink"));
  c.Set(13, 12, C("white")), c.Set(18, 12, C("white"));
  c.Ellipse(16, 13, 8, 7, 0);
  // A thick red stroke from bottom-left to top-right and a red frame strike through the face.
  c.ThickLine(7, 19, 25, 7, 2, C("red"));
  c.Frame(3, 6, 26, 14, C("red"));
}
ART_SPRITE(coin) {
  // A spinning coin: the width narrows and grows over the frames.
  const float widths[] = {8, 5, 1.5f, 5};
  // widths has four entries, so f must be 0 to 3. Frame 2 shows the coin edge-on at width 1.5.
  const float w = widths[f];
  c.Ellipse(12, 12, w + 1, 10, C("ink"));
  ShadedEllipse(c, 12, 12, w, 9, R({"gold0", "gold1", "gold2", "gold3"}));
  // The centre stripe is skipped on the edge-on frame, whose width is under 4.
  if (w > 4) {
    c.Rect(11, 7, 2, 10, C("gold0"));
    c.Rect(12, 7, 1, 10, C("gold3"));
  }
}
ART_SPRITE(coin_hud) {
  const float widths[] = {6, 4, 1.5f, 4};
  c.Ellipse(7, 8, widths[f] + 1, 7, C("ink"));
  ShadedEllipse(c, 7, 8, widths[f], 6, R({"gold0", "gold1", "gold2", "gold3"}));
  // The "x" after the icon.
  c.Line(18, 6, 22, 10, C("white")), c.Line(22, 6, 18, 10, C("white"));
}
ART_SPRITE(coin_sparkle) {
  // Four-pointed stars rising and fading.
  const float t = float(f) / float(n);
  // size follows half a sine wave over the animation. With n = 8, f = 4 gives t = 0.5 and size 6,
  // while f = 0 gives size 1.
  const int size = int(5 * std::sin(t * kPi)) + 1;
  // The star rises 10 rows over the run: row 20 at f = 0 and row 15 at t = 0.5.
  const int cy = 20 - int(t * 10);
  for (int d = -size; d <= size; ++d) {
    // The inner part of each arm is white and the tips are gold; with size 6 the cut falls at |d|
    // < 4.
    const Pixel col = std::abs(d) < size / 2 + 1 ? C("white") : C("gold2");
    c.Set(9 + d, cy, col), c.Set(9, cy + d, col);
  }
  // Extra specks appear partway through (frames 2 to 6, and from frame 4 on) and ride along with
  // cy.
  if (f >= 2 && f <= 6) c.Set(4, cy + 6, C("gold3")), c.Set(14, cy + 4, C("gold3"));
  if (f >= 4) c.Set(6, cy - 6, C("gold2")), c.Set(13, cy - 3, C("white"));
}
ART_SPRITE(mushroom) {
  // Cap on a stem; its feet are the bottom row (the box reaches row 31).
  ShadedEllipse(c, 16, 17, 13.5f, 14, R({"pink0", "red", "pink1", "white"}), 0.1f);
  // Writing pixel value 0 over rows 18 to 31 cuts the cap ellipse down to its upper dome before
  // the rim and stem go in.
  c.Rect(0, 18, 32, 14, 0);
  c.Rect(3, 17, 26, 2, C("pink0"));
  c.Ellipse(10, 9, 3, 2.5f, C("white"));
  c.Ellipse(21, 8, 2.5f, 2, C("white"));
  c.Ellipse(16, 14, 2, 1.5f, C("white"));
  ShadedRect(c, 10, 19, 12, 13, R({"brown3", "cream", "cream", "white"}));
  c.Rect(13, 22, 1, 3, C("ink")), c.Rect(18, 22, 1, 3, C("ink"));
  Canvas out(32, 32);
  out.Blit(c, 0, 0);
  out.Outline(C("ink"));
  // Keep the bottom row for the feet: the outline below row 31 falls away.
  c = out;
}
ART_SPRITE(leaf) {
  // A falling leaf: frame 0 flat (drifting slowly), 1 tilted (moving fast).
  const float a = f == 0 ? -0.3f : -0.9f;
  const float dx = std::cos(a), dy = std::sin(a);
  // 45 stamps are spaced along the axis from -12 to +12 pixels around (16, 16). Each radius is 7 *
  // cos(t pi): 7 at the middle, and clamped to 0.8 at the tips where the cosine reaches 0.
  for (int i = 0; i <= 44; ++i) {
    const float t = float(i) / 44 - 0.5f;
    const float w = std::cos(t * kPi) * 7;
    c.Ellipse(16 + dx * t * 24, 16 + dy * t * 24, std::max(0.8f, w), std::max(0.8f, w), C("green2"));
  }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (c.Opaque(x, y) && (x - 16) * dy - (y - 16) * dx > 1.5f) c.Set(x, y, C("green1"));
  // The midrib runs 11 pixels each way from the centre. The brown stem runs from 13 to 15 pixels
  // behind the back end, bent 2 rows down.
  c.Line(int(16 - dx * 11), int(16 - dy * 11), int(16 + dx * 11), int(16 + dy * 11), C("green3"));
  c.Line(int(16 - dx * 13), int(16 - dy * 13), int(16 - dx * 15), int(16 - dy * 15) + 2, C("brown2"));
  c.Outline(C("ink"));
}
ART_SPRITE(glimmet) {
  // A faceted gem that glimmers.
  c.Poly({{16, 3}, {28, 13}, {16, 29}, {4, 13}}, C("ink"));
  c.Poly({{16, 5}, {26, 13}, {16, 27}, {6, 13}}, C("purple2"));
  c.Poly({{16, 5}, {16, 13}, {6, 13}}, C("purple3"));
  c.Poly({{16, 5}, {26, 13}, {16, 13}}, C("purple2"));
  c.Poly({{6, 13}, {16, 13}, {16, 27}}, C("purple1"));
  c.Poly({{16, 13}, {26, 13}, {16, 27}}, C("purple0"));
  c.Rect(10, 10, 2, 2, C("white"));
  c.Set(13, 8, C("white"));
}
ART_SPRITE(cutme) {
  // A hint: a little sword and a cut mark over the rope, blinking.
  if (f == 1) return;
  c.ThickLine(6, 24, 24, 6, 2.5f, C("grey4"));
  c.Line(7, 23, 24, 6, C("white"));
  c.ThickLine(4, 22, 10, 28, 2, C("gold1"));
  c.ThickLine(4, 28, 8, 24, 2, C("brown1"));
  c.Outline(C("ink"));
}
