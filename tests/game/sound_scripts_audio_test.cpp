// The sound and music scripts against the real audio built-ins and voices:
// 121 sound assets at the game's indices, each a 60-second sound.
#include <cstring>
#include <vector>

#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "game/code_conventions.h"
#include "object/game_descriptor.h"
#include "game/game_ids.h"
#include "image_builder/content_model.h"
#include "tests/game/game_code_fixture.h"

using namespace game;

namespace {

// Output device use is switched off in SetUp and back on in TearDown, and audio time moves only
// when a test calls Frames, so voice positions and fades depend on the test's own ticks.
class SoundScriptsOnVoices : public GameCodeTest {
 protected:
  // Only the sound built-ins are registered, so the scripts bind to the real audio functions
  // rather than to unresolved names as in SoundScriptsWithoutAudio.
  void RegisterBuiltins() override { InitSoundFunctions(); }

  void SetUp() override {
    GameCodeTest::SetUp();
    // A rate that divides the output's 48000, so positions step exactly.
    wav_ = content::MakeToneWav(100, 60, 12000);
    AudioOutput_UseDevice(false);
    // 121 entries so that every sound index the scripts use, up to 120, names a loaded asset; each
    // entry points at its string in names_, which lives as long as the fixture.
    std::vector<AudioSoundEntry> sounds(121);
    names_.resize(sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
      names_[i] = "sound" + std::to_string(i);
      sounds[i] = {true, names_[i].c_str(), 101, "s.wav", 1.0f, 0, 0};
    }
    Audio_SetDisabled(false);
    Audio_SetSystemOption(true);
    Audio_Load(sounds);
    // One WAV backs all 121 entries, so every sound has the same length and rate.
    Audio_WAVs({{wav_.data(), uint32_t(wav_.size())}}, 0);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the loaded sounds are freed before the system
    // option and the device setting are restored.
    Audio_Free();
    Audio_SetSystemOption(false);
    AudioOutput_UseDevice(true);
    GameCodeTest::TearDown();
  }
  // The sound keeps playing once every stop in progress has run out.
  bool PlaysOn(int32_t sound) { return Audio_IsPlaying(sound) && Audio_CountLiveVoices(sound) > 0; }
  // Each frame is 1/60 second: at the output's 48000 that is 800 samples, and at the source's
  // 12000 it is 200, so 30 frames move a voice exactly 0.5 seconds.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Audio_TickSeconds(1.0 / 60);
  }

  std::vector<uint8_t> wav_;
  std::vector<std::string> names_;
};

RValue Num(double d) { return RValue_Real(d); }

// The second call comes 10 frames after the first, while its voice is still sounding, so sound_ps
// must stop it before playing again.
TEST_F(SoundScriptsOnVoices, SoundPsRestartsAPlayingSoundLeavingOneVoice) {
  CInstance* self = Spawn(obj::o_player);
  RunScript(script::sound_ps, self, {Num(snd::snd_stomp), Num(0), Num(0)});
  Frames(10);
  RunScript(script::sound_ps, self, {Num(snd::snd_stomp), Num(0), Num(0)});
  EXPECT_EQ(Audio_CountLiveVoices(snd::snd_stomp), 1);
  Frames(3);  // the old voice's fade-out has ended
  EXPECT_EQ(Audio_CountLiveVoices(snd::snd_stomp), 1);
  EXPECT_TRUE(Audio_IsPlaying(snd::snd_stomp));
  // sound_ps gives back 0, not the new voice's id.
  EXPECT_EQ(result.val, 0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(SoundScriptsOnVoices, StopMusicLeavesTheFourSparedTunesPlaying) {
  const int32_t kSpared[] = {snd::mus_player_down, snd::mus_pausemusic, snd::mus_raft, snd::mus_endingsong};
  // Indices 12 to 51 are started as loops, with the title tune and a plain sound effect, so
  // stop_music has both music to stop and a sound it must leave alone.
  for (int32_t m = 12; m <= 51; ++m) Audio_PlaySound(m, 0, true);
  Audio_PlaySound(snd::mus_title, 0, true);
  Audio_PlaySound(snd::snd_stomp, 0, false);
  RunScript(script::stop_music, Spawn(obj::o_hud), {});
  // Three frames let every stop in progress run out, so PlaysOn below tells a surviving voice from
  // one that is only fading.
  Frames(3);
  for (int32_t m : kSpared) EXPECT_TRUE(PlaysOn(m)) << m;
  EXPECT_TRUE(PlaysOn(snd::snd_stomp));
  for (int32_t m = 12; m <= 51; ++m) {
    if (m != kSpared[0] && m != kSpared[1] && m != kSpared[2] && m != kSpared[3]) {
      EXPECT_FALSE(Audio_IsPlaying(m)) << m;
    }
  }
  EXPECT_FALSE(Audio_IsPlaying(snd::mus_title));
}

TEST_F(SoundScriptsOnVoices, PauseAndResumeMusicTouchOnlyTheLevelMusic) {
  CInstance* pause = Spawn(obj::o_hud);
  // The voice ids are kept because track positions are read per voice, not per sound.
  const int32_t cave = Audio_PlaySound(snd::mus_cave1, 0, true);
  Audio_PlaySound(snd::mus_finalboss, 0, true);
  const int32_t intro = Audio_PlaySound(snd::mus_intro_a, 0, true);
  Audio_PlaySound(snd::mus_title, 0, true);
  RunScript(script::pause_music, pause, {});
  EXPECT_TRUE(Audio_IsPaused(snd::mus_cave1));
  EXPECT_TRUE(Audio_IsPaused(snd::mus_finalboss));
  EXPECT_TRUE(Audio_IsPlaying(snd::mus_cave1)) << "a paused voice still counts as playing";
  EXPECT_FALSE(Audio_IsPaused(snd::mus_intro_a));
  EXPECT_FALSE(Audio_IsPaused(snd::mus_title));

  // A paused voice keeps its place while the others go on.
  const double before = Audio_GetTrackPosition(cave);
  Frames(30);
  // Exact equality: a paused voice does not advance at all during the 30 frames.
  EXPECT_EQ(Audio_GetTrackPosition(cave), before);
  EXPECT_NEAR(Audio_GetTrackPosition(intro), 0.5, 1e-6);  // float seconds of the source

  // A tune paused by someone else is not one resume_music lists.
  Audio_PauseSound(snd::mus_title);
  RunScript(script::resume_music, pause, {});
  EXPECT_FALSE(Audio_IsPaused(snd::mus_cave1));
  EXPECT_FALSE(Audio_IsPaused(snd::mus_finalboss));
  EXPECT_TRUE(Audio_IsPaused(snd::mus_title));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(SoundScriptsOnVoices, BonusKickPlaysTheKickOfTheCombo) {
  CInstance* player = Spawn(obj::o_player, 50, 70);
  // With combo 8 the ninth kick sound plays and combo rises to 9, the same outcome as with the
  // recording mixer, here on real voices.
  AssignReal(Slot(player, slot::combo), 8);
  RunScript(script::bonus_kick_sfx, player, {Num(1)});
  EXPECT_TRUE(Audio_IsPlaying(snd::snd_kick9));
  EXPECT_FALSE(Audio_IsPlaying(snd::snd_stomp));
  EXPECT_EQ(Real(Slot(player, slot::combo)), 9);
}

}  // namespace
