// o_coin_block: the coin that pops out of a knocked block. It counts itself
// at once, flies up and leaves a sparkle as it falls back.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_coin_block_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_coin_block_Create_0");
  static RValue kZero = Const(0);
  static RValue kCoin = Const(snd::snd_coin);
  Value r(0.0);
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.3);
  f.Line(2);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kCoin, &kZero, &kZero});
  f.Line(3);
  RValue* coins = GlobalSlot(gslot::coins);
  Value more;
  RValue_AddDouble(more, coins, 1);
  AssignMove(coins, more);
  f.Line(4);
  SetBuiltinReal(self, bvar::vspeed, -6);
  SetBuiltinReal(self, bvar::gravity, 0.25);
}

void mvl_Object_o_coin_block_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_coin_block_Step_0");
  f.Line(1);
  if (!(BuiltinReal(self, bvar::vspeed) - 2 > g_CompareEpsilon)) return;
  level::CoinPitch(self, other);
  f.Line(2);
  level::Effect(BuiltinReal(self, bvar::x) + 16, BuiltinReal(self, bvar::y) + 16, spr::s_coin_sparkle, 0.3);
  f.Line(3);
  InstanceDestroy(self, other);
}
