// rm_lab_past: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room creation sets the past-lab music and turns switches off. It grants no sword, unlike the
// forest rooms, and sets no checkpoint.
void mvl_Room_rm_lab_past_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_lab_past_Create");
  f.Line(1);
  RoomMusic(snd::mus_lab_past);
  f.Line(2);
  RoomSwitchesOff();
}

void mvl_RoomCC_rm_lab_past_707_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past_707_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_lab_past_708_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past_708_Create");
  f.Line(1);
  // image_index picks the frame the instance shows. The employees across the past labs use frames
  // 0, 1, 2 and 4.
  SetBuiltinReal(self, bvar::image_index, 0);
  f.Line(2);
  SetText(self,
      "Five more minutes of break,#then work. Well... ten.##"
      "They say a plague is coming#from another dimension.##"
      "Lovely.");
  f.Line(3);
  // _xscale is written through Slot, so it is the instance's own variable, not the engine
  // built-in. Every instance here that sets it to -1 also sets noflip to 1.
  AssignReal(Slot(self, slot::_xscale), -1);
  f.Line(4);
  AssignReal(Slot(self, slot::noflip), 1);
  f.Line(5);
  // The speaker name is stored in the name slot after SetText. Instance 710 below passes its name
  // as SetText's second argument instead.
  AssignString(Slot(self, slot::name), "Employee 78");
}

void mvl_RoomCC_rm_lab_past_709_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past_709_Create");
  f.Line(1);
  // A depth of 1000001 is far larger than the 2 given to instance 711. In the engine a larger
  // depth draws further back.
  SetBuiltinReal(self, bvar::depth, 1000001);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_index, 4);
  f.Line(3);
  // image_speed 0 keeps the instance on frame 4, set just above. Otherwise the frame could advance
  // each step.
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(4);
  AssignReal(Slot(self, slot::_xscale), -1);
  f.Line(5);
  SetText(self,
      "Welcome to Research Lab#No. 13! Here to volunteer?##"
      "Then please see Mr. Rodo.#The green one. Clipboard.");
  f.Line(6);
  AssignReal(Slot(self, slot::noflip), 1);
  f.Line(7);
  AssignString(Slot(self, slot::name), "Receptionist");
}

void mvl_RoomCC_rm_lab_past_710_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past_710_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_index, 2);
  f.Line(2);
  SetText(self,
      "Our printer only prints#when nobody needs a print.##"
      "We think it is haunted.###"
      "Anyway. Thanks for helping#us out.",
      "Employee 46");
}

void mvl_RoomCC_rm_lab_past_711_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab_past_711_Create");
  f.Line(1);
  // Setting depth 2 is this instance's only creation step.
  SetBuiltinReal(self, bvar::depth, 2);
}
