#include "assets/image_records.h"

bool Vari_Read(ChunkReader& r, VariablesRecord* out) {
  VariablesRecord v;
  const uint64_t b = r.Span().begin;
  uint64_t at = b;
  uint32_t entrySize = 12;
  if (r.Context().bytecodeVersion) {
    v.globalCount = r.U32(b, "global count");
    v.instanceCount = r.U32(b + 4, "instance count");
    v.localCount = r.U32(b + 8, "local count");
    at = b + 12;
    entrySize = 20;
  }
  if (!r.Ok()) return false;
  // The counts size the name tables up front; no game has anywhere near
  // this many slots, and a forged count must not claim gigabytes.
  const struct {
    uint32_t count;
    const char* what;
  } counts[] = {{v.globalCount, "global"}, {v.instanceCount, "instance"}, {v.localCount, "local"}};
  for (const auto& c : counts)
    if (c.count > kVariableCountLimit) {
      r.Fail("%u %s variables is more than %u", c.count, c.what, kVariableCountLimit);
      return false;
    }
  // The entries run to the end of the chunk.
  const uint64_t n = (r.Span().end - at) / entrySize;
  v.entries.resize(n);
  for (uint64_t i = 0; i < n; ++i, at += entrySize) {
    VariableRecord& e = v.entries[i];
    e.name = r.String(r.U32(at, "variable name"), "variable name");
    if (entrySize == 20) {
      e.scope = r.I32(at + 4, "variable scope");
      e.id = r.I32(at + 8, "variable id");
      // Ids are slot numbers: a global's grows the name table to reach it.
      if (r.Ok() && e.id >= int32_t(kVariableCountLimit))
        r.Fail("variable %llu has id %d, more than %u", (unsigned long long)i, e.id, kVariableCountLimit);
    }
    e.references = r.U32(at + entrySize - 8, "reference count");
    e.firstReference = r.U32(at + entrySize - 4, "first reference");
    if (r.Ok() && !e.name) r.Fail("variable %llu has no name", (unsigned long long)i);
  }
  if (!r.Ok()) return false;
  *out = std::move(v);
  return true;
}
