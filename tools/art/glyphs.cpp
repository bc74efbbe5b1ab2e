/*
 * Turns a range of character codes from a font file into per-glyph coverage bitmaps with FreeType,
 * and paints text onto a canvas from those bitmaps. Results are cached by face, size, range and
 * mode in a map guarded by a mutex. The cache key leaves out the folder, so SetFontsFolder only
 * affects faces not yet cached. DrawText rasterises codes 32 to 126 and blends each glyph's
 * coverage as alpha.
 */
#include "art/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <stdexcept>

namespace art {
namespace {

std::string g_fontsFolder = "/usr/share/fonts/truetype/dejavu";

// Rasterising the same face and size again gives the same glyphs; keep them.
std::mutex g_cacheLock;
std::map<std::string, GlyphSet> g_cache;

}  // namespace

void SetFontsFolder(const std::string& dir) { g_fontsFolder = dir; }

GlyphSet RasteriseGlyphs(const std::string& face, int pixelSize, int32_t first, int32_t last, bool mono) {
  // For example, "DejaVuSans.ttf/11/32/126m".
  const std::string key = face + "/" + std::to_string(pixelSize) + "/" + std::to_string(first) + "/" +
                          std::to_string(last) + (mono ? "m" : "a");
  {
    // The lock covers only the lookup. Rasterising runs unlocked, and two threads missing the same
    // key each build the same set.
    std::lock_guard<std::mutex> lock(g_cacheLock);
    const auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second;
  }
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType does not start");
  FT_Face f = nullptr;
  const std::string path = g_fontsFolder + "/" + face;
  if (FT_New_Face(lib, path.c_str(), 0, &f)) {
    FT_Done_FreeType(lib);
    throw std::runtime_error("cannot read the font " + path);
  }
  FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixelSize));
  GlyphSet set;
  // FreeType metrics are 26.6 fixed point, and +63 >> 6 rounds up: 650 (10.16 px) becomes 11.
  set.ascender = int32_t((f->size->metrics.ascender + 63) >> 6);
  // FreeType gives the descender as a negative value, so it is negated to count pixels below the
  // baseline.
  set.descender = int32_t((-f->size->metrics.descender + 63) >> 6);
  for (int32_t code = first; code <= last; ++code) {
    const FT_UInt index = FT_Get_Char_Index(f, FT_ULong(code));
    // Codes the face lacks are skipped, except 32; failed loads are skipped too, so a set can hold
    // fewer glyphs than its range.
    if (index == 0 && code != 32) continue;
    if (FT_Load_Glyph(f, index, mono ? (FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) : FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = f->glyph;
    Glyph out;
    out.code = code;
    out.width = int32_t(g->bitmap.width);
    out.height = int32_t(g->bitmap.rows);
    out.left = g->bitmap_left;
    out.top = g->bitmap_top;
    // The advance is rounded to the nearest pixel: 470 (7.34 px) becomes 7.
    out.advance = int32_t((g->advance.x + 32) >> 6);
    out.coverage.resize(size_t(out.width) * size_t(out.height));
    for (int32_t y = 0; y < out.height; ++y)
      for (int32_t x = 0; x < out.width; ++x) {
        const uint8_t* row = g->bitmap.buffer + y * g->bitmap.pitch;
        uint8_t v = 0;
        // One-bit rows pack eight pixels per byte, first pixel in the top bit: x 10 reads byte 1
        // with mask 0x20. Both modes end up as 0 to 255.
        if (g->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else v = row[x];
        out.coverage[size_t(y) * size_t(out.width) + size_t(x)] = v;
      }
    set.glyphs.push_back(std::move(out));
  }
  FT_Done_Face(f);
  FT_Done_FreeType(lib);
  std::lock_guard<std::mutex> lock(g_cacheLock);
  g_cache[key] = set;
  return set;
}

int DrawText(Canvas& c, const std::string& text, int x, int y, const std::string& face, int pixelSize, Pixel colour,
             int align, bool mono) {
  // Only codes 32 to 126 are rasterised, so bytes outside that range are left out of both the
  // width and the drawing.
  const GlyphSet set = RasteriseGlyphs(face, pixelSize, 32, 126, mono);
  std::map<int32_t, const Glyph*> byCode;
  for (const Glyph& g : set.glyphs) byCode[g.code] = &g;
  int width = 0;
  for (char ch : text) {
    // The uint8_t cast maps bytes above 127 to 128 to 255 instead of negative codes.
    const auto it = byCode.find(int32_t(uint8_t(ch)));
    if (it != byCode.end()) width += it->second->advance;
  }
  // Centring 40 pixels of text at x 100 starts the pen at 80.
  int pen = align < 0 ? x : align == 0 ? x - width / 2 : x - width;
  for (char ch : text) {
    const auto it = byCode.find(int32_t(uint8_t(ch)));
    if (it == byCode.end()) continue;
    const Glyph& g = *it->second;
    for (int j = 0; j < g.height; ++j)
      for (int i = 0; i < g.width; ++i) {
        const uint8_t v = g.coverage[size_t(j) * size_t(g.width) + size_t(i)];
        // Adding the ascender puts the baseline below y, so y is the top of the line. Coverage 128
        // with an opaque colour gives alpha 128.
        if (v) c.Over(pen + g.left + i, y + set.ascender - g.top + j, WithAlpha(colour, int(v) * int(colour >> 24) / 255));
      }
    pen += g.advance;
  }
  return width;
}

}  // namespace art
