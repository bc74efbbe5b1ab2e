// The sounds of a data image: SOND and AUDO read into the audio system, the
// option that selects it, and images whose sound chunks lie.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "assets/data_image.h"
#include "audio/audio_group_file.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "core/console.h"
#include "core/value.h"
#include "files/loadsave.h"
#include "object/constants.h"
#include "tests/audio/mix_peak.h"
#include "tests/files/file_builtins_fixture.h"
#include "world/builtins/builtins_resource_world.h"
#include "world/runner/game_data.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"

namespace {

// Reads a whole fixture file as raw bytes. A file that cannot be opened gives an empty vector, and
// the later chunk and length assertions then fail.
std::vector<uint8_t> FixtureFile(const char* name) {
  std::ifstream in(std::string(GG_FIXTURE_DIR "/") + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::vector<uint8_t> SoundsImage() { return FixtureFile("sounds.dat"); }

// Parses the image's FORM layout and returns the span of the chunk with this tag. A missing tag
// gives an empty span, which is why callers assert Length() > 0 before using one.
ChunkSpan Chunk(const std::vector<uint8_t>& b, const char* tag) {
  const FormLayout form = Form_Parse(b.data(), b.size());
  const ChunkSpan* c = Form_Find(form, tag);
  return c ? *c : ChunkSpan{};
}
// Reads four bytes at any offset through memcpy, so unaligned offsets work; the value is in host
// byte order. Nothing checks bounds, so at + 4 must not exceed the vector's size.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
// Writes a word in place with the same rules as Word; the caller's offset must lie inside the
// vector.
void SetWord(std::vector<uint8_t>* b, size_t at, uint32_t w) { std::memcpy(b->data() + at, &w, 4); }

// What the consoles printed meanwhile.
std::string g_consoleText;
// Every forwarded console line is appended here, so a test can search the accumulated text for a
// loader or audio message.
void KeepConsoleText(const char* text) { g_consoleText += text; }

class AudioLoader : public ::testing::Test {
 protected:
  // Hooks the console before each case, so messages printed while loading are captured too.
  void SetUp() override {
    g_consoleText.clear();
    g_pConsoleForward = KeepConsoleText;
  }
  // Releases the loaded image and unhooks the console. It also clears noAudio, so a case that
  // disabled audio cannot leave later cases without sound.
  void TearDown() override {
    FreeGameData();
    g_pConsoleForward = nullptr;
    g_Runner.noAudio = false;
  }
  // Frees any earlier image before loading the next. Processing runs only if the prescan
  // succeeded. Success returns "", so ASSERT_EQ(Load(...), "") prints the fault text when loading
  // fails. A failure that set no fault still returns a non-empty message.
  std::string Load(const std::vector<uint8_t>& image) {
    FreeGameData();
    copy_ = image;
    if (FormPrescan(copy_.data(), copy_.size()) && FormProcessChunks(copy_.data(), copy_.size())) return "";
    return g_GameData.fault.empty() ? "failed without a fault" : g_GameData.fault;
  }
  // The image that was last loaded lives here, so its bytes stay valid for the rest of the case.
  std::vector<uint8_t> copy_;
};

// Slot 2 of the five sounds is empty: its name is "<undefined>", it does not exist, and playing it
// yields 0 with an error.
TEST_F(AudioLoader, TheImagesSoundsAreReadWithTheirLengths) {
  ASSERT_EQ(Load(SoundsImage()), "");
  EXPECT_TRUE(g_Options.newerAudio);
  EXPECT_TRUE(Audio_SystemOption());
  EXPECT_EQ(Audio_GetSoundCount(), 5);
  EXPECT_EQ(Audio_FindSoundByName("snd_click"), 0);
  EXPECT_EQ(Audio_FindSoundByName("snd_low"), 3);
  EXPECT_EQ(Audio_FindSoundByName("mus_theme"), 4);
  EXPECT_STREQ(Audio_GetName(2), "<undefined>") << "the empty slot";
  EXPECT_FALSE(Audio_SoundExists(2));
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(0), 0.05);
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(1), 0.5);
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(3), 2.0);
  EXPECT_EQ(Audio_GetType(4), 1);
  EXPECT_DOUBLE_EQ(Audio_GetGain(1), 0.75);
  ResourceWorld_Install();
  RValue found;
  RValue_SetUndefined(&found);
  EXPECT_TRUE(Asset_GetIndex("snd_low", &found)) << "sounds are assets by name";
  EXPECT_EQ(found.val, 3);

  // Sound 1 lasts 0.5 s, so ticking 0.5 s of rendered output ends its voice.
  AudioOutput_UseDevice(false);  // half a second of sound, rendered
  const int32_t v = Audio_PlaySound(1, 0, false);
  EXPECT_TRUE(Audio_IsPlaying(v));
  Audio_TickSeconds(0.5);
  EXPECT_FALSE(Audio_IsPlaying(v));
  AudioOutput_UseDevice(true);
  EXPECT_EQ(Audio_PlaySound(2, 0, false), 0);
  EXPECT_NE(g_consoleText.find("Error: no sound exists for soundid 2\n"), std::string::npos);

  // Freeing the image empties the audio system, so sounds never outlive their data.
  FreeGameData();
  EXPECT_EQ(Audio_GetSoundCount(), 0) << "the sounds go with the image";
}

// The noAudio flag is checked on each load. The second load, with the flag cleared, brings audio
// back without any other reset.
TEST_F(AudioLoader, NoAudioLeavesTheSoundsUnread) {
  g_Runner.noAudio = true;
  ASSERT_EQ(Load(SoundsImage()), "");
  EXPECT_TRUE(Audio_Disabled());
  EXPECT_FALSE(Audio_SystemOption());
  EXPECT_EQ(Audio_GetSoundCount(), 0);
  EXPECT_EQ(Audio_PlaySound(0, 0, false), -1);
  g_Runner.noAudio = false;
  ASSERT_EQ(Load(SoundsImage()), "");
  EXPECT_FALSE(Audio_Disabled());
}

TEST_F(AudioLoader, LyingSoundChunksAreRefusedOrSilenced) {
  const std::vector<uint8_t> good = SoundsImage();
  const ChunkSpan sond = Chunk(good, "SOND"), audo = Chunk(good, "AUDO");
  ASSERT_GT(sond.Length(), 0u);
  ASSERT_GT(audo.Length(), 0u);
  // SOND starts with a count word followed by an offset table. The word at begin + 8 is therefore
  // the offset of the second record, sound 1, which the later case names snd_beep.
  const uint32_t beep = Word(good, sond.begin + 8);

  std::vector<uint8_t> image = good;
  SetWord(&image, sond.begin, 0x40000000u);  // a count far past the chunk
  EXPECT_NE(Load(image).find("SOND"), std::string::npos);

  image = good;
  SetWord(&image, sond.begin + 4, uint32_t(good.size()) + 64);  // an entry outside the image
  EXPECT_NE(Load(image).find("SOND"), std::string::npos);

  image = good;
  // Moves AUDO's first entry offset 0x1000000 bytes (16 MiB) further on, far beyond a fixture
  // image.
  SetWord(&image, audo.begin + 4, Word(good, audo.begin + 4) + 0x1000000);
  EXPECT_NE(Load(image).find("AUDO"), std::string::npos);

  image = good;
  // The first AUDO entry starts with its length word, which the next line overwrites.
  const uint32_t entry = Word(good, audo.begin + 8);
  SetWord(&image, entry, 0x7FFFFFFFu);  // a length past the chunk
  EXPECT_NE(Load(image).find("AUDO"), std::string::npos);

  // An audio index past the table silences that sound alone.
  image = good;
  // The word 32 bytes into sound 1's record names its AUDO entry. 77 is past the 3 entries, yet
  // the load still succeeds. Playing sound 1 gives a voice id that never plays, while sound 0 is
  // unaffected.
  SetWord(&image, beep + 32, 77);
  g_consoleText.clear();
  ASSERT_EQ(Load(image), "");
  EXPECT_NE(g_consoleText.find("Audio: sound snd_beep names audio entry 77 of 3"), std::string::npos);
  const int32_t v = Audio_PlaySound(1, 0, false);
  EXPECT_GT(v, 0);
  EXPECT_FALSE(Audio_IsPlaying(v));
  EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySound(0, 0, false)));

  // Data that is no WAV file: the sound stays silent, the game loads.
  image = good;
  // Four bytes past the first entry's length word, sound 0's data begins, normally with a RIFF
  // tag; here it becomes "JUNK".
  const uint32_t clickData = Word(good, audo.begin + 4) + 4;
  std::memcpy(image.data() + clickData, "JUNK", 4);
  g_consoleText.clear();
  ASSERT_EQ(Load(image), "");
  EXPECT_NE(g_consoleText.find("Audio: sound snd_click cannot play: not a RIFF WAVE file"), std::string::npos);
  EXPECT_FALSE(Audio_IsPlaying(Audio_PlaySound(0, 0, false)));
}

// The image builder writes the AGRP chunk and the group file beside the
// image; the runner reads the groups from the image and the group's sounds
// from that file when the game loads the group.
TEST_F(AudioLoader, ABuiltImageCarriesItsAudioGroups) {
  const std::vector<uint8_t> groupFile = FixtureFile("audiogroup1.dat");
  std::vector<AudioDataEntry> entries;
  std::string why;
  // The group file is read on its own. It holds only the two sounds of group 1 and is framed as
  // FORM, with a size word equal to the file size minus 8.
  ASSERT_TRUE(AudioGroupFile_Read(groupFile.data(), groupFile.size(), &entries, &why)) << why;
  EXPECT_EQ(entries.size(), 2u) << "the two sounds of group 1, not the image's own";
  EXPECT_EQ(std::memcmp(groupFile.data(), "FORM", 4), 0);
  EXPECT_EQ(Word(groupFile, 4), groupFile.size() - 8);

  const std::vector<uint8_t> image = FixtureFile("sound_groups.dat");
  const ChunkSpan agrp = Chunk(image, "AGRP"), audo = Chunk(image, "AUDO");
  ASSERT_EQ(Word(image, agrp.begin), 2u);
  EXPECT_EQ(Word(image, audo.begin), 1u) << "the image keeps only group 0's sound";

  // All roots point at the fixture directory, so the runner finds audiogroup1.dat beside the
  // image.
  LoadSave_SetRoots(GG_FIXTURE_DIR "/", GG_FIXTURE_DIR "/", GG_FIXTURE_DIR "/");
  AudioOutput_UseDevice(false);
  ASSERT_EQ(Load(image), "");
  EXPECT_EQ(AudioGroup_GetName(0), std::string("audiogroup_default"));
  EXPECT_EQ(AudioGroup_GetName(1), std::string("music"));
  EXPECT_EQ(AudioGroup_GetName(2), std::string("<undefined>"));
  EXPECT_FALSE(AudioGroup_IsLoaded(1));
  const int32_t own = Audio_FindSoundByName("snd_own"), loud = Audio_FindSoundByName("mus_loud"),
                soft = Audio_FindSoundByName("mus_soft");
  EXPECT_GT(Audio_PlaySound(own, 0, false), kAudioVoiceIdBase) << "group 0 is always loaded";
  Audio_StopAll(true);
  // A sound whose group is not loaded returns -1 and names the group on the console.
  EXPECT_EQ(Audio_PlaySound(loud, 0, false), -1);
  EXPECT_NE(g_consoleText.find("mus_loud: Audio Group 1 is not loaded"), std::string::npos);

  g_asyncEvents.clear();
  // One frame is 1/60 s of audio followed by async event dispatch, which records events into
  // g_asyncEvents.
  auto frame = [] {
    Audio_TickSeconds(1.0 / 60);
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  };
  // The group load finishes within one frame and posts exactly one audiogroup_load event, carrying
  // the group id.
  ASSERT_TRUE(AudioGroup_LoadFile(1));
  frame();
  ASSERT_TRUE(AudioGroup_IsLoaded(1));
  ASSERT_EQ(g_asyncEvents.size(), 1u);
  EXPECT_EQ(g_asyncEvents[0].map,
            (std::map<std::string, std::string>{{"type", "audiogroup_load"}, {"group_id", "1"}}));
  // Each sound found its own entry of the file: the full tone, and the other
  // at its volume of 0.5.
  const int32_t v = Audio_PlaySound(loud, 0, true);
  // 8485 is the 12000 peak tone heard on the listener. The soft sound, at volume 0.5, peaks at
  // 8485 / 2 = 4242.
  EXPECT_NEAR(MixPeak(4800), 8485, 8);
  Audio_StopSound(v);
  for (int i = 0; i < 3; ++i) frame();
  Audio_PlaySound(soft, 0, true);
  EXPECT_NEAR(MixPeak(4800), 8485 / 2, 8);
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(soft), 1.0);

  // Unloading also needs frames to complete. Afterwards the mix is silent and the group's sounds
  // refuse to play.
  EXPECT_TRUE(AudioGroup_Unload(1));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_NE(g_consoleText.find("Audio group 1 -> Unloaded"), std::string::npos);
  EXPECT_EQ(MixPeak(4800), 0);
  EXPECT_EQ(Audio_PlaySound(soft, 0, false), -1);
  // Tears down the async and data-structure state, and restores the device and the roots, so later
  // cases start from the defaults.
  FreeGameData();
  Async_Shutdown();
  DS_FreeAll();
  AudioOutput_UseDevice(true);
  LoadSave_SetRoots("", "", "");
}

}  // namespace
