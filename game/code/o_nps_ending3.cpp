// o_nps_ending3: a vireel crossing the last scene from the right; it stops to
// puff smoke, then turns and walks back out to the right.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_nps_ending3_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nps_ending3_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_xscale, -1);
  SetBuiltinReal(self, bvar::hspeed, -6);
  AssignReal(Slot(self, slot::step), 0);
}

void mvl_Object_o_nps_ending3_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nps_ending3_Step_0");
  f.Line(1);
  if (Equal(Slot(self, slot::step), 0) &&
      Less(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::room_width) * 0.25)) {
    SetBuiltinReal(self, bvar::hspeed, 0);
    AssignReal(Slot(self, slot::step), 1);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_vireel_smoke);
    SetBuiltinReal(self, bvar::image_speed, 0.5);
  }
}

void mvl_Object_o_nps_ending3_Other_7(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nps_ending3_Other_7");
  f.Line(1);
  if (!BuiltinEqual(self, bvar::sprite_index, spr::s_vireel_smoke)) return;
  SetBuiltinReal(self, bvar::hspeed, 6);
  SetBuiltinReal(self, bvar::image_xscale, 1);
  AssignReal(Slot(self, slot::step), 2);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_vireel_walk);
  SetBuiltinReal(self, bvar::image_speed, 1);
}

// Made outside on the right: kept until it has been in and turned back.
void mvl_Object_o_nps_ending3_Other_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nps_ending3_Other_0");
  f.Line(1);
  if (BuiltinReal(self, bvar::x) > BuiltinReal(self, bvar::room_width) && Greater(Slot(self, slot::step), 0))
    InstanceDestroy(self, other);
}
