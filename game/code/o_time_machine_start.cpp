// o_time_machine_start: the time machine landing in the town of the past.
// It materialises amid rings, its door runs back to rest and the hero steps
// out, fading in, while the room's music begins. Entered by a warp, it
// stands at rest with the hero already out.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The hero stepping out below the machine, carrying the health of the trip.
int32_t HeroOut(CInstance* self, double alpha) {
  const int32_t hero = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y) + 16, obj::o_player);
  SetBuiltinRealOn(hero, bvar::image_alpha, alpha);
  Value hp;
  AssignCopy(hp, GlobalSlot(gslot::hp));
  SetSlotOn(hero, slot::hp, hp);
  return hero;
}

}  // namespace

void mvl_Object_o_time_machine_start_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_start_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  if (ArrivalBegin(self, other, snd::snd_timetravel_success)) {
    f.Line(3);
    AssignReal(Slot(self, slot::PL), HeroOut(self, 1));
    ArrivalAtRest(self);
  }
}

void mvl_Object_o_time_machine_start_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_start_Alarm_0");
  f.Line(1);
  ArrivalRing(self);
}

void mvl_Object_o_time_machine_start_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_start_Alarm_1");
  f.Line(1);
  ArrivalDoor(self, other);
}

void mvl_Object_o_time_machine_start_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_start_Step_2");
  f.Line(1);
  if (ArrivalDoorStep(self)) {
    HeroOut(self, 0);
    for (WithLoop w(&self, &other, obj::o_hud); w.Next();) UserEvent(self, other, 0);
  }
  f.Line(2);
  if (Equal(Slot(self, slot::ready), 2) && InstanceExists(self, other, obj::o_player)) {
    SetBuiltinReal(self, bvar::image_index, 1);
    const double alpha = BuiltinRealOn(obj::o_player, bvar::image_alpha);
    if (LessEqual(alpha, 1)) SetBuiltinRealOn(obj::o_player, bvar::image_alpha, alpha + 0.1);
  }
}
