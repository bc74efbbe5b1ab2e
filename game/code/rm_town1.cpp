// rm_town1: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Only the town music is set here.
void mvl_Room_rm_town1_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_town1_Create");
  f.Line(1);
  RoomMusic(snd::mus_town1);
}

void mvl_RoomCC_rm_town1_635_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_635_Create");
  f.Line(1);
  // bg_p cell 1 gets 0.7 and ignore cell 2 gets 1. rm_wakeup's 832 writes the same two cells with
  // the same values.
  SetCell(self, slot::bg_p, 1, 0.7);
  f.Line(2);
  SetCell(self, slot::ignore, 2, 1);
}

void mvl_RoomCC_rm_town1_636_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_636_Create");
  f.Line(1);
  SetText(self,
      "A town! Finally.###"
      "But my gut tells me to#turn around and leave.#Right now.#"
      "Then again... a town might#have ice-cream.",
      "Grubble");
}

void mvl_RoomCC_rm_town1_637_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_637_Create");
  f.Line(1);
  TownForegroundFog(self);
  f.Line(2);
  // This is written after TownForegroundFog returns, so it overrides anything that helper put in
  // bg_p cell 2. rm_wakeup's 833 uses the same -0.5.
  SetCell(self, slot::bg_p, 2, -0.5);
}

void mvl_RoomCC_rm_town1_638_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_638_Create");
  f.Line(1);
  SetSpawner(self, 2, 270, 120);
}

void mvl_RoomCC_rm_town1_639_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_639_Create");
  f.Line(1);
  // maxx comes from the instance's own x at creation. For example, an instance placed at x 640
  // gets a maxx of 512.
  AssignReal(Slot(self, slot::maxx), BuiltinReal(self, bvar::x) - 128);
}

void mvl_RoomCC_rm_town1_640_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_640_Create");
  f.Line(1);
  SetText(self,
      "WELCOME TO MOSSWICK#POPULATION: 0#The town that time forgot.");
}

void mvl_RoomCC_rm_town1_641_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_641_Create");
  f.Line(1);
  // Door into rm_shop. Unlike the shop's own doors, no warp slot is written here, only myroom and
  // the sprite.
  AssignReal(Slot(self, slot::myroom), room::rm_shop);
  f.Line(2);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_door_a);
}

void mvl_RoomCC_rm_town1_642_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_642_Create");
  f.Line(1);
  SetText(self,
      "MOSSWICK SHOP - We used to sell ice-cream.");
}

void mvl_RoomCC_rm_town1_643_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_643_Create");
  f.Line(1);
  SetText(self,
      "Authorised personnel only.#That means whoever has#the key.");
}

void mvl_RoomCC_rm_town1_644_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town1_644_Create");
  f.Line(1);
  SetText(self,
      "Dear banks: I ran away from#my mortgage. Do not follow.");
}
