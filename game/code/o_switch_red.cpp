// o_switch_red: a block that flips the red switch state each time it is
// knocked, and glows in dark rooms.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// special_action starts at 0; only a value of 1 makes a hit start the scene.
void mvl_Object_o_switch_red_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_red_Create_0");
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::action_inherited, {});
  f.Line(2);
  AssignReal(Slot(self, slot::special_action), 0);
}

void mvl_Object_o_switch_red_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_red_Other_10");
  f.Line(1);
  level::SwitchHit(self, other, gslot::switch_red, spr::s_red_onoff, MakeColour(194, 46, 46));
  f.Line(6);
  RValue* special = Slot(self, slot::special_action);
  // The scene is made after the flip, and special_action is put back to 0 so that later hits only
  // flip the red state.
  if (Equal(special, 1)) {
    InstanceCreate(0, 0, obj::o_scene_somethingisnotright);
    AssignReal(special, 0);
  }
}

void mvl_Object_o_switch_red_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_red_Draw_0");
  f.Line(1);
  // The glow is index 3, shared with the armed defective switch.
  level::DrawBlockGlow(self, other, 3);
  f.Line(2);
  DrawSelf(self);
}
