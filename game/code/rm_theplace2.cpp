// rm_theplace2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Same music, switch reset and sword grant as rm_theplace1, but no checkpoint, so the parameters
// stay unnamed.
void mvl_Room_rm_theplace2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_theplace2_Create");
  f.Line(1);
  RoomMusic(snd::mus_theplace);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
}

void mvl_RoomCC_rm_theplace2_921_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace2_921_Create");
  f.Line(1);
  // The layer and fog setup repeats rm_theplace1's pair, with the fog flag false in 922.
  OtherSideLayers(self);
}

void mvl_RoomCC_rm_theplace2_922_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace2_922_Create");
  f.Line(1);
  OtherSideFog(self, false);
}

void mvl_RoomCC_rm_theplace2_923_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace2_923_Create");
  f.Line(1);
  // Instances 923, 924 and 925 each set sneaky to 1 and nothing else.
  AssignReal(Slot(self, slot::sneaky), 1);
}

void mvl_RoomCC_rm_theplace2_924_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace2_924_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::sneaky), 1);
}

void mvl_RoomCC_rm_theplace2_925_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace2_925_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::sneaky), 1);
}
