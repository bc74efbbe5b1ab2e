// o_player_ending: the hero's figure in the last scene. It walks, stands and
// looks up as the credits' controller tells it, with footsteps and dust.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_player_ending_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_ending_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::lookup), 0);
}

// After the step's motion: the sprite that fits it.
void mvl_Object_o_player_ending_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_ending_Step_2");
  f.Line(1);
  if (BuiltinEqual(self, bvar::hspeed, 0)) {
    SetBuiltinReal(self, bvar::sprite_index, Equal(Slot(self, slot::lookup), 0) ? spr::s_player_icecream_stand
                                                                                : spr::s_player_icecream_lookup);
  } else {
    f.Line(2);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_player_icecream_walk);
    SetBuiltinReal(self, bvar::image_speed, 0.45);
  }
}

// A footstep at each end of the walk, while the figure is in view.
void mvl_Object_o_player_ending_Other_7(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_ending_Other_7");
  f.Line(1);
  if (!BuiltinEqual(self, bvar::sprite_index, spr::s_player_icecream_walk)) return;
  Value seen(0.0), margin(48.0);
  CallScript(mvl_Script_in_view, self, other, seen, {margin});
  if (!Truth(seen)) return;
  f.Line(2);
  SoundPitch(self, other, snd::snd_step, 1 + Random(0.1));
  f.Line(3);
  SoundPs(self, other, snd::snd_step, 1, 0);
  f.Line(4);
  CreateEffect(BuiltinReal(self, bvar::x) - BuiltinReal(self, bvar::image_xscale) * 3,
               BuiltinReal(self, bvar::bbox_bottom), spr::s_dust);
}
