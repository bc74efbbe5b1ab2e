// The characters the hero meets: townspeople, lab staff, Mr. Rodo, the
// lover, Brightwisp, the vireels and the odd fellow of the credits. All are
// 32x48 (vireels 48x48) and stand on row 47 with the origin a row above.
#include "art/canvas.h"

#include <cmath>

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// Holds the appearance and pose that DrawPerson reads. The builder functions below return presets,
// and each sprite adjusts pose fields before drawing.
struct Person {
  Ramp skin = R({"brown1", "brown2", "brown3", "cream"});
  Ramp coat = R({"blue0", "blue1", "blue2", "blue3"});
  Ramp legs = R({"ink", "grey0", "grey1"});
  Pixel hair = C("brown0");
  int hairStyle = 0;   // 0 short, 1 long, 2 bald, 3 hat, 4 bun
  Pixel hat = C("hero1");
  // Sets top = 14 + height, which moves the head and body together while the feet stay on row 46.
  float height = 0;    // taller (-) or shorter (+)
  // Extra body width added to 12, truncated to whole pixels.
  float wide = 0;
  bool labCoat = false;
  bool glasses = false;
  bool beard = false;
  float walk = -1;     // walk phase, -1 standing
  bool armsUp = false;
  bool star = false;   // holds a glimmet
  int eyes = 0;        // 0 open, 1 closed, 2 up
  bool sitting = false;
};

void DrawPerson(Canvas& c, const Person& p) {
  // The figure is drawn on its own 32x48 canvas so Outline sees only this figure before it is
  // blitted.
  Canvas b(32, 48);
  const float top = 14 + p.height;
  // s swings legs and arms in opposite directions over one walk cycle. bob is -|s|, lifting the
  // body by up to one row twice per cycle. Example: walk 0.25 gives s = 1, foot boxes at x 8 and
  // 20, and bob -1.
  const float s = p.walk >= 0 ? std::sin(p.walk * 2 * kPi) : 0;
  const float bob = p.walk >= 0 ? -std::fabs(s) : 0;
  // Legs.
  if (p.sitting) {
    // Sitting replaces the legs with a thigh bar on rows 40 to 43 and a shin down to row 47.
    b.Rect(10, 40, 14, 4, p.legs.c[1]);
    b.Rect(20, 40, 4, 8, p.legs.c[1]);
  } else {
    b.ThickLine(13, 36 + bob, 13 - s * 3, 46, 3.5f, p.legs.c[1]);
    b.ThickLine(19, 36 + bob, 19 + s * 3, 46, 3.5f, p.legs.c[2]);
    b.Rect(int(11 - s * 3), 45, 5, 3, C("ink"));
    b.Rect(int(17 + s * 3), 45, 5, 3, C("ink"));
  }
  // Body.
  const float bodyTop = top + 10 + bob;
  // Body width is 12 plus wide, centred on x 16: wide 2 gives bw 14 and bx 9.
  const int bw = int(12 + p.wide);
  const int bx = 16 - bw / 2;
  for (int y = int(bodyTop); y < 38 + int(bob); ++y)
    for (int x = bx; x < bx + bw; ++x) {
      // lv starts at 0.8 at the body's top-left, drops by up to 0.6 across the width and by one
      // per 30 rows downward, so the body darkens to the right and lower down.
      const float lv = 0.8f - float(x - bx) / float(bw) * 0.6f - float(y - bodyTop) / 30.0f;
      // A lab coat uses its own grey ramp here, but the arms below still use p.coat, which is why
      // Employee also sets a grey coat.
      b.Set(x, y, RampAt(p.labCoat ? R({"grey3", "grey4", "white"}) : p.coat, lv, x, y));
    }
  if (p.labCoat) b.Rect(16, int(bodyTop) + 2, 1, 10, C("grey2")), b.Rect(17, int(bodyTop) + 4, 3, 2, C("teal2"));
  // Arms.
  if (p.armsUp) {
    b.ThickLine(float(bx), bodyTop + 2, float(bx) - 3, bodyTop - 6, 3, p.coat.c[2]);
    b.ThickLine(float(bx + bw), bodyTop + 2, float(bx + bw) + 3, bodyTop - 6, 3, p.coat.c[1]);
  } else {
    b.ThickLine(float(bx), bodyTop + 2, float(bx) - 1 + s * 2, bodyTop + 11, 3, p.coat.c[2]);
    b.ThickLine(float(bx + bw - 1), bodyTop + 2, float(bx + bw) - s * 2, bodyTop + 11, 3, p.coat.c[1]);
  }
  // Head.
  const float hy = top + 4 + bob;
  // With height 0, top is 14, so the head centre is on row 18 and the body starts on row 24; bob
  // moves both.
  ShadedEllipse(b, 17, hy, 6.5f, 6.5f, p.skin, 0.2f);
  switch (p.hairStyle) {
    case 0: b.Ellipse(16, hy - 4, 6.5f, 3.5f, p.hair); b.Rect(10, int(hy) - 4, 3, 5, p.hair); break;
    case 1: b.Ellipse(16, hy - 4, 7, 3.5f, p.hair); b.Rect(9, int(hy) - 4, 4, 11, p.hair); break;
    case 2: break;
    case 3:
      // The hat style draws a 16-wide brim at hy - 5, a crown above it and an ink band on the
      // crown's lowest row.
      b.Rect(9, int(hy) - 5, 16, 2, p.hat);
      b.Rect(11, int(hy) - 10, 11, 6, p.hat);
      b.Rect(11, int(hy) - 6, 11, 1, C("ink"));
      break;
    case 4: b.Ellipse(16, hy - 4, 6.5f, 3.5f, p.hair); b.Ellipse(10, hy - 7, 3, 3, p.hair); break;
  }
  const int ey = int(hy) - 1;
  // Closed eyes are 2x1 dashes one row lower, at x 18 and 21. Open eyes are 1x2 at x 19 and 22,
  // raised one row when looking up (eyes 2).
  if (p.eyes == 1) b.Rect(18, ey + 1, 2, 1, C("ink")), b.Rect(21, ey + 1, 2, 1, C("ink"));
  else b.Rect(19, ey - (p.eyes == 2 ? 1 : 0), 1, 2, C("ink")), b.Rect(22, ey - (p.eyes == 2 ? 1 : 0), 1, 2, C("ink"));
  if (p.glasses) b.Frame(17, ey - 1, 4, 4, C("grey4")), b.Frame(21, ey - 1, 3, 4, C("grey4"));
  if (p.beard) b.Ellipse(19, hy + 4, 4, 2.5f, C("grey4"));
  else b.Rect(19, ey + 4, 3, 1, p.skin.c[0]);
  if (p.star) {
    // The held gem is a purple diamond above the left shoulder, spanning x 4 to 12 around bodyTop
    // - 3.
    b.Poly({{8, bodyTop - 8}, {12, bodyTop - 3}, {8, bodyTop + 2}, {4, bodyTop - 3}}, C("purple2"));
    b.Set(7, int(bodyTop) - 5, C("white"));
  }
  b.Outline(C("ink"));
  c.Blit(b, 0, -1);  // stand on row 47 with the origin at row 31
}

// i indexes six coat ramps, so only 0 to 5 are valid; the other traits cycle by modulo. Example: i
// = 3 gives hairStyle 3 (hat), ink hair, height 2 (shorter), wide 0 and glasses.
Person Citizen(int i) {
  Person p;
  const char* coats[][4] = {{"green0", "green1", "green2", "green3"}, {"pink0", "red", "pink1", "white"},
                            {"gold0", "gold1", "gold2", "gold3"},     {"purple0", "purple1", "purple2", "purple3"},
                            {"brown0", "brown1", "brown2", "brown3"}, {"teal0", "teal1", "teal2", "teal3"}};
  p.coat = R({coats[i][0], coats[i][1], coats[i][2], coats[i][3]});
  p.hairStyle = i % 5;
  p.hair = i % 2 ? C("ink") : C("gold1");
  p.hat = C("grey1");
  p.height = float((i * 3) % 5) - 2;
  p.wide = float(i % 3);
  p.beard = i == 4;
  p.glasses = i == 3;
  if (i == 2) p.skin = R({"brown0", "brown1", "brown2", "brown3"});
  return p;
}

Person MrRodo() {
  Person p;
  p.coat = R({"brown0", "brown1", "brown2", "brown3"});
  p.hairStyle = 3;
  p.hat = C("green1");
  p.beard = true;
  p.glasses = true;
  p.height = 1;
  p.wide = 2;
  return p;
}

Person Lover() {
  Person p;
  p.coat = R({"pink0", "pink0", "pink1", "white"});
  p.hairStyle = 1;
  p.hair = C("hero1");
  p.skin = R({"brown2", "brown3", "cream", "white"});
  p.height = 1;
  return p;
}

// Even i wears glasses, and height cycles through -1, 0 and 1 as i rises.
Person Employee(int i) {
  Person p;
  p.labCoat = true;
  p.coat = R({"grey2", "grey3", "grey4", "white"});
  p.hairStyle = i % 5;
  p.hair = i % 2 ? C("brown0") : C("ink");
  p.glasses = i % 2 == 0;
  p.height = float(i % 3) - 1;
  return p;
}

void Wisp(Canvas& c, int f, int frames, int mode) {
  // Brightwisp: a bright little flame-spirit. mode 0 standing, 1 walking,
  // 2 knocked out, 3 ghost.
  Canvas b(32, 48);
  // frames is clamped to at least 1 so the division stays defined.
  const float t = float(f) / float(std::max(1, frames));
  const float bob = mode == 1 ? -std::fabs(std::sin(t * 2 * kPi)) * 2 : 0;
  // Knocked out (mode 2), the body lies lower, at row 41, as a flat ellipse. Other modes centre it
  // at row 36 plus the bob.
  const float cy = mode == 2 ? 41 : 36 + bob;
  // Feet are drawn only when standing or walking, and walking swings them 3 pixels in opposite
  // directions.
  if (mode != 3 && mode != 2) {
    b.Ellipse(12 + (mode == 1 ? std::sin(t * 2 * kPi) * 3 : 0), 46, 3, 2, C("gold0"));
    b.Ellipse(20 - (mode == 1 ? std::sin(t * 2 * kPi) * 3 : 0), 46, 3, 2, C("gold0"));
  }
  const Ramp flame = mode == 3 ? R({"blue2", "blue3", "blue4", "white"}) : R({"gold0", "gold1", "gold2", "gold3"});
  if (mode == 2) {
    ShadedEllipse(b, 16, cy, 11, 6, flame);
  } else {
    // The flame tip subtracts bob again. Since cy already includes bob, cy - 22 - bob is row 14 in
    // these modes, so the tip stays put while the body bounces and the flame stretches.
    b.Poly({{8, cy}, {16, cy - 22 - bob}, {24, cy}}, flame.c[2]);
    b.Poly({{12, cy - 2}, {19, cy - 18 - bob}, {22, cy - 2}}, flame.c[3]);
    ShadedEllipse(b, 16, cy, 9, 9, flame);
  }
  const int ey = int(cy) - 2;
  if (mode == 2) {
    b.Line(17, ey, 19, ey + 2, C("ink")), b.Line(19, ey, 17, ey + 2, C("ink"));
  } else {
    b.Rect(17, ey, 2, 3, C("ink")), b.Rect(21, ey, 2, 3, C("ink"));
    b.Rect(18, ey + 5, 3, 1, C("gold0"));
  }
  if (mode == 3) {
    // The ghost fades every pixel more than 2 rows below the body's centre to alpha 120.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 32; ++x)
        if (b.Opaque(x, y) && y > cy + 2) b.Set(x, y, WithAlpha(b.Get(x, y), 120));
  }
  b.Outline(mode == 3 ? WithAlpha(C("blue1"), 200) : C("ink"));
  c.Blit(b, 0, -1);
}

void Vireel(Canvas& c, int variant, float walk) {
  // A vireel: a long-necked bird on thin legs, 48x48 with the feet under x 20.
  const char* ramps[][4] = {{"blue0", "blue1", "blue2", "blue3"}, {"green0", "green1", "green2", "green3"},
                            {"pink0", "red", "pink1", "white"}};
  // variant indexes three ramps, so it must be 0 to 2.
  const Ramp r = R({ramps[variant][0], ramps[variant][1], ramps[variant][2], ramps[variant][3]});
  Canvas b(48, 48);
  // The legs swing 4 pixels each way; a walk below 0 stands still.
  const float s = walk >= 0 ? std::sin(walk * 2 * kPi) : 0;
  b.ThickLine(18, 36, 16 - s * 4, 47, 2, C("gold0"));
  b.ThickLine(22, 36, 24 + s * 4, 47, 2, C("gold1"));
  ShadedEllipse(b, 20, 31, 11, 8, r);
  b.Poly({{10, 28}, {2, 24}, {9, 33}}, r.c[1]);  // tail
  b.ThickLine(26, 28, 30, 14, 4, r.c[2]);
  ShadedEllipse(b, 31, 12, 5, 4.5f, r);
  b.Poly({{35, 11}, {43, 13}, {35, 14}}, C("gold2"));
  b.Rect(32, 10, 2, 2, C("ink"));
  b.Outline(C("ink"));
  c.Blit(b, 0, 0);
}

}  // namespace
}  // namespace art

using namespace art;

ART_SPRITE(citizen) { DrawPerson(c, Citizen(f)); }
ART_SPRITE(lab_employee) { DrawPerson(c, Employee(f)); }
// Starts from Employee(f + 1), so the gem holder's looks are shifted by one from lab_employee
// frame f; frame 1 raises the arms.
ART_SPRITE(lab_employee_star) {
  Person p = Employee(f + 1);
  p.star = true;
  p.armsUp = f == 1;
  DrawPerson(c, p);
}
ART_SPRITE(mrtodd) {
  // 0 standing, 1 talking, 2 and 3 presenting.
  Person p = MrRodo();
  p.eyes = f == 1 ? 1 : 0;
  p.armsUp = f >= 2;
  DrawPerson(c, p);
}
ART_SPRITE(mrtodd_present) {
  Canvas m(32, 48);
  Person p = MrRodo();
  p.armsUp = f == 1;
  p.eyes = f == 1 ? 1 : 0;
  DrawPerson(m, p);
  c.Blit(m, 0, 1);  // origin (16,32): one row lower
}
ART_SPRITE(mrtodd_walk) {
  Person p = MrRodo();
  // walk = f / n runs through one full leg cycle over the animation.
  p.walk = float(f) / float(n);
  DrawPerson(c, p);
}
ART_SPRITE(lover) {
  Person p = Lover();
  p.walk = float(f) / float(n);
  DrawPerson(c, p);
}
ART_SPRITE(lover_stand) { DrawPerson(c, Lover()); }
ART_SPRITE(lover_sit) {
  // 0 sitting, 1 looking up, 2 eyes closed and leaning.
  Person p = Lover();
  p.sitting = true;
  p.height = 4;
  p.eyes = f == 1 ? 2 : f == 2 ? 1 : 0;
  DrawPerson(c, p);
}
ART_SPRITE(brightwisp) { Wisp(c, 0, 1, 0); }
ART_SPRITE(brightwisp_walk) { Wisp(c, f, n, 1); }
ART_SPRITE(brightwisp_dead) { Wisp(c, 0, 1, 2); }
ART_SPRITE(brightwisp_ghost) { Wisp(c, 0, 1, 3); }
ART_SPRITE(brightwisp_popcorn) {
  // Brightwisp pops: it swells, bursts into kernels that fall and settle.
  if (f < 12) {
    Canvas w(32, 48);
    Wisp(w, f, 12, 0);
    const float grow = 1 + float(f) * 0.03f;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 32; ++x) {
        const int sx = int(16 + (float(x) - 16) / grow), sy = int(31 + (float(y) - 31) / grow);
        c.Set(x, y, w.Get(sx, sy));
      }
    // Odd frames from 9 on flash as a white silhouette.
    if (f > 8 && f % 2) c.Silhouette(C("white"));
    return;
  }
  // In the kernel phase, t runs from 0 at frame 12 to 1 at frame 41.
  const float t = float(f - 12) / 29.0f;
  for (int i = 0; i < 14; ++i) {
    // Hash with fixed arguments gives each of the 14 kernels the same angle and speed on every
    // frame, so each kernel's path is continuous.
    const float a = Hash(i, 0, 21) * 2 * kPi;
    const float v = 6 + Hash(i, 1, 21) * 10;
    float x = 16 + std::cos(a) * v * std::min(1.0f, t * 3);
    // Kernels spread outward until t = 1/3. The upward part of their arc shrinks with 1 - t while
    // t * t * 16 pulls them down, and they settle at row 45 within x 3 to 28.
    float y = 30 - std::fabs(std::sin(a)) * v * std::min(1.0f, t * 3) * (1 - t) + t * t * 16;
    y = std::min(y, 45.0f);
    x = std::clamp(x, 3.0f, 28.0f);
    c.Ellipse(x, y, 2, 2, C("ink"));
    c.Ellipse(x, y, 1.5f, 1.5f, C("cream"));
    c.Set(int(x), int(y) - 1, C("white"));
  }
  // A fading flash over frames 12 to 15, with radius 14, 11, 8 and 5.
  if (f < 16) c.Ellipse(16, 30, 14 - float(f - 12) * 3, 14 - float(f - 12) * 3, WithAlpha(C("gold3"), 160));
}
// Here the frame number picks the colour variant.
ART_SPRITE(vireel) { Vireel(c, f, -1); }
ART_SPRITE(vireel_walk) { Vireel(c, 0, float(f) / float(n)); }
ART_SPRITE(vireel_smoke) {
  // The vireel vanishes in a cloud: it fades as the smoke swells and thins.
  if (f < 4) {
    Vireel(c, 0, -1);
    if (f % 2) c.Silhouette(C("white"));
  }
  // t spans 0 to 1 over frames 0 to n - 1, so n must exceed 1. The first four frames also draw the
  // vireel under the smoke, flashing white on odd frames.
  const float t = float(f) / float(n - 1);
  for (int i = 0; i < 7; ++i) {
    const float a = float(i) / 7 * 2 * kPi;
    // Seven puffs sit on an ellipse whose radius grows from 4 to 18, squashed to 0.8 across and
    // 0.6 down, and rises 8 rows. Each puff shrinks from 10 to 2 and fades as it goes.
    const float r = 4 + t * 14;
    const float x = 22 + std::cos(a) * r * 0.8f, y = 28 + std::sin(a) * r * 0.6f - t * 8;
    const float size = (1 - t) * 8 + 2;
    c.EllipseOver(x, y, size, size, WithAlpha(C("grey4"), int(220 * (1 - t * 0.7f))));
    c.EllipseOver(x - 1, y - 1, size * 0.6f, size * 0.6f, WithAlpha(C("white"), int(200 * (1 - t))));
  }
}
ART_SPRITE(weirdguy) {
  // The purple citizen, given a purple hat, glasses and height -3, the tallest figure drawn here.
  Person p = Citizen(3);
  p.hairStyle = 3;
  p.hat = C("purple1");
  p.glasses = true;
  p.height = -3;
  DrawPerson(c, p);
}
