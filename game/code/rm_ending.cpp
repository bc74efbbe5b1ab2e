// rm_ending: the room's creation code and the creation code of its placed instances.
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

void mvl_RoomCC_rm_ending_939_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_ending_939_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::depth, 500);
  f.Line(2);
  SetCell(self, slot::ignore, 0, 1);
  f.Line(3);
  SetCell(self, slot::ignore, 1, 1);
}
