// o_coin: a placed coin, collected by touch or knocked out by a block
// rising under it.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_coin_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_coin_Create_0");
  f.Line(1);
  // At 0.15 frames per step, each animation frame shows for about seven steps.
  SetBuiltinReal(self, bvar::image_speed, 0.15);
}

void mvl_Object_o_coin_Collision_83(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_coin_Collision_83");
  f.Line(1);
  // Only a colliding instance rising faster than the comparison epsilon knocks the coin out; a
  // resting or falling one returns here.
  if (!(BuiltinReal(other, bvar::vspeed) < -g_CompareEpsilon)) return;
  f.Line(2);
  // The o_coin_block made here adds the coin to the count in its own Create, so this path does not
  // count it as well.
  InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_coin_block);
  f.Line(3);
  InstanceDestroy(self, other);
}

void mvl_Object_o_coin_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_coin_Collision_0");
  static RValue kZero = Const(0);
  static RValue kCoin = Const(snd::snd_coin);
  Value r(0.0);
  f.Line(1);
  level::CoinPitch(self, other);
  f.Line(2);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kCoin, &kZero, &kZero});
  f.Line(3);
  // The global count goes up by 1 through a temporary Value, which is then moved into the slot.
  RValue* coins = GlobalSlot(gslot::coins);
  Value more;
  RValue_AddDouble(more, coins, 1);
  AssignMove(coins, more);
  f.Line(4);
  level::Effect(BuiltinReal(self, bvar::x) + 16, BuiltinReal(self, bvar::y) + 16, spr::s_coin_sparkle, 0.3);
  f.Line(5);
  InstanceDestroy(self, other);
}
