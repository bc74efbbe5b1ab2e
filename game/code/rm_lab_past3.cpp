// rm_lab_past3: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// These are the same two steps as rm_lab_past's room creation: past-lab music, then switches off.
void mvl_Room_rm_lab_past3_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_lab_past3_Create");
  f.Line(1);
  RoomMusic(snd::mus_lab_past);
  f.Line(2);
  RoomSwitchesOff();
}

void mvl_RoomCC_rm_lab_past3_718_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past3_718_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_lab_past3_719_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past3_719_Create");
  f.Line(1);
  // The text forms two groups, the first padded by "##". The second argument names the speaker
  // rather than a later name slot write.
  SetText(self,
      "I collect old internet#jokes. Stale ones are best.##"
      "My favourite is about#a cat. You had to be there.",
      "Employee 69");
}

void mvl_RoomCC_rm_lab_past3_720_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past3_720_Create");
  f.Line(1);
  // The door sprite is set first. myroom then stores rm_lab_past4's room id, and that room's
  // creation code comes next in its own file.
  SetBuiltinReal(self, bvar::sprite_index, spr::s_door_d);
  f.Line(2);
  AssignReal(Slot(self, slot::myroom), room::rm_lab_past4);
}
