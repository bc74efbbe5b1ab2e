// o_specialight_1: a lamp's glow, laid additively over the lab of the past.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_specialight_1_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_specialight_1_Draw_0");
  f.Line(1);
  DrawSetBlendMode(1);
  f.Line(2);
  DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), -1, BuiltinReal(self, bvar::x),
                BuiltinReal(self, bvar::y), 1, 1, 0, 16777215, 0.2);
  f.Line(3);
  DrawSetBlendMode(0);
}
