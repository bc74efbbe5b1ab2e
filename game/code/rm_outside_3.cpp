// rm_outside_3: the room's creation code.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Room_rm_outside_3_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_outside_3_Create");
  f.Line(1);
  RoomMusic(snd::mus_outside2);
  f.Line(2);
  RoomCheckpoint(self);
}
