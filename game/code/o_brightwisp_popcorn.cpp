// o_brightwisp_popcorn: the figure of the end-of-demo screen, eating.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_brightwisp_popcorn_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_brightwisp_popcorn_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.2);
}
