// Fonts: tables of glyphs, each a rectangle on a texture with the advance and
// offset that place it on a line. Fonts come from the data image (glyphs on a
// texture page, used in place), from a sprite whose frames are the
// characters, or are the built-in default font. Laying out and drawing text
// is text.h.
#pragma once

#include <cstdint>
#include <string>

struct TexturePageEntry;
struct OutlineFont;

#pragma pack(push, 1)
// The same layout in the FONT chunk and in memory; kerning pairs (u16 other
// character, i16 amount) follow a stored record but are not applied.
struct FontGlyph {
  uint16_t character;   // a UTF-16 code unit
  uint16_t x, y;        // the rectangle on the font's texture
  uint16_t width;       // for a sprite font: the frame that shows it
  uint16_t height;      // from the top of the line
  int16_t shift;        // advance to the next character
  int16_t offset;       // of the rectangle from the pen
  uint16_t kerningCount;
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 16, "glyphs are stored packed in the data image");

// The character shown for one a font lacks, when the font has it.
constexpr uint16_t kMissingGlyphCharacter = 0x25AF;

class CFontMV {
 public:
  CFontMV() = default;
  ~CFontMV();
  CFontMV(const CFontMV&) = delete;
  CFontMV& operator=(const CFontMV&) = delete;

  // A record of the FONT chunk (checked by Font_Load); glyphs and the page
  // entry stay in the image.
  bool LoadFromChunk(uint8_t* image, uint32_t record);
  // A font whose frame i of the sprite shows character i of the text.
  void MakeFromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation);
  // The default font: four bytes (x, y, width, height) a character for
  // first..last on a texture of the texture table.
  void MakeDefault(const uint8_t* table, int32_t first, int32_t last, int32_t texture, int32_t textureWidth,
                   int32_t textureHeight);
  void Clear();

  const FontGlyph* GetGlyph(uint16_t c) const;
  int32_t GetShift(uint16_t c) const;
  // The sum of the advances (missing characters count 0).
  int32_t TextWidth(const uint16_t* text) const;
  int32_t TextHeight(const uint16_t*) const { return lineHeight; }

  const char* GetName() const { return face.c_str(); }
  int32_t GetSize() const { return size; }
  bool GetBold() const { return bold != 0; }
  bool GetItalic() const { return italic != 0; }
  int32_t GetFirst() const { return first; }
  int32_t GetLast() const { return last; }
  // The page entry's handle when there is one, else the own texture id.
  int32_t GetTexture() const;

  // Drawing one line of UTF-16 text (text.cpp). Colours are script colours,
  // angles degrees.
  void DrawLine(float x, float y, const uint16_t* line, uint32_t colour, float alpha) const;
  void DrawLineTransformed(float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha) const;
  void DrawLineColour(float x, float y, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                      float alpha) const;
  void DrawLineTransformedColour(float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
                                 uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;

  std::string face;  // the face name ("debug" for the default font)
  int32_t size = 12;
  uint8_t bold = 0, italic = 0;
  int32_t charset = 0, antialias = 0;
  int32_t first = 32, last = 128;
  int32_t sprite = -1;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t lineHeight = 0;
  int32_t textureId = -1;
  TexturePageEntry* entry = nullptr;
  bool ownsEntry = false;
  int32_t glyphCount = 0;
  FontGlyph** glyphs = nullptr;   // sorted by character
  FontGlyph* ownGlyphs = nullptr; // the records of a font made at run time
  float xscale = 1.0f, yscale = 1.0f;
  float glyphMargin = 0.0f;
  // The face, file and glyph atlas of a font from an outline file.
  OutlineFont* outline = nullptr;

 private:
  const FontGlyph* Find(uint16_t c) const;
};

// Checked reading of the FONT chunk: every offset is tested before anything
// is read through it. The image stays alive (and writable) while fonts exist.
struct FontChunkContext {
  uint8_t* image = nullptr;
  uint32_t imageSize = 0;
  uint32_t chunkBegin = 0, chunkEnd = 0;
  uint32_t entriesBegin = 0, entriesEnd = 0;  // the TPAG body; 0, 0: anywhere in the image
};
// False, with the fault, for a chunk that would lead outside the image; the
// table is then left empty.
bool Font_Load(const FontChunkContext& ctx, std::string* fault);
void Font_Init();
void Font_Free();
int32_t Font_Count();
bool Font_Exists(int32_t index);
const char* Font_Name(int32_t index);
CFontMV* Font_Data(int32_t index);
int32_t Font_Find(const char* name);
// The FONT chunk's map of 256 characters, or null without a chunk.
const uint16_t* Font_SpriteCharacterMap();
// An outline font file of the save area or the program folder.
int32_t Font_Add(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// The sprite must exist (the built-ins check it).
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);

// Antialiasing of fonts added from outline files (font_add_enable_aa), and
// the side of their glyph atlas textures.
extern bool g_FontAddAntialias;
extern int32_t g_FontAtlasSize;

// font_outline.cpp: reads the file (save area, then program folder) and
// rasterises its glyphs into an atlas as they are first needed. Failures are
// reported on the error console and leave the font without glyphs.
void Font_LoadOutline(CFontMV* font, const char* file);
void Font_FreeOutline(OutlineFont* outline);
// Puts an outline glyph that is not in the atlas into it, and marks its cell
// used this frame.
void Font_TouchOutlineGlyph(OutlineFont* outline, FontGlyph* glyph);
void Font_ShutdownOutlines();

// The built-in default font (made on first need, with its own texture).
CFontMV* Font_Default();
// Forgets the default font and its texture, and resets the text state as
// at game end (device shutdown).
void Font_FreeDefault();
// The default font's glyph sheet (256 x 128), shared with the debug
// overlay: its texture and the glyph table of the characters first to last,
// four bytes each (x, y, advance, height). False without a texture.
struct NativeTexture;
bool Font_DefaultSheet(NativeTexture** texture, const uint8_t** glyphs, int32_t* first, int32_t* last);
