// Text, binary and legacy files, the file system, file names and the
// refusals of names that would leave the save area.
#include "files/file_builtins_fixture.h"

#include "files/file_system.h"
#include "files/loadsave.h"
#include "support/swapped_name.h"
#include "support/mapped_paths.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Files = FileBuiltinsTest;

// The two-line text "a\r\nb" shows where each read stops: file_text_read_string stops before the
// line end, file_text_eoln is then 1, file_text_readln returns the rest of the line including
// "\r\n", and after "b" file_text_eof is 1 and a further readln gives "".
TEST_F(Files, TextFilesReadLinesAndLineEndsAsWritten) {
  Put(save_ + "lines.txt", "a\r\nb");
  const double id = Call("file_text_open_read", {"lines.txt"});
  ASSERT_GE(id, 1);
  EXPECT_EQ(Text("file_text_read_string", {id}), "a");
  EXPECT_EQ(Call("file_text_eoln", {id}), 1);
  EXPECT_EQ(Text("file_text_readln", {id}), "\r\n");
  EXPECT_EQ(Text("file_text_read_string", {id}), "b");
  EXPECT_EQ(Call("file_text_eof", {id}), 1);
  EXPECT_EQ(Text("file_text_readln", {id}), "");
  Call("file_text_close", {id});
  // The id is free again, and closed ids refuse reads.
  EXPECT_EQ(Call("file_text_eof", {id}), -12345);
  // The read on the closed id leaves exactly one report, taken here so later checks start from an
  // empty report log.
  EXPECT_EQ(TakeReports(), "File is not opened for reading.\n");

  const double w = Call("file_text_open_write", {"out/notes.txt"});
  ASSERT_GE(w, 1);
  // Each bare "\n" in the written text comes out as "\r\n", and file_text_write_real writes 0.5
  // followed by one space; the expected file at the close shows both.
  Call("file_text_write_string", {w, "one\ntwo\r\n"});
  Call("file_text_write_real", {w, 0.5});
  Call("file_text_writeln", {w});
  // Slurp gives "<missing>" for a file that does not exist, so the file is not even created until
  // file_text_close.
  EXPECT_EQ(Slurp(save_ + "out/notes.txt"), "<missing>");  // nothing before the close
  Call("file_text_close", {w});
  EXPECT_EQ(Slurp(save_ + "out/notes.txt"), "one\r\ntwo\r\n0.5 \r\n");

  // Append mode keeps the earlier content and adds "three" after its last "\r\n" with no line end
  // of its own.
  const double a = Call("file_text_open_append", {"out/notes.txt"});
  Call("file_text_write_string", {a, "three"});
  Call("file_text_close", {a});
  EXPECT_EQ(Slurp(save_ + "out/notes.txt"), "one\r\ntwo\r\n0.5 \r\nthree");
  EXPECT_EQ(TakeReports(), "");
}

// The same name exists under both roots; the save area's copy is the one opened, since the numbers
// read come from it and not from "game".
TEST_F(Files, TextReadsPreferTheSaveAreaSkipTheMarkAndReadNumbers) {
  Put(game_ + "both.txt", "game");
  Put(save_ + "both.txt", "\xEF\xBB\xBF  12.5e1xyz -3");
  const double id = Call("file_text_open_read", {"both.txt"});
  // The number reader skips the leading mark and the spaces, reads "12.5e1" as 12.5 × 10 = 125,
  // and stops at the "x".
  EXPECT_EQ(Call("file_text_read_real", {id}), 125);
  // file_text_read_string then returns the rest of the line, so the "-3" comes back as text, not
  // as a number.
  EXPECT_EQ(Text("file_text_read_string", {id}), "xyz -3");
  Call("file_text_close", {id});

  // A name found in neither root gives -1 and an error line on the console.
  EXPECT_EQ(Call("file_text_open_read", {"nowhere.txt"}), -1);
  EXPECT_NE(TakeConsole().find("ERROR!!! :: Failed to open file: nowhere.txt"), std::string::npos);

  // Reading from a string needs no file: 7 and 8 are read across the space, readln passes the
  // "\n", and "nine" is then the next string.
  const double s = Call("file_text_open_from_string", {"7 8\nnine"});
  EXPECT_EQ(Call("file_text_read_real", {s}), 7);
  EXPECT_EQ(Call("file_text_read_real", {s}), 8);
  Call("file_text_readln", {s});
  EXPECT_EQ(Text("file_text_read_string", {s}), "nine");
  Call("file_text_close", {s});
  // A number where the text belongs is rejected with -1 and a console error, not turned into text.
  EXPECT_EQ(Call("file_text_open_from_string", {5.0}), -1);
  EXPECT_NE(TakeConsole().find("ERROR!!! :: wrong type for filename"), std::string::npos);
}

// Each kind allows 31 open files with ids 1 to 31 in order of opening; the 32nd open gives -1 and
// one report.
TEST_F(Files, ThirtyOneFilesOfEachKindAtOnce) {
  for (const char* open : {"file_text_open_from_string", "file_bin_open"}) {
    SCOPED_TRACE(open);
    std::vector<double> ids;
    for (int i = 0; i < 31; ++i) {
      // file_bin_open gets a distinct name with mode 1 so each call makes a new file, while the
      // string opener needs no file at all.
      ids.push_back(std::string(open) == "file_bin_open" ? Call(open, {"f" + std::to_string(i), 1.0})
                                                         : Call(open, {"text"}));
      EXPECT_EQ(ids.back(), i + 1);
    }
    EXPECT_EQ(std::string(open) == "file_bin_open" ? Call(open, {"extra", 1.0}) : Call(open, {"text"}), -1);
    EXPECT_EQ(TakeReports(), "Cannot open another file (maximum exceeded).\n");
    // Closing every id frees all 31, so the binary pass can again expect ids 1 to 31.
    for (double id : ids) Call(std::string(open) == "file_bin_open" ? "file_bin_close" : "file_text_close", {id});
  }
}

TEST_F(Files, BinaryFilesWriteSeekAndReadBytes) {
  const double id = Call("file_bin_open", {"data/bytes.bin", 1.0});
  ASSERT_EQ(id, 1);
  // file_bin_write_byte keeps only the low eight bits: 300 - 256 = 44, the 0x2C in the expected
  // bytes.
  for (double b : {1.0, 2.0, 300.0}) Call("file_bin_write_byte", {id, b});
  EXPECT_EQ(Call("file_bin_size", {id}), 3);
  // A file opened with mode 1 is write-only: the read returns 0 and reports an error.
  EXPECT_EQ(Call("file_bin_read_byte", {id}), 0);  // write-only
  EXPECT_EQ(TakeReports(), "Error reading byte.\n");
  // Seeking to 5 in a 3-byte file and writing there fills bytes 3 and 4 with zeros, so the file
  // has six bytes ending in 9.
  Call("file_bin_seek", {id, 5.0});
  Call("file_bin_write_byte", {id, 9.0});
  Call("file_bin_close", {id});
  EXPECT_EQ(Slurp(save_ + "data/bytes.bin"), std::string("\x01\x02\x2C\0\0\x09", 6));

  const double r = Call("file_bin_open", {"data/bytes.bin", 0.0});
  EXPECT_EQ(Call("file_bin_read_byte", {r}), 1);
  EXPECT_EQ(Call("file_bin_position", {r}), 1);
  // In mode 0 a write changes nothing; the size check below still finds six bytes.
  Call("file_bin_write_byte", {r, 77.0});  // read-only: nothing
  Call("file_bin_seek", {r, 6.0});
  // Position 6 is the end of the six-byte file, so the read fails with 0 and a report.
  EXPECT_EQ(Call("file_bin_read_byte", {r}), 0);
  EXPECT_EQ(TakeReports(), "Error reading byte.\n");
  Call("file_bin_close", {r});
  EXPECT_EQ(Slurp(save_ + "data/bytes.bin").size(), 6u);

  // Read and write: the old content stays until rewritten.
  const double rw = Call("file_bin_open", {"data/bytes.bin", 2.0});
  // Mode 2 overwrites byte 0 in place, and file_bin_rewrite then empties the file, so the close
  // leaves only the 66 written after it, the single "B".
  Call("file_bin_write_byte", {rw, 65.0});
  Call("file_bin_rewrite", {rw});
  Call("file_bin_write_byte", {rw, 66.0});
  Call("file_bin_close", {rw});
  EXPECT_EQ(Slurp(save_ + "data/bytes.bin"), "B");
  // A second close of an id already closed is refused with one report.
  Call("file_bin_close", {rw});
  EXPECT_EQ(TakeReports(), "Trying to close unopened file.\n");
  EXPECT_EQ(Call("file_bin_open", {"missing.bin", 0.0}), -1);
  EXPECT_NE(TakeConsole().find("Error opening binary file missing.bin"), std::string::npos);
}

TEST_F(Files, TheLegacyFileKeepsLineEndsAndStaysInTheSaveArea) {
  // file_write_string turns "\n" into "\r\n", and file_write_real pads 1.5 to "    1.5000"; the
  // file lands in the save area, never in the game root.
  Call("file_open_write", {"legacy.txt"});
  Call("file_write_string", {"a\nb"});
  Call("file_write_real", {1.5});
  Call("file_writeln");
  Call("file_close");
  EXPECT_EQ(Slurp(save_ + "legacy.txt"), "a\r\nb    1.5000\r\n");
  EXPECT_EQ(Slurp(game_ + "legacy.txt"), "<missing>");

  Call("file_open_read", {"legacy.txt"});
  EXPECT_EQ(Text("file_read_string"), "a");
  EXPECT_EQ(Call("file_eof"), 0);
  // The legacy readln returns the rest of the line with a plain "\n" where the file holds "\r\n".
  EXPECT_EQ(Text("file_readln"), "b    1.5000\n");
  EXPECT_EQ(Text("file_read_string"), "");
  EXPECT_EQ(Call("file_eof"), 1);
  Call("file_close");
  // After file_close, the read and the write each leave one report, in that order.
  Call("file_read_string");
  Call("file_write_string", {"x"});
  EXPECT_EQ(TakeReports(), "File not opened for reading.\nFile not opened for writing.\n");
}

// The legacy file, file_copy and the image and model writers put a whole
// new file in place or leave the old one: a crash before the close keeps it.
TEST_F(Files, WritesReplaceTheOldFileOnlyWhenComplete) {
  // The old content stays readable until file_close replaces it; append mode then keeps "new" and
  // adds the line end.
  Put(save_ + "legacy.txt", "old");
  Call("file_open_write", {"legacy.txt"});
  Call("file_write_string", {"new"});
  EXPECT_EQ(Slurp(save_ + "legacy.txt"), "old") << "nothing written before the close";
  Call("file_close");
  EXPECT_EQ(Slurp(save_ + "legacy.txt"), "new");
  Call("file_open_append", {"legacy.txt"});
  Call("file_writeln");
  Call("file_close");
  EXPECT_EQ(Slurp(save_ + "legacy.txt"), "new\r\n");

  ASSERT_EQ(mkdir((root_ + "/elsewhere").c_str(), 0755), 0);
  Put(root_ + "/elsewhere/keep.txt", "keep");
  // peek.txt is a link from the save area to a file outside it, so the legacy write opens nothing
  // and file_copy refuses it as a destination.
  ASSERT_EQ(symlink((root_ + "/elsewhere/keep.txt").c_str(), (save_ + "peek.txt").c_str()), 0);
  Call("file_open_write", {"peek.txt"});
  Call("file_write_string", {"x"});
  Call("file_close");
  EXPECT_EQ(TakeReports(), "File not opened for writing.\n") << "no file to write into";
  EXPECT_EQ(Call("file_copy", {"legacy.txt", "peek.txt"}), -1);
  EXPECT_NE(TakeConsole().find("Unable to open destination file peek.txt"), std::string::npos);
  EXPECT_EQ(Slurp(root_ + "/elsewhere/keep.txt"), "keep");
  EXPECT_EQ(Call("file_copy", {"legacy.txt", "copy.txt"}), 0);
  EXPECT_EQ(Slurp(save_ + "copy.txt"), "new\r\n");
  // After the writes and the copy, no ".part" file is left in the save area.
  for (const auto& entry : std::filesystem::directory_iterator(save_))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << "no file left beside";
}

TEST_F(Files, FilesAreFoundInBothRootsButChangedOnlyInTheSaveArea) {
  Put(game_ + "shipped.txt", "from the game");
  Put(save_ + "mine.txt", "mine");
  EXPECT_EQ(Call("file_exists", {"shipped.txt"}), 1);
  EXPECT_EQ(Call("file_exists", {"mine.txt"}), 1);
  EXPECT_EQ(Call("file_exists", {"none.txt"}), 0);

  // file_delete leaves a file found only in the game root untouched.
  EXPECT_EQ(Call("file_delete", {"shipped.txt"}), -12345);  // not the save area's: untouched
  EXPECT_EQ(Slurp(game_ + "shipped.txt"), "from the game");

  // file_copy reads from the game root and writes into the save area, making the "copies" folder
  // as needed.
  EXPECT_EQ(Call("file_copy", {"shipped.txt", "copies/shipped.txt"}), 0);
  EXPECT_EQ(Slurp(save_ + "copies/shipped.txt"), "from the game");
  EXPECT_EQ(Call("file_copy", {"none.txt", "x.txt"}), -1);
  EXPECT_NE(TakeConsole().find("Unable to open source file none.txt"), std::string::npos);

  // A rename within the save area returns 1; the same call on a file found only in the game root
  // does not.
  EXPECT_EQ(Call("file_rename", {"mine.txt", "renamed.txt"}), 1);
  EXPECT_EQ(Slurp(save_ + "renamed.txt"), "mine");
  EXPECT_EQ(Call("file_rename", {"shipped.txt", "y.txt"}), -12345);
  EXPECT_EQ(Call("file_delete", {"renamed.txt"}), 1);
  EXPECT_EQ(Call("file_exists", {"renamed.txt"}), 0);

  // directory_create makes the whole chain a/b/c and still returns 1 when it already exists.
  EXPECT_EQ(Call("directory_create", {"a/b/c"}), 1);
  EXPECT_EQ(Call("directory_create", {"a/b/c"}), 1);
  EXPECT_EQ(Call("directory_exists", {"a/b"}), 1);
  Put(save_ + "a/b/c/deep.txt", "x");
  // directory_destroy removes "a" even though it holds folders and a file.
  Call("directory_destroy", {"a"});
  EXPECT_EQ(Call("directory_exists", {"a"}), 0);

  EXPECT_EQ(Call("file_attributes", {"shipped.txt", 0.0}), 32);
  EXPECT_EQ(Call("file_attributes", {"none.txt", 0.0}), 0);
}

// both.sav exists in both roots but is listed once; the loop stops at the first empty name.
TEST_F(Files, TheSearchListsBothRootsOnceEach) {
  Put(save_ + "s1.sav", "1");
  Put(save_ + "both.sav", "1");
  Put(game_ + "both.sav", "2");
  Put(game_ + "g1.sav", "3");
  Put(save_ + "folder.sav/x", "");
  std::vector<std::string> names;
  for (std::string n = Text("file_find_first", {"*.sav", 0.0}); !n.empty(); n = Text("file_find_next"))
    names.push_back(n);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"both.sav", "g1.sav", "s1.sav"}));
  // After the list is used up, file_find_next keeps returning "".
  EXPECT_EQ(Text("file_find_next"), "");
  Call("file_find_close");
  names.clear();
  // With 16 instead of 0 as the second argument, the folder folder.sav is listed too, and only
  // once.
  for (std::string n = Text("file_find_first", {"*.sav", 16.0}); !n.empty(); n = Text("file_find_next"))
    names.push_back(n);
  EXPECT_EQ(std::count(names.begin(), names.end(), "folder.sav"), 1);
  // A mask with no match gives "" from file_find_first, and file_find_next then gives "" as well.
  EXPECT_EQ(Text("file_find_first", {"*.none", 0.0}), "");
  EXPECT_EQ(Text("file_find_next"), "");
}

// The runner's folder beside the save area, where writes make their
// temporary files, is neither listed nor reached by any file built-in,
// whatever the spelling; a folder of the save area named ".runner-writing"
// is the game's own.
TEST_F(Files, TheRunnersWritingFolderIsHiddenFromTheGame) {
  // The writing folder sits beside the save area under root_, not inside it.
  const std::string writing = LoadSave_WritingFolder();
  ASSERT_EQ(writing, root_ + "/.save.runner-writing/");
  EXPECT_EQ(Call("file_copy", {"none.txt", "x"}), -1);
  Put(save_ + "mine.txt", "mine");
  EXPECT_EQ(Call("file_copy", {"mine.txt", "copy.txt"}), 0);
  // The successful copy has made the writing folder; the leftover file 9-9 planted in it must stay
  // unseen and untouched.
  ASSERT_TRUE(std::filesystem::is_directory(writing)) << "made by the write";
  Put(writing + "9-9", "part");
  TakeConsole();
  std::vector<std::string> names;
  // Listing everything in the save area, folders included, shows only the game's two files.
  for (std::string n = Text("file_find_first", {"*", 16.0}); !n.empty(); n = Text("file_find_next")) names.push_back(n);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"copy.txt", "mine.txt"}));
  // Masks that climb out of the save area by "..", by a doubled slash, by an absolute path, or
  // that name the writing folder directly, all list nothing.
  for (const std::string& mask : {std::string("../*"), std::string("../.save.runner-writing/*"), std::string("./..//*"),
                                  save_ + "../*", writing + "*"}) {
    EXPECT_EQ(Text("file_find_first", {mask, 16.0}), "") << mask;
  }
  // Each name reaches the writing folder or its file by another spelling: relative, through a
  // subfolder that does not exist, absolute from either root, or direct.
  for (const std::string& name :
       {std::string("../.save.runner-writing"), std::string("../.save.runner-writing/9-9"),
        std::string("sub/../..//.save.runner-writing/9-9"), save_ + "../.save.runner-writing/9-9",
        save_ + "/../.save.runner-writing/9-9", game_ + "../.save.runner-writing/9-9", writing + "9-9"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Call("file_exists", {name}), 0);
    EXPECT_EQ(Call("directory_exists", {name}), 0);
    EXPECT_EQ(Call("file_text_open_read", {name}), -1);
    EXPECT_EQ(Call("file_text_open_write", {name}), -1);
    // Refusals are checked with EXPECT_NE so that any result other than success passes.
    EXPECT_NE(Call("file_delete", {name}), 1);
    EXPECT_NE(Call("file_rename", {name, "out.txt"}), 1);
    EXPECT_NE(Call("file_rename", {"mine.txt", name}), 1);
    EXPECT_EQ(Call("file_copy", {"mine.txt", name}), -1);
    EXPECT_EQ(Call("file_copy", {name, "out.txt"}), -1);
    EXPECT_NE(Call("directory_create", {name + "/sub"}), 1);
    // The destroy must leave the folder and 9-9 in place; the checks after the loop confirm it.
    Call("directory_destroy", {name});
  }
  TakeConsole();
  TakeReports();
  EXPECT_EQ(Slurp(writing + "9-9"), "part");
  EXPECT_EQ(Slurp(save_ + "mine.txt"), "mine");
  EXPECT_FALSE(std::filesystem::exists(save_ + "out.txt"));
  EXPECT_FALSE(std::filesystem::exists(writing + "sub"));
  // The old spelling names a folder of the game's own.
  EXPECT_EQ(Call("file_copy", {"mine.txt", ".runner-writing/9-9"}), 0);
  EXPECT_EQ(Call("file_exists", {".runner-writing/9-9"}), 1);
  EXPECT_EQ(Slurp(writing + "9-9"), "part");
}

TEST_F(Files, NamesThatLeaveTheSaveAreaAreRefused) {
  const std::string outside = root_ + "/outside.txt";
  const std::string longName(3000, 'n');
  // The three names leave the save area by "..", by an absolute path outside it, and by a length
  // of 3000 characters.
  for (const std::string& name : {std::string("../outside.txt"), outside, longName}) {
    SCOPED_TRACE(name.substr(0, 40));
    const double id = Call("file_text_open_write", {name});
    // Handles are closed only when an open hands one out; a refused open gives none.
    if (id >= 1) Call("file_text_close", {id});
    Call("file_open_write", {name});
    Call("file_close");
    const double b = Call("file_bin_open", {name, 1.0});
    if (b >= 1) Call("file_bin_close", {b});
    EXPECT_EQ(Call("directory_create", {name}), 0);
    EXPECT_NE(TakeConsole().find("Error! not allowing save with filename"), std::string::npos);
  }
  EXPECT_EQ(Slurp(outside), "<missing>");

  // A link inside the save area that points out of it is not followed.
  ASSERT_EQ(mkdir((root_ + "/elsewhere").c_str(), 0755), 0);
  Put(root_ + "/elsewhere/keep.txt", "keep");
  // "link" is a folder link pointing out of the save area; writes through it must neither create
  // files nor make folders at the target.
  ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (save_ + "link").c_str()), 0);
  const double id = Call("file_text_open_write", {"link/new.txt"});
  Call("file_text_close", {id});
  EXPECT_EQ(Slurp(root_ + "/elsewhere/new.txt"), "<missing>");
  const double deep = Call("file_text_open_write", {"link/sub/new.txt"});
  Call("file_text_close", {deep});
  const double bin = Call("file_bin_open", {"link/sub2/new.bin", 1.0});
  Call("file_bin_close", {bin});
  EXPECT_FALSE(os::DirectoryExists(root_ + "/elsewhere/sub"));
  EXPECT_FALSE(os::DirectoryExists(root_ + "/elsewhere/sub2"));
  // A directory_create or a rename through the link returns 0, and destroying the link leaves the
  // target's keep.txt as it was.
  EXPECT_EQ(Call("directory_create", {"link/sub"}), 0);
  Put(save_ + "moved.txt", "m");
  EXPECT_EQ(Call("file_rename", {"moved.txt", "link/moved.txt"}), 0);
  Call("directory_destroy", {"link"});
  EXPECT_EQ(Slurp(root_ + "/elsewhere/keep.txt"), "keep");
  EXPECT_EQ(Call("file_delete", {"link/keep.txt"}), -12345);
  EXPECT_EQ(Call("file_text_open_read", {"link/keep.txt"}), -1);
  EXPECT_EQ(Call("file_exists", {"link/keep.txt"}), 0);
  EXPECT_EQ(Slurp(root_ + "/elsewhere/keep.txt"), "keep");
}

TEST_F(Files, RefusedWritesGetNoHandleAndPipesOrLinksNeverReachTheReaders) {
  ASSERT_EQ(mkdir((root_ + "/elsewhere").c_str(), 0755), 0);
  Put(root_ + "/elsewhere/keep.txt", "keep");
  ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (save_ + "link").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/elsewhere/keep.txt").c_str(), (save_ + "peek.txt").c_str()), 0);
  // Four names that cannot take a plain write: a link into a folder outside, a pipe, a link to a
  // file outside, and a folder named like a file.
  ASSERT_EQ(mkfifo((save_ + "pipe.txt").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((save_ + "folder.txt").c_str(), 0755), 0);
  // The failure value at the open, not data dropped at the close.
  for (const char* name : {"link/new.txt", "pipe.txt", "peek.txt", "folder.txt"}) {
    SCOPED_TRACE(name);
    // Every kind of writer gives -1 at the open itself, so no text is accepted and then dropped at
    // the close.
    EXPECT_EQ(Call("file_text_open_write", {name}), -1);
    EXPECT_EQ(Call("file_text_open_append", {name}), -1);
    EXPECT_EQ(Call("file_bin_open", {name, 1.0}), -1);
    EXPECT_EQ(Call("file_bin_open", {name, 2.0}), -1);
  }
  // Readers outside the file built-ins neither wait on the pipe nor look
  // through the links.
  for (const char* name : {"pipe.txt", "peek.txt", "link/keep.txt"}) {
    SCOPED_TRACE(name);
    // size starts at -1 so a call that leaves it unset stays visible.
    int32_t size = -1;
    // LoadSave_ReadSaveFile returns nullptr and LoadSave_SaveFileExists false for the pipe and
    // both links, with no wait on the pipe.
    EXPECT_EQ(LoadSave_ReadSaveFile(name, &size), nullptr);
    EXPECT_FALSE(LoadSave_SaveFileExists(name));
    EXPECT_EQ(Call("file_text_open_read", {name}), -1);
    EXPECT_EQ(Call("file_bin_open", {name, 0.0}), -1);
  }
  // LoadSave_OpenForReading on the pipe's mapped path returns null rather than waiting; the fclose
  // runs only if that expectation failed.
  FILE* pipe = LoadSave_OpenForReading(MappedForReading(save_ + "pipe.txt"));
  EXPECT_EQ(pipe, nullptr);
  if (pipe) std::fclose(pipe);
  EXPECT_EQ(Slurp(root_ + "/elsewhere/keep.txt"), "keep");
  TakeConsole();
  TakeReports();
}

// A name swapped for a link out of the save area or for a pipe between the
// check of a name and its opening: each reader opens once and judges what it
// opened, so it reads the plain file or nothing, and never waits.
TEST_F(Files, ANameSwappedForALinkOrAPipeIsNeverFollowed) {
  ASSERT_EQ(mkdir((root_ + "/elsewhere").c_str(), 0755), 0);
  Put(root_ + "/elsewhere/secret.txt", "secret");
  struct Reader {
    const char* what;
    std::function<std::string()> read;  // what the built-in got; "" for nothing
  };
  const std::vector<Reader> readers = {
      {"file_text_open_read",
       [this] {
         const double id = Call("file_text_open_read", {"swapped.txt"});
         if (id < 0) return std::string();
         const std::string text = Text("file_text_read_string", {id});
         Call("file_text_close", {id});
         return text;
       }},
      {"file_bin_open",
       [this] {
         const double id = Call("file_bin_open", {"swapped.txt", 0.0});
         if (id < 0) return std::string();
         std::string bytes;
         for (double n = Call("file_bin_size", {id}); n > 0; --n) bytes += char(Call("file_bin_read_byte", {id}));
         Call("file_bin_close", {id});
         return bytes;
       }},
      {"file_open_read",
       [this] {
         Call("file_open_read", {"swapped.txt"});
         const std::string text = Text("file_read_string");
         Call("file_close");
         // A failed legacy read yields "<not a string>", counted here as nothing read.
         return text == "<not a string>" ? std::string() : text;
       }},
      {"file_copy",
       [this] {
         // Removing the last round's copy keeps an old result from being counted again.
         std::remove((save_ + "copy.txt").c_str());
         Call("file_copy", {"swapped.txt", "copy.txt"});
         const std::string copy = Slurp(save_ + "copy.txt");
         return copy == "<missing>" ? std::string() : copy;
       }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.what);
    int plain = 0, other = 0;
    {
      // The name starts as a plain file holding "plain", and swapped switches it while the reads
      // run.
      SwappedName swapped(save_ + "swapped.txt", "plain", root_ + "/elsewhere/secret.txt");
      // At least 1000 reads, and up to 5000 while none has yet returned the plain file.
      for (int i = 0; i < 1000 || (plain == 0 && i < 5000); ++i) {
        const std::string got = r.read();
        if (got == "plain") ++plain;
        else if (!got.empty()) ++other;
        // Reading "secret" means a link was followed, which fails the test at once; any other
        // non-empty result counts as other.
        if (got == "secret") ADD_FAILURE() << "read through the link";
      }
      // The check only means something if at least one switch happened during the reads.
      EXPECT_GT(swapped.Swaps(), 0);
    }
    EXPECT_GT(plain, 0) << "the plain file is read";
    EXPECT_EQ(other, 0);
  }
  EXPECT_EQ(Slurp(root_ + "/elsewhere/secret.txt"), "secret");
  TakeConsole();
  TakeReports();
}

// Names the file system cannot hold get no handle (the text would be lost
// at the close); the longest it holds is written.
TEST_F(Files, ANameTooLongForTheFileSystemIsRefusedAtTheOpen) {
  // A part of 256 characters is refused and one of 255 is accepted, so 255 is the longest part
  // this test expects.
  const std::string tooLong(256, 'n'), longest(255, 'n');
  // The overlong part is tried as the whole name, as the file under a folder, and as a folder
  // above a file.
  for (const std::string& name : {tooLong, "folder/" + tooLong, tooLong + "/file.txt"}) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(Call("file_text_open_write", {name}), -1);
    EXPECT_EQ(Call("file_text_open_append", {name}), -1);
    EXPECT_EQ(Call("file_bin_open", {name, 1.0}), -1);
    EXPECT_EQ(Call("file_bin_open", {name, 2.0}), -1);
    // The legacy writer has no handle to refuse; the "not allowing save" line on the console is
    // its refusal.
    Call("file_open_write", {name});
    Call("file_write_string", {"lost"});
    Call("file_close");
    EXPECT_NE(TakeConsole().find("not allowing save"), std::string::npos);
    TakeReports();
  }
  const double id = Call("file_text_open_write", {longest});
  ASSERT_GE(id, 1);
  Call("file_text_write_string", {id, "kept"});
  Call("file_text_close", {id});
  EXPECT_EQ(Slurp(save_ + longest), "kept");
  // The longest accepted name prints nothing to the console.
  EXPECT_EQ(TakeConsole(), "");
}

TEST_F(Files, FileNamesComeApart) {
  struct Case {
    const char* fn;
    std::vector<FileArg> args;
    const char* expected;
  };
  // Both "\\" and "/" split folders; filename_ext cuts at the last dot even inside a folder part;
  // filename_path keeps the trailing slash that filename_dir drops; filename_change_ext adds a
  // missing dot and an empty extension removes the old one.
  const Case cases[] = {
      {"filename_name", {"a\\b/c.txt"}, "c.txt"},
      {"filename_name", {"plain"}, "plain"},
      {"filename_ext", {"dir.v2/file"}, ".v2/file"},
      {"filename_ext", {"noext"}, ""},
      {"filename_dir", {"/games/save/slot.dat"}, "/games/save"},
      {"filename_path", {"/games/save/slot.dat"}, "/games/save/"},
      {"filename_dir", {"nowhere.dat"}, ""},
      {"filename_drive", {"C:\\x"}, "C:"},
      {"filename_drive", {"/x"}, ""},
      {"filename_change_ext", {"a.txt", ".dat"}, "a.dat"},
      {"filename_change_ext", {"a", "dat"}, "a.dat"},
      {"filename_change_ext", {"a.txt", ""}, "a"},
      {"filename_change_ext", {"a", ""}, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.fn, c.args), c.expected) << c.fn;
  Put(save_ + "here.dat", "");
  // A bare name found in the save area gets the save area's full path.
  EXPECT_EQ(Text("filename_path", {"here.dat"}), save_);
}

TEST_F(Files, ParametersAndTheEnvironment) {
  // kParams is static so the pointers the hook returns stay valid after the lambda returns.
  static const char* const kParams[] = {"grubble", "-debug"};
  g_FileWorldHooks.parameterCount = [] { return int32_t(2); };
  g_FileWorldHooks.parameterString = [](int32_t n) { return kParams[n]; };
  EXPECT_EQ(Call("parameter_count"), 2);
  EXPECT_EQ(Text("parameter_string", {1.0}), "-debug");
  // Indexes below 0 or from the count upward give "".
  EXPECT_EQ(Text("parameter_string", {-1.0}), "");
  EXPECT_EQ(Text("parameter_string", {2.0}), "");
  // The hooks are reset so later tests get the default behaviour again.
  g_FileWorldHooks = FileWorldHooks{};
  setenv("GG_FILES_TEST", "value", 1);
  EXPECT_EQ(Text("environment_get_variable", {"GG_FILES_TEST"}), "value");
  EXPECT_EQ(Text("environment_get_variable", {"GG_NOT_SET_ANYWHERE"}), "");
}

TEST_F(Files, ExecuteProgramWaitsWhenAsked) {
  const std::string marker = root_ + "/ran";
  // The 1.0 asks to wait, so the marker file exists, empty, as soon as the call returns.
  EXPECT_EQ(Call("execute_program", {"touch", marker, 1.0}), 0);
  EXPECT_EQ(Slurp(marker), "");
}

// The argument line is words for the program, never commands for a shell:
// a "$(...)" in it reaches the program as text.
TEST_F(Files, ExecuteProgramPassesItsArgumentsAsWordsNotCommands) {
  // The line splits into the words "$(touch", "injected)" and "two words", so touch creates three
  // files and nothing runs "touch injected".
  ASSERT_TRUE(IO_ExecuteProgram("touch", "$(touch injected) \"two words\"", root_.c_str(), true, nullptr));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/injected"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/$(touch"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/injected)"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/two words"));
  // An empty program name gives false.
  EXPECT_FALSE(IO_ExecuteProgram("", "", root_.c_str(), true, nullptr));
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  one   two ", {"one", "two"}},
      {"\"a b\" c", {"a b", "c"}},
      {"say\\\"hi\\\" back\\\\slash; ok", {"say\"hi\"", "back\\slash;", "ok"}},
      {"\"\"", {""}},
      {"\"open", {"open"}},
  };
  // Spaces split words and runs of them are dropped; quotes group words; backslash escapes a quote
  // or a backslash; "\"\"" yields one empty word; an unclosed quote runs to the end of the line.
  for (const Case& c : cases) EXPECT_EQ(IO_SplitArguments(c.line), c.words) << c.line;
}

}  // namespace
