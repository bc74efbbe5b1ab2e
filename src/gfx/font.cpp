/*
 * Keeps the program's font table and builds CFontMV glyph tables in three ways: in place over a
 * FONT chunk record of the data image, from a sprite whose frames are the characters, or from a
 * packed four-byte-per-character default table. Every builder leaves `glyphs` as pointers sorted
 * by character, so GetGlyph, GetShift and TextWidth all go through one binary search. The table is
 * parallel vectors indexed alike: fonts and names, plus the chunk's 256-entry character map.
 * Deleting a font leaves its slot null, and new fonts are appended, so an index never moves.
 * Outline fonts get their glyphs from font_outline.cpp after their slot is made.
 */
#include "gfx/font.h"

#include "core/console.h"
#include "core/memory.h"
#include "core/utf8.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Read by Font_Add when a font is added: true gives the font antialias level 3, false gives 0.
bool g_FontAddAntialias = true;
// Side of each outline atlas texture; font_outline.cpp clamps it to its own limits before use.
int32_t g_FontAtlasSize = 1024;

namespace {

// Entry i of s_Fonts and s_Names belong to the same font; a null font entry is a slot left by an
// absent record or by Font_Delete.
std::vector<CFontMV*> s_Fonts;
std::vector<std::string> s_Names;
std::vector<uint16_t> s_SpriteCharacterMap;  // 256 entries, or empty without a FONT chunk

// Little-endian read at any alignment, e.g. bytes 20 00 01 03 give 0x03010020.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The index is the table size before the push, and the name is generated from it, e.g. a table of
// 5 gives index 5 named "__newfont5".
int32_t AddSlot(CFontMV* font) {
  const int32_t index = int32_t(s_Fonts.size());
  s_Fonts.push_back(font);
  s_Names.push_back("__newfont" + std::to_string(index));
  return index;
}

}  // namespace

CFontMV::~CFontMV() { Clear(); }

// Resets every field and releases only what this font owns: the glyph records and pointer array,
// the page entry when ownsEntry is set (only MakeDefault sets it), and the outline. An entry
// pointing into the data image is just dropped. Each builder calls this first, so rebuilding a
// font does not leak the old tables.
void CFontMV::Clear() {
  face.clear();
  xscale = yscale = 1.0f;
  size = 12;
  bold = italic = 0;
  first = 32;
  last = 128;
  glyphMargin = 0.0f;
  sprite = -1;
  delete[] glyphs;
  glyphs = nullptr;
  delete[] ownGlyphs;
  ownGlyphs = nullptr;
  glyphCount = 0;
  // The page's handle for the entry is forgotten before the entry itself is deleted.
  if (ownsEntry) {
    TexturePage_ForgetHandle(entry);
    delete entry;
  }
  entry = nullptr;
  ownsEntry = false;
  lineHeight = 0;
  if (outline) {
    Font_FreeOutline(outline);
    outline = nullptr;
  }
  textureId = -1;
  textureWidth = textureHeight = 0;
}

// Record layout from `record`: +0 name offset (read by Font_LoadChecked), +4 face offset, +8 size,
// +12 bold, +16 italic, +20 packed range, +24 last, +28 page entry offset, +32/+36 scales, +40
// glyph count, then one 4-byte offset per glyph. Offsets count from the image start, and 0 means
// absent. Nothing is copied, so the image must outlive the font.
bool CFontMV::LoadFromChunk(uint8_t* image, uint32_t record) {
  Clear();
  const uint8_t* r = image + record;
  const uint32_t entryAt = U32(r + 28);
  entry = entryAt ? reinterpret_cast<TexturePageEntry*>(image + entryAt) : nullptr;
  size = int32_t(U32(r + 8));
  bold = U32(r + 12) != 0;
  italic = U32(r + 16) != 0;
  const uint32_t range = U32(r + 20);
  first = int32_t(range & 0xFFFF);
  charset = (range >> 16) & 0xFF;
  // The top byte holds antialias plus one, and a top byte of 0 also gives 0. For example, range
  // 0x03010020 gives first 32, charset 1 and antialias 2.
  antialias = (range >> 24) ? int32_t(range >> 24) - 1 : 0;
  last = int32_t(U32(r + 24));
  textureWidth = entry ? entry->sourceW : 0;
  textureHeight = entry ? entry->sourceH : 0;
  // The floats are copied bytewise because the record need not be aligned.
  std::memcpy(&xscale, r + 32, 4);
  std::memcpy(&yscale, r + 36, 4);
  glyphCount = int32_t(U32(r + 40));
  glyphs = new FontGlyph*[size_t(glyphCount) + 1];
  const uint32_t faceAt = U32(r + 4);
  if (faceAt) face = reinterpret_cast<const char*>(image + faceAt);
  for (int32_t i = 0; i < glyphCount; ++i) {
    glyphs[i] = reinterpret_cast<FontGlyph*>(image + U32(r + 44 + 4 * size_t(i)));
    // The line height is the tallest glyph's height.
    lineHeight = std::max<int32_t>(lineHeight, glyphs[i]->height);
  }
  return true;
}

// Glyph i shows character i of the UTF-8 text through sprite frame i, and the frame index is kept
// in the glyph's width field. A missing sprite leaves the cleared, empty font.
void CFontMV::MakeFromSprite(int32_t spriteIndex, const char* characters, bool proportional, int32_t separation) {
  Clear();
  CSprite* s = Sprite_Data(spriteIndex);
  if (!s) return;
  sprite = spriteIndex;
  std::vector<uint16_t> chars;
  bool hasSpace = false;
  for (const char* p = characters ? characters : ""; *p;) {
    const uint16_t c = Utf8Decode(&p);
    hasSpace = hasSpace || c == ' ';
    chars.push_back(c);
  }
  // A glyph names its frame in 16 bits.
  const size_t frames = size_t(std::clamp(s->frameCount, 0, 65535));
  // Characters past the frame count are dropped, e.g. "ABCD" on a three-frame sprite keeps "ABC".
  if (chars.size() > frames) chars.resize(frames);
  // Without a space in the text, a space glyph is appended so that spaces still advance the pen.
  const bool appendSpace = !hasSpace;
  glyphCount = int32_t(chars.size()) + (appendSpace ? 1 : 0);
  ownGlyphs = new FontGlyph[size_t(glyphCount)]();
  glyphs = new FontGlyph*[size_t(glyphCount)];
  int32_t widest = -999;
  for (int32_t i = 0; i < int32_t(chars.size()); ++i) {
    FontGlyph& g = ownGlyphs[i];
    g.character = chars[size_t(i)];
    g.width = uint16_t(i);
    g.height = uint16_t(std::clamp(s->height, 0, 65535));
    int32_t left = 0, right = s->width;
    if (proportional) {
      // Proportional glyphs take their ink columns from the frame's page entry trim when there is
      // one, otherwise from the frame bounding box, which is freed here. For example, left 2,
      // right 9 and separation 1 give shift 8 and offset -2, so the ink starts at the pen.
      if (s->pageEntries && s->pageEntries[i]) {
        left = s->pageEntries[i]->targetX;
        right = left + s->pageEntries[i]->targetW;
      } else {
        int32_t* box = s->GetFrameBBox(i);
        left = box[0];
        right = box[2];
        MemoryManager::Free(box);
      }
    }
    g.shift = int16_t(std::clamp(right - left + separation, -32768, 32767));
    g.offset = int16_t(std::clamp(-left, -32768, 32767));
    // The widest advance becomes the appended space's advance.
    widest = std::max<int32_t>(widest, g.shift);
    lineHeight = std::max<int32_t>(lineHeight, g.height);
  }
  if (appendSpace) {
    FontGlyph& g = ownGlyphs[glyphCount - 1];
    g.character = ' ';
    g.width = uint16_t(glyphCount - 1);
    g.height = uint16_t(std::clamp(s->height, 0, 65535));
    // A font of the space alone has nothing to take its advance from.
    g.shift = int16_t(glyphCount == 1 ? std::clamp(s->width + separation, -32768, 32767) : widest);
    lineHeight = std::max<int32_t>(lineHeight, g.height);
  }
  for (int32_t i = 0; i < glyphCount; ++i) glyphs[i] = &ownGlyphs[i];
  // The stable sort keeps duplicate characters in text order, but Find's binary search may land on
  // any one of them.
  std::stable_sort(glyphs, glyphs + glyphCount,
                   [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
  // `first` is the lowest character and `last` is first plus the count, e.g. " AB" gives 32 and
  // 35.
  first = glyphCount ? glyphs[0]->character : 0;
  last = first + glyphCount;
}

// Each table entry gives x, y, width and height on the texture, and the advance equals the width.
// The page entry covers the whole texture.
void CFontMV::MakeDefault(const uint8_t* table, int32_t firstChar, int32_t lastChar, int32_t texture,
                          int32_t texWidth, int32_t texHeight) {
  Clear();
  face = "debug";
  size = 10;
  antialias = 3;
  charset = 0;
  glyphMargin = 0.5f;
  first = firstChar;
  last = lastChar;
  // A range with last below first gives no glyphs rather than a negative count.
  glyphCount = std::max(lastChar - firstChar + 1, 0);
  ownGlyphs = new FontGlyph[size_t(glyphCount)]();
  glyphs = new FontGlyph*[size_t(glyphCount)];
  for (int32_t i = 0; i < glyphCount; ++i) {
    FontGlyph& g = ownGlyphs[i];
    const uint8_t* b = table + 4 * size_t(i);
    g.character = uint16_t(firstChar + i);
    g.x = b[0];
    g.y = b[1];
    g.width = b[2];
    g.height = b[3];
    g.shift = int16_t(b[2]);
    glyphs[i] = &g;
    lineHeight = std::max<int32_t>(lineHeight, g.height);
  }
  // This entry is heap-made and owned, so Clear deletes it.
  entry = new TexturePageEntry{0, 0, int16_t(texWidth), int16_t(texHeight), 0, 0, int16_t(texWidth),
                               int16_t(texHeight), int16_t(texWidth), int16_t(texHeight), int16_t(texture)};
  ownsEntry = true;
}

// Binary search that relies on `glyphs` being sorted ascending by character. It returns null for
// an absent character or an empty font.
const FontGlyph* CFontMV::Find(uint16_t c) const {
  int32_t lo = 0, hi = glyphCount - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const uint16_t at = glyphs[mid]->character;
    if (at == c) return glyphs[mid];
    if (at < c)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

const FontGlyph* CFontMV::GetGlyph(uint16_t c) const {
  const FontGlyph* g = Find(c);
  // A character the font lacks falls back to the missing-glyph character, and the result is null
  // only if that is absent too.
  if (!g && c != kMissingGlyphCharacter) g = Find(kMissingGlyphCharacter);
  // The glyphs of an outline font are this font's own records.
  if (g && outline) Font_TouchOutlineGlyph(outline, const_cast<FontGlyph*>(g));
  return g;
}

int32_t CFontMV::GetShift(uint16_t c) const {
  const FontGlyph* g = GetGlyph(c);
  return g ? g->shift : 0;
}

int32_t CFontMV::TextWidth(const uint16_t* text) const {
  int32_t w = 0;
  // Null text gives 0.
  for (const uint16_t* p = text; p && *p; ++p) w += GetShift(*p);
  return w;
}

int32_t CFontMV::GetTexture() const { return entry ? TexturePage_Handle(entry) : textureId; }

// ---- the font table ----

void Font_LoadChecked(uint8_t* image, const std::vector<uint32_t>& offsets, const uint8_t* map) {
  // Font_Init frees any previous table first. Slots then match the positions in `offsets`, and an
  // offset of 0 leaves its slot null.
  Font_Init();
  s_Fonts.assign(offsets.size(), nullptr);
  s_Names.assign(offsets.size(), std::string());
  s_SpriteCharacterMap.resize(256);
  // The map is 256 little-endian 16-bit characters read from 512 bytes.
  for (size_t i = 0; i < 256; ++i) s_SpriteCharacterMap[i] = uint16_t(map[2 * i] | map[2 * i + 1] << 8);
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (!offsets[i]) continue;
    CFontMV* f = new CFontMV;
    f->LoadFromChunk(image, offsets[i]);
    s_Fonts[i] = f;
    // The first word of each record is the offset of its name, and 0 gives an empty name.
    const uint32_t name = U32(image + offsets[i]);
    s_Names[i] = name ? reinterpret_cast<const char*>(image + name) : "";
  }
}

// Deleting each font runs Clear, which also frees its outline and owned entry.
void Font_Init() {
  for (CFontMV* f : s_Fonts) delete f;
  s_Fonts.clear();
  s_Names.clear();
  s_SpriteCharacterMap.clear();
}

void Font_Free() {
  // Fonts are deleted before the FreeType library is shut down, so their faces are finished while
  // the library still exists.
  Font_Init();
  Font_ShutdownOutlines();
}

int32_t Font_Count() { return int32_t(s_Fonts.size()); }

// A deleted slot is in range but null, so Font_Exists is false there and Font_Data returns null.
bool Font_Exists(int32_t index) { return index >= 0 && index < Font_Count() && s_Fonts[size_t(index)]; }

const char* Font_Name(int32_t index) { return Font_Exists(index) ? s_Names[size_t(index)].c_str() : "<undefined>"; }

CFontMV* Font_Data(int32_t index) { return index >= 0 && index < Font_Count() ? s_Fonts[size_t(index)] : nullptr; }

// Returns the first live slot whose name matches exactly, skips deleted slots, and returns -1 for
// a null name.
int32_t Font_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < Font_Count(); ++i)
    if (s_Fonts[size_t(i)] && s_Names[size_t(i)] == name) return i;
  return -1;
}

const uint16_t* Font_SpriteCharacterMap() { return s_SpriteCharacterMap.empty() ? nullptr : s_SpriteCharacterMap.data(); }

// `first` is raised to 0 and `last` capped at 255. The slot is taken before the outline loads, so
// a failed load still returns a valid index whose font has no glyphs.
int32_t Font_Add(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  CFontMV* f = new CFontMV;
  f->face = file ? file : "";
  f->size = size;
  f->bold = bold;
  f->italic = italic;
  f->first = std::max(first, 0);
  f->last = last < 256 ? last : 255;
  f->antialias = g_FontAddAntialias ? 3 : 0;
  const int32_t index = AddSlot(f);
  Font_LoadOutline(f, file ? file : "");
  return index;
}

namespace {

// The characters map[first + i] for each frame of the sprite; entries past
// the map show as "?".
std::string MapCharacters(int32_t sprite, int32_t first) {
  std::string text;
  const CSprite* s = Sprite_Data(sprite);
  const int32_t frames = s ? s->frameCount : 0;
  for (int32_t i = 0; i < frames; ++i) {
    const int64_t at = int64_t(first) + i;
    uint16_t c = '?';
    // With the chunk map, positions 0-255 use it; without the map, positions below 128 stand for
    // themselves. For example, first 65 on three frames without a map gives "ABC", and first 254
    // with the map gives map[254], map[255], "?".
    if (!s_SpriteCharacterMap.empty() && at >= 0 && at < 256) c = s_SpriteCharacterMap[size_t(at)];
    else if (s_SpriteCharacterMap.empty() && at >= 0 && at < 128) c = uint16_t(at);
    // Four bytes hold any UTF-8 encoding of a 16-bit code unit, which takes at most three.
    char buffer[4] = {};
    char* p = buffer;
    Utf8Encode(&p, c);
    text.append(buffer, size_t(p - buffer));
  }
  return text;
}

}  // namespace

// A font is added even for a missing sprite; MakeFromSprite then leaves it empty.
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  CFontMV* f = new CFontMV;
  f->MakeFromSprite(sprite, characters, proportional, separation);
  return AddSlot(f);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return Font_AddSpriteExt(sprite, MapCharacters(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  // Only the index range is checked, so a deleted slot can be filled again; the slot keeps its
  // name. The new font is built before the old one is deleted.
  if (font < 0 || font >= Font_Count()) return false;
  CFontMV* f = new CFontMV;
  f->MakeFromSprite(sprite, characters, proportional, separation);
  delete s_Fonts[size_t(font)];
  s_Fonts[size_t(font)] = f;
  return true;
}

bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return Font_ReplaceSpriteExt(font, sprite, MapCharacters(sprite, first).c_str(), proportional, separation);
}

// The slot stays as a null entry rather than being erased, so other fonts keep their indices.
bool Font_Delete(int32_t index) {
  if (!Font_Exists(index)) return false;
  delete s_Fonts[size_t(index)];
  s_Fonts[size_t(index)] = nullptr;
  s_Names[size_t(index)].clear();
  return true;
}
