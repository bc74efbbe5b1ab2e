// rm_wakeup: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Turns switches off and sets no music, unlike every other room's creation code in these files.
void mvl_Room_rm_wakeup_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_wakeup_Create");
  f.Line(1);
  RoomSwitchesOff();
}

void mvl_RoomCC_rm_wakeup_832_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_wakeup_832_Create");
  f.Line(1);
  SetCell(self, slot::bg_p, 1, 0.7);
  f.Line(2);
  SetCell(self, slot::ignore, 2, 1);
}

void mvl_RoomCC_rm_wakeup_833_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_wakeup_833_Create");
  f.Line(1);
  // background_hspeed index 2 is set to 0.5. Ignore cells 0 and 1 then get 1, and cell 2 gets
  // alpha 0.7, blend 0 and bg_p -0.5.
  SetBuiltinReal(self, bvar::background_hspeed, 0.5, 2);
  f.Line(2);
  SetCell(self, slot::ignore, 0, 1);
  f.Line(3);
  SetCell(self, slot::ignore, 1, 1);
  f.Line(4);
  SetCell(self, slot::alpha, 2, 0.7);
  f.Line(5);
  SetCell(self, slot::blend, 2, 0);
  f.Line(6);
  SetCell(self, slot::bg_p, 2, -0.5);
}

void mvl_RoomCC_rm_wakeup_834_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_wakeup_834_Create");
  f.Line(1);
  SetText(self,
      "WELCOME TO MOSSWICK#POPULATION: 0#Mind the crater. It is new.");
}

void mvl_RoomCC_rm_wakeup_835_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_wakeup_835_Create");
  f.Line(1);
  // go_color gets a raw number here, where rm_river2's 654 builds its value with MakeColour. mfade
  // is set to 1 in both.
  AssignReal(Slot(self, slot::go_color), 16777215);
  f.Line(2);
  AssignReal(Slot(self, slot::mfade), 1);
}
