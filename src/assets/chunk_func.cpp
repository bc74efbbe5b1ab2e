/*
 * Reads the function table of 12-byte entries (name, reference count, first reference). For images
 * with a bytecode version, it also reads the per-code local names that follow the entries. Without
 * a bytecode version there is no count word, so the entry count is derived from the chunk length.
 */
#include "assets/image_records.h"

bool Func_Read(ChunkReader& r, FunctionsRecord* out) {
  FunctionsRecord f;
  const uint64_t b = r.Span().begin;
  uint64_t at = b;
  uint64_t n;
  if (r.Context().bytecodeVersion) {
    n = r.U32(b, "function count");
    at = b + 4;
    if (!r.Fits(at, n, 12, "functions")) return false;
  } else {
    // Example: a 100-byte chunk gives 8 entries, and the 4 leftover bytes are ignored.
    n = (r.Span().end - b) / 12;
  }
  f.entries.resize(n);
  for (uint64_t i = 0; i < n; ++i, at += 12) {
    FunctionRecord& e = f.entries[i];
    e.name = r.String(r.U32(at, "function name"), "function name");
    e.references = r.U32(at + 4, "reference count");
    e.firstReference = r.U32(at + 8, "first reference");
    // Every function must have a name, and a missing one fails the whole chunk.
    if (r.Ok() && !e.name) r.Fail("function %llu has no name", (unsigned long long)i);
  }
  // The locals section is read only when bytes remain after the last function entry.
  if (r.Context().bytecodeVersion && r.Ok() && at < r.Span().end) {
    // The locals of each code entry: count, then {local count, code name,
    // local count x {unused word, local name}}.
    const uint32_t codes = r.U32(at, "code locals count");
    at += 4;
    if (!r.Fits(at, codes, 8, "code locals")) return false;
    f.codeLocals.resize(codes);
    for (uint32_t c = 0; c < codes && r.Ok(); ++c) {
      CodeLocalsRecord& cl = f.codeLocals[c];
      const uint32_t locals = r.U32(at, "local count");
      cl.codeName = r.String(r.U32(at + 4, "code name"), "code name");
      at += 8;
      if (!r.Fits(at, locals, 8, "locals")) break;
      cl.locals.resize(locals);
      // Only the word at +4 of each 8-byte pair is kept as the local's name.
      for (uint32_t k = 0; k < locals; ++k, at += 8) cl.locals[k] = r.String(r.U32(at + 4, "local name"), "local name");
    }
  }
  if (!r.Ok()) return false;
  *out = std::move(f);
  return true;
}
