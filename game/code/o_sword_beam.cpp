// o_sword_beam: the beam every slash fires. It flies straight on until it
// leaves the view, hits a plain solid or is spent by what it hits.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_sword_beam_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_sword_beam_Step_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_xscale, Sign(BuiltinReal(self, bvar::hspeed) + 0.001));
  f.Line(2);
  static RValue kMargin = Const(10);
  Value seen(0.0);
  CallScript(mvl_Script_in_view, self, other, seen, {&kMargin});
  if (!Truth(seen)) InstanceDestroy(self, other);
}

// A plain solid bursts the beam; the solids of blocks leave it to the block.
void mvl_Object_o_sword_beam_Collision_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_sword_beam_Collision_1");
  f.Line(1);
  if (Equal(Slot(other, slot::blk), 0)) UserEvent(self, other, 0);
}

// The burst: a puff where the beam was.
void mvl_Object_o_sword_beam_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_sword_beam_Other_10");
  RValue* puff = Slot(self, slot::x_x);
  f.Line(1);
  AssignReal(puff, CreateEffect(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), spr::s_poof));
  SetBuiltinRealOn(RValue_ToInt32(puff), bvar::image_speed, 0.3);
  f.Line(2);
  InstanceDestroy(self, other);
}
