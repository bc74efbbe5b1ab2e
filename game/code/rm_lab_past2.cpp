// rm_lab_past2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room creation sets music only. RoomSwitchesOff is not called here, unlike in rm_lab_past and
// rm_lab_past3.
void mvl_Room_rm_lab_past2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_lab_past2_Create");
  f.Line(1);
  RoomMusic(snd::mus_lab_past);
}

void mvl_RoomCC_rm_lab_past2_713_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past2_713_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_lab_past2_714_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past2_714_Create");
  f.Line(1);
  // Frame 1 here and frame 4 on instance 715 follow the same image_index choice as the rm_lab_past
  // employees. Both name their speaker through SetText's second argument.
  SetBuiltinReal(self, bvar::image_index, 1);
  f.Line(2);
  SetText(self,
      "My theory: the plague can#take a physical form.##"
      "If it ever does, do not#be a hero. Run.",
      "Employee 38");
}

void mvl_RoomCC_rm_lab_past2_715_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past2_715_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_index, 4);
  f.Line(2);
  SetText(self,
      "My boss had me build green#switch blocks all week.##"
      "The world is ending, and I#make blocks. Green ones.",
      "Employee 88");
}

void mvl_RoomCC_rm_lab_past2_716_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past2_716_Create");
  f.Line(1);
  // sprite_index is replaced before any other step, so this instance draws with s_mrtodd rather
  // than the sprite it starts with.
  SetBuiltinReal(self, bvar::sprite_index, spr::s_mrtodd);
  f.Line(2);
  // The text has eight groups, each two rows followed by an empty row from "##". The last group
  // has no trailing '#'.
  SetText(self,
      "Ah, the volunteer! I am#Mr. Rodo. Listen closely.##"
      "A plague broke through from#another dimension.##"
      "It grows stronger by the#day. We must stop it.##"
      "Our portal team will cross#over and destroy it there.##"
      "But the portal machine in#the sewers needs power.##"
      "You will carry our power#item down to it.##"
      "The sewers are full of#green blocks.##"
      "I will switch them on for#you now.");
  f.Line(3);
  // msg2 holds a second message kept apart from the SetText text. Instance 723 in rm_lab_past4
  // fills the same slot.
  AssignString(Slot(self, slot::msg2), "Go now, volunteer. The#world is counting on you.");
  f.Line(4);
  AssignString(Slot(self, slot::name), "Mr. Rodo");
  f.Line(5);
  AssignReal(Slot(self, slot::noflip), 1);
  f.Line(6);
  AssignReal(Slot(self, slot::_xscale), -1);
  f.Line(7);
  // special_item receives a bare number. Instance 723 in rm_lab_past4 stores 87 in the same slot.
  AssignReal(Slot(self, slot::special_item), 127);
}
