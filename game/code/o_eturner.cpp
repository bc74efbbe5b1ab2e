// o_eturner: turns walkers (they test for it) and ends the player's walk-in.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_eturner_Collision_0(CInstance*, CInstance* other) {
  Frame f("mvl_Object_o_eturner_Collision_0");
  f.Line(1);
  RValue* win = Slot(other, slot::win);
  if (Equal(win, 2)) AssignReal(win, 0);
}
