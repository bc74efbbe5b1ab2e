// stop_music (): stops every music track except the death tune, the pause
// music, the raft tune and the ending song, which play on.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// Static real sound ids; being static, their addresses can be passed as call arguments. A track is
// stopped by stop_music only if it appears here, so leaving an id out keeps it playing through the
// call. The list holds 37 entries.
RValue kMusic[] = {
    Const(snd::mus_cave1),        Const(snd::mus_intro_a),      Const(snd::mus_intro_b),
    Const(snd::mus_intro_b_loop), Const(snd::mus_intro_c),      Const(snd::mus_intro_d),
    Const(snd::mus_intro_d_loop), Const(snd::mus_intro_e),      Const(snd::mus_outside1),
    Const(snd::mus_town1),        Const(snd::mus_river_intro),  Const(snd::mus_river),
    Const(snd::mus_lab),          Const(snd::mus_insidious),    Const(snd::mus_insidious_b),
    Const(snd::mus_town_past),    Const(snd::mus_shop),         Const(snd::mus_lab_past),
    Const(snd::mus_sewer),        Const(snd::mus_dream),        Const(snd::mus_dream_bass),
    Const(snd::mus_nnature),      Const(snd::mus_memory_intro), Const(snd::mus_memory),
    Const(snd::mus_wakeup),       Const(snd::mus_intermission), Const(snd::mus_outside2_intro),
    Const(snd::mus_outside2),     Const(snd::mus_statue),       Const(snd::mus_forest_intro),
    Const(snd::mus_forest),       Const(snd::mus_theplace),     Const(snd::mus_flight),
    Const(snd::mus_boss_intro),   Const(snd::mus_boss),         Const(snd::mus_finalboss),
    Const(snd::mus_title),
};

}  // namespace

RValue* mvl_Script_stop_music(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
  Frame f("mvl_Script_stop_music");
  ScriptResult(result);
  Value r(0.0);
  int32_t line = 1;
  // audio_stop_sound is called for every listed id without first asking whether it plays. line
  // runs 1..37, one frame line number per entry, so adding or reordering tracks shifts those
  // numbers. The call's result lands in r and is ignored.
  for (RValue& m : kMusic) {
    f.Line(line++);
    Call(self, other, r, bfn::audio_stop_sound, {&m});
  }
  return result;
}
