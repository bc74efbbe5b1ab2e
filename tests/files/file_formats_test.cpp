// Ini files through their built-ins, CSV into grids, and the buffer save
// and load groups.
#include "files/file_builtins_fixture.h"

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "files/csv_reader.h"

namespace {

// ---- ini

using IniBuiltins = FileBuiltinsTest;

TEST_F(IniBuiltins, WritesReadsAndClosesInTheFixedLayout) {
  // With no file open, ini_close gives "" and reports nothing. The four calls below each leave a
  // report; the write_string call gives a read message, and only key_delete gives the change
  // message.
  EXPECT_EQ(Text("ini_close"), "");
  EXPECT_EQ(TakeReports(), "");
  Call("ini_read_string", {"s", "k", "d"});
  EXPECT_EQ(Call("ini_read_real", {"s", "k", 4.0}), 4);
  Call("ini_write_string", {"s", "k", "v"});
  Call("ini_key_delete", {"s", "k"});
  EXPECT_EQ(TakeReports(),
            "Trying to read from undefined INI file\nTrying to read from undefined INI file\n"
            "Trying to read from undefined INI file\nTrying to change undefined INI file\n");

  // The key is given twice, and reading returns the later value. "12abc" reads as 12 and "abc" as
  // 0 rather than the default. A missing key gives the default, and a real default asked for as a
  // string comes back as "7". Section names are case-sensitive.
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
  // Closing returns the saved text: CRLF line ends, quoted values, reals with six decimals, the
  // new key first and the loaded duplicates reversed. The same bytes go to the file in the save
  // area.
  EXPECT_EQ(text, "[Main]\r\nspeed=\"2.500000\"\r\nkey=\"second\"\r\nkey=\"first\"\r\n");
  EXPECT_EQ(Slurp(save_ + "game.ini"), text);

  // A file made from a string is never written; a flush writes without closing.
  Call("ini_open_from_string", {"[A]\nx=1\n"});
  // A file opened from a string returns its text on close but is never written to disk.
  Call("ini_write_string", {"A", "y", "2"});
  EXPECT_EQ(Text("ini_close"), "[A]\r\ny=\"2\"\r\nx=\"1\"\r\n");
  Call("ini_open", {"new/flushed.ini"});
  Call("ini_write_string", {"S", "k", "v"});
  // This section and key pair writes the file at once, with its folder made, while it stays open.
  // Deleting its only section then leaves "" on close.
  Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
  EXPECT_EQ(Slurp(save_ + "new/flushed.ini"), "[S]\r\nk=\"v\"\r\n");
  Call("ini_section_delete", {"S"});
  EXPECT_EQ(Text("ini_close"), "");
  EXPECT_EQ(TakeReports(), "");
}

// ---- CSV

TEST(CsvReader, SplitsLinesAndQuotedCells) {
  // The input has a BOM, a CRLF row end, a quoted cell holding a comma and doubled quotes, a
  // quoted cell holding a newline, a lone CR ending a row, and a last row with no line end. The
  // result is four rows.
  const std::string text = "\xEF\xBB\xBFname,score\r\n\"Smith, J\",\"say \"\"hi\"\"\"\n\"two\nlines\",3\rlast";
  const CsvRows rows = Csv_Parse(text.data(), text.size());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "score"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Smith, J", "say \"hi\""}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"two\nlines", "3"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"last"}));
  // A trailing line end adds no empty row, and ",\n" gives two empty cells.
  EXPECT_EQ(Csv_Parse("a,b\n", 4).size(), 1u);
  EXPECT_EQ(Csv_Parse(",\n", 2)[0], (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(Csv_Parse("", 0).empty());
  const std::string cut = "\"open quote, never closed";
  // A quote that is never closed runs to the end of the input, and the cell keeps that text.
  EXPECT_EQ(Csv_Parse(cut.data(), cut.size())[0][0], "open quote, never closed");
}

using CsvBuiltins = FileBuiltinsTest;

TEST_F(CsvBuiltins, LoadsAGridAsWideAsTheFirstLine) {
  // The first line sets the width at 3. The short second row leaves column 2 as a real 0, and the
  // long third row's "7" has no column. Cell takes the column first, then the row.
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

  // A missing file and an empty file both give -1 with no report. Only a non-string argument is
  // reported.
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
  // The cases cover a quote inside a cell, which stays literal. A doubled quote and a CRLF kept
  // inside a quoted cell are also checked. Text after a closing quote is appended ("ab"cd gives
  // abcd), and a BOM before a quoted cell is dropped.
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

// ---- buffer save and load groups

using BufferGroups = FileBuiltinsTest;

TEST_F(BufferGroups, SavesAndLoadsReportThroughTheSaveLoadEvent) {
  const int32_t buffer = Buffer_Create(4, 0, 1);
  std::memcpy(Buffer_Get(buffer)->data, "ABCD", 4);
  // The arguments save offset 1, length 2, so the file holds "BC". With no group, the file goes to
  // the "default" folder.
  const double id = Call("buffer_save_async", {double(buffer), "one.dat", 1.0, 2.0});
  std::memcpy(Buffer_Get(buffer)->data, "WXYZ", 4);  // later changes do not reach the file
  ASSERT_GE(id, 0);
  // Draining the queue delivers one save/load event with subtype 72, carrying the request id,
  // status 1 and error 0.
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  ASSERT_EQ(g_asyncEvents.size(), 1u);
  EXPECT_EQ(g_asyncEvents[0].subtype, 72);
  EXPECT_EQ(g_asyncEvents[0].map, (std::map<std::string, std::string>{
                                    {"id", std::to_string(int(id))}, {"status", "1"}, {"error", "0"}}));
  EXPECT_EQ(Slurp(save_ + "default/one.dat"), "BC");

  // A group: the calls answer -1 and the end the id; the file queued first
  // is written last.
  Call("buffer_async_group_begin", {"slot1"});
  // Inside a group, each call answers -1 and only group_end returns an id. The buffer now holds
  // "WXYZ". Offset 0 gives "W" and offset 1 gives "X", so a file holding "W" shows the first
  // queued write landed last.
  EXPECT_EQ(Call("buffer_save_async", {double(buffer), "same.dat", 0.0, 1.0}), -1);
  EXPECT_EQ(Call("buffer_save_async", {double(buffer), "same.dat", 1.0, 1.0}), -1);
  const double group = Call("buffer_async_group_end");
  EXPECT_GE(group, 0);
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  // The group adds one event to the earlier one, since the list is not cleared.
  ASSERT_EQ(g_asyncEvents.size(), 2u);
  EXPECT_EQ(Slurp(save_ + "slot1/same.dat"), "W");

  // Loads: a missing file in the group folder is read by its bare name; a
  // fixed buffer grows to take the file.
  Put(save_ + "hundred.dat", std::string(100, 'h'));
  const int32_t small = Buffer_Create(10, 0, 1);
  // A size of -1 asks for the whole file, and the 10-byte buffer grows to 100 bytes.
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
  // The failed load leaves the target buffer's bytes unchanged.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(buffer)->data), 4), "WXYZ");

  // A buffer deleted before the drain is noticed, not written to.
  const int32_t gone = Buffer_Create(4, 1, 1);
  Call("buffer_load_async", {double(gone), "hundred.dat", 0.0, -1.0});
  // The buffer is freed before the drain, so the load is reported with status 0.
  Buffer_Free(gone);
  Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
  EXPECT_EQ(g_asyncEvents.back().map["status"], "0");
  EXPECT_EQ(TakeReports(), "");
}

// A group named "" has no folder of its own: its files lie in the save
// area's own folder and are read back from there, wherever the runner was
// started from (never at the root's "/" + name).
TEST_F(BufferGroups, AGroupNamedNothingKeepsItsFilesInTheSaveAreasOwnFolder) {
  const int32_t buffer = Buffer_Create(4, 1, 1);
  std::memcpy(Buffer_Get(buffer)->data, "ABCD", 4);
  // The test is run from the game folder, from the filesystem root, and from the test root. Each
  // pass resets the file and the event list, so every pass expects exactly one event per drain.
  for (const std::string& cwd : {game_, std::string("/"), root_ + "/"}) {
    SCOPED_TRACE(cwd);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    std::remove((save_ + "nameless.dat").c_str());
    g_asyncEvents.clear();
    Call("buffer_async_group_begin", {""});
    Call("buffer_save_async", {double(buffer), "nameless.dat", 0.0, 2.0});
    EXPECT_GE(Call("buffer_async_group_end"), 0);
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    ASSERT_EQ(g_asyncEvents.size(), 1u);
    EXPECT_EQ(g_asyncEvents[0].map["status"], "1");
    EXPECT_EQ(Slurp(save_ + "nameless.dat"), "AB");
    // This 1-byte buffer is grown to take the 2-byte file.
    const int32_t into = Buffer_Create(1, 0, 1);
    Call("buffer_async_group_begin", {""});
    Call("buffer_load_async", {double(into), "nameless.dat", 0.0, -1.0});
    EXPECT_GE(Call("buffer_async_group_end"), 0);
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    ASSERT_EQ(g_asyncEvents.size(), 2u);
    EXPECT_EQ(g_asyncEvents[1].map["status"], "1");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(into)->data), 2), "AB");
    Buffer_Free(into);
  }
  EXPECT_FALSE(std::filesystem::exists("/nameless.dat"));
  EXPECT_EQ(TakeReports(), "");
}

TEST_F(BufferGroups, MisuseIsFatalAndOptionsAnswerAsListed) {
  // The reports arrive in order. The first comes from the bad name, which opens no group, so the
  // next end has nothing to match. Beginning "h" while "g" is open is then refused, and ending "g"
  // finds it empty.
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
  // A save and a load in one group are refused as soon as the load is queued.
  EXPECT_EQ(TakeReports(), "FATAL mixing async save and loads in the same group\n");
  Call("buffer_async_group_end");

  // Loads from the program folder and the save area do not mix, unless the
  // program folder's file comes first.
  Put(save_ + "saved.dat", "s");
  Put(game_ + "shipped.dat", "g");
  Call("buffer_async_group_begin", {"mixed"});
  Call("buffer_load_async", {double(buffer), "shipped.dat", 0.0, -1.0});
  Call("buffer_load_async", {double(buffer), "saved.dat", 0.0, -1.0});
  // A bundle load followed by a save-area load fails the group with -1. The reverse order is
  // accepted with no report.
  EXPECT_EQ(Call("buffer_async_group_end"), -1);
  EXPECT_EQ(TakeReports(), "FATAL Do not mix buffer loads from bundle and savedata in one group.\n");
  Call("buffer_async_group_begin", {"mixed"});
  Call("buffer_load_async", {double(buffer), "saved.dat", 0.0, -1.0});
  Call("buffer_load_async", {double(buffer), "shipped.dat", 0.0, -1.0});
  EXPECT_GE(Call("buffer_async_group_end"), 0);
  EXPECT_EQ(TakeReports(), "");

  // "showdialog" answers 1, "savepadindex" answers 0, and an unknown option answers 0 with a
  // console message.
  EXPECT_EQ(Call("buffer_async_group_option", {"showdialog", 1.0}), 1);
  EXPECT_EQ(Call("buffer_async_group_option", {"savepadindex", 2.0}), 0);
  EXPECT_EQ(Call("buffer_async_group_option", {"whatever", 2.0}), 0);
  EXPECT_NE(TakeConsole().find("unknown option whatever passed to F_BUFFER_Async_Group_Option"), std::string::npos);
}
}  // namespace
