// o_special_event: the zone of the dream where the hero sees his lover walk
// away. The first touch stops him and sends her off; once she has left the
// screen it speaks its text (or frees him) and goes. Placed with ready -1
// it only puts the hero into the self-running flight.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_special_event_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_special_event_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  AssignString(Slot(self, slot::msg), "");
}

void mvl_Object_o_special_event_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_special_event_Step_0");
  f.Line(1);
  if (!Equal(Slot(self, slot::ready), 1) || InstanceExists(self, other, obj::o_lover_cutscene)) return;
  RValue* msg = Slot(self, slot::msg);
  f.Line(2);
  Value empty;
  AssignString(empty, "");
  if (Compare(msg, empty) != 0) {
    const int32_t box = OpenTextBox(msg, Slot(self, slot::name));
    AssignReal(Slot(self, slot::x_x), box);
  } else {
    f.Line(3);
    AssignReal(Slot(self, slot::ready), 0);
    SetSlotRealOn(obj::o_player, slot::win, 0);
  }
  f.Line(4);
  InstanceDestroy(self, other);
}

void mvl_Object_o_special_event_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_special_event_Collision_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  if (Equal(ready, 0)) {
    AssignReal(ready, 1);
    f.Line(2);
    HoldHero(other);
    f.Line(3);
    if (InstanceExists(self, other, obj::o_lover_cutscene)) SetSlotRealOn(obj::o_lover_cutscene, slot::go, 1);
  }
  f.Line(4);
  if (Equal(ready, -1)) AssignReal(Slot(other, slot::win), 6);
}
