// rm_backintime: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Passes -4 to RoomMusic where the other rooms pass a sound id. Then it runs RoomSwitchesOff, the
// same as rm_final and rm_forest1.
void mvl_Room_rm_backintime_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_backintime_Create");
  f.Line(1);
  RoomMusic(-4);
  f.Line(2);
  RoomSwitchesOff();
}

// Writes into two arrays on the instance: cell 1 of bg_p and cell 2 of ignore.
void mvl_RoomCC_rm_backintime_746_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_backintime_746_Create");
  f.Line(1);
  SetCell(self, slot::bg_p, 1, 0.7);
  f.Line(2);
  SetCell(self, slot::ignore, 2, 1);
}

// The two SetCell calls run after TownForegroundFog. Their values for cell 2 of blend and bg_p are
// therefore the ones left, even if the helper writes those cells.
void mvl_RoomCC_rm_backintime_747_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_backintime_747_Create");
  f.Line(1);
  TownForegroundFog(self);
  f.Line(2);
  SetCell(self, slot::blend, 2, 0);
  f.Line(3);
  SetCell(self, slot::bg_p, 2, -0.5);
}

void mvl_RoomCC_rm_backintime_748_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_backintime_748_Create");
  f.Line(1);
  // A single-argument SetText with no speaker. '#' marks each break inside the text.
  SetText(self,
      "WELCOME TO MOSSWICK#Pop: 0#The sweetest town around!");
}

// StopAllMusic is passed both self and other, unlike the other placed-instance calls, which take
// only self.
void mvl_RoomCC_rm_backintime_749_Create(CInstance* self, CInstance* other) {
  Frame f("mvl_RoomCC_rm_backintime_749_Create");
  f.Line(1);
  StopAllMusic(self, other);
}
