/*
 * Builds one texture per TXTR page, then rewrites each TPAG entry's page number in place into the
 * id of the texture made for that page. Every count, offset and record in both chunks is checked
 * before the first texture is created, so a fault leaves no textures behind. A page whose image
 * fails to decode still gets a slot id, which keeps pageIds indexed by page number.
 */
#include "gfx/texture_pages.h"

#include "core/console.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Reads a little-endian 32-bit word byte by byte, so it needs no alignment and gives the same
// value on any host.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Whether [at, at + bytes) lies within [begin, end); the 64-bit arguments keep at + bytes from
// wrapping, e.g. at 0xFFFFFFF0 plus 0x20 stays above any 32-bit end.
bool Inside(uint64_t at, uint64_t bytes, uint32_t begin, uint32_t end) { return at >= begin && at + bytes <= end; }

}  // namespace

bool TexturePages_Load(const TexturePagesContext& ctx, std::vector<int32_t>* pageIds, std::string* fault) {
  // Cleared first so that a failed load reports no ids.
  pageIds->clear();
  const uint8_t* img = ctx.image;
  // Both chunk ranges must lie inside the image and be ordered before any offset within them is
  // trusted.
  if (!img || ctx.txtrEnd > ctx.imageSize || ctx.tpagEnd > ctx.imageSize || ctx.txtrBegin > ctx.txtrEnd ||
      ctx.tpagBegin > ctx.tpagEnd) {
    *fault = "TXTR: chunk outside the image";
    return false;
  }
  if (!Inside(ctx.txtrBegin, 4, ctx.txtrBegin, ctx.txtrEnd)) {
    *fault = "TXTR: no page count";
    return false;
  }
  const uint32_t n = U32(img + ctx.txtrBegin);
  // n offsets of 4 bytes follow the count: for n = 3, bytes txtrBegin + 4 up to txtrBegin + 16
  // must lie in the chunk.
  if (!Inside(uint64_t(ctx.txtrBegin) + 4, uint64_t(n) * 4, ctx.txtrBegin, ctx.txtrEnd)) {
    *fault = "TXTR: page offsets run past the chunk";
    return false;
  }
  // An entry is two or three words, and its image offset is always the last word, hence at +
  // entrySize - 4 below.
  const uint32_t entrySize = ctx.newFormat ? 12 : 8;
  std::vector<uint32_t> starts(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = U32(img + ctx.txtrBegin + 4 + 4ull * i);
    if (!Inside(at, entrySize, ctx.txtrBegin, ctx.txtrEnd)) {
      *fault = "TXTR: page entry outside the chunk";
      return false;
    }
    starts[i] = U32(img + at + entrySize - 4);
    // An image start needs only one byte inside the chunk; its extent comes later from the sorted
    // starts.
    if (!Inside(starts[i], 1, ctx.txtrBegin, ctx.txtrEnd)) {
      *fault = "TXTR: page image outside the chunk";
      return false;
    }
  }
  // Images carry no length: each runs to the next one or the chunk's end,
  // which bounds what a decoder may read.
  std::vector<uint32_t> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  uint32_t entryCount = 0;
  // An empty TPAG body means no entries, and entryCount stays 0.
  if (ctx.tpagEnd > ctx.tpagBegin) {
    if (!Inside(ctx.tpagBegin, 4, ctx.tpagBegin, ctx.tpagEnd)) {
      *fault = "TPAG: no entry count";
      return false;
    }
    entryCount = U32(img + ctx.tpagBegin);
    if (!Inside(uint64_t(ctx.tpagBegin) + 4, uint64_t(entryCount) * 4, ctx.tpagBegin, ctx.tpagEnd)) {
      *fault = "TPAG: entry offsets run past the chunk";
      return false;
    }
    for (uint32_t i = 0; i < entryCount; ++i)
      if (!Inside(U32(img + ctx.tpagBegin + 4 + 4ull * i), sizeof(TexturePageEntry), ctx.tpagBegin, ctx.tpagEnd)) {
        *fault = "TPAG: entry outside the chunk";
        return false;
      }
  }
  for (uint32_t i = 0; i < n; ++i) {
    // upper_bound skips starts equal to this one, so duplicate offsets get the same extent: starts
    // 100, 100 and 400 with txtrEnd 900 give sizes 300, 300 and 500.
    auto next = std::upper_bound(sorted.begin(), sorted.end(), starts[i]);
    const uint32_t end = next == sorted.end() ? ctx.txtrEnd : *next;
    const int32_t id = Texture_CreatePage(ctx.image + starts[i], end - starts[i]);
    pageIds->push_back(id);
    // The page stays as an empty texture that draws nothing; say which one.
    const TextureSlot* slot = Texture_GetSlot(id);
    if (!slot || !slot->texture || slot->texture->width <= 0)
      err_csol->Output("Texture page %u: its %s image could not be decoded\n", i,
                       NativeTexture_DataKind(ctx.image + starts[i], end - starts[i]));
  }
  // Two offsets naming one entry must not translate its page twice.
  std::unordered_set<uint32_t> done;
  for (uint32_t i = 0; i < entryCount; ++i) {
    const uint32_t at = U32(img + ctx.tpagBegin + 4 + 4ull * i);
    if (!done.insert(at).second) continue;
    TexturePageEntry* e = reinterpret_cast<TexturePageEntry*>(ctx.image + at);
    // Only page numbers in [0, n) are translated; the int16_t cast keeps the low 16 bits of the
    // id.
    if (e->tpage >= 0 && uint32_t(e->tpage) < n) e->tpage = int16_t((*pageIds)[size_t(e->tpage)]);
    else err_csol->Output("what!!!!\n");
  }
  return true;
}
