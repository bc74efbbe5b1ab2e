// o_solid: a block that stops movement from every side and is also a floor.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_solid_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_solid_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::blk), 0);
}
