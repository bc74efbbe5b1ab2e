// rm_outside_4: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room creation uses the same track as rm_outside_3 without RoomCheckpoint, so self is left
// unnamed.
void mvl_Room_rm_outside_4_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_outside_4_Create");
  f.Line(1);
  RoomMusic(snd::mus_outside2);
}

void mvl_RoomCC_rm_outside_4_848_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_848_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_outside_4_849_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_849_Create");
  f.Line(1);
  // This is the same single SnowfieldLayers call as instance 839 in rm_outside_3.
  SnowfieldLayers(self);
}

void mvl_RoomCC_rm_outside_4_850_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_850_Create");
  f.Line(1);
  // The text is one row with no '#'.
  SetText(self,
      "Some things cannot be stood on for long.");
}

void mvl_RoomCC_rm_outside_4_851_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_851_Create");
  f.Line(1);
  // Only speed is set. Instances 851, 858, 859 and 863 all get speed 1 and keep whatever direction
  // they already hold.
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_4_852_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_852_Create");
  f.Line(1);
  // Instances 852 and 853 both move down at speed 1. They write direction and speed in opposite
  // orders but end with the same two values.
  SetBuiltinReal(self, bvar::direction, 270);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_4_853_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_853_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 1);
  f.Line(2);
  SetBuiltinReal(self, bvar::direction, 270);
}

void mvl_RoomCC_rm_outside_4_854_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_854_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 1);
  f.Line(2);
  // Instances 854 and 860 both move up at speed 1, again written speed first.
  SetBuiltinReal(self, bvar::direction, 90);
}

void mvl_RoomCC_rm_outside_4_855_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_855_Create");
  f.Line(1);
  // Instances 855, 856 and 857 share direction 180, which points left, and speed 1.
  SetBuiltinReal(self, bvar::direction, 180);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_4_856_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_856_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::direction, 180);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_4_857_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_857_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::direction, 180);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_4_858_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_858_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_4_859_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_859_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_4_860_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_860_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 1);
  f.Line(2);
  SetBuiltinReal(self, bvar::direction, 90);
}

void mvl_RoomCC_rm_outside_4_861_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_861_Create");
  f.Line(1);
  // Instances 861 and 862 repeat the noflip and hspeed pair from instance 630 in rm_outside2.
  // Their horizontal motion is zeroed while vertical motion is untouched.
  AssignReal(Slot(self, slot::noflip), 1);
  f.Line(2);
  SetBuiltinReal(self, bvar::hspeed, 0);
}

void mvl_RoomCC_rm_outside_4_862_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_862_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::noflip), 1);
  f.Line(2);
  SetBuiltinReal(self, bvar::hspeed, 0);
}

void mvl_RoomCC_rm_outside_4_863_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_863_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_4_864_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_864_Create");
  f.Line(1);
  // Speed 0 keeps this instance still at creation, like instance 617 in rm_outside1.
  SetBuiltinReal(self, bvar::speed, 0);
}

void mvl_RoomCC_rm_outside_4_865_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_4_865_Create");
  f.Line(1);
  // The second argument 4 is the largest passed to SetOrbit in these rooms, and 104 the largest
  // first argument; elsewhere the pairs are 96 with 1 and 96 with -2.
  SetOrbit(self, 104, 4);
}
