// o_stopper: hands control back to a player that walks or runs in by itself.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_stopper_Collision_0(CInstance*, CInstance* other) {
  Frame f("mvl_Object_o_stopper_Collision_0");
  f.Line(1);
  RValue* win = Slot(other, slot::win);
  if (Equal(win, 2) || Equal(win, 6)) AssignReal(win, 0);
}
