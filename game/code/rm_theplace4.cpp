// rm_theplace4: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Switches to the flight music and grants the jetpack after the sword. No checkpoint is taken.
void mvl_Room_rm_theplace4_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_theplace4_Create");
  f.Line(1);
  RoomMusic(snd::mus_flight);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
  f.Line(4);
  RoomGrant(gslot::jetpack);
}

void mvl_RoomCC_rm_theplace4_930_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace4_930_Create");
  f.Line(1);
  OtherSideLayers(self);
}

void mvl_RoomCC_rm_theplace4_931_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_theplace4_931_Create");
  f.Line(1);
  // The only OtherSideFog call in these rooms that passes true.
  OtherSideFog(self, true);
}
