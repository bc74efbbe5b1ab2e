// rm_outside1: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room creation sets the outdoor music and a checkpoint. self is named only because
// RoomCheckpoint takes it.
void mvl_Room_rm_outside1_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_outside1_Create");
  f.Line(1);
  RoomMusic(snd::mus_outside1);
  f.Line(2);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_outside1_612_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_612_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_outside1_613_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_613_Create");
  f.Line(1);
  // The text is one sentence with no '#' row breaks. "Grubble" is passed as the speaker, as in
  // rm_lab3 and rm_lab_intro.
  SetText(self,
      "If I keep going right, I bet I find a town.",
      "Grubble");
}

void mvl_RoomCC_rm_outside1_614_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_614_Create");
  f.Line(1);
  // This writes 0.7 into cell 1 of bg_p. Instance 627 in rm_outside2 makes the identical call.
  SetCell(self, slot::bg_p, 1, 0.7);
}

void mvl_RoomCC_rm_outside1_615_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_615_Create");
  f.Line(1);
  // Only direction is set, and speed is left to the instance. In the engine's degrees 0 is right,
  // 90 up, 180 left and 270 down, so this one heads up.
  SetBuiltinReal(self, bvar::direction, 90);
}

void mvl_RoomCC_rm_outside1_616_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_616_Create");
  f.Line(1);
  // Only speed is set, so the motion follows whatever direction the instance already holds.
  SetBuiltinReal(self, bvar::speed, 2);
}

void mvl_RoomCC_rm_outside1_617_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_617_Create");
  f.Line(1);
  // An explicit speed of 0 holds this instance still at creation, as instance 864 in rm_outside_4
  // does.
  SetBuiltinReal(self, bvar::speed, 0);
}

void mvl_RoomCC_rm_outside1_618_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_618_Create");
  f.Line(1);
  // Instances 618 to 621 all head down at 270 and differ only in speed: 1, 2, 2 and 3.
  SetBuiltinReal(self, bvar::direction, 270);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside1_619_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_619_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::direction, 270);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 2);
}

void mvl_RoomCC_rm_outside1_620_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_620_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::direction, 270);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 2);
}

void mvl_RoomCC_rm_outside1_621_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_621_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::direction, 270);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 3);
}

void mvl_RoomCC_rm_outside1_622_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_622_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 1);
  f.Line(2);
  // Direction 0 points right. Speed is written before direction here, while the downward instances
  // above write direction first.
  SetBuiltinReal(self, bvar::direction, 0);
}

void mvl_RoomCC_rm_outside1_623_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_623_Create");
  f.Line(1);
  // Across these rooms SetMaker's first argument is -1, 1 or 2 and its second runs from 55 to 120.
  // The 55 here is the smallest second value.
  SetMaker(self, 1, 55);
}

void mvl_RoomCC_rm_outside1_624_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_624_Create");
  f.Line(1);
  // The text forms two groups. "##" pads the first to three rows, and the second fills three rows.
  SetText(self,
      "Jump on an enemy and you#bounce off it.##"
      "Hold the jump key as you#land, and the bounce#takes you much higher.");
}

void mvl_RoomCC_rm_outside1_625_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside1_625_Create");
  f.Line(1);
  // The text has three rows in a single group, broken by '#'.
  SetText(self,
      "Enemies are not just#a danger.#Use them to get ahead.");
}
