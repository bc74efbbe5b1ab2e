// Both passes of the image loader, the world's set-up from what they read
// (objects, rooms, paths, time lines, scripts), and the debug-file reader,
// over any bytes. The built-ins are registered once; each input starts from
// an emptied world. A finding is a crash, a sanitizer report, a hang or
// runaway memory.
#include "builtins/builtins.h"
#include "core/console.h"
#include "gfx/texture_table.h"
#include "object/function_registry.h"
#include "world/game_data.h"
#include "world/object_def.h"
#include "world/room.h"
#include "world/world.h"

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

// Loads one image; when the chunk readers accept it, sets the world up from
// it as start-up does. Everything is freed again before the next input.
void LoadAndSetUp(uint8_t* image, size_t size) {
  if (FormPrescan(image, size) && FormProcessChunks(image, size) && World_LoadGame()) {
    Object_Prepare();
    Room_Prepare();
  }
  World_Free();
  FreeGameData();
  Texture_FreeAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_ConsoleSettings.headless = true;   // no console output per input
  Console_Configure();
  GameData_SetNameBinder(&kBinder);
  World_Init();
  InitMVLFunctions();   // the loader registers them only into an empty registry
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  LoadAndSetUp(image.data(), image.size());
  // Again with the container's length word made right, so that mutations get
  // past the first check and into the chunk readers.
  if (size >= 8 && size - 8 <= 0xFFFFFFFFu) {
    const uint32_t length = uint32_t(size - 8);
    std::memcpy(image.data(), data, size);   // the first run patched the copy
    for (int i = 0; i < 4; ++i) image[4 + i] = uint8_t(length >> (8 * i));
    LoadAndSetUp(image.data(), image.size());
  }
  FormScanDebugChunks(data, size);
  FreeGameData();
  return 0;
}
