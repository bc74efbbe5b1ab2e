// o_time_ring: the time machine's fast expanding ring, grown by 0.1 per step.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

void mvl_Object_o_time_ring_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_ring_Create_0");
  RingCreate(f, self);
}

// Starts the fade-out at once.
void mvl_Object_o_time_ring_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_ring_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::step), 2);
}

void mvl_Object_o_time_ring_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_ring_Step_0");
  RingStep(f, self, other, 0.1);
}
