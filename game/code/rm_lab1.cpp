// rm_lab1: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room creation sets only the music. Unlike the forest rooms, it turns no switches off and
// grants nothing.
void mvl_Room_rm_lab1_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_lab1_Create");
  f.Line(1);
  RoomMusic(snd::mus_lab);
}

void mvl_RoomCC_rm_lab1_662_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab1_662_Create");
  f.Line(1);
  // PlacedWalkIn on one placed instance is the first placed-instance step in most rooms here,
  // though rm_lab_past4 has none.
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_lab1_663_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab1_663_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::darkness), 0.8);
}

void mvl_RoomCC_rm_lab1_664_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab1_664_Create");
  f.Line(1);
  // Each \" is an escaped quote inside the C++ literal, so the sign reads with quotes around the
  // "!". Each "##" pads a group to three rows.
  SetText(self,
      "PROJECT NOTE: hit a switch#with a circular arrow,##"
      "and the \"!\" blocks of its#colour change solidity.##"
      "The grey \"!\" blocks are#stubborn. Hit them a few#times and they work too.");
}

void mvl_RoomCC_rm_lab1_665_Create(CInstance* self, CInstance* other) {
  Frame f("mvl_RoomCC_rm_lab1_665_Create");
  f.Line(1);
  SetText(self,
      "PROJECT NOTE 2: the blue blocks work the same way.#Unlike some of the staff.");
  f.Line(2);
  // InstanceDestroy runs after SetText and is the only call here that receives the other argument.
  InstanceDestroy(self, other);
}

void mvl_RoomCC_rm_lab1_666_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab1_666_Create");
  f.Line(1);
  SetText(self,
      "Grubble logs into another#working computer.##"
      "A warning blinks on screen:#NEVER HIT THE RED#SWITCH BLOCK.#"
      "Underlined three times.#Someone really meant it.");
  f.Line(2);
  // Clearing visible and setting PC to 1 is the pattern shared by the computer text instances 659
  // in rm_lab_intro and 686 in rm_lab3.
  SetBuiltinReal(self, bvar::visible, 0);
  f.Line(3);
  AssignReal(Slot(self, slot::PC), 1);
}

void mvl_RoomCC_rm_lab1_667_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_lab1_667_Create");
  f.Line(1);
  // special_action is written by no other instance in these rooms.
  AssignReal(Slot(self, slot::special_action), 1);
}
