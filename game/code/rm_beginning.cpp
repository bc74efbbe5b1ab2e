// rm_beginning: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Starts the cave music, the same track as rm_beginning2, rm_cave2 and both cave_repeat rooms.
void mvl_Room_rm_beginning_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_beginning_Create");
  f.Line(1);
  RoomMusic(snd::mus_cave1);
}

// PlacedWalkIn receives only this instance; the same call opens most rooms' placed-instance code.
void mvl_RoomCC_rm_beginning_599_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_beginning_599_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// The second argument to SetText is the speaker name. The '#' runs split the text, and consecutive
// ones leave empty pieces between sentences.
void mvl_RoomCC_rm_beginning_600_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_beginning_600_Create");
  f.Line(1);
  SetText(self,
      "......###"
      "Where... am I?#How long was I out?##"
      "The last thing I remember#is that hike. I took a#wrong turn and got lost.#"
      "Right. First I find a way#out of here. Then I find#some ice-cream.",
      "Grubble");
}

// Uses the one-argument SetText form, so no speaker is passed.
void mvl_RoomCC_rm_beginning_601_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_beginning_601_Create");
  f.Line(1);
  SetText(self,
      "Collect as many coins as you can. You will need them to survive.");
}
