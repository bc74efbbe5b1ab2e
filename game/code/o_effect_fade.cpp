// o_effect_fade: a still copy of another object's look that fades out.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_effect_fade_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_effect_fade_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  // The copy starts half transparent and never animates.
  SetBuiltinReal(self, bvar::image_alpha, 0.5);
}

void mvl_Object_o_effect_fade_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_effect_fade_Step_0");
  f.Line(1);
  // Alpha falls by 0.01 per step from 0.5, so the copy lasts about 50 steps before it is destroyed
  // at or below the epsilon.
  const double alpha = BuiltinReal(self, bvar::image_alpha) - 0.01;
  SetBuiltinReal(self, bvar::image_alpha, alpha);
  f.Line(2);
  if (alpha <= g_CompareEpsilon) InstanceDestroy(self, other);
}
