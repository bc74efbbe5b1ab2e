// o_brambit: the spiked walker. It walks as the plodkin does, but cannot be
// stomped: every touch hurts the player.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// This is the animation rate for both Walker_Create and Walker_EndStep. Keeping it in one constant
// keeps the two calls in agreement.
constexpr double kAnimation = 0.25;
// The same look goes to the block, sword and tail-spin handlers. Its two flags are the reverse of
// o_bullet's {false, true}.
constexpr DefeatLook kLook = {spr::s_brambit_killed, true, false};

}  // namespace

void mvl_Object_o_brambit_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Create_0");
  Walker_Create(f, self, other, kAnimation, false);
}

void mvl_Object_o_brambit_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_brambit_Alarm_0");
  f.Line(1);
  // Alarm 0 only puts nokill back to 0. No handler in this file sets the alarm.
  AssignReal(Slot(self, slot::nokill), 0);
}

void mvl_Object_o_brambit_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_brambit_Step_2");
  Walker_EndStep(f, self, kAnimation);
}

void mvl_Object_o_brambit_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Step_0");
  Walker_Step(f, self, other);
}

void mvl_Object_o_brambit_Collision_83(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Collision_83");
  // This passes true where o_bullet passes false. That flag is the only difference between the two
  // objects' block handlers.
  Enemy_BlockDefeat(f, self, other, kLook, true);
}

void mvl_Object_o_brambit_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Collision_76");
  Enemy_SwordDefeat(f, self, other, kLook);
}

void mvl_Object_o_brambit_Collision_75(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Collision_75");
  Enemy_TailSpinDefeat(f, self, other, kLook);
}

void mvl_Object_o_brambit_Collision_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Collision_2");
  Walker_Landing(f, self, other);
}

void mvl_Object_o_brambit_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Collision_0");
  // No Enemy_StompTest comes before the damage, unlike in o_bullet's handler. So landing on top
  // hurts just as a side touch does.
  Enemy_ContactDamage(f, self, other);
}

void mvl_Object_o_brambit_Other_25(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Other_25");
  Enemy_DrawRoutine(f, self, other);
}

void mvl_Object_o_brambit_Other_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Other_0");
  Enemy_OutsideRoomRemoval(f, self, other);
}

void mvl_Object_o_brambit_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brambit_Draw_0");
  Enemy_DrawEvent(f, self, other);
}
