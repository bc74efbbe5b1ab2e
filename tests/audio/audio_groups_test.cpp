// Audio groups: sounds whose data lies in "audiogroup%d.dat" beside the
// program, loaded with their event, played, unloaded once their voices are
// gone; files that are missing, cut or of another game are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "async/async_queue.h"
#include "audio/audio_group_file.h"
#include "core/console.h"
#include "image_builder/content_model.h"
#include "tests/audio/audio_test_setup.h"
#include "tests/audio/mix_peak.h"
#include "tests/files/file_builtins_fixture.h"
#include "tests/support/save_area_fixture.h"

namespace {

// Appends v low byte first, so 0x01020304 becomes 04 03 02 01; every field of the group file is
// written this way.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A group file of the sounds, each entry its length and its file image.
std::vector<uint8_t> GroupFile(const std::vector<std::vector<uint8_t>>& sounds) {
  std::vector<uint8_t> body;
  Put32(&body, uint32_t(sounds.size()));
  // Offsets count from the file's start: 16 bytes of FORM tag, FORM size, AUDO tag and chunk size,
  // then the 4-byte count and one 4-byte offset per sound. With two sounds the first entry sits at
  // 16 + 4 + 8 = 28.
  uint32_t at = 16 + 4 + 4 * uint32_t(sounds.size());
  std::vector<uint8_t> data;
  for (const auto& s : sounds) {
    Put32(&body, at);
    Put32(&data, uint32_t(s.size()));
    data.insert(data.end(), s.begin(), s.end());
    // Each entry is a 4-byte length followed by its bytes, so the next entry starts 4 + size
    // further on.
    at += 4 + uint32_t(s.size());
  }
  body.insert(body.end(), data.begin(), data.end());
  std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
  // The FORM size covers the AUDO tag and its size field as well as the body, hence the extra 8.
  Put32(&file, uint32_t(body.size() + 8));
  file.insert(file.end(), {'A', 'U', 'D', 'O'});
  Put32(&file, uint32_t(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

class AudioGroups : public SaveAreaFixture {
 protected:
  void SetUp() override {
    SaveAreaFixture::SetUp();
    AudioTest_Begin();
    tone_ = content::MakeToneWav(480, 1, 48000);
    // Sound 0 is the image's own; 1 and 2 lie in group 1's file at its
    // entries 1 and 0; group 2 has sound 3.
    Audio_Load({{true, "snd_own", 101, "own.wav", 1.0f, 0, 0},
                {true, "snd_g1a", 101, "a.wav", 1.0f, 1, 1},
                {true, "snd_g1b", 101, "b.wav", 1.0f, 1, 0},
                {true, "snd_g2", 101, "c.wav", 1.0f, 2, 0}});
    // Gives group 1 the name "music", which the first test reads back.
    AudioGroup_Load({"audiogroup_default", "music", nullptr});
    Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}}, 0);
    // Drops events queued during set-up, so each test counts only the events its own loads raise.
    g_asyncEvents.clear();
  }
  void TearDown() override {
    AudioTest_End();
    Async_Shutdown();
    DS_FreeAll();
    SaveAreaFixture::TearDown();
  }
  // Writes in binary under game_, replacing any earlier file of that name, so one test can rewrite
  // audiogroup2.dat for each case.
  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(game_ + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // One tick of 1/60 second, then queued async events go to RecordAsyncEvent; a group counts as
  // loaded only after this step.
  void Frame() {
    Audio_TickSeconds(1.0 / 60);
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  }
  std::vector<uint8_t> tone_;
};

TEST_F(AudioGroups, AGroupLoadsWithItsEventPlaysAndUnloadsOnceItsVoicesAreGone) {
  const std::vector<uint8_t> quiet = content::MakeToneWav(480, 1, 48000);
  Write("audiogroup1.dat", GroupFile({quiet, tone_}));
  EXPECT_EQ(AudioGroup_GetName(1), std::string("music"));
  EXPECT_FALSE(AudioGroup_IsLoaded(1));
  // A plain play of a sound in an unloaded group gives -1 and prints the group's name, while the
  // positioned play gives 0.
  EXPECT_EQ(Audio_PlaySound(1, 0, false), -1);
  EXPECT_TRUE(AudioSaid("snd_g1a: Audio Group 1 is not loaded"));
  EXPECT_EQ(Audio_PlaySoundAt(1, 0, 0, 0, 1, 1, 1, false, 0), 0);
  EXPECT_EQ(AudioGroup_LoadProgress(1), 0);

  // The load decodes both sounds at once (progress 100), yet IsLoaded turns true only after the
  // next Frame.
  ASSERT_TRUE(AudioGroup_LoadFile(1));
  EXPECT_TRUE(AudioSaid("Audio group 1 -> Loading..."));
  EXPECT_FALSE(AudioGroup_LoadFile(1)) << "already loading";
  EXPECT_FALSE(AudioGroup_IsLoaded(1)) << "loaded only from the next frame";
  EXPECT_EQ(AudioGroup_LoadProgress(1), 100) << "both sounds decoded";
  Frame();
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
  ASSERT_EQ(g_asyncEvents.size(), 1u);
  // One async event per load, carrying the type and the group id as text.
  EXPECT_EQ(g_asyncEvents[0].subtype, 72);
  EXPECT_EQ(g_asyncEvents[0].map,
            (std::map<std::string, std::string>{{"type", "audiogroup_load"}, {"group_id", "1"}}));
  Frame();
  EXPECT_EQ(g_asyncEvents.size(), 1u) << "one event for one load";

  // A looping voice, so the peak over 2400 frames still holds the tone.
  const int32_t v = Audio_PlaySound(1, 0, true);
  EXPECT_GT(MixPeak(2400), 8000);
  // A second unload fails because the group is already unloading.
  EXPECT_TRUE(AudioGroup_Unload(1));
  EXPECT_FALSE(AudioGroup_Unload(1));
  EXPECT_TRUE(AudioSaid("Audio group 1 -> Unloading..."));
  EXPECT_FALSE(Audio_IsPlaying(v)) << "its voices are stopped softly";
  Frame();
  // The voice fades rather than stopping dead, so "Unloaded" is printed only once it is gone, two
  // frames later here.
  EXPECT_FALSE(AudioSaid("Audio group 1 -> Unloaded")) << "the voice is still there";
  Frame();
  Frame();
  EXPECT_TRUE(AudioSaid("Audio group 1 -> Unloaded"));
  EXPECT_EQ(MixPeak(2400), 0);
  // Sound 2 is entry 0 of group 1, so unloading makes it unplayable too.
  EXPECT_EQ(Audio_PlaySound(2, 0, false), -1);
  // And again.
  ASSERT_TRUE(AudioGroup_LoadFile(1));
  Frame();
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_GT(Audio_PlaySound(2, 0, false), kAudioVoiceIdBase);
}

TEST_F(AudioGroups, GroupZeroIsAlwaysLoadedAndBadGroupsAnswerNothing) {
  // Group 0 holds the image's own sounds; a load of it is refused because it is always loaded.
  EXPECT_FALSE(AudioGroup_LoadFile(0));
  EXPECT_TRUE(AudioGroup_IsLoaded(0));
  EXPECT_EQ(AudioGroup_LoadProgress(0), 100);
  EXPECT_FALSE(AudioGroup_LoadFile(9));
  EXPECT_FALSE(AudioGroup_IsLoaded(-1));
  EXPECT_EQ(AudioGroup_LoadProgress(9), 0);
  EXPECT_EQ(AudioGroup_GetName(9), std::string("<undefined>"));
  EXPECT_GT(Audio_PlaySound(0, 0, false), kAudioVoiceIdBase);
  // Without any AGRP entries every sound is the image's own.
  Audio_Free();
  // Without an AudioGroup_Load call, group 1 has no name and its sound plays from the image's own
  // data.
  Audio_Load({{true, "snd_g1a", 101, "a.wav", 1.0f, 1, 0}});
  Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}}, 0);
  EXPECT_FALSE(AudioGroup_LoadFile(1));
  EXPECT_EQ(AudioGroup_GetName(1), std::string("<undefined>"));
  EXPECT_GT(Audio_PlaySound(0, 0, false), kAudioVoiceIdBase);
}

TEST_F(AudioGroups, FilesThatAreMissingCutOrOfAnotherGameAreRefused) {
  EXPECT_FALSE(AudioGroup_LoadFile(2));
  EXPECT_TRUE(AudioSaid("Failed to load audiogroup2.dat"));
  const std::vector<uint8_t> good = GroupFile({tone_});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Losing the last 10 bytes leaves the entry's data past the end of the file.
  cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.end() - 10)});
  std::vector<uint8_t> notAudo = good;
  // Bytes 8 to 11 hold the AUDO tag.
  std::memcpy(notAudo.data() + 8, "SOND", 4);
  cases.push_back({"another first chunk", notAudo});
  std::vector<uint8_t> empty = good;
  // Bytes 12 to 15 hold the chunk size; zero leaves no room for the count.
  std::memset(empty.data() + 12, 0, 4);
  cases.push_back({"an empty chunk", empty});
  // A file with no entries cannot supply entry 0, which sound 3 needs.
  cases.push_back({"another game's, without the entry", GroupFile({})});
  cases.push_back({"too short for a header", {'F', 'O', 'R', 'M'}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioConsole().clear();
    Write("audiogroup2.dat", c.bytes);
    EXPECT_FALSE(AudioGroup_LoadFile(2));
    EXPECT_TRUE(AudioSaid("Format error loading audiogroup2.dat"));
    EXPECT_FALSE(AudioGroup_IsLoaded(2));
  }
  // Another first tag than FORM is not looked at.
  std::vector<uint8_t> renamed = good;
  // Only the first four bytes change, and the load still succeeds.
  std::memcpy(renamed.data(), "XXXX", 4);
  Write("audiogroup2.dat", renamed);
  EXPECT_TRUE(AudioGroup_LoadFile(2));
}

TEST_F(AudioGroups, GroupGainAndStopReachOnlyTheGroupsSounds) {
  Write("audiogroup1.dat", GroupFile({tone_, tone_}));
  ASSERT_TRUE(AudioGroup_LoadFile(1));
  Frame();
  const int32_t own = Audio_PlaySound(0, 0, true);
  const int32_t grouped = Audio_PlaySound(1, 0, true);
  // Reaches sounds 1 and 2, which both lie in group 1, and leaves the image's sound 0 at 1.0.
  Audio_SetGroupGain(1, 0.25f, 0);
  EXPECT_DOUBLE_EQ(Audio_GetGain(1), 0.25);
  EXPECT_DOUBLE_EQ(Audio_GetGain(2), 0.25);
  EXPECT_DOUBLE_EQ(Audio_GetGain(0), 1.0);
  Audio_GroupStopAll(1);
  EXPECT_FALSE(Audio_IsPlaying(grouped));
  EXPECT_TRUE(Audio_IsPlaying(own));
}

TEST(AudioGroupFile, EntriesPointIntoTheFile) {
  std::vector<uint8_t> a = {1, 2, 3}, b = {9};
  // Three entries give offsets 32, 39 and 43: 16 + 4 + 12 = 32, then 32 + 4 + 3, then 39 + 4 + 0.
  const std::vector<uint8_t> file = GroupFile({a, {}, b});
  std::vector<AudioDataEntry> entries;
  std::string why;
  ASSERT_TRUE(AudioGroupFile_Read(file.data(), file.size(), &entries, &why)) << why;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].length, 3u);
  EXPECT_EQ(entries[0].data[2], 3);
  EXPECT_EQ(entries[1].length, 0u);
  EXPECT_EQ(entries[2].data[0], 9);
  // A count that claims more offsets than the chunk holds.
  std::vector<uint8_t> forged = file;
  // Bytes 16 and 17 are the count's low bytes, so a count of 3 becomes 65535 offsets.
  forged[16] = 0xFF;
  forged[17] = 0xFF;
  EXPECT_FALSE(AudioGroupFile_Read(forged.data(), forged.size(), &entries, &why));
  // An entry length past the chunk.
  std::vector<uint8_t> longer = file;
  // Bytes 20 and 21 are the low half of the first offset, 32.
  const uint32_t at = uint32_t(longer[20]) | uint32_t(longer[21]) << 8;
  // at + 2 is bits 16 to 23 of entry 0's length, so 3 becomes 0x100003, far past the chunk.
  longer[at + 2] = 0x10;
  EXPECT_FALSE(AudioGroupFile_Read(longer.data(), longer.size(), &entries, &why));
}

}  // namespace
