// o_mushroom: the healing power-up. It walks away from the player, turns at
// walls, falls off edges, jumps off a knocked block and gives one hit point.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Without a player the mushroom simply moves right at 1.
void mvl_Object_o_mushroom_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mushroom_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.4);
  AssignReal(Slot(self, slot::_xscale), 1);
  AssignReal(Slot(self, slot::follow_player), 0);
  AssignReal(Slot(self, slot::F), 0);
  f.Line(2);
  if (!InstanceExists(self, other, obj::o_player)) {
    SetBuiltinReal(self, bvar::hspeed, 1);
    return;
  }
  const double x = BuiltinReal(self, bvar::x);
  const double px = BuiltinRealOn(obj::o_player, bvar::x);
  // It moves away from the player: hspeed is the sign of x minus the player's x. With x 100 and
  // player x 150 it gets -1. If the player stands at x+16 it goes right.
  if (std::fabs(px - (x + 16)) <= g_CompareEpsilon)
    SetBuiltinReal(self, bvar::hspeed, 1);
  else
    SetBuiltinReal(self, bvar::hspeed, x - px > 0 ? 1 : x - px < 0 ? -1 : 0);
}

// When follow_player is 1 and a player exists, the mushroom is pinned to the player after all
// movement. Nothing in this file sets follow_player to 1.
void mvl_Object_o_mushroom_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mushroom_Step_2");
  f.Line(1);
  if (!Equal(Slot(self, slot::follow_player), 1) || !InstanceExists(self, other, obj::o_player)) return;
  SetBuiltinReal(self, bvar::x, BuiltinRealOn(obj::o_player, bvar::x));
  SetBuiltinReal(self, bvar::y, BuiltinRealOn(obj::o_player, bvar::y));
}

void mvl_Object_o_mushroom_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mushroom_Step_0");
  static RValue kZero = Const(0);
  static RValue kEqual = Const(0);
  Value r(0.0);
  f.Line(1);
  // This tests whether F equals 0. Once F is set, all motion is zeroed and the rest of the step is
  // skipped each step.
  Call(self, other, r, bfn::action_if_variable, {Slot(self, slot::F), &kZero, &kEqual});
  if (!Truth(r)) {
    SetBuiltinReal(self, bvar::hspeed, 0);
    SetBuiltinReal(self, bvar::gravity, 0);
    SetBuiltinReal(self, bvar::vspeed, 0);
    return;
  }
  f.Line(2);
  // m keeps the side probes away from the top and bottom edges by the fall speed plus 1. For
  // example, with vspeed 3 they span from top+4 to bottom-4.
  const double m = std::fabs(BuiltinReal(self, bvar::vspeed)) + 1;
  const double left = BuiltinReal(self, bvar::bbox_left);
  const double right = BuiltinReal(self, bvar::bbox_right);
  const double top = BuiltinReal(self, bvar::bbox_top);
  const double bottom = BuiltinReal(self, bvar::bbox_bottom);
  const double solid = obj::o_solid;
  f.Line(3);
  // A 2-pixel strip right of the bbox reverses hspeed but keeps its size. It only does so while
  // moving toward the wall, so the mushroom cannot flip back and forth against it.
  if (CallReal(self, other, bfn::collision_rectangle, {right + 2, top + m, right, bottom - m, solid, 1, 1}) != -4 &&
      BuiltinReal(self, bvar::hspeed) > g_CompareEpsilon)
    SetBuiltinReal(self, bvar::hspeed, -std::fabs(BuiltinReal(self, bvar::hspeed)));
  f.Line(4);
  if (CallReal(self, other, bfn::collision_rectangle, {left - 2, top + m, left, bottom - m, solid, 1, 1}) != -4 &&
      BuiltinReal(self, bvar::hspeed) < -g_CompareEpsilon)
    SetBuiltinReal(self, bvar::hspeed, std::fabs(BuiltinReal(self, bvar::hspeed)));
  f.Line(5);
  // With no o_solidtop within 2 pixels below, gravity 0.25 switches on. Only the landing handler
  // turns gravity off again.
  if (CallReal(self, other, bfn::collision_rectangle,
               {left, bottom + 2, right, bottom, double(obj::o_solidtop), 1, 1}) == -4)
    SetBuiltinReal(self, bvar::gravity, 0.25);
  f.Line(6);
  // Falling speed is capped at 4.
  if (BuiltinReal(self, bvar::vspeed) - 4 > g_CompareEpsilon) SetBuiltinReal(self, bvar::vspeed, 4);
  f.Line(7);
  const double vs = BuiltinReal(self, bvar::vspeed);
  // The ceiling line sits 1 plus |vspeed| above the top, so a fast rise is caught early. On a hit
  // while rising, vspeed becomes 0.5, so the mushroom starts falling at once.
  const double ceiling = top - 1 - std::fabs(vs);
  if (CallReal(self, other, bfn::collision_line, {left + 2, ceiling, right - 2, ceiling, solid, 1, 1}) != -4 &&
      vs < -g_CompareEpsilon)
    SetBuiltinReal(self, bvar::vspeed, 0.5);
  f.Line(8);
  // F is latched here and never reset in this file.
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
  // The outside-room event comes once, as the mushroom drops out of the
  // room, before it is far enough below to go: finish the removal here.
  f.Line(9);
  if (BuiltinReal(self, bvar::y) - (BuiltinReal(self, bvar::room_height) + 16) > g_CompareEpsilon)
    InstanceDestroy(self, other);
}

// When the touching instance is moving down, the mushroom is thrown up at speed 5.
void mvl_Object_o_mushroom_Collision_83(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mushroom_Collision_83");
  f.Line(1);
  if (BuiltinReal(other, bvar::vspeed) > g_CompareEpsilon) SetBuiltinReal(self, bvar::vspeed, -5);
}

// The mushroom only lands when its y is above the floor's y minus 20 and it is not rising. With a
// floor at y 200, y must be below 180. It is then snapped to floor y minus 32.
void mvl_Object_o_mushroom_Collision_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mushroom_Collision_2");
  f.Line(1);
  const double floorY = BuiltinReal(other, bvar::y);
  if (!(BuiltinReal(self, bvar::y) - (floorY - 20) < -g_CompareEpsilon) ||
      BuiltinReal(self, bvar::vspeed) < -g_CompareEpsilon)
    return;
  f.Line(2);
  Value gravity;
  GetBuiltin(self, bvar::gravity, gravity);
  // Smoke appears only when gravity was on, so resting each step on the floor does not repeat it.
  if (NotEqual(gravity, 0)) {
    SetBuiltinReal(self, bvar::gravity, 0);
    level::Effect(BuiltinReal(self, bvar::x) + 16, floorY, spr::s_landsmoke);
  }
  f.Line(3);
  SetBuiltinReal(self, bvar::vspeed, 0);
  SetBuiltinReal(self, bvar::y, floorY - 32);
}

// The touching instance's hp rises by 1. The effects are placed 16 pixels right of and below the
// mushroom's x and y.
void mvl_Object_o_mushroom_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mushroom_Collision_0");
  static RValue kZero = Const(0);
  static RValue kGrow = Const(snd::snd_grow);
  Value r(0.0);
  f.Line(1);
  RValue* hp = Slot(other, slot::hp);
  Value more;
  RValue_AddDouble(more, hp, 1);
  AssignMove(hp, more);
  const double x = BuiltinReal(self, bvar::x) + 16;
  const double y = BuiltinReal(self, bvar::y) + 16;
  f.Line(2);
  level::Effect(x, y, spr::s_poof, 0.25);
  f.Line(3);
  InstanceCreate(x, y, obj::o_ring_explode);
  f.Line(4);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kGrow, &kZero, &kZero});
  f.Line(5);
  InstanceDestroy(self, other);
}

void mvl_Object_o_mushroom_Other_25(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_mushroom_Other_25");
  f.Line(1);
  level::DrawFacing(self);
}

// This uses the same test as the end of Step. It only removes the mushroom once y is more than 16
// past the room's height.
void mvl_Object_o_mushroom_Other_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mushroom_Other_0");
  f.Line(1);
  if (BuiltinReal(self, bvar::y) - (BuiltinReal(self, bvar::room_height) + 16) > g_CompareEpsilon)
    InstanceDestroy(self, other);
}

// Drawing is handed to user event 15.
void mvl_Object_o_mushroom_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mushroom_Draw_0");
  static RValue kFifteen = Const(15);
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::event_user, {&kFifteen});
}
