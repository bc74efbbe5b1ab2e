/*
 * Reads the script table: a count, then offsets to 8-byte entries that each hold a name and a code
 * index. A zero offset leaves its slot without present set. Any read failure stops the loop and
 * rejects the chunk without touching out.
 */
#include "assets/image_records.h"

bool Scpt_Read(ChunkReader& r, std::vector<ScriptRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "script count");
  if (!r.Fits(b + 4, n, 4, "script offsets")) return false;
  std::vector<ScriptRecord> scripts(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "script offset");
    if (at == 0) continue;
    if (!r.Record(at, 8, "script entry")) break;
    scripts[i].present = true;
    scripts[i].name = r.String(r.U32(at, "script name"), "script name");
    scripts[i].codeIndex = r.U32(at + 4, "script code index");
  }
  if (!r.Ok()) return false;
  *out = std::move(scripts);
  return true;
}
