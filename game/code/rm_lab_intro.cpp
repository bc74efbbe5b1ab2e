// rm_lab_intro: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// These are the same two steps as rm_lab2's room creation: lab music first, then RoomCheckpoint
// with the room's own instance.
void mvl_Room_rm_lab_intro_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_lab_intro_Create");
  f.Line(1);
  RoomMusic(snd::mus_lab);
  f.Line(2);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_lab_intro_657_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_intro_657_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_lab_intro_658_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_intro_658_Create");
  f.Line(1);
  // darkness 0.8 matches instance 663 in rm_lab1. Neither instance writes light_alpha, while the
  // darker 0.9 instances set it to 0.3.
  AssignReal(Slot(self, slot::darkness), 0.8);
}

void mvl_RoomCC_rm_lab_intro_659_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_intro_659_Create");
  f.Line(1);
  // The text has five groups of rows. The "##" after "Director, to all staff." gives that group
  // its empty third row, and the signature ends without '#'.
  SetText(self,
      "Grubble logs into a#computer that is still on.#A memo waits on the screen.#"
      "FORWARDED: from the#Director, to all staff.##"
      "The threat we fought has#taken physical form.#Everything we tried failed.#"
      "All staff must leave the#facility at once. Do not#stop for your things.#"
      "- The Director, Research#Lab No. 13");
  f.Line(2);
  SetBuiltinReal(self, bvar::visible, 0);
  f.Line(3);
  // PC 1 with visible 0 is the computer text pattern shared with 666 in rm_lab1 and 686 in
  // rm_lab3.
  AssignReal(Slot(self, slot::PC), 1);
}

void mvl_RoomCC_rm_lab_intro_660_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_intro_660_Create");
  f.Line(1);
  // "###" leaves the first sentence alone in its group, so the second sentence starts a new group.
  // "Grubble" is passed as the speaker.
  SetText(self,
      "This place creeps me out.###"
      "My throat feels like it is#tied in a knot.",
      "Grubble");
}
