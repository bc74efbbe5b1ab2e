// o_switch_green: a block that flips the green switch state each time it is
// knocked, and glows in dark rooms.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_switch_green_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_green_Create_0");
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::action_inherited, {});
}

void mvl_Object_o_switch_green_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_green_Other_10");
  f.Line(1);
  level::SwitchHit(self, other, gslot::switch_green, spr::s_green_onoff, MakeColour(72, 217, 36));
}

void mvl_Object_o_switch_green_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_green_Draw_0");
  f.Line(1);
  level::DrawBlockGlow(self, other, 1);
  f.Line(2);
  DrawSelf(self);
}
