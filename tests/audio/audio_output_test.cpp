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

// Where a stream is, read together with the device's clock: the frames
// mixed before and after the reading are the same, so no block was mixed
// between the two.
struct StreamReading {
  double position = 0;  // seconds into the track
  int64_t frames = 0;   // the device's frames mixed
};
bool ReadStream(int32_t voice, StreamReading* r) {
  for (int tries = 0; tries < 100; ++tries) {
    const int64_t before = AudioOutput_FramesMixed();
    const double position = Audio_GetTrackPosition(voice);
    if (AudioOutput_FramesMixed() == before) {
      *r = {position, before};
      return true;
    }
  }
  return false;
}

// A streamed sound on the real output: decoded by its thread while the
// device's thread mixes it. Judged by the device's own clock, not by the
// wall's (a loaded machine runs both threads late): the track moves on a
// second for each second of frames the device mixes, never steps back,
// stands still over a pause while the device goes on, and ends at its length.
TEST_F(AudioDevice, AStreamPlaysOnItsThreadUntilItsEnd) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LoadSave_SetRoots("/nonexistent-save-area/", GG_OGG_DIR "/", GG_OGG_DIR "/");
  Audio_SetSystemOption(true);
  Audio_Load({{true, "mus_short", 100, "short.ogg", 1.0f, 0, -1}});
  Audio_WAVs({}, 0);
  const int32_t v = Audio_PlaySound(0, 0, false);
  ASSERT_STREQ(AudioOutput_DeviceKind(), "output");
  const double length = Audio_GetSoundLength(0);
  ASSERT_GT(length, 0.4) << "half a second of sound";
  constexpr double kRate = kAudioOutputRate;
  const auto wait = [&](double deviceSeconds) {
    // Up to a minute of the wall's time: only a device that stopped mixing
    // takes that long.
    const int64_t until = AudioOutput_FramesMixed() + int64_t(deviceSeconds * kRate);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (AudioOutput_FramesMixed() < until && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Audio_Tick();
    }
  };
  wait(0.1);
  Audio_PauseSound(v);
  EXPECT_TRUE(Audio_IsPaused(v));
  StreamReading paused, held;
  wait(0.05);  // the block mixing when the pause came is done
  ASSERT_TRUE(ReadStream(v, &paused));
  wait(0.2);
  Audio_Tick();
  ASSERT_TRUE(ReadStream(v, &held));
  EXPECT_TRUE(Audio_IsPlaying(v)) << "held by the pause";
  EXPECT_GE(held.frames - paused.frames, int64_t(0.2 * kRate)) << "the device mixed on";
  EXPECT_NEAR(held.position, paused.position, 1e-3) << "the track moved on while paused";
  Audio_ResumeSound(v);

  // Until its end: every reading while it plays, the first two blocks left
  // out (the resumed source starts within a block).
  std::vector<StreamReading> readings;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (Audio_IsPlaying(v) && std::chrono::steady_clock::now() < limit) {
    StreamReading r;
    if (ReadStream(v, &r) && r.frames > held.frames + 2 * 2048 && r.position < length) readings.push_back(r);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Audio_Tick();
  }
  const int64_t ended = AudioOutput_FramesMixed();
  EXPECT_FALSE(Audio_IsPlaying(v));
  // The track's progress per second of the device's frames, between each
  // two readings the device mixed between: 1 while it plays (the source's
  // last block, after which it waits to be stopped, gives 0 once or twice;
  // the median is the rate it played at).
  std::vector<double> rates;
  for (size_t i = 1; i < readings.size(); ++i) {
    const int64_t frames = readings[i].frames - readings[i - 1].frames;
    if (frames > 0) rates.push_back((readings[i].position - readings[i - 1].position) * kRate / double(frames));
  }
  ASSERT_GE(rates.size(), 4u) << "too little of the track was seen playing";
  // Read while its thread moves buffers on, the position never steps back.
  for (size_t i = 1; i < readings.size(); ++i)
    EXPECT_GE(readings[i].position, readings[i - 1].position) << "reading " << i << " of " << readings.size();
  std::sort(rates.begin(), rates.end());
  const double rate = rates[rates.size() / 2];
  EXPECT_NEAR(rate, 1.0, 0.1) << "seconds of the track per second of the device's frames, over " << rates.size()
                              << " blocks";
  // It played on to its end: it lasted at least the rest of the track in the
  // device's frames (seen late on a loaded machine, never early).
  EXPECT_GE(double(ended - held.frames) / kRate, (length - held.position) * 0.95)
      << "ended " << double(ended - held.frames) / kRate << " s after the pause, " << length - held.position
      << " s of the track were left";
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
