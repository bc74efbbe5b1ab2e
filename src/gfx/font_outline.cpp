// Fonts from outline files (font_add): the glyph table is read from the face
// at once, but a glyph is rasterised only when first drawn or measured, into
// a cell of the font's atlas texture. Cells are reused oldest first; reusing
// one that the pending batch still samples flushes the batch first.
#include "gfx/font.h"

#include "core/console.h"
#include "files/loadsave.h"
#include "gfx/batcher.h"
#include "gfx/texture_native.h"
#include "gfx/texture_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <vector>

// Per-font FreeType state: the file bytes, the open face and an atlas of equal cells that glyphs
// are rasterised into on demand. glyphCells maps a glyph's index (its pointer minus glyphBase) to
// its cell, and each cell points back at its glyph, so eviction updates both sides.
struct OutlineFont {
  // FT_New_Memory_Face reads from this buffer without copying it, so the buffer must live as long
  // as the face.
  std::vector<uint8_t> file;  // the face reads from it while it is open
  FT_Face face = nullptr;
  bool antialias = false;
  FT_Pos ascender = 0;
  FontGlyph* glyphBase = nullptr;
  std::vector<int32_t> glyphCells;  // per glyph: its cell, -1 none

  struct Cell {
    int32_t x, y;
    FontGlyph* glyph;
    // The batch frame when the glyph was last touched; a match on reuse means queued draws still
    // sample this cell.
    uint64_t lastFrame;
  };
  int32_t textureId = -1;
  NativeTexture* texture = nullptr;
  int32_t cellWidth = 0, cellHeight = 0;
  std::vector<Cell> cells;
  size_t next = 0;  // the cell to take next, counting down from the last
};

namespace {

FT_Library s_Library = nullptr;
bool s_LibraryFailed = false;

// A glyph with both x and y equal to this has not been rasterised. U16Of stops at 65534, so a
// measured value never equals it.
constexpr uint16_t kNotInAtlas = 65535;
// Larger atlases would cost hundreds of megabytes each.
constexpr int32_t kMinAtlasSide = 8, kMaxAtlasSide = 4096;

// 26.6 fixed point rounded up to whole pixels.
int64_t Ceil26(FT_Pos v) { return (int64_t(v) + 63) >> 6; }
// Ceil26 rounds up, e.g. 640 gives 10 and 650 gives 11; these helpers then clamp the result into
// the glyph's 16-bit fields.
uint16_t U16Of(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65534)); }
int16_t I16Of(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// FreeType starts on first use. A failure is remembered, so it is reported once and not retried
// until Font_ShutdownOutlines clears the flag.
bool Library() {
  if (s_Library) return true;
  if (s_LibraryFailed) return false;
  const FT_Error e = FT_Init_FreeType(&s_Library);
  if (e) {
    err_csol->Output("Error while initialising FreeType %d\n", int(e));
    s_Library = nullptr;
    s_LibraryFailed = true;
    return false;
  }
  return true;
}

// Looks in the save area first, then the program bundle. The block is copied, then freed, and a
// negative size gives an empty buffer.
bool ReadFontFile(const char* name, std::vector<uint8_t>* out) {
  int32_t size = 0;
  char* block = nullptr;
  if (LoadSave_SaveFileExists(name)) block = LoadSave_ReadSaveFile(name, &size);
  if (!block && LoadSave_BundleFileExists(name)) block = LoadSave_ReadBundleFile(name, &size);
  if (!block) return false;
  out->assign(reinterpret_cast<uint8_t*>(block), reinterpret_cast<uint8_t*>(block) + std::max(size, 0));
  LoadSave_FreeBlock(block);
  return true;
}

// Every cell has the face's maximum advance and line height, clamped to the side. If the texture
// or its pixels cannot be made, no cells are created, and Font_TouchOutlineGlyph then ignores
// every glyph of the font.
void InitAtlas(OutlineFont* o, CFontMV* font) {
  const int32_t side = std::clamp(g_FontAtlasSize, kMinAtlasSide, kMaxAtlasSide);
  const FT_Size_Metrics& m = o->face->size->metrics;
  o->cellWidth = int32_t(std::clamp<int64_t>(Ceil26(m.max_advance), 1, side));
  o->cellHeight = int32_t(std::clamp<int64_t>(Ceil26(m.height), 1, side));
  const int32_t id = Texture_Create(side, side, false, false, 0);
  NativeTexture* t = Texture_Get(id);
  if (!t || !t->pixels) {
    Texture_Free(id);
    return;
  }
  std::fill(t->pixels, t->pixels + size_t(t->width) * size_t(t->height), 0x00FFFFFFu);
  NativeTexture_UploadRect(t, 0, 0, t->width, t->height);
  o->textureId = id;
  o->texture = t;
  font->textureId = id;
  const int32_t cw = o->cellWidth, ch = o->cellHeight;
  // There is a 2-pixel border and a 2-pixel gap between cells. For example, side 1024 with 20 x 24
  // cells gives 1020/22 = 46 columns and 1020/26 = 39 rows, so 1794 cells.
  const int32_t columns = (side - 4) / (cw + 2), rows = (side - 4) / (ch + 2);
  if (columns <= 0 || rows <= 0) return;
  int32_t x = 2, y = 2;
  for (int32_t i = 0; i < columns * rows; ++i) {
    if (x > side - cw) {
      x = 2;
      y += ch + 2;
    }
    o->cells.push_back({x, y, nullptr, 0});
    x += cw + 2;
  }
  // `next` starts at the last cell and AddGlyph walks it down with wrap-around, so cells are
  // reused in turn and the longest-held one goes first.
  o->next = o->cells.size() - 1;
}

// Rasterises the glyph into the next cell and answers the cell.
size_t AddGlyph(OutlineFont* o, FontGlyph* g) {
  const size_t ci = o->next;
  o->next = ci == 0 ? o->cells.size() - 1 : ci - 1;
  OutlineFont::Cell& c = o->cells[ci];
  if (c.glyph) {
    // If this frame's pending batch may still draw the evicted glyph from this cell, it is flushed
    // before the cell is overwritten. The old glyph is then marked out of the atlas, so its next
    // touch rasterises it again.
    if (c.lastFrame == g_Batch.frame) GraphicsFlush();
    c.glyph->x = c.glyph->y = kNotInAtlas;
    o->glyphCells[size_t(c.glyph - o->glyphBase)] = -1;
  }
  c.glyph = g;
  g->x = uint16_t(c.x);
  g->y = uint16_t(c.y);
  NativeTexture* t = o->texture;
  const int32_t right = std::min(c.x + o->cellWidth, t->width), bottom = std::min(c.y + o->cellHeight, t->height);
  // The cell is cleared to transparent white so pixels of the previous glyph do not show around
  // the new one.
  for (int32_t y = c.y; y < bottom; ++y)
    std::fill(t->pixels + size_t(y) * size_t(t->width) + size_t(c.x), t->pixels + size_t(y) * size_t(t->width) + size_t(right),
              0x00FFFFFFu);
  const FT_UInt index = FT_Get_Char_Index(o->face, g->character);
  if (!FT_Load_Glyph(o->face, index, FT_LOAD_DEFAULT) &&
      !FT_Render_Glyph(o->face->glyph, o->antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) {
    const FT_Bitmap& b = o->face->glyph->bitmap;
    // The cell's top is the line's top, so rows start at the ascender minus the bearing. For
    // example, ascender 768 and bearing 576 in 26.6 give 192, which is 3 rows down.
    const int64_t top = c.y + Ceil26(o->ascender - o->face->glyph->metrics.horiBearingY);
    for (uint32_t row = 0; row < b.rows; ++row) {
      const int64_t ty = top + row;
      // Bitmap rows and columns that fall outside the cell are skipped.
      if (ty < c.y || ty >= bottom) continue;
      const unsigned char* src = b.buffer + int64_t(row) * b.pitch;
      for (uint32_t col = 0; col < b.width; ++col) {
        const int64_t tx = int64_t(c.x) + col;
        if (tx >= right) break;
        uint32_t alpha;
        switch (b.pixel_mode) {
          // Mono bitmaps pack 8 pixels per byte, leftmost in the high bit; gray and LCD bytes are
          // used as the coverage directly.
          case FT_PIXEL_MODE_MONO: alpha = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0; break;
          case FT_PIXEL_MODE_GRAY:
          case FT_PIXEL_MODE_LCD:
          case FT_PIXEL_MODE_LCD_V: alpha = src[col]; break;
          case FT_PIXEL_MODE_GRAY2: alpha = ((src[col >> 2] >> (6 - 2 * (col & 3))) & 3) * 63; break;
          case FT_PIXEL_MODE_GRAY4: alpha = ((src[col >> 1] >> (4 - 4 * (col & 1))) & 15) * 7; break;
          default: alpha = 0; break;
        }
        // The colour is white and the coverage goes in alpha, so the draw colour tints it.
        t->pixels[size_t(ty) * size_t(t->width) + size_t(tx)] = 0x00FFFFFFu | alpha << 24;
      }
    }
  }
  // Only the cell's rectangle is uploaded, and this happens even when loading or rendering failed,
  // leaving the cell cleared.
  NativeTexture_UploadRect(t, c.x, c.y, right - c.x, bottom - c.y);
  return ci;
}

}  // namespace

void Font_LoadOutline(CFontMV* font, const char* file) {
  std::vector<uint8_t> data;
  if (!ReadFontFile(file, &data)) {
    err_csol->Output("FreeType :: unable to find font file %s\n", file);
    return;
  }
  if (!Library()) return;
  OutlineFont* o = new OutlineFont;
  // The outline is attached before the face is opened, so after any later failure Clear still
  // frees it and the font is left without glyphs.
  font->outline = o;
  o->file = std::move(data);
  o->antialias = font->antialias != 0;
  FT_Error e = FT_New_Memory_Face(s_Library, o->file.data(), FT_Long(o->file.size()), 0, &o->face);
  if (e) {
    o->face = nullptr;
    err_csol->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(e), int(e), file);
    return;
  }
  // The point size is in 26.6 at 96 dpi, so size 12 gives a 16-pixel em.
  const FT_F26Dot6 size = FT_F26Dot6(std::clamp<int64_t>(int64_t(font->size) * 64, 0, INT32_MAX));
  if ((e = FT_Set_Char_Size(o->face, 0, size, 96, 96))) {
    err_csol->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(e), int(e));
    return;
  }
  if ((e = FT_Select_Charmap(o->face, FT_ENCODING_UNICODE))) {
    err_csol->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", unsigned(e),
                     int(e));
    return;
  }
  o->ascender = o->face->size->metrics.ascender;
  // The space first: it is only ever advanced over, never rasterised.
  std::vector<FontGlyph> glyphs;
  FontGlyph space{};
  space.character = ' ';
  // The space keeps x and y at 0 rather than the marker, so Font_TouchOutlineGlyph never
  // rasterises it.
  if (!FT_Load_Glyph(o->face, FT_Get_Char_Index(o->face, ' '), FT_LOAD_DEFAULT))
    space.shift = I16Of(Ceil26(o->face->glyph->advance.x));
  glyphs.push_back(space);
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(o->face, &index); index != 0; c = FT_Get_Next_Char(o->face, c, &index)) {
    // Characters above 0xFFFF are skipped because a glyph holds 16 bits; the space is already
    // added, and glyphs that fail to load are left out.
    if (c > 0xFFFF || c == ' ' || FT_Load_Glyph(o->face, index, FT_LOAD_DEFAULT)) continue;
    const FT_Glyph_Metrics& m = o->face->glyph->metrics;
    FontGlyph g{};
    g.character = uint16_t(c);
    g.x = g.y = kNotInAtlas;
    g.width = U16Of(Ceil26(m.width));
    // Height runs from the top of the line to the bottom of the ink: ascender plus ink height
    // minus bearing.
    g.height = U16Of(Ceil26(o->ascender + m.height - m.horiBearingY));
    g.shift = I16Of(Ceil26(m.horiAdvance));
    g.offset = I16Of(Ceil26(m.horiBearingX));
    glyphs.push_back(g);
  }
  // Find needs ascending order; the sort moves the space, pushed first, into its place.
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
  font->glyphCount = int32_t(glyphs.size());
  font->ownGlyphs = new FontGlyph[glyphs.size()];
  font->glyphs = new FontGlyph*[glyphs.size()];
  for (size_t i = 0; i < glyphs.size(); ++i) {
    font->ownGlyphs[i] = glyphs[i];
    font->glyphs[i] = &font->ownGlyphs[i];
  }
  // glyphBase turns a glyph pointer into its index; Font_TouchOutlineGlyph rejects pointers
  // outside these records.
  o->glyphBase = font->ownGlyphs;
  o->glyphCells.assign(glyphs.size(), -1);
  font->lineHeight = int32_t(std::clamp<int64_t>(Ceil26(o->face->size->metrics.height), 0, INT32_MAX));
  // The atlas is made last; if it fails, the glyphs still measure but are never rasterised.
  InitAtlas(o, font);
}

void Font_TouchOutlineGlyph(OutlineFont* o, FontGlyph* g) {
  if (o->cells.empty() || g < o->glyphBase || size_t(g - o->glyphBase) >= o->glyphCells.size()) return;
  const size_t i = size_t(g - o->glyphBase);
  // A glyph is rasterised only when both coordinates carry the marker, and the cell that AddGlyph
  // returns is recorded.
  if (g->x == kNotInAtlas && g->y == kNotInAtlas) o->glyphCells[i] = int32_t(AddGlyph(o, g));
  // Marking the cell with this frame makes a reuse of it within the same frame flush the batch
  // first.
  if (o->glyphCells[i] >= 0) o->cells[size_t(o->glyphCells[i])].lastFrame = g_Batch.frame;
}

// The face is finished before `delete` frees the file bytes it reads.
void Font_FreeOutline(OutlineFont* o) {
  if (!o) return;
  if (o->face) FT_Done_Face(o->face);
  // The device may have freed every texture (and given the id to another)
  // before the font goes.
  if (o->texture && Texture_Get(o->textureId) == o->texture) Texture_Free(o->textureId);
  delete o;
}

// Clearing the failure flag lets the next Font_Add try to start FreeType again. Font_Free deletes
// the fonts, and with them their faces, before calling this.
void Font_ShutdownOutlines() {
  if (s_Library) FT_Done_FreeType(s_Library);
  s_Library = nullptr;
  s_LibraryFailed = false;
}
