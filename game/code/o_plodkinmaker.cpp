// o_plodkinmaker: the invisible walker spawner. Every `timing` steps it sends
// out a `myenemy` walking at `myspeed`, until the player dies.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The defaults are a spawn every 60 steps, heading left at 2 px per step, set before the shared
// spawner routines are called.
void mvl_Object_o_plodkinmaker_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkinmaker_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::timing), 60);
  AssignReal(Slot(self, slot::myspeed), -2);
  Spawner_Start(f, self, other);
  f.Line(4);
  AssignReal(Slot(self, slot::myenemy), obj::o_plodkin);
  Spawner_WaterTest(f, self, other);
}

void mvl_Object_o_plodkinmaker_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_plodkinmaker_Alarm_0");
  f.Line(1);
  // A spawn happens only while F is 0. The new walker takes myspeed as both its hspeed and its
  // orig_speed, and it copies the spawner's in_water flag.
  if (Equal(Slot(self, slot::F), 0)) {
    const int32_t walker = Spawner_Make(self, int32_t(Real(Slot(self, slot::myenemy))));
    RValue* speed = Slot(self, slot::myspeed);
    SetBuiltinOn(walker, bvar::hspeed, speed);
    SetSlotOn(walker, slot::orig_speed, speed);
    SetSlotOn(walker, slot::in_water, Slot(self, slot::in_water));
  }
  f.Line(2);
  // The alarm is re-armed with timing whether or not a walker was made, so the cycle goes on after
  // F is set.
  SetBuiltin(self, bvar::alarm, Slot(self, slot::timing), 0);
}

void mvl_Object_o_plodkinmaker_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkinmaker_Step_0");
  Spawner_Step(f, self, other);
}
