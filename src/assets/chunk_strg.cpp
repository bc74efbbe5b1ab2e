#include "assets/image_records.h"

// STRG's offsets point at a string's length word, not at its text.
bool Strg_Read(ChunkReader& r, std::vector<const char*>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "string count");
  if (!r.Fits(b + 4, n, 4, "string offsets")) return false;
  std::vector<const char*> strings(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "string offset");
    if (!r.Record(at, 5, "string")) break;
    strings[i] = r.String(at + 4, "string");
  }
  if (!r.Ok()) return false;
  *out = std::move(strings);
  return true;
}
