// o_noleaf: a zone that takes the leaf power from a player who enters it,
// through the same transformation pause as the leaf's. It re-arms whenever
// the player holds the leaf again.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_noleaf_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_noleaf_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
}

void mvl_Object_o_noleaf_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_noleaf_Alarm_0");
  f.Line(1);
  level::TransformEnd(self, other);
  f.Line(4);
  AssignReal(Slot(self, slot::ready), 2);
}

void mvl_Object_o_noleaf_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_noleaf_Step_0");
  f.Line(1);
  RValue* ready = Slot(self, slot::ready);
  if (NotEqual(ready, 0) && NotEqual(GlobalSlot(gslot::leaf), 0)) AssignReal(ready, 0);
}

void mvl_Object_o_noleaf_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_noleaf_Collision_0");
  if (!Equal(Slot(self, slot::ready), 0) || Equal(GlobalSlot(gslot::leaf), 0)) return;
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 1);
  f.Line(2);
  AssignReal(GlobalSlot(gslot::leaf), 0);
  f.Line(3);
  level::TransformStart(self, other);
}
