/*
 * Reads the TMLN table into time lines, each a name and its moments, and each moment a step and
 * the code ids of its actions. Every nested count is checked with Fits before anything is resized
 * or looped over, and every offset goes through Record. A break in an inner loop leaves a fault,
 * so the r.Ok() test in each outer loop stops the whole walk.
 */
#include "assets/image_records.h"

bool Tmln_Read(ChunkReader& r, std::vector<TimeLineRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "time line count");
  if (!r.Fits(b + 4, n, 4, "time line offsets")) return false;
  std::vector<TimeLineRecord> lines(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "time line offset");
    if (at == 0) continue;
    if (!r.Record(at, 8, "time line record")) break;
    TimeLineRecord& t = lines[i];
    t.present = true;
    t.name = r.String(r.U32(at, "time line name"), "time line name");
    const uint32_t moments = r.U32(at + 4ull, "moment count");
    // Moments lie inline after the 8-byte header, 8 bytes each: the step, then the offset of its
    // action list.
    if (!r.Fits(at + 8ull, moments, 8, "moments")) break;
    t.moments.resize(moments);
    for (uint32_t m = 0; m < moments && r.Ok(); ++m) {
      MomentRecord& mo = t.moments[m];
      mo.step = r.I32(at + 8ull + 8ull * m, "moment step");
      const uint32_t list = r.U32(at + 12ull + 8ull * m, "moment actions");
      // The action list is elsewhere: a count word followed by that many action offsets.
      if (!r.Record(list, 4, "moment action list")) break;
      const uint32_t actions = r.U32(list, "action count");
      if (!r.Fits(list + 4ull, actions, 4, "action offsets")) break;
      mo.codeIds.resize(actions);
      for (uint32_t a = 0; a < actions && r.Ok(); ++a) {
        const uint32_t act = r.U32(list + 4ull + 4ull * a, "action offset");
        // Only the word at offset 32 of each 56-byte action record is kept.
        if (!r.Record(act, 56, "action record")) break;
        mo.codeIds[a] = r.I32(act + 32ull, "action code id");
      }
    }
  }
  if (!r.Ok()) return false;
  *out = std::move(lines);
  return true;
}
