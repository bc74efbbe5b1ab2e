// rm_forest3: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room's creation code takes neither argument. It runs the same three room-level steps, in the
// same order, as rm_forest4 and rm_forest5: the forest track, switches off, then the sword grant.
void mvl_Room_rm_forest3_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_forest3_Create");
  f.Line(1);
  RoomMusic(snd::mus_forest);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
}

void mvl_RoomCC_rm_forest3_895_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest3_895_Create");
  f.Line(1);
  // ForestBackLayers gets the placed instance itself. The same single call opens instances 901 in
  // rm_forest4 and 910 in rm_forest5.
  ForestBackLayers(self);
}

void mvl_RoomCC_rm_forest3_896_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest3_896_Create");
  f.Line(1);
  // A darkness of 1 is the highest of the three forest rooms, which use 1, 0.7 and 0.5 in rooms 3,
  // 4 and 5.
  AssignReal(Slot(self, slot::darkness), 1);
  f.Line(2);
  AssignReal(Slot(self, slot::light_alpha), 1);
}

void mvl_RoomCC_rm_forest3_897_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest3_897_Create");
  f.Line(1);
  SetText(self,
      "Jumping in the dark is no fun. Things are watching.");
}

void mvl_RoomCC_rm_forest3_898_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest3_898_Create");
  f.Line(1);
  SetOrbit(self, 96, 1);
  f.Line(2);
  // angle is written after SetOrbit returns, so 180 is the slot's value when creation ends,
  // whatever SetOrbit stored there.
  AssignReal(Slot(self, slot::angle), 180);
}

void mvl_RoomCC_rm_forest3_899_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest3_899_Create");
  f.Line(1);
  // These are the same SetSpawner arguments as instance 841 in rm_outside_3.
  SetSpawner(self, 2, 270, 120);
}
