// The built-in default font: a small pixel font of this runner's own, drawn
// into a 256 x 128 image when first needed. Each glyph is five pixels wide
// on rows 0-6 above the baseline and rows 7-8 below it; each row is two hex
// digits, the 0x10 bit the leftmost pixel (missing rows are empty).
#include "gfx/font.h"

#include "gfx/text.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kFirst = 32, kLast = 136;
constexpr int32_t kImageWidth = 256, kImageHeight = 128;
constexpr int32_t kCellWidth = 8, kCellHeight = 12;
// The glyph rectangle: one column of spacing after the pixels, one row above
// and one below.
constexpr uint8_t kGlyphWidth = 6, kGlyphHeight = 11;

const char* const kGlyphRows[] = {
    "",                    // space
    "04040404040004",      // !
    "0A0A",                // "
    "0A0A1F0A1F0A0A",      // #
    "040F140E051E04",      // $
    "18190204081303",      // %
    "0C12140815120D",      // &
    "0404",                // '
    "02040808080402",      // (
    "08040202020408",      // )
    "0004150E150400",      // *
    "0004041F040400",      // +
    "0000000000040408",    // ,
    "0000001F",            // -
    "00000000000004",      // .
    "01010204081010",      // /
    "0E11131519110E",      // 0
    "040C040404040E",      // 1
    "0E11010204081F",      // 2
    "1F02040201110E",      // 3
    "02060A121F0202",      // 4
    "1F101E0101110E",      // 5
    "0608101E11110E",      // 6
    "1F010204080808",      // 7
    "0E11110E11110E",      // 8
    "0E11110F01020C",      // 9
    "00000400000400",      // :
    "0000040000040408",    // ;
    "02040810080402",      // <
    "00001F001F",          // =
    "08040201020408",      // >
    "0E110102040004",      // ?
    "0E11171517100E",      // @
    "0E11111F111111",      // A
    "1E11111E11111E",      // B
    "0E11101010110E",      // C
    "1C12111111121C",      // D
    "1F10101E10101F",      // E
    "1F10101E101010",      // F
    "0E11101711110F",      // G
    "1111111F111111",      // H
    "0E04040404040E",      // I
    "0702020202120C",      // J
    "11121418141211",      // K
    "1010101010101F",      // L
    "111B1515111111",      // M
    "11111915131111",      // N
    "0E11111111110E",      // O
    "1E11111E101010",      // P
    "0E11111115120D",      // Q
    "1E11111E141211",      // R
    "0F10100E01011E",      // S
    "1F040404040404",      // T
    "1111111111110E",      // U
    "11111111110A04",      // V
    "1111111515150A",      // W
    "11110A040A1111",      // X
    "1111110A040404",      // Y
    "1F01020408101F",      // Z
    "0E08080808080E",      // [
    "10100804020101",      // backslash
    "0E02020202020E",      // ]
    "040A11",              // ^
    "0000000000001F",      // _
    "0804",                // `
    "00000E010F110F",      // a
    "1010161911111E",      // b
    "00000E1010110E",      // c
    "01010D1311110F",      // d
    "00000E111F100E",      // e
    "0609081C080808",      // f
    "00000F11110F01110E",  // g
    "10101619111111",      // h
    "04000C0404040E",      // i
    "02000602020202120C",  // j
    "10101214181412",      // k
    "0C04040404040E",      // l
    "00001A15151111",      // m
    "00001619111111",      // n
    "00000E1111110E",      // o
    "00001E11111E101010",  // p
    "00000F11110F010101",  // q
    "00001619101010",      // r
    "00000F100E011E",      // s
    "08081C08080906",      // t
    "0000111111130D",      // u
    "00001111110A04",      // v
    "0000111115150A",      // w
    "0000110A040A11",      // x
    "00001111110F01110E",  // y
    "00001F0204081F",      // z
    "02040408040402",      // {
    "04040404040404",      // |
    "08040402040408",      // }
    "000008150200",        // ~
    // 127-136: a hollow box, the mark of a character without a drawing.
    "1F11111111111F", "1F11111111111F", "1F11111111111F", "1F11111111111F", "1F11111111111F",
    "1F11111111111F", "1F11111111111F", "1F11111111111F", "1F11111111111F", "1F11111111111F",
};

static_assert(sizeof(kGlyphRows) / sizeof(kGlyphRows[0]) == kLast - kFirst + 1, "one drawing per character");

int HexDigit(char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; }

// The rows go one row below the cell's top, the glyph rectangle's spacing.
void DrawGlyph(std::vector<uint32_t>& pixels, const char* rows, int32_t x, int32_t y) {
  const size_t n = std::strlen(rows) / 2;
  for (size_t r = 0; r < n && r < 9; ++r) {
    const int bits = HexDigit(rows[2 * r]) * 16 + HexDigit(rows[2 * r + 1]);
    for (int c = 0; c < 5; ++c)
      if (bits & (0x10 >> c)) pixels[size_t(y + 1 + int32_t(r)) * kImageWidth + size_t(x + c)] = 0xFFFFFFFFu;
  }
}

CFontMV* s_Default = nullptr;

// The image is made again whenever its texture is gone (a font made before
// the device existed, or after the device was remade).
int32_t MakeTexture(std::vector<uint8_t>* table) {
  std::vector<uint32_t> pixels(size_t(kImageWidth) * kImageHeight, 0x00FFFFFFu);
  table->assign(size_t(kLast - kFirst + 1) * 4, 0);
  const int32_t columns = kImageWidth / kCellWidth;
  for (int32_t i = 0; i <= kLast - kFirst; ++i) {
    const int32_t x = (i % columns) * kCellWidth, y = (i / columns) * kCellHeight;
    DrawGlyph(pixels, kGlyphRows[i], x, y);
    (*table)[4 * size_t(i)] = uint8_t(x);
    (*table)[4 * size_t(i) + 1] = uint8_t(y);
    (*table)[4 * size_t(i) + 2] = kGlyphWidth;
    (*table)[4 * size_t(i) + 3] = kGlyphHeight;
  }
  const int32_t id = Texture_CreateFromPixels(kImageWidth, kImageHeight, pixels.data(),
                                              uint32_t(pixels.size() * sizeof(uint32_t)));
  const TextureSlot* slot = Texture_GetSlot(id);
  if (slot && !slot->texture) {
    Texture_Free(id);
    return -1;
  }
  return id;
}

}  // namespace

CFontMV* Font_Default() {
  std::vector<uint8_t> table;
  if (s_Default) {
    const TextureSlot* slot = Texture_GetSlot(s_Default->entry->tpage);
    if (!slot || !slot->texture) s_Default->entry->tpage = int16_t(MakeTexture(&table));
    return s_Default;
  }
  const int32_t texture = MakeTexture(&table);
  s_Default = new CFontMV;
  s_Default->MakeDefault(table.data(), kFirst, kLast, texture, kImageWidth, kImageHeight);
  return s_Default;
}

bool Font_DefaultSheet(NativeTexture** texture, const uint8_t** glyphs, int32_t* first, int32_t* last) {
  static std::vector<uint8_t> s_Table;
  CFontMV* f = Font_Default();
  if (!f || !f->entry) return false;
  if (s_Table.empty()) {
    const int32_t columns = kImageWidth / kCellWidth;
    s_Table.assign(size_t(kLast - kFirst + 1) * 4, 0);
    for (int32_t i = 0; i <= kLast - kFirst; ++i) {
      s_Table[4 * size_t(i)] = uint8_t((i % columns) * kCellWidth);
      s_Table[4 * size_t(i) + 1] = uint8_t((i / columns) * kCellHeight);
      s_Table[4 * size_t(i) + 2] = kGlyphWidth;
      s_Table[4 * size_t(i) + 3] = kGlyphHeight;
    }
  }
  *texture = Texture_Get(f->entry->tpage);
  *glyphs = s_Table.data();
  *first = kFirst;
  *last = kLast;
  return *texture != nullptr;
}

void Font_FreeDefault() {
  Draw_ResetTextState();
  if (!s_Default) return;
  if (s_Default->entry) Texture_Free(s_Default->entry->tpage);
  delete s_Default;
  s_Default = nullptr;
}
