// o_flyplodkin_maker: the invisible flyer spawner. Every `timing` steps it
// sends out a flyer at `myspeed` along `mydirection`, until the player dies.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_flyplodkin_maker_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_flyplodkin_maker_Create_0");
  f.Line(1);
  // Defaults are a flyer every 60 steps, at speed 2, heading 180 (leftward).
  AssignReal(Slot(self, slot::timing), 60);
  AssignReal(Slot(self, slot::myspeed), 2);
  AssignReal(Slot(self, slot::mydirection), 180);
  Spawner_Start(f, self, other);
  Spawner_WaterTest(f, self, other);
}

void mvl_Object_o_flyplodkin_maker_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_flyplodkin_maker_Alarm_0");
  f.Line(1);
  // Flyers are made only while F is 0. The alarm is re-armed either way, so spawning carries on if
  // F goes back to 0.
  if (Equal(Slot(self, slot::F), 0)) {
    const int32_t flyer = Spawner_Make(self, obj::o_plodkin_fly);
    // The flyer copies speed, direction and in_water from the maker at the moment it spawns; later
    // changes to the maker only affect new flyers.
    SetBuiltinOn(flyer, bvar::speed, Slot(self, slot::myspeed));
    SetBuiltinOn(flyer, bvar::direction, Slot(self, slot::mydirection));
    SetSlotOn(flyer, slot::in_water, Slot(self, slot::in_water));
  }
  f.Line(2);
  // The delay is read from timing each cycle, so a change to timing takes effect from the next
  // flyer.
  SetBuiltin(self, bvar::alarm, Slot(self, slot::timing), 0);
}

void mvl_Object_o_flyplodkin_maker_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_flyplodkin_maker_Step_0");
  Spawner_Step(f, self, other);
}
