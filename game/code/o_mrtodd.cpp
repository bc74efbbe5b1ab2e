// o_mrtodd: Mr. Rodo, going over his supplies. He shows the frame his scene
// picks; when walking, each cycle's end is a footstep with a puff of dust.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_mrtodd_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_mrtodd_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
}

void mvl_Object_o_mrtodd_Other_7(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_mrtodd_Other_7");
  f.Line(1);
  if (!BuiltinEqual(self, bvar::sprite_index, spr::s_mrtodd_walk)) return;
  f.Line(2);
  SoundPitched(self, other, snd::snd_step, 0.1, 0, 1);
  f.Line(3);
  const double x = BuiltinReal(self, bvar::x) - BuiltinReal(self, bvar::image_xscale) * 3;
  CreateEffect(x, BuiltinReal(self, bvar::bbox_bottom), spr::s_dust);
}
