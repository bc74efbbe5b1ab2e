// rm_lab_past4: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room creation sets music only. None of this room's placed instances calls PlacedWalkIn,
// unlike the other lab rooms.
void mvl_Room_rm_lab_past4_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_lab_past4_Create");
  f.Line(1);
  RoomMusic(snd::mus_lab_past);
}

void mvl_RoomCC_rm_lab_past4_722_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past4_722_Create");
  f.Line(1);
  // win is cleared and hspeed, the horizontal part of the built-in motion, is zeroed. The instance
  // starts with no sideways movement.
  AssignReal(Slot(self, slot::win), 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::hspeed, 0);
}

void mvl_RoomCC_rm_lab_past4_723_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past4_723_Create");
  f.Line(1);
  // The text forms two groups, and "##" pads the first to three rows.
  SetText(self,
      "Hi! I am a friend of#Mr. Rodo. He told me you#would come.#"
      "Here is the glimmet, the#portal machine's power.##"
      "Hold on to it.");
  f.Line(2);
  AssignString(Slot(self, slot::msg2),
      "\"The world is counting on#you.\" He said that, right?##"
      "He says it to everyone.#Even to the coffee machine.");
  f.Line(3);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_lab_employee_star);
  f.Line(4);
  // special_item gets 87, where Mr. Rodo's instance 716 in rm_lab_past2 stores 127.
  AssignReal(Slot(self, slot::special_item), 87);
  f.Line(5);
  AssignString(Slot(self, slot::name), "Employee 01");
}

void mvl_RoomCC_rm_lab_past4_724_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past4_724_Create");
  f.Line(1);
  // This is the same single write as instance 683 in rm_lab3.
  AssignReal(Slot(self, slot::special), 1);
}
