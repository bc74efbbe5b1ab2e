// o_nps_ending2: the Brightwisp character crossing the last scene from left
// to right, pausing before the statue; a ghost when it was killed earlier.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {
// The global is read on every call. While it is nonzero, every sprite change below is skipped, so
// the ghost sprite set in Create stays for the whole scene.
bool Killed() { return !Equal(GlobalSlot(gslot::brightwispkill), 0); }
}  // namespace

void mvl_Object_o_nps_ending2_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nps_ending2_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_xscale, 1);
  // Step 0 means walking in, 1 means paused and 2 means walking on.
  SetBuiltinReal(self, bvar::hspeed, 6);
  AssignReal(Slot(self, slot::step), 0);
  f.Line(2);
  if (Killed()) SetBuiltinReal(self, bvar::sprite_index, spr::s_brightwisp_ghost);
}

// step 2 keeps the Step check from stopping it again.
void mvl_Object_o_nps_ending2_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nps_ending2_Alarm_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::hspeed, 6);
  AssignReal(Slot(self, slot::step), 2);
  f.Line(2);
  if (!Killed()) SetBuiltinReal(self, bvar::sprite_index, spr::s_brightwisp_walk);
}

// It stops once x passes the statue's x minus 48. With the statue at 400 that is x > 352, and at 6
// pixels per step it can overshoot by up to 6.
void mvl_Object_o_nps_ending2_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nps_ending2_Step_0");
  f.Line(1);
  if (Equal(Slot(self, slot::step), 0) &&
      Greater(BuiltinReal(self, bvar::x), BuiltinRealOn(obj::o_statue_ending, bvar::x) - 48)) {
    SetBuiltinReal(self, bvar::hspeed, 0);
    AssignReal(Slot(self, slot::step), 1);
    f.Line(2);
    if (!Killed()) SetBuiltinReal(self, bvar::sprite_index, spr::s_brightwisp);
    f.Line(3);
    SetBuiltinReal(self, bvar::alarm, 10, 0);
  }
}

// Only leaving past the right edge counts.
void mvl_Object_o_nps_ending2_Other_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nps_ending2_Other_0");
  f.Line(1);
  if (BuiltinReal(self, bvar::x) > BuiltinReal(self, bvar::room_width)) InstanceDestroy(self, other);
}
