/*
 * Reads the path table: a count and offsets, each non-zero offset leading to a 20-byte header
 * (name, kind, closed, precision, point count) followed by points of three floats each. A zero
 * offset leaves its slot without present set. Any failure rejects the chunk and leaves out
 * unchanged.
 */
#include "assets/image_records.h"

bool Path_Read(ChunkReader& r, std::vector<PathRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "path count");
  if (!r.Fits(b + 4, n, 4, "path offsets")) return false;
  std::vector<PathRecord> paths(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "path offset");
    if (at == 0) continue;
    if (!r.Record(at, 20, "path record")) break;
    PathRecord& p = paths[i];
    p.present = true;
    p.name = r.String(r.U32(at, "path name"), "path name");
    p.kind = r.U32(at + 4ull, "path kind");
    p.closed = r.U32(at + 8ull, "path closed") != 0;
    p.precision = r.I32(at + 12ull, "path precision");
    const uint32_t points = r.U32(at + 16ull, "point count");
    // Example: 4 points need 48 bytes after the header, and if they do not fit the loop stops.
    if (!r.Fits(at + 20ull, points, 12, "path points")) break;
    p.points.resize(points);
    for (uint32_t k = 0; k < points; ++k) {
      const uint64_t q = at + 20ull + 12ull * k;
      p.points[k] = {r.F32(q, "point"), r.F32(q + 4, "point"), r.F32(q + 8, "point")};
    }
  }
  if (!r.Ok()) return false;
  *out = std::move(paths);
  return true;
}
