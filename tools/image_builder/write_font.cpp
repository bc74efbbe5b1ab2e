#include "image_builder/image_writer.h"

#include <algorithm>

// A record: name, face, size, bold, italic, the range word (first character,
// charset, antialias + 1), last character, the sheet's page entry, the
// scales, then the glyph offsets and the glyphs in ascending character
// order. The chunk ends with the 256-character map of font_add_sprite.
void Write_FONT(const content::Game& game, ImageWriter& out) {
  if (game.fonts.empty()) return;
  out.U32(uint32_t(game.fonts.size()));
  const size_t table = out.OffsetTable(game.fonts.size());
  for (size_t i = 0; i < game.fonts.size(); ++i) {
    const content::Font& f = game.fonts[i];
    if (!f.present) continue;
    out.PointHere(table, i);
    out.String(f.name);
    out.String(f.face);
    out.I32(f.size);
    out.U32(f.bold ? 1 : 0);
    out.U32(f.italic ? 1 : 0);
    out.U32((uint32_t(f.first) & 0xFFFF) | (uint32_t(f.charset) & 0xFF) << 16 |
            (uint32_t(f.antialias + 1) & 0xFF) << 24);
    out.I32(f.last);
    out.PageEntryRef(f.pageEntry);
    out.F32(f.xscale);
    out.F32(f.yscale);
    std::vector<content::FontGlyph> glyphs = f.glyphs;
    std::sort(glyphs.begin(), glyphs.end(),
              [](const content::FontGlyph& a, const content::FontGlyph& b) { return a.character < b.character; });
    out.U32(uint32_t(glyphs.size()));
    const size_t offsets = out.OffsetTable(glyphs.size());
    for (size_t g = 0; g < glyphs.size(); ++g) {
      out.PointHere(offsets, g);
      out.U16(glyphs[g].character);
      out.U16(glyphs[g].x);
      out.U16(glyphs[g].y);
      out.U16(glyphs[g].width);
      out.U16(glyphs[g].height);
      out.I16(glyphs[g].shift);
      out.I16(glyphs[g].offset);
      out.U16(0);
    }
  }
  // Characters 0-127 map to themselves, the rest to "?".
  for (uint32_t c = 0; c < 256; ++c) out.U16(uint16_t(c < 128 ? c : '?'));
}
