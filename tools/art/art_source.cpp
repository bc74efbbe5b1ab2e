/*
 * Parses the three text sources of the art: the palette, the tables of sprites, backgrounds and
 * fonts, and pixel-row frames. Each reader clears its output, walks the text line by line counting
 * from 1, checks every field and returns at the first fault through Fail, which writes "file:line:
 * message" and yields false; the output then holds whatever was read before the fault.
 * ReadPixelRows needs a palette read beforehand, since every key it meets becomes that palette's
 * colour.
 */
#include "art/art_source.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace art {
namespace {

// Splits on spaces, tabs and carriage returns; a '#' ends the line even inside a word, so "ab#c d"
// gives only "ab".
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  for (char c : line) {
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!w.empty()) out.push_back(w), w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// Accepts only a whole decimal number from -100000 to 100000: "12x" fails on the trailing
// character, "200000" on the range, an overflow on errno.
bool Int(const std::string& s, int32_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != 0 || errno != 0 || v < -100000 || v > 100000) return false;
  *out = int32_t(v);
  return true;
}

// "a<sep>b<sep>..." into exactly n numbers.
bool Ints(const std::string& s, char sep, size_t n, int32_t* out) {
  // Starts with one empty part so every separator opens the next: "16x24" with 'x' gives "16" and
  // "24", "16x" gives "16" and an empty part that Int rejects, and "1x2x3" fails the count.
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == sep) parts.emplace_back();
    else parts.back() += c;
  }
  if (parts.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!Int(parts[i], &out[i])) return false;
  return true;
}

// Always false, so a reader can write return Fail(...) and stop at the fault.
bool Fail(const std::string& file, int line, const std::string& why, std::string* fault) {
  *fault = file + ":" + std::to_string(line) + ": " + why;
  return false;
}

}  // namespace

// byKey holds positions in entries, so the colour is read from the entry it points at.
bool Palette::Find(char key, Pixel* out) const {
  const auto it = byKey.find(key);
  if (it == byKey.end()) return false;
  *out = entries[it->second].colour;
  return true;
}

bool Palette::Find(const std::string& name, Pixel* out) const {
  const auto it = byName.find(name);
  if (it == byName.end()) return false;
  *out = entries[it->second].colour;
  return true;
}

bool ReadPalette(const std::string& text, const std::string& file, Palette* out, std::string* fault) {
  *out = Palette{};
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    // Because Words splits on blanks, a colour name is a single word.
    if (w.size() != 3) return Fail(file, n, "a palette line is <key> <RRGGBB> <name>", fault);
    // Keys run from 33 to 126, printable and not a blank; '.' is kept for clear pixels in pixel
    // rows.
    if (w[0].size() != 1 || w[0][0] == '.' || w[0][0] < 33 || w[0][0] > 126)
      return Fail(file, n, "a key is one printable character other than '.': " + w[0], fault);
    if (w[1].size() != 6 || w[1].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return Fail(file, n, "a colour is six hex digits: " + w[1], fault);
    if (out->byKey.count(w[0][0])) return Fail(file, n, "key used twice: " + w[0], fault);
    if (out->byName.count(w[2])) return Fail(file, n, "name used twice: " + w[2], fault);
    PaletteEntry e;
    e.key = w[0][0];
    e.name = w[2];
    // The six digits were checked above, so strtoul reads them all; the alpha byte is forced to
    // FF, e.g. "ff8000" becomes 0xFFFF8000.
    e.colour = 0xFF000000u | Pixel(std::strtoul(w[1].c_str(), nullptr, 16));
    // Both maps take the size before push_back, which is the position the new entry gets.
    out->byKey[e.key] = out->entries.size();
    out->byName[e.name] = out->entries.size();
    out->entries.push_back(e);
  }
  // n is then the count of lines read, so the fault points at the end of the file.
  if (out->entries.empty()) return Fail(file, n, "the palette is empty", fault);
  return true;
}

bool ReadTables(const std::string& text, const std::string& file, Tables* out, std::string* fault) {
  *out = Tables{};
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string& kind = w[0];
    int32_t index = 0;
    // The index is read before the kind is looked at, so even an unknown kind with no second word
    // reports a missing index.
    if (w.size() < 2 || !Int(w[1], &index)) return Fail(file, n, "an index is missing", fault);
    if (kind == "sprite") {
      if (w.size() != 9)
        return Fail(file, n, "a sprite line is: sprite <index> <name> <w>x<h> <frames> <ox>,<oy> <bbox> <mask> <source>",
                    fault);
      SpriteSpec s;
      s.index = index;
      s.name = w[2];
      s.line = n;
      int32_t size[2], origin[2];
      if (!Ints(w[3], 'x', 2, size) || size[0] < 1 || size[1] < 1 || size[0] > 4096 || size[1] > 4096)
        return Fail(file, n, "a size is <w>x<h>, 1 to 4096: " + w[3], fault);
      s.width = size[0];
      s.height = size[1];
      if (!Int(w[4], &s.frames) || s.frames < 1 || s.frames > 256)
        return Fail(file, n, "a frame count is 1 to 256: " + w[4], fault);
      // Origins are not bounded by the sprite size, only by Int's range.
      if (!Ints(w[5], ',', 2, origin)) return Fail(file, n, "an origin is <x>,<y>: " + w[5], fault);
      s.xOrigin = origin[0];
      s.yOrigin = origin[1];
      if (w[6] == "auto") s.bbox = BBox::kAutomatic;
      else if (w[6] == "full") s.bbox = BBox::kFull;
      else if (Ints(w[6], ',', 4, s.box)) {
        s.bbox = BBox::kManual;
        // The box is inclusive on all sides: a 16 by 16 sprite allows at most 0,0,15,15, and left
        // equal to right is a one-pixel column.
        if (s.box[0] > s.box[2] || s.box[1] > s.box[3] || s.box[0] < 0 || s.box[1] < 0 || s.box[2] >= s.width ||
            s.box[3] >= s.height)
          return Fail(file, n, "the box lies outside the sprite or is empty: " + w[6], fault);
      } else {
        return Fail(file, n, "a box is auto, full or <left>,<top>,<right>,<bottom>: " + w[6], fault);
      }
      if (w[7] == "precise") s.precise = true;
      else if (w[7] != "box") return Fail(file, n, "a mask is box or precise: " + w[7], fault);
      s.source = w[8];
      // rfind from position 0 tests only for the prefix.
      if (s.source.rfind("draw:", 0) != 0 && s.source.rfind("px:", 0) != 0)
        return Fail(file, n, "a source is draw:<routine> or px:<file>: " + s.source, fault);
      // Indices must arrive in order from 0: the third sprite line must carry 2.
      if (index != int32_t(out->sprites.size()))
        return Fail(file, n, "sprite index " + w[1] + " out of order (expected " + std::to_string(out->sprites.size()) + ")",
                    fault);
      out->sprites.push_back(s);
    } else if (kind == "background") {
      if (w.size() != 5) return Fail(file, n, "a background line is: background <index> <name> <w>x<h> <source>", fault);
      BackgroundSpec b;
      b.index = index;
      b.name = w[2];
      b.line = n;
      int32_t size[2];
      if (!Ints(w[3], 'x', 2, size) || size[0] < 1 || size[1] < 1 || size[0] > 4096 || size[1] > 4096)
        return Fail(file, n, "a size is <w>x<h>, 1 to 4096: " + w[3], fault);
      b.width = size[0];
      b.height = size[1];
      b.source = w[4];
      if (b.source.rfind("draw:", 0) != 0) return Fail(file, n, "a background's source is draw:<routine>", fault);
      if (index != int32_t(out->backgrounds.size()))
        return Fail(file, n, "background index " + w[1] + " out of order", fault);
      out->backgrounds.push_back(b);
    } else if (kind == "no_background") {
      // A slot named by no code and drawn by nothing: the image keeps it empty.
      if (w.size() != 2) return Fail(file, n, "an empty background slot is: no_background <index>", fault);
      // The empty slot still takes its index, so the next background line must carry the following
      // number; its name and source stay empty.
      if (index != int32_t(out->backgrounds.size()))
        return Fail(file, n, "background index " + w[1] + " out of order", fault);
      BackgroundSpec b;
      b.index = index;
      b.line = n;
      out->backgrounds.push_back(b);
    } else if (kind == "font") {
      if (w.size() != 7 && w.size() != 8)
        return Fail(file, n, "a font line is: font <index> <name> <face file> <pixel size> <first> <last> [bold]", fault);
      FontSpec f;
      f.index = index;
      f.name = w[2];
      f.face = w[3];
      f.line = n;
      if (!Int(w[4], &f.pixelSize) || f.pixelSize < 4 || f.pixelSize > 128)
        return Fail(file, n, "a pixel size is 4 to 128: " + w[4], fault);
      // First must not exceed last, so a range of one character is allowed.
      if (!Int(w[5], &f.first) || !Int(w[6], &f.last) || f.first < 32 || f.last > 0xFFFF || f.first > f.last)
        return Fail(file, n, "a character range is <first> <last>, 32 to 65535", fault);
      if (w.size() == 8) {
        if (w[7] != "bold") return Fail(file, n, "unknown font option: " + w[7], fault);
        f.bold = true;
      }
      if (index != int32_t(out->fonts.size())) return Fail(file, n, "font index " + w[1] + " out of order", fault);
      out->fonts.push_back(f);
    } else {
      return Fail(file, n, "a line starts with sprite, background or font: " + kind, fault);
    }
  }
  return true;
}

bool ReadPixelRows(const std::string& text, const std::string& file, const Palette& palette, PixelFrames* out,
                   std::string* fault) {
  *out = PixelFrames{};
  std::istringstream in(text);
  std::string line;
  int n = 0;
  int32_t rows = 0;  // rows of the frame being read
  // Closes the frame being read: the first frame closed sets the height and each later one must
  // match it; before any "frame" line there is nothing to close.
  auto endFrame = [&](int at) {
    if (out->frames.empty()) return true;
    if (out->height == 0) out->height = rows;
    if (rows != out->height)
      return Fail(file, at,
                  "frame " + std::to_string(out->frames.size() - 1) + " has " + std::to_string(rows) +
                      " rows, the first has " + std::to_string(out->height),
                  fault);
    return true;
  };
  while (std::getline(in, line)) {
    ++n;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Only trailing carriage returns and spaces were trimmed; leading spaces stay and then fail as
    // unknown keys.
    if (line.empty() || line[0] == '#') continue;
    // A "frame" line closes the previous frame before opening an empty one, so a row-count
    // mismatch is reported at the line that starts the next frame.
    if (line == "frame") {
      if (!endFrame(n)) return false;
      out->frames.emplace_back();
      rows = 0;
      continue;
    }
    if (out->frames.empty()) return Fail(file, n, "pixel rows before the first \"frame\" line", fault);
    // The first row of the first frame fixes the width for all frames.
    if (out->width == 0) out->width = int32_t(line.size());
    if (int32_t(line.size()) != out->width)
      return Fail(file, n,
                  "a row of " + std::to_string(line.size()) + " pixels, the first row has " + std::to_string(out->width),
                  fault);
    // rows is checked before this row is counted, so a frame holds at most 4096 rows.
    if (out->width > 4096 || rows >= 4096) return Fail(file, n, "a frame is at most 4096 x 4096", fault);
    for (size_t x = 0; x < line.size(); ++x) {
      Pixel p = 0;
      // '.' stays 0, fully clear.
      if (line[x] != '.' && !palette.Find(line[x], &p))
        return Fail(file, n, std::string("'") + line[x] + "' in column " + std::to_string(x + 1) + " is no palette key",
                    fault);
      out->frames.back().push_back(p);
    }
    ++rows;
  }
  if (out->frames.empty()) return Fail(file, n, "no frame", fault);
  // The last frame has no "frame" line after it, so it is closed here.
  if (!endFrame(n)) return false;
  if (out->width == 0 || out->height == 0) return Fail(file, n, "an empty frame", fault);
  // Catches an empty first frame: with zero rows it leaves the height at 0, the next frame then
  // sets it, and the first frame's pixel count no longer matches, e.g. 0 pixels against 8 wide by
  // 3 high.
  for (size_t i = 0; i < out->frames.size(); ++i)
    if (out->frames[i].size() != size_t(out->width) * size_t(out->height))
      return Fail(file, n, "frame " + std::to_string(i) + " is empty", fault);
  return true;
}

}  // namespace art
