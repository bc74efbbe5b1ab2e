// rm_dream4: the room's creation code.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Room_rm_dream4_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_dream4_Create");
  f.Line(1);
  RoomMusic(snd::mus_dream);
}
