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
    if (!slot || c.Length() == 0) continue;
    ChunkReader r(ctx, c);
    // Each starts with its entry count; the entries' words must fit.
    const uint32_t n = r.U32(c.begin, "entry count");
    r.Fits(c.begin + 4ull, n, 4, "entries");
    if (!r.Ok()) {
      *fault = std::string(c.tag) + ": " + r.Fault();
      return false;
    }
    *slot = c;
    *count = n;
    *has = true;
  }
  out->valid = true;
  return true;
}
