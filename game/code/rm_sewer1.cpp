// rm_sewer1: the room's creation code.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Room_rm_sewer1_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_sewer1_Create");
  f.Line(1);
  RoomMusic(snd::mus_sewer);
  f.Line(2);
  RoomCheckpoint(self);
}
