/*
 * Indexes a debug-information file, itself a FORM, by keeping the span and entry count of its
 * DBGI, SCPT and INST chunks. Names of placed instances are then looked up from INST.
 * DebugInfo_InstanceName needs a record filled by a successful DebugInfo_Read, and it checks every
 * offset against the whole file rather than a chunk.
 */
#include "assets/image_records.h"

#include <cstring>

bool DebugInfo_Read(const uint8_t* data, size_t size, DebugInfoRecord* out, std::string* fault) {
  *out = DebugInfoRecord{};
  const FormLayout form = Form_Parse(data, size);
  if (!form.valid) {
    *fault = form.fault;
    return false;
  }
  const ImageContext ctx = ImageContext_For(data, size, form);
  for (const ChunkSpan& c : form.chunks) {
    ChunkSpan* slot = nullptr;
    uint32_t* count = nullptr;
    bool* has = nullptr;
    if (std::memcmp(c.tag, "DBGI", 4) == 0) { slot = &out->dbgi; count = &out->dbgiCount; has = &out->hasDbgi; }
    else if (std::memcmp(c.tag, "SCPT", 4) == 0) { slot = &out->scpt; count = &out->scptCount; has = &out->hasScpt; }
    else if (std::memcmp(c.tag, "INST", 4) == 0) { slot = &out->inst; count = &out->instCount; has = &out->hasInst; }
    // Other tags and empty chunks are skipped; a later chunk with the same tag replaces an earlier
    // one.
    if (!slot || c.Length() == 0) continue;
    ChunkReader r(ctx, c);
    // Each starts with its entry count; the entries' words must fit.
    const uint32_t n = r.U32(c.begin, "entry count");
    // The result is not tested here; a failure shows in Ok() just below.
    r.Fits(c.begin + 4ull, n, 4, "entries");
    if (!r.Ok()) {
      *fault = std::string(c.tag) + ": " + r.Fault();
      return false;
    }
    *slot = c;
    *count = n;
    *has = true;
  }
  // Reached only when every recognised chunk passed; on failure *out keeps whatever was filled
  // before.
  out->valid = true;
  return true;
}

namespace {
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

const char* DebugInfo_InstanceName(const uint8_t* data, size_t size, const DebugInfoRecord& info, uint32_t n) {
  if (!data || !info.hasInst || n >= info.instCount) return nullptr;
  const uint64_t entry = uint64_t(info.inst.begin) + 4 + uint64_t(n) * 4;
  if (entry + 4 > size) return nullptr;
  const uint32_t record = Le32(data + entry);
  // The record's first word must lie inside the file.
  if (uint64_t(record) + 4 > size) return nullptr;
  const uint32_t name = Le32(data + record);
  // memchr over the rest of the file makes sure a terminator follows the name before the file
  // ends.
  if (name >= size || !std::memchr(data + name, 0, size - name)) return nullptr;
  return reinterpret_cast<const char*>(data + name);
}
