// rm_cave_repeat: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Cave music only.
void mvl_Room_rm_cave_repeat_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_cave_repeat_Create");
  f.Line(1);
  RoomMusic(snd::mus_cave1);
}

// Walk-in setup on the first placed instance.
void mvl_RoomCC_rm_cave_repeat_756_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave_repeat_756_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// SetText with a speaker name as its second argument.
void mvl_RoomCC_rm_cave_repeat_757_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave_repeat_757_Create");
  f.Line(1);
  SetText(self,
      "I have been here before.#I am sure of it.",
      "Grubble");
}

// Fills cells 0 and 1 of bg_p, with the lower index getting the larger value (0.9, then 0.75).
// rm_dream3's 783 instance gives cells 2 and 3 those same two values.
void mvl_RoomCC_rm_cave_repeat_758_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave_repeat_758_Create");
  f.Line(1);
  SetCell(self, slot::bg_p, 0, 0.9);
  f.Line(2);
  SetCell(self, slot::bg_p, 1, 0.75);
}
