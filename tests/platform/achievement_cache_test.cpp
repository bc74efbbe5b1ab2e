/*
 * Checks the pending-post cache's byte format and its size cap. A record is a little-endian 32-bit
 * type, a zero-terminated name, then a little-endian 32-bit value. Parse reads the records in file
 * order, and Serialise writes the same bytes back. Add appends to one shared list, which holds at
 * most kMaxPendingPosts entries.
 */
#include "platform/achievement_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(AchievementCache, RecordsReadInFileOrderAndWriteBackTheSameBytes) {
  // The explicit length keeps the embedded zero bytes, which the C-string constructor would stop
  // at. The value bytes 00 00 80 3f read back as 0x3f800000.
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
  EXPECT_EQ(AchievementCache_Serialise(posts), file);
}

TEST(AchievementCache, ARecordCutShortIsDropped) {
  const std::string whole("\x01\x00\x00\x00" "a\0" "\x07\x00\x00\x00", 10);
  // Cutting the second record short by any amount, from 1 to 9 of its 10 bytes, leaves only the
  // first record.
  for (size_t cut = 1; cut < 10; ++cut) {
    const std::vector<uint8_t> file = Bytes(whole + whole.substr(0, cut));
    EXPECT_EQ(AchievementCache_Parse(file.data(), file.size()).size(), 1u) << cut;
  }
  // A null buffer gives an empty list, even with a non-zero size.
  EXPECT_TRUE(AchievementCache_Parse(nullptr, 5).empty());
}

TEST(AchievementCache, TheListHoldsAtMost2049Posts) {
  // The list is shared state, so it is cleared before and after so that other tests see none of
  // these posts.
  AchievementCache_Clear();
  for (int i = 0; i < 2100; ++i) AchievementCache_Add(1, "x", uint32_t(i));  // no prefix: nothing written
  EXPECT_EQ(AchievementCache_Posts().size(), kMaxPendingPosts);
  // The last post kept has the value 2048, so the first 2049 adds, 0 through 2048, stay and the
  // later ones are dropped.
  EXPECT_EQ(AchievementCache_Posts().back().value, 2048u);
  AchievementCache_Clear();
}

}  // namespace
