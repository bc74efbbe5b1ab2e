// Turns the art sources into frames, pictures and glyph sheets, and those
// into PNG files and the content text the image builder reads.
#pragma once

#include "art/art_source.h"
#include "art/canvas.h"
#include "art/glyphs.h"

#include <string>
#include <vector>

namespace art {

struct BuiltSprite {
  const SpriteSpec* spec = nullptr;
  std::vector<Canvas> frames;
};
struct BuiltBackground {
  const BackgroundSpec* spec = nullptr;
  Canvas picture;
};
struct BuiltFont {
  const FontSpec* spec = nullptr;
  Canvas sheet;
  struct Place {
    int32_t code, x, y, w, h, shift, offset;
  };
  std::vector<Place> glyphs;
};

// Draws one sprite's frames (from its routine or its pixel rows, read from
// the sources folder). False with "file:line: message".
bool BuildSprite(const SpriteSpec& spec, const std::string& sourceDir, const std::string& tableFile,
                 const Palette& palette, BuiltSprite* out, std::string* fault);
// One frame of a sprite drawn by its routine (frames may be drawn apart and
// in any order: a routine depends only on its frame number).
bool BuildSpriteFrame(const SpriteSpec& spec, int frame, const std::string& tableFile, Canvas* out,
                      std::string* fault);
bool BuildBackground(const BackgroundSpec& spec, const std::string& tableFile, BuiltBackground* out,
                     std::string* fault);
bool BuildFont(const FontSpec& spec, const std::string& tableFile, BuiltFont* out, std::string* fault);

// Sheets that show the whole art at once: every sprite's frames with its box
// and origin, every background, every font's glyphs.
std::vector<std::pair<std::string, Canvas>> ContactSheets(const std::vector<BuiltSprite>& sprites,
                                                          const std::vector<BuiltBackground>& backgrounds,
                                                          const std::vector<BuiltFont>& fonts);

}  // namespace art
