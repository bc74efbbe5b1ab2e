// o_splash: a small water splash that jumps up, falls back and bobs once.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The splash jumps up at 3 per step with gravity 0.25 acting on it, and animates at 0.2 frames per
// step until its animation ends.
void mvl_Object_o_splash_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_splash_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.2);
  f.Line(2);
  // Choose picks one of the two at random, so half the splashes are drawn mirrored.
  static RValue kRight = Const(1), kLeft = Const(-1);
  Value facing;
  Choose(facing, {&kRight, &kLeft});
  SetBuiltin(self, bvar::image_xscale, facing);
  f.Line(3);
  SetBuiltinReal(self, bvar::vspeed, -3);
  f.Line(4);
  SetBuiltinReal(self, bvar::gravity, 0.25);
}

void mvl_Object_o_splash_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_splash_Step_0");
  f.Line(1);
  // Once the fall passes 3 per step, gravity is turned to point up; it brakes the fall and lifts
  // the splash back, which is the bob.
  if (BuiltinReal(self, bvar::vspeed) > 3) SetBuiltinReal(self, bvar::gravity_direction, 90);
  f.Line(2);
  // Rises are capped at 2 per step; the -3 set in Create is also cut to -2 the first time this
  // runs.
  if (BuiltinReal(self, bvar::vspeed) < -2) SetBuiltinReal(self, bvar::vspeed, -2);
  f.Line(3);
  Value direction;
  GetBuiltin(self, bvar::gravity_direction, direction);
  // Only a rise with gravity pointing up can stop here, so the first jump, made before gravity is
  // turned, passes the start height without stopping.
  if (BuiltinReal(self, bvar::y) <= BuiltinReal(self, bvar::ystart) && Equal(direction, 90)) {
    f.Line(4);
    SetBuiltinReal(self, bvar::gravity, 0);
    SetBuiltinReal(self, bvar::vspeed, 0);
  }
}

// The splash ends with the end of its animation.
void mvl_Object_o_splash_Other_7(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_splash_Other_7");
  f.Line(1);
  InstanceDestroy(self, other);
}

void mvl_Object_o_splash_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_splash_Draw_0");
  f.Line(1);
  DrawSelf(self);
}
