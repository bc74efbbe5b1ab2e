// o_ending_sunmoon: the sun (frame 0) or the moon (frame 1) of the last
// scene, circling its start point at the turn speed the controller sets.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_ending_sunmoon_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_ending_sunmoon_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::angle), 0);
  AssignReal(Slot(self, slot::radius), 120);
  AssignReal(Slot(self, slot::turn_speed), 0);
  SetBuiltinReal(self, bvar::image_speed, 0);
}

void mvl_Object_o_ending_sunmoon_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_ending_sunmoon_Step_0");
  constexpr double kPi = 3.141592653589793;
  RValue* angle = Slot(self, slot::angle);
  f.Line(1);
  SlotAdd(angle, Real(Slot(self, slot::turn_speed)));
  const double radius = Real(Slot(self, slot::radius)), a = Real(angle) * kPi / 180;
  f.Line(2);
  SetBuiltinReal(self, bvar::x, BuiltinReal(self, bvar::xstart) + radius * Cos(a));
  f.Line(3);
  SetBuiltinReal(self, bvar::y, BuiltinReal(self, bvar::ystart) - radius * Sin(self, other, a));
}
