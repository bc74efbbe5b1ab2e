// The saved-game reader over any bytes, queued and applied as a step would.
// A finding is a crash, a sanitizer report, a hang or runaway memory; a
// stream the reader accepts must also save and load back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/console.h"
#include "object/instance.h"
#include "object/variable_access.h"
#include "object/world_iface.h"
#include "world/rooms/room.h"
#include "world/saves/saved_game.h"

namespace {

SimpleInstanceWorld s_world;

// The rooms, instances and globals live until the process ends; freeing
// them then keeps the leak check to what a single input leaves behind.
void FreeWorld() {
  Room_FreePersistentStates();
  Room_Free();
  GlobalObject_Free();
  Buffer_FreeAll();
}

}  // namespace

// Three objects, three rooms, two globals and two instance variables: the
// room and object indices of the stream have something to be checked
// against.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_ConsoleSettings.headless = true;
  Console_Configure();
  for (int32_t n = 0; n < 3; ++n) s_world.AddObject(ObjectDefInfo{n, -1, -1, -1, 0, OBJECT_DEF_VISIBLE, "obj"});
  g_InstanceWorld = &s_world;
  for (int32_t n = 0; n < 3; ++n) Room_Add();
  GlobalObject_Create(2);
  g_InstanceVariableCount = 2;
  std::atexit(FreeWorld);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int32_t index = Buffer_Create(int32_t(size), eBuffer_Grow, 1);
  IBuffer* buffer = Buffer_Get(index);
  if (size > 0) buffer->CopyFromMemory(data, int32_t(size), 0, int32_t(size), 0);
  buffer->Seek(eBuffer_SeekStart, 0);
  Game_LoadBuffer(index);
  if (Game_ApplyPendingLoad()) {
    const int32_t again = Buffer_Create(1024, eBuffer_Grow, 1);
    Game_SaveBuffer(again);
    Buffer_Get(again)->Seek(eBuffer_SeekStart, 0);
    Game_LoadBuffer(again);
    if (!Game_ApplyPendingLoad()) __builtin_trap();
    Buffer_Free(again);
  }
  Buffer_Free(index);
  return 0;
}
