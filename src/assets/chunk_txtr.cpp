/*
 * Reads TPAG entries, eleven little-endian int16 fields each, and keeps each entry's own offset.
 * Reads TXTR entries, whose layout depends on newFormat, and checks that each encoded image starts
 * inside the chunk. Each image's length is then derived from where the others start. Both readers
 * stop at the first fault and write *out only on success.
 */
#include "assets/image_records.h"

#include <algorithm>

bool Tpag_Read(ChunkReader& r, std::vector<TexturePageEntryRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "page entry count");
  if (!r.Fits(b + 4, n, 4, "page entry offsets")) return false;
  std::vector<TexturePageEntryRecord> entries(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "page entry offset");
    // 22 bytes: eleven 2-byte fields.
    if (!r.Record(at, 22, "page entry")) break;
    TexturePageEntryRecord& e = entries[i];
    // The order here is the field order in the entry: field k is read at at + 2k.
    int16_t* f[] = {&e.sourceX, &e.sourceY, &e.sourceW, &e.sourceH, &e.targetX, &e.targetY,
                    &e.targetW, &e.targetH, &e.boundW,  &e.boundH,  &e.page};
    for (int k = 0; k < 11; ++k) *f[k] = r.I16(at + 2ull * k, "page entry");
    e.at = at;
  }
  if (!r.Ok()) return false;
  *out = std::move(entries);
  return true;
}

bool Txtr_Read(ChunkReader& r, bool newFormat, std::vector<TextureRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "texture count");
  if (!r.Fits(b + 4, n, 4, "texture offsets")) return false;
  // Old entries hold flags and the data offset; new ones put textureValue between them, so the
  // data offset is always the last word.
  const uint32_t entrySize = newFormat ? 12 : 8;
  std::vector<TextureRecord> textures(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "texture offset");
    if (!r.Record(at, entrySize, "texture entry")) break;
    TextureRecord& t = textures[i];
    t.flags = r.U32(at, "texture flags");
    if (newFormat) t.textureValue = r.U32(at + 4ull, "texture value");
    t.dataOffset = r.U32(at + entrySize - 4ull, "texture data offset");
    // Only the start is checked here; the derived length below keeps each image within the chunk's
    // end.
    if (r.Ok() && (t.dataOffset < r.Span().begin || t.dataOffset >= r.Span().end)) {
      r.Fail("texture %u: encoded image at %u lies outside the chunk", i, t.dataOffset);
    }
  }
  if (!r.Ok()) return false;
  // The encoded images carry no length: each runs up to the next one or the
  // end of the chunk, which bounds what a decoder may read.
  std::vector<uint32_t> starts;
  for (const TextureRecord& t : textures) starts.push_back(t.dataOffset);
  std::sort(starts.begin(), starts.end());
  for (TextureRecord& t : textures) {
    // upper_bound finds the first start above this one, so textures that share an offset get the
    // same length. For example, with starts 100, 200 and 200 in a chunk ending at 500, the first
    // gets 100 and both others get 300.
    auto next = std::upper_bound(starts.begin(), starts.end(), t.dataOffset);
    t.dataLength = (next == starts.end() ? r.Span().end : *next) - t.dataOffset;
  }
  *out = std::move(textures);
  return true;
}
