// Enemies: the walkers (plodkin, brambit), the flyers, the bullets, the
// plant, the radioactive waffle, the entity and the final boss.
#include "art/canvas.h"

#include <cmath>

namespace art {
namespace {

// Single-precision pi for the phase and angle maths below; each full animation cycle here is
// written as f / 4 * 2 * kPi.
constexpr float kPi = 3.14159265f;

// Colour set that Walker and Flyer draw a plodkin with; the three factories below differ only in
// these values, and only PlodkinScary sets horns.
struct Look {
  // body is the main ramp and also gives the fuzz colour (c[1]); feet is the ramp for both feet.
  Ramp body, feet;
  Pixel eye, pupil;
  // The light the top of the body catches.
  Pixel rim;
  // When set, Walker adds two grey horn triangles before the body, so the body covers their bases.
  bool horns = false;
};

// Aggregate initialisation fills body, feet, eye, pupil and rim in declaration order; horns keeps
// its default false.
Look Plodkin() {
  return {R({"brown0", "brown1", "brown2", "brown3"}), R({"ink", "brown0", "brown1"}), C("white"), C("ink"), C("gold3")};
}
Look PlodkinPast() {
  return {R({"purple0", "purple1", "purple2", "purple3"}), R({"ink", "purple0", "purple1"}), C("cream"), C("ink"),
          C("blue4")};
}
Look PlodkinScary() {
  // Built as a named value so horns can be switched on after the aggregate fields are filled.
  Look l{R({"ink", "grey0", "grey1", "grey2"}), R({"ink", "ink", "grey0"}), C("red"), C("gold2"), C("grey4")};
  l.horns = true;
  return l;
}

// The body's outer pixels along its top and down both sides to two thirds
// of its height take the rim colour: in the dark rooms, where everything is
// drawn at a fifth of its brightness, the brightest colours are what shows
// the shape. Only opaque pixels are recoloured, so the sprite's box and
// mask stay as they are.
void CatchLight(Canvas& b, Pixel rim, int top, int bottom) {
  // Every edge test reads a snapshot taken on entry, so the result depends only on the shape as it
  // was before any recolouring.
  const Canvas copy = b;
  // The side rim stops two thirds of the way down: top 0 and bottom 20 give sides = 13, so rows
  // 13..19 only take the top-edge test.
  const int sides = top + (bottom - top) * 2 / 3;
  // A pixel is lit if the one above it is clear, or, inside the side band, if its left or right
  // neighbour is clear.
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < b.w; ++x)
      if (copy.Opaque(x, y) &&
          (!copy.Opaque(x, y - 1) || (y < sides && (!copy.Opaque(x - 1, y) || !copy.Opaque(x + 1, y)))))
        b.Set(x, y, rim);
}

// A round walker, 32x32 with the origin at (16,16): body rows 6..27, feet to
// row 31 (the box's bottom), facing right.
void Walker(Canvas& c, const Look& l, int f, float squashed = -1) {
  // Drawn on a private canvas so Outline and CatchLight see only the walker, not whatever c
  // already holds.
  Canvas b(32, 32);
  // One sine cycle over frames 0..3: f=1 gives 1 and f=3 gives -1, and the two feet swing opposite
  // ways by 3 pixels each.
  const float step = std::sin(float(f) / 4 * 2 * kPi);
  // Only the sign of squashed matters: any value of 0 or more selects the flattened pose, and the
  // default -1 keeps the walker upright.
  if (squashed >= 0) {
    // Flattened body 24 wide and 9 tall, centred low at row 27 so that it sits on the box's
    // bottom.
    ShadedEllipse(b, 16, 27, 12, 4.5f, l.body);
    b.Rect(9, 26, 4, 1, C("ink")), b.Rect(19, 26, 4, 1, C("ink"));
    b.Outline(C("ink"));
    c.Blit(b, 0, 0);
    return;
  }
  // bob is the absolute step, 0..1, so the body dips on both strides; int(bob) is 1 at f=1 and f=3
  // and 0 otherwise.
  const float bob = std::fabs(step);
  // The back foot is drawn before the body so the body overlaps it; it moves with +step, the front
  // foot with -step.
  ShadedEllipse(b, 10 + step * 3, 29.5f, 4, 2.5f, l.feet);
  if (l.horns) {
    b.Poly({{8, 10 + bob}, {5, 2 + bob}, {12, 8 + bob}}, C("grey3"));
    b.Poly({{22, 8 + bob}, {26, 1 + bob}, {25, 10 + bob}}, C("grey3"));
  }
  // The body's centre drops with bob, and every face coordinate below uses the same int(bob) so
  // the face follows it.
  ShadedEllipse(b, 16, 17 + bob, 11.5f, 11, l.body);
  // A cap of darker fuzz on top.
  for (int x = 6; x < 27; ++x)
    for (int y = 6; y < 12; ++y)
      if (b.Opaque(x, y + int(bob)) && Hash(x, y, 5) < 0.35f) b.Set(x, y + int(bob), l.body.c[1]);
  // The rim is applied before the front foot and the face, so those are drawn over it and keep
  // their own colours.
  CatchLight(b, l.rim, 0, 20 + int(bob));
  ShadedEllipse(b, 22 - step * 3, 29.5f, 4, 2.5f, l.feet);
  // Tall eyes looking forward, whites that catch the light, a frown.
  const int ey = 12 + int(bob);
  // Both eyes sit right of centre, at x 18 and 23, because the walker faces right.
  b.Rect(18, ey, 3, 6, l.eye), b.Rect(23, ey, 3, 6, l.eye);
  // Pupils fill the lower half and the right column of each eye, so the gaze points forward.
  b.Rect(19, ey + 3, 2, 3, l.pupil), b.Rect(24, ey + 3, 2, 3, l.pupil);
  // The two brows slope down toward each other between the eyes, which makes the frown.
  b.Line(17, ey - 2, 21, ey - 1, C("ink"));
  b.Line(27, ey - 2, 23, ey - 1, C("ink"));
  b.Rect(20, ey + 8, 5, 1, C("ink"));
  // Outline comes last so it traces the finished silhouette, feet and horns included.
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}

// A feathered wing from the shoulder (sx, sy) toward angle, flapping with f.
void Wing(Canvas& c, float sx, float sy, float angle, float len, Pixel col, Pixel dark) {
  const float dx = std::cos(angle), dy = std::sin(angle);
  // The shaft is sampled every half pixel: len 13 gives i = 0..26, which is 27 discs.
  for (int i = 0; i <= int(len * 2); ++i) {
    const float t = float(i) / (len * 2);
    // The sine rises from 0.2 at the shoulder to its peak about two thirds along, while (1 - t/2)
    // thins the tip; the 0.8 floor keeps both ends visible.
    const float w = std::sin(std::min(1.0f, t * 1.3f) * kPi * 0.5f + 0.2f) * len * 0.28f * (1 - t * 0.5f);
    c.Ellipse(sx + dx * len * t, sy + dy * len * t, std::max(0.8f, w), std::max(0.8f, w), col);
  }
  // Feather tips along the trailing edge.
  for (int k = 1; k <= 3; ++k) {
    const float t = 0.35f + 0.2f * float(k);
    // Feather tips sit at t 0.55, 0.75 and 0.95, pushed 0.22·len to one side along the
    // perpendicular (-dy, dx).
    const float px = sx + dx * len * t - dy * len * 0.22f, py = sy + dy * len * t + dx * len * 0.22f;
    c.Set(int(px), int(py), dark);
  }
}

// Layers from back to front: the far wing, a frame-0 walker, then the near wing. f drives only the
// flap.
void Flyer(Canvas& c, const Look& l, int f) {
  Canvas b(48, 32);
  // Wings rise and fall over the four frames; the far one behind the body.
  const float flap = std::sin(float(f) / 4 * 2 * kPi);
  // The far wing is drawn first, in greys, so the body covers its root.
  Wing(b, 18, 13, -kPi * 0.72f - flap * 0.45f, 13, C("grey3"), C("grey1"));
  Canvas walker(32, 32);
  // Walker frame 0 keeps the body still, so only the flap animates.
  Walker(walker, l, 0);
  // The 32x32 walker sits at x 8 in the 48-wide box and bobs with the flap: flap 1 gives y -1 and
  // flap -1 gives y -3.
  b.Blit(walker, 8, -2 + int(flap * 1.5f));
  // The near wing gets its own canvas and outline so its edge shows against the body; the second
  // Outline then traces the whole flyer.
  Canvas near(48, 32);
  Wing(near, 16, 15, -kPi * 0.8f - flap * 0.5f, 12, C("white"), C("grey3"));
  near.Outline(C("ink"));
  b.Blit(near, 0, 0);
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}

void Bullet(Canvas& c, int f, const Ramp& body, bool defeated) {
  // A bullet flying right with a face, smoke trailing behind.
  Canvas b(32, 24);
  if (!defeated) {
    // Three smoke puffs shrink from radius 2.5 to 1.5, and each jitters by a pixel between frames
    // as (f + i) % 2 flips.
    for (int i = 0; i < 3; ++i)
      b.Ellipse(4 + float(i) * 3 + float((f + i) % 2), 12 + float((i + f) % 2) - 0.5f, 2.5f - float(i) * 0.5f,
                2.5f - float(i) * 0.5f, i == 0 ? C("grey2") : C("grey3"));
  }
  // This fill sits behind the dome so no gap shows between the dome and the grey back band.
  b.Rect(10, 4, 10, 16, body.c[1]);
  ShadedEllipse(b, 20, 12, 9, 8, body);
  ShadedRect(b, 8, 4, 4, 16, R({"grey1", "grey2", "grey3"}));
  // Overwrites x 12..19 with a vertical gradient whose ramp position falls by 1/16 per row,
  // starting at 0.9 on row 4.
  for (int y = 4; y < 20; ++y)
    for (int x = 12; x < 20; ++x) b.Set(x, y, RampAt(body, 0.9f - float(y - 4) / 16.0f, x, y));
  // Rim covers rows 4..19; the side band ends at row 14, since 4 + 16*2/3 = 14.
  CatchLight(b, C("white"), 4, 20);
  const int ex = 20, ey = 8;
  if (defeated) {
    // The defeated bullet gets a white X in place of the eye, its brow and its smoke.
    b.Line(ex, ey, ex + 3, ey + 3, C("white")), b.Line(ex + 3, ey, ex, ey + 3, C("white"));
  } else {
    b.Rect(ex, ey, 4, 6, C("white"));
    b.Rect(ex + 2, ey + 2, 2, 3, C("ink"));
    b.Line(ex - 1, ey - 1, ex + 4, ey, C("ink"));
  }
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}

void Plant(Canvas& c, int f, bool down) {
  // A snapping plant on a stalk: head on top, stalk down to the box's edge.
  Canvas b(48, 48);
  // open alternates by frame parity: even frames are nearly shut at 0.2, odd frames are wide at
  // 0.9.
  const float open = (f % 2 == 0) ? 0.2f : 0.9f;
  // The head sways up to 2 pixels either way over four frames, and the stalk's top follows it.
  const float sway = std::sin(float(f) / 4 * 2 * kPi) * 2;
  // The stalk is drawn as a wide green1 line with a narrower green2 line on top.
  b.ThickLine(24, 47, 24 + sway, 22, 5, C("green1"));
  b.ThickLine(24, 47, 24 + sway, 22, 3, C("green2"));
  b.Poly({{24, 40}, {10, 32}, {14, 40}}, C("green2"));
  b.Poly({{24, 36}, {40, 30}, {35, 38}}, C("green1"));
  const float hx = 24 + sway, hy = 16;
  // The upper jaw rises and the lower jaw drops by open*3 each, so at open 0.9 their centres are
  // 5.4 pixels apart.
  ShadedEllipse(b, hx, hy - open * 3, 15, 10, R({"pink0", "red", "pink1", "white"}));
  ShadedEllipse(b, hx, hy + open * 3, 15, 8, R({"pink0", "red", "pink1"}));
  // The ink mouth gap is int(open*5)+1 rows tall, which is 5 rows at open 0.9.
  b.Rect(int(hx - 12), int(hy - open * 2), 24, int(open * 5) + 1, C("ink"));
  // Teeth every 4 pixels across the gap, each a small white triangle pointing down from the upper
  // jaw.
  for (int x = int(hx - 10); x < int(hx + 11); x += 4) {
    b.Poly({{float(x), hy - open * 2}, {float(x) + 2, hy - open * 2}, {float(x) + 1, hy - open * 2 + 2}}, C("white"));
  }
  // The rim stops at row hy, so only the top of the head catches light.
  CatchLight(b, C("white"), 0, int(hy));
  // Five white dots, 5 pixels apart, along the top of the upper jaw.
  for (int s = 0; s < 5; ++s) b.Set(int(hx - 9 + s * 5), int(hy - 8 - open * 3), C("white"));
  b.Outline(C("ink"));
  // The flip comes after Outline so the outline is flipped too; row y moves to 47 - y, which puts
  // the stalk's base on row 0.
  if (down) {
    // Hanging from above: the same plant upside down.
    Canvas flipped(48, 48);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) flipped.Set(x, 47 - y, b.Get(x, y));
    b = flipped;
  }
  c.Blit(b, 0, 0);
}

void Entity(Canvas& c, bool hurt, int f) {
  // The entity: a small black star of smoke with one white eye.
  Canvas b(16, 16);
  for (int i = 0; i < 8; ++i) {
    // Eight arms turn 0.3 rad per frame.
    const float a = float(i) / 8 * 2 * kPi + float(f) * 0.3f;
    // The arms turn red only on frame 1 of the hurt animation.
    b.ThickLine(8, 8, 8 + std::cos(a) * 7, 8 + std::sin(a) * 7, 2, hurt && f == 1 ? C("red") : C("purple0"));
  }
  b.Ellipse(8, 8, 5, 5, C("ink"));
  // The eye is white, or red when hurt, and has a single ink pixel at its centre.
  b.Ellipse(8, 8, 2.5f, 2.5f, hurt ? C("red") : C("white"));
  b.Set(8, 8, C("ink"));
  c.Blit(b, 0, 0);
}

void BossBody(Canvas& c, int f, int kind) {
  // kind 0 normal, 1 eye, 2 hurt, 3 dying. A towering mass with a great eye.
  const int w = c.w, h = c.h;
  // Draws at whatever size c has; the centre sits 6 pixels below the middle, and every shape below
  // is placed relative to it.
  const float cx = float(w) / 2, cy = float(h) / 2 + 6;
  Canvas b(w, h);
  const Ramp flesh = kind == 3 ? R({"ink", "grey0", "grey1", "grey2"}) : R({"purple0", "purple1", "purple2", "purple3"});
  // Tendrils.
  for (int i = 0; i < 9; ++i) {
    // Nine tendrils fan across the lower half (y grows downward), from 0.1 to about 2.9 rad, each
    // wobbling by up to 0.05 rad with f.
    const float a = float(i) / 9 * kPi + 0.1f + std::sin(float(f + i)) * 0.05f;
    const float x1 = cx + std::cos(a) * 70, y1 = cy + std::sin(a) * 100;
    // Tendril thickness cycles 8, 7, 6 by index.
    b.ThickLine(cx, cy, x1, y1, 8 - float(i % 3), flesh.c[1]);
  }
  ShadedEllipse(b, cx, cy - 10, 58, 72, flesh);
  // Crown of spikes.
  for (int i = 0; i < 7; ++i) {
    // Spikes every 15 pixels from cx-45 to cx+45; the |i-3| terms lower the outer ones, so the
    // middle spike is the tallest, reaching cy-96.
    const float x = cx - 45 + float(i) * 15;
    b.Poly({{x - 6, cy - 60 + std::fabs(float(i) - 3) * 6}, {x, cy - 96 + std::fabs(float(i) - 3) * 8},
            {x + 6, cy - 60 + std::fabs(float(i) - 3) * 6}},
           flesh.c[2]);
  }
  // The eye: closed (frames 0..1 of the body), opening over the eye frames.
  float open = 0;
  // Eye frames: shut for f 0..1, opening linearly over f 2..5 (0, 1/3, 2/3, 1), then closing over
  // the next four frames; f=7 gives 0.5.
  if (kind == 1) open = f < 2 ? 0 : f <= 5 ? float(f - 2) / 3 : 1 - float(f - 5) / 4;
  // At 0.1 the eye clears the 0.05 threshold below, so frame 3 of the normal body shows a narrow
  // open eye, and every other frame shows the lid line.
  if (kind == 0) open = f == 3 ? 0.1f : 0;
  if (kind == 2) open = 1;
  const float ey = cy - 16;
  // The ink socket is always drawn, and its height grows with open from 4 toward 24.
  b.Ellipse(cx, ey, 30, 4 + open * 20, C("ink"));
  if (open > 0.05f) {
    ShadedEllipse(b, cx, ey, 28, 2 + open * 18, R({"grey3", "grey4", "white"}));
    // The min() calls cap the iris at radius 10 and the pupil at 6 once the eye is wide.
    b.Ellipse(cx, ey, 10, std::min(10.0f, 1 + open * 12), kind == 2 ? C("red") : C("pink0"));
    b.Ellipse(cx, ey, 4, std::min(6.0f, 1 + open * 6), C("ink"));
    b.Set(int(cx) - 3, int(ey) - 3, C("white"));
  } else {
    b.Line(int(cx) - 28, int(ey), int(cx) + 28, int(ey), C("purple3"));
  }
  // On the hurt body, frame 1 whitens the whole shape before the outline, which gives a flash.
  if (kind == 2 && f == 1) b.Silhouette(C("white"));
  if (kind == 3) {
    // Dying: twelve gold streaks whose ends Hash picks from i and f, so the streaks change on
    // every frame.
    for (int i = 0; i < 12; ++i)
      b.Line(int(cx) + int(Hash(i, f, 3) * 80) - 40, int(cy) + int(Hash(i, f, 4) * 120) - 70,
             int(cx) + int(Hash(i, f, 5) * 80) - 40, int(cy) + int(Hash(i, f, 6) * 120) - 70, C("gold2"));
  }
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}

}  // namespace
}  // namespace art

using namespace art;

ART_SPRITE(plodkin) { Walker(c, Plodkin(), f); }
ART_SPRITE(plodkin_past) { Walker(c, PlodkinPast(), f); }
ART_SPRITE(plodkin_scary) { Walker(c, PlodkinScary(), f); }
// The frame is pinned to 0, and the 1 only switches Walker to its flattened branch.
ART_SPRITE(plodkin_squish) { Walker(c, Plodkin(), 0, 1); }
ART_SPRITE(plodkin_scary_squish) { Walker(c, PlodkinScary(), 0, 1); }
ART_SPRITE(plodkin_fly) { Flyer(c, Plodkin(), f); }
ART_SPRITE(plodkin_past_fly) { Flyer(c, PlodkinPast(), f); }
ART_SPRITE(plodkin_scary_fly) { Flyer(c, PlodkinScary(), f); }
ART_SPRITE(plodkin_npc) {
  Canvas w(32, 32);
  // The frame-0 walker is blitted 16 rows down on c, so c's coordinates below are offset by that
  // much.
  Walker(w, Plodkin(), 0);
  c.Blit(w, 0, 16);
  // A friendly face: the frown turned to a smile.
  c.Rect(20, 39, 5, 1, C("brown2"));
  c.Set(20, 38, C("ink")), c.Set(24, 38, C("ink")), c.Rect(21, 39, 3, 1, C("ink"));
}
ART_SPRITE(brambit) {
  // A thorny bramble ball that rolls along.
  Canvas b(32, 32);
  // The bramble turns pi/16 per frame.
  const float rot = float(f) / 4 * kPi / 4;
  for (int i = 0; i < 10; ++i) {
    const float a = float(i) / 10 * 2 * kPi + rot;
    // Each thorn is a triangle with its base at radius 9, 0.25 rad either side, and its tip at 15
    // across and 13 down.
    b.Poly({{16 + std::cos(a - 0.25f) * 9, 19 + std::sin(a - 0.25f) * 9},
            {16 + std::cos(a) * 15, 19 + std::sin(a) * 13},
            {16 + std::cos(a + 0.25f) * 9, 19 + std::sin(a + 0.25f) * 9}},
           C("green3"));
  }
  // The body covers the thorn bases, so only their points show.
  ShadedEllipse(b, 16, 19, 11, 11, R({"green0", "green1", "green2", "green3"}));
  for (int y = 8; y < 31; ++y)
    for (int x = 5; x < 28; ++x) {
      if (!b.Opaque(x, y)) continue;
      // Pixels exactly green3 are skipped, and Hash is offset by f so the dark flecks shift from
      // frame to frame as it rolls.
      if (b.Get(x, y) != C("green3") && Hash(x + f, y, 9) < 0.08f) b.Set(x, y, C("green0"));
    }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (y > 31) b.Set(x, y, 0);
  // Gold rim from the top to row 22; the sides stop at row 14.
  CatchLight(b, C("gold3"), 0, 22);
  b.Rect(18, 14, 3, 6, C("white")), b.Rect(23, 14, 3, 6, C("white"));
  b.Rect(19, 17, 2, 3, C("red")), b.Rect(24, 17, 2, 3, C("red"));
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}
ART_SPRITE(brambit_killed) {
  Canvas b(32, 32);
  // The killed bramble has no rotation or frames: a still ball with eight short thorn strokes and
  // two white X eyes.
  ShadedEllipse(b, 16, 16, 10, 10, R({"green0", "green1", "green2"}));
  for (int i = 0; i < 8; ++i) {
    const float a = float(i) / 8 * 2 * kPi;
    b.Line(16 + int(std::cos(a) * 9), 16 + int(std::sin(a) * 9), 16 + int(std::cos(a) * 13),
           16 + int(std::sin(a) * 13), C("green1"));
  }
  b.Line(18, 13, 21, 16, C("white")), b.Line(21, 13, 18, 16, C("white"));
  b.Line(23, 13, 26, 16, C("white")), b.Line(26, 13, 23, 16, C("white"));
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}
ART_SPRITE(bullet) { Bullet(c, f, R({"grey0", "grey1", "grey2", "grey4"}), false); }
ART_SPRITE(bullet_past) { Bullet(c, f, R({"purple0", "purple1", "purple2", "purple3"}), false); }
// Frame fixed at 0, which freezes the smoke jitter; defeated drops the smoke and swaps the eye for
// an X.
ART_SPRITE(bullet_defeat) { Bullet(c, 0, R({"grey0", "grey1", "grey2", "grey3"}), true); }
ART_SPRITE(plant) { Plant(c, f, false); }
ART_SPRITE(plant_down) { Plant(c, f, true); }
ART_SPRITE(plant_head) {
  Canvas p(48, 48);
  // Frame 1 is the wide-open mouth (open 0.9) with the head swayed 2 pixels right.
  Plant(p, 1, false);
  // Copies the 32x32 area of the plant starting at x 8 onto c, 4 rows lower; only source rows
  // 0..27 are taken.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (y + 0 < 28) c.Set(x, y + 4, p.Get(x + 8, y));
}
ART_SPRITE(nuclearwaffle) {
  // A glowing waffle with a hazard sign, turning.
  Canvas b(32, 32);
  // The waffle turns pi/8 per frame.
  const float a = float(f) / 4 * kPi / 2;
  std::vector<std::pair<float, float>> sq;
  for (int i = 0; i < 4; ++i) {
    // Four corners 15 pixels out at 45° steps make a square with sides of about 21 pixels.
    const float t = a + kPi / 4 + float(i) * kPi / 2;
    sq.push_back({16 + std::cos(t) * 15, 16 + std::sin(t) * 15});
  }
  b.Poly(sq, C("gold1"));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      if (!b.Opaque(x, y)) continue;
      // u and v rotate each pixel into the waffle's own frame, so the grid turns with the square.
      const float u = (float(x) - 16) * std::cos(a) + (float(y) - 16) * std::sin(a);
      const float v = -(float(x) - 16) * std::sin(a) + (float(y) - 16) * std::cos(a);
      // Every opaque pixel lies within 15 pixels of the centre, so u+20 and v+20 stay positive; a
      // pixel is ridge when either 5-pixel band index is even.
      const bool grid = int(std::floor((u + 20) / 5)) % 2 == 0 || int(std::floor((v + 20) / 5)) % 2 == 0;
      b.Set(x, y, grid ? C("gold2") : C("gold0"));
    }
  // Hazard badge: an ink ring, a green disc and an ink centre dot.
  b.Ellipse(16, 16, 5, 5, C("ink"));
  b.Ellipse(16, 16, 4, 4, C("green3"));
  b.Ellipse(16, 16, 1.5f, 1.5f, C("ink"));
  b.Outline(C("green3"));
  c.Blit(b, 0, 0);
}
ART_SPRITE(evil_entity) { Entity(c, false, 0); }
// The hurt version passes f through, so its arms turn and flash.
ART_SPRITE(evil_entity_hurt) { Entity(c, true, f); }
ART_SPRITE(evilentity_smallmask) {
  // A translucent purple square at alpha 90, 64x64, with a purple2 border.
  c.Rect(0, 0, 64, 64, WithAlpha(C("purple1"), 90));
  c.Frame(0, 0, 64, 64, C("purple2"));
}
ART_SPRITE(black_shadow) {
  // A dark halo; frame 1 (hurt) flares red at its rim.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // Normalised distance inside an ellipse with radii 80 and 76 about (79.5, 75.5); d reaches 1
      // on its edge.
      const float dx = (float(x) - 79.5f) / 80, dy = (float(y) - 75.5f) / 76;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= 1) continue;
      // A seven-lobed ripple moves the outer cutoff between 0.84 and 1.0.
      const float ripple = 0.08f * std::sin(std::atan2(dy, dx) * 7);
      if (d > 0.92f + ripple) continue;
      // The fade steps in fifths, with the Bayer value added as dither; alpha is level*60, so
      // level 4 gives 240 and level 5 is capped at 255.
      const int level = int((1 - d) * 5 + Bayer(x, y));
      Pixel col = C("purple0");
      // On the hurt frame only the outer band beyond d 0.7 turns pink.
      if (f == 1 && d > 0.7f) col = C("pink0");
      // Level 0 is left clear.
      if (level > 0) c.Set(x, y, WithAlpha(col, std::min(255, level * 60)));
    }
}
ART_SPRITE(finalboss) { BossBody(c, f, 0); }
ART_SPRITE(finalboss_eye) { BossBody(c, f, 1); }
ART_SPRITE(finalboss_hurt) { BossBody(c, f, 2); }
ART_SPRITE(finalboss_dying) { BossBody(c, f, 3); }
ART_SPRITE(finalboss_hand) {
  // A clawed hand: frames 0 open, 1 half, 2 a fist, 3 pointing.
  Canvas b(96, 96);
  const Ramp flesh = R({"purple0", "purple1", "purple2", "purple3"});
  ShadedEllipse(b, 48, 58, 30, 26, flesh);
  // Frames 0, 1 and 2 curl the fingers by 0, 0.5 and 1; frame 3 uncurls them and shortens every
  // finger but one.
  const float curl = f == 0 ? 0 : f == 1 ? 0.5f : f == 2 ? 1 : 0;
  for (int i = 0; i < 4; ++i) {
    // Fingers sit at x 22, 39, 56 and 73, splayed by (i - 1.5)*3, from -4.5 to +4.5 pixels.
    const float x = 22 + float(i) * 17;
    // Finger length is 26 when open, 15.6 at half and 5.2 in a fist; while pointing, only finger 1
    // stays at full length.
    const float len = (f == 3 && i != 1) ? 6 : 26 * (1 - curl * 0.8f);
    b.ThickLine(x, 44, x + (float(i) - 1.5f) * 3, 44 - len, 9, flesh.c[2]);
    b.ThickLine(x - 1, 44, x - 1 + (float(i) - 1.5f) * 3, 44 - len, 4, flesh.c[3]);
    const float tx = x + (float(i) - 1.5f) * 3, ty = 44 - len;
    b.Poly({{tx - 3, ty}, {tx, ty - 7}, {tx + 3, ty}}, C("white"));
  }
  // The thumb's tip drops by up to 10 pixels as the fingers curl.
  b.ThickLine(80, 64, 91, 48 + curl * 10, 8, flesh.c[2]);
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}
ART_SPRITE(boss_bullet) {
  // The radius alternates 6 and 7 by frame; the ink disc is one pixel larger than the shaded disc,
  // which leaves a one-pixel border.
  const float r = 6 + float(f % 2);
  c.Ellipse(7.5f, 8, r, r, C("ink"));
  ShadedEllipse(c, 7.5f, 8, r - 1, r - 1, R({"pink0", "red", "pink1", "white"}));
  c.Set(5 + f % 2, 5, C("white"));
}
ART_SPRITE(boss_bullet_large) {
  const float r = 12 + float(f % 2);
  c.Ellipse(15.5f, 15, r, r, C("ink"));
  ShadedEllipse(c, 15.5f, 15, r - 1, r - 1, R({"purple0", "purple2", "pink1", "white"}));
  for (int i = 0; i < 4; ++i) {
    // Four white sparks at radius 7 step a quarter turn per frame.
    const float a = float(i + f) * kPi / 2;
    c.Set(15 + int(std::cos(a) * 7), 15 + int(std::sin(a) * 7), C("white"));
  }
}
