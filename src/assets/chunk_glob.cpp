/*
 * Reads the global script list, a count followed by that many 32-bit ids. The ids are written to
 * out even if a read failed, and the return value reports whether one did.
 */
#include "assets/image_records.h"

bool Glob_Read(ChunkReader& r, std::vector<int32_t>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "global script count");
  if (!r.Fits(b + 4, n, 4, "global script list")) return false;
  std::vector<int32_t> ids(n);
  for (uint32_t i = 0; i < n; ++i) ids[i] = r.I32(b + 4 + 4ull * i, "global script");
  *out = std::move(ids);
  return r.Ok();
}
