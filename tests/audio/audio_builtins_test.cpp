// The audio built-ins called by name, over a small table of made sounds:
// voices, their ids, stopping, pausing, pitch, gain, the track position and
// the end of a voice once its sound has played.
#include <cmath>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "image_builder/content_model.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

// Sound 0: 1 second; 1: an empty slot; 2: 10 seconds at volume 0.5;
// 3: a streamed tune whose file is not there.
class AudioBuiltins : public BuiltinsTest {
 protected:
  // Each test starts from four sound slots in index order. The empty second entry makes slot 1 the
  // empty slot. The last field is 0 for snd_one, 1 for snd_ten and -1 for the streamed tune,
  // matching the order in which Audio_WAVs hands over the two tones.
  void SetUp() override {
    BuiltinsTest::SetUp();
    AudioOutput_UseDevice(false);  // the frames below render the sound
    // Rates that divide the output's 48000: the fixed-point steps are exact.
    oneSecond_ = content::MakeToneWav(440, 1, 12000);
    // At 3000 frames a second each source frame spans 16 output frames; at 12000 it spans 4.
    tenSeconds_ = content::MakeToneWav(220, 10, 3000);
    Audio_SetDisabled(false);
    // audio_system reads this option back as 1, and TearDown turns it off again.
    Audio_SetSystemOption(true);
    Audio_Load({{true, "snd_one", 101, "snd_one.wav", 1.0f, 0, 0},
                {},
                {true, "snd_ten", 101, "snd_ten.wav", 0.5f, 0, 1},
                {true, "mus_away", 100, "no_such_tune_here.ogg", 1.0f, 0, -1}});
    Audio_WAVs({{oneSecond_.data(), uint32_t(oneSecond_.size())}, {tenSeconds_.data(), uint32_t(tenSeconds_.size())}},
               0);
    // Whatever error the loading left is taken here, so the tests' own TakeError checks start
    // empty.
    TakeError();
  }
  // Undoes SetUp in reverse: the sounds are freed before the options are reset and the output goes
  // back to the device.
  void TearDown() override {
    Audio_Free();
    Audio_SetSystemOption(false);
    Audio_SetDisabled(false);
    AudioOutput_UseDevice(true);
    BuiltinsTest::TearDown();
  }
  // Returns the id the built-in hands back. The tests below show it is 0 for a sound that cannot
  // play and -1 when a full table gives up no voice.
  int32_t Play(int32_t sound, double priority = 0, bool loop = false) {
    return int32_t(Real("audio_play_sound", {Num(sound), Num(priority), Num(loop ? 1 : 0)}));
  }
  // Both queries take a sound index as well as a voice id; for a sound they answer for any of its
  // voices.
  bool Playing(double id) { return Real("audio_is_playing", {Num(id)}) == 1; }
  bool Paused(double id) { return Real("audio_is_paused", {Num(id)}) == 1; }
  // Each call ticks the audio once, by default a sixtieth of a second, so 60 frames are one second
  // of play.
  void Frames(int n, double seconds = 1.0 / 60) {
    for (int i = 0; i < n; ++i) Audio_TickSeconds(seconds);
  }

  // Audio_WAVs is given pointers and sizes into these, so they are kept as fields for the life of
  // the fixture.
  std::vector<uint8_t> oneSecond_, tenSeconds_;
};

TEST_F(AudioBuiltins, SoundsAreFoundByNameAndIndex) {
  EXPECT_EQ(Audio_FindSoundByName("snd_ten"), 2);
  // Lookup by name is case-sensitive.
  EXPECT_EQ(Audio_FindSoundByName("SND_TEN"), -1);
  EXPECT_EQ(Text("audio_get_name", {Num(2)}), "snd_ten");
  // Slot 1 is empty and 4 is past the table; both name as <undefined>.
  EXPECT_EQ(Text("audio_get_name", {Num(1)}), "<undefined>");
  EXPECT_EQ(Text("audio_get_name", {Num(4)}), "<undefined>");
  EXPECT_EQ(Real("audio_exists", {Num(0)}), 1);
  EXPECT_EQ(Real("audio_exists", {Num(1)}), 0) << "an empty slot";
  EXPECT_EQ(Real("audio_exists", {Num(100000)}), 0);
  // The streamed entry reports type 1, a loaded one 0 and an empty slot -1.
  EXPECT_EQ(Real("audio_get_type", {Num(3)}), 1);
  EXPECT_EQ(Real("audio_get_type", {Num(0)}), 0);
  EXPECT_EQ(Real("audio_get_type", {Num(1)}), -1);
  EXPECT_DOUBLE_EQ(Real("audio_sound_length", {Num(0)}), 1.0);
  EXPECT_DOUBLE_EQ(Real("audio_sound_length", {Num(2)}), 10.0);
  EXPECT_EQ(Real("audio_system"), 1);
}

TEST_F(AudioBuiltins, VoiceIdsGrowAndAreNeverReused) {
  const int32_t a = Play(0);
  // Voice ids start above 400000, which keeps them apart from the small sound indices.
  EXPECT_GT(a, 400000);
  // 61 frames are 61/60 s, just past the end of the 1-second sound.
  Frames(61);  // played out
  EXPECT_FALSE(Playing(a));
  const int32_t b = Play(0);
  // The next voice takes the next id even though a's voice has ended.
  EXPECT_EQ(b, a + 1);
  EXPECT_TRUE(Playing(b));
  EXPECT_EQ(Text("audio_get_name", {Num(b)}), "snd_one");
  EXPECT_EQ(Real("audio_exists", {Num(b)}), 1);
  EXPECT_EQ(Real("audio_exists", {Num(a)}), 0);
}

TEST_F(AudioBuiltins, BadIdsGiveTheFailureResults) {
  EXPECT_EQ(Play(1), 0) << "an empty slot";
  EXPECT_EQ(TakeError(), "");  // reported on the error console, not as a script error
  // Negative indices and indices past the table fail the same way.
  EXPECT_EQ(Play(-1), 0);
  EXPECT_EQ(Play(99), 0);
  EXPECT_EQ(Play(450000), 0) << "a voice id is no sound";
  EXPECT_FALSE(Playing(-1));
  EXPECT_FALSE(Playing(499999));
  EXPECT_FALSE(Paused(7));
  // For an unknown id the pitch getter answers 1, and the gain and position getters answer 0.
  EXPECT_EQ(Real("audio_sound_get_pitch", {Num(499999)}), 1);
  EXPECT_EQ(Real("audio_sound_get_gain", {Num(-3)}), 0);
  EXPECT_EQ(Real("audio_sound_get_track_position", {Num(42)}), 0);
  // An empty slot has no length and answers -1.
  EXPECT_EQ(Real("audio_sound_length", {Num(1)}), -1);
  // Values no float holds are brought in range, not converted blindly.
  const int32_t huge = Play(0, 1e300);
  EXPECT_GT(huge, 0);
  // A NaN gain ends up as 0.
  Call("audio_sound_gain", {Num(huge), Num(std::nan("")), Num(0)});
  EXPECT_EQ(Real("audio_sound_get_gain", {Num(huge)}), 0);
  Call("audio_stop_sound", {Num(huge)});
  // The setters leave everything as it was.
  const int32_t v = Play(2, 0, true);
  // -1 and 99 are no slot, 1 is the empty one, and 499999 is a voice id never handed out.
  for (double bad : {-1.0, 1.0, 99.0, 499999.0}) {
    Call("audio_stop_sound", {Num(bad)});
    Call("audio_pause_sound", {Num(bad)});
    Call("audio_sound_pitch", {Num(bad), Num(3)});
  }
  EXPECT_TRUE(Playing(v));
  EXPECT_FALSE(Paused(v));
  EXPECT_EQ(Real("audio_sound_get_pitch", {Num(v)}), 1);
}

TEST_F(AudioBuiltins, ANonLoopingVoiceEndsWhenItsSoundHasPlayedAndALoopingOneWraps) {
  const int32_t once = Play(0);
  const int32_t loop = Play(0, 0, true);
  // 59 frames are 59/60 s, short of the sound's one second, so the voice still plays.
  Frames(59);
  EXPECT_TRUE(Playing(once));
  // The position comes from the source as float seconds.
  EXPECT_NEAR(Real("audio_sound_get_track_position", {Num(once)}), 59.0 / 60, 1e-6);
  // Two more frames bring it to 61/60 s, past the end of the non-looping voice.
  Frames(2);
  EXPECT_FALSE(Playing(once));
  EXPECT_EQ(Audio_CountLiveVoices(0), 1) << "only the looping voice is left";
  Frames(30);
  EXPECT_TRUE(Playing(loop));
  // 91 frames in all are 91/60 s. The looping voice wrapped at 60/60 s, so it is 31/60 s into its
  // second pass.
  EXPECT_NEAR(Real("audio_sound_get_track_position", {Num(loop)}), 31.0 / 60, 1e-6);
}

TEST_F(AudioBuiltins, AStopMutesAtOnceAndEndsTheVoiceTwoFramesLater) {
  const int32_t v = Play(2);
  // Stopping by sound index also stops its voice v.
  Call("audio_stop_sound", {Num(2)});
  EXPECT_FALSE(Playing(v)) << "its id no longer answers";
  EXPECT_TRUE(Playing(2)) << "the sound still counts as playing while it fades";
  // The voice is muted at once while its sound still counts as playing.
  EXPECT_EQ(Audio_VoiceOutputGain(v), 0);
  Frames(1);
  EXPECT_TRUE(Playing(2));
  Frames(1);
  EXPECT_FALSE(Playing(2));

  // Stopping by the voice id ends the sound on the same two-frame schedule.
  const int32_t w = Play(2);
  Call("audio_stop_sound", {Num(w)});
  EXPECT_FALSE(Playing(w));
  Frames(2);
  EXPECT_FALSE(Playing(2));
  Play(0);
  Play(2);
  Call("audio_stop_all");
  Frames(2);
  EXPECT_FALSE(Playing(0));
  EXPECT_FALSE(Playing(2));
}

TEST_F(AudioBuiltins, PausedVoicesKeepTheirPlaceUntilResumed) {
  // a and b are ten-second voices, and c is a one-second one.
  const int32_t a = Play(2), b = Play(2), c = Play(0);
  Call("audio_pause_sound", {Num(a)});
  EXPECT_TRUE(Paused(a));
  EXPECT_FALSE(Paused(b));
  EXPECT_TRUE(Paused(2)) << "any voice of the sound";
  EXPECT_TRUE(Playing(a)) << "a paused voice counts as playing";
  Frames(60);
  // a was paused before any frame, so its position stays at 0.
  EXPECT_EQ(Real("audio_sound_get_track_position", {Num(a)}), 0);
  EXPECT_FALSE(Playing(c)) << "played out meanwhile";
  // Resuming by sound index reaches a's paused voice.
  Call("audio_resume_sound", {Num(2)});
  EXPECT_FALSE(Paused(a));
  Call("audio_pause_all");
  EXPECT_TRUE(Paused(a) && Paused(b));
  Call("audio_resume_all");
  EXPECT_FALSE(Paused(2));
}

TEST_F(AudioBuiltins, PitchIsClampedAndTheAssetPitchReachesItsVoices) {
  const struct {
    double set, got;
  } cases[] = {{2, 2}, {0, 0.0039}, {-5, 0.0039}, {1000, 256}, {256, 256}, {0.5, 0.5}};
  for (const auto& c : cases) {
    Call("audio_sound_pitch", {Num(0), Num(c.set)});
    EXPECT_NEAR(Real("audio_sound_get_pitch", {Num(0)}), c.got, 1e-6) << c.set;
  }
  // An asset at pitch 2 plays its second in half a second; a voice pitch
  // changes that voice only.
  Call("audio_sound_pitch", {Num(0), Num(2)});
  const int32_t fast = Play(0), slowed = Play(0);
  // A voice pitch of 1 replaces the asset's 2 for this voice alone, so slowed needs a whole
  // second.
  Call("audio_sound_pitch", {Num(slowed), Num(1)});
  EXPECT_EQ(Real("audio_sound_get_pitch", {Num(slowed)}), 1);
  EXPECT_EQ(Real("audio_sound_get_pitch", {Num(0)}), 2);
  EXPECT_EQ(Real("audio_sound_get_pitch", {Num(fast)}), 2);
  // 31 frames are just over half a second. fast, at pitch 2, has played its second, but slowed has
  // not.
  Frames(31);
  EXPECT_FALSE(Playing(fast));
  EXPECT_TRUE(Playing(slowed));
  // Playing voices follow a new asset pitch.
  const int32_t later = Play(0);
  // later started at 2 but follows the new 0.5. The 60 frames, one second, move it half a second
  // into the sound.
  Call("audio_sound_pitch", {Num(0), Num(0.5)});
  Frames(60);
  EXPECT_TRUE(Playing(later));
  EXPECT_NEAR(Real("audio_sound_get_track_position", {Num(later)}), 0.5, 1e-6);
}

TEST_F(AudioBuiltins, GainSetsAtOnceOrFadesOverFrames) {
  const int32_t v = Play(2);
  EXPECT_DOUBLE_EQ(Audio_VoiceOutputGain(v), 0.5) << "the sound's volume";
  Call("audio_sound_gain", {Num(v), Num(0.5), Num(0)});
  // The output is the sound's volume times the voice gain: 0.5 × 0.5 = 0.25.
  EXPECT_DOUBLE_EQ(Audio_VoiceOutputGain(v), 0.25);
  Call("audio_sound_gain", {Num(v), Num(-2), Num(0)});
  // A negative gain is held at 0.
  EXPECT_EQ(Real("audio_sound_get_gain", {Num(v)}), 0);
  // 1000 ms at the default 30 frames per second: 1000 / 33 = 30 steps.
  Call("audio_sound_gain", {Num(v), Num(1), Num(1000)});
  // The fade moves one step per tick, whatever the tick's length. 15 of 30 steps from 0 toward 1
  // give 0.5.
  Frames(15);
  EXPECT_NEAR(Real("audio_sound_get_gain", {Num(v)}), 0.5, 1e-5);
  Frames(15);
  EXPECT_NEAR(Real("audio_sound_get_gain", {Num(v)}), 1, 1e-5);
  Frames(5);
  EXPECT_NEAR(Real("audio_sound_get_gain", {Num(v)}), 1, 1e-5) << "the fade ended";
  // A gain set on sound index 2 takes the volume's place in the product: 0.2 × the voice's 1 gives
  // 0.2.
  Call("audio_sound_gain", {Num(2), Num(0.2), Num(0)});
  EXPECT_NEAR(Audio_VoiceOutputGain(v), 0.2, 1e-6);
}

TEST_F(AudioBuiltins, TheMasterGainIsListenerZerosAndNeverNegative) {
  EXPECT_EQ(Real("audio_get_master_gain", {Num(0)}), 1);
  // audio_master_gain sets listener 0's gain.
  Call("audio_master_gain", {Num(0.25)});
  EXPECT_EQ(Real("audio_get_master_gain", {Num(0)}), 0.25);
  Call("audio_set_master_gain", {Num(0), Num(-3)});
  EXPECT_EQ(Real("audio_get_master_gain", {Num(0)}), 0);
  // Listener 1 takes no gain and reads 0.
  Call("audio_set_master_gain", {Num(1), Num(0.75)});
  EXPECT_EQ(Real("audio_get_master_gain", {Num(0)}), 0);
  EXPECT_EQ(Real("audio_get_master_gain", {Num(1)}), 0);
}

TEST_F(AudioBuiltins, TheTrackPositionOfASoundIsWhereLaterPlaysStart) {
  Call("audio_sound_set_track_position", {Num(0), Num(5)});
  EXPECT_EQ(Real("audio_sound_get_track_position", {Num(0)}), 0) << "past the end of a 1-second sound";
  Call("audio_sound_set_track_position", {Num(2), Num(5)});
  EXPECT_EQ(Real("audio_sound_get_track_position", {Num(2)}), 5);
  const int32_t v = Play(2);
  // A voice of the sound starts at the sound's stored position, 5 s in.
  EXPECT_EQ(Real("audio_sound_get_track_position", {Num(v)}), 5);
  Call("audio_sound_set_track_position", {Num(v), Num(9.5)});
  // From 9.5 s, 30 frames carry it half a second to the end of the ten-second sound.
  Frames(30);
  EXPECT_FALSE(Playing(v));
}

TEST_F(AudioBuiltins, AFullTableTakesALowerPriorityVoiceAndAMutedOneFirst) {
  // A count of 1 gives a limit of 4, and a count of 5 gives 6.
  Call("audio_channel_num", {Num(1)});
  EXPECT_EQ(Audio_GetVoiceLimit(), 4);
  Call("audio_channel_num", {Num(5)});
  EXPECT_EQ(Audio_GetVoiceLimit(), 6);
  Call("audio_channel_num", {Num(4)});
  // Four voices at priority 10 fill the table of 4.
  int32_t v[4];
  for (int32_t& id : v) id = Play(2, 10);
  EXPECT_EQ(Play(2, 10), -1) << "no voice of a lower priority";
  // Priority 11 outranks the table's 10s, so its voice takes a slot.
  const int32_t taken = Play(0, 11);
  EXPECT_GT(taken, 0);
  EXPECT_FALSE(Playing(v[0])) << "the first of the lowest priority";
  EXPECT_TRUE(Playing(v[1]));
  // A voice being stopped goes before any other.
  Call("audio_stop_sound", {Num(v[2])});
  // Even at priority 0 the new voice takes v[2]'s slot, leaving v[1] and v[3] as sound 2's voices.
  EXPECT_GT(Play(0, 0), 0);
  EXPECT_TRUE(Playing(v[1]));
  EXPECT_TRUE(Playing(v[3]));
  EXPECT_EQ(Audio_CountLiveVoices(2), 2);
}

TEST_F(AudioBuiltins, AStreamedSoundWithoutItsFileDoesNotStart) {
  const int32_t v = Play(3);
  EXPECT_GT(v, 400000) << "the id is handed out all the same";
  EXPECT_FALSE(Playing(v));
  EXPECT_FALSE(Playing(3));
  // Without its file the streamed sound has no length.
  EXPECT_EQ(Real("audio_sound_length", {Num(3)}), -1);
}

TEST_F(AudioBuiltins, DisabledAudioLeavesEveryResultAlone) {
  Audio_SetDisabled(true);
  // With audio disabled, the built-ins give undefined values instead of their results.
  EXPECT_EQ(Call("audio_play_sound", {Num(0), Num(0), Num(0)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call("audio_is_playing", {Num(0)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call("audio_get_name", {Num(0)}).kind, uint32_t(VALUE_UNDEFINED));
  // The C entry points answer false and <undefined>.
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_EQ(Audio_GetName(0), std::string("<undefined>")) << "the option is off too";
}

}  // namespace
