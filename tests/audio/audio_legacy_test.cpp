// The legacy sound calls (acting only while the image does not select the
// audio system), the music player over the media control interpreter (MP3
// files of the tests' own making, played into the mixer), and the CD calls
// over a drive the tests control.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"
#include "audio/media_control.h"
#include "audio/mp3_decoder.h"
#include "core/console.h"
#include "files/loadsave.h"
#include "image_builder/content_model.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "object/constants.h"
#include "tests/audio/mix_peak.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/support/fake_cd_drive.h"
#include "tests/support/mp3_tone.h"
#include "tests/support/temp_folder.h"
#include "world/builtins/builtins_resource_world.h"
#include "world/runner/game_data.h"

namespace {

std::string g_console;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

bool Said(const std::string& text) { return g_console.find(text) != std::string::npos; }
// The consoles' lines from now on go to g_console.
void KeepConsole() {
  g_console.clear();
  g_pConsoleForward = [](const char* text) { g_console += text; };
}

// The answer of a media control command, "error" when it failed.
std::string Mci(const std::string& command) {
  char answer[256];
  return MCI_SendString(command.c_str(), answer, sizeof answer) == MCI_OK ? answer : "error";
}

// A game folder of the fixture's own holding the music files.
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
    entries_ = {wav, {}, mid};
    Sound_Init(entries_);
    Wave_Init({{tone_.data(), uint32_t(tone_.size())}});
    game_ = TestTemp_Folder() + "/legacy_game";
    ASSERT_EQ(std::system(("rm -rf " + game_ + " && mkdir -p " + game_ + "/music").c_str()), 0);
    WriteFile(game_ + "/b.mp3", mp3_tone::MakeToneMp3(0.25));
    WriteFile(game_ + "/music/track.mp3", mp3_tone::MakeToneMp3(0.25, 32000, 2));
    WriteFile(game_ + "/bad.mp3", std::vector<uint8_t>(3000, 0x55));
    SoundHardware_SetGameDirectory(game_ + "/");
    // The runner's roots: the game's folder, and a save area of its own.
    LoadSave_SetRoots(game_ + "/save/", game_ + "/", game_ + "/");
    KeepConsole();
  }
  void TearDown() override {
    LoadSave_SetRoots("", "", "");
    g_pConsoleForward = nullptr;
    Sound_StopAll();
    MCI_CloseAll();
    LoadSave_SetRoots("", "", "");
    MCI_SetCdDrive(nullptr);
    Sound_Free();
    Audio_Free();
    AudioOutput_UseDevice(true);
    BuiltinsTest::TearDown();
  }
  std::vector<LegacySoundEntry> entries_;
  std::vector<uint8_t> tone_;
  std::string game_;
};

// Three more music sounds: a missing file, a file that is no MP3, and b.mp3.
class LegacyMusic : public Legacy {
 protected:
  void SetUp() override {
    Legacy::SetUp();
    LegacySoundEntry gone = entries_[2], bad = entries_[2], mp3 = entries_[2];
    gone.name = "mus_gone", gone.type = ".mp3", gone.file = "gone.mp3";
    bad.name = "mus_bad", bad.type = ".mp3", bad.file = "bad.mp3";
    mp3.name = "mus_c", mp3.type = ".mp3", mp3.file = "b.mp3";
    entries_.insert(entries_.end(), {gone, bad, mp3});
    Sound_Init(entries_);
    Wave_Init({{tone_.data(), uint32_t(tone_.size())}});
  }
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
  EXPECT_GT(MixPeak(4800), 2000) << "b.mp3 plays for b.mid";
  EXPECT_EQ(Real("sound_isplaying", {Num(2)}), 1);
  EXPECT_EQ(Text("MCI_command", {Str("status MediaFile1 mode")}), "playing");
  EXPECT_EQ(Text("MCI_command", {Str("status MediaFile1 volume")}), "1000");
  MixPeak(24000);  // past the file's quarter second: it plays again
  EXPECT_GT(MixPeak(4800), 2000) << "a looping music starts again";
  Call("sound_stop", {Num(2)});
  EXPECT_EQ(MixPeak(4800), 0);
  EXPECT_EQ(Real("sound_isplaying", {Num(2)}), 0);
  EXPECT_EQ(Text("MCI_command", {Str("status MediaFile1 mode")}), "") << "a stop closes the alias";
  EXPECT_FALSE(Said("error")) << g_console;
}

TEST_F(Legacy, MusicPlayedOnceEndsAndItsAliasStaysOpen) {
  Call("sound_play", {Num(2)});
  EXPECT_GT(MixPeak(4800), 2000);
  MixPeak(24000);
  EXPECT_EQ(MixPeak(4800), 0) << "a quarter second of music, once";
  EXPECT_EQ(Real("sound_isplaying", {Num(2)}), 0);
  EXPECT_EQ(Mci("status MediaFile1 mode"), "stopped");
  EXPECT_EQ(Mci("status MediaFile1 position"), "240") << "ten frames of 1152 samples";
  Call("sound_stop", {Num(2)});
  EXPECT_EQ(Mci("status MediaFile1 mode"), "stopped") << "only playing or paused music is closed";
  Call("sound_play", {Num(2)});
  EXPECT_EQ(Mci("status MediaFile2 mode"), "playing") << "each play opens the next alias";
  EXPECT_GT(MixPeak(4800), 2000);
}

TEST_F(LegacyMusic, AMissingOrBrokenMusicFileFailsWithTheDevicesError) {
  struct Case {
    double sound;
    std::string file;
    const char* error;
  } cases[] = {
      {3, "gone.mp3", "The file cannot be found or is not a plain file."},
      {4, "bad.mp3", "The file holds no MPEG audio the device can play."},
  };
  for (const Case& c : cases) {
    g_console.clear();
    Call("sound_play", {Num(c.sound)});
    const std::string path = game_ + "/" + c.file;
    EXPECT_TRUE(Said("error opening mp3 file " + path + " - " + c.error + "\n")) << g_console;
    EXPECT_TRUE(Said("error playing file for " + path + " - No device is open under that name.\n")) << g_console;
    EXPECT_EQ(Real("sound_isplaying", {Num(c.sound)}), 0);
    EXPECT_EQ(MixPeak(4800), 0);
    EXPECT_EQ(TakeError(), "") << "music failures are only printed";
  }
}

TEST_F(Legacy, MusicNamesAreRelativeToTheGameFolderUnlessTheyStartWithASeparator) {
  SoundHardware_MP3Play("music\\track.mp3", false);
  EXPECT_GT(MixPeak(4800), 1000) << "a stereo file at 32000 frames a second, from the game folder";
  EXPECT_TRUE(SoundHardware_MP3IsPlaying());
  SoundHardware_MP3Stop();
  EXPECT_EQ(Mci("status MediaFile1 mode"), "error") << "stopped and closed";
  SoundHardware_MP3Play((game_ + "/b.mp3").c_str(), false);
  EXPECT_GT(MixPeak(4800), 1000) << "a name from the root is used as it is";
  SoundHardware_MP3Stop();
  SoundHardware_MP3Play("b.mp3", false);
  EXPECT_GT(MixPeak(4800), 1000);
  EXPECT_FALSE(Said("error")) << g_console;
}

// A music started while another plays (or while its alias is left open)
// takes its place: one device, one copy in the mix, and a stop silences it.
TEST_F(LegacyMusic, PlayingMusicAgainStopsAndClosesTheOneBefore) {
  Call("sound_loop", {Num(2)});
  const int32_t one = MixPeak(4800);
  ASSERT_GT(one, 2000);
  Call("sound_stop", {Num(2)});
  struct Case {
    const char* first;  // a file for the music player, or null for sound 5
    double second;      // the sound looped after it
    const char* stop;
  } cases[] = {
      {nullptr, 2, "sound_stop"},             // b.mp3 twice, from two sounds
      {"b.mp3", 2, "sound_stop_all"},         // the same file
      {"music\\track.mp3", 2, "sound_stop"},  // another file
  };
  for (const Case& c : cases) {
    if (c.first) SoundHardware_MP3Play(c.first, true);
    else Call("sound_loop", {Num(5)});
    MixPeak(2400);
    Call("sound_loop", {Num(c.second)});
    EXPECT_EQ(MCI_OpenDeviceCount(), 1) << c.stop;
    EXPECT_LE(MixPeak(4800), one + one / 50) << "only the newest plays";
    if (std::string(c.stop) == "sound_stop") Call("sound_stop", {Num(c.second)});
    else Call("sound_stop_all");
    EXPECT_EQ(MixPeak(4800), 0) << c.stop;
    EXPECT_EQ(Real("sound_isplaying", {Num(c.second)}), 0);
    EXPECT_EQ(MCI_OpenDeviceCount(), 0);
  }
  // A room that starts its music on every visit.
  for (int i = 0; i < 60; ++i) Call("sound_loop", {Num(2)});
  EXPECT_EQ(MCI_OpenDeviceCount(), 1);
  EXPECT_LE(MixPeak(4800), one + one / 50);
  Call("sound_stop", {Num(2)});
  EXPECT_EQ(MixPeak(4800), 0);
  EXPECT_EQ(Real("sound_isplaying", {Num(2)}), 0);
  EXPECT_EQ(MCI_OpenDeviceCount(), 0);
  // A music that ended by itself leaves its alias open until the next play.
  Call("sound_play", {Num(2)});
  MixPeak(24000);
  EXPECT_EQ(MixPeak(4800), 0);
  Call("sound_play", {Num(5)});
  EXPECT_EQ(MCI_OpenDeviceCount(), 1);
  EXPECT_FALSE(Said("error")) << g_console;
}

// The media player holds at most 64 devices; one more open fails with its
// own error until one is closed.
TEST_F(Legacy, OpensPastTheDeviceLimitFailUntilOneCloses) {
  const std::string open = "open \"" + game_ + "/b.mp3\" type mpegvideo alias m";
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Mci(open + std::to_string(i)), "") << i;
  char answer[16];
  const int32_t error = MCI_SendString((open + "64").c_str(), answer, sizeof answer);
  EXPECT_EQ(error, 271);
  EXPECT_EQ(MCI_GetErrorString(error), "Too many devices are open; close one first.");
  EXPECT_EQ(Mci("status cdaudio mode"), "error") << "the CD counts as a device too";
  EXPECT_EQ(MCI_OpenDeviceCount(), 64);
  EXPECT_EQ(Mci("close m3"), "");
  EXPECT_EQ(Mci(open + "64"), "");
  EXPECT_EQ(Mci("play m64"), "");
  EXPECT_GT(MixPeak(4800), 2000);
  EXPECT_EQ(Mci("close all"), "");
  EXPECT_EQ(MCI_OpenDeviceCount(), 0);
}

TEST_F(LegacyMusic, TheMasterVolumeSetsTheMusicsVolume) {
  Call("sound_loop", {Num(5)});
  MixPeak(4800);
  const int32_t full = MixPeak(4800);
  Call("sound_global_volume", {Num(0.5)});
  EXPECT_EQ(Text("MCI_command", {Str("status MediaFile1 volume")}), "500");
  EXPECT_NEAR(MixPeak(4800), full / 2, full / 50);
  // The fade of a background-music sound moves the master volume frame by frame.
  Call("sound_fade", {Num(5), Num(0), Num(1000)});
  for (int i = 0; i < 30; ++i) Sound_Tick();
  EXPECT_EQ(Text("MCI_command", {Str("status MediaFile1 volume")}), "0");
  EXPECT_EQ(MixPeak(4800), 0);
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

// The media player's own commands: a table of commands and answers, each
// after the ones before it.
TEST_F(Legacy, TheMediaPlayerAnswersItsCommands) {
  const std::string b = game_ + "/b.mp3";
  struct Step {
    std::string command;
    std::string answer;
    int32_t mix;  // frames mixed after the command
  } steps[] = {
      {"open \"" + b + "\" type mpegvideo alias Tune", "", 0},
      {"open \"" + b + "\" type mpegvideo alias tune", "error", 0},  // aliases ignore case
      {"status tune mode", "stopped", 0},
      {"status tune length", "240", 0},
      {"status tune position", "0", 0},
      {"set tune time format milliseconds wait", "", 0},
      {"set tune time format frames", "error", 0},
      {"play tune notify", "", 4800},
      {"status tune position", "100", 0},
      {"pause tune", "", 4800},
      {"status tune mode", "paused", 0},
      {"status tune position", "100", 0},
      {"resume tune", "", 2400},
      {"status tune position", "150", 0},
      {"stop tune", "", 0},
      {"status tune mode", "stopped", 0},
      {"status tune position", "150", 0},
      {"seek tune to 50", "", 0},
      {"status tune position", "50", 0},
      {"play tune from 200 to 100", "error", 0},
      {"play tune from 100 to 200", "", 9600},
      {"status tune mode", "stopped", 0},  // the range ended
      {"status tune position", "200", 0},
      {"setaudio tune volume to 250", "", 0},
      {"status tune volume", "250", 0},
      {"jump tune", "error", 0},
      {"status nothing mode", "error", 0},
      {"open \"" + game_ + "/b.wav\" type waveaudio alias w", "error", 0},
      {"close tune", "", 0},
      {"status tune mode", "error", 0},
      {"", "error", 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Mci(s.command), s.answer) << s.command;
    if (s.mix) MixPeak(s.mix);
  }
  char answer[4];
  EXPECT_EQ(MCI_SendString(("open \"" + b + "\" alias x").c_str(), answer, sizeof answer), MCI_OK);
  EXPECT_EQ(MCI_SendString("status x mode", answer, sizeof answer), MCI_OK);
  EXPECT_STREQ(answer, "sto") << "an answer is cut to the buffer";
  EXPECT_EQ(MCI_GetErrorString(MCI_SendString("play y", answer, sizeof answer)), "No device is open under that name.");
  EXPECT_STREQ(answer, "");
}

// MCI_command finds a file by the game's name for it as every file
// built-in does: the save area's file of that name, else the program
// folder's, whatever the current folder; a path anywhere else, however it is
// spelled, and a link in the save area open nothing.
TEST_F(Legacy, TheMediaPlayerOpensTheFilesTheGamesNamesMapTo) {
  const std::string outside = game_ + "-outside";
  ASSERT_EQ(std::system(("rm -rf " + outside + " && mkdir -p " + outside + " " + game_ + "/save").c_str()), 0);
  WriteFile(outside + "/x.mp3", mp3_tone::MakeToneMp3(0.25));
  WriteFile(game_ + "/save/saved.mp3", mp3_tone::MakeToneMp3(0.25));
  ASSERT_EQ(symlink((outside + "/x.mp3").c_str(), (game_ + "/save/lnk.mp3").c_str()), 0);
  char* was = getcwd(nullptr, 0);
  ASSERT_NE(was, nullptr);
  ASSERT_EQ(chdir(outside.c_str()), 0);
  struct Case {
    std::string name;
    bool opens;
  } cases[] = {
      {"b.mp3", true},
      {"music\\track.mp3", true},
      {game_ + "/b.mp3", true},
      {"saved.mp3", true},
      {"x.mp3", false},
      {outside + "/x.mp3", false},
      {"../" + outside.substr(outside.rfind('/') + 1) + "/x.mp3", false},
      {"/proc/self/root" + outside + "/x.mp3", false},
      {"lnk.mp3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mci("open \"" + c.name + "\" type mpegvideo alias t"), c.opens ? "" : "error") << c.name;
    Mci("close t");
  }
  EXPECT_EQ(chdir(was), 0);
  std::free(was);
  std::system(("rm -rf " + outside).c_str());
}

// A media device's length is counted once, by the media player's own
// worker from the open: `status length`, a seek to the end and a play
// range on the caller read no frames, and the answer is what counting
// every frame answers (the decoder counting the same bytes here), whatever
// a header says: a steady rate, two rates without a header, two rates with
// a true "Xing" count, and with counts that lie either way. 64 devices at
// once (the most the player opens) on one file, under two spellings of its
// name, count it once and not on the caller.
TEST_F(Legacy, AMediaDeviceCountsItsLengthOffTheCaller) {
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<uint8_t> steady = mp3_tone::MakeToneMp3(0.6);
  const std::vector<uint8_t> mixed =
      join({mp3_tone::MakeToneMp3(0.3), mp3_tone::MakeToneMp3(0.4, 48000, 1, 10, 200, 192)});
  const int64_t mixedFrames = 13 + 17;  // whole frames of 0.3 and 0.4 seconds
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string length;
  } cases[] = {
      {"steady", steady, "600"},
      {"mixed", mixed, std::to_string(mixedFrames * 1152 * 1000 / 48000)},
      {"xing", join({mp3_tone::MakeXingFrame(uint32_t(mixedFrames)), mixed}), ""},
      {"xing_more", join({mp3_tone::MakeXingFrame(100000), mixed}), ""},
      {"xing_less", join({mp3_tone::MakeXingFrame(2), mixed}), ""},
  };
  for (Case& c : cases) {
    // What a count of every frame of these bytes answers.
    Mp3Decoder decoder;
    std::string why;
    ASSERT_TRUE(decoder.Open(c.bytes.data(), c.bytes.size(), &why)) << c.name << why;
    const std::string counted = std::to_string(decoder.Frames() * 1000 / decoder.Rate());
    if (!c.length.empty()) {
      EXPECT_EQ(counted, c.length) << c.name;
    }
    c.length = counted;
    WriteFile(game_ + "/" + c.name + ".mp3", c.bytes);
  }
  // (A true count lets the decoder trim the encoder's delay; a false one is
  // not believed.)
  EXPECT_EQ(cases[3].length, cases[1].length) << "a header naming more frames than there are";
  EXPECT_EQ(cases[4].length, cases[1].length) << "a header naming fewer frames than there are";

  const int64_t countsBefore = Mp3Decoder::CountsOnThisThread();
  for (const Case& c : cases) {
    const std::string a = c.name;
    ASSERT_EQ(Mci("open \"" + game_ + "/" + c.name + ".mp3\" alias " + a), "") << a;
    EXPECT_EQ(Mci("status " + a + " length"), c.length) << a;
    ASSERT_EQ(Mci("seek " + a + " to end"), "") << a;
    EXPECT_EQ(Mci("status " + a + " position"), c.length) << a;
    ASSERT_EQ(Mci("close " + a), "") << a;
  }
  // One file under two spellings of its name is counted once.
  const int64_t allBefore = Mp3Decoder::CountsOnAllThreads();
  for (int i = 0; i < 64; ++i) {
    const std::string name = game_ + (i % 2 ? "/./mixed.mp3" : "/mixed.mp3");
    ASSERT_EQ(Mci("open \"" + name + "\" alias d" + std::to_string(i)), "") << i;
  }
  for (int i = 63; i >= 0; --i) EXPECT_EQ(Mci("status d" + std::to_string(i) + " length"), cases[1].length) << i;
  EXPECT_EQ(Mp3Decoder::CountsOnAllThreads() - allBefore, 1);
  // Closed at once after the open: the count not yet made is not waited for.
  ASSERT_EQ(Mci("close all"), "");
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Mci("open \"" + game_ + "/steady.mp3\" alias e" + std::to_string(i)), "");
  ASSERT_EQ(Mci("close all"), "");
  ASSERT_EQ(Mci("open \"" + game_ + "/steady.mp3\" alias last"), "");
  ASSERT_EQ(Mci("play last from 500"), "");
  EXPECT_EQ(Mci("status last length"), "600");
  ASSERT_EQ(Mci("close last"), "");
  // The sound hardware closing under open devices stops the counting
  // worker; a length still wanted is counted by it when next asked.
  AudioOutput_UseDevice(true);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Mci("open \"" + game_ + "/mixed.mp3\" alias f" + std::to_string(i)), "");
  AudioOutput_UseDevice(false);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Mci("status f" + std::to_string(i) + " length"), cases[1].length) << i;
  ASSERT_EQ(Mci("close all"), "");
  EXPECT_EQ(Mp3Decoder::CountsOnThisThread(), countsBefore) << "the caller counted a length itself";
}

// With an output that mixes on its own thread, the media player's streaming
// thread keeps the source fed: untouched for two seconds, 0.6 seconds of
// music (more than its buffers hold) plays to its end.
TEST_F(Legacy, OnAnOutputOfItsOwnMusicStreamsToItsEnd) {
  AudioOutput_UseDevice(true);
  WriteFile(game_ + "/long.mp3", mp3_tone::MakeToneMp3(0.6));
  ASSERT_EQ(Mci("open \"" + game_ + "/long.mp3\" alias long"), "");
  ASSERT_EQ(Mci("play long"), "");
  EXPECT_EQ(Mci("status long mode"), "playing");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(Mci("status long mode"), "stopped");
  EXPECT_EQ(Mci("status long position"), "600");
  ASSERT_EQ(Mci("play long from 0 repeat"), "");
  AudioOutput_UseDevice(false);  // the sound library closes under it
  EXPECT_EQ(Mci("status long mode"), "stopped");
  ASSERT_EQ(Mci("play long from 0"), "") << "and plays again on the new one";
  EXPECT_GT(MixPeak(4800), 2000);
}

// A disc of ten one-minute tracks (4500 sectors each) in a drive the test controls.
class LegacyCd : public Legacy {
 protected:
  void SetUp() override {
    Legacy::SetUp();
    drive_ = std::make_shared<FakeCdState>();
    for (int32_t t = 0; t <= 10; ++t) drive_->toc.push_back(t * 4500);
    MCI_SetCdDrive(new FakeCdDrive(drive_));
  }
  std::shared_ptr<FakeCdState> drive_;
};

TEST_F(LegacyCd, TheCdCallsSpeakToTheDrive) {
  EXPECT_EQ(Real("cd_present"), 1);
  EXPECT_EQ(Real("cd_number"), 10);
  EXPECT_EQ(Real("cd_paused"), 1) << "a stopped drive counts as paused";
  EXPECT_EQ(Real("cd_playing"), 0);
  EXPECT_EQ(Real("cd_length"), 600000);
  EXPECT_EQ(Real("cd_track_length", {Num(2)}), 60000);
  EXPECT_EQ(Real("cd_track_length", {Num(11)}), 0);
  drive_->calls.clear();
  Call("cd_play", {Num(3), Num(2)});
  EXPECT_TRUE(drive_->calls.empty()) << "last before first";
  struct Play {
    double first, last;
    std::string call;
  } plays[] = {
      {0, 99, "play 0 45000"},     // from track 1 to the end
      {2, 4, "play 4500 18000"},   // tracks 2 to 4
      {10, 10, "play 40500 45000"},
  };
  for (const Play& p : plays) {
    drive_->calls.clear();
    Call("cd_play", {Num(p.first), Num(p.last)});
    EXPECT_EQ(drive_->calls, std::vector<std::string>{p.call}) << p.first << " " << p.last;
  }
  // Track 3, half a minute in.
  drive_->sector = 9000 + 30 * 75;
  drive_->mode = os::CdMode::kPlaying;
  EXPECT_EQ(Real("cd_playing"), 1);
  EXPECT_EQ(Real("cd_track"), 3);
  EXPECT_EQ(Real("cd_track_position"), 30000);
  EXPECT_EQ(Real("cd_position"), 152000) << "the disc's time, from its 2-second lead-in";
  EXPECT_EQ(Text("MCI_command", {Str("status cdaudio position")}), "03:00:30:00") << "in the time format left set";
  drive_->calls.clear();
  Call("cd_set_track_position", {Num(75000)});
  EXPECT_EQ(drive_->calls, std::vector<std::string>{"play 14625 45000"}) << "3:1:15 while playing";
  Call("cd_pause");
  EXPECT_EQ(Real("cd_paused"), 1);
  Call("cd_resume");
  EXPECT_EQ(drive_->mode, os::CdMode::kPlaying);
  Call("cd_stop");
  drive_->calls.clear();
  Call("cd_set_position", {Num(120000)});
  EXPECT_EQ(drive_->calls, std::vector<std::string>{"stop"}) << "a stopped drive seeks";
  EXPECT_EQ(Real("cd_position"), 120000);
  EXPECT_EQ(Real("cd_track"), 2);
  Call("cd_resume");
  EXPECT_EQ(drive_->calls.back(), "play 8850 45000") << "and plays on from there";
  Call("cd_open_door");
  EXPECT_EQ(drive_->calls.back(), "eject");
  EXPECT_EQ(Mci("status cdaudio mode"), "open");
  Call("cd_close_door");
  EXPECT_EQ(drive_->calls.back(), "close tray");
  EXPECT_EQ(Mci("status cdaudio time format"), "tmsf");
  EXPECT_EQ(Mci("set cdaudio time format msf"), "");
  EXPECT_EQ(Mci("status cdaudio length track 1"), "01:00:00");
  EXPECT_EQ(Mci("seek cdaudio to 00:04:00"), "");
  EXPECT_EQ(Mci("status cdaudio position"), "00:04:00");
  EXPECT_EQ(Mci("play cdaudio from 99:00:00"), "error") << "past the disc";
  EXPECT_EQ(Mci("eject cdaudio"), "error");
}

TEST_F(LegacyCd, WithoutADiscOrADriveTheCallsGiveTheirNoDiscAnswers) {
  struct Case {
    const char* what;
    bool drive;
  } cases[] = {{"no disc", true}, {"no drive", false}};
  for (const Case& c : cases) {
    auto state = std::make_shared<FakeCdState>();
    state->exists = c.drive;
    MCI_SetCdDrive(new FakeCdDrive(state));
    for (const char* name : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length",
                             "cd_position", "cd_track_position"})
      EXPECT_EQ(Real(name), 0) << name << ", " << c.what;
    EXPECT_EQ(Real("cd_track_length", {Num(1)}), 0) << c.what;
    Call("cd_play", {Num(1), Num(2)});
    Call("cd_resume");
    EXPECT_EQ(std::count(state->calls.begin(), state->calls.end(), "play 0 4500"), 0) << c.what;
    EXPECT_EQ(Text("MCI_command", {Str("status cdaudio mode")}), c.drive ? "not ready" : "") << c.what;
    EXPECT_EQ(Text("MCI_command", {Str("status cdaudio number of tracks")}), "") << c.what;
    EXPECT_EQ(TakeError(), "") << c.what;
  }
  EXPECT_EQ(MCI_GetErrorString(MCI_SendString("open cdaudio", nullptr, 0)), "This system has no CD drive.");
}

// A data image that does not select the audio system, with music beside it.
class LegacyImage : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    AudioOutput_UseDevice(false);
    game_ = TestTemp_Folder() + "/legacy_image";
    ASSERT_EQ(std::system(("rm -rf " + game_ + " && mkdir -p " + game_ + "/save").c_str()), 0);
    WriteFile(game_ + "/song.mp3", mp3_tone::MakeToneMp3(1.0));
    WriteFile(game_ + "/tune.mp3", mp3_tone::MakeToneMp3(1.0, 48000, 2, 20));
    LoadSave_SetRoots(game_ + "/save/", game_ + "/", game_ + "/");
    KeepConsole();
  }
  void TearDown() override {
    g_pConsoleForward = nullptr;
    FreeGameData();
    MCI_CloseAll();
    LoadSave_SetRoots("", "", "");
    Audio_Free();
    AudioOutput_UseDevice(true);
    BuiltinsTest::TearDown();
  }
  std::string Load(const std::string& text) {
    content::Game game;
    std::string fault;
    if (!Content_ReadText(text, game_, &game, &fault) || !ImageBuilder_Build(game, &image_, &fault)) return fault;
    if (!FormPrescan(image_.data(), image_.size()) || !FormProcessChunks(image_.data(), image_.size()))
      return "the image was refused";
    return "";
  }
  std::string game_;
  std::vector<uint8_t> image_;
};

TEST_F(LegacyImage, ItsMp3MusicPlaysIntoTheMixer) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(Load(R"(header
  name "Legacy"
  display_name "Legacy"
  format 16
  size 320 240
options
  # the default flags without the audio-system option
  flags 0x57E10
sound mus_song
  kind 1
  type ".mp3"
  file "song.mp3"
sound mus_tune
  kind 1
  type ".mid"
  file "tune.mid"
sound mus_gone
  kind 1
  type ".mp3"
  file "gone.mp3"
)"),
            "");
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Sound files missing (1 of 3, played in silence): gone.mp3; looked for in " + game_ + "/\n"),
            std::string::npos)
      << "tune.mid plays from tune.mp3, which is there";
  ASSERT_FALSE(Audio_SystemOption());
  ASSERT_EQ(Sound_Count(), 3);
  EXPECT_EQ(MixPeak(4800), 0);
  Call("sound_play", {Num(0)});
  EXPECT_GT(MixPeak(4800), 2000) << "song.mp3, in the game's folder";
  EXPECT_EQ(Real("sound_isplaying", {Num(0)}), 1);
  Call("sound_stop", {Num(0)});
  EXPECT_EQ(MixPeak(4800), 0);
  EXPECT_EQ(Real("sound_isplaying", {Num(0)}), 0);
  Call("sound_loop", {Num(1)});
  EXPECT_GT(MixPeak(4800), 2000) << "tune.mp3 for tune.mid";
  EXPECT_EQ(Real("sound_isplaying", {Num(1)}), 1);
  EXPECT_FALSE(Said("error")) << g_console;
  Call("sound_play", {Num(2)});
  EXPECT_TRUE(Said("error opening mp3 file " + game_ + "/gone.mp3 - ")) << g_console;
  EXPECT_EQ(Real("sound_isplaying", {Num(2)}), 0);
  EXPECT_EQ(TakeError(), "");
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
