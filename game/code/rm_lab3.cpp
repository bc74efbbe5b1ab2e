// rm_lab3: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// This is the only room here that plays mus_insidious. It sets no checkpoint, no switches and no
// grant.
void mvl_Room_rm_lab3_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_lab3_Create");
  f.Line(1);
  RoomMusic(snd::mus_insidious);
}

void mvl_RoomCC_rm_lab3_680_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab3_680_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_lab3_681_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab3_681_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::darkness), 0.9);
  f.Line(2);
  AssignReal(Slot(self, slot::light_alpha), 0.3);
}

void mvl_RoomCC_rm_lab3_683_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab3_683_Create");
  f.Line(1);
  // special 1 is also the only write made by instance 724 in rm_lab_past4.
  AssignReal(Slot(self, slot::special), 1);
}

void mvl_RoomCC_rm_lab3_684_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab3_684_Create");
  f.Line(1);
  // The second argument names the speaker, "Grubble". Instances 660 in rm_lab_intro and 613 in
  // rm_outside1 pass the speaker the same way.
  SetText(self,
      "Phew... I made it out.#I am still alive.##"
      "What was that thing#chasing me?##"
      "Whatever it is...#I hope it stays out there.",
      "Grubble");
}

void mvl_RoomCC_rm_lab3_685_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab3_685_Create");
  f.Line(1);
  // Three instances in this room set dark to 1: 685, 686 and 687. dark is a separate slot from
  // darkness, which instance 681 writes.
  AssignReal(Slot(self, slot::dark), 1);
}

void mvl_RoomCC_rm_lab3_686_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab3_686_Create");
  f.Line(1);
  // This instance clears visible before SetText. The other computer text instances (666 in rm_lab1
  // and 659 in rm_lab_intro) clear it after SetText.
  SetBuiltinReal(self, bvar::visible, 0);
  f.Line(2);
  // The text runs in three-row groups. "It is our last hope.###" pads its group with two empty
  // rows, so the P.S. starts a new group.
  SetText(self,
      "Grubble finds one more#working computer. A note#from the staff is open.#"
      "The glimmet is in the#fridge. It lets the machine#travel back in time.#"
      "Go back and set right what#went wrong. It is untested.#It may break space-time.#"
      "It is our last hope.###"
      "P.S. There is ice-cream in#the fridge. Help yourself.");
  f.Line(3);
  AssignReal(Slot(self, slot::PC), 1);
  f.Line(4);
  AssignReal(Slot(self, slot::dark), 1);
}

void mvl_RoomCC_rm_lab3_687_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab3_687_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::dark), 1);
}
