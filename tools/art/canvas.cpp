/*
 * Implements the drawing kit: a global palette pointer that C and R read, Canvas methods that
 * write either through Set, which replaces a pixel, or through Over, which blends with Mix,
 * dithered shading over palette ramps, and hash and tiling noise. Drawing routines live in two
 * name-keyed maps filled by RoutineRegistration objects during static initialisation and found by
 * name through the Find functions. SetPalette must be called before any routine uses C or R, or
 * they throw. Every write is clipped to the canvas, so shapes may run past its edges.
 */
#include "art/canvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace art {
namespace {

// Not owned: the palette passed to SetPalette must outlive all drawing.
const Palette* g_palette = nullptr;

// A function-local static is built on first use, so registrations made by static objects in other
// files find the map ready.
std::map<std::string, SpriteRoutine>& SpriteRoutines() {
  static std::map<std::string, SpriteRoutine> m;
  return m;
}
std::map<std::string, BackgroundRoutine>& BackgroundRoutines() {
  static std::map<std::string, BackgroundRoutine> m;
  return m;
}

// Source-over blending in 0..255 integers. Example: 0x80FF0000 over opaque black gives oa = 128 +
// 255*127/255 = 255 and red (255*128 + 0)/255 = 128, so 0xFF800000.
Pixel Mix(Pixel dst, Pixel src) {
  const uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  const uint32_t da = dst >> 24;
  const uint32_t oa = a + da * (255 - a) / 255;
  if (oa == 0) return 0;
  auto ch = [&](int s) {
    const uint32_t sc = (src >> s) & 255, dc = (dst >> s) & 255;
    return ((sc * a + dc * da * (255 - a) / 255) / oa) & 255;
  };
  return (oa << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

}  // namespace

void SetPalette(const Palette* palette) { g_palette = palette; }

// Throws when no palette is set or the name is unknown.
Pixel C(const char* name) {
  Pixel p = 0;
  if (!g_palette || !g_palette->Find(name, &p)) throw std::runtime_error(std::string("no palette colour named ") + name);
  return p;
}

// Keeps the RGB bits and clamps the alpha, so 300 becomes 255 and -5 becomes 0.
Pixel WithAlpha(Pixel c, int alpha) { return (c & 0xFFFFFFu) | (uint32_t(std::clamp(alpha, 0, 255)) << 24); }

Ramp R(std::initializer_list<const char*> names) {
  Ramp r;
  for (const char* n : names) r.c.push_back(C(n));
  return r;
}

void Canvas::Over(int x, int y, Pixel c) {
  if (In(x, y)) px[size_t(y) * size_t(w) + size_t(x)] = Mix(px[size_t(y) * size_t(w) + size_t(x)], c);
}

void Canvas::Fill(Pixel c) { std::fill(px.begin(), px.end(), c); }

// Clipped per pixel through Set; a width or height of zero or less draws nothing.
void Canvas::Rect(int x, int y, int width, int height, Pixel c) {
  for (int j = y; j < y + height; ++j)
    for (int i = x; i < x + width; ++i) Set(i, j, c);
}

void Canvas::RectOver(int x, int y, int width, int height, Pixel c) {
  for (int j = y; j < y + height; ++j)
    for (int i = x; i < x + width; ++i) Over(i, j, c);
}

// One-pixel border: rows first, then columns, so corners are written twice with the same colour.
void Canvas::Frame(int x, int y, int width, int height, Pixel c) {
  for (int i = x; i < x + width; ++i) Set(i, y, c), Set(i, y + height - 1, c);
  for (int j = y; j < y + height; ++j) Set(x, j, c), Set(x + width - 1, j, c);
}

// A pixel is filled when its centre, i + 0.5, lies inside the ellipse in normalised units; the
// loop bounds cover every pixel that can.
void Canvas::Ellipse(float cx, float cy, float rx, float ry, Pixel c) {
  if (rx <= 0 || ry <= 0) return;
  for (int j = int(std::floor(cy - ry)); j <= int(std::ceil(cy + ry)); ++j)
    for (int i = int(std::floor(cx - rx)); i <= int(std::ceil(cx + rx)); ++i) {
      const float dx = (float(i) + 0.5f - cx) / rx, dy = (float(j) + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1.0f) Set(i, j, c);
    }
}

void Canvas::EllipseOver(float cx, float cy, float rx, float ry, Pixel c) {
  if (rx <= 0 || ry <= 0) return;
  for (int j = int(std::floor(cy - ry)); j <= int(std::ceil(cy + ry)); ++j)
    for (int i = int(std::floor(cx - rx)); i <= int(std::ceil(cx + rx)); ++i) {
      const float dx = (float(i) + 0.5f - cx) / rx, dy = (float(j) + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1.0f) Over(i, j, c);
    }
}

// Integer Bresenham with both endpoints drawn; dy is kept negative so one error term serves steps
// on both axes.
void Canvas::Line(int x0, int y0, int x1, int y1, Pixel c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// Stamps filled discs at two steps per pixel of the longer axis, e.g. (0,0) to (10,3) gives 20
// steps and 21 discs, so no gap opens between them.
void Canvas::ThickLine(float x0, float y0, float x1, float y1, float width, Pixel c) {
  const float len = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
  const int steps = std::max(1, int(len * 2));
  for (int s = 0; s <= steps; ++s) {
    const float t = float(s) / float(steps);
    Ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width * 0.5f, width * 0.5f, c);
  }
}

// Even-odd scanline fill sampled at pixel-row centres. An edge counts only when one end is at or
// below the centre line and the other above it, so a shared vertex is counted once and horizontal
// edges never.
void Canvas::Poly(const std::vector<std::pair<float, float>>& p, Pixel c) {
  if (p.size() < 3) return;
  float top = p[0].second, bottom = p[0].second;
  for (const auto& q : p) top = std::min(top, q.second), bottom = std::max(bottom, q.second);
  for (int j = int(std::floor(top)); j <= int(std::ceil(bottom)); ++j) {
    const float y = float(j) + 0.5f;
    std::vector<float> xs;
    for (size_t i = 0; i < p.size(); ++i) {
      const auto& a = p[i];
      const auto& b = p[(i + 1) % p.size()];
      if ((a.second <= y && b.second > y) || (b.second <= y && a.second > y))
        xs.push_back(a.first + (y - a.second) / (b.second - a.second) * (b.first - a.first));
    }
    std::sort(xs.begin(), xs.end());
    // Pixel i is filled when its centre lies in [xs[k], xs[k+1]): a span from 2.0 to 5.0 gives
    // ceil(1.5) = 2 up to ceil(4.5) = 5, so pixels 2, 3 and 4.
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      for (int i = int(std::ceil(xs[k] - 0.5f)); i < int(std::ceil(xs[k + 1] - 0.5f)); ++i) Set(i, j, c);
  }
}

void Canvas::Outline(Pixel c) {
  // Reads from a copy so pixels outlined in this pass do not count as opaque neighbours and
  // thicken the line; off-canvas reads are clear.
  Canvas copy = *this;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!copy.Opaque(x, y) && (copy.Opaque(x - 1, y) || copy.Opaque(x + 1, y) || copy.Opaque(x, y - 1) ||
                                 copy.Opaque(x, y + 1)))
        Set(x, y, c);
}

void Canvas::Rim(Pixel light, Pixel dark, Pixel skip) {
  Canvas copy = *this;
  // The skip colour counts as clear and is never recoloured; left and upper neighbours are tested
  // first, so a part one pixel wide, clear on both sides, turns light.
  auto edge = [&](int x, int y) { return !copy.Opaque(x, y) || copy.Get(x, y) == skip; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = copy.Get(x, y);
      if ((p >> 24) != 255 || p == skip) continue;
      if (edge(x - 1, y) || edge(x, y - 1)) Set(x, y, light);
      else if (edge(x + 1, y) || edge(x, y + 1)) Set(x, y, dark);
    }
}

void Canvas::FlipX() {
  for (int y = 0; y < h; ++y) std::reverse(px.begin() + y * w, px.begin() + (y + 1) * w);
}

// Fully clear source pixels are skipped; the rest go through Over, so partial alpha blends and
// off-canvas parts are clipped.
void Canvas::Blit(const Canvas& from, int dx, int dy, bool flipX) {
  for (int y = 0; y < from.h; ++y)
    for (int x = 0; x < from.w; ++x) {
      const Pixel p = from.Get(flipX ? from.w - 1 - x : x, y);
      if (p >> 24) Over(dx + x, dy + y, p);
    }
}

// Only the RGB bits change, so clear pixels stay clear.
void Canvas::Silhouette(Pixel c) {
  for (Pixel& p : px)
    if (p >> 24) p = (p & 0xFF000000u) | (c & 0xFFFFFFu);
}

void Canvas::Recolour(Pixel from, Pixel to) {
  for (Pixel& p : px)
    if (p == from) p = to;
}

// The matrix tiles by the low two bits of x and y; adding 0.5 puts thresholds from 1/32 to 31/32.
float Bayer(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (float(m[y & 3][x & 3]) + 0.5f) / 16.0f;
}

Pixel RampAt(const Ramp& ramp, float level, int x, int y) {
  const int n = int(ramp.c.size());
  // With three entries, level 0.5 gives v = 1.0, frac 0 and entry 1 everywhere; level 0.75 gives v
  // = 1.5, frac 0.5, and about half the pixels step up to entry 2. frac leaves 0 and 1 only while
  // v - i runs from 0.3 to 0.7.
  float v = std::clamp(level, 0.0f, 1.0f) * float(n - 1);
  int i = int(std::floor(v));
  // Flat bands with a narrow dithered seam between neighbours.
  const float frac = std::clamp((v - float(i) - 0.5f) * 2.5f + 0.5f, 0.0f, 1.0f);
  if (frac > Bayer(x, y)) ++i;
  return ramp.c[size_t(std::clamp(i, 0, n - 1))];
}

void ShadedEllipse(Canvas& c, float cx, float cy, float rx, float ry, const Ramp& ramp, float bias) {
  if (rx <= 0 || ry <= 0) return;
  // The normal is (dx, dy, dz) on a unit sphere, so the centre pixel gets lum 0.52 and level 0.15
  // + 0.468 = 0.618 before bias.
  const float lx = -0.55f, ly = -0.65f, lz = 0.52f;
  for (int j = int(std::floor(cy - ry)); j <= int(std::ceil(cy + ry)); ++j)
    for (int i = int(std::floor(cx - rx)); i <= int(std::ceil(cx + rx)); ++i) {
      const float dx = (float(i) + 0.5f - cx) / rx, dy = (float(j) + 0.5f - cy) / ry;
      const float d2 = dx * dx + dy * dy;
      if (d2 > 1.0f) continue;
      const float dz = std::sqrt(1.0f - d2);
      const float lum = std::clamp(dx * lx + dy * ly + dz * lz, 0.0f, 1.0f);
      c.Set(i, j, RampAt(ramp, 0.15f + lum * 0.9f + bias, i, j));
    }
}

// Fills with the middle entry, lights the top row and left column with the last entry and darkens
// the bottom row and right column with the first; the column loops stop above the bottom row, so
// the bottom-left corner stays dark, and the right column turns the top-right corner dark.
void ShadedRect(Canvas& c, int x, int y, int width, int height, const Ramp& ramp) {
  const int n = int(ramp.c.size());
  const Pixel mid = ramp.c[size_t(n / 2)];
  c.Rect(x, y, width, height, mid);
  for (int i = x; i < x + width; ++i) c.Set(i, y, ramp.c[size_t(n - 1)]), c.Set(i, y + height - 1, ramp.c[0]);
  for (int j = y; j < y + height - 1; ++j) c.Set(x, j, ramp.c[size_t(n - 1)]), c.Set(x + width - 1, j, ramp.c[0]);
  if (n > 2)
    for (int j = y + 1; j < y + height - 1; ++j) c.Set(x + width - 2, j, ramp.c[1]);
  if (n > 2)
    for (int i = x + 1; i < x + width - 1; ++i) c.Set(i, y + height - 2, ramp.c[1]);
}

// Unsigned multiplication wraps the same on every machine, so the result depends only on the
// arguments; the low 24 bits over 2^24 give [0, 1).
float Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return float(h & 0xFFFFFFu) / 16777216.0f;
}

float PNoise(float x, float y, int periodX, int periodY, int cell, int seed) {
  // Whole cells across each period (stretched to fit), so the noise repeats
  // exactly every period.
  const int cx = std::max(1, int(std::lround(float(periodX) / float(cell))));
  const int cy = std::max(1, int(std::lround(float(periodY) / float(cell))));
  // Example: period 64 and cell 10 give cx = round(6.4) = 6 cells of about 10.7 pixels; x = 64
  // maps to fx = 6, which wraps to cell 0, matching x = 0.
  const float fx = x * float(cx) / float(periodX), fy = y * float(cy) / float(periodY);
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const float tx = fx - float(x0), ty = fy - float(y0);
  // The double modulo also wraps negative cell numbers, e.g. -1 with 6 cells gives 5.
  auto at = [&](int i, int j) { return Hash(((i % cx) + cx) % cx, ((j % cy) + cy) % cy, seed); };
  // Smoothstep weights flatten the slope at each lattice point.
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

// operator[] replaces an earlier routine of the same name.
RoutineRegistration::RoutineRegistration(const char* name, void (*sprite)(Canvas&, int, int)) {
  SpriteRoutines()[name] = sprite;
}
RoutineRegistration::RoutineRegistration(const char* name, void (*background)(Canvas&)) {
  BackgroundRoutines()[name] = background;
}

// On an unknown name returns false and leaves out untouched.
bool FindSpriteRoutine(const std::string& name, SpriteRoutine* out) {
  const auto it = SpriteRoutines().find(name);
  if (it == SpriteRoutines().end()) return false;
  *out = it->second;
  return true;
}

bool FindBackgroundRoutine(const std::string& name, BackgroundRoutine* out) {
  const auto it = BackgroundRoutines().find(name);
  if (it == BackgroundRoutines().end()) return false;
  *out = it->second;
  return true;
}

}  // namespace art
