// rm_theplace3: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Matches rm_theplace1 step for step: music, switches off, sword grant, then a checkpoint on self.
void mvl_Room_rm_theplace3_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_theplace3_Create");
  f.Line(1);
  RoomMusic(snd::mus_theplace);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
  f.Line(4);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_theplace3_927_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace3_927_Create");
  f.Line(1);
  OtherSideLayers(self);
}

void mvl_RoomCC_rm_theplace3_928_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace3_928_Create");
  f.Line(1);
  // The fog flag is false, as in the first three of these rooms. Only rm_theplace4 passes true.
  OtherSideFog(self, false);
}
