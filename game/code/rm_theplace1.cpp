// rm_theplace1: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Runs in order: music, switches off, sword granted, then a checkpoint on self. rm_theplace2 runs
// the same first three steps without the checkpoint.
void mvl_Room_rm_theplace1_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_theplace1_Create");
  f.Line(1);
  RoomMusic(snd::mus_theplace);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
  f.Line(4);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_theplace1_916_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace1_916_Create");
  f.Line(1);
  OtherSideLayers(self);
}

void mvl_RoomCC_rm_theplace1_917_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace1_917_Create");
  f.Line(1);
  // Passes false as the fog flag. Only rm_theplace4 passes true.
  OtherSideFog(self, false);
}

void mvl_RoomCC_rm_theplace1_918_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace1_918_Create");
  f.Line(1);
  SetText(self,
      "Mr. Rodo came this way...###I wonder if he is#still alive.",
      "Grubble");
}

void mvl_RoomCC_rm_theplace1_919_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace1_919_Create");
  f.Line(1);
  // sneaky is set to 1, the same value rm_theplace2 gives three of its instances.
  AssignReal(Slot(self, slot::sneaky), 1);
}
