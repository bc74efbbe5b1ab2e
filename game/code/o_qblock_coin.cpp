// o_qblock_coin: a question block with one coin.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_qblock_coin_Step_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_qblock_coin_Step_1");
  f.Line(1);
  level::CoinBlockBeginStep(self);
}
