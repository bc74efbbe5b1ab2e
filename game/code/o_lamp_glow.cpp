// o_lamp_glow: a placed light, its sprite added onto what lies below.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_lamp_glow_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_lamp_glow_Draw_0");
  f.Line(1);
  DrawSetBlendMode(1);
  f.Line(2);
  DrawSelf(self);
  f.Line(3);
  DrawSetBlendMode(0);
}
