// rm_buffer2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Room_rm_buffer2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_buffer2_Create");
  f.Line(1);
  RoomMusic(snd::mus_wakeup);
}

void mvl_RoomCC_rm_buffer2_936_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_buffer2_936_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::alarm, 180, 0);
}
