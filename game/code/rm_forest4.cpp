// rm_forest4: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// This matches the room creation of rm_forest3 and rm_forest5 step for step. Neither parameter is
// named because none of the three calls takes an instance.
void mvl_Room_rm_forest4_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_forest4_Create");
  f.Line(1);
  RoomMusic(snd::mus_forest);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
}

void mvl_RoomCC_rm_forest4_901_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest4_901_Create");
  f.Line(1);
  ForestBackLayers(self);
}

void mvl_RoomCC_rm_forest4_902_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest4_902_Create");
  f.Line(1);
  // A darkness of 0.7 falls between rm_forest3's 1 and rm_forest5's 0.5. light_alpha stays 1 in
  // all three forest rooms.
  AssignReal(Slot(self, slot::darkness), 0.7);
  f.Line(2);
  AssignReal(Slot(self, slot::light_alpha), 1);
}

void mvl_RoomCC_rm_forest4_903_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest4_903_Create");
  f.Line(1);
  // Each '#' breaks a row, and the text runs in groups of three rows. The first group fills three
  // rows, so "Best wishes" starts the next group.
  SetText(self,
      "If you got this far, please#turn back. Go on only if#you carry a magic sword.#"
      "Best wishes,#~ Mr. Rodo");
}

void mvl_RoomCC_rm_forest4_904_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest4_904_Create");
  f.Line(1);
  // These are the same two writes as instance 912 in rm_forest5. Instance 905 below sets sneaky
  // but writes no x_offset.
  AssignReal(Slot(self, slot::sneaky), 1);
  f.Line(2);
  AssignReal(Slot(self, slot::x_offset), 96);
}

void mvl_RoomCC_rm_forest4_905_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest4_905_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::sneaky), 1);
}

void mvl_RoomCC_rm_forest4_906_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest4_906_Create");
  f.Line(1);
  // direction is an engine built-in measured in degrees counterclockwise from the right, so 90
  // points up. Instances 906 and 907 get the same value.
  SetBuiltinReal(self, bvar::direction, 90);
}

void mvl_RoomCC_rm_forest4_907_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest4_907_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::direction, 90);
}

void mvl_RoomCC_rm_forest4_908_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest4_908_Create");
  f.Line(1);
  // The "###" after "Lost footholds return." pads that group with two empty rows, so the sign-off
  // begins a fresh group of three.
  SetText(self,
      "To whoever carries a sword:#step back when they#overwhelm you.#"
      "Lost footholds return.###Best wishes,#~ Mr. Rodo");
}
