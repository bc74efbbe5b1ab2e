// rm_shop_past: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Plays the shop music, while the present-day rm_shop plays the town music.
void mvl_Room_rm_shop_past_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_shop_past_Create");
  f.Line(1);
  RoomMusic(snd::mus_shop);
}

void mvl_RoomCC_rm_shop_past_947_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_shop_past_947_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::win), 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::hspeed, 0);
}

void mvl_RoomCC_rm_shop_past_948_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_shop_past_948_Create");
  f.Line(1);
  // This door leads back to rm_town_past and is drawn with s_door_c, where rm_shop uses s_door_b.
  // rm_town_past's door 692 points into this room.
  AssignReal(Slot(self, slot::warp), 1);
  f.Line(2);
  AssignReal(Slot(self, slot::myroom), room::rm_town_past);
  f.Line(3);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_door_c);
}

void mvl_RoomCC_rm_shop_past_949_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_shop_past_949_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_citizen);
  f.Line(2);
  // Frame 4 of s_citizen. This instance and 950 write the msg and name slots directly instead of
  // calling SetText.
  SetBuiltinReal(self, bvar::image_index, 4);
  f.Line(3);
  AssignString(Slot(self, slot::msg),
      "I hang around this store#for no reason.##"
      "What I can't stand is being#asked if I want a receipt.");
  f.Line(4);
  AssignString(Slot(self, slot::name),
      "Weird Grubble");
}

void mvl_RoomCC_rm_shop_past_950_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_shop_past_950_Create");
  f.Line(1);
  // noflip 1 with _xscale -1 is the same pair that Blue Vireel in rm_town_past sets.
  AssignReal(Slot(self, slot::noflip), 1);
  f.Line(2);
  AssignReal(Slot(self, slot::_xscale), -1);
  f.Line(3);
  // special_item holds an object index, o_object_obtain, not a flag. msg2 below is a second
  // message stored beside msg.
  AssignReal(Slot(self, slot::special_item), obj::o_object_obtain);
  f.Line(4);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_citizen);
  f.Line(5);
  SetBuiltinReal(self, bvar::image_index, 2);
  f.Line(6);
  AssignString(Slot(self, slot::msg),
      "Welcome to McGrubble's!###"
      "The special of the day is#ice-cream, and first-time#customers get one free!");
  f.Line(7);
  AssignString(Slot(self, slot::msg2),
      "Sorry, we're out of#ice-cream. The next batch#comes in about an hour.");
  f.Line(8);
  // A depth of 1000000 draws this citizen behind anything with a lower depth, since a higher depth
  // draws further back.
  SetBuiltinReal(self, bvar::depth, 1000000);
  f.Line(9);
  AssignString(Slot(self, slot::name),
      "Owner McGrubble");
}
