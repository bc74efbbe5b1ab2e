/*
 * Parses the shader table into ShaderEntryRecord values, one slot per offset. Precompiled blocks
 * are not copied; only their offsets and lengths are kept, and those are range-checked against the
 * whole image size rather than the chunk.
 */
#include "assets/image_records.h"

// u32 count, count entry offsets (0: no entry); an entry is name, type,
// eight source texts, the attribute names, then (type bit 31) the extended
// part: a version, four precompiled blocks from version 1, two further
// (offset, word) pairs from version 2.
bool Shdr_Read(ChunkReader& r, std::vector<ShaderEntryRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "shader count");
  if (!r.Fits(b + 4, n, 4, "shader offsets")) return false;
  std::vector<ShaderEntryRecord> entries(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "shader offset");
    if (at == 0) continue;
    // 44 bytes covers the name, the type, eight source offsets and the attribute count.
    if (!r.Record(at, 44, "shader entry")) break;
    ShaderEntryRecord& e = entries[i];
    e.present = true;
    e.name = r.String(r.U32(at, "shader name"), "shader name");
    e.typeWord = r.U32(at + 4ull, "shader type");
    for (int k = 0; k < 8; ++k) {
      const uint32_t text = r.U32(at + 8ull + 4ull * uint64_t(k), "shader source");
      // A zero source offset becomes a null pointer instead of a string read.
      e.sources[k] = text ? r.String(text, "shader source") : nullptr;
    }
    const uint32_t attributes = r.U32(at + 40ull, "attribute count");
    if (!r.Fits(at + 44ull, attributes, 4, "attribute names")) break;
    for (uint32_t k = 0; k < attributes && r.Ok(); ++k)
      e.attributes.push_back(r.String(r.U32(at + 44ull + 4ull * k, "attribute name"), "attribute name"));
    // Without type bit 31, the entry ends after the attribute names.
    if (!(e.typeWord & 0x80000000u)) continue;
    uint64_t q = at + 44ull + 4ull * attributes;
    e.version = r.U32(q, "shader version");
    q += 4;
    if (e.version >= 1) {
      for (int k = 0; k < 4; ++k, q += 8) {
        e.precompiledOffset[k] = r.U32(q, "precompiled offset");
        e.precompiledLength[k] = r.U32(q + 4, "precompiled length");
        // The sum is taken in 64 bits; for example, offset 0xFFFFFF00 with length 0x200 gives
        // 0x100000100 instead of wrapping to 0x100. A zero offset skips the check.
        const uint64_t end = uint64_t(e.precompiledOffset[k]) + e.precompiledLength[k];
        if (e.precompiledOffset[k] != 0 && end > r.Context().size)
          r.Fail("shader %u: precompiled block %d runs past the image", i, k);
      }
    }
    if (e.version >= 2) {
      for (int k = 0; k < 2; ++k, q += 8) {
        e.extraOffset[k] = r.U32(q, "shader extra offset");
        // The second word of each pair is read but not stored.
        r.U32(q + 4, "shader extra word");
      }
    }
  }
  if (!r.Ok()) return false;
  *out = std::move(entries);
  return true;
}
