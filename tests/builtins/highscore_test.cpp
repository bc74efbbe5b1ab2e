// The high-score table through its built-ins, and its file in the save area:
// the order of equal scores, the bytes written, and damaged files ignored.
#include "tests/builtins/builtins_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "builtins/highscore.h"
#include "files/loadsave.h"
#include "object/builtin_variables.h"
#include "os/paths.h"

namespace {

// Points all three save roots at a fresh temporary directory, so hiscore.dat is written and read
// only there. The table is cleared before the base SetUp runs.
class HighScores : public BuiltinsTest {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gghiscoreXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    save_ = std::string(tmpl) + "/";
    LoadSave_SetRoots(save_, save_, save_);
    HighScore_Init();
    BuiltinsTest::SetUp();
  }
  void TearDown() override {
    BuiltinsTest::TearDown();
    LoadSave_SetRoots("", "", "");
    // Removes the temporary directory and any file the test wrote into it.
    std::system(("rm -rf " + save_).c_str());
  }
  // Reads the whole file as bytes; the result is empty when the file does not exist.
  std::vector<uint8_t> FileBytes() {
    std::ifstream in(save_ + "hiscore.dat", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // HighScore_Load runs.
  void WriteFile(const std::vector<uint8_t>& bytes) {
    std::ofstream(save_ + "hiscore.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string save_;
};

TEST_F(HighScores, AddingKeepsDescendingOrderWithOlderEqualScoresAbove) {
  Call("highscore_clear");
  EXPECT_FALSE(HighScore_Changed()) << "clearing marks nothing";
  Call("highscore_add", {Str("ann"), Num(100)});
  // 100.9 is stored as 100. Tying with ann, it goes below the older entry.
  Call("highscore_add", {Str("bob"), Num(100.9)});
  Call("highscore_add", {Str("cid"), Num(0)});  // not above the zeros
  EXPECT_TRUE(HighScore_Changed());
  // Places 0 and 11 lie outside the ten places and read as an empty name and 0.
  const struct {
    int place;
    const char* name;
    double value;
  } want[] = {{1, "ann", 100}, {2, "bob", 100}, {3, "<nobody>", 0}, {10, "<nobody>", 0}, {0, "", 0}, {11, "", 0}};
  for (const auto& w : want) {
    EXPECT_EQ(Text("highscore_name", {Num(w.place)}), w.name) << w.place;
    EXPECT_EQ(Real("highscore_value", {Num(w.place)}), w.value) << w.place;
  }
  // Eight entries of 50 fill places 3 to 10, so a score of 1 no longer fits.
  for (int n = 0; n < 8; ++n) Call("highscore_add", {Str("x"), Num(50)});
  Call("highscore_add", {Str("low"), Num(1)});  // below the tenth place now
  EXPECT_EQ(Text("highscore_name", {Num(10)}), "x");
  g_RunnerVars.score = 70;
  // Takes the score from g_RunnerVars and the name DEFAULT; 70 lands in place 3, above the 50s.
  Call("highscore_add_current");
  EXPECT_EQ(Text("highscore_name", {Num(3)}), "DEFAULT");
  EXPECT_EQ(Real("highscore_value", {Num(3)}), 70);
  // Restored so later tests see a score of 0.
  g_RunnerVars.score = 0;
}

TEST_F(HighScores, TheFileHoldsTenPaddedEntriesAndReadsBack) {
  Call("highscore_add", {Str("abcde"), Num(-7 + 14)});
  HighScore_SaveIfChanged();
  EXPECT_FALSE(HighScore_Changed());
  const std::vector<uint8_t> bytes = FileBytes();
  // 8 header bytes, plus 16 for abcde (a length word, five name bytes padded to eight, and a score
  // word), plus 16 for each of the nine <nobody> entries. The size word, 168, equals that total.
  ASSERT_EQ(bytes.size(), 8u + 16u + 9u * 16u);
  const std::vector<uint8_t> head = {'H', 'I', 'S', 'C', 168, 0, 0, 0,                   // magic, size
                                     5,   0,   0,   0,   'a', 'b', 'c', 'd', 'e', 0xF0, 0xF0, 0xF0,  // name
                                     7,   0,   0,   0,                                                // score
                                     8,   0,   0,   0,   '<', 'n', 'o', 'b', 'o', 'd', 'y', '>', 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(head.size())), head);

  // Init sets the table back to <nobody>, so the load below is what brings abcde back, and it does
  // so without marking the table changed.
  HighScore_Init();
  EXPECT_STREQ(HighScore_Name(1), "<nobody>");
  HighScore_Load();
  EXPECT_STREQ(HighScore_Name(1), "abcde");
  EXPECT_EQ(HighScore_Value(1), 7);
  EXPECT_FALSE(HighScore_Changed());

  // A place without a name is two zero words; it reads back nameless.
  HighScoreEntry places[kHighScorePlaces];
  places[0] = {"", 0};
  places[1] = {"z", -5};
  HighScoreEntry back[kHighScorePlaces];
  const std::vector<uint8_t> encoded = HighScore_Encode(places);
  ASSERT_TRUE(HighScore_Decode(encoded.data(), encoded.size(), back));
  // Bytes 8 to 15 are the nameless first place: a zero length word and a zero score.
  EXPECT_EQ(std::vector<uint8_t>(encoded.begin() + 8, encoded.begin() + 16), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(back[1].name, "z");
  EXPECT_EQ(back[1].score, -5);
}

// Clearing does not mark the table changed, so SaveIfChanged never creates the file.
TEST_F(HighScores, ClearingAloneWritesNothing) {
  Call("highscore_clear");
  HighScore_SaveIfChanged();
  EXPECT_FALSE(LoadSave_SaveFileExists("hiscore.dat"));
}

TEST_F(HighScores, ADamagedFileCountsAsAbsent) {
  HighScoreEntry places[kHighScorePlaces];
  places[0] = {"good", 9};
  const std::vector<uint8_t> good = HighScore_Encode(places);
  std::vector<uint8_t> foreign = good, longer = good, hugeName = good, cut = good, underHeader = good;
  foreign[0] = 'X';
  longer[4] += 1;  // claims a byte more than there is
  // The second entry starts after the 8 header bytes and the 12 bytes of good's entry. Setting the
  // low two bytes of its length word to 1 gives 1 + 256 = 257.
  hugeName[8 + 12] = 1;
  hugeName[8 + 13] = 1;  // the second name: 257 bytes
  cut.resize(cut.size() - 4);
  cut[4] = uint8_t(cut.size());  // a whole size word over too few entries
  underHeader[4] = 4;            // a size word smaller than the header itself
  underHeader[5] = 0;
  // Each damaged file must leave the table as it was before the load, with kept alone at place 1.
  // The changed mark must also be clear afterwards, even though highscore_add set it.
  for (const auto* bytes : {&foreign, &longer, &hugeName, &cut, &underHeader}) {
    HighScore_Init();
    Call("highscore_add", {Str("kept"), Num(3)});
    WriteFile(*bytes);
    HighScore_Load();
    EXPECT_STREQ(HighScore_Name(1), "kept");
    EXPECT_STREQ(HighScore_Name(2), "<nobody>");
    EXPECT_FALSE(HighScore_Changed());
  }
  // The same bytes, undamaged, load normally, so the rejections above come from the damage alone.
  WriteFile(good);
  HighScore_Load();
  EXPECT_STREQ(HighScore_Name(1), "good");
}

}  // namespace
