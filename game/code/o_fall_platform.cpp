// o_fall_platform: a ledge that drops once the player stands on it and
// comes back to its place after leaving the room below.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Runs a ledge through the fall slot. At 0 it holds still. Any nonzero value applies gravity
// capped at vspeed 4. At 2 the ledge is below the room, and it returns to xstart/ystart either at
// once when out of view or when a 300-step alarm fires. The end step carries riders, and F freezes
// the ledge once a dead player exists.
void mvl_Object_o_fall_platform_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_fall_platform_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::F), 0);
  f.Line(2);
  AssignReal(Slot(self, slot::fall), 0);
}

void mvl_Object_o_fall_platform_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_fall_platform_Alarm_0");
  RValue* fall = Slot(self, slot::fall);
  f.Line(1);
  // If Step_0 has already reset the ledge, fall is 0 here, so a late alarm does nothing.
  if (NotEqual(fall, 2)) return;
  f.Line(2);
  AssignReal(fall, 0);
  SetBuiltinReal(self, bvar::gravity, 0);
  SetBuiltinReal(self, bvar::hspeed, 0);
  const double x = BuiltinReal(self, bvar::xstart);
  const double y = BuiltinReal(self, bvar::ystart);
  SetBuiltinReal(self, bvar::y, y);
  SetBuiltinReal(self, bvar::x, x);
  f.Line(3);
  // Places one poof per 32-pixel scale unit. With image_xscale 3, i runs 0, 1, 2, giving poofs at
  // x+16, x+48 and x+80. The epsilon stops a scale a hair above a whole number from adding an
  // extra poof.
  for (double i = 0; i - BuiltinReal(self, bvar::image_xscale) < -g_CompareEpsilon; ++i)
    AssignReal(Slot(self, slot::fx_poof), level::Effect(x + 16 + 32 * i, y + 8, spr::s_poof, 0.25));
}

void mvl_Object_o_fall_platform_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_fall_platform_Step_2");
  f.Line(1);
  level::CarryRiders(self, other, {true, true, true, true});
}

void mvl_Object_o_fall_platform_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_fall_platform_Step_0");
  Value r(0.0);
  RValue* fall = Slot(self, slot::fall);
  f.Line(1);
  if (NotEqual(fall, 0)) {
    SetBuiltinReal(self, bvar::gravity, 0.05);
    if (BuiltinReal(self, bvar::vspeed) - 4 > g_CompareEpsilon) SetBuiltinReal(self, bvar::vspeed, 4);
    // The switch happens only from 1, so the alarm is armed once per fall.
    if (BuiltinReal(self, bvar::y) - BuiltinReal(self, bvar::room_height) > g_CompareEpsilon && Equal(fall, 1)) {
      AssignReal(fall, 2);
      SetBuiltinReal(self, bvar::alarm, 300, 0);
    }
    if (Equal(fall, 2)) {
      Value margin(32 * BuiltinReal(self, bvar::image_xscale));
      // When in_view, with a margin of 32 per scale unit, reports false, the ledge resets now and
      // alarm 0 is cancelled.
      CallScript(mvl_Script_in_view, self, other, r, {margin});
      if (!Truth(r)) {
        AssignReal(fall, 0);
        SetBuiltinReal(self, bvar::gravity, 0);
        SetBuiltinReal(self, bvar::vspeed, 0);
        SetBuiltinReal(self, bvar::hspeed, 0);
        SetBuiltinReal(self, bvar::y, BuiltinReal(self, bvar::ystart));
        SetBuiltinReal(self, bvar::x, BuiltinReal(self, bvar::xstart));
        SetBuiltinReal(self, bvar::alarm, 0, 0);
      }
    }
  } else {
    f.Line(2);
    SetBuiltinReal(self, bvar::vspeed, 0);
    SetBuiltinReal(self, bvar::gravity, 0);
  }
  f.Line(3);
  // Nothing in these events clears F, so after a player death the block below zeroes the ledge's
  // motion every step.
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
  f.Line(4);
  if (NotEqual(Slot(self, slot::F), 0)) {
    SetBuiltinReal(self, bvar::gravity, 0);
    SetBuiltinReal(self, bvar::vspeed, 0);
    SetBuiltinReal(self, bvar::hspeed, 0);
  }
}

void mvl_Object_o_fall_platform_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_fall_platform_Draw_0");
  f.Line(1);
  level::DrawPlatform(self);
}
