// The debug-information file: any bytes as the file, its chunks located and
// every placed instance's name looked up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/image_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  DebugInfoRecord info;
  std::string fault;
  if (!DebugInfo_Read(data, size, &info, &fault)) return 0;
  const uint32_t names = info.instCount < 4096 ? info.instCount + 1 : 4096;
  for (uint32_t n = 0; n < names; ++n) {
    const char* name = DebugInfo_InstanceName(data, size, info, n);
    if (!name) continue;
    const auto* at = reinterpret_cast<const uint8_t*>(name);
    if (at < data || at >= data + size) std::abort();
    if (!std::memchr(at, 0, size_t(data + size - at))) std::abort();
  }
  return 0;
}
