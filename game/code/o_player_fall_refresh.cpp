// o_player_fall_refresh: the blinds transition over a fall. No room change:
// the HUD is held in place while the bands close (the player puts itself
// back meanwhile) and let go at full cover.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_player_fall_refresh_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_fall_refresh_Create_0");
  BlindsCreate(f, self);
  f.Line(5);
  Value one(1.0);
  SetSlotOn(obj::o_hud, slot::dontfollow, one);
}

void mvl_Object_o_player_fall_refresh_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_fall_refresh_Step_0");
  BlindsStep(f, self, other);
}

void mvl_Object_o_player_fall_refresh_Other_10(CInstance*, CInstance*) {
  Frame f("mvl_Object_o_player_fall_refresh_Other_10");
  f.Line(1);
  Value zero(0.0);
  SetSlotOn(obj::o_hud, slot::dontfollow, zero);
}

void mvl_Object_o_player_fall_refresh_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_fall_refresh_Draw_0");
  BlindsDraw(f, self);
}
