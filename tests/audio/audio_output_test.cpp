// What the output hears of the audio system's voices: mixed on the
// threadless device so that every sample is known, then the real devices:
// SDL's dummy and disk drivers, and the null device when no driver opens.
// A sound played by audio_play_sound sits on the listener, so a mono sound
// is heard at 1/sqrt(2) of its level on each side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "files/loadsave.h"
#include "image_builder/content_model.h"
#include "tests/audio/mix_peak.h"
#include "tests/support/scoped_env.h"

namespace {

constexpr int32_t kHeard = 8485;  // 12000 x 0.70710677

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioOutput_UseDevice(false);
    tone_ = content::MakeToneWav(441, 0.1f, 44100);  // 4410 frames, peak 12000
    junk_.assign(64, 7);
    Audio_SetSystemOption(true);
    Audio_Load({{true, "snd_tone", 101, "t.wav", 1.0f, 0, 0},
                {true, "snd_junk", 101, "j.wav", 1.0f, 0, 1},
                {true, "snd_junk_ogg", 102, "j.ogg", 1.0f, 0, 1},
                {true, "mus_missing", 100, "no_such_tune.ogg", 1.0f, 0, -1}});
    Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}, {junk_.data(), uint32_t(junk_.size())}}, 0);
  }
  void TearDown() override {
    Audio_Free();
    Audio_SetSystemOption(false);
    AudioOutput_UseDevice(true);
  }
  int32_t Peak(int32_t frames) { return MixPeak(frames); }
  std::vector<uint8_t> tone_, junk_;
};

TEST_F(Mixer, AVoiceIsHeardAtItsGainUntilItsSoundEnds) {
  const int32_t v = Audio_PlaySound(0, 0, false);
  EXPECT_NEAR(Peak(2000), kHeard, 40);
  Audio_SoundGain(v, 0.5f, 0);
  EXPECT_NEAR(Peak(1000), kHeard / 2, 40);
  Audio_PauseSound(v);
  EXPECT_EQ(Peak(2000), 0) << "paused";
  Audio_ResumeSound(v);
  EXPECT_GT(Peak(400), 4000) << "it goes on where it paused";
  // 4410 frames at 44100 last 4800 output frames; 3400 have played.
  Peak(1410);
  EXPECT_EQ(Peak(2000), 0);
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(v));
}

TEST_F(Mixer, PitchLoopsSeeksAndStops) {
  const int32_t fast = Audio_PlaySound(0, 0, false);
  Audio_SoundPitch(fast, 2);
  EXPECT_GT(Peak(2300), kHeard - 100);
  Peak(110);
  EXPECT_EQ(Peak(100), 0) << "twice as fast: done after half the frames";
  Audio_PlaySound(0, 0, true);
  EXPECT_GT(Peak(20000), kHeard - 100) << "it loops";
  EXPECT_GT(Peak(1000), kHeard - 100);
  Audio_StopAll(true);
  EXPECT_EQ(Peak(1000), 0);
  // 0.099 s into the sound: 44 frames are left, 48 at the output's rate.
  const int32_t late = Audio_PlaySound(0, 0, false);
  Audio_SetTrackPosition(late, 0.099);
  EXPECT_GT(Peak(30), 0);
  Peak(20);
  EXPECT_EQ(Peak(100), 0);
}

TEST_F(Mixer, DataThatCannotBeDecodedStartsNothing) {
  const int32_t wav = Audio_PlaySound(1, 0, false);
  const int32_t ogg = Audio_PlaySound(2, 0, false);
  const int32_t missing = Audio_PlaySound(3, 0, false);
  EXPECT_EQ(Peak(3200), 0);
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(wav));
  EXPECT_FALSE(Audio_IsPlaying(ogg));
  EXPECT_FALSE(Audio_IsPlaying(missing));
  EXPECT_EQ(Audio_GetSoundLength(1), -1);
}

TEST_F(Mixer, GainsOfTheSoundTheVoiceAndTheListenerMultiply) {
  Audio_SoundGain(0, 0.5f, 0);
  const int32_t v = Audio_PlaySound(0, 0, true);
  EXPECT_NEAR(Peak(1000), kHeard / 2, 40) << "the sound's volume";
  Audio_SoundGain(v, 0.5f, 0);
  EXPECT_NEAR(Peak(1000), kHeard / 4, 40);
  Audio_SetMasterGain(0, 0.5f);
  EXPECT_NEAR(Peak(1000), kHeard / 8, 40) << "the master gain is over every voice";
  Audio_SetMasterGain(1, 1.0f);
  EXPECT_NEAR(Peak(1000), kHeard / 8, 40) << "only listener 0 exists";
  Audio_StopSound(0);
  EXPECT_EQ(Peak(1000), 0) << "muted at once";
  Audio_TickSeconds(0);
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(0));
  Audio_PlaySound(0, 0, false);
  Audio_Free();
  EXPECT_EQ(Peak(1000), 0) << "the sounds' data goes with them";
}

// The listener looks along +z with +y up (the audio system's orientation),
// so +x lies on its left; the inverse distance model with reference 1 and
// roll-off 1 gives a quarter at a distance of 4.
TEST_F(Mixer, ASoundAtAPlaceIsAttenuatedAndPannedByItsPosition) {
  Audio_PlaySoundAt(0, 4, 0, 0, 1, 100, 1, true, 0);
  std::vector<int16_t> out(2 * 2000);
  AudioOutput_Mix(out.data(), 2000);
  int32_t left = 0, right = 0;
  for (size_t i = 0; i < out.size(); i += 2) {
    left = std::max(left, std::abs(int32_t(out[i])));
    right = std::max(right, std::abs(int32_t(out[i + 1])));
  }
  EXPECT_NEAR(left, 3000, 20);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(Audio_PlaySoundAt(42, 0, 0, 0, 1, 100, 1, false, 0), 0) << "no such sound";
}

class AudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    Audio_ShutdownHardware();
    tone_ = content::MakeToneWav(441, 0.1f, 44100);
  }
  void TearDown() override {
    Audio_Free();
    Audio_ShutdownHardware();
    Audio_SetSystemOption(false);
  }
  void LoadTone(bool loop) {
    Audio_SetSystemOption(true);
    Audio_Load({{true, "snd_tone", 101, "t.wav", 1.0f, 0, 0}});
    Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}}, 0);
    voice_ = Audio_PlaySound(0, 0, loop);
  }
  std::vector<uint8_t> tone_;
  int32_t voice_ = 0;
  // Each case picks the driver it needs; the process's own choice comes
  // back when the case ends.
  ScopedEnv env_{{"SDL_AUDIODRIVER", std::getenv("SDL_AUDIODRIVER")},
                 {"SDL_DISKAUDIOFILE", std::getenv("SDL_DISKAUDIOFILE")}};
};

TEST_F(AudioDevice, OpensOnTheDummyDriverAndCloses) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LoadTone(true);
  EXPECT_TRUE(AudioOutput_HasDevice());
  EXPECT_TRUE(Audio_IsPlaying(voice_));
  Audio_ShutdownHardware();
  EXPECT_FALSE(AudioOutput_HasDevice());
}

// Without any output the null device still plays the sources out in time.
TEST_F(AudioDevice, WithoutAnOutputTheNullDeviceKeepsTime) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const auto start = std::chrono::steady_clock::now();
  LoadTone(false);
  EXPECT_STREQ(AudioOutput_DeviceKind(), "null");
  EXPECT_TRUE(Audio_IsPlaying(voice_));
  for (int i = 0; i < 500 && Audio_IsPlaying(voice_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Audio_Tick();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(Audio_IsPlaying(voice_));
  EXPECT_GE(seconds, 0.09) << "a tenth of a second of sound";
}

// A streamed sound on the real output: decoded by its thread while the
// device's thread mixes it; a pause holds it, and it ends in time.
TEST_F(AudioDevice, AStreamPlaysOnItsThreadUntilItsEnd) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LoadSave_SetRoots("/nonexistent-save-area/", GG_OGG_DIR "/", GG_OGG_DIR "/");
  Audio_SetSystemOption(true);
  Audio_Load({{true, "mus_short", 100, "short.ogg", 1.0f, 0, -1}});
  Audio_WAVs({}, 0);
  const auto start = std::chrono::steady_clock::now();
  const int32_t v = Audio_PlaySound(0, 0, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Audio_PauseSound(v);
  EXPECT_TRUE(Audio_IsPaused(v));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Audio_Tick();
  EXPECT_TRUE(Audio_IsPlaying(v)) << "held by the pause";
  Audio_ResumeSound(v);
  // Waits for the end, not for a time: the bound only ends a stream that
  // never ends (its threads run late on a loaded machine).
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (Audio_IsPlaying(v) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Audio_Tick();
    Audio_GetTrackPosition(v);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(Audio_IsPlaying(v));
  EXPECT_GE(seconds, 0.65) << "half a second of sound and a pause of a fifth";
  LoadSave_SetRoots("", "", "");
}

// SDL's disk driver writes what the device is handed: the tone reaches it
// at its level on the listener.
TEST_F(AudioDevice, TheMixReachesTheDevice) {
  char path[] = "/tmp/gg_audio_disk_XXXXXX";
  close(mkstemp(path));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  tone_ = content::MakeToneWav(441, 1.0f, 44100);
  LoadTone(true);
  ASSERT_TRUE(AudioOutput_HasDevice());
  std::vector<char> bytes;
  // Waits for data, not for a time: the bound only ends a hung device.
  for (int i = 0; i < 500 && bytes.size() < 65536; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Audio_ShutdownHardware();
  std::remove(path);
  ASSERT_GE(bytes.size(), 65536u);
  int32_t peak = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t sample;
    std::memcpy(&sample, bytes.data() + i, 2);
    peak = std::max(peak, std::abs(int32_t(sample)));
  }
  EXPECT_NEAR(peak, kHeard, 100);
}

}  // namespace
