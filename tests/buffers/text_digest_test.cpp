#include "buffers/text_digest.h"
#include "files/loadsave.h"
#include "os/paths.h"

#include <gtest/gtest.h>

#include "support/save_area_fixture.h"
#include "support/swapped_name.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

TEST(TextEncodings, Base64) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {{"x", "eA=="}, {"xyz", "eHl6"}, {"", ""}, {"hello", "aGVsbG8="}};
  for (const Case& c : cases) {
    EXPECT_EQ(Text_Base64Encode(c.text), c.encoded);
    EXPECT_EQ(Text_Base64Decode(c.encoded), c.text);
  }
  EXPECT_EQ(Text_Base64Decode("aGVs\nbG8="), "hel");  // stops at the line break
  EXPECT_EQ(Text_Base64Decode("AGJj"), "");           // ends at the first zero byte
  EXPECT_EQ(Text_Base64Decode("YWJj=ZGVm"), "abc");
  EXPECT_EQ(Text_Base64Encode(nullptr), "");
  EXPECT_EQ(Text_Base64Decode(nullptr), "");
}

TEST(TextEncodings, StringDigests) {
  struct Case {
    const char* text;
    const char* md5Utf8;
    const char* md5Unicode;
    const char* sha1Unicode;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f00b204e9800998ecf8427e",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "ce1473cf80c6b3fda8e3dfc006adc315",
       "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
      // Two bytes per character, whatever its UTF-8 length.
      {"\xC3\xA9\xE2\x82\xAC" "x", nullptr, "5be111d62ffae94f41b53804e3b43deb",
       "deb600c1e6098d9266e970e482e011b8e7719b23"},
  };
  for (const Case& c : cases) {
    if (c.md5Utf8) {
      EXPECT_EQ(Text_Md5Utf8(c.text), c.md5Utf8);
    }
    EXPECT_EQ(Text_Md5Unicode(c.text), c.md5Unicode);
    EXPECT_EQ(Text_Sha1Unicode(c.text), c.sha1Unicode);
  }
  EXPECT_EQ(Text_Sha1Utf8("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A cut multi-byte sequence does not read past the terminator.
  EXPECT_EQ(Text_Md5Unicode("\xE2\x82").size(), 32u);
}

using DigestFiles = SaveAreaFixture;

TEST_F(DigestFiles, SaveAreaCopyFirstThenProgramFolder) {
  EXPECT_EQ(File_Md5("none.txt"), "");
  EXPECT_EQ(File_Sha1("none.txt"), "");
  EXPECT_EQ(File_Md5(nullptr), "");
  { std::ofstream(game_ + "f.txt", std::ios::binary) << "file body"; }
  EXPECT_EQ(File_Md5("f.txt"), "c63eceea886927f78a294d09eadfd64c");
  EXPECT_EQ(File_Sha1("f.txt"), "26cab9eb8b2b4f54d2354e549615fb0dcb5403c7");
  { std::ofstream(save_ + "f.txt", std::ios::binary) << "S"; }
  EXPECT_EQ(File_Md5("f.txt"), "5dbc98dcc983a70728bd082d1a47546e");
  // Larger than one 2048-byte block.
  std::string big(5000, 'a');
  { std::ofstream(save_ + "big.txt", std::ios::binary) << big; }
  EXPECT_EQ(File_Sha1("big.txt"), Text_Sha1Utf8(big.c_str()));
}

// The save area's file swapped for a link out of it or a pipe: the digest
// is the plain file's or the program folder's, never the linked file's, and
// it never waits on the pipe.
TEST_F(DigestFiles, ANameSwappedForALinkOrAPipeIsNeverFollowed) {
  { std::ofstream(root_ + "/secret.txt", std::ios::binary) << "secret"; }
  { std::ofstream(game_ + "d.txt", std::ios::binary) << "program"; }
  const std::string plain = Text_Md5Utf8("plain"), program = Text_Md5Utf8("program");
  int plainSeen = 0, other = 0;
  {
    SwappedName swapped(save_ + "d.txt", "plain", root_ + "/secret.txt");
    for (int i = 0; i < 1000 || (plainSeen == 0 && i < 5000); ++i) {
      const std::string md5 = File_Md5("d.txt");
      if (md5 == plain) ++plainSeen;
      else if (md5 != program) ++other;
    }
    EXPECT_GT(swapped.Swaps(), 0);
  }
  EXPECT_GT(plainSeen, 0);
  EXPECT_EQ(other, 0) << "a digest of the linked file";
}

}  // namespace
