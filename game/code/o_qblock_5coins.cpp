// o_qblock_5coins: a question block that gives a coin on each of its
// first 5 bounces.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_qblock_5coins_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_qblock_5coins_Create_0");
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::action_inherited, {});
  f.Line(2);
  AssignReal(Slot(self, slot::hp), 5);
}

void mvl_Object_o_qblock_5coins_Step_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_qblock_5coins_Step_1");
  f.Line(1);
  level::CoinBlockBeginStep(self);
}
