// The sound and music scripts against a recording mixer registered under the
// audio built-ins' names.
#include <string>

#include "game/code_conventions.h"
#include "object/game_descriptor.h"
#include "game/game_ids.h"
#include "object/function_registry.h"
#include "tests/game/game_code_fixture.h"

using namespace game;

namespace {

using SoundScripts = GameCodeTest;

// Wraps a number as a script argument.
RValue Num(double d) { return RValue_Real(d); }

TEST_F(SoundScripts, SoundPsRestartsASoundInsteadOfOverlappingIt) {
  CInstance* self = Spawn(obj::o_player);
  // A string is stored first, so the real-valued result checked below proves the script wrote it.
  AssignString(&result, "not yet");
  RunScript(script::sound_ps, self, {Num(snd::snd_stomp), Num(0), Num(0)});
  RunScript(script::sound_ps, self, {Num(snd::snd_stomp), Num(0), Num(0)});
  // Only one voice is left after two calls because each call stops the sound before playing it.
  EXPECT_EQ(g_GameTrace.Voices(snd::snd_stomp), 1);
  // Each call records a stop and then a play of the same index, 11, which is how the trace names
  // snd_stomp.
  EXPECT_EQ(g_GameTrace.calls, (std::vector<std::string>{"audio_stop_sound 11", "audio_play_sound 11",
                                                         "audio_stop_sound 11", "audio_play_sound 11"}));
  EXPECT_EQ(result.kind, VALUE_REAL);
  EXPECT_EQ(result.val, 0) << "the voice id is dropped";
}

// Each case gives combo and argument0, the sound expected (or -1 for none) and combo afterwards:
// from 0 to 8 the kick is snd_kick1 + combo (3 gives snd_kick1 + 3, and 8.7 still gives
// snd_kick9); outside that range argument0 0 plays snd_stomp and argument0 1 plays nothing; combo
// 9 is left to the next test.
TEST_F(SoundScripts, BonusKickSfxByCombo) {
  const struct {
    double combo;
    double argument0;
    int32_t sound;  // -1: none
    double comboAfter;
  } cases[] = {
      {0, 1, snd::snd_kick1, 1},  {3, 0, snd::snd_kick1 + 3, 4}, {8, 0, snd::snd_kick9, 9},
      {8.7, 0, snd::snd_kick9, 9.7}, {-1, 0, snd::snd_stomp, 0},   {10, 0, snd::snd_stomp, 11},
      {-1, 1, -1, 0},              {10, 1, -1, 11},
  };
  for (const auto& c : cases) {
    CInstance* player = Spawn(obj::o_player, 50, 70);
    // The trace is reset per case so voices and created hold only this case's calls; players
    // spawned by earlier cases stay in the room.
    g_GameTrace = GameCodeTrace{};
    AssignReal(Slot(player, slot::combo), c.combo);
    RunScript(script::bonus_kick_sfx, player, {Num(c.argument0)});
    if (c.sound < 0) {
      EXPECT_TRUE(g_GameTrace.voices.empty()) << c.combo;
    } else {
      ASSERT_EQ(g_GameTrace.voices.size(), 1u) << c.combo;
      EXPECT_EQ(g_GameTrace.voices[0].sound, c.sound) << c.combo;
    }
    // In every case combo rises by exactly one, fractional part kept: 8.7 becomes 9.7, -1 becomes
    // 0.
    EXPECT_DOUBLE_EQ(Real(Slot(player, slot::combo)), c.comboAfter) << c.combo;
    // None of these cases creates an instance; only combo 9 does.
    EXPECT_TRUE(g_GameTrace.created.empty());
    EXPECT_EQ(result.val, 0);
  }
}

// The stomper, spawned first, has combo 9, and the tenth stomp gives a mushroom instead of a
// sound; a second player at (200, 300) shows that the position comes from the first player.
TEST_F(SoundScripts, TenthStompGivesAMushroomAboveTheFirstPlayerWithoutSound) {
  CInstance* stomper = Spawn(obj::o_player, 50, 70);
  Spawn(obj::o_player, 200, 300);
  AssignReal(Slot(stomper, slot::combo), 9);
  RunScript(script::bonus_kick_sfx, stomper, {Num(0)});
  EXPECT_TRUE(g_GameTrace.voices.empty());
  ASSERT_EQ(g_GameTrace.created.size(), 1u);
  EXPECT_EQ(g_GameTrace.created[0].object, obj::o_mushroom);
  EXPECT_EQ(g_GameTrace.created[0].x, 50);
  // 8 above the stomper's y: 70 - 8 = 62.
  EXPECT_EQ(g_GameTrace.created[0].y, 62);
  // Combo goes back to 0 instead of rising to 10.
  EXPECT_EQ(Real(Slot(stomper, slot::combo)), 0);
  EXPECT_EQ(TakeError(), "");
}

// The script adds 1 to combo, so a string in that slot makes the add fail with a run-time error
// rather than change the value.
TEST_F(SoundScripts, AComboHoldingAStringFailsWhenOneIsAdded) {
  CInstance* player = Spawn(obj::o_player);
  AssignString(Slot(player, slot::combo), "three");
  RunScript(script::bonus_kick_sfx, player, {Num(0)});
  EXPECT_NE(TakeError().find("unable to add a number to string"), std::string::npos);
}

TEST_F(SoundScripts, StopMusicSparesFourTunes) {
  const int32_t kSpared[] = {snd::mus_player_down, snd::mus_pausemusic, snd::mus_raft, snd::mus_endingsong};
  for (int32_t m = 12; m <= 51; ++m) g_GameTrace.Start(m);
  g_GameTrace.Start(snd::mus_title);
  g_GameTrace.Start(snd::snd_stomp);
  RunScript(script::stop_music, Spawn(obj::o_hud), {});
  std::vector<int32_t> playing;
  for (const TestVoice& v : g_GameTrace.voices) playing.push_back(v.sound);
  // The survivors are the four spared tunes and the sound effect, in the order they were started.
  EXPECT_EQ(playing, (std::vector<int32_t>{kSpared[0], kSpared[1], kSpared[2], kSpared[3], snd::snd_stomp}));
  // The 40 indices 12 to 51 less the 4 spared give 36 stops; one more makes 37, and the last call
  // stops index 120.
  EXPECT_EQ(g_GameTrace.calls.size(), 37u);
  EXPECT_EQ(g_GameTrace.calls.front(), "audio_stop_sound 12");
  EXPECT_EQ(g_GameTrace.calls.back(), "audio_stop_sound 120");
}

// Of the four tunes started, only cave1 and finalboss count as level music here; the intro and
// title tunes must be left as they are.
TEST_F(SoundScripts, PauseAndResumeTouchOnlyTheLevelMusic) {
  CInstance* pause = Spawn(obj::o_hud);
  g_GameTrace.Start(snd::mus_intro_a);
  g_GameTrace.Start(snd::mus_title);
  g_GameTrace.Start(snd::mus_cave1);
  g_GameTrace.Start(snd::mus_finalboss);
  RunScript(script::pause_music, pause, {});
  EXPECT_TRUE(g_GameTrace.Paused(snd::mus_cave1));
  EXPECT_TRUE(g_GameTrace.Paused(snd::mus_finalboss));
  EXPECT_FALSE(g_GameTrace.Paused(snd::mus_intro_a));
  EXPECT_FALSE(g_GameTrace.Paused(snd::mus_title));
  EXPECT_EQ(g_GameTrace.calls,
            (std::vector<std::string>{"audio_pause_sound 12", "audio_pause_sound 50"}))
      << "only what plays is paused";

  // Tunes paused by someone else stay paused: resume_music does not list them.
  for (TestVoice& v : g_GameTrace.voices)
    if (v.sound == snd::mus_title) v.paused = true;
  // The pause calls are cleared so that only resume_music's calls are compared.
  g_GameTrace.calls.clear();
  RunScript(script::resume_music, pause, {});
  EXPECT_FALSE(g_GameTrace.Paused(snd::mus_cave1));
  EXPECT_FALSE(g_GameTrace.Paused(snd::mus_finalboss));
  EXPECT_TRUE(g_GameTrace.Paused(snd::mus_title));
  EXPECT_EQ(g_GameTrace.calls,
            (std::vector<std::string>{"audio_resume_sound 12", "audio_resume_sound 50"}));
}

// Until the audio built-ins are registered, binding names each missing one
// and a call to it is the bridge's run-time error.
class SoundScriptsWithoutAudio : public GameCodeTest {
  // Registers no built-ins at all, so every audio name the scripts refer to stays unbound.
  void RegisterBuiltins() override {}
};

TEST_F(SoundScriptsWithoutAudio, TheBridgeReportsTheMissingBuiltins) {
  // An id of -1 marks a reference that binding could not resolve.
  EXPECT_EQ(g_CodeFunctionRefs[bfn::audio_play_sound]->id, -1);
  EXPECT_EQ(unresolvedFunctions, 91);
  // The script still runs; the failure only shows when it reaches the unbound call.
  RunScript(script::sound_ps, Spawn(obj::o_player), {Num(snd::snd_stomp), Num(0), Num(0)});
  EXPECT_NE(TakeError().find("unknown built-in function"), std::string::npos);
}

}  // namespace
