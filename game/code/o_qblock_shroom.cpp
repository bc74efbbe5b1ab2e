// o_qblock_shroom: a question block with a mushroom inside.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// When event Other_10 fires, creates an o_item_sprout at the block's own x and y, then gives that
// sprout the s_mushroom sprite and sets its myitem to o_mushroom.
void mvl_Object_o_qblock_shroom_Other_10(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_qblock_shroom_Other_10");
  f.Line(1);
  const int32_t sprout = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_item_sprout);
  f.Line(2);
  SetBuiltinRealOn(sprout, bvar::sprite_index, spr::s_mushroom);
  SetSlotRealOn(sprout, slot::myitem, obj::o_mushroom);
}
