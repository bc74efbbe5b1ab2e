// The legacy sound calls (acting only while the image does not select the
// audio system), the music player and the CD calls, over a stand-in for the
// media control interface that records the commands it is sent.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"
#include "image_builder/content_model.h"
#include "tests/audio/mix_peak.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

std::vector<std::string> g_sent;
std::map<std::string, std::string> g_answers;

bool FakeDrive(const std::string& command, std::string* answer) {
  g_sent.push_back(command);
  const auto found = g_answers.find(command);
  if (found != g_answers.end()) *answer = found->second;
  return true;
}

class Legacy : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    AudioOutput_UseDevice(false);
    Audio_SetDisabled(false);
    Audio_SetSystemOption(false);
    tone_ = content::MakeToneWav(480, 0.1f, 48000);  // period 100 frames
    LegacySoundEntry wav;
    wav.present = true, wav.name = "snd_a", wav.type = ".wav", wav.file = "a.wav", wav.audioIndex = 0;
    LegacySoundEntry mid = wav;
    mid.name = "mus_b", mid.type = ".mid", mid.file = "b.mid", mid.kind = 1, mid.audioIndex = -1;
    Sound_Init({wav, {}, mid});
    Wave_Init({{tone_.data(), uint32_t(tone_.size())}});
    g_sent.clear();
    g_answers.clear();
    MCI_SetHandler(FakeDrive);
    SoundHardware_SetGameDirectory("/games/grubble/");
  }
  void TearDown() override {
    MCI_SetHandler(nullptr);
    Sound_Free();
    Audio_Free();
    AudioOutput_UseDevice(true);
    BuiltinsTest::TearDown();
  }
  bool Sent(const std::string& command) {
    for (const std::string& s : g_sent) {
      if (s == command) return true;
    }
    return false;
  }
  std::vector<uint8_t> tone_;
};

TEST_F(Legacy, FourPlaysOverlapOnTheSoundsFourSources) {
  Call("sound_volume", {Num(0), Num(0.2)});
  for (int i = 0; i < 4; ++i) Call("sound_play", {Num(0)});
  EXPECT_EQ(Real("sound_isplaying", {Num(0)}), 1);
  // Four copies of the tone at once, each at 0.2 x 12000 / sqrt(2).
  EXPECT_NEAR(MixPeak(2000), 4 * 1697, 8);
  // The fifth takes the first source again, 20 whole periods behind: still
  // four copies in step.
  Call("sound_play", {Num(0)});
  EXPECT_NEAR(MixPeak(2000), 4 * 1697, 8);
  MixPeak(1000);  // the first four end 4800 frames in, the fifth 2000 later
  EXPECT_NEAR(MixPeak(1000), 1697, 4) << "only the fifth is left";
  Call("sound_stop", {Num(0)});
  EXPECT_EQ(Real("sound_isplaying", {Num(0)}), 0);
  Call("sound_play", {Num(1)});
  EXPECT_NE(TakeError().find("Sound does not exist."), std::string::npos);
  EXPECT_EQ(Real("sound_isplaying", {Num(9)}), 0);
}

TEST_F(Legacy, VolumesFadeByFrames) {
  Call("sound_loop", {Num(0)});
  Call("sound_fade", {Num(0), Num(0), Num(1000)});  // 30 frames at 30 frames a second
  for (int i = 0; i < 29; ++i) Sound_Tick();
  EXPECT_GT(MixPeak(1000), 100);
  Sound_Tick();
  EXPECT_EQ(MixPeak(1000), 0);
  Call("sound_volume", {Num(0), Num(0.5)});
  Sound_Tick();
  EXPECT_NEAR(MixPeak(1000), 8485 / 2, 4);
  Call("sound_global_volume", {Num(0.5)});
  Call("sound_stop_all");
  Call("sound_play", {Num(0)});
  EXPECT_NEAR(MixPeak(1000), 8485 / 4, 4) << "the sound's volume times the master volume";
}

TEST_F(Legacy, MidiMusicPlaysTheMp3OfTheSameNameThroughTheMediaPlayer) {
  Call("sound_loop", {Num(2)});
  EXPECT_TRUE(Sent("open \"/games/grubble/b.mp3\" type mpegvideo alias MediaFile1"));
  EXPECT_TRUE(Sent("set MediaFile1 time format milliseconds"));
  EXPECT_TRUE(Sent("play MediaFile1 repeat"));
  EXPECT_TRUE(Sent("setaudio MediaFile1 volume to 1000"));
  g_answers["status MediaFile1 mode"] = "playing";
  EXPECT_EQ(Real("sound_isplaying", {Num(2)}), 1);
  Call("sound_stop", {Num(2)});
  EXPECT_TRUE(Sent("close MediaFile1"));
  SoundHardware_MP3Play("/abs/x.mp3", false);
  EXPECT_TRUE(Sent("open \"/abs/x.mp3\" type mpegvideo alias MediaFile1"));
  EXPECT_TRUE(Sent("play MediaFile1"));
}

TEST_F(Legacy, WithTheAudioSystemTheLegacyCallsDoNothing) {
  Audio_SetSystemOption(true);
  Call("sound_play", {Num(1)});
  EXPECT_EQ(TakeError(), "");
  Call("sound_play", {Num(0)});
  EXPECT_EQ(MixPeak(1000), 0);
  Audio_SetSystemOption(false);
  Call("sound_pan", {Num(0), Num(1)});
  Call("sound_effect_echo", {Num(0), Num(1), Num(1), Num(1), Num(1), Num(1)});
  EXPECT_EQ(TakeError(), "");
  Call("sound_3d_set_sound_cone", {Num(4), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_NE(TakeError().find("Sound does not exist."), std::string::npos);
}

TEST_F(Legacy, TheCdCallsSpeakToTheDrive) {
  EXPECT_EQ(Real("cd_present"), 0) << "no media";
  g_answers["status cdaudio media present"] = "true";
  g_answers["status cdaudio number of tracks"] = "10";
  g_answers["status cdaudio mode"] = "stopped";
  EXPECT_EQ(Real("cd_present"), 1);
  EXPECT_EQ(Real("cd_number"), 10);
  EXPECT_EQ(Real("cd_paused"), 1) << "a stopped drive counts as paused";
  EXPECT_EQ(Real("cd_playing"), 0);
  g_sent.clear();
  Call("cd_play", {Num(3), Num(2)});
  EXPECT_FALSE(Sent("play cdaudio from 3")) << "last before first";
  Call("cd_play", {Num(0), Num(99)});
  EXPECT_TRUE(Sent("play cdaudio from 1"));
  Call("cd_play", {Num(2), Num(4)});
  EXPECT_TRUE(Sent("play cdaudio from 2 to 5"));
  g_answers["status cdaudio position"] = "03:01:30:00";
  EXPECT_EQ(Real("cd_track"), 3);
  EXPECT_EQ(Real("cd_track_position"), 90000);
  EXPECT_EQ(Real("cd_track_length", {Num(11)}), 0);
  g_answers["status cdaudio length track 2"] = "123456";
  EXPECT_EQ(Real("cd_track_length", {Num(2)}), 123456);
  Call("cd_set_track_position", {Num(75000)});
  EXPECT_TRUE(Sent("seek cdaudio to 3:1:15"));
  g_answers["hello"] = std::string(300, 'x');
  EXPECT_EQ(Text("MCI_command", {Str("hello")}).size(), 255u);
  MCI_SetHandler(nullptr);
  EXPECT_EQ(Real("cd_present"), 0) << "this system has no drive";
  EXPECT_EQ(Text("MCI_command", {Str("status cdaudio mode")}), "");
}

}  // namespace
