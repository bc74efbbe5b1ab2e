// o_lover2: Nirra's memory, sitting by the house at the lake. It shows the
// frame the scene's director picks and slides when the director moves it.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_lover2_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_lover2_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_index, 0);
}
