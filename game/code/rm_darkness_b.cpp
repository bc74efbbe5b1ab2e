// rm_darkness_b: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Plays mus_insidious, the only room here that uses that track.
void mvl_Room_rm_darkness_b_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_darkness_b_Create");
  f.Line(1);
  RoomMusic(snd::mus_insidious);
}

// Walk-in setup on the first placed instance.
void mvl_RoomCC_rm_darkness_b_676_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_darkness_b_676_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// Darkness 0.9 with light_alpha 0.3. rm_forest2's 885 instance uses the reverse balance: darkness
// 0.3 and light_alpha 1.
void mvl_RoomCC_rm_darkness_b_677_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_darkness_b_677_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::darkness), 0.9);
  f.Line(2);
  AssignReal(Slot(self, slot::light_alpha), 0.3);
}

// PlaceBehindHero gets other as well as self.
void mvl_RoomCC_rm_darkness_b_678_Create(CInstance* self, CInstance* other) {
  Frame f("mvl_RoomCC_rm_darkness_b_678_Create");
  f.Line(1);
  PlaceBehindHero(self, other);
}
