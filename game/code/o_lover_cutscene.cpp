// o_lover_cutscene: the lover as a pale standing figure in the dreams. Sent
// off, she walks to the right with footsteps fitting the ground and is gone
// once she has passed the view's right edge.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The figure starts still and 75% opaque. Step does nothing until go is set to something other
// than 0, and nothing in this file sets go.
void mvl_Object_o_lover_cutscene_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_lover_cutscene_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::go), 0);
  f.Line(2);
  AssignReal(Slot(self, slot::shallow_water), 0);
  f.Line(3);
  SetBuiltinReal(self, bvar::image_alpha, 0.75);
}

// Once go is nonzero, every step re-applies the walking sprite, the animation speed and hspeed 3.
void mvl_Object_o_lover_cutscene_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_lover_cutscene_Step_0");
  f.Line(1);
  if (Equal(Slot(self, slot::go), 0)) return;
  f.Line(2);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_lover);
  SetBuiltinReal(self, bvar::image_speed, 0.35);
  SetBuiltinReal(self, bvar::hspeed, 3);
  f.Line(3);
  // The edge is 32 pixels past the right side of view 0. For example, with xview 0 and wview 320,
  // she is destroyed once x is greater than 352.
  const double edge = BuiltinReal(self, bvar::view_xview, 0) + BuiltinReal(self, bvar::view_wview, 0) + 32;
  if (Greater(BuiltinReal(self, bvar::x), edge)) InstanceDestroy(self, other);
}

// Both checks are independent, so in an outside room with shallow_water 1 the snow step and the
// water step play together.
void mvl_Object_o_lover_cutscene_Other_11(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_lover_cutscene_Other_11");
  f.Line(1);
  const double room = BuiltinReal(self, bvar::room);
  if (Equal(room, room::rm_outside1) || Equal(room, room::rm_outside2))
    SoundPitched(self, other, snd::snd_snow_step, 0.2, 0.1, 1);
  f.Line(2);
  if (Equal(Slot(self, slot::shallow_water), 1)) SoundPitched(self, other, snd::snd_water_step, 0.2, 0.1, 1);
}

// Only the walking sprite counts. Each finished animation cycle fires user event 1, giving one
// footstep per cycle.
void mvl_Object_o_lover_cutscene_Other_7(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_lover_cutscene_Other_7");
  f.Line(1);
  if (BuiltinEqual(self, bvar::sprite_index, spr::s_lover)) EventUser(self, other, 1);
}

void mvl_Object_o_lover_cutscene_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_lover_cutscene_Draw_0");
  f.Line(1);
  DrawSelf(self);
}
