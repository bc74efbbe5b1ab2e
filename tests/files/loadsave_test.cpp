#include "files/loadsave.h"

#include "core/console.h"
#include "os/files.h"
#include "os/paths.h"

#include <gtest/gtest.h>

#include "support/save_area_fixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class SaveArea : public SaveAreaFixture {
 protected:
  void SetUp() override {
    SaveAreaFixture::SetUp();
    // A save area named after the game, as the runner makes it.
    save_ += "Grubble/";
    ASSERT_TRUE(os::CreatePathDirectories(save_ + "x"));
    LoadSave_SetRoots(save_, game_, game_);
    log_ = root_ + "/err.txt";
    g_ConsoleSettings.errorFile = log_;
    g_ConsoleSettings.headless = true;
  }
  void TearDown() override {
    g_ConsoleSettings = ConsoleSettings{};
    LoadSave_ClearPermittedPaths();
    SaveAreaFixture::TearDown();
  }
  std::string Log() {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& path, const std::string& text) {
    os::CreatePathDirectories(path);
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string log_;
};

TEST_F(SaveArea, NamesMapIntoTheSaveArea) {
  struct Case { std::string name, expected; } cases[] = {
      {"save.txt", save_ + "save.txt"},
      {"sub/dir/a.ini", save_ + "sub/dir/a.ini"},
      {game_ + "b.txt", save_ + "b.txt"},
      {save_ + "c.txt", save_ + "c.txt"},
      {"./d/../e.txt", save_ + "e.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadSave_SaveFileName(c.name.c_str()), c.expected) << c.name;
  EXPECT_EQ(Log(), "");
}

TEST_F(SaveArea, NamesThatLeaveEveryRootAreRefused) {
  for (const char* name : {"../other/x.txt", "../../../../etc/passwd", "/etc/passwd"}) {
    EXPECT_EQ(LoadSave_SaveFileName(name), "") << name;
    EXPECT_FALSE(LoadSave_WriteFile(name, "x", 1)) << name;
  }
  EXPECT_NE(Log().find("Error! not allowing save with filename '" + os::FullPath("../other/x.txt") + "'"),
            std::string::npos);
  EXPECT_FALSE(os::FileExists(root_ + "/other/x.txt"));
}

TEST_F(SaveArea, PickedFilesAreKeptOrRedirectedWithAWarning) {
  const std::string outside = root_ + "/picked.sav";
  LoadSave_AddPermittedPath(kPermittedWrite, outside.c_str(), false);
  EXPECT_EQ(LoadSave_SaveFileName(outside.c_str()), outside);
  const std::string inGame = game_ + "picked.sav";
  LoadSave_AddPermittedPath(kPermittedWrite, inGame.c_str(), false);
  EXPECT_EQ(LoadSave_SaveFileName(inGame.c_str()), save_ + "picked.sav");
  EXPECT_NE(Log().find("Warning! Save location - redirected to: '" + save_ + "picked.sav'"), std::string::npos);
}

TEST_F(SaveArea, WithoutASaveAreaOnlyLocalNamesAreAllowed) {
  LoadSave_SetRoots("", game_, game_);
  EXPECT_EQ(LoadSave_SaveFileName("a.txt"), "a.txt");
  EXPECT_EQ(LoadSave_SaveFileName("/tmp/elsewhere.txt"), "");
}

TEST_F(SaveArea, ProgramFolderMapping) {
  EXPECT_EQ(LoadSave_BundleFileName("data.bin"), game_ + "data.bin");
  EXPECT_EQ(LoadSave_BundleFileName("/etc/hosts"), "");
  LoadSave_AddPermittedPath(kPermittedRead, "/etc/", true);
  EXPECT_EQ(LoadSave_BundleFileName("/etc/hosts"), "/etc/hosts");
}

TEST_F(SaveArea, ReadersTrySaveAreaFirstAndWriterMakesFolders) {
  Write(game_ + "both.txt", "bundle");
  Write(save_ + "both.txt", "save");
  EXPECT_TRUE(LoadSave_SaveFileExists("both.txt"));
  EXPECT_TRUE(LoadSave_BundleFileExists("both.txt"));
  int32_t size = -1;
  char* block = LoadSave_ReadSaveFile("both.txt", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, size), "save");
  LoadSave_FreeBlock(block);

  EXPECT_TRUE(LoadSave_WriteFile("deep/er/new.bin", "abc", 3));
  EXPECT_TRUE(os::FileExists(save_ + "deep/er/new.bin"));
  EXPECT_TRUE(LoadSave_DeleteFile("deep/er/new.bin"));
  EXPECT_FALSE(LoadSave_SaveFileExists("deep/er/new.bin"));

  Write(save_ + "empty.txt", "");
  block = LoadSave_ReadSaveFile("empty.txt", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(block[0], '\0');
  LoadSave_FreeBlock(block);
  EXPECT_EQ(LoadSave_ReadBundleFile("nothing.txt", &size), nullptr);
}

TEST_F(SaveArea, AResultThatDoesNotFitTheBufferIsEmpty) {
  char small[8] = "xxxxxxx";
  LoadSave_SaveFileName(small, sizeof small, "a-rather-long-name.txt");
  EXPECT_STREQ(small, "");
  char big[2048];
  LoadSave_SaveFileName(big, sizeof big, "a.txt");
  EXPECT_EQ(std::string(big), save_ + "a.txt");
}

// Links already inside the save area (to a file or a folder outside) lead no
// write and no delete out of it, whatever name reaches them.
TEST_F(SaveArea, LinksInsideTheSaveAreaLeadNoWriteOutside) {
  const std::string outside = root_ + "/outside/";
  Write(outside + "victim.txt", "keep");
  ASSERT_EQ(symlink((outside + "victim.txt").c_str(), (save_ + "file.lnk").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (save_ + "dir.lnk").c_str()), 0);
  Write(outside + "hard.txt", "keep");
  ASSERT_EQ(link((outside + "hard.txt").c_str(), (save_ + "hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (save_ + "dev.lnk").c_str()), 0);
  const std::vector<std::string> names = {"file.lnk", "dir.lnk/victim.txt", "dir.lnk/new.txt", "dir.lnk/sub/new.txt",
                                         "hard.txt", game_ + "file.lnk", save_ + "dir.lnk/victim.txt"};
  for (const std::string& name : names) {
    EXPECT_FALSE(LoadSave_WriteFile(name.c_str(), "x", 1)) << name;
    EXPECT_FALSE(LoadSave_WritePath(LoadSave_SaveFileName(name.c_str()).c_str(), "x", 1)) << name;
  }
  EXPECT_FALSE(LoadSave_DeleteFile("dir.lnk/victim.txt"));
  std::ifstream in(outside + "victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  std::ifstream hard(outside + "hard.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(hard), {}), "keep");
  EXPECT_FALSE(os::FileExists(outside + "new.txt"));
  EXPECT_FALSE(os::DirectoryExists(outside + "sub"));
  // Deleting a link removes the link itself.
  EXPECT_TRUE(LoadSave_DeleteFile("file.lnk"));
  EXPECT_TRUE(os::FileExists(outside + "victim.txt"));
  // Plain files and new folders of the save area still work.
  EXPECT_TRUE(LoadSave_WriteFile("a/b/c.txt", "abc", 3));
  EXPECT_TRUE(LoadSave_WriteFile("a/b/c.txt", "d", 1));
  std::ifstream c(save_ + "a/b/c.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(c), {}), "d");
}

// The names in a folder other than "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SaveArea, AWriteReplacesTheFileWholeOrLeavesTheOldOne) {
  Write(save_ + "slot.sav", "old save");
  // A process killed while it writes a large save: the kernel ends it with
  // SIGXFSZ once the file reaches the limit, in the middle of the write.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char> big(size_t(4) << 20, 'n');
    LoadSave_WriteFile("slot.sav", big.data(), int32_t(big.size()));
    _exit(3);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer died while writing";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  std::ifstream in(save_ + "slot.sav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old save");
  const std::string writing = save_ + LOADSAVE_WRITING_FOLDER + "/";
  const std::vector<std::string> saveAndFolder = {LOADSAVE_WRITING_FOLDER, "slot.sav"};
  EXPECT_EQ(Entries(save_), saveAndFolder);
  EXPECT_EQ(Entries(writing).size(), 1u) << "the cut new save lies in the runner's folder";

  // A size limit stops the write: the game is told and the old file stays,
  // with nothing left beside it.
  const pid_t limited = fork();
  ASSERT_GE(limited, 0);
  if (limited == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char> block(65536, 'n');
    const bool written = LoadSave_WriteFile("slot.sav", block.data(), int32_t(block.size()));
    _exit(written ? 1 : 0);
  }
  waitpid(limited, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write past the size limit reports failure";
  std::ifstream again(save_ + "slot.sav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "old save");
  // That write left nothing of its own; the killed writer's file stays
  // until the start-up sweep (its process is gone).
  EXPECT_EQ(Entries(writing).size(), 1u);
  LoadSave_RemoveDeadTemporaries();
  EXPECT_EQ(Entries(writing), std::vector<std::string>{});

  // A clean write replaces the file; only it remains.
  EXPECT_TRUE(LoadSave_WriteFile("slot.sav", "new", 3));
  std::ifstream now(save_ + "slot.sav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "new");
  EXPECT_EQ(Entries(save_), saveAndFolder);
  EXPECT_EQ(Entries(writing), std::vector<std::string>{});
  // A folder standing where the file would go is refused and kept.
  ASSERT_EQ(mkdir((save_ + "taken").c_str(), 0755), 0);
  EXPECT_FALSE(LoadSave_WriteFile("taken", "x", 1));
  EXPECT_TRUE(os::DirectoryExists(save_ + "taken"));
}

// The start-up sweep removes the temporary files of writers that are gone,
// from the runner's folder only; a write looks at no file but its own.
// Those of a live writer (this process, or another that still runs) stay,
// and so does everything else: a game's own files named as temporary files
// once were, beside their files, included.
TEST_F(SaveArea, DeadWritersTemporaryFilesAreRemoved) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string dead = std::to_string(child), self = std::to_string(getpid()), other = std::to_string(getppid());
  const std::string writing = std::string(LOADSAVE_WRITING_FOLDER) + "/";
  struct Leftover {
    std::string name;
    bool goesAtTheStartUp;
  };
  const std::vector<Leftover> leftovers = {
      {writing + dead + "-1", true},
      {writing + dead + "-12", true},
      {writing + self + "-3", false},
      {writing + other + "-2", false},
      {writing + dead + "-", false},
      {writing + dead + "-1x", false},
      {writing + "notes.txt", false},
      {".notes.txt.part" + dead + "-7", false},
      {".slot.sav.part" + dead + "-1", false},
      {"deep/er/.level.dat.part" + dead + "-9", false},
      {dead + "-4", false},
  };
  for (const Leftover& l : leftovers) Write(save_ + l.name, "part");
  // A folder and a link named as temporary files are no files to remove.
  ASSERT_EQ(mkdir((save_ + writing + dead + "-5").c_str(), 0755), 0);
  ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), (save_ + writing + dead + "-6").c_str()), 0);
  auto there = [&](const std::string& name) {
    struct stat st;
    return lstat((save_ + name).c_str(), &st) == 0;
  };

  EXPECT_TRUE(LoadSave_WriteFile("slot.sav", "save", 4));
  for (const Leftover& l : leftovers) EXPECT_TRUE(there(l.name)) << l.name;
  LoadSave_RemoveDeadTemporaries();
  for (const Leftover& l : leftovers) EXPECT_EQ(there(l.name), !l.goesAtTheStartUp) << l.name;
  EXPECT_TRUE(there(writing + dead + "-5"));
  EXPECT_TRUE(there(writing + dead + "-6"));
  EXPECT_TRUE(there("slot.sav"));
}

// Every name in the runner's folder is refused to the game, however it is
// spelled; a folder of that name below the top is the game's own.
TEST_F(SaveArea, TheRunnersFolderIsRefusedToTheGame) {
  const std::string folder = LOADSAVE_WRITING_FOLDER;
  EXPECT_TRUE(LoadSave_WriteFile("slot.sav", "save", 4));
  ASSERT_TRUE(os::DirectoryExists(save_ + folder));
  Write(save_ + folder + "/1-1", "part");
  for (const std::string& name : {folder, folder + "/", folder + "/1-1", "sub/../" + folder + "/1-1", "./" + folder,
                                  save_ + folder + "/x", game_ + folder}) {
    EXPECT_EQ(LoadSave_SaveFileName(name.c_str()), "") << name;
    EXPECT_EQ(LoadSave_BundleFileName(name.c_str()), "") << name;
    EXPECT_FALSE(LoadSave_SaveFileExists(name.c_str())) << name;
    EXPECT_FALSE(LoadSave_WriteFile(name.c_str(), "x", 1)) << name;
    EXPECT_FALSE(LoadSave_DeleteFile(name.c_str())) << name;
  }
  EXPECT_FALSE(LoadSave_WritePath((save_ + folder + "/2-2").c_str(), "x", 1));
  EXPECT_EQ(Entries(save_ + folder), std::vector<std::string>{"1-1"});
  for (const std::string& name : {folder + "x", "sub/" + folder + "/x", folder.substr(1)}) {
    EXPECT_NE(LoadSave_SaveFileName(name.c_str()), "") << name;
    EXPECT_TRUE(LoadSave_WriteFile(name.c_str(), "x", 1)) << name;
  }
}

// A batch of files shows none of them until its commit, which puts them in
// place in the order they were begun with one sync of the file system
// before and one of each folder after;
// dropped and uncommitted files leave nothing, and the save area's rules
// hold for every file and folder.
TEST_F(SaveArea, ABatchOfFilesShowsNothingUntilItsCommit) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
  };
  // Temporary files, in the runner's folder or beside a file.
  auto temporaries = [&]() {
    int found = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(save_))
      found += e.path().filename().string().find(".part") != std::string::npos ||
               (e.is_regular_file() && e.path().parent_path().filename() == LOADSAVE_WRITING_FOLDER);
    return found;
  };
  Write(save_ + "old.txt", "old");
  {
    LoadSave_FileBatch batch;
    const std::pair<std::string, std::string> files[] = {
        {"old.txt", "new"}, {"d/e/f.txt", "f"}, {"dropped.txt", ""}, {"old.txt", "newer"}};
    for (const auto& [name, text] : files) {
      ASSERT_TRUE(batch.Begin(save_ + name)) << name;
      EXPECT_TRUE(batch.Write(text.data(), text.size()));
      EXPECT_TRUE(batch.End(name != "dropped.txt"));
    }
    EXPECT_EQ(read(save_ + "old.txt"), "old");
    EXPECT_EQ(read(save_ + "d/e/f.txt"), "<missing>");
    EXPECT_EQ(temporaries(), 3);
    const uint64_t syncs = os::SyncCalls();
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(os::SyncCalls() - syncs, 3u);  // the file system, the save area and d/e
    EXPECT_EQ(batch.Placed(), 3);
    EXPECT_EQ(read(save_ + "old.txt"), "newer");
    EXPECT_EQ(read(save_ + "d/e/f.txt"), "f");
    EXPECT_EQ(read(save_ + "dropped.txt"), "<missing>");

    // A link on the way, or a folder in the file's place, refuses the file.
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (save_ + "link").c_str()), 0);
    ASSERT_TRUE(os::CreatePathDirectories(root_ + "/elsewhere/x"));
    EXPECT_FALSE(batch.Begin(save_ + "link/x.txt"));
    EXPECT_FALSE(batch.Begin(save_ + "d/e"));
    EXPECT_FALSE(LoadSave_MakeFolders(save_ + "link/made"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/elsewhere/made"));
    EXPECT_NE(Log().find("not allowing save with filename"), std::string::npos);
    EXPECT_TRUE(LoadSave_MakeFolders(save_ + "m/n/"));
    EXPECT_TRUE(std::filesystem::is_directory(save_ + "m/n"));

    // Kept but never committed: gone with the batch.
    ASSERT_TRUE(batch.Begin(save_ + "uncommitted.txt"));
    EXPECT_TRUE(batch.Write("u", 1));
    EXPECT_TRUE(batch.End(true));
  }
  EXPECT_EQ(read(save_ + "uncommitted.txt"), "<missing>");
  EXPECT_EQ(temporaries(), 0);
}

}  // namespace
