// The mixer: what the output device would hear of the voices, mixed by hand
// (no device) so that every sample is known; and the device itself on
// SDL's dummy driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/audio/mix_peak.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "image_builder/content_model.h"

namespace {

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioOutput_UseDevice(false);
    tone_ = content::MakeToneWav(441, 0.1f, 44100);  // 4410 frames, peak 12000
    source_.data = tone_.data();
    source_.length = uint32_t(tone_.size());
  }
  void TearDown() override {
    AudioOutput_StopAll();
    AudioOutput_UseDevice(true);
  }
  int32_t Peak(int32_t frames) { return MixPeak(frames); }
  std::vector<uint8_t> tone_;
  AudioSource source_;
};

TEST_F(Mixer, AVoiceIsHeardAtItsGainUntilItsSoundEnds) {
  ASSERT_TRUE(AudioOutput_Start(1, source_, 0, false, 1.0f, 1.0f));
  EXPECT_NEAR(Peak(2000), 12000, 40);
  AudioOutput_Set(1, 0.5f, 1.0f, false);
  EXPECT_NEAR(Peak(2000), 6000, 40);
  AudioOutput_Set(1, 0.5f, 1.0f, true);
  EXPECT_EQ(Peak(2000), 0) << "paused";
  AudioOutput_Set(1, 0.5f, 1.0f, false);
  EXPECT_GT(Peak(400), 5000) << "it goes on where it paused";
  Peak(11);
  EXPECT_EQ(Peak(2000), 0) << "4410 frames have played";
}

TEST_F(Mixer, PitchLoopsSeeksAndStops) {
  ASSERT_TRUE(AudioOutput_Start(1, source_, 0, false, 1.0f, 2.0f));
  ASSERT_TRUE(AudioOutput_Start(2, source_, 0, true, 1.0f, 1.0f));
  AudioOutput_Set(2, 0.0f, 1.0f, false);
  EXPECT_GT(Peak(2200), 11000);
  Peak(6);
  EXPECT_EQ(Peak(100), 0) << "twice as fast: done after half the frames";
  AudioOutput_Set(2, 1.0f, 1.0f, false);
  EXPECT_GT(Peak(8000), 11000) << "the looping voice went on, muted, and still plays";
  AudioOutput_Stop(2);
  EXPECT_EQ(Peak(5000), 0);
  // 0.099 s into the sound: 44 frames are left.
  ASSERT_TRUE(AudioOutput_Start(3, source_, 0, false, 1.0f, 1.0f));
  AudioOutput_Seek(3, 0.099);
  EXPECT_GT(Peak(30), 0);
  Peak(16);
  EXPECT_EQ(Peak(100), 0);
}

TEST_F(Mixer, DataThatCannotBeDecodedStartsNothing) {
  std::vector<uint8_t> junk(64, 7);
  AudioSource bad{junk.data(), uint32_t(junk.size()), false, ""};
  EXPECT_FALSE(AudioOutput_Start(1, bad, 0, false, 1, 1));
  bad.ogg = true;
  EXPECT_FALSE(AudioOutput_Start(1, bad, 0, false, 1, 1));
  AudioSource missing;
  missing.path = "/no/such/tune.ogg";
  EXPECT_FALSE(AudioOutput_Start(1, missing, 0, false, 1, 1));
  EXPECT_EQ(Peak(100), 0);
}

TEST_F(Mixer, TheVoicesOfTheAudioSystemAreWhatIsHeard) {
  Audio_SetSystemOption(true);
  Audio_Load({{true, "snd_tone", 101, "t.wav", 0.5f, 0, 0}});
  Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}}, 0);
  const int32_t v = Audio_PlaySound(0, 0, true);
  EXPECT_NEAR(Peak(1000), 6000, 40) << "the sound's volume";
  Audio_SoundGain(v, 0.5f, 0);
  EXPECT_NEAR(Peak(1000), 3000, 40);
  Audio_PauseSound(0);
  EXPECT_EQ(Peak(1000), 0);
  Audio_ResumeSound(0);
  EXPECT_GT(Peak(1000), 2900);
  Audio_SetMasterGain(0, 0.5f);
  EXPECT_NEAR(Peak(1000), 1500, 40) << "the master gain is over every voice";
  Audio_SetMasterGain(1, 1.0f);
  EXPECT_NEAR(Peak(1000), 1500, 40) << "only listener 0 exists";
  Audio_StopSound(0);
  EXPECT_EQ(Peak(1000), 0) << "muted at once";
  Audio_TickSeconds(0);
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(0));
  Audio_PlaySound(0, 0, false);
  Audio_Free();
  EXPECT_EQ(Peak(1000), 0) << "the sounds' data goes with them";
  Audio_SetSystemOption(false);
}

TEST(AudioDevice, OpensOnTheDummyDriverAndCloses) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::vector<uint8_t> tone = content::MakeToneWav(441, 0.1f, 44100);
  AudioSource source{tone.data(), uint32_t(tone.size()), false, ""};
  ASSERT_TRUE(AudioOutput_Start(7, source, 0, true, 1, 1));
  EXPECT_TRUE(AudioOutput_HasDevice());
  AudioOutput_Close();
  EXPECT_FALSE(AudioOutput_HasDevice());
}

// SDL's disk driver writes what the device is handed: the mix reaches it.
TEST(AudioDevice, TheMixReachesTheDevice) {
  char path[] = "/tmp/gg_audio_disk_XXXXXX";
  close(mkstemp(path));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  const std::vector<uint8_t> tone = content::MakeToneWav(441, 1.0f, 44100);
  AudioSource source{tone.data(), uint32_t(tone.size()), false, ""};
  ASSERT_TRUE(AudioOutput_Start(9, source, 0, true, 1, 1));
  ASSERT_TRUE(AudioOutput_HasDevice());
  std::vector<char> bytes;
  // Waits for data, not for a time: the bound only ends a hung device.
  for (int i = 0; i < 500 && bytes.size() < 16384; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  AudioOutput_Close();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::remove(path);
  ASSERT_GE(bytes.size(), 16384u);
  int32_t peak = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t sample;
    std::memcpy(&sample, bytes.data() + i, 2);
    peak = std::max(peak, std::abs(int32_t(sample)));
  }
  EXPECT_NEAR(peak, 12000, 100);
}

}  // namespace
