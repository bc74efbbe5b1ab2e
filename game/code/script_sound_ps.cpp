// sound_ps (sound, priority, loop): starts a sound so that it never overlaps
// itself; the new voice's id is dropped.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

RValue* mvl_Script_sound_ps(CInstance* self, CInstance* other, RValue* result, int32_t, RValue** argv) {
  Frame f("mvl_Script_sound_ps");
  ScriptResult(result);
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::audio_stop_sound, {argv[0]});
  f.Line(2);
  Call(self, other, r, bfn::audio_play_sound, {argv[0], argv[1], argv[2]});
  return result;
}
