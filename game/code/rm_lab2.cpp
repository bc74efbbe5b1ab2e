// rm_lab2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// self is named here only because RoomCheckpoint takes it. Room creation code that skips the
// checkpoint leaves both parameters unnamed.
void mvl_Room_rm_lab2_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_lab2_Create");
  f.Line(1);
  RoomMusic(snd::mus_lab);
  f.Line(2);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_lab2_669_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab2_669_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_lab2_670_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab2_670_Create");
  f.Line(1);
  // darkness 0.9 with light_alpha 0.3 matches instance 681 in rm_lab3 exactly, which makes both
  // rooms darker than rm_lab1's 0.8.
  AssignReal(Slot(self, slot::darkness), 0.9);
  f.Line(2);
  AssignReal(Slot(self, slot::light_alpha), 0.3);
}
