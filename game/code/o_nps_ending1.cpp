// o_nps_ending1: Mr. Rodo crossing the last scene from right to left.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_nps_ending1_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nps_ending1_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_xscale, -1);
  SetBuiltinReal(self, bvar::hspeed, -6);
}

// Made outside the room on the right: gone only once out on the left.
void mvl_Object_o_nps_ending1_Other_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nps_ending1_Other_0");
  f.Line(1);
  if (BuiltinReal(self, bvar::x) < 0) InstanceDestroy(self, other);
}
