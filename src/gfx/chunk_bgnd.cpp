// The BGND chunk: u32 count, count record offsets (0: empty slot), then the
// records of five words (name, transparent, smooth, preload, page entry),
// which new-format data extends with the tile-set words. Every offset is
// checked before anything is read through it.
#include "gfx/background.h"

#include "gfx/texture_page.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Receives the offsets in slot order, zeros included, and is reached only after Background_Load
// has checked every non-zero entry.
void Background_LoadChecked(uint8_t* image, const std::vector<uint32_t>& offsets, bool newFormat);

namespace {

// Assembles a little-endian word byte by byte, so an unaligned offset such as 0x1003 reads the
// same as an aligned one.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Stores the tagged text only when a fault string was passed, and always returns false so callers
// can return it directly.
bool Fail(std::string* fault, const std::string& text) {
  if (fault) *fault = "BGND: " + text;
  return false;
}

}  // namespace

bool Background_Load(const BackgroundChunkContext& ctx, std::string* fault) {
  Background_Init();
  // The sum is taken in 64 bits, so an offset near the top cannot wrap back inside: 0xFFFFFFF0
  // plus 20 gives 0x100000004, past any 32-bit chunk end.
  const auto inChunk = [&](uint64_t at, uint64_t bytes) { return at >= ctx.chunkBegin && at + bytes <= ctx.chunkEnd; };
  // The chunk must sit inside the image before any chunk-relative check means anything.
  if (!ctx.image || ctx.chunkEnd > ctx.imageSize || ctx.chunkBegin > ctx.chunkEnd)
    return Fail(fault, "chunk outside the image");
  if (!inChunk(ctx.chunkBegin, 4)) return Fail(fault, "no background count");
  const uint32_t count = U32(ctx.image + ctx.chunkBegin);
  // The whole offset table must fit after the count word: a count of 10 needs 40 bytes.
  if (!inChunk(uint64_t(ctx.chunkBegin) + 4, uint64_t(count) * 4))
    return Fail(fault, std::to_string(count) + " background offsets run past the chunk");
  std::vector<uint32_t> offsets(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = U32(ctx.image + ctx.chunkBegin + 4 + 4ull * i);
    offsets[i] = at;
    // A zero offset is an empty slot: it stays in the table, and nothing is checked for it.
    if (!at) continue;
    const std::string which = "background " + std::to_string(i) + ": ";
    // The five words of a record take 20 bytes.
    if (!inChunk(at, 20)) return Fail(fault, which + "record lies outside the chunk");
    const uint32_t name = U32(ctx.image + at);
    // A non-zero name must find a terminating zero byte before the image's end, so the string can
    // be read without running off it.
    if (name && (name >= ctx.imageSize || !std::memchr(ctx.image + name, 0, ctx.imageSize - name)))
      return Fail(fault, which + "name lies outside the image");
    const uint32_t entry = U32(ctx.image + at + 16);
    if (entry) {
      const uint64_t end = uint64_t(entry) + sizeof(TexturePageEntry);
      // With a known page-entry range, the entry must lie wholly within it; without one (end not
      // above begin), only the image's end bounds it.
      const bool ok = ctx.entriesEnd > ctx.entriesBegin ? entry >= ctx.entriesBegin && end <= ctx.entriesEnd
                                                        : end <= ctx.imageSize;
      if (!ok) return Fail(fault, which + "page entry lies outside the page entries");
    }
    if (ctx.newFormat) {
      if (!inChunk(at, 64)) return Fail(fault, which + "tile-set words run past the chunk");
      // A word at 20 of 2 or more brings a frame table of tiles × frames words after the 64-byte
      // record: 16 tiles × 4 frames need 256 bytes from at + 64.
      if (U32(ctx.image + at + 20) >= 2) {
        const uint64_t tiles = U32(ctx.image + at + 48), frames = U32(ctx.image + at + 44);
        if (!inChunk(uint64_t(at) + 64, tiles * frames * 4)) return Fail(fault, which + "frame table runs past the chunk");
      }
    }
  }
  // Reached only when every record passed, because each failure above returns before anything is
  // loaded.
  Background_LoadChecked(ctx.image, offsets, ctx.newFormat);
  return true;
}
