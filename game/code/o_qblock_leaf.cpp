// o_qblock_leaf: a question block with a leaf inside; it fills again once
// the player has lost the leaf and no leaf is left in the room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_qblock_leaf_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_qblock_leaf_Step_2");
  f.Line(1);
  RValue* used = Slot(self, slot::used);
  if (!Equal(GlobalSlot(gslot::leaf), 0) || !NotEqual(used, 0) || InstanceExists(self, other, obj::o_leaf)) return;
  f.Line(2);
  AssignReal(used, 0);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_qblock);
}

void mvl_Object_o_qblock_leaf_Other_10(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_qblock_leaf_Other_10");
  f.Line(1);
  InstanceCreate(BuiltinReal(self, bvar::x) + 16, BuiltinReal(self, bvar::y) + 16, obj::o_leaf);
}
