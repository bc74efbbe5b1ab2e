// o_nuclear_waffle: the circling hazard. It turns forever around the point
// where the room placed it, trailing a half-transparent copy of itself; it
// hurts on contact, cannot be destroyed and stops when the player dies.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

double Radians(double degrees) { return degrees * 3.14159265358979 / 180; }

// The point of the circle at the given angle in degrees.
void OnCircle(CInstance* self, CInstance* other, double degrees, double* x, double* y) {
  const double radius = Real(Slot(self, slot::radius));
  const double a = Radians(degrees);
  *x = BuiltinReal(self, bvar::xstart) + radius * Cos(a);
  *y = BuiltinReal(self, bvar::ystart) - radius * Sin(self, other, a);
}

}  // namespace

void mvl_Object_o_nuclear_waffle_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nuclear_waffle_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::angle), 0);
  AssignReal(Slot(self, slot::radius), 32);
  AssignReal(Slot(self, slot::turn_speed), 1);
  SetBuiltinReal(self, bvar::image_speed, 0.35);
  AssignReal(Slot(self, slot::damage), 1);
  AssignReal(Slot(self, slot::F), 0);
}

void mvl_Object_o_nuclear_waffle_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nuclear_waffle_Step_0");
  f.Line(1);
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
  f.Line(2);
  RValue* angle = Slot(self, slot::angle);
  if (Equal(Slot(self, slot::F), 0)) {
    Value turned;
    RValue_Add(turned, angle, Slot(self, slot::turn_speed));
    AssignMove(angle, turned);
  } else {
    SetBuiltinReal(self, bvar::image_speed, 0);
  }
  f.Line(3);
  double x, y;
  OnCircle(self, other, Real(angle), &x, &y);
  SetBuiltinReal(self, bvar::x, x);
  f.Line(4);
  SetBuiltinReal(self, bvar::y, y);
}

void mvl_Object_o_nuclear_waffle_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nuclear_waffle_Collision_76");
  f.Line(1);
  Enemy_OtherUserEvent0(self, other);
}

void mvl_Object_o_nuclear_waffle_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nuclear_waffle_Collision_0");
  Enemy_ContactDamage(f, self, other);
}

// The trailing copy stands where the hazard was four steps ago, one frame
// behind, under the hazard itself.
void mvl_Object_o_nuclear_waffle_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nuclear_waffle_Draw_0");
  f.Line(1);
  double x, y;
  OnCircle(self, other, Real(Slot(self, slot::angle)) - Real(Slot(self, slot::turn_speed)) * 4, &x, &y);
  f.Line(2);
  const double index = BuiltinReal(self, bvar::image_index);
  const double frame = GreaterEqual(index, 1) ? index - 1 : index + BuiltinReal(self, bvar::image_number) - 1;
  f.Line(3);
  DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), int32_t(frame), x, y, 1, 1, 1, 0xFFFFFF, 0.5);
  f.Line(4);
  DrawSelf(self);
}
