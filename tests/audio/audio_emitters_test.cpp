// Positional sound heard through the mixer: voices on emitters and at
// places, the listener, the falloff models and the listener masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/audio/audio_test_setup.h"
#include "core/console.h"
#include "image_builder/content_model.h"
#include "tests/files/file_builtins_fixture.h"

namespace {

// The largest absolute sample of each channel over one mix.
struct Peaks {
  int32_t left = 0, right = 0;
};

// Mixes straight from the output in interleaved stereo, with left at even indices, so each call
// also advances play by that many frames. 2400 frames hold 24 whole periods of the tone, so its
// peak is reached.
Peaks MixPeaks(int32_t frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  AudioOutput_Mix(out.data(), frames);
  Peaks p;
  for (int32_t i = 0; i < frames; ++i) {
    p.left = std::max(p.left, std::abs(int32_t(out[size_t(2 * i)])));
    p.right = std::max(p.right, std::abs(int32_t(out[size_t(2 * i + 1)])));
  }
  return p;
}

class Emitters : public ::testing::Test {
 protected:
  // The tone's 48000 rate matches the output's, so a frame of tone is a frame of mix.
  void SetUp() override {
    AudioTest_Begin();
    tone_ = content::MakeToneWav(480, 2, 48000);  // peak 12000, whole periods every 100 frames
    Audio_Load({{true, "snd_tone", 101, "t.wav", 1.0f, 0, 0}});
    Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}}, 0);
  }
  // The falloff model, listener 0's position and facing, and the global mask outlive a test, so
  // they are put back before the audio ends.
  void TearDown() override {
    Audio_FalloffSetModel(1);
    Audio_ListenerPosition(0, 0, 0, 0);
    const double front[6] = {0, 0, 1, 0, 1, 0};
    Audio_ListenerOrientation(0, front);
    Audio_SetListenerMask(1);
    AudioTest_End();
    DS_FreeAll();
  }
  // An emitter at (x, y, z) with the falloff given, its voice started.
  int32_t PlayOn(double x, double z, double reference = 100, double maximum = 1000, double factor = 1) {
    const int32_t e = Audio_CreateEmitter();
    Audio_EmitterPosition(e, x, 0, z);
    Audio_EmitterFalloff(e, reference, maximum, factor);
    const int32_t v = Audio_PlaySoundOn(e, 0, true, 0);
    EXPECT_GT(v, kAudioVoiceIdBase);
    return e;
  }
  std::vector<uint8_t> tone_;
};

TEST_F(Emitters, TheFalloffModelsSetTheLevelByDistance) {
  struct Case {
    int32_t model;
    double distance;
    double level;  // of the level without attenuation
  };
  // Levels are relative to model 0, with reference 100, maximum 1000 and factor 1. At 300 the
  // inverse models give 100/300 = 1/3, and the linear ones give 1 - (300-100)/(1000-100). At 2000,
  // models 1 and 5 give 100/2000 = 0.05, models 2 and 6 stop at the maximum, 100/1000 = 0.1, and
  // model 3 is silent. Models 2 and 4 give full level at 40, nearer than the reference.
  const Case cases[] = {
      {0, 300, 1.0},           {1, 300, 1.0 / 3},      {2, 300, 1.0 / 3},      {3, 300, 1 - 200.0 / 900},
      {4, 300, 1 - 200.0 / 900}, {5, 300, 1.0 / 3},   {6, 300, 1.0 / 3},      {1, 2000, 0.05},
      {2, 2000, 0.1},          {3, 2000, 0.0},         {5, 2000, 0.05},        {6, 2000, 0.1},
      {2, 40, 1.0},            {4, 40, 1.0},
  };
  ASSERT_TRUE(Audio_FalloffSetModel(0));
  // Model 0 applies no attenuation, so this is the level the cases are scaled against.
  PlayOn(0, 300);
  const Peaks plain = MixPeaks(2400);
  EXPECT_GT(plain.left, 8000);
  EXPECT_NEAR(plain.left, plain.right, 2) << "straight ahead is the middle";
  // Each case stops its voice, so only one voice is mixed at a time.
  Audio_StopAll(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " at " << c.distance);
    ASSERT_TRUE(Audio_FalloffSetModel(c.model));
    PlayOn(0, c.distance);
    const Peaks p = MixPeaks(2400);
    // A slack of 3 sample units absorbs rounding in the mix.
    EXPECT_NEAR(p.left, plain.left * c.level, 3);
    EXPECT_NEAR(p.right, plain.right * c.level, 3);
    Audio_StopAll(true);
  }
}

TEST_F(Emitters, ThePanFollowsTheSideAndTheListenersOrientation) {
  Audio_FalloffSetModel(0);
  const int32_t e = PlayOn(500, 0);
  const Peaks plusX = MixPeaks(2400);
  // Facing +z with +y up, +x lies on the listener's left.
  EXPECT_GT(plusX.left, 11900);
  EXPECT_LT(plusX.right, 10);
  // The new position is taken at the next tick, so the first mix below still hears +x.
  Audio_EmitterPosition(e, -500, 0, 0);
  EXPECT_GT(MixPeaks(2400).left, 11900) << "the voice moves at the next frame";
  Audio_TickSeconds(0);
  const Peaks minusX = MixPeaks(2400);
  EXPECT_LT(minusX.left, 10);
  EXPECT_GT(minusX.right, 11900);
  const double back[6] = {0, 0, -1, 0, 1, 0};
  // Facing -z swaps the sides, putting -x on the left.
  Audio_ListenerOrientation(0, back);
  Audio_TickSeconds(0);
  const Peaks turned = MixPeaks(2400);
  EXPECT_GT(turned.left, 11900);
  EXPECT_LT(turned.right, 10);
  // The listener moved onto the emitter hears it in the middle.
  Audio_ListenerPosition(0, -500, 0, -10);
  Audio_TickSeconds(0);
  const Peaks centred = MixPeaks(2400);
  EXPECT_NEAR(centred.left, centred.right, 2);
}

TEST_F(Emitters, GainAndPitchOfTheEmitterReachItsVoices) {
  Audio_FalloffSetModel(0);
  const int32_t e = PlayOn(0, 100);
  const int32_t full = MixPeaks(2400).left;
  Audio_EmitterSetGain(e, 0.5);
  EXPECT_EQ(MixPeaks(2400).left, full) << "the gain arrives with the next frame";
  Audio_TickSeconds(0);
  EXPECT_NEAR(MixPeaks(2400).left, full / 2, 3);
  // A negative gain leaves the 0.5 in place.
  Audio_EmitterSetGain(e, -1);
  EXPECT_DOUBLE_EQ(Audio_EmitterGet(e, AudioEmitterField::kGain), 0.5) << "a negative gain is ignored";
  Audio_EmitterSetPitch(e, 2);
  EXPECT_DOUBLE_EQ(Audio_EmitterGet(e, AudioEmitterField::kPitch), 2);
  // At twice the pitch the 2 s tone is over after 1 s.
  MixPeaks(48000);
  Audio_TickSeconds(0);
  Audio_StopAll(true);
  // A non-looping voice at the emitter's pitch 2 plays its 2 s in 48000 frames; the extra 100
  // frames pass its end, so the next mix is silent.
  const int32_t v = Audio_PlaySoundOn(e, 0, false, 0);
  MixPeaks(48000 + 100);
  EXPECT_EQ(MixPeaks(1000).left, 0);
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(v));
  // A voice's own pitch is still scaled by its emitter's: at 0.5 x 2 the
  // tone lasts its full 2 s.
  const int32_t halved = Audio_PlaySoundOn(e, 0, false, 0);
  Audio_SoundPitch(halved, 0.5f);
  // 0.5 × 2 is 1, so after 48100 frames half the tone remains; 48000 more take it past its end at
  // 96000 frames.
  MixPeaks(48000 + 100);
  EXPECT_GT(MixPeaks(1000).left, 0) << "not over after a second";
  MixPeaks(48000);
  EXPECT_EQ(MixPeaks(1000).left, 0) << "over after two seconds";
}

TEST_F(Emitters, FreedEmittersAreReusedWithWhatTheyHad) {
  // Emitter 3 was never created, so the play fails with -1 and the message.
  EXPECT_EQ(Audio_PlaySoundOn(3, 0, false, 0), -1) << "no such emitter";
  EXPECT_TRUE(AudioSaid("Audio_PlaySound Attempting to play sound on inactive emitter 3"));
  const int32_t a = Audio_CreateEmitter();
  const int32_t b = Audio_CreateEmitter();
  EXPECT_EQ(b, a + 1);
  Audio_EmitterPosition(a, 10, 20, 30);
  Audio_EmitterFalloff(a, 5, 50, 2);
  const int32_t v = Audio_PlaySoundOn(a, 0, true, 0);
  // Freeing stops the emitter's voice, and plays on it fail until it is created again.
  Audio_FreeEmitter(a);
  EXPECT_FALSE(Audio_EmitterExists(a));
  EXPECT_FALSE(Audio_IsPlaying(v)) << "its voice is stopped";
  EXPECT_EQ(Audio_PlaySoundOn(a, 0, false, 0), -1);
  // The freed id is handed out again and keeps the position it had.
  EXPECT_EQ(Audio_CreateEmitter(), a);
  EXPECT_DOUBLE_EQ(Audio_EmitterGet(a, AudioEmitterField::kY), 20);
  EXPECT_DOUBLE_EQ(Audio_EmitterGet(a, AudioEmitterField::kZ), 30);
  // An unknown emitter reads 0 for a position and for gain, and 1 for pitch.
  EXPECT_DOUBLE_EQ(Audio_EmitterGet(99, AudioEmitterField::kX), 0);
  EXPECT_DOUBLE_EQ(Audio_EmitterGet(99, AudioEmitterField::kPitch), 1);
  EXPECT_DOUBLE_EQ(Audio_EmitterGet(-1, AudioEmitterField::kGain), 0);
}

TEST_F(Emitters, ListenerMasksDecideWhatIsHeard) {
  Audio_FalloffSetModel(0);
  const int32_t e = Audio_CreateEmitter();
  // A new emitter has mask 1.
  EXPECT_EQ(Audio_EmitterGetListenerMask(e), 1u);
  Audio_EmitterSetListenerMask(e, 2);
  // The voice takes its emitter's mask.
  const int32_t v = Audio_PlaySoundOn(e, 0, true, 0);
  EXPECT_EQ(Audio_SoundGetListenerMask(v), 2u);
  EXPECT_EQ(MixPeaks(2400).left, 0) << "the output listens with mask 1";
  // Mask 3 shares bit 1 with the output's mask, so the voice is heard.
  Audio_SoundSetListenerMask(v, 3);
  EXPECT_GT(MixPeaks(2400).left, 8000);
  Audio_SetListenerMask(0xFFFFFFFFu);
  EXPECT_EQ(Audio_GlobalListenerMask(), 0xFFFFFFFFu);
  const int32_t w = Audio_PlaySound(0, 0, false);
  // A voice not on an emitter takes the global mask.
  EXPECT_EQ(Audio_SoundGetListenerMask(w), 0xFFFFFFFFu);
  EXPECT_EQ(Audio_SoundGetListenerMask(0), 1u) << "a sound id is no voice";
}

TEST_F(Emitters, TheListenerAndTheModelReportWhatTheyHold) {
  Audio_ListenerPosition(0, 1, 2, 3);
  // Listener 1 takes no position; its data query answers -1.
  Audio_ListenerPosition(1, 9, 9, 9);
  // Look-at (1, 0, 0) and up (0, 0, 1).
  const double facing[6] = {1, 0, 0, 0, 0, 1};
  Audio_ListenerOrientation(0, facing);
  const auto data = MapTexts(Audio_ListenerGetData(0));
  EXPECT_EQ(data.at("x"), "1");
  EXPECT_EQ(data.at("z"), "3");
  EXPECT_EQ(data.at("lookat_x"), "1");
  EXPECT_EQ(data.at("up_z"), "1");
  EXPECT_EQ(data.at("vx"), "0");
  EXPECT_EQ(Audio_ListenerGetData(1), -1);
  EXPECT_EQ(Audio_GetListenerInfo(1), -1);
  const auto info = MapTexts(Audio_GetListenerInfo(0));
  EXPECT_EQ(info, (std::map<std::string, std::string>{{"name", "default"}, {"mask", "1"}, {"index", "0"}}));
  ASSERT_TRUE(Audio_FalloffSetModel(3));
  // An unknown model is refused with a message, and model 3 stays in force.
  EXPECT_FALSE(Audio_FalloffSetModel(7));
  EXPECT_TRUE(AudioSaid("Attempting to set audio falloff to unknown model"));
  // Still the linear model: far away is silent.
  PlayOn(0, 5000);
  EXPECT_EQ(MixPeaks(2400).left, 0);
}

TEST_F(Emitters, ASoundAtAPlaceIsHeardThroughTheModel) {
  Audio_FalloffSetModel(1);
  // Sound 0 plays at (0, 0, 300), looping, with reference 100, maximum 1000 and factor 1. Under
  // model 1 it comes out at 100/300 of the same sound under model 0.
  const int32_t v = Audio_PlaySoundAt(0, 0, 0, 300, 100, 1000, 1, true, 0);
  EXPECT_GT(v, kAudioVoiceIdBase);
  const Peaks at = MixPeaks(2400);
  Audio_StopAll(true);
  Audio_FalloffSetModel(0);
  Audio_PlaySoundAt(0, 0, 0, 300, 100, 1000, 1, true, 0);
  const Peaks plain = MixPeaks(2400);
  EXPECT_NEAR(at.left, plain.left / 3.0, 3);
  // An unknown sound gives 0 here, not the -1 of an unknown emitter.
  EXPECT_EQ(Audio_PlaySoundAt(5, 0, 0, 0, 1, 1, 1, false, 0), 0) << "no such sound";
}

}  // namespace
