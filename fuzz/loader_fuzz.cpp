// Both passes of the image loader, and the debug-file reader, over any bytes.
// A finding is a crash, a sanitizer report, a hang or runaway memory.
#include "core/console.h"
#include "world/runner/game_data.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Accepts every name, so that the reference chains of VARI and FUNC are
// walked and patched instead of stopping at the first unknown name.
int32_t AnyBuiltinVariable(const char* name) { return name[0] == 'b' ? 7 : -1; }
int32_t AnyVariable(const char*, int32_t, int32_t id) { return id & 0x0FFFFFFF; }
int32_t AnyFunction(const char* name) { return int32_t(std::strlen(name)); }
const NameBinder kBinder = {AnyBuiltinVariable, AnyVariable, AnyFunction};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_ConsoleSettings.headless = true;   // no console output per input
  Console_Configure();
  GameData_SetNameBinder(&kBinder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  if (FormPrescan(image.data(), image.size())) FormProcessChunks(image.data(), image.size());
  FreeGameData();
  // Again with the container's length word made right, so that mutations get
  // past the first check and into the chunk readers.
  if (size >= 8 && size - 8 <= 0xFFFFFFFFu) {
    const uint32_t length = uint32_t(size - 8);
    std::memcpy(image.data(), data, size);   // the first run patched the copy
    for (int i = 0; i < 4; ++i) image[4 + i] = uint8_t(length >> (8 * i));
    if (FormPrescan(image.data(), image.size())) FormProcessChunks(image.data(), image.size());
    FreeGameData();
  }
  FormScanDebugChunks(data, size);
  FreeGameData();
  return 0;
}
