// Ini files through their built-ins, CSV into grids, ZIP archives, and the
// asynchronous queue with the buffer save and load groups.
#include "files/file_builtins_fixture.h"

#include <chrono>
#include <filesystem>
#include <map>

#include "files/csv_reader.h"
#include "files/zip_maker.h"
#include "files/zip_reader.h"

namespace {

// ---- ini

using IniBuiltins = FileBuiltinsTest;

TEST_F(IniBuiltins, WritesReadsAndClosesInTheFixedLayout) {
  EXPECT_EQ(Text("ini_close"), "");
  EXPECT_EQ(TakeReports(), "");
  Call("ini_read_string", {"s", "k", "d"});
  EXPECT_EQ(Call("ini_read_real", {"s", "k", 4.0}), 4);
  Call("ini_write_string", {"s", "k", "v"});
  Call("ini_key_delete", {"s", "k"});
  EXPECT_EQ(TakeReports(),
            "Trying to read from undefined INI file\nTrying to read from undefined INI file\n"
            "Trying to read from undefined INI file\nTrying to change undefined INI file\n");

  Put(save_ + "game.ini", "[Main]\nkey=first\nkey=second ; comment\nlevel=12abc\nword=abc\n");
  Call("ini_open", {"game.ini"});
  EXPECT_EQ(Text("ini_read_string", {"Main", "key", "none"}), "second");
  EXPECT_EQ(Call("ini_read_real", {"Main", "level", 0.0}), 12);
  EXPECT_EQ(Call("ini_read_real", {"Main", "word", 3.0}), 0);
  EXPECT_EQ(Call("ini_read_real", {"Main", "missing", 3.0}), 3);
  EXPECT_EQ(Text("ini_read_string", {"main", "key", 7.0}), "7");
  EXPECT_EQ(Call("ini_section_exists", {"Main"}), 1);
  EXPECT_EQ(Call("ini_key_exists", {"Main", "nope"}), 0);
  Call("ini_write_real", {"Main", "speed", 2.5});
  Call("ini_key_delete", {"Main", "word"});
  Call("ini_key_delete", {"Main", "level"});
  const std::string text = Text("ini_close");
  EXPECT_EQ(text, "[Main]\r\nspeed=\"2.500000\"\r\nkey=\"second\"\r\nkey=\"first\"\r\n");
  EXPECT_EQ(Slurp(save_ + "game.ini"), text);

  // A file made from a string is never written; a flush writes without closing.
  Call("ini_open_from_string", {"[A]\nx=1\n"});
  Call("ini_write_string", {"A", "y", "2"});
  EXPECT_EQ(Text("ini_close"), "[A]\r\ny=\"2\"\r\nx=\"1\"\r\n");
  Call("ini_open", {"new/flushed.ini"});
  Call("ini_write_string", {"S", "k", "v"});
  Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
  EXPECT_EQ(Slurp(save_ + "new/flushed.ini"), "[S]\r\nk=\"v\"\r\n");
  Call("ini_section_delete", {"S"});
  EXPECT_EQ(Text("ini_close"), "");
  EXPECT_EQ(TakeReports(), "");
}

// ---- CSV

TEST(CsvReader, SplitsLinesAndQuotedCells) {
  const std::string text = "\xEF\xBB\xBFname,score\r\n\"Smith, J\",\"say \"\"hi\"\"\"\n\"two\nlines\",3\rlast";
  const CsvRows rows = Csv_Parse(text.data(), text.size());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "score"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Smith, J", "say \"hi\""}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"two\nlines", "3"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"last"}));
  EXPECT_EQ(Csv_Parse("a,b\n", 4).size(), 1u);
  EXPECT_EQ(Csv_Parse(",\n", 2)[0], (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(Csv_Parse("", 0).empty());
  const std::string cut = "\"open quote, never closed";
  EXPECT_EQ(Csv_Parse(cut.data(), cut.size())[0][0], "open quote, never closed");
}

using CsvBuiltins = FileBuiltinsTest;

TEST_F(CsvBuiltins, LoadsAGridAsWideAsTheFirstLine) {
  Put(game_ + "table.csv", "a,b,c\n1,2\n4,5,6,7\n");
  const double id = Call("load_csv", {"table.csv"});
  ASSERT_GE(id, 0);
  const CDS_Grid* g = g_DsGrids.Get(int32_t(id));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 3);
  EXPECT_EQ(g->Height(), 3);
  EXPECT_STREQ(RValue_GetString(g->Cell(2, 0)), "c");
  EXPECT_STREQ(RValue_GetString(g->Cell(1, 1)), "2");
  EXPECT_EQ(RValue_Kind(g->Cell(2, 1)), VALUE_REAL);  // a short line leaves its cells 0
  EXPECT_STREQ(RValue_GetString(g->Cell(2, 2)), "6");

  EXPECT_EQ(Call("load_csv", {"missing.csv"}), -1);
  Put(save_ + "empty.csv", "");
  EXPECT_EQ(Call("load_csv", {"empty.csv"}), -1);
  EXPECT_EQ(TakeReports(), "");
  EXPECT_EQ(Call("load_csv", {5.0}), -1);
  EXPECT_EQ(TakeReports(), "load_csv - parameter should be a filename\n");
}

// A quote opens a quoted cell only as the cell's first byte; quoted cells
// keep their line ends; the file's last line counts without a line end.
TEST_F(CsvBuiltins, QuotesOpenOnlyAtACellsStart) {
  struct Case {
    const char* text;
    std::vector<std::vector<std::string>> cells;  // the grid, row by row
  };
  const Case cases[] = {
      {"a\"b,c\nd,e\n", {{"a\"b", "c"}, {"d", "e"}}},
      {"x,5\" tall,y\nlast,row,z", {{"x", "5\" tall", "y"}, {"last", "row", "z"}}},
      {"\"q\"\"x\",\"two\r\nlines\"\n1,2", {{"q\"x", "two\r\nlines"}, {"1", "2"}}},
      {"\"ab\"cd,e\nf,g\n", {{"abcd", "e"}, {"f", "g"}}},
      {"\xEF\xBB\xBF\"h\",i\r\nj,k\r\n", {{"h", "i"}, {"j", "k"}}},
  };
  for (const Case& c : cases) {
    Put(game_ + "quotes.csv", c.text);
    const double id = Call("load_csv", {"quotes.csv"});
    const CDS_Grid* g = g_DsGrids.Get(int32_t(id));
    ASSERT_NE(g, nullptr) << c.text;
    ASSERT_EQ(g->Height(), int32_t(c.cells.size())) << c.text;
    ASSERT_EQ(g->Width(), int32_t(c.cells[0].size())) << c.text;
    for (int32_t y = 0; y < g->Height(); ++y)
      for (int32_t x = 0; x < g->Width(); ++x)
        EXPECT_STREQ(RValue_GetString(g->Cell(x, y)), c.cells[size_t(y)][size_t(x)].c_str()) << c.text;
  }
  EXPECT_EQ(TakeReports(), "");
}

// ---- ZIP

TEST(ZipReader, ReadsStoredAndDeflatedEntriesAndRefusesDamage) {
  const std::string big(5000, 'z');
  const std::string bytes = ZipMaker{{{"a.txt", "plain", false}, {"dir/b.txt", big, true}}}.Build();
  ZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error)) << error;
  ASSERT_EQ(zip.Entries().size(), 2u);
  std::vector<uint8_t> out;
  ASSERT_TRUE(zip.Read(zip.Entries()[1], &out, &error)) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), big);

  // A flipped byte in the deflated data, a false size and a cut archive.
  std::string damaged = bytes;
  damaged[40 + 30 + 9 + 3] ^= 0x55;
  ASSERT_TRUE(zip.Open(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), &error));
  EXPECT_FALSE(zip.Read(zip.Entries()[1], &out, &error) && std::string(out.begin(), out.end()) == big);
  ZipEntry liar = zip.Entries()[1];
  liar.size = 10;
  ZipArchive whole;
  whole.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error);
  EXPECT_FALSE(whole.Read(liar, &out, &error));
  liar.size = 0xFFFFFFF0u;
  EXPECT_FALSE(whole.Read(liar, &out, &error));
  EXPECT_FALSE(zip.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() - 30, &error));
  EXPECT_FALSE(zip.Open(nullptr, 0, &error));

  EXPECT_TRUE(Zip_SafeEntryName("a/b..c/d.txt"));
  for (const char* bad : {"../x", "a/../../x", "/etc/x", "\\x", "C:x", "a\\..\\x", ""}) EXPECT_FALSE(Zip_SafeEntryName(bad)) << bad;
}

using ZipBuiltins = FileBuiltinsTest;

TEST_F(ZipBuiltins, UnzipsIntoTheSaveAreaAndCountsEveryEntry) {
  const std::string bytes = ZipMaker{{{"level.txt", "one", false},
                                      {"maps/", "", false},
                                      {"maps/m1.dat", std::string(3000, 'm'), true},
                                      {"../escape.txt", "no", false}}}
                                .Build();
  Put(game_ + "pack.zip", bytes);
  EXPECT_EQ(Call("zip_unzip", {"pack.zip", "unpacked"}), 4);
  EXPECT_EQ(Slurp(save_ + "unpacked/level.txt"), "one");
  EXPECT_EQ(Slurp(save_ + "unpacked/maps/m1.dat"), std::string(3000, 'm'));
  EXPECT_EQ(Slurp(save_ + "escape.txt"), "<missing>");
  EXPECT_NE(TakeConsole().find("'../escape.txt' would lie outside the folder"), std::string::npos);

  Put(save_ + "junk.zip", "PK not really");
  EXPECT_EQ(Call("zip_unzip", {"junk.zip", "x"}), 0);
  EXPECT_NE(TakeConsole().find("Unable to open"), std::string::npos);
  EXPECT_EQ(Call("zip_unzip", {"absent.zip", "x"}), 0);
}

TEST_F(ZipBuiltins, HostileArchivesWriteNothingOutsideTheFolderAndStopAtTheirBounds) {
  // A link planted in the save area, names that climb out, and entries whose
  // sizes lie either way.
  std::filesystem::create_directories(save_ + "unpacked");
  std::filesystem::create_directories(game_ + "outside");
  std::filesystem::create_symlink(game_ + "outside", save_ + "unpacked/out");
  ZipMaker maker{{{"out/evil.txt", "no", false},
                  {"/abs.txt", "no", false},
                  {"a\\..\\..\\up.txt", "no", false},
                  {"small.txt", std::string(5000, 's'), true, 10},
                  {"fine.txt", "yes", true}}};
  for (int i = 0; i < 500; ++i) maker.items.push_back({"lie" + std::to_string(i), "x", true, ZipArchive::kMaxEntrySize});
  Put(save_ + "hostile.zip", maker.Build());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Call("zip_unzip", {"hostile.zip", "unpacked"}), 505);
  Zip_FinishUnzips(false);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << "lying sizes make no room";
  EXPECT_EQ(Slurp(save_ + "unpacked/fine.txt"), "yes");
  EXPECT_EQ(Slurp(game_ + "outside/evil.txt"), "<missing>");
  EXPECT_EQ(Slurp(save_ + "unpacked/small.txt"), "<missing>");
  EXPECT_EQ(Slurp(save_ + "unpacked/lie0"), "<missing>");
  EXPECT_EQ(Slurp(save_ + "up.txt"), "<missing>");
  const std::string console = TakeConsole();
  for (const char* message : {"'/abs.txt' would lie outside the folder", "up.txt' would lie outside the folder",
                              "small.txt: an entry that inflates past its declared size",
                              "lie499: damaged compressed data", "UNZIP: Failed to write compressed file entry"})
    EXPECT_NE(console.find(message), std::string::npos) << message;

  // A bomb: every entry inflates as declared, but together they pass the
  // budget, and the entries past it are not written.
  const std::string zeros(100000, '\0');
  Put(save_ + "bomb.zip", ZipMaker{{{"b1", zeros, true}, {"b2", zeros, true}, {"b3", zeros, true}}}.Build());
  EXPECT_EQ(Zip_UnzipToFolder((save_ + "bomb.zip").c_str(), (save_ + "bomb").c_str(), nullptr, 250000), 3);
  EXPECT_EQ(Slurp(save_ + "bomb/b2").size(), zeros.size());
  EXPECT_EQ(Slurp(save_ + "bomb/b3"), "<missing>");
  EXPECT_NE(TakeConsole().find("b3: the archive unpacks to more than the unzip budget"), std::string::npos);
}

TEST_F(ZipBuiltins, UnpackingFinishesInTheBackgroundWhenTheStepDoesNotWait) {
  ZipMaker maker;
  for (int i = 0; i < 20; ++i) maker.items.push_back({"f" + std::to_string(i), std::string(20000, char('a' + i)), true});
  Put(save_ + "many.zip", maker.Build());
  EXPECT_EQ(Zip_StartUnzip((save_ + "many.zip").c_str(), (save_ + "many").c_str(), 0), 20);
  Zip_FinishUnzips(false);
  EXPECT_EQ(Zip_UnzipsRunning(), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Slurp(save_ + "many/f" + std::to_string(i)), std::string(20000, char('a' + i)));
  EXPECT_EQ(Zip_StartUnzip((save_ + "absent.zip").c_str(), (save_ + "x").c_str(), 0), 0);
  EXPECT_EQ(Zip_UnzipsRunning(), 0);
}

// ---- the asynchronous queue

int32_t NewMap(const char* key, double value) {
  const DsMapEntry e{key, value, nullptr};
  return DsMap_Create(1, &e);
}

using AsyncQueue = FileBuiltinsTest;

TEST_F(AsyncQueue, PostedEventsArriveInOrderAndTheirMapsAndBuffersGo) {
  const int32_t first = g_AsyncRequestNextId;
  const int32_t a = NewMap("n", 1), b = NewMap("n", 2), c = NewMap("n", 3);
  const int32_t buffer = Buffer_Create(8, 1, 1);
  Async_PostMapEvent(a, 75);
  Async_PostMapEventWithBuffer(b, buffer, 73);
  Async_PostMapEvent(c, 20);  // no event below 60, but the map still goes
  EXPECT_EQ(g_AsyncRequestNextId, first + 3);
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  ASSERT_EQ(g_asyncEvents.size(), 2u);
  EXPECT_EQ(g_asyncEvents[0].subtype, 75);
  EXPECT_EQ(g_asyncEvents[0].map["n"], "1");
  EXPECT_EQ(g_asyncEvents[1].subtype, 73);
  EXPECT_EQ(g_asyncLoad, -1);
  for (int32_t m : {a, b, c}) EXPECT_EQ(g_DsMaps.Get(m), nullptr);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(g_AsyncRequestList, nullptr);
}

TEST_F(AsyncQueue, ResponseHeadersKeepTheirFirstValue) {
  HTTP_REQ_CONTEXT e(nullptr, 0, nullptr, nullptr, nullptr, false);
  Async_Unlink(&e);
  EXPECT_EQ(e.data, nullptr);
  e.ParseResponseHeaders("HTTP/1.1 200 OK\r\nA: 1\r\nnocolon\r\nB: x: y\r\nA: 2\nC:  two spaces\r\n\r\n");
  EXPECT_EQ(MapTexts(e.responseHeaders), (std::map<std::string, std::string>{{"A", "1"}, {"B", "x: y"}, {"C", " two spaces"}}));
}

// ---- buffer save and load groups

using BufferGroups = FileBuiltinsTest;

TEST_F(BufferGroups, SavesAndLoadsReportThroughTheSaveLoadEvent) {
  const int32_t buffer = Buffer_Create(4, 0, 1);
  std::memcpy(Buffer_Get(buffer)->data, "ABCD", 4);
  const double id = Call("buffer_save_async", {double(buffer), "one.dat", 1.0, 2.0});
  std::memcpy(Buffer_Get(buffer)->data, "WXYZ", 4);  // later changes do not reach the file
  ASSERT_GE(id, 0);
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  ASSERT_EQ(g_asyncEvents.size(), 1u);
  EXPECT_EQ(g_asyncEvents[0].subtype, 72);
  EXPECT_EQ(g_asyncEvents[0].map, (std::map<std::string, std::string>{
                                    {"id", std::to_string(int(id))}, {"status", "1"}, {"error", "0"}}));
  EXPECT_EQ(Slurp(save_ + "default/one.dat"), "BC");

  // A group: the calls answer -1 and the end the id; the file queued first
  // is written last.
  Call("buffer_async_group_begin", {"slot1"});
  EXPECT_EQ(Call("buffer_save_async", {double(buffer), "same.dat", 0.0, 1.0}), -1);
  EXPECT_EQ(Call("buffer_save_async", {double(buffer), "same.dat", 1.0, 1.0}), -1);
  const double group = Call("buffer_async_group_end");
  EXPECT_GE(group, 0);
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  ASSERT_EQ(g_asyncEvents.size(), 2u);
  EXPECT_EQ(Slurp(save_ + "slot1/same.dat"), "W");

  // Loads: a missing file in the group folder is read by its bare name; a
  // fixed buffer grows to take the file.
  Put(save_ + "hundred.dat", std::string(100, 'h'));
  const int32_t small = Buffer_Create(10, 0, 1);
  const double loaded = Call("buffer_load_async", {double(small), "hundred.dat", 0.0, -1.0});
  const double missing = Call("buffer_load_async", {double(buffer), "nowhere.dat", 0.0, -1.0});
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  ASSERT_EQ(g_asyncEvents.size(), 4u);
  // Requests go to the head of the queue: the newer one is delivered first.
  EXPECT_EQ(g_asyncEvents[2].map["id"], std::to_string(int(missing)));
  EXPECT_EQ(g_asyncEvents[2].map["status"], "0");
  EXPECT_EQ(g_asyncEvents[3].map["id"], std::to_string(int(loaded)));
  EXPECT_EQ(g_asyncEvents[3].map["status"], "1");
  EXPECT_EQ(Buffer_Get(small)->size, 100);
  EXPECT_EQ(Buffer_Get(small)->data[99], 'h');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(buffer)->data), 4), "WXYZ");

  // A buffer deleted before the drain is noticed, not written to.
  const int32_t gone = Buffer_Create(4, 1, 1);
  Call("buffer_load_async", {double(gone), "hundred.dat", 0.0, -1.0});
  Buffer_Free(gone);
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  EXPECT_EQ(g_asyncEvents.back().map["status"], "0");
  EXPECT_EQ(TakeReports(), "");
}

TEST_F(BufferGroups, MisuseIsFatalAndOptionsAnswerAsListed) {
  Call("buffer_async_group_begin", {"has space"});
  Call("buffer_async_group_end");
  Call("buffer_async_group_begin", {"g"});
  Call("buffer_async_group_begin", {"h"});
  Call("buffer_async_group_end");
  EXPECT_EQ(TakeReports(),
            "FATAL Group name should not contain whitespace or slash characters.\n"
            "FATAL no matching buffer_group_begin\nFATAL only one buffer group at a time\n"
            "FATAL no content in group to save\n");
  const int32_t buffer = Buffer_Create(4, 1, 1);
  Call("buffer_async_group_begin", {"mix"});
  Call("buffer_save_async", {double(buffer), "a", 0.0, 1.0});
  Call("buffer_load_async", {double(buffer), "b", 0.0, 1.0});
  EXPECT_EQ(TakeReports(), "FATAL mixing async save and loads in the same group\n");
  Call("buffer_async_group_end");

  // Loads from the program folder and the save area do not mix, unless the
  // program folder's file comes first.
  Put(save_ + "saved.dat", "s");
  Put(game_ + "shipped.dat", "g");
  Call("buffer_async_group_begin", {"mixed"});
  Call("buffer_load_async", {double(buffer), "shipped.dat", 0.0, -1.0});
  Call("buffer_load_async", {double(buffer), "saved.dat", 0.0, -1.0});
  EXPECT_EQ(Call("buffer_async_group_end"), -1);
  EXPECT_EQ(TakeReports(), "FATAL Do not mix buffer loads from bundle and savedata in one group.\n");
  Call("buffer_async_group_begin", {"mixed"});
  Call("buffer_load_async", {double(buffer), "saved.dat", 0.0, -1.0});
  Call("buffer_load_async", {double(buffer), "shipped.dat", 0.0, -1.0});
  EXPECT_GE(Call("buffer_async_group_end"), 0);
  EXPECT_EQ(TakeReports(), "");

  EXPECT_EQ(Call("buffer_async_group_option", {"showdialog", 1.0}), 1);
  EXPECT_EQ(Call("buffer_async_group_option", {"savepadindex", 2.0}), 0);
  EXPECT_EQ(Call("buffer_async_group_option", {"whatever", 2.0}), 0);
  EXPECT_NE(TakeConsole().find("unknown option whatever passed to F_BUFFER_Async_Group_Option"), std::string::npos);
}

}  // namespace
