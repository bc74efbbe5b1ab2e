// rm_cave_repeat2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Cave music only.
void mvl_Room_rm_cave_repeat2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_cave_repeat2_Create");
  f.Line(1);
  RoomMusic(snd::mus_cave1);
}

// Walk-in setup on the first placed instance.
void mvl_RoomCC_rm_cave_repeat2_760_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave_repeat2_760_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// The same CaveExitLight call as rm_cave2's 608 instance.
void mvl_RoomCC_rm_cave_repeat2_761_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave_repeat2_761_Create");
  f.Line(1);
  CaveExitLight(self);
}

// Same colour as rm_cave2's 609 instance, but the target room is rm_dream1 and no mfade value is
// written.
void mvl_RoomCC_rm_cave_repeat2_762_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_cave_repeat2_762_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::go_color), 16777215);
  f.Line(2);
  AssignReal(Slot(self, slot::specific_room), room::rm_dream1);
}
