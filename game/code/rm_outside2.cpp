// rm_outside2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room creation uses the same track as rm_outside1 but sets no checkpoint, so self goes
// unnamed.
void mvl_Room_rm_outside2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_outside2_Create");
  f.Line(1);
  RoomMusic(snd::mus_outside1);
}

void mvl_RoomCC_rm_outside2_627_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside2_627_Create");
  f.Line(1);
  SetCell(self, slot::bg_p, 1, 0.7);
}

void mvl_RoomCC_rm_outside2_628_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside2_628_Create");
  f.Line(1);
  // Speed 2 with direction 90 moves the instance straight up.
  SetBuiltinReal(self, bvar::speed, 2);
  f.Line(2);
  SetBuiltinReal(self, bvar::direction, 90);
}

void mvl_RoomCC_rm_outside2_629_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside2_629_Create");
  f.Line(1);
  // The first argument is -1 here, where instances 631 and 632 below pass 1 and 2. Their second
  // arguments run 90, 90 and 75.
  SetMaker(self, -1, 90);
}

void mvl_RoomCC_rm_outside2_630_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside2_630_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::noflip), 1);
  f.Line(2);
  // noflip 1 with hspeed 0 is the same pair as instances 861 and 862 in rm_outside_4. hspeed is
  // only the horizontal part of motion, so only sideways movement is zeroed.
  SetBuiltinReal(self, bvar::hspeed, 0);
}

void mvl_RoomCC_rm_outside2_631_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside2_631_Create");
  f.Line(1);
  SetMaker(self, 1, 90);
}

void mvl_RoomCC_rm_outside2_632_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside2_632_Create");
  f.Line(1);
  SetMaker(self, 2, 75);
}

void mvl_RoomCC_rm_outside2_633_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside2_633_Create");
  f.Line(1);
  // The text is a single row with no '#'.
  SetText(self,
      "Squeeze through here.");
}
