// rm_memories: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Room_rm_memories_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_memories_Create");
  f.Line(1);
  RoomMusic(snd::mus_nnature);
}

void mvl_RoomCC_rm_memories_827_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_memories_827_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_memories_828_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_memories_828_Create");
  f.Line(1);
  SetCell(self, slot::xtra_index, 8, bg::bg_lake);
  f.Line(2);
  SetCell(self, slot::xtra_vtiled, 8, 0);
  f.Line(3);
  SetCell(self, slot::xtra_x, 8, 0);
  f.Line(4);
  SetCell(self, slot::xtra_y, 8, 144);
  f.Line(5);
  SetCell(self, slot::ignore, 8, 0);
  f.Line(6);
  SetCell(self, slot::blend, 8, 0);
  f.Line(7);
  SetCell(self, slot::xtra_index, 9, bg::bg_dream_alt);
  f.Line(8);
  SetCell(self, slot::xtra_vtiled, 9, 1);
  f.Line(9);
  SetCell(self, slot::xtra_x, 9, 0);
  f.Line(10);
  SetCell(self, slot::xtra_y, 9, 0);
  f.Line(11);
  SetCell(self, slot::ignore, 9, 0);
  f.Line(12);
  SetCell(self, slot::blend, 9, 0);
  f.Line(13);
  AssignReal(Slot(self, slot::extend), 2);
  f.Line(14);
  SetBuiltinReal(self, bvar::background_hspeed, -0.1, 2);
  f.Line(15);
  SetBuiltinReal(self, bvar::background_hspeed, -0.1, 6);
  f.Line(16);
  SetCell(self, slot::bg_p, 1, 1);
  f.Line(17);
  SetCell(self, slot::bg_p, 2, 0.9);
  f.Line(18);
  SetCell(self, slot::bg_p, 3, 0.75);
  f.Line(19);
  SetCell(self, slot::bg_p, 5, 1);
  f.Line(20);
  SetCell(self, slot::bg_p, 6, 0.9);
  f.Line(21);
  SetCell(self, slot::bg_p, 7, 0.75);
  f.Line(22);
  SetCell(self, slot::bg_p, 9, 0.5);
}
