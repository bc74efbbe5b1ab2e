// rm_shop: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Uses the town music rather than the shop theme that rm_shop_past plays.
void mvl_Room_rm_shop_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_shop_Create");
  f.Line(1);
  RoomMusic(snd::mus_town1);
}

void mvl_RoomCC_rm_shop_943_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_shop_943_Create");
  f.Line(1);
  // win is cleared and hspeed zeroed at creation, the same pair that rm_shop_past's 947 sets.
  AssignReal(Slot(self, slot::win), 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::hspeed, 0);
}

void mvl_RoomCC_rm_shop_944_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_shop_944_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::darkness), 0.7);
}

void mvl_RoomCC_rm_shop_945_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_shop_945_Create");
  f.Line(1);
  // warp 1 with myroom set to rm_town1 ties this door to the town room. rm_town1's door 641 points
  // back to rm_shop.
  AssignReal(Slot(self, slot::warp), 1);
  f.Line(2);
  AssignReal(Slot(self, slot::myroom), room::rm_town1);
  f.Line(3);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_door_b);
}
