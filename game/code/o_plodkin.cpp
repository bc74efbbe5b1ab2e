// o_plodkin: the ordinary walker. It walks towards the player at creation,
// turns at walls, markers, other walkers and the room's edges, falls off
// ledges and lands, slows in water, and can be stomped once its first four
// steps are over.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

constexpr double kAnimation = 0.4;

DefeatLook Look(CInstance* self) { return {Enemy_PlodkinBody(self), true, false}; }

}  // namespace

void mvl_Object_o_plodkin_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Create_0");
  Walker_Create(f, self, other, kAnimation, true);
  Enemy_RoomLook(f, self, spr::s_plodkin_scary, spr::s_plodkin_past);
}

void mvl_Object_o_plodkin_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_plodkin_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::nokill), 0);
}

void mvl_Object_o_plodkin_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_plodkin_Step_2");
  Walker_EndStep(f, self, kAnimation);
}

void mvl_Object_o_plodkin_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Step_0");
  Walker_Step(f, self, other);
}

void mvl_Object_o_plodkin_Collision_83(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Collision_83");
  Enemy_BlockDefeat(f, self, other, Look(self), true);
}

void mvl_Object_o_plodkin_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Collision_76");
  Enemy_SwordDefeat(f, self, other, Look(self));
}

void mvl_Object_o_plodkin_Collision_75(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Collision_75");
  Enemy_TailSpinDefeat(f, self, other, Look(self));
}

void mvl_Object_o_plodkin_Collision_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Collision_2");
  Walker_Landing(f, self, other);
}

// The player: a stomp from above once the walker is no longer protected,
// else a hit on the player (none while protected).
void mvl_Object_o_plodkin_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Collision_0");
  f.Line(1);
  RValue* nokill = Slot(self, slot::nokill);
  if (Enemy_StompTest(self, other) && Equal(nokill, 0)) {
    Enemy_Stomp(f, self, other, Look(self), false);
    return;
  }
  f.Line(2);
  if (Equal(nokill, 0)) Enemy_ContactDamage(f, self, other);
}

void mvl_Object_o_plodkin_Other_25(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Other_25");
  Enemy_DrawRoutine(f, self, other);
}

void mvl_Object_o_plodkin_Other_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Other_0");
  Enemy_OutsideRoomRemoval(f, self, other);
}

void mvl_Object_o_plodkin_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_Draw_0");
  Enemy_DrawEvent(f, self, other);
}
