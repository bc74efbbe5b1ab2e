// rm_dream1: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Dream music, then a checkpoint, the same order as rm_beginning2.
void mvl_Room_rm_dream1_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_dream1_Create");
  f.Line(1);
  RoomMusic(snd::mus_dream);
  f.Line(2);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_dream1_764_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_764_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// SetText with a speaker; the triple '#' gives two empty pieces between the lines.
void mvl_RoomCC_rm_dream1_765_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_765_Create");
  f.Line(1);
  SetText(self,
      "This place looks different.###"
      "Does it even matter? I just#walk in circles in my life.",
      "Grubble");
}

// DreamParallax is shared by rm_dream2, rm_dream4 and rm_dream_final.
void mvl_RoomCC_rm_dream1_766_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_766_Create");
  f.Line(1);
  DreamParallax(self);
}

void mvl_RoomCC_rm_dream1_767_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_767_Create");
  f.Line(1);
  SetText(self,
      "Was that... Nirra?#My fiancée?##"
      "She went missing so#long ago...##"
      "Nirra, wait! I am coming!#I will follow you anywhere.",
      "Grubble");
}

// The first of three spawners that share the arguments 2 and 90 and differ only in the last one:
// 120 here, then 105 and 90.
void mvl_RoomCC_rm_dream1_768_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_768_Create");
  f.Line(1);
  SetSpawner(self, 2, 90, 120);
}

// Second of the staggered trio, with 105.
void mvl_RoomCC_rm_dream1_769_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_769_Create");
  f.Line(1);
  SetSpawner(self, 2, 90, 105);
}

// Third of the trio, with 90.
void mvl_RoomCC_rm_dream1_770_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_770_Create");
  f.Line(1);
  SetSpawner(self, 2, 90, 90);
}

// Sign text with no speaker argument.
void mvl_RoomCC_rm_dream1_771_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_771_Create");
  f.Line(1);
  SetText(self,
      "Raccoons cannot fly. Sorry.#They only glide.##"
      "Hold jump, and glide on.");
}

// Same first and last values as the 768 instance, but with 270 in place of 90.
void mvl_RoomCC_rm_dream1_772_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_772_Create");
  f.Line(1);
  SetSpawner(self, 2, 270, 120);
}

// SetMaker with -1 and 150. rm_forest2's 884 instance passes -1 and 60.
void mvl_RoomCC_rm_dream1_773_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_773_Create");
  f.Line(1);
  SetMaker(self, -1, 150);
}

// One-argument SetText.
void mvl_RoomCC_rm_dream1_774_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream1_774_Create");
  f.Line(1);
  SetText(self,
      "Raccoons cannot eat bricks.#Can they?");
}
