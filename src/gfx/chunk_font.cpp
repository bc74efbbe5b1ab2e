// The FONT chunk: u32 count, count record offsets (0: empty slot), the
// records with their glyphs, and as the chunk's last 512 bytes the map of 256
// characters that font_add_sprite reads. Every offset is checked before
// anything is read through it.
#include "gfx/font.h"

#include "gfx/texture_page.h"

#include <cstring>
#include <vector>

// Receives the offsets as stored, zeros included, and a pointer to the 512-byte character map at
// the chunk's end.
void Font_LoadChecked(uint8_t* image, const std::vector<uint32_t>& offsets, const uint8_t* map);

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Little-endian half-word, read byte by byte like U32.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool Fail(std::string* fault, const std::string& text) {
  if (fault) *fault = "FONT: " + text;
  return false;
}

// This is the fixed part of a record before its glyph offset table; the glyph count is its last
// word, at 40.
constexpr uint32_t kRecordHead = 44;
constexpr uint32_t kMapBytes = 512;

}  // namespace

bool Font_Load(const FontChunkContext& ctx, std::string* fault) {
  Font_Init();
  if (!ctx.image || ctx.chunkEnd > ctx.imageSize || ctx.chunkBegin > ctx.chunkEnd)
    return Fail(fault, "chunk outside the image");
  // Sums in 64 bits, so offset plus length cannot wrap past 32 bits.
  const auto inChunk = [&](uint64_t at, uint64_t bytes) { return at >= ctx.chunkBegin && at + bytes <= ctx.chunkEnd; };
  // Offset 0 means no string; any other offset must reach a zero byte before the image's end.
  const auto textAt = [&](uint32_t at) {
    return at == 0 || (at < ctx.imageSize && std::memchr(ctx.image + at, 0, ctx.imageSize - at));
  };
  if (!inChunk(ctx.chunkBegin, 4)) return Fail(fault, "no font count");
  const uint32_t count = U32(ctx.image + ctx.chunkBegin);
  // Computed in 64 bits: even a count of 0xFFFFFFFF gives a table end of about 16 GiB rather than
  // a wrapped small value.
  const uint64_t tableEnd = uint64_t(ctx.chunkBegin) + 4 + uint64_t(count) * 4;
  // The map takes the chunk's last 512 bytes, so the offset table must end at least that far
  // before the chunk's end.
  if (tableEnd + kMapBytes > ctx.chunkEnd)
    return Fail(fault, std::to_string(count) + " font offsets and the character map run past the chunk");
  // Cannot underflow, since the check above proved chunkEnd ≥ tableEnd + 512.
  const uint32_t mapAt = ctx.chunkEnd - kMapBytes;
  std::vector<uint32_t> offsets(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = U32(ctx.image + ctx.chunkBegin + 4 + 4ull * i);
    offsets[i] = at;
    if (!at) continue;
    const std::string which = "font " + std::to_string(i) + ": ";
    // A record head may not reach into the map: with the map at 0x2000, a record at 0x1FE0 ends at
    // 0x200C and fails.
    if (!inChunk(at, kRecordHead) || at + uint64_t(kRecordHead) > mapAt)
      return Fail(fault, which + "record lies outside the chunk");
    const uint8_t* r = ctx.image + at;
    if (!textAt(U32(r))) return Fail(fault, which + "name lies outside the image");
    if (!textAt(U32(r + 4))) return Fail(fault, which + "face name lies outside the image");
    const uint32_t entry = U32(r + 28);
    if (entry) {
      const uint64_t end = uint64_t(entry) + sizeof(TexturePageEntry);
      const bool ok = ctx.entriesEnd > ctx.entriesBegin ? entry >= ctx.entriesBegin && end <= ctx.entriesEnd
                                                        : end <= ctx.imageSize;
      if (!ok) return Fail(fault, which + "page entry lies outside the page entries");
    }
    const uint32_t glyphs = U32(r + 40);
    // Glyph offsets are four bytes each and follow the 44-byte head.
    if (!inChunk(uint64_t(at) + kRecordHead, uint64_t(glyphs) * 4))
      return Fail(fault, which + std::to_string(glyphs) + " glyph offsets run past the chunk");
    // The first glyph is never compared, so it may hold any character, 0 included.
    uint32_t previous = 0;
    for (uint32_t g = 0; g < glyphs; ++g) {
      const uint32_t glyph = U32(r + kRecordHead + 4ull * g);
      if (!inChunk(glyph, sizeof(FontGlyph)))
        return Fail(fault, which + "glyph " + std::to_string(g) + " lies outside the chunk");
      // The glyph's kerning-pair count is the half-word at 14, read only after the whole FontGlyph
      // was found inside the chunk.
      const uint16_t pairs = U16(ctx.image + glyph + 14);
      // Each kerning pair is four bytes and follows the fixed glyph.
      if (!inChunk(uint64_t(glyph) + sizeof(FontGlyph), uint64_t(pairs) * 4))
        return Fail(fault, which + "kerning of glyph " + std::to_string(g) + " runs past the chunk");
      // Lookup is a binary search over the records as stored.
      const uint16_t character = U16(ctx.image + glyph);
      // Characters must rise strictly, so a repeated character fails just as a drop does.
      if (g > 0 && character <= previous)
        return Fail(fault, which + "glyphs are not in ascending character order");
      previous = character;
    }
  }
  // The map passed is the chunk's last 512 bytes, found above.
  Font_LoadChecked(ctx.image, offsets, ctx.image + mapAt);
  return true;
}
