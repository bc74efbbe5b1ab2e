// rm_dream2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Dream music only, with no checkpoint, unlike rm_dream1.
void mvl_Room_rm_dream2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_dream2_Create");
  f.Line(1);
  RoomMusic(snd::mus_dream);
}

// Walk-in setup on the first placed instance.
void mvl_RoomCC_rm_dream2_776_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream2_776_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// SetText with a speaker name.
void mvl_RoomCC_rm_dream2_777_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream2_777_Create");
  f.Line(1);
  SetText(self,
      "Nirra, please!#Do not leave me again!",
      "Grubble");
}

// The shared DreamParallax setup also used in rm_dream1, rm_dream4 and rm_dream_final.
void mvl_RoomCC_rm_dream2_778_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream2_778_Create");
  f.Line(1);
  DreamParallax(self);
}

// Only stores 1 in the go slot; nothing here reads it.
void mvl_RoomCC_rm_dream2_779_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream2_779_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::go), 1);
}

// Stores -1 in ready at creation. p_qblock's Create and Step write 0 to a slot of the same name.
void mvl_RoomCC_rm_dream2_780_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream2_780_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), -1);
}

// Sign text with no speaker.
void mvl_RoomCC_rm_dream2_781_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream2_781_Create");
  f.Line(1);
  SetText(self,
      "FREE FLYING LESSON#beyond the arrow!##"
      "Do not worry. Nobody has#ever fallen. Or landed.");
}
