// o_item_sprout: the item rising out of a block; after 32 pixels it makes
// the real item.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_item_sprout_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_item_sprout_Create_0");
  static RValue kZero = Const(0);
  static RValue kSprout = Const(snd::snd_sprout);
  Value r(0.0);
  f.Line(1);
  // At 2 pixels a step, y first lies more than 32 above ystart after 17 moves.
  SetBuiltinReal(self, bvar::vspeed, -2);
  f.Line(2);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_coin);
  f.Line(3);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kSprout, &kZero, &kZero});
}

void mvl_Object_o_item_sprout_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_item_sprout_Step_0");
  f.Line(1);
  if (!(BuiltinReal(self, bvar::y) - (BuiltinReal(self, bvar::ystart) - 32) < -g_CompareEpsilon)) return;
  f.Line(2);
  // Create never assigns myitem, so it must already hold an object index by the time the sprout
  // has risen. The item appears at the sprout's current position.
  InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), int32_t(Real(Slot(self, slot::myitem))));
  f.Line(3);
  InstanceDestroy(self, other);
}
