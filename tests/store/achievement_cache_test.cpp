/*
 * Tests the list of pending achievement posts: reading the cache file and writing the same bytes
 * back, dropping a record that is cut short, the cap on how many posts are held, and where the
 * file may live. The list is shared process state, so each test that fills it clears it before and
 * after use. The file tests run on SaveAreaFixture's folders and LoadSave roots, checking that the
 * file goes only into the save area and never into the game folder.
 */
#include "store/achievement_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/save_area_fixture.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(AchievementCache, RecordsReadInFileOrderAndWriteBackTheSameBytes) {
  // The explicit length keeps the embedded zero bytes, which the conversion from a bare literal
  // would stop at.
  const std::vector<uint8_t> file = Bytes(std::string("\x01\x00\x00\x00" "first\0" "\x05\x00\x00\x00"
                                                      "\x02\x00\x00\x00" "\0" "\x00\x00\x80\x3f"
                                                      "\x03\x00\x00\x00" "caf\xC3\xA9\0" "\xff\xff\xff\xff",
                                                      4 + 6 + 4 + 4 + 1 + 4 + 4 + 6 + 4));
  const std::vector<PendingPost> posts = AchievementCache_Parse(file.data(), file.size());
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].type, 1u);
  EXPECT_EQ(posts[0].name, "first");
  EXPECT_EQ(posts[0].value, 5u);
  EXPECT_EQ(posts[1].name, "");
  EXPECT_EQ(posts[1].value, 0x3f800000u);
  EXPECT_EQ(posts[2].name, "caf\xC3\xA9");
  EXPECT_EQ(posts[2].value, 0xffffffffu);
  // Writing the parsed posts must give back the input byte for byte, so reading and writing agree
  // on the layout.
  EXPECT_EQ(AchievementCache_Serialise(posts), file);
}

TEST(AchievementCache, ARecordCutShortIsDropped) {
  const std::string whole("\x01\x00\x00\x00" "a\0" "\x07\x00\x00\x00", 10);
  // Each pass appends 1 to 9 of the 10 bytes of a second record; only the complete first record
  // survives, even at cut 9.
  for (size_t cut = 1; cut < 10; ++cut) {
    const std::vector<uint8_t> file = Bytes(whole + whole.substr(0, cut));
    EXPECT_EQ(AchievementCache_Parse(file.data(), file.size()).size(), 1u) << cut;
  }
  // A null buffer parses to nothing, whatever size comes with it.
  EXPECT_TRUE(AchievementCache_Parse(nullptr, 5).empty());
}

TEST(AchievementCache, TheListHoldsAtMost2049Posts) {
  AchievementCache_Clear();
  // The values run from 0 to 2099; the list stops at kMaxPendingPosts, and its last value being
  // 2048 shows that the first 2049 are kept and later adds are dropped.
  for (int i = 0; i < 2100; ++i) AchievementCache_Add(1, "x", uint32_t(i));  // no prefix: nothing written
  EXPECT_EQ(AchievementCache_Posts().size(), kMaxPendingPosts);
  EXPECT_EQ(AchievementCache_Posts().back().value, 2048u);
  AchievementCache_Clear();
}

// The file is kept in the save area; a run without one writes nothing, and
// never into the current folder.
class AchievementCacheFile : public SaveAreaFixture {
 protected:
  // Clears the shared list before the fixture's own teardown runs.
  void TearDown() override {
    AchievementCache_Clear();
    SaveAreaFixture::TearDown();
  }
  static bool Exists(const std::string& path) { return std::ifstream(path).good(); }
};

TEST_F(AchievementCacheFile, PostsGoToTheSaveAreaAndComeBack) {
  AchievementCache_Clear();
  AchievementCache_Load("player");
  AchievementCache_Add(1, "ACH_WIN", 7);
  // Adding after a load writes the file at once, under the player prefix in the save area and not
  // in the game folder.
  EXPECT_FALSE(Exists(game_ + "playerachievementcache.dat")) << "the current folder stays clean";
  std::ifstream in(save_ + "playerachievementcache.dat", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, AchievementCache_Serialise({{1, "ACH_WIN", 7}}));
  AchievementCache_Clear();
  // A fresh load reads the post back from the file written above.
  AchievementCache_Load("player");
  ASSERT_EQ(AchievementCache_Posts().size(), 1u);
  EXPECT_EQ(AchievementCache_Posts()[0].name, "ACH_WIN");
}

TEST_F(AchievementCacheFile, WithoutASaveAreaNothingIsReadOrWritten) {
  // Empty roots leave the run with no save area.
  LoadSave_SetRoots("", "", "");
  {
    // A well-formed cache file in the game folder must not be taken for the cache.
    std::ofstream(game_ + "playerachievementcache.dat", std::ios::binary) << std::string("\1\0\0\0x\0\5\0\0\0", 10);
  }
  AchievementCache_Clear();
  AchievementCache_Load("player");
  EXPECT_TRUE(AchievementCache_Posts().empty()) << "a file of the current folder is not the cache";
  std::remove((game_ + "playerachievementcache.dat").c_str());
  AchievementCache_Add(2, "board", 100);
  // With no save area the save writes nothing, yet the post stays in memory.
  AchievementCache_Save("player");
  EXPECT_FALSE(Exists(game_ + "playerachievementcache.dat"));
  EXPECT_EQ(AchievementCache_Posts().size(), 1u) << "the posts stay for the run";
}

}  // namespace
