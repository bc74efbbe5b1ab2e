// A small RGBA canvas and the drawing routines every piece of the game's art
// is made with: shapes, palette ramps shaded by one light from the upper
// left with ordered dithering, outlines, and periodic noise for textures
// that tile without a seam. Colours come from the shared palette by name.
#pragma once

#include "art/art_source.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

// The palette the drawing programs use; set once before drawing.
void SetPalette(const Palette* palette);
// A palette colour by name; an unknown name stops the build (throws).
Pixel C(const char* name);
// The colour with another alpha (0..255).
Pixel WithAlpha(Pixel c, int alpha);
// Colours between two palette colours are not made: ramps pick palette
// entries, dark to light.
struct Ramp {
  std::vector<Pixel> c;
};
Ramp R(std::initializer_list<const char*> names);

struct Canvas {
  int w = 0, h = 0;
  std::vector<Pixel> px;
  Canvas() = default;
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), 0) {}

  bool In(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  Pixel Get(int x, int y) const { return In(x, y) ? px[size_t(y) * size_t(w) + size_t(x)] : 0; }
  bool Opaque(int x, int y) const { return (Get(x, y) >> 24) != 0; }
  void Set(int x, int y, Pixel c) {
    if (In(x, y)) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  // Over the pixel with the colour's own alpha.
  void Over(int x, int y, Pixel c);
  void Fill(Pixel c);
  void Rect(int x, int y, int width, int height, Pixel c);
  void RectOver(int x, int y, int width, int height, Pixel c);
  void Frame(int x, int y, int width, int height, Pixel c);
  void Ellipse(float cx, float cy, float rx, float ry, Pixel c);
  void EllipseOver(float cx, float cy, float rx, float ry, Pixel c);
  void Line(int x0, int y0, int x1, int y1, Pixel c);
  void ThickLine(float x0, float y0, float x1, float y1, float width, Pixel c);
  void Poly(const std::vector<std::pair<float, float>>& points, Pixel c);
  // Clear pixels next to opaque ones (four neighbours) take the colour.
  void Outline(Pixel c);
  // Opaque pixels whose colour is not the outline's and that touch a clear
  // pixel on the light side get the light colour, on the far side the dark.
  void Rim(Pixel light, Pixel dark, Pixel skip);
  void FlipX();
  void Blit(const Canvas& from, int dx, int dy, bool flipX = false);
  // Every opaque pixel takes the colour (keeping its alpha).
  void Silhouette(Pixel c);
  // Pixels of one colour take another.
  void Recolour(Pixel from, Pixel to);
};

// 4x4 ordered dither threshold in [0, 1).
float Bayer(int x, int y);
// Shaded shapes: normal from the shape, light from the upper left and the
// viewer, the ramp's entries chosen with ordered dithering.
void ShadedEllipse(Canvas& c, float cx, float cy, float rx, float ry, const Ramp& ramp, float bias = 0);
void ShadedRect(Canvas& c, int x, int y, int width, int height, const Ramp& ramp);
// Hash noise in [0, 1): the same for the same arguments on every machine.
float Hash(int x, int y, int seed);
// Smooth value noise that repeats every periodX and periodY pixels.
float PNoise(float x, float y, int periodX, int periodY, int cell, int seed);
// A ramp colour for a level in [0, 1], dithered at (x, y).
Pixel RampAt(const Ramp& ramp, float level, int x, int y);

// Drawing programs, found by the name the art table gives after "draw:".
using SpriteRoutine = std::function<void(Canvas& canvas, int frame, int frames)>;
using BackgroundRoutine = std::function<void(Canvas& canvas)>;
struct RoutineRegistration {
  RoutineRegistration(const char* name, void (*sprite)(Canvas&, int, int));
  RoutineRegistration(const char* name, void (*background)(Canvas&));
};
bool FindSpriteRoutine(const std::string& name, SpriteRoutine* out);
bool FindBackgroundRoutine(const std::string& name, BackgroundRoutine* out);

}  // namespace art

#define ART_SPRITE(id)                                                          \
  static void ArtSprite_##id(art::Canvas& c, int f, int n);                     \
  static const art::RoutineRegistration kArtSprite_##id(#id, &ArtSprite_##id); \
  static void ArtSprite_##id(art::Canvas& c, [[maybe_unused]] int f, [[maybe_unused]] int n)

#define ART_BACKGROUND(id)                                                          \
  static void ArtBackground_##id(art::Canvas& c);                                   \
  static const art::RoutineRegistration kArtBackground_##id(#id, &ArtBackground_##id); \
  static void ArtBackground_##id(art::Canvas& c)
