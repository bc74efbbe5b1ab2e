/*
 * Parses the extension chunk into a three-level tree of packages, files and functions. Extn_Read
 * reads a package count and offset table at the chunk start. It follows each non-zero offset into
 * ReadPackage, whose file-offset table leads to ReadFile, whose function-offset table leads to
 * ReadFunction. A zero offset at any level leaves that slot default-constructed, since only the
 * readers set present. Every level shares one ChunkReader and checks its Ok state between steps,
 * and the output vector is replaced only when the whole walk ends with the reader still Ok.
 */
#include "assets/image_records.h"

namespace {

// Caps how many argument kinds are stored per function, while argCount keeps the full count from
// the record.
constexpr uint32_t kMaxStoredArgKinds = 16;

bool ReadFunction(ChunkReader& r, uint32_t at, ExtnFunctionRecord* f) {
  const uint32_t args = r.U32(at + 20ull, "extension function argument count");
  // The whole record, argument kinds included, counts against the chunk.
  if (!r.Ok() || !r.Record(at, 24ull + 4ull * args, "extension function")) return false;
  f->present = true;
  f->name = r.String(r.U32(at, "extension function name"), "extension function name");
  const uint32_t id = r.U32(at + 4ull, "extension function id");
  // The range check runs only while the reader is Ok, so it never acts on an id that came from a
  // failed read.
  if (r.Ok() && id > uint32_t(kExtnMaxFunctionId)) {
    r.Fail("extension function id %u is above %d", id, kExtnMaxFunctionId);
    return false;
  }
  f->id = int32_t(id);
  f->kind = r.I32(at + 8ull, "extension function kind");
  f->resultKind = r.I32(at + 12ull, "extension function result kind");
  f->externalName = r.String(r.U32(at + 16ull, "extension external name"), "extension external name");
  f->argCount = int32_t(args);
  // Example: a record declaring 20 arguments stores argCount 20 but only the first 16 kinds, read
  // from bytes 24 to 87.
  const uint32_t stored = args < kMaxStoredArgKinds ? args : kMaxStoredArgKinds;
  f->argKinds.resize(stored);
  for (uint32_t k = 0; k < stored; ++k) f->argKinds[k] = r.I32(at + 24ull + 4ull * k, "extension argument kind");
  return r.Ok();
}

bool ReadFile(ChunkReader& r, uint32_t at, ExtnFileRecord* file) {
  const uint32_t count = r.U32(at + 16ull, "extension function count");
  if (!r.Ok() || !r.Record(at, 20ull + 4ull * count, "extension file")) return false;
  file->present = true;
  file->fileName = r.String(r.U32(at, "extension file name"), "extension file name");
  file->finalName = r.String(r.U32(at + 4ull, "extension final name"), "extension final name");
  file->initName = r.String(r.U32(at + 8ull, "extension init name"), "extension init name");
  file->kind = r.I32(at + 12ull, "extension file kind");
  file->functions.resize(count);
  for (uint32_t i = 0; i < count && r.Ok(); ++i) {
    const uint32_t f = r.U32(at + 20ull + 4ull * i, "extension function offset");
    // A zero offset leaves the function slot empty, and a failing function aborts the whole file.
    if (f != 0 && !ReadFunction(r, f, &file->functions[i])) return false;
  }
  return r.Ok();
}

bool ReadPackage(ChunkReader& r, uint32_t at, ExtnPackageRecord* p) {
  const uint32_t count = r.U32(at + 12ull, "extension file count");
  if (!r.Ok() || !r.Record(at, 16ull + 4ull * count, "extension package")) return false;
  p->present = true;
  p->name = r.String(r.U32(at, "extension package name"), "extension package name");
  p->second = r.String(r.U32(at + 4ull, "extension package text"), "extension package text");
  p->third = r.String(r.U32(at + 8ull, "extension package text"), "extension package text");
  p->files.resize(count);
  for (uint32_t i = 0; i < count && r.Ok(); ++i) {
    const uint32_t f = r.U32(at + 16ull + 4ull * i, "extension file offset");
    if (f != 0 && !ReadFile(r, f, &p->files[i])) return false;
  }
  return r.Ok();
}

}  // namespace

bool Extn_Read(ChunkReader& r, std::vector<ExtnPackageRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "extension package count");
  // The offset table is checked before n package records are allocated from an untrusted count.
  if (!r.Fits(b + 4, n, 4, "extension package offsets")) return false;
  std::vector<ExtnPackageRecord> packages(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "extension package offset");
    // A failing package stops the loop, and the Ok check below then rejects the chunk and leaves
    // out unchanged.
    if (at != 0 && !ReadPackage(r, at, &packages[i])) break;
  }
  if (!r.Ok()) return false;
  *out = std::move(packages);
  return true;
}
