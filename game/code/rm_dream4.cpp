// rm_dream4: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Dream music only.
void mvl_Room_rm_dream4_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_dream4_Create");
  f.Line(1);
  RoomMusic(snd::mus_dream);
}

// Walk-in setup on the first placed instance.
void mvl_RoomCC_rm_dream4_801_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_801_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// Shared DreamParallax setup.
void mvl_RoomCC_rm_dream4_802_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_802_Create");
  f.Line(1);
  DreamParallax(self);
}

// 96 with -1, the same as rm_dream3's 789 instance.
void mvl_RoomCC_rm_dream4_803_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_803_Create");
  f.Line(1);
  SetOrbit(self, 96, -1);
}

// The first of three instances sharing 80. Their second values are 1, -2 and 3.
void mvl_RoomCC_rm_dream4_804_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_804_Create");
  f.Line(1);
  SetOrbit(self, 80, 1);
}

// 80 with -2.
void mvl_RoomCC_rm_dream4_805_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_805_Create");
  f.Line(1);
  SetOrbit(self, 80, -2);
}

// 80 with 3.
void mvl_RoomCC_rm_dream4_806_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_806_Create");
  f.Line(1);
  SetOrbit(self, 80, 3);
}

// 32 with a positive 2. The other 32 instances in this room use -2.
void mvl_RoomCC_rm_dream4_807_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_807_Create");
  f.Line(1);
  SetOrbit(self, 32, 2);
}

// Sets alarm 0 to 120, so that alarm fires 120 steps after creation.
void mvl_RoomCC_rm_dream4_808_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_808_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::alarm, 120, 0);
}

// 32 with -2.
void mvl_RoomCC_rm_dream4_809_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_809_Create");
  f.Line(1);
  SetOrbit(self, 32, -2);
}

// Same orbit as the 809 instance, but angle is then set to 270. Because the assignment comes after
// SetOrbit, 270 is the value left even if SetOrbit writes angle.
void mvl_RoomCC_rm_dream4_810_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_810_Create");
  f.Line(1);
  SetOrbit(self, 32, -2);
  f.Line(2);
  AssignReal(Slot(self, slot::angle), 270);
}

// 32 with -2 and no angle override.
void mvl_RoomCC_rm_dream4_811_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_811_Create");
  f.Line(1);
  SetOrbit(self, 32, -2);
}

// The same pair as the 810 instance, including the angle 270 written after SetOrbit.
void mvl_RoomCC_rm_dream4_812_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream4_812_Create");
  f.Line(1);
  SetOrbit(self, 32, -2);
  f.Line(2);
  AssignReal(Slot(self, slot::angle), 270);
}
