// The legacy sound calls (acting only while the image does not select the
// audio system), the music player and the CD calls, over a stand-in for the
// media control interface that records the commands it is sent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"
#include "files/loadsave.h"
#include "image_builder/content_model.h"
#include "object/constants.h"
#include "tests/audio/mix_peak.h"
#include "tests/builtins/builtins_fixture.h"
#include "world/builtins/builtins_resource_world.h"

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

// The sound resource built-ins over the legacy sound table, with sound files
// in a save area and a program folder of the test's own.
class LegacyTable : public Legacy {
 protected:
  void SetUp() override {
    Legacy::SetUp();
    char folder[] = "/tmp/gglegacysoundXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    ASSERT_EQ(std::system(("mkdir -p " + root_ + "/save " + root_ + "/game").c_str()), 0);
    LoadSave_SetRoots(root_ + "/save/", root_ + "/game/", root_ + "/game/");
    Write("game/beep.wav", content::MakeToneWav(480, 0.1f, 48000));
    Write("save/quiet.wav", content::MakeToneWav(480, 0.1f, 48000));
    Write("game/broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
  }
  void TearDown() override {
    LoadSave_SetRoots("", "", "");
    std::system(("rm -rf " + root_).c_str());
    Legacy::TearDown();
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((root_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string root_;
};

TEST_F(LegacyTable, AddedSoundsAreNamedByTheirFileAndPlay) {
  // Slots 0 to 2 come from the image (1 is empty).
  EXPECT_EQ(Real("sound_add", {Str("beep.wav"), Num(0), Num(1)}), 3);
  EXPECT_EQ(Real("sound_exists", {Num(3)}), 1);
  EXPECT_EQ(Text("sound_get_name", {Num(3)}), "beep.wav");
  EXPECT_EQ(Real("sound_get_kind", {Num(3)}), 0);
  EXPECT_EQ(Real("sound_get_preload", {Num(3)}), 1);
  EXPECT_EQ(Sound_Data(3)->type, ".wav");
  Call("sound_volume", {Num(3), Num(0.5)});
  Call("sound_play", {Num(3)});
  EXPECT_NEAR(MixPeak(1000), 8485 / 2, 4) << "the file's tone at the sound's volume";
  EXPECT_EQ(Real("sound_isplaying", {Num(3)}), 1);

  // Not preloaded: prepared on its first play. The save area is looked in first.
  EXPECT_EQ(Real("sound_add", {Str("quiet.wav"), Num(0), Num(0)}), 4);
  EXPECT_EQ(Real("sound_get_preload", {Num(4)}), 0);
  Call("sound_stop_all");
  Call("sound_volume", {Num(4), Num(0.25)});
  Call("sound_play", {Num(4)});
  EXPECT_NEAR(MixPeak(1000), 8485 / 4, 4);

  // A missing file gives -1 and its slot stays, named after the argument.
  EXPECT_EQ(Real("sound_add", {Str("nothing.wav"), Num(0), Num(1)}), -1);
  EXPECT_EQ(Real("sound_exists", {Num(5)}), 1);
  EXPECT_EQ(Text("sound_get_name", {Num(5)}), "nothing.wav");
  EXPECT_EQ(Real("sound_get_kind", {Num(5)}), -1) << "a cleared sound";
  Call("sound_play", {Num(5)});
  EXPECT_EQ(TakeError(), "") << "an unloaded sound is there and plays nothing";
  // A file that is no sound is added but plays nothing.
  EXPECT_EQ(Real("sound_add", {Str("broken.wav"), Num(0), Num(1)}), 6);
  Call("sound_stop_all");
  Call("sound_play", {Num(6)});
  EXPECT_EQ(MixPeak(1000), 0);
  EXPECT_EQ(Real("sound_isplaying", {Num(6)}), 0);

  ResourceWorld_Install();
  RValue found;
  RValue_SetUndefined(&found);
  EXPECT_TRUE(Asset_GetIndex("snd_a", &found)) << "legacy sounds are assets by name";
  EXPECT_EQ(found.val, 0);
  EXPECT_TRUE(Asset_GetIndex("beep.wav", &found));
  EXPECT_EQ(found.val, 3);
  EXPECT_EQ(Sound_Find("Beep.wav"), -1) << "names compare exactly";
}

TEST_F(LegacyTable, ReplaceKeepsTheNameAndDeleteEmptiesTheSlot) {
  struct Case {
    double index;
    const char* file;
    double replaced;
  } cases[] = {
      {0, "beep.wav", 1},     // a sound of the image, from a file now
      {1, "beep.wav", 0},     // the empty slot
      {3, "beep.wav", 0},     // past the table
      {-1, "beep.wav", 0},
      {2, "nothing.wav", 0},  // a missing file leaves a cleared sound
  };
  for (const Case& c : cases)
    EXPECT_EQ(Real("sound_replace", {Num(c.index), Str(c.file), Num(0), Num(1)}), c.replaced) << c.index;
  EXPECT_EQ(Text("sound_get_name", {Num(0)}), "snd_a") << "the name stays";
  EXPECT_EQ(Sound_Data(0)->file, "beep.wav");
  EXPECT_EQ(Text("sound_get_name", {Num(2)}), "mus_b");
  EXPECT_EQ(Real("sound_get_kind", {Num(2)}), -1);
  EXPECT_EQ(Text("sound_get_name", {Num(1)}), "<undefined>");
  EXPECT_EQ(Text("sound_get_name", {Num(7)}), "<undefined>");

  // Deleting a playing sound silences it first.
  Call("sound_play", {Num(0)});
  EXPECT_GT(MixPeak(500), 1000);
  EXPECT_EQ(Real("sound_delete", {Num(0)}), 1);
  EXPECT_EQ(MixPeak(500), 0);
  EXPECT_EQ(Real("sound_exists", {Num(0)}), 0);
  EXPECT_EQ(Text("sound_get_name", {Num(0)}), "<undefined>");
  EXPECT_EQ(Real("sound_get_kind", {Num(0)}), -1);
  EXPECT_EQ(Real("sound_get_preload", {Num(0)}), 0);
  EXPECT_EQ(Sound_Find("snd_a"), -1);
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("sound_delete", {Num(0)}), 0);
  EXPECT_NE(TakeError().find("Trying to delete non-existing sound."), std::string::npos);
  EXPECT_EQ(Real("audio_delete", {Num(2)}), 1);
  EXPECT_EQ(Real("audio_delete", {Num(99)}), 0);
  EXPECT_NE(TakeError().find("Trying to delete non-existing sound."), std::string::npos);
  EXPECT_EQ(Real("sound_replace", {Num(0), Str("beep.wav"), Num(0), Num(1)}), 0) << "a deleted sound";
  EXPECT_EQ(Sound_Count(), 3) << "slots are never removed";
  EXPECT_EQ(Real("sound_add", {Str("beep.wav"), Num(0), Num(1)}), 3);
  Call("sound_discard", {Num(3)});
  Call("sound_restore", {Num(3)});
  Call("sound_play", {Num(3)});
  EXPECT_GT(MixPeak(500), 1000) << "a discarded sound still plays";
}

TEST_F(LegacyTable, WithTheAudioSystemTheEditsDoNothingAndTheGettersAskIt) {
  Audio_SetSystemOption(true);
  Audio_Load({{true, "snd_new", 101, "n.wav", 1.0f, 0, 0}});
  EXPECT_EQ(Call("sound_add", {Str("beep.wav"), Num(0), Num(1)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Sound_Count(), 3) << "nothing was added";
  EXPECT_EQ(Call("sound_delete", {Num(0)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call("sound_replace", {Num(0), Str("beep.wav"), Num(0), Num(1)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_TRUE(Sound_Exists(0));
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("sound_exists", {Num(0)}), 1) << "the audio asset";
  EXPECT_EQ(Real("sound_exists", {Num(2)}), 0) << "a legacy sound the audio system has not";
  EXPECT_EQ(Text("sound_get_name", {Num(0)}), "snd_new");
  EXPECT_EQ(Real("sound_get_kind", {Num(0)}), -1);
  EXPECT_EQ(Real("sound_get_preload", {Num(0)}), 0);
  Audio_SetSystemOption(false);
  EXPECT_EQ(Text("sound_get_name", {Num(0)}), "snd_a");
}

}  // namespace
