// rm_ending: the room's creation code.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Room_rm_ending_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_ending_Create");
  f.Line(1);
  RoomMusic(snd::mus_wakeup);
  f.Line(2);
  SetBuiltinReal(self, bvar::background_hspeed, -0.1, 2);
}
