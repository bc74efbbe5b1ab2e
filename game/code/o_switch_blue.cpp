// o_switch_blue: a block that flips the blue switch state each time it is
// knocked, and glows in dark rooms.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_switch_blue_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_blue_Create_0");
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::action_inherited, {});
}

void mvl_Object_o_switch_blue_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_blue_Other_10");
  f.Line(1);
  level::SwitchHit(self, other, gslot::switch_blue, spr::s_blue_onoff, MakeColour(53, 173, 238));
}

void mvl_Object_o_switch_blue_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_blue_Draw_0");
  f.Line(1);
  level::DrawBlockGlow(self, other, 2);
  f.Line(2);
  DrawSelf(self);
}
