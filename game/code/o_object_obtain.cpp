// o_object_obtain: an item just handed to the player. It floats up while it
// fades in, rests with a turning glow behind it until its giver sends it
// off, then sinks and fades out.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// ready 0 is fade-in, 1 is rest and 2 is leaving. The item starts invisible and rising 2 pixels
// per step.
void mvl_Object_o_object_obtain_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_object_obtain_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::angle), 0);
  AssignReal(Slot(self, slot::ready), 0);
  SetBuiltinReal(self, bvar::vspeed, -2);
  SetBuiltinReal(self, bvar::image_alpha, 0);
  SetBuiltinReal(self, bvar::image_speed, 0);
}

// image_speed is forced to 0 every end step, so the frame never advances. angle grows 1 degree per
// step to turn the glow.
void mvl_Object_o_object_obtain_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_object_obtain_Step_2");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(2);
  RValue* angle = Slot(self, slot::angle);
  Value turned;
  RValue_AddDouble(turned, angle, 1);
  AssignMove(angle, turned);
}

void mvl_Object_o_object_obtain_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_object_obtain_Step_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  if (Equal(ready, 0)) {
    // Alpha rises 0.05 per step, reaching 1 in about 20 steps and about 40 pixels up. The epsilon
    // lets a sum that falls just short of 1 still count.
    const double alpha = BuiltinReal(self, bvar::image_alpha) + 0.05;
    SetBuiltinReal(self, bvar::image_alpha, alpha);
    if (alpha - 1 >= -g_CompareEpsilon) {
      AssignReal(ready, 1);
      SetBuiltinReal(self, bvar::vspeed, 0);
    }
  }
  f.Line(2);
  // Fading out also takes about 20 steps, while the item sinks 1 pixel per step.
  if (Equal(ready, 2)) {
    const double alpha = BuiltinReal(self, bvar::image_alpha) - 0.05;
    SetBuiltinReal(self, bvar::image_alpha, alpha);
    if (alpha <= g_CompareEpsilon) InstanceDestroy(self, other);
  }
}

void mvl_Object_o_object_obtain_Other_10(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_object_obtain_Other_10");
  f.Line(1);
  RValue* ready = Slot(self, slot::ready);
  // A repeated send-off is ignored. Otherwise leaving starts even from the fade-in phase, and
  // alpha falls from wherever it had reached.
  if (Equal(ready, 2)) return;
  AssignReal(ready, 2);
  SetBuiltinReal(self, bvar::vspeed, 1);
}

void mvl_Object_o_object_obtain_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_object_obtain_Draw_0");
  Value r(0.0);
  f.Line(1);
  // Blend mode 1 applies only to the glow. It is set back to 0 before the item itself is drawn.
  DrawSetBlendMode(1);
  f.Line(2);
  Value sprite;
  GetBuiltin(self, bvar::sprite_index, sprite);
  // The glow is centred on the sprite's middle. For example, with width 32 and xoffset 0, cx is
  // x+16.
  const double cx = BuiltinReal(self, bvar::x) + CallReal(self, other, bfn::sprite_get_width, {Real(sprite)}) * 0.5 -
                    CallReal(self, other, bfn::sprite_get_xoffset, {Real(sprite)});
  const double cy = BuiltinReal(self, bvar::y) + CallReal(self, other, bfn::sprite_get_height, {Real(sprite)}) * 0.5 -
                    CallReal(self, other, bfn::sprite_get_yoffset, {Real(sprite)});
  f.Line(3);
  // The glow rotates with angle, at a quarter of the item's alpha.
  DrawSpriteExt(self, spr::s_sunburst, 0, cx, cy, 1, 1, Real(Slot(self, slot::angle)), 16777215,
                BuiltinReal(self, bvar::image_alpha) * 0.25);
  f.Line(4);
  DrawSetBlendMode(0);
  f.Line(5);
  DrawSelf(self);
}
