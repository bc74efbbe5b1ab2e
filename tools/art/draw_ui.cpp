// The screens' pieces: text boxes, menus, the health bars, the message
// font, the title's clouds, the credits pages and the flickering dream.
#include "art/canvas.h"
#include "art/glyphs.h"

#include <cmath>
#include <string>

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// A dark panel with a light border and rounded corners.
void Panel(Canvas& c, int x, int y, int w, int h) {
  c.Rect(x + 1, y, w - 2, h, C("ink"));
  c.Rect(x, y + 1, w, h - 2, C("ink"));
  c.Rect(x + 2, y + 1, w - 4, h - 2, C("grey4"));
  c.Rect(x + 1, y + 2, w - 2, h - 4, C("grey4"));
  c.Rect(x + 2, y + 2, w - 4, h - 4, C("ink"));
  c.Rect(x + 3, y + 3, w - 6, h - 6, C("purple0"));
  for (int i = x + 4; i < x + w - 4; ++i) c.Set(i, y + 3, C("grey1"));
}

void Menu(Canvas& c, int f, const char* first, const char* second) {
  // Two entries; frames 2k and 2k+1 show entry k chosen, its arrow bobbing.
  Panel(c, 0, 0, 96, 48);
  const int chosen = f / 2, bob = f % 2;
  const char* items[] = {first, second};
  for (int k = 0; k < 2; ++k) {
    const int y = 8 + k * 17;
    DrawText(c, items[k], 52, y, "DejaVuSans-Bold.ttf", 11, k == chosen ? C("gold2") : C("grey3"), 0);
    if (k == chosen) c.Poly({{12.0f + float(bob), float(y) + 2}, {18.0f + float(bob), float(y) + 7}, {12.0f + float(bob), float(y) + 12}}, C("gold2"));
  }
}

void HealthBar(Canvas& c, int f, int n) {
  // An empty tube filled from the bottom: frame k holds k of n - 1 parts.
  c.Rect(0, 0, c.w, c.h, C("ink"));
  c.Rect(1, 1, c.w - 2, c.h - 2, C("grey0"));
  const int inner = c.h - 4;
  const int fill = inner * f / (n - 1);
  for (int y = 0; y < fill; ++y) {
    const int py = c.h - 3 - y;
    c.Set(2, py, C("pink1"));
    for (int x = 3; x < c.w - 3; ++x) c.Set(x, py, C("red"));
    c.Set(c.w - 3, py, C("pink0"));
  }
  for (int y = 4; y < c.h - 2; y += 4) c.Set(c.w - 3, y, C("grey1"));
}

void Cloud(Canvas& c, float cx, float cy, float size, int seed, const Ramp& r) {
  for (int i = 0; i < 6; ++i) {
    const float x = cx + (float(i) - 2.5f) * size * 0.55f;
    const float y = cy - std::sin(float(i) / 5 * kPi) * size * 0.35f + Hash(i, seed, 2) * size * 0.1f;
    const float s = size * (0.35f + std::sin(float(i) / 5 * kPi) * 0.3f);
    ShadedEllipse(c, x, y, s, s * 0.8f, r);
  }
}

}  // namespace
}  // namespace art

using namespace art;

ART_SPRITE(textbox) {
  Panel(c, 0, 0, 232, 52);
  if (f == 0) return;
  // The prompt arrow, lower each frame; in frame 3 over the border.
  const float y = 40 + float(f) * 3;
  c.Poly({{216, y}, {226, y}, {221, y + 6}}, C("ink"));
  c.Poly({{217, y + 1}, {225, y + 1}, {221, y + 5}}, C("gold2"));
}
ART_SPRITE(namebox) { Panel(c, 0, 0, 128, 22); }
ART_SPRITE(pause) { Menu(c, f, "Resume", "Quit"); }
ART_SPRITE(title) { Menu(c, f, "Start", "Quit"); }
ART_SPRITE(health_boss) { HealthBar(c, f, n); }
ART_SPRITE(health_boss_big) { HealthBar(c, f, n); }
ART_SPRITE(messagefont) {
  // One character a frame, "!" (33) to "~" (126) and then the letters
  // beyond ASCII that the texts use, in an 8x12 cell: DejaVu Sans Mono
  // Bold as one-bit glyphs with a dark shadow down-right. The system object
  // maps the frames to their characters in this order.
  static const int32_t kBeyondAscii[] = {0xE9};  // e acute ("fiancee")
  const int32_t code = f < 94 ? 33 + f : kBeyondAscii[f - 94];
  const GlyphSet set = RasteriseGlyphs("DejaVuSansMono-Bold.ttf", 11, code, code, true);
  if (set.glyphs.empty()) return;
  const Glyph& g = set.glyphs[0];
  const int baseline = 9;
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 0; j < g.height; ++j)
      for (int i = 0; i < g.width; ++i)
        if (g.coverage[size_t(j) * size_t(g.width) + size_t(i)]) {
          const int x = g.left + i + pass, y = baseline - g.top + j + pass;
          if (x < 0 || x >= 8 || y < 0 || y >= 12) continue;
          if (pass == 0) c.Set(x, y, C("white"));
          else if (!c.Opaque(x, y)) c.Set(x, y, C("grey1"));
        }
}
ART_SPRITE(titlecloud) {
  // Clouds drifting across the title over 91 frames, looping seamlessly:
  // each cloud crosses a 600-pixel loop a whole number of times.
  const float t = float(f) / float(n);
  const Ramp white = R({"grey3", "grey4", "white", "white"});
  for (int i = 0; i < 7; ++i) {
    const float speed = 1 + float(i % 3);
    const float x = std::fmod(Hash(i, 0, 61) * 600 + t * 600 * speed, 600.0f) - 87;
    const float y = 24 + Hash(i, 1, 61) * 170;
    const float size = 18 + Hash(i, 2, 61) * 20;
    Cloud(c, x, y, size, i, white);
    Cloud(c, x - 600, y, size, i, white);
  }
  for (Pixel& p : c.px)
    if (p >> 24) p = WithAlpha(p, 200);
}
ART_SPRITE(trippy_bg) {
  // Bands of colour that shift every frame.
  const char* names[] = {"purple1", "pink0", "blue1", "teal1", "purple2", "hero1"};
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float v = std::sin(float(x) / 23 + float(f) * 0.7f) + std::sin(float(y) / 17 - float(f) * 0.5f) +
                      std::sin(float(x + y) / 31 + float(f));
      const int band = int(std::floor((v + 3) * 1.5f + float(f))) % 6;
      c.Set(x, y, C(names[band]));
    }
}
ART_SPRITE(credits) {
  // Ten pages of credits on a night blue.
  static const char* const pages[10][4] = {
      {"GRUBBLE", "", "a small platformer", ""},
      {"Design and code", "", "the Grubble Game project", ""},
      {"Art", "", "drawn by programs", "from our own sources"},
      {"Music and sound", "", "made for this game", ""},
      {"Fonts", "", "DejaVu (fonts-dejavu-core)", "rendered at build time"},
      {"Characters", "Grubble, Nirra, Mr. Rodo,", "Brightwisp, the vireels", "and the plodkins"},
      {"Testing", "", "the whole team", ""},
      {"Special thanks", "", "everyone who played", ""},
      {"", "Thank you", "for playing!", ""},
      {"THE END", "", "", ""}};
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) c.Set(x, y, RampAt(R({"ink", "purple0", "blue0"}), float(y) / 300, x, y));
  for (int i = 0; i < 40; ++i) c.Set(int(Hash(i, f, 71) * 426), int(Hash(i, f, 72) * 240), C("grey3"));
  const bool big = f == 0 || f == 9;
  DrawText(c, pages[f][0], 213, big ? 90 : 70, "DejaVuSans-Bold.ttf", big ? 32 : 18, C("gold2"), 0);
  for (int k = 1; k < 4; ++k) DrawText(c, pages[f][k], 213, 100 + k * 20, "DejaVuSans.ttf", 13, C("white"), 0);
}
