/*
 * Turns table entries for sprites, backgrounds and fonts into pixel canvases, and lays the built
 * assets out on preview contact sheets. Each Build function stores a pointer to its spec in the
 * result, so the spec table must outlive it. On failure it returns false with a message that
 * starts with the table file, line and entry name. Sprite frames come either from a "px:"
 * pixel-row file coloured through a palette or from a drawing routine called once per frame, while
 * fonts are rasterised and packed into one glyph sheet. ContactSheets only reads the built results
 * and returns named canvases.
 */
#include "art/art_build.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace art {
namespace {

// Reads the whole file as bytes into out; returns false only when the file cannot be opened,
// leaving out untouched.
bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Builds the prefix every error message starts with, e.g. Where("t.txt", 12) gives "t.txt:12: ".
std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

}  // namespace

bool BuildSprite(const SpriteSpec& spec, const std::string& sourceDir, const std::string& tableFile,
                 const Palette& palette, BuiltSprite* out, std::string* fault) {
  out->spec = &spec;
  // Frames are cleared so a reused BuiltSprite keeps no stale frames.
  out->frames.clear();
  const std::string where = Where(tableFile, spec.line) + spec.name + ": ";
  // rfind at position 0 only tests the prefix; a "px:" source names a file relative to sourceDir,
  // and any other source goes to a drawing routine.
  if (spec.source.rfind("px:", 0) == 0) {
    const std::string file = spec.source.substr(3);
    std::string text;
    if (!ReadText(sourceDir + "/" + file, &text)) {
      *fault = where + "cannot read " + sourceDir + "/" + file;
      return false;
    }
    PixelFrames rows;
    if (!ReadPixelRows(text, sourceDir + "/" + file, palette, &rows, fault)) return false;
    // The file must match the table exactly in width, height and frame count; a mismatch fails and
    // reports both sets of numbers, with no cropping or padding.
    if (rows.width != spec.width || rows.height != spec.height || int32_t(rows.frames.size()) != spec.frames) {
      *fault = where + file + " holds " + std::to_string(rows.frames.size()) + " frames of " +
               std::to_string(rows.width) + "x" + std::to_string(rows.height) + ", the table asks for " +
               std::to_string(spec.frames) + " of " + std::to_string(spec.width) + "x" + std::to_string(spec.height);
      return false;
    }
    for (auto& f : rows.frames) {
      Canvas c(spec.width, spec.height);
      c.px = std::move(f);
      out->frames.push_back(std::move(c));
    }
    return true;
  }
  // Frames are sized first so each routine writes in place; after the first failure the later
  // frames stay default canvases.
  out->frames.resize(size_t(spec.frames));
  for (int i = 0; i < spec.frames; ++i)
    if (!BuildSpriteFrame(spec, i, tableFile, &out->frames[size_t(i)], fault)) return false;
  return true;
}

bool BuildSpriteFrame(const SpriteSpec& spec, int frame, const std::string& tableFile, Canvas* out,
                      std::string* fault) {
  const std::string where = Where(tableFile, spec.line) + spec.name + ": ";
  SpriteRoutine routine;
  // The name is taken before the prefix check so the fault can quote it; the source needs both the
  // "draw:" prefix and a registered routine.
  const std::string name = spec.source.substr(5);
  if (spec.source.rfind("draw:", 0) != 0 || !FindSpriteRoutine(name, &routine)) {
    *fault = where + "no drawing routine named " + name;
    return false;
  }
  try {
    Canvas c(spec.width, spec.height);
    // The routine gets the frame index and the frame count so it can animate; anything it throws
    // becomes the fault text.
    routine(c, frame, spec.frames);
    // A frame that ends up at another size is refused, so every frame keeps the table's size.
    if (c.w != spec.width || c.h != spec.height) {
      *fault = where + "frame " + std::to_string(frame) + " changed its size";
      return false;
    }
    *out = std::move(c);
  } catch (const std::exception& e) {
    *fault = where + e.what();
    return false;
  }
  return true;
}

bool BuildBackground(const BackgroundSpec& spec, const std::string& tableFile, BuiltBackground* out,
                     std::string* fault) {
  out->spec = &spec;
  const std::string where = Where(tableFile, spec.line) + spec.name + ": ";
  BackgroundRoutine routine;
  const std::string name = spec.source.substr(5);
  // Unlike sprites, the "draw:" prefix is not checked here; the first five characters are simply
  // dropped.
  if (!FindBackgroundRoutine(name, &routine)) {
    *fault = where + "no drawing routine named " + name;
    return false;
  }
  try {
    // The picture is drawn in place, so after a failure out->picture holds whatever the routine
    // left.
    out->picture = Canvas(spec.width, spec.height);
    routine(out->picture);
  } catch (const std::exception& e) {
    *fault = where + e.what();
    return false;
  }
  if (out->picture.w != spec.width || out->picture.h != spec.height) {
    *fault = where + "the picture changed its size";
    return false;
  }
  return true;
}

bool BuildFont(const FontSpec& spec, const std::string& tableFile, BuiltFont* out, std::string* fault) {
  out->spec = &spec;
  GlyphSet set;
  try {
    // Crisp one-bit glyphs: the view is shown at twice its size.
    set = RasteriseGlyphs(spec.face, spec.pixelSize, spec.first, spec.last, true);
  } catch (const std::exception& e) {
    *fault = Where(tableFile, spec.line) + spec.name + ": " + e.what();
    return false;
  }
  // Every cell is one line tall, which treats the descender as a positive depth below the
  // baseline.
  const int lineH = set.ascender + set.descender;
  // Glyph cells in rows of a sheet 256 pixels wide, one pixel apart.
  const int sheetW = 256;
  int x = 0, y = 0;
  std::vector<BuiltFont::Place> places;
  for (const Glyph& g : set.glyphs) {
    // A cell fits both the glyph's ink and its advance past a positive left bearing, and is at
    // least one pixel wide; width 7, advance 8 and left 1 give max(7, 7) = 7.
    const int cellW = std::max(1, std::max(g.width, g.advance - std::max(0, g.left)));
    // A cell that would cross the 256-pixel edge starts a new row, one pixel below the last line.
    if (x + cellW > sheetW) x = 0, y += lineH + 1;
    places.push_back({g.code, x, y, cellW, lineH, g.advance, std::max(0, g.left)});
    x += cellW + 1;
  }
  // The height reaches the bottom of the last row; with no glyphs the sheet is 256 pixels by one
  // line.
  out->sheet = Canvas(sheetW, y + lineH);
  const Pixel white = 0xFFFFFFFFu;
  for (size_t i = 0; i < set.glyphs.size(); ++i) {
    const Glyph& g = set.glyphs[i];
    const BuiltFont::Place& p = places[i];
    // A positive left bearing is absorbed into offset, so dx is the cell's left edge, while a
    // negative one shifts the ink left of it. dy puts the baseline ascender pixels below the cell
    // top.
    const int dx = p.x + g.left - p.offset, dy = p.y + set.ascender - g.top;
    for (int j = 0; j < g.height; ++j)
      for (int k = 0; k < g.width; ++k) {
        const uint8_t v = g.coverage[size_t(j) * size_t(g.width) + size_t(k)];
        const int px = dx + k, py = dy + j;
        // Ink outside the glyph's own cell is dropped so neighbours never overlap; coverage
        // becomes the alpha of white.
        if (v && px >= p.x && px < p.x + p.w && py >= p.y && py < p.y + p.h) out->sheet.Set(px, py, WithAlpha(white, v));
      }
  }
  out->glyphs = std::move(places);
  return true;
}

std::vector<std::pair<std::string, Canvas>> ContactSheets(const std::vector<BuiltSprite>& sprites,
                                                          const std::vector<BuiltBackground>& backgrounds,
                                                          const std::vector<BuiltFont>& fonts) {
  std::vector<std::pair<std::string, Canvas>> out;
  const Pixel paper = 0xFF2A2833u, ink = 0xFFE8E4F0u, boxColour = 0xFFFF40C0u, originColour = 0xFF40FFFFu;
  const std::string face = "DejaVuSans.ttf";
  // Sprites: one row per sprite, its frames side by side, small sprites at
  // twice their size and big ones shrunk to fit a row 128 pixels high,
  // wrapped at the sheet's width; the box in pink, the origin in cyan.
  {
    const int sheetW = 1600, rowMax = 128, labelW = 190;
    struct Item {
      const BuiltSprite* s;
      int mul, div;
    };
    std::vector<Item> items;
    std::vector<int> rowHeights;
    for (const BuiltSprite& s : sprites) {
      int mul = 1, div = 1;
      // Sprites up to 128x64 are doubled; div then grows until the scaled sprite is at most 128
      // high and 640 wide, e.g. 300x200 gets div 2 and shows as 150x100.
      if (s.spec->height <= 64 && s.spec->width <= 128) mul = 2;
      while (s.spec->height / div > rowMax || s.spec->width / div > 640) ++div;
      // Each frame gets a 4-pixel gap. In the example, fw is 154, so perLine = 1402/154 = 9;
      // twelve frames then take 2 lines and the row is max(28, 208) + 4 = 212 high.
      const int fw = s.spec->width * mul / div + 4, fh = s.spec->height * mul / div + 4;
      const int perLine = std::max(1, (sheetW - labelW - 8) / fw);
      const int lines = (s.spec->frames + perLine - 1) / perLine;
      items.push_back({&s, mul, div});
      rowHeights.push_back(std::max(28, lines * fh) + 4);
    }
    // Split into sheets of at most 4000 pixels, drawn side by side on threads.
    std::vector<std::pair<size_t, size_t>> parts;
    std::vector<int> heights;
    // Rows are added greedily while the part stays at most 4000 pixels tall, counting the 8-pixel
    // top margin. Every part takes at least one row, so a taller row gets a sheet of its own.
    for (size_t begin = 0; begin < items.size();) {
      int h = 8;
      size_t end = begin;
      while (end < items.size() && (end == begin || h + rowHeights[end] <= 4000)) h += rowHeights[end++];
      parts.push_back({begin, end});
      heights.push_back(h);
      begin = end;
    }
    std::vector<Canvas> sheets(parts.size());
    // Each thread reads the shared vectors and writes only its own sheets slot, so nothing shared
    // may change until the joins below.
    auto drawPart = [&](size_t part) {
      const size_t begin = parts[part].first, end = parts[part].second;
      Canvas sheet(sheetW, heights[part]);
      sheet.Fill(paper);
      int y = 8;
      for (size_t k = begin; k < end; ++k) {
        const Item& it = items[k];
        const SpriteSpec& sp = *it.s->spec;
        const int mul = it.mul, div = it.div;
        DrawText(sheet, std::to_string(sp.index) + " " + sp.name, 6, y, face, 11, ink);
        DrawText(sheet,
                 std::to_string(sp.width) + "x" + std::to_string(sp.height) + " o(" + std::to_string(sp.xOrigin) + "," +
                     std::to_string(sp.yOrigin) + ") " + std::to_string(sp.frames) + "f" +
                     (mul > 1 ? " x2" : div > 1 ? " 1/" + std::to_string(div) : "") + (sp.precise ? " precise" : ""),
                 6, y + 13, face, 9, 0xFFA8A0B8u);
        // These sizes match the ones used for rowHeights, so the frame layout fills exactly the
        // row height reserved above.
        const int fw = sp.width * mul / div, fh = sp.height * mul / div;
        const int perLine = std::max(1, (sheetW - labelW - 8) / (fw + 4));
        for (int f = 0; f < sp.frames; ++f) {
          const int fx = labelW + (f % perLine) * (fw + 4), fy = y + (f / perLine) * (fh + 4);
          // A checker under the frame shows its clear pixels.
          for (int j = 0; j < fh; ++j)
            for (int i = 0; i < fw; ++i) sheet.Set(fx + i, fy + j, ((i / 4 + j / 4) & 1) ? 0xFF4A4858u : 0xFF3C3A48u);
          const Canvas& fr = it.s->frames[size_t(f)];
          for (int j = 0; j < fh; ++j)
            for (int i = 0; i < fw; ++i) sheet.Over(fx + i, fy + j, fr.Get(i * div / mul, j * div / mul));
          if (sp.bbox == BBox::kManual) {
            const int l = fx + sp.box[0] * mul / div, t = fy + sp.box[1] * mul / div;
            // Right and bottom are inclusive, so each edge lands on the last sheet pixel of its
            // source pixel; with mul 2, box[2] = 9 gives 10*2 - 1 = 19.
            const int r = fx + ((sp.box[2] + 1) * mul) / div - 1, b = fy + ((sp.box[3] + 1) * mul) / div - 1;
            for (int i = l; i <= r; ++i)
              sheet.Over(i, t, WithAlpha(boxColour, 200)), sheet.Over(i, b, WithAlpha(boxColour, 200));
            for (int j = t + 1; j < b; ++j)
              sheet.Over(l, j, WithAlpha(boxColour, 200)), sheet.Over(r, j, WithAlpha(boxColour, 200));
          }
          const int ox = fx + sp.xOrigin * mul / div, oy = fy + sp.yOrigin * mul / div;
          // The origin cross is drawn last, so it sits above the frame and the box.
          for (int d = -2; d <= 2; ++d) sheet.Set(ox + d, oy, originColour), sheet.Set(ox, oy + d, originColour);
        }
        y += rowHeights[k];
      }
      sheets[part] = std::move(sheet);
    };
    std::vector<std::thread> threads;
    for (size_t part = 0; part < parts.size(); ++part) threads.emplace_back(drawPart, part);
    for (std::thread& t : threads) t.join();
    // Sheets are named in sprite order from sprites_0.png; with no sprites none are added.
    for (size_t part = 0; part < parts.size(); ++part)
      out.emplace_back("sprites_" + std::to_string(part) + ".png", std::move(sheets[part]));
  }
  // Backgrounds at half size, three to a row.
  {
    const int cellW = 300, sheetW = cellW * 3 + 16;
    std::vector<int> heights;
    int y = 8;
    std::vector<std::pair<int, int>> at;
    int rowH = 0;
    for (size_t i = 0; i < backgrounds.size(); ++i) {
      const Canvas& p = backgrounds[i].picture;
      // div is width over 292 (the cell less its margin), rounded up, so 320 wide gives 2 and 640
      // gives 3; the drawing pass recomputes the same value.
      const int div = std::max(1, (p.w + cellW - 9) / (cellW - 8));
      const int h = p.h / div + 20;
      // A new row starts every third picture, moving down by the tallest cell in the row before;
      // each cell adds 20 pixels for its label.
      if (i % 3 == 0 && i) y += rowH, rowH = 0;
      at.push_back({int(i % 3) * cellW + 8, y});
      rowH = std::max(rowH, h);
    }
    // With no backgrounds the sheet is still made, 16 pixels tall.
    Canvas sheet(sheetW, y + rowH + 8);
    sheet.Fill(paper);
    for (size_t i = 0; i < backgrounds.size(); ++i) {
      const Canvas& p = backgrounds[i].picture;
      const int div = std::max(1, (p.w + cellW - 9) / (cellW - 8));
      const int x0 = at[i].first, y0 = at[i].second;
      DrawText(sheet,
               std::to_string(backgrounds[i].spec->index) + " " + backgrounds[i].spec->name + " " + std::to_string(p.w) +
                   "x" + std::to_string(p.h),
               x0, y0, face, 10, ink);
      for (int j = 0; j < p.h / div; ++j)
        for (int k = 0; k < p.w / div; ++k) {
          sheet.Set(x0 + k, y0 + 14 + j, ((k / 4 + j / 4) & 1) ? 0xFF4A4858u : 0xFF3C3A48u);
          sheet.Over(x0 + k, y0 + 14 + j, p.Get(k * div, j * div));
        }
    }
    out.emplace_back("backgrounds.png", std::move(sheet));
  }
  // Fonts: each glyph sheet at twice its size.
  {
    int h = 8;
    // Each font takes a 16-pixel label line, its glyph sheet doubled and an 8-pixel gap; the fixed
    // 540 width fits a doubled 256-pixel sheet plus the margin.
    for (const BuiltFont& f : fonts) h += 16 + f.sheet.h * 2 + 8;
    Canvas sheet(540, h);
    sheet.Fill(paper);
    int y = 8;
    for (const BuiltFont& f : fonts) {
      DrawText(sheet,
               std::to_string(f.spec->index) + " " + f.spec->name + " (" + f.spec->face + " " +
                   std::to_string(f.spec->pixelSize) + " px)",
               8, y, face, 11, ink);
      y += 16;
      for (int j = 0; j < f.sheet.h * 2; ++j)
        for (int i = 0; i < f.sheet.w * 2; ++i) sheet.Over(8 + i, y + j, f.sheet.Get(i / 2, j / 2));
      y += f.sheet.h * 2 + 8;
    }
    out.emplace_back("fonts.png", std::move(sheet));
  }
  return out;
}

}  // namespace art
