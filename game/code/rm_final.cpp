// rm_final: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Boss music, then RoomSwitchesOff, then grants sword and jetpack. This is the only room here that
// grants jetpack.
void mvl_Room_rm_final_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_final_Create");
  f.Line(1);
  RoomMusic(snd::mus_boss);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
  f.Line(4);
  RoomGrant(gslot::jetpack);
}

// OtherSideLayers takes only the instance.
void mvl_RoomCC_rm_final_933_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_final_933_Create");
  f.Line(1);
  OtherSideLayers(self);
}

// OtherSideFog is called with true as its second argument.
void mvl_RoomCC_rm_final_934_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_final_934_Create");
  f.Line(1);
  OtherSideFog(self, true);
}
