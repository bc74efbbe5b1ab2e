// rm_cave2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Cave music is the room's only create step.
void mvl_Room_rm_cave2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_cave2_Create");
  f.Line(1);
  RoomMusic(snd::mus_cave1);
}

// Walk-in setup on the first placed instance.
void mvl_RoomCC_rm_cave2_607_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave2_607_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// CaveExitLight is also used by the 761 instance of rm_cave_repeat2.
void mvl_RoomCC_rm_cave2_608_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave2_608_Create");
  f.Line(1);
  CaveExitLight(self);
}

// Stores a colour, mfade 1 and rm_intro1 as the target room. The 762 instance in rm_cave_repeat2
// sets the same colour but targets rm_dream1 and leaves mfade unset.
void mvl_RoomCC_rm_cave2_609_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave2_609_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::go_color), 16777215);
  f.Line(2);
  AssignReal(Slot(self, slot::mfade), 1);
  f.Line(3);
  AssignReal(Slot(self, slot::specific_room), room::rm_intro1);
}
