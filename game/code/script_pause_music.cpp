// pause_music (): pauses each listed track that is playing.
#include "game/code/music_pause_list.h"
#include "game/game_functions.h"

using namespace game;

RValue* mvl_Script_pause_music(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
  Frame f("mvl_Script_pause_music");
  ScriptResult(result);
  Value r(0.0);
  int32_t line = 1;
  // Each track in kPausedMusic is checked with audio_is_playing first. line advances per track, so
  // each track gets its own frame line number. r is reused for both calls.
  for (RValue& m : kPausedMusic) {
    f.Line(line++);
    Call(self, other, r, bfn::audio_is_playing, {&m});
    if (Truth(r)) Call(self, other, r, bfn::audio_pause_sound, {&m});
  }
  return result;
}
