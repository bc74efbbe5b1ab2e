// o_breath: a puff of breath or steam that rises and fades.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_breath_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_breath_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_alpha, 0.65);
  f.Line(2);
  SetBuiltinReal(self, bvar::hspeed, 0.5);
}

void mvl_Object_o_breath_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_breath_Step_0");
  f.Line(1);
  // Gravity of 0.01 towards 90 degrees pulls the puff slowly upward, while the hspeed of 0.5 set
  // at creation drifts it right.
  SetBuiltinReal(self, bvar::gravity, 0.01);
  f.Line(2);
  SetBuiltinReal(self, bvar::gravity_direction, 90);
  f.Line(3);
  // Alpha drops 0.01 a step from 0.65, so the puff is destroyed after about 65 steps.
  BuiltinAdd(self, bvar::image_alpha, -0.01);
  Value alpha;
  GetBuiltin(self, bvar::image_alpha, alpha);
  if (LessEqual(alpha, 0)) {
    f.Line(4);
    InstanceDestroy(self, other);
  }
}
