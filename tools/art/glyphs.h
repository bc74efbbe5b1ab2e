// Glyphs rasterised with FreeType from the font files of the fonts folder
// (the DejaVu faces of Debian's fonts-dejavu-core): the game's three fonts,
// the message font's sprite and the text some pictures carry.
#pragma once

#include "art/canvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace art {

void SetFontsFolder(const std::string& dir);

struct Glyph {
  int32_t code = 0;
  int32_t width = 0, height = 0;  // the bitmap
  int32_t left = 0, top = 0;      // bearing: right of the pen, above the baseline
  int32_t advance = 0;
  std::vector<uint8_t> coverage;  // width x height, 0..255
};

struct GlyphSet {
  int32_t ascender = 0, descender = 0;  // pixels above and below the baseline
  std::vector<Glyph> glyphs;
};

// mono: hinted one-bit glyphs (crisp pixels), else anti-aliased. Throws when
// the face cannot be read.
GlyphSet RasteriseGlyphs(const std::string& face, int pixelSize, int32_t first, int32_t last, bool mono);

// Text on a canvas with the top of its line at y; align -1 left, 0 centre
// around x, 1 right. Returns the width drawn.
int DrawText(Canvas& c, const std::string& text, int x, int y, const std::string& face, int pixelSize, Pixel colour,
             int align = -1, bool mono = true);

}  // namespace art
