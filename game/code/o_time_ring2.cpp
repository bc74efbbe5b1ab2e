// o_time_ring2: the slow white disc of the time machine, drawn additively.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

void mvl_Object_o_time_ring2_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_ring2_Create_0");
  // Create reuses the shared ring setup, then lowers the start alpha to 0.8.
  RingCreate(f, self);
  f.Line(5);
  SetBuiltinReal(self, bvar::image_alpha, 0.8);
}

void mvl_Object_o_time_ring2_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_ring2_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::step), 2);
}

void mvl_Object_o_time_ring2_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_ring2_Step_0");
  f.Line(1);
  // Each step the disc grows 0.05 in scale and fades 0.005 in alpha. From 0.8 it is destroyed
  // after about 160 steps, having grown by about 8 in scale.
  BuiltinAdd(self, bvar::image_xscale, 0.05);
  f.Line(2);
  BuiltinAdd(self, bvar::image_yscale, 0.05);
  f.Line(3);
  BuiltinAdd(self, bvar::image_alpha, -0.005);
  Value alpha;
  GetBuiltin(self, bvar::image_alpha, alpha);
  if (LessEqual(alpha, 0)) {
    f.Line(4);
    InstanceDestroy(self, other);
  }
}

void mvl_Object_o_time_ring2_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_ring2_Draw_0");
  Value x, y, radius, outline(0.0), done(0.0);
  f.Line(1);
  // Blend mode 1 makes the disc add light, and outline 0 makes draw_circle fill it. Alpha, colour
  // and blend mode are then put back so that later draws are not affected.
  DrawSetBlendMode(1);
  f.Line(2);
  DrawSetAlpha(BuiltinReal(self, bvar::image_alpha));
  f.Line(3);
  DrawSetColour(16777215);
  f.Line(4);
  GetBuiltin(self, bvar::x, x);
  GetBuiltin(self, bvar::y, y);
  AssignReal(radius, 16 * BuiltinReal(self, bvar::image_xscale));
  Call(self, other, done, bfn::draw_circle, {x, y, radius, outline});
  f.Line(5);
  DrawSetAlpha(1);
  DrawSetColour(16777215);
  DrawSetBlendMode(0);
}
