// o_hud_cutscene: the reduced HUD of cutscene rooms. Hearts, coins and the
// read prompt as the full HUD draws them, and the same fade; no music, no
// pause, no following.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_hud_cutscene_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_hud_cutscene_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::hud_ani), 0);
  f.Line(2);
  AssignReal(Slot(self, slot::canread), 0);
  f.Line(3);
  AssignReal(Slot(self, slot::special_fade), 0);
  f.Line(4);
  AssignReal(Slot(self, slot::special_alpha), 1);
}

void mvl_Object_o_hud_cutscene_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_hud_cutscene_Step_0");
  f.Line(1);
  AddReal(Slot(self, slot::hud_ani), 0.15);
  HudFade(f, self, 2);
}

void mvl_Object_o_hud_cutscene_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_cutscene_Draw_0");
  HudDraw(f, self, other);
}
