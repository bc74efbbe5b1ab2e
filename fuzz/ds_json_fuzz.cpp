// The JSON reader of the maps: the input is decoded (with the wrapping of
// text that is not an object), written back as JSON, and that text read
// again as an object. A finding is a crash, a sanitizer report, a hang or
// runaway memory.
#include "quiet_console.h"
#include "ds/ds_containers.h"
#include "ds/ds_json.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t id = Json_Decode(text.c_str());
  if (id >= 0) {
    const std::string written = Json_Encode(id);
    Json_MapFromText(written.c_str(), -1);
    Json_MapFromText(written.c_str(), id);
  }
  Json_MapFromText(text.c_str(), -1);
  DS_FreeAll();
  return 0;
}
