// The hero, Grubble: a round orange creature with a cream belly, drawn from
// one posable figure. Every hero sprite faces right; the runner mirrors it.
// The feet rest on row 47, the mask's bottom row.
#include "art/canvas.h"

#include <cmath>

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// Selects the head gear and what is carried: a leaf tail and sprig, or a headband and sword.
enum class Power { kPlain, kLeaf, kSword };
enum class Eyes { kOpen, kClosed, kSad, kCross, kWide, kUp };

// Defaults describe the plain hero standing at rest; DrawHero reads these fields, and each sprite
// sets only what differs.
struct Pose {
  Power power = Power::kPlain;
  float bob = 0;          // body up (-) or down (+)
  float squash = 0;       // > 0 wider and lower
  float stride = 0;       // walk phase in turns; feet apart by its sine
  bool walking = false;
  float footLift = 0;     // both feet tucked (jumping)
  Eyes eyes = Eyes::kOpen;
  bool mouthOpen = false;
  float armUp = 0;        // 0 down, 1 straight up
  float lean = 0;         // pixels the top leans forward
  float spin = -1;        // leaf spin phase (turns), -1 none
  float slash = -1;       // sword swing 0..1, -1 none
  // 0 swings from up behind the head to forward and down; 1 swings the opposite way.
  int slashKind = 0;
  bool flapWings = false; // leaf flight: the leaf spread
  // Phase in turns of the spread leaf wings; only read when flapWings is set.
  float flap = 0;
  bool tears = false;
  bool holdIcecream = false;
  bool holdUp = false;    // an item held overhead
  bool sitting = false;
  bool lying = false;
  bool hurt = false;
};

void Leaf(Canvas& c, float x, float y, float len, float angle, bool dark = false) {
  const float dx = std::cos(angle), dy = std::sin(angle);
  // Discs every half pixel along the midrib with radius sin(t·pi)·0.32·len, widest at the middle;
  // len 10 gives a 3.2-pixel half-width there.
  for (int i = 0; i <= int(len * 2); ++i) {
    const float t = float(i) / (len * 2);
    const float w = std::sin(t * kPi) * len * 0.32f;
    const float cx = x + dx * len * t, cy = y + dy * len * t;
    c.Ellipse(cx, cy, std::max(0.6f, w), std::max(0.6f, w), dark ? C("green1") : C("green2"));
  }
  // The midrib runs to 80% of the leaf's length.
  c.Line(int(x), int(y), int(x + dx * len * 0.8f), int(y + dy * len * 0.8f), C("green1"));
  c.Set(int(x + dx * len * 0.3f - dy), int(y + dy * len * 0.3f + dx), C("green3"));
}

void Sword(Canvas& c, float x, float y, float angle, float len) {
  const float dx = std::cos(angle), dy = std::sin(angle);
  // The blade runs from the hilt at (x, y) along angle; the white highlight starts 2 pixels out.
  c.ThickLine(x, y, x + dx * len, y + dy * len, 2.2f, C("grey4"));
  c.Line(int(x + dx * 2), int(y + dy * 2), int(x + dx * len), int(y + dy * len), C("white"));
  // Guard and grip.
  c.ThickLine(x - dy * 3, y + dx * 3, x + dy * 3, y - dx * 3, 1.6f, C("gold1"));
  c.ThickLine(x, y, x - dx * 3, y - dy * 3, 1.6f, C("brown1"));
}

void DrawHero(Canvas& c, const Pose& p) {
  // Drawn on a separate canvas so one Outline traces the whole figure; only the holdUp sparkle is
  // set straight on c, outside the outline.
  Canvas body(c.w, c.h);
  // lean shifts the body 0.3 pixels per unit, so lean 4 moves it 1.2 pixels forward.
  const float cx = 16 + p.lean * 0.3f;
  // Squash lowers and widens the body while its bottom, cy + ry, moves only half a pixel per unit:
  // 46 at rest and 46.5 at squash 1.
  float cy = 35 + p.bob + p.squash * 1.5f;
  float rx = 9.5f + p.squash, ry = 11 - p.squash;
  if (p.sitting) cy += 3, ry -= 1, rx += 1;
  // Lying overrides bob, squash and sitting with a fixed flat ellipse centred on row 41.
  if (p.lying) cy = 41, ry = 6.5f, rx = 12;
  const float footY = p.lying ? 46 : 45.5f - p.footLift;
  const Ramp skin = R({"hero0", "hero1", "hero2", "hero3"});
  // Back foot, then the back leaf or jetpack, the body, the front foot.
  const float s = std::sin(p.stride * 2 * kPi);
  // Walking feet swing in opposite directions by 4·sin(stride); standing feet sit at cx-4 and
  // cx+4.
  const float backX = p.walking ? cx - 3 - s * 4 : cx - 4, frontX = p.walking ? cx + 4 + s * 4 : cx + 4;
  // Each foot lifts up to 2 pixels on its own half of the cycle: the front foot at stride 0, where
  // cos is 1, the back foot at stride 0.5.
  const float backLift = p.walking ? std::max(0.0f, -std::cos(p.stride * 2 * kPi)) * 2 : 0;
  const float frontLift = p.walking ? std::max(0.0f, std::cos(p.stride * 2 * kPi)) * 2 : 0;
  // The back foot uses a darker two-colour ramp and is drawn before the body so the body overlaps
  // it.
  if (!p.sitting && !p.lying) ShadedEllipse(body, backX, footY - backLift, 3.5f, 2.5f, R({"hero0", "hero1"}));
  if (p.power == Power::kLeaf) {
    // The leaf tail: spread as wings in flight, swung round in a spin.
    if (p.flapWings) {
      // The wings swing 0.8 rad either side of -0.6; adding kPi points them behind the body,
      // toward the left.
      const float a = -0.6f - std::sin(p.flap * 2 * kPi) * 0.8f;
      Leaf(body, cx - 5, cy - 2, 11, kPi + a);
      Leaf(body, cx - 3, cy - 4, 10, kPi + a - 0.5f, true);
    } else if (p.spin >= 0) {
      // In a spin the leaf's root circles 6 pixels either way in x and points along the spin
      // angle.
      const float a = p.spin * 2 * kPi;
      Leaf(body, cx + std::cos(a) * 6, cy + 6, 11, a);
    } else {
      // At rest the tail points back and down, tilting slightly with bob.
      Leaf(body, cx - 7, cy + 4, 10, kPi - 0.5f + p.bob * 0.05f);
    }
  }
  ShadedEllipse(body, cx, cy, rx, ry, skin);
  // Belly.
  if (!p.lying) {
    // The belly sits forward and low, with a smaller cream ellipse inside it.
    body.Ellipse(cx + 2.5f, cy + 3, rx * 0.55f, ry * 0.6f, C("cream"));
    body.Ellipse(cx + 3.5f, cy + 4, rx * 0.35f, ry * 0.4f, C("cream"));
  }
  // The front foot comes after the belly so it overlaps both the body and the belly.
  if (!p.sitting && !p.lying) ShadedEllipse(body, frontX, footY - frontLift, 3.5f, 2.5f, skin);
  if (p.sitting) {
    // Sitting feet stick out in front and behind on row 45.5, the back one in the darker ramp.
    ShadedEllipse(body, cx + 7, 45.5f, 4, 2.5f, skin);
    ShadedEllipse(body, cx - 5, 45.5f, 4, 2.5f, R({"hero0", "hero1", "hero2"}));
  }
  // Head gear.
  const float headY = cy - ry;
  if (p.power == Power::kLeaf && !p.lying) {
    Leaf(body, cx - 1, headY + 2, 7, -kPi / 2 - 0.6f);
    Leaf(body, cx + 1, headY + 2, 6, -kPi / 2 + 0.5f, true);
  }
  if (p.power == Power::kSword && !p.lying) {
    // A blue headband with its tails behind.
    for (int x = int(cx - rx + 1); x <= int(cx + rx - 1); ++x)
      for (int y = int(headY + 4); y <= int(headY + 5); ++y)
        if (body.Opaque(x, y)) body.Set(x, y, y == int(headY + 4) ? C("blue2") : C("blue1"));
    // Two tails trail behind the head and sway with bob.
    body.ThickLine(cx - rx + 1, headY + 5, cx - rx - 4, headY + 3 + p.bob * 0.5f, 1.5f, C("blue1"));
    body.ThickLine(cx - rx + 1, headY + 5, cx - rx - 3, headY + 8 + p.bob * 0.5f, 1.2f, C("blue2"));
  }
  // Arm: a stub at the front, raised for lifts and slashes.
  // From the shoulder forward and down at rest, up to straight up; raised
  // arms reach over the head.
  const float armA = kPi * 0.2f - p.armUp * kPi * 0.65f;
  const float armLen = 5 + p.armUp * 9;
  const float sx = cx + rx * 0.4f, sy = cy + 1;
  const float ax = sx + std::cos(armA) * armLen, ay = sy + std::sin(armA) * armLen;
  // Face.
  const int ex = int(cx + rx * 0.35f), ey = int(cy - ry * 0.35f);
  const Pixel ink = C("ink");
  auto eye = [&](int x, int y) {
    switch (p.eyes) {
      case Eyes::kOpen:
      case Eyes::kWide:
      case Eyes::kUp:
        // kWide makes the white one row taller, and kUp moves the pupil to the top-left corner
        // from its lower-right place.
        body.Rect(x, y, 2, p.eyes == Eyes::kWide ? 4 : 3, C("white"));
        body.Rect(x + (p.eyes == Eyes::kUp ? 0 : 1), y + (p.eyes == Eyes::kUp ? 0 : 1), 1,
                  p.eyes == Eyes::kWide ? 2 : 2, ink);
        break;
      // Closed: a single two-pixel line on the eye's bottom row.
      case Eyes::kClosed: body.Rect(x, y + 2, 2, 1, ink); break;
      case Eyes::kSad: body.Set(x, y + 1, ink), body.Set(x + 1, y + 2, ink); break;
      case Eyes::kCross:
        // Cross: an X in a 3x3 cell.
        body.Set(x, y, ink), body.Set(x + 2, y, ink), body.Set(x + 1, y + 1, ink), body.Set(x, y + 2, ink),
            body.Set(x + 2, y + 2, ink);
        break;
    }
  };
  if (p.lying) {
    // Lying shows only one eye, on the upturned side.
    eye(int(cx + 4), int(cy - 3));
  } else {
    eye(ex - 1, ey);
    eye(ex + 3, ey);
    // Open mouth is 3x2 with a pink tongue pixel; the pink cheeks sit on row ey+4.
    if (p.mouthOpen) body.Rect(ex + 1, ey + 5, 3, 2, C("hero0")), body.Set(ex + 2, ey + 6, C("pink1"));
    else body.Rect(ex + 1, ey + 5, 2, 1, C("hero0"));
    body.Set(ex - 2, ey + 4, C("pink1"));
    body.Set(ex + 5, ey + 4, C("pink1"));
  }
  if (p.tears) {
    // Tears run down under each eye, 3 rows and 2 rows long.
    body.Rect(ex - 1, ey + 3, 1, 3, C("blue3"));
    body.Rect(ex + 4, ey + 3, 1, 2, C("blue3"));
  }
  if (!p.lying) {
    // The hand, ringed in the body's shadow so it reads over the body.
    body.Ellipse(ax, ay, 2.8f, 2.8f, C("hero0"));
    ShadedEllipse(body, ax, ay, 1.9f, 1.9f, skin, 0.15f);
  }
  // The sword rides on the back unless it is swinging, the hero is lying, or an item is held up.
  if (p.power == Power::kSword && p.slash < 0 && !p.lying && !p.holdUp)
    Sword(body, cx - rx + 2, cy + 2, -kPi * 0.7f, 10);  // carried on the back
  if (p.slash >= 0) {
    const float a0 = p.slashKind == 0 ? -kPi * 0.8f : kPi * 0.35f;
    const float a1 = p.slashKind == 0 ? kPi * 0.3f : -kPi * 0.7f;
    // slash·1.4 reaches 1 at slash ≈ 0.71, so the swing finishes early and later frames hold the
    // end angle; slash 0.5 is 70% through.
    const float a = a0 + (a1 - a0) * std::min(1.0f, p.slash * 1.4f);
    // The sword is drawn from just behind the hand, so it moves with armUp.
    Sword(body, ax - 2, ay, a, 9);
  }
  if (p.holdIcecream) {
    // The cone is drawn first, then the scoop on top of it.
    body.Poly({{ax - 1, ay - 2}, {ax + 3, ay - 2}, {ax + 1, ay + 4}}, C("brown3"));
    ShadedEllipse(body, ax + 1, ay - 4, 3, 3, R({"pink0", "pink1", "white"}));
  }
  body.Outline(ink);
  c.Blit(body, 0, 0);
  if (p.holdUp) {
    // A sparkle above the raised arm where the item shows.
    c.Set(int(ax), int(ay) - 6, C("gold3"));
  }
}

// A default Pose with only the power changed.
Pose Base(Power power) {
  Pose p;
  p.power = power;
  return p;
}

void Walk(Canvas& c, int f, int n, Power power, float bounce = 1) {
  Pose p = Base(power);
  p.walking = true;
  // One stride cycle spans n frames; the body rises by up to bounce pixels at the quarter strides,
  // about 0.87 at f=1 of 6.
  p.stride = float(f) / float(n);
  p.bob = -std::fabs(std::sin(p.stride * 2 * kPi)) * bounce;
  DrawHero(c, p);
}

void Stand(Canvas& c, Power power) { DrawHero(c, Base(power)); }

void Jump(Canvas& c, int f, Power power) {
  Pose p = Base(power);
  // Frame 0 is take-off (stretched, feet 3 up, arm 0.6); frame 1 is a wider, wide-eyed fall.
  p.footLift = f == 0 ? 3 : 1;
  p.squash = f == 0 ? -1 : 0.5f;
  p.armUp = f == 0 ? 0.6f : 0.2f;
  p.bob = f == 0 ? -2 : -1;
  p.eyes = f == 0 ? Eyes::kOpen : Eyes::kWide;
  DrawHero(c, p);
}

void Hurt(Canvas& c, int f, Power power) {
  Pose p = Base(power);
  p.eyes = f == 2 ? Eyes::kCross : Eyes::kClosed;
  p.mouthOpen = true;
  // Squash runs 1.5, -0.5, 0.5 over the frames while the hero leans back; frame 2 has crossed
  // eyes.
  p.squash = f == 0 ? 1.5f : f == 1 ? -0.5f : 0.5f;
  p.lean = f == 1 ? -4 : -2;
  p.armUp = 0.8f;
  DrawHero(c, p);
}

}  // namespace
}  // namespace art

using art::Power;

ART_SPRITE(player_walk) { art::Walk(c, f, n, Power::kPlain); }
ART_SPRITE(player_stand) { art::Stand(c, Power::kPlain); }
ART_SPRITE(player_cry) {
  art::Pose p;
  p.eyes = art::Eyes::kSad;
  p.tears = true;
  p.mouthOpen = f == 1;
  // The body sinks one pixel per frame, and the mouth opens on frame 1.
  p.bob = float(f);
  art::DrawHero(c, p);
}
ART_SPRITE(player_sit) {
  art::Pose p;
  p.sitting = true;
  art::DrawHero(c, p);
}
ART_SPRITE(player_jump) { art::Jump(c, f, Power::kPlain); }
ART_SPRITE(player_dead) {
  art::Pose p;
  p.eyes = art::Eyes::kCross;
  p.mouthOpen = true;
  // Frame 1 flattens the body; both frames have the arm fully raised.
  p.squash = f == 0 ? 0 : 1;
  p.armUp = 1;
  art::DrawHero(c, p);
}
ART_SPRITE(player_hurt) { art::Hurt(c, f, Power::kPlain); }
ART_SPRITE(player_leaf_walk) { art::Walk(c, f, n, Power::kLeaf); }
ART_SPRITE(player_leaf_spin) {
  art::Pose p = art::Base(Power::kLeaf);
  // The spin covers one turn over n frames.
  p.spin = float(f) / float(n);
  p.squash = 0.5f;
  p.eyes = art::Eyes::kClosed;
  art::DrawHero(c, p);
  // FlipX on frames 1 and 2 mirrors the whole figure, on top of the leaf's own circling.
  if (f == 1 || f == 2) c.FlipX();
}
ART_SPRITE(player_leaf_stand) { art::Stand(c, Power::kLeaf); }
ART_SPRITE(player_leaf_jump) { art::Jump(c, f, Power::kLeaf); }
ART_SPRITE(player_leaf_float) {
  art::Pose p = art::Base(Power::kLeaf);
  p.flapWings = true;
  // The wings hover around 0.25 ± 0.1 while bob moves between -2 and 0.
  p.flap = 0.25f + 0.1f * std::sin(float(f) / float(n) * 2 * art::kPi);
  p.footLift = 2;
  p.bob = -1 + std::sin(float(f) / float(n) * 2 * art::kPi);
  art::DrawHero(c, p);
}
ART_SPRITE(player_leaf_fly) {
  art::Pose p = art::Base(Power::kLeaf);
  p.flapWings = true;
  // One full wingbeat over n frames, with the body bobbing one pixel on odd frames.
  p.flap = float(f) / float(n);
  p.footLift = 3;
  p.armUp = 0.5f;
  p.bob = -float(f % 2);
  art::DrawHero(c, p);
}
ART_SPRITE(player_leaf_run) {
  art::Pose p = art::Base(Power::kLeaf);
  p.walking = true;
  p.stride = float(f) / float(n);
  p.lean = 4;
  // Leaning, bouncing twice as high as a walk, with the wings beating in step with the stride.
  p.bob = -std::fabs(std::sin(p.stride * 2 * art::kPi)) * 2;
  p.flapWings = true;
  p.flap = p.stride;
  art::DrawHero(c, p);
}
ART_SPRITE(player_leaf_hurt) { art::Hurt(c, f, Power::kLeaf); }
ART_SPRITE(player_sword_walk) { art::Walk(c, f, n, Power::kSword); }
ART_SPRITE(player_sword_stand) { art::Stand(c, Power::kSword); }
ART_SPRITE(player_sword_slash) {
  art::Pose p = art::Base(Power::kSword);
  // Dividing by n - 1 lets the last frame reach slash 1, so n must be at least 2.
  p.slash = float(f) / float(n - 1);
  // The arm comes down as the swing goes on.
  p.armUp = 1 - p.slash;
  p.lean = 2 + float(f);
  art::DrawHero(c, p);
}
ART_SPRITE(player_sword_slash2) {
  art::Pose p = art::Base(Power::kSword);
  p.slash = float(f) / float(n - 1);
  p.slashKind = 1;
  // The reverse swing raises the arm as it goes.
  p.armUp = p.slash;
  p.lean = 2;
  art::DrawHero(c, p);
}
ART_SPRITE(player_sword_jump) { art::Jump(c, f, Power::kSword); }
ART_SPRITE(player_sword_hurt) { art::Hurt(c, f, Power::kSword); }
ART_SPRITE(player_sword_fly) {
  art::Pose p = art::Base(Power::kSword);
  p.footLift = 3;
  p.lean = 3;
  // The body rises one pixel per frame.
  p.bob = -float(f);
  art::DrawHero(c, p);
}
ART_SPRITE(player_knockedout) {
  art::Pose p;
  p.lying = true;
  p.eyes = art::Eyes::kCross;
  art::DrawHero(c, p);
}
ART_SPRITE(player_huh) {
  art::Pose p;
  p.eyes = art::Eyes::kWide;
  p.lean = -1;
  art::DrawHero(c, p);
  // A question mark over the head.
  const art::Pixel y = art::C("gold2"), k = art::C("ink");
  // Question-mark bitmap; each # also sets an ink pixel one down and right as a shadow.
  const char* q[] = {".###.", "#...#", "...#.", "..#..", ".....", "..#.."};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 5; ++i)
      if (q[j][i] == '#') c.Set(22 + i, 12 + j, y), c.Set(23 + i, 13 + j, k);
}
ART_SPRITE(player_icecream) {
  art::Pose p;
  p.holdIcecream = true;
  p.armUp = 0.5f;
  p.eyes = f == 0 ? art::Eyes::kClosed : art::Eyes::kOpen;
  p.mouthOpen = f == 0;
  art::DrawHero(c, p);
}
ART_SPRITE(player_get) {
  art::Pose p;
  p.armUp = 1;
  p.holdUp = true;
  p.eyes = art::Eyes::kUp;
  p.mouthOpen = true;
  art::DrawHero(c, p);
}
ART_SPRITE(player_sword_obtain) {
  art::Pose p = art::Base(Power::kSword);
  p.armUp = 1;
  p.holdUp = true;
  // slash 0 with slashKind 1 holds the sword at its start angle in the raised hand, and holdUp
  // keeps the back sword off.
  p.slash = 0;
  p.slashKind = 1;
  p.eyes = art::Eyes::kUp;
  p.mouthOpen = true;
  art::DrawHero(c, p);
}
ART_SPRITE(player_jetpack) {
  // The pack on the back (drawn under the hero) with its nozzle's flame.
  art::ShadedRect(c, 4, 26, 7, 13, art::R({"grey1", "grey2", "grey3", "grey4"}));
  c.Rect(5, 28, 5, 2, art::C("red"));
  c.Rect(5, 39, 5, 2, art::C("grey1"));
  c.Ellipse(7.5f, 43, 2.5f, 3, art::C("gold1"));
  c.Ellipse(7.5f, 42.5f, 1.5f, 2, art::C("gold3"));
  c.Outline(art::C("ink"));
}
ART_SPRITE(player_mask) {
  // Never drawn: the hero's collision rectangle.
  c.Rect(6, 18, 20, 30, art::WithAlpha(art::C("hero2"), 160));
  c.Frame(6, 18, 20, 30, art::C("hero0"));
}
ART_SPRITE(player_damage_flash) {
  // A white halo round the hero's silhouette, pulsing over the frames.
  art::Canvas hero(c.w, c.h);
  // Uses a 6-frame walk for frame f % 6; the shape is whitened and outlined in white, and odd
  // frames add a second blue ring outside.
  art::Walk(hero, f % 6, 6, Power::kPlain, 1);
  hero.Silhouette(art::C("white"));
  hero.Outline(art::C("white"));
  if (f % 2) hero.Outline(art::C("blue4"));
  c.Blit(hero, 0, 0);
}
ART_SPRITE(grubble_beta) {
  art::Canvas hero(c.w, c.h);
  art::Stand(hero, Power::kPlain);
  c.Blit(hero, 0, -1);  // origin (16,31): one row higher
}
ART_SPRITE(player_icecream_stand) {
  art::Canvas hero(c.w, c.h);
  art::Pose p;
  p.holdIcecream = true;
  p.armUp = 0.4f;
  art::DrawHero(hero, p);
  c.Blit(hero, 0, -1);
}
ART_SPRITE(player_icecream_lookup) {
  art::Canvas hero(c.w, c.h);
  art::Pose p;
  p.holdIcecream = true;
  p.armUp = 0.4f;
  p.eyes = art::Eyes::kUp;
  p.lean = -2;
  art::DrawHero(hero, p);
  c.Blit(hero, 0, -1);
}
ART_SPRITE(player_icecream_walk) {
  art::Canvas hero(c.w, c.h);
  art::Pose p;
  p.holdIcecream = true;
  p.armUp = 0.4f;
  p.walking = true;
  p.stride = float(f) / float(n);
  p.bob = -std::fabs(std::sin(p.stride * 2 * art::kPi));
  art::DrawHero(hero, p);
  c.Blit(hero, 0, -1);
}
ART_SPRITE(player_noise) {
  // Static in the hero's shape.
  art::Canvas hero(c.w, c.h);
  art::Stand(hero, Power::kPlain);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (hero.Opaque(x, y + 1)) {
        // The test at y+1 draws the static one row above the hero; odd frames halve y so rows pair
        // up, and the seed 700+f changes the noise each frame.
        const float v = art::Hash(x, y / (1 + (f % 2)), 700 + f);
        c.Set(x, y, v < 0.33f ? art::C("grey1") : v < 0.66f ? art::C("grey3") : art::C("white"));
      }
}
