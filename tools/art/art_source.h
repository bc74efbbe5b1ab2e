// The art's readable sources: the shared palette, the tables that give every
// sprite, background and font its geometry and its source, and sprites drawn
// as rows of palette keys. Every fault names its file and line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace art {

// 0xAARRGGBB, like the texture packer's images.
using Pixel = uint32_t;

struct PaletteEntry {
  char key = 0;       // the character pixel rows use
  std::string name;   // the name drawing programs use
  Pixel colour = 0;   // opaque
};

struct Palette {
  std::vector<PaletteEntry> entries;
  std::map<char, size_t> byKey;
  std::map<std::string, size_t> byName;
  // False when the key or name is unknown.
  bool Find(char key, Pixel* out) const;
  bool Find(const std::string& name, Pixel* out) const;
};

// palette lines: <key> <RRGGBB> <name>; '.' stands for a clear pixel and
// may not be a key.
bool ReadPalette(const std::string& text, const std::string& file, Palette* out, std::string* fault);

enum class BBox { kAutomatic, kFull, kManual };

struct SpriteSpec {
  int32_t index = 0;
  std::string name;
  int32_t width = 0, height = 0, frames = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  BBox bbox = BBox::kAutomatic;
  int32_t box[4] = {0, 0, 0, 0};  // manual: left, top, right, bottom
  bool precise = false;           // "precise": per-pixel; "box": the rectangle
  std::string source;             // "draw:<routine>" or "px:<file>" or "glyphs:<face> <px>"
  int line = 0;
};

struct BackgroundSpec {
  int32_t index = 0;
  std::string name;
  int32_t width = 0, height = 0;
  std::string source;  // "draw:<routine>"
  int line = 0;
};

struct FontSpec {
  int32_t index = 0;
  std::string name;
  std::string face;      // a font file of the fonts folder
  int32_t pixelSize = 0;
  int32_t first = 32, last = 127;
  bool bold = false;
  int line = 0;
};

struct Tables {
  std::vector<SpriteSpec> sprites;
  std::vector<BackgroundSpec> backgrounds;
  std::vector<FontSpec> fonts;
};

// The table of the art: lines
//   sprite <index> <name> <w>x<h> <frames> <ox>,<oy> auto|full|<l>,<t>,<r>,<b> box|precise <source>
//   background <index> <name> <w>x<h> <source>
//   font <index> <name> <face file> <pixel size> <first> <last> [bold]
// '#' starts a comment. Indices of a kind run from 0 without a gap.
bool ReadTables(const std::string& text, const std::string& file, Tables* out, std::string* fault);

// A picture of one frame size, frames in order; pixel rows of palette keys.
struct PixelFrames {
  int32_t width = 0, height = 0;
  std::vector<std::vector<Pixel>> frames;
};

// Pixel rows: "frame" starts a frame; every row of every frame has the same
// length and every frame the same number of rows. '.' is clear; any other
// character must be a palette key. Blank lines and '#' lines are skipped.
bool ReadPixelRows(const std::string& text, const std::string& file, const Palette& palette, PixelFrames* out,
                   std::string* fault);

}  // namespace art
