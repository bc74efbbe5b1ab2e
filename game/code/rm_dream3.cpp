// rm_dream3: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// After the music it grants leaf through RoomGrant. rm_final and the forest rooms grant sword, and
// rm_final also grants jetpack.
void mvl_Room_rm_dream3_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_dream3_Create");
  f.Line(1);
  RoomMusic(snd::mus_dream);
  f.Line(2);
  RoomGrant(gslot::leaf);
}

// Sets horizontal scroll for background layers 2 and 3 (-0.5 and -0.2), then writes bg_p cells 1
// to 3, falling from 1 to 0.75. Layer 3 scrolls slower and gets the smaller bg_p value.
void mvl_RoomCC_rm_dream3_783_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_783_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::background_hspeed, -0.5, 2);
  f.Line(2);
  SetBuiltinReal(self, bvar::background_hspeed, -0.2, 3);
  f.Line(3);
  SetCell(self, slot::bg_p, 1, 1);
  f.Line(4);
  SetCell(self, slot::bg_p, 2, 0.9);
  f.Line(5);
  SetCell(self, slot::bg_p, 3, 0.75);
}

// Stores win 6 and fly 1 and gives the instance gravity 0.5. rm_forest1's 876 instance stores win
// 2 instead.
void mvl_RoomCC_rm_dream3_784_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_784_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::win), 6);
  f.Line(2);
  AssignReal(Slot(self, slot::fly), 1);
  f.Line(3);
  SetBuiltinReal(self, bvar::gravity, 0.5);
}

// Sign text with no speaker.
void mvl_RoomCC_rm_dream3_785_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_785_Create");
  f.Line(1);
  SetText(self,
      "Altered physics: you keep#your power-up in this part.##"
      "Defend yourself with the#spin attack!");
}

// The same arguments as rm_dream1's 770 spawner.
void mvl_RoomCC_rm_dream3_786_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_786_Create");
  f.Line(1);
  SetSpawner(self, 2, 90, 90);
}

// The same arguments as rm_dream1's 772 spawner.
void mvl_RoomCC_rm_dream3_787_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_787_Create");
  f.Line(1);
  SetSpawner(self, 2, 270, 120);
}

// The same arguments as the 797 spawner later in this room.
void mvl_RoomCC_rm_dream3_788_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_788_Create");
  f.Line(1);
  SetSpawner(self, 3, 270, 60);
}

// SetOrbit takes a first value per instance and a signed second value; here 96 and -1, matching
// rm_dream4's 803 instance.
void mvl_RoomCC_rm_dream3_789_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_789_Create");
  f.Line(1);
  SetOrbit(self, 96, -1);
}

// 112 with 2, the only use of 112 here.
void mvl_RoomCC_rm_dream3_790_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_790_Create");
  f.Line(1);
  SetOrbit(self, 112, 2);
}

// The first of four instances that share 48. Their second values run 2, -2, -2, 2.
void mvl_RoomCC_rm_dream3_791_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_791_Create");
  f.Line(1);
  SetOrbit(self, 48, 2);
}

// 48 with -2.
void mvl_RoomCC_rm_dream3_792_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_792_Create");
  f.Line(1);
  SetOrbit(self, 48, -2);
}

// The same arguments as the 792 instance.
void mvl_RoomCC_rm_dream3_793_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_793_Create");
  f.Line(1);
  SetOrbit(self, 48, -2);
}

// 48 with 2, the same as the 791 instance.
void mvl_RoomCC_rm_dream3_794_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_794_Create");
  f.Line(1);
  SetOrbit(self, 48, 2);
}

// The first of three spawners at 270 whose first value rises by one as the last falls by 30: 1 and
// 120, then 2 and 90, then 3 and 60.
void mvl_RoomCC_rm_dream3_795_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_795_Create");
  f.Line(1);
  SetSpawner(self, 1, 270, 120);
}

// Second of that run: 2 and 90.
void mvl_RoomCC_rm_dream3_796_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_796_Create");
  f.Line(1);
  SetSpawner(self, 2, 270, 90);
}

// Third of that run: 3 and 60.
void mvl_RoomCC_rm_dream3_797_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_797_Create");
  f.Line(1);
  SetSpawner(self, 3, 270, 60);
}

// 64 with 2.
void mvl_RoomCC_rm_dream3_798_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_798_Create");
  f.Line(1);
  SetOrbit(self, 64, 2);
}

// 32 with -2, the same pair used repeatedly in rm_dream4.
void mvl_RoomCC_rm_dream3_799_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream3_799_Create");
  f.Line(1);
  SetOrbit(self, 32, -2);
}
