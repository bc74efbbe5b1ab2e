// rm_forest5: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// This is identical to the room creation of rm_forest3 and rm_forest4, in the same order: music,
// switches off, then the sword grant.
void mvl_Room_rm_forest5_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_forest5_Create");
  f.Line(1);
  RoomMusic(snd::mus_forest);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
}

void mvl_RoomCC_rm_forest5_910_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest5_910_Create");
  f.Line(1);
  ForestBackLayers(self);
}

void mvl_RoomCC_rm_forest5_911_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest5_911_Create");
  f.Line(1);
  // A darkness of 0.5 is the lowest of the forest rooms; with light_alpha 1 this room is the
  // lightest of the three.
  AssignReal(Slot(self, slot::darkness), 0.5);
  f.Line(2);
  AssignReal(Slot(self, slot::light_alpha), 1);
}

void mvl_RoomCC_rm_forest5_912_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest5_912_Create");
  f.Line(1);
  // These are the same two writes, with the same values, as instance 904 in rm_forest4.
  AssignReal(Slot(self, slot::sneaky), 1);
  f.Line(2);
  AssignReal(Slot(self, slot::x_offset), 96);
}

void mvl_RoomCC_rm_forest5_913_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest5_913_Create");
  f.Line(1);
  // The text holds four groups, and each of the first three fills exactly three rows ended by '#'.
  // The final "Best wishes" group has no trailing '#'.
  SetText(self,
      "Our volunteer went missing.#The project lost its#support and was cancelled.#"
      "So I moved the portal#machine to this forest to#fight on alone.#"
      "As long as this sign#stands, I am still battling#in the other dimension.#"
      "Best wishes,#~ Mr. Rodo");
}
