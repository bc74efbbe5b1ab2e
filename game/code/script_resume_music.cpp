// resume_music (): resumes each listed track that is paused.
#include "game/code/music_pause_list.h"
#include "game/game_functions.h"

using namespace game;

RValue* mvl_Script_resume_music(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
  Frame f("mvl_Script_resume_music");
  ScriptResult(result);
  Value r(0.0);
  int32_t line = 1;
  // Only tracks that audio_is_paused reports are resumed. line advances per track, so each one has
  // its own frame line number. r is reused for both calls.
  for (RValue& m : kPausedMusic) {
    f.Line(line++);
    Call(self, other, r, bfn::audio_is_paused, {&m});
    if (Truth(r)) Call(self, other, r, bfn::audio_resume_sound, {&m});
  }
  return result;
}
