// o_bullet: the cannon's shot. It flies straight through everything, behind
// the scenery while still at its cannon, and is gone once well off the
// screen; it can be stomped, spun, cut or knocked by a settling block.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// A very large depth draws the bullet behind lower-depth instances. Step_2 switches the depth to
// -2 once the bullet is clear of its start box.
constexpr double kBehindScenery = 2000000;
constexpr DefeatLook kLook = {spr::s_bullet_defeat, false, true};

}  // namespace

void mvl_Object_o_bullet_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bullet_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::_xscale), 1);
  AssignReal(Slot(self, slot::damage), 1);
  // F is a freeze flag. Step_0 sets it once an o_player_dead exists, and nothing in this file
  // clears it.
  AssignReal(Slot(self, slot::F), 0);
  SetBuiltinReal(self, bvar::depth, kBehindScenery);
  f.Line(2);
  if (Enemy_InPastRoom(self)) SetBuiltinReal(self, bvar::sprite_index, spr::s_bullet_past);
}

void mvl_Object_o_bullet_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bullet_Step_2");
  f.Line(1);
  const double hspeed = BuiltinReal(self, bvar::hspeed);
  // The facing keeps the sign of the last nonzero hspeed. For example, hspeed -3 gives _xscale -1,
  // and a later hspeed of 0 leaves it at -1.
  if (!Equal(hspeed, 0)) AssignReal(Slot(self, slot::_xscale), Sign(hspeed));
  f.Line(2);
  const double x = BuiltinReal(self, bvar::x);
  const double y = BuiltinReal(self, bvar::y);
  const double x0 = BuiltinReal(self, bvar::xstart);
  const double y0 = BuiltinReal(self, bvar::ystart);
  // The box is strict on every side. With xstart 100, a bullet at x 131 still counts as at the
  // cannon, but at x 132 it does not.
  const bool atCannon = Greater(x, x0 - 32) && Less(x, x0 + 32) && Greater(y, y0 - 32) && Less(y, y0 + 32);
  SetBuiltinReal(self, bvar::depth, atCannon ? kBehindScenery : -2);
}

void mvl_Object_o_bullet_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_Step_0");
  f.Line(1);
  static RValue kMargin = Const(64);
  Value seen(0.0);
  // The bullet is destroyed once in_view, with a margin of 64, reports it is off the view.
  CallScript(mvl_Script_in_view, self, other, seen, {&kMargin});
  if (!Truth(seen)) InstanceDestroy(self, other);
  f.Line(2);
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
  f.Line(3);
  // This runs every step while F is nonzero, so the bullet stays stopped for the rest of its life.
  if (NotEqual(Slot(self, slot::F), 0)) {
    Enemy_Halt(self);
    SetBuiltinReal(self, bvar::speed, 0);
  }
}

// A block knocks the bullet on its way back down, not while it rises.
void mvl_Object_o_bullet_Collision_83(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_Collision_83");
  Enemy_BlockDefeat(f, self, other, kLook, false);
}

void mvl_Object_o_bullet_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_Collision_76");
  Enemy_SwordDefeat(f, self, other, kLook);
}

void mvl_Object_o_bullet_Collision_75(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_Collision_75");
  Enemy_TailSpinDefeat(f, self, other, kLook);
}

void mvl_Object_o_bullet_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_Collision_0");
  f.Line(1);
  // Only a touch that passes Enemy_StompTest defeats the bullet. Any other touch deals contact
  // damage instead.
  if (Enemy_StompTest(self, other)) {
    Enemy_Stomp(f, self, other, kLook, false);
  } else {
    Enemy_ContactDamage(f, self, other);
  }
}

void mvl_Object_o_bullet_Other_25(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_Other_25");
  Enemy_DrawRoutine(f, self, other);
}

void mvl_Object_o_bullet_Other_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bullet_Other_0");
  f.Line(1);
  // Leaving the room removes the bullet directly. It does not go through Enemy_OutsideRoomRemoval,
  // as the brambit does.
  ActionKillObject(self);
}

void mvl_Object_o_bullet_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_Draw_0");
  Enemy_DrawEvent(f, self, other);
}
