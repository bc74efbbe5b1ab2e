// rm_river2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Only the music is set, so both parameters stay unnamed. No checkpoint is taken here, unlike
// rm_river1.
void mvl_Room_rm_river2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_river2_Create");
  f.Line(1);
  RoomMusic(snd::mus_river);
}

void mvl_RoomCC_rm_river2_652_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_river2_652_Create");
  f.Line(1);
  SetCell(self, slot::bg_p, 1, 0.9);
  f.Line(2);
  SetCell(self, slot::bg_p, 2, 0.8);
  f.Line(3);
  SetCell(self, slot::bg_p, 3, 0.7);
  f.Line(4);
  SetCell(self, slot::bg_p, 4, 0.6);
}

void mvl_RoomCC_rm_river2_653_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_river2_653_Create");
  f.Line(1);
  SetText(self,
      "RESEARCH LAB No. 13#CLOSED#PERMANENTLY");
}

void mvl_RoomCC_rm_river2_654_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_river2_654_Create");
  f.Line(1);
  // The colour is built from three components and stored as a real in go_color. mfade is then set
  // to 1 beside it, the same pair rm_wakeup's 835 writes.
  AssignReal(Slot(self, slot::go_color), MakeColour(217, 208, 208));
  f.Line(2);
  AssignReal(Slot(self, slot::mfade), 1);
}
