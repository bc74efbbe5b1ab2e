// o_enemy_kicked: what a defeated enemy leaves. It falls through everything,
// sinks slowly in water, spins and leaves fading copies behind when the
// sword did it, and is gone once below the room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_enemy_kicked_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_enemy_kicked_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::gravity, 0.25);
  AssignReal(Slot(self, slot::in_water), 0);
  AssignReal(Slot(self, slot::ffs), 0);
  AssignReal(Slot(self, slot::swordkill), 0);
}

void mvl_Object_o_enemy_kicked_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_enemy_kicked_Step_0");
  f.Line(1);
  // The gravity is set again every step, so the fall keeps a pull of 0.25 whatever changed it
  // since.
  SetBuiltinReal(self, bvar::gravity, 0.25);
  f.Line(2);
  double w;
  // When no water surface is found, the fall is only capped at 4 pixels per step; otherwise w
  // holds the surface's y.
  if (!Enemy_WaterSurface(self, other, &w)) {
    if (Greater(BuiltinReal(self, bvar::vspeed), 4)) SetBuiltinReal(self, bvar::vspeed, 4);
  } else {
    const double y = BuiltinReal(self, bvar::y);
    f.Line(3);
    RValue* inWater = Slot(self, slot::in_water);
    // in_water allows a single splash: on the first downward step below w - 8 (w = 200 and y = 193
    // qualifies, since 193 > 192), the fall stops and the sideways speed halves.
    if (Greater(BuiltinReal(self, bvar::vspeed), 0) && Equal(inWater, 0) && Greater(y, w - 8)) {
      AssignReal(inWater, 1);
      InstanceCreate(BuiltinReal(self, bvar::x), y, obj::o_splash);
      SetBuiltinReal(self, bvar::vspeed, 0);
      SetBuiltinReal(self, bvar::hspeed, BuiltinReal(self, bvar::hspeed) * 0.5);
    }
    f.Line(4);
    if (Greater(BuiltinReal(self, bvar::vspeed), 4) && LessEqual(y, w - 8)) SetBuiltinReal(self, bvar::vspeed, 4);
    f.Line(5);
    // Below the line, speeds over 1 are cut to 1 each step, so gravity only lifts it to 1.25
    // before the next cut and it sinks slowly.
    if (Greater(BuiltinReal(self, bvar::vspeed), 1) && Greater(y, w - 8)) SetBuiltinReal(self, bvar::vspeed, 1);
  }
  f.Line(6);
  if (NotEqual(Slot(self, slot::swordkill), 0)) {
    f.Line(7);
    // It turns 10 degrees a step against the sign of hspeed; with hspeed 0 it does not spin.
    SetBuiltinReal(self, bvar::image_angle,
                   BuiltinReal(self, bvar::image_angle) - 10 * Sign(BuiltinReal(self, bvar::hspeed)));
    f.Line(8);
    RValue* ffs = Slot(self, slot::ffs);
    // ffs runs 0, 1, 2, 3 and wraps to 0 after passing 3, so a fading copy matching the current
    // sprite, frame, scale and angle appears every fourth step.
    if (Equal(ffs, 0)) {
      f.Line(9);
      AssignReal(ffs, 1);
      const int32_t copy =
          InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_effect_fade);
      AssignReal(Slot(self, slot::x_x), copy);
      for (int32_t v : {bvar::sprite_index, bvar::image_index, bvar::image_xscale, bvar::image_yscale,
                        bvar::image_angle}) {
        SetBuiltinRealOn(copy, v, BuiltinReal(self, v));
      }
    } else {
      f.Line(10);
      Value next;
      RValue_AddDouble(next, ffs, 1);
      AssignMove(ffs, next);
      if (Greater(ffs, 3)) AssignReal(ffs, 0);
    }
  }
}

void mvl_Object_o_enemy_kicked_Other_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_enemy_kicked_Other_0");
  f.Line(1);
  if (Greater(BuiltinReal(self, bvar::y), BuiltinReal(self, bvar::room_height))) InstanceDestroy(self, other);
}
