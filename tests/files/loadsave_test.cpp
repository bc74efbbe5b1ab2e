#include "files/loadsave.h"

#include "core/console.h"
#include "os/files.h"
#include "os/paths.h"

#include <gtest/gtest.h>

#include "support/save_area_fixture.h"
#include "support/mapped_paths.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/mount.h>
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
    // The folders outside the save area where the tests write stand for
    // files the user picked in a dialog.
    for (const char* picked : {"/picked", "/drop/"})
      LoadSave_AddPermittedPath(kPermittedWrite, (root_ + picked).c_str(), true);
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
  for (const Case& c : cases) EXPECT_EQ(LoadSave_SaveFileName(c.name.c_str()).str(), c.expected) << c.name;
  EXPECT_EQ(Log(), "");
}

TEST_F(SaveArea, NamesThatLeaveEveryRootAreRefused) {
  for (const char* name : {"../other/x.txt", "../../../../etc/passwd", "/etc/passwd"}) {
    EXPECT_EQ(LoadSave_SaveFileName(name).str(), "") << name;
    EXPECT_FALSE(LoadSave_WriteFile(name, "x", 1)) << name;
  }
  EXPECT_NE(Log().find("Error! not allowing save with filename '" + os::FullPath("../other/x.txt") + "'"),
            std::string::npos);
  EXPECT_FALSE(os::FileExists(root_ + "/other/x.txt"));
}

TEST_F(SaveArea, PickedFilesAreKeptOrRedirectedWithAWarning) {
  const std::string outside = root_ + "/picked.sav";
  LoadSave_AddPermittedPath(kPermittedWrite, outside.c_str(), false);
  EXPECT_EQ(LoadSave_SaveFileName(outside.c_str()).str(), outside);
  const std::string inGame = game_ + "picked.sav";
  LoadSave_AddPermittedPath(kPermittedWrite, inGame.c_str(), false);
  EXPECT_EQ(LoadSave_SaveFileName(inGame.c_str()).str(), save_ + "picked.sav");
  EXPECT_NE(Log().find("Warning! Save location - redirected to: '" + save_ + "picked.sav'"), std::string::npos);
}

// Without a save area no name maps anywhere: not to the current folder, not
// to the game's; only a file the user picked is written.
TEST_F(SaveArea, WithoutASaveAreaNoNameIsMapped) {
  LoadSave_SetRoots("", game_, game_);
  for (const std::string& name : {std::string("a.txt"), game_ + "a.txt", std::string("/tmp/elsewhere.txt")}) {
    EXPECT_EQ(LoadSave_SaveFileName(name.c_str()).str(), "") << name;
    EXPECT_FALSE(LoadSave_WriteFile(name.c_str(), "x", 1)) << name;
  }
  EXPECT_FALSE(LoadSave_WritePath(Mapped("a.txt"), "x", 1)) << "a relative path is no mapped one";
  EXPECT_FALSE(os::FileExists(game_ + "a.txt"));
  const std::string picked = root_ + "/picked.sav";
  LoadSave_AddPermittedPath(kPermittedWrite, picked.c_str(), false);
  EXPECT_EQ(LoadSave_SaveFileName(picked.c_str()).str(), picked);
}

TEST_F(SaveArea, ProgramFolderMapping) {
  EXPECT_EQ(LoadSave_BundleFileName("data.bin").str(), game_ + "data.bin");
  EXPECT_EQ(LoadSave_BundleFileName("/etc/hosts").str(), "");
  LoadSave_AddPermittedPath(kPermittedRead, "/etc/", true);
  EXPECT_EQ(LoadSave_BundleFileName("/etc/hosts").str(), "/etc/hosts");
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
    EXPECT_FALSE(LoadSave_WritePath(LoadSave_SaveFileName(name.c_str()), "x", 1)) << name;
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
  const std::string writing = LoadSave_WritingFolder();
  ASSERT_EQ(writing, root_ + "/save/.Grubble.runner-writing/") << "beside the save area, named after it";
  const std::vector<std::string> saveAlone = {"slot.sav"};
  EXPECT_EQ(Entries(save_), saveAlone);
  EXPECT_EQ(Entries(writing).size(), 2u) << "the cut new save and its writer's claim lie in the runner's folder";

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
  // That write left nothing of its own; the killed writer's files stay
  // until the start-up sweep (its process is gone).
  EXPECT_EQ(Entries(writing).size(), 2u);
  LoadSave_RemoveDeadTemporaries();
  EXPECT_EQ(Entries(writing), std::vector<std::string>{});

  // A clean write replaces the file; only it remains.
  EXPECT_TRUE(LoadSave_WriteFile("slot.sav", "new", 3));
  std::ifstream now(save_ + "slot.sav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "new");
  EXPECT_EQ(Entries(save_), saveAlone);
  EXPECT_EQ(Entries(writing), std::vector<std::string>{});
  // A folder standing where the file would go is refused and kept.
  ASSERT_EQ(mkdir((save_ + "taken").c_str(), 0755), 0);
  EXPECT_FALSE(LoadSave_WriteFile("taken", "x", 1));
  EXPECT_TRUE(os::DirectoryExists(save_ + "taken"));
}

// Holds an exclusive lock on the file in a child process until told to let
// go (by closing the pipe the returned descriptor writes to).
struct LockHolder {
  pid_t pid = -1;
  int release = -1;
  explicit LockHolder(const std::string& path) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(go[1]);
      const int fd = open(path.c_str(), O_RDONLY);
      const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char c;
      while (read(go[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    char ok = 'n';
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') pid = -1;
    close(ready[0]);
    release = go[1];
  }
  ~LockHolder() {
    close(release);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

// The start-up sweep removes the temporary files of writers that are gone
// (their claim unlocked, or no claim at all), from the runner's folder only;
// a write looks at no file but its own. Those of a live writer (this
// process, or another that still runs) stay, and so does everything else: a
// game's own files of any name (".<name>.part<n>" beside their files,
// "<token>-<n>", a folder ".runner-writing" of the save area) included: the
// sweep looks into the runner's folder only.
TEST_F(SaveArea, DeadWritersTemporaryFilesAreRemoved) {
  EXPECT_TRUE(LoadSave_WriteFile("slot.sav", "save", 4));
  const std::string writing = LoadSave_WritingFolder();
  ASSERT_TRUE(os::DirectoryExists(writing));
  struct Leftover {
    std::string path;
    bool goesAtTheStartUp;
  };
  const std::vector<Leftover> leftovers = {
      {writing + "0dead.lock", true},
      {writing + "0dead-1", true},
      {writing + "0dead-12", true},
      {writing + "0bad0-3", true},  // no claim
      {writing + "5e1f.lock", false},
      {writing + "5e1f-3", false},
      {writing + "07e4.lock", false},
      {writing + "07e4-2", false},
      {writing + "0dead-", false},
      {writing + "0dead-1x", false},
      {writing + "notes.txt", false},
      {save_ + ".notes.txt.part0dead-7", false},
      {save_ + ".runner-writing/0dead-1", false},
      {save_ + ".runner-writing/0dead.lock", false},
      {save_ + "deep/er/.level.dat.part0dead-9", false},
      {save_ + "0dead-4", false},
  };
  for (const Leftover& l : leftovers) Write(l.path, "part");
  // A folder and a link named as temporary files are no files to remove.
  ASSERT_EQ(mkdir((writing + "0dead-5").c_str(), 0755), 0);
  ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), (writing + "0dead-6").c_str()), 0);
  // This process's claim, and another process's.
  const int self = open((writing + "5e1f.lock").c_str(), O_RDONLY);
  ASSERT_EQ(flock(self, LOCK_EX), 0);
  LockHolder other(writing + "07e4.lock");
  ASSERT_GT(other.pid, 0);
  auto there = [&](const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  };

  EXPECT_TRUE(LoadSave_WriteFile("slot.sav", "save", 4));
  for (const Leftover& l : leftovers) EXPECT_TRUE(there(l.path)) << l.path;
  LoadSave_RemoveDeadTemporaries();
  for (const Leftover& l : leftovers) EXPECT_EQ(there(l.path), !l.goesAtTheStartUp) << l.path;
  EXPECT_TRUE(there(writing + "0dead-5"));
  EXPECT_TRUE(there(writing + "0dead-6"));
  EXPECT_TRUE(there(save_ + "slot.sav"));
  close(self);
}

// A runner in another process-id namespace sharing the save area sees no
// process of a live writer's id; its sweep must leave that writer's
// temporaries alone all the same, and the writer's files all arrive.
TEST_F(SaveArea, ASweepFromAnotherProcessNamespaceLeavesLiveTemporaries) {
  LoadSave_FileBatch batch;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(batch.Begin(Mapped(save_ + "many/" + std::to_string(i) + ".txt")));
    ASSERT_TRUE(batch.Write("live", 4));
    ASSERT_TRUE(batch.End(true));
  }
  struct Sweeper {
    const char* what;
    bool ownNamespace;
  };
  for (const Sweeper& s : {Sweeper{"a process of this namespace", false}, Sweeper{"another namespace", true}}) {
    SCOPED_TRACE(s.what);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The sweeping runner is the first process of a namespace of its own
      // (in a user namespace of its own too, for a user without privileges).
      if (s.ownNamespace && !UnshareInOwnUserNamespace(CLONE_NEWPID)) _exit(77);
      const pid_t sweeper = s.ownNamespace ? fork() : 0;
      if (sweeper == 0) {
        LoadSave_RemoveDeadTemporaries();
        _exit(0);
      }
      int status = 0;
      waitpid(sweeper, &status, 0);
      _exit(sweeper > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no new process-id namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(batch.Placed(), 20);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(os::FileExists(save_ + "many/" + std::to_string(i) + ".txt")) << i;
}

// The runner's folder lies beside the save area's real folder and can be
// reached by no name the game gives, however it is spelled; a name spelled
// ".runner-writing" is the game's own. A picked path naming it is refused
// too.
TEST_F(SaveArea, TheRunnersFolderIsRefusedToTheGame) {
  EXPECT_TRUE(LoadSave_WriteFile("slot.sav", "save", 4));
  const std::string writing = LoadSave_WritingFolder();
  ASSERT_TRUE(os::DirectoryExists(writing));
  Write(writing + "1-1", "part");
  const std::string folder = ".Grubble.runner-writing";
  for (const std::string& name :
       {"../" + folder, "../" + folder + "/", "../" + folder + "/1-1", "sub/../../" + folder + "/1-1",
        ".//..//" + folder + "/1-1", save_ + "../" + folder + "/x", save_ + "/../" + folder + "/1-1",
        game_ + "../save/" + folder + "/1-1", writing + "1-1", writing}) {
    EXPECT_EQ(LoadSave_SaveFileName(name.c_str()).str(), "") << name;
    EXPECT_EQ(LoadSave_BundleFileName(name.c_str()).str(), "") << name;
    EXPECT_FALSE(LoadSave_SaveFileExists(name.c_str())) << name;
    EXPECT_FALSE(LoadSave_WriteFile(name.c_str(), "x", 1)) << name;
    EXPECT_FALSE(LoadSave_DeleteFile(name.c_str())) << name;
  }
  // Mapped paths that climb out of the save area, and the folder itself.
  for (const std::string& path : {save_ + "../" + folder + "/2-2", save_ + "a//../../" + folder + "/2-2",
                                  writing + "2-2"}) {
    EXPECT_FALSE(LoadSave_WritePath(Mapped(path), "x", 1)) << path;
    LoadSave_FileBatch batch;
    EXPECT_FALSE(batch.Begin(Mapped(path))) << path;
  }
  LoadSave_AddPermittedPath(kPermittedWrite, (writing + "1-1").c_str(), false);
  LoadSave_AddPermittedPath(kPermittedRead, (writing + "1-1").c_str(), false);
  EXPECT_EQ(LoadSave_SaveFileName((writing + "1-1").c_str()).str(), "");
  EXPECT_EQ(LoadSave_BundleFileName((writing + "1-1").c_str()).str(), "");
  // Picked under another spelling: through /proc, or a link planted
  // outside the save area; the folder it leads to is weighed.
  ASSERT_EQ(symlink(writing.c_str(), (root_ + "/to-writing").c_str()), 0);
  for (const std::string& picked : {"/proc/self/root" + writing + "1-1", "/proc/self/root" + writing + "new",
                                    root_ + "/to-writing/1-1", root_ + "/to-writing/new"}) {
    LoadSave_AddPermittedPath(kPermittedWrite, picked.c_str(), false);
    EXPECT_EQ(LoadSave_SaveFileName(picked.c_str()).str(), "") << picked;
    EXPECT_FALSE(LoadSave_WriteFile(picked.c_str(), "x", 1)) << picked;
  }
  EXPECT_EQ(Entries(writing), std::vector<std::string>{"1-1"});
  for (const std::string& name : {std::string(".runner-writing/1-1"), std::string("./.runner-writing//x"),
                                  std::string("sub/../.runner-writing/y"), folder + "x", folder.substr(1)}) {
    EXPECT_NE(LoadSave_SaveFileName(name.c_str()).str(), "") << name;
    EXPECT_TRUE(LoadSave_WriteFile(name.c_str(), "x", 1)) << name;
    EXPECT_TRUE(LoadSave_SaveFileExists(name.c_str())) << name;
  }
  EXPECT_EQ(Entries(writing), std::vector<std::string>{"1-1"});
}

// The runner's folder shows its writers' temporaries to this user alone,
// whether it is new or was found open to others.
TEST_F(SaveArea, TheRunnersFolderIsClosedToOtherUsers) {
  const std::string writing = root_ + "/save/.Grubble.runner-writing";
  for (const int before : {-1, 0755, 0777, 0750}) {
    SCOPED_TRACE(before);
    std::filesystem::remove_all(writing);
    if (before >= 0) {
      ASSERT_EQ(mkdir(writing.c_str(), 0700), 0);
      ASSERT_EQ(chmod(writing.c_str(), mode_t(before)), 0);
    }
    LoadSave_FileBatch batch;
    ASSERT_TRUE(batch.Begin(Mapped(save_ + "f.txt")));
    ASSERT_TRUE(batch.End(true));
    struct stat st;
    ASSERT_EQ(stat(writing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(Entries(writing).size(), 2u) << "the temporary and its writer's claim";
    EXPECT_TRUE(batch.Commit());
    EXPECT_TRUE(LoadSave_WriteFile("g.txt", "g", 1));
    ASSERT_EQ(stat(writing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
}

// Where the runner's folder goes: beside the real folder of a save area
// that is a link (on the area's own file system), one for each save area of
// a shared parent, and none when it cannot be made, writes then making
// their temporaries beside their files, with no name. Writes work in every
// case, and no temporary shows in the save area.
TEST_F(SaveArea, TheRunnersFolderFollowsTheRealSaveArea) {
  ASSERT_TRUE(os::CreatePathDirectories(root_ + "/real/Linked/x"));
  ASSERT_EQ(symlink((root_ + "/real/Linked").c_str(), (root_ + "/save/Linked").c_str()), 0);
  ASSERT_TRUE(os::CreatePathDirectories(root_ + "/save/Blocked/x"));
  Write(root_ + "/save/.Blocked.runner-writing", "a file in the way");
  struct Case {
    std::string area, writing;
    bool besideTheFile;
  } cases[] = {
      {root_ + "/save/Grubble/", root_ + "/save/.Grubble.runner-writing/", false},
      {root_ + "/save/Grubble2/", root_ + "/save/.Grubble2.runner-writing/", false},
      {root_ + "/save/Linked/", root_ + "/real/.Linked.runner-writing/", false},
      {root_ + "/save/Blocked/", root_ + "/save/.Blocked.runner-writing/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    LoadSave_SetRoots(c.area, game_, game_);
    EXPECT_EQ(LoadSave_WritingFolder(), c.writing);
    const std::vector<std::string> before = Entries(c.area);
    LoadSave_FileBatch batch;
    ASSERT_TRUE(batch.Begin(Mapped(c.area + "f.txt")));
    ASSERT_TRUE(batch.Write("new", 3));
    ASSERT_TRUE(batch.End(true));
    EXPECT_EQ(Entries(c.area), before);
    if (!c.besideTheFile) {
      EXPECT_EQ(Entries(c.writing).size(), 2u) << "the temporary and its writer's claim";
    }
    EXPECT_TRUE(batch.Commit());
    EXPECT_TRUE(LoadSave_WriteFile("g.txt", "g", 1));
    EXPECT_TRUE(os::FileExists(c.area + "f.txt"));
    EXPECT_TRUE(os::FileExists(c.area + "g.txt"));
  }
  EXPECT_EQ(Entries(root_ + "/real/Linked"), (std::vector<std::string>{"f.txt", "g.txt"}));
  std::ifstream blocker(root_ + "/save/.Blocked.runner-writing");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(blocker), {}), "a file in the way");
}

// A batch of files shows none of them until its commit, which puts them in
// place in the order they were begun with one sync for the file system
// before and one of each folder after (a folder made in another, one of
// that other);
// dropped and uncommitted files leave nothing, and the save area's rules
// hold for every file and folder.
TEST_F(SaveArea, ABatchOfFilesShowsNothingUntilItsCommit) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
  };
  // Temporary files, in the runner's folder (its writers' claims left out)
  // or beside a file.
  auto temporaries = [&]() {
    int found = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(save_))
      found += e.path().filename().string().find(".part") != std::string::npos;
    for (const std::string& n : Entries(LoadSave_WritingFolder())) found += n.find(".lock") == std::string::npos;
    return found;
  };
  Write(save_ + "old.txt", "old");
  {
    LoadSave_FileBatch batch;
    const std::pair<std::string, std::string> files[] = {
        {"old.txt", "new"}, {"d/e/f.txt", "f"}, {"dropped.txt", ""}, {"old.txt", "newer"}};
    for (const auto& [name, text] : files) {
      ASSERT_TRUE(batch.Begin(Mapped(save_ + name))) << name;
      EXPECT_TRUE(batch.Write(text.data(), text.size()));
      EXPECT_TRUE(batch.End(name != "dropped.txt"));
    }
    EXPECT_EQ(read(save_ + "old.txt"), "old");
    EXPECT_EQ(read(save_ + "d/e/f.txt"), "<missing>");
    EXPECT_EQ(temporaries(), 3);
    const uint64_t syncs = os::SyncCalls();
    EXPECT_TRUE(batch.Commit());
    // One file for the file system's bytes; the save area (old.txt, and d
    // made in it), d (e made in it) and d/e for their names, more than are
    // synced one by one: the file system once.
    EXPECT_EQ(os::SyncCalls() - syncs, 2u);
    EXPECT_EQ(batch.Placed(), 3);
    EXPECT_EQ(read(save_ + "old.txt"), "newer");
    EXPECT_EQ(read(save_ + "d/e/f.txt"), "f");
    EXPECT_EQ(read(save_ + "dropped.txt"), "<missing>");

    // A link on the way, or a folder in the file's place, refuses the file.
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (save_ + "link").c_str()), 0);
    ASSERT_TRUE(os::CreatePathDirectories(root_ + "/elsewhere/x"));
    EXPECT_FALSE(batch.Begin(Mapped(save_ + "link/x.txt")));
    EXPECT_FALSE(batch.Begin(Mapped(save_ + "d/e")));
    EXPECT_FALSE(LoadSave_MakeFolders(Mapped(save_ + "link/made")));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/elsewhere/made"));
    EXPECT_NE(Log().find("not allowing save with filename"), std::string::npos);
    EXPECT_TRUE(LoadSave_MakeFolders(Mapped(save_ + "m/n/")));
    EXPECT_TRUE(std::filesystem::is_directory(save_ + "m/n"));

    // Kept but never committed: gone with the batch.
    ASSERT_TRUE(batch.Begin(Mapped(save_ + "uncommitted.txt")));
    EXPECT_TRUE(batch.Write("u", 1));
    EXPECT_TRUE(batch.End(true));
  }
  EXPECT_EQ(read(save_ + "uncommitted.txt"), "<missing>");
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(Entries(LoadSave_WritingFolder()), std::vector<std::string>{}) << "the batch's claim goes with it";
}

// Writes a block of 4 MB to the mapped path in a child process, single or
// in a batch, that stops itself when the file reaches 1 MB (the size
// limit's signal, caught), in the middle of writing the block. Its id, or
// -1 when it did not stop there.
void StopAtTheSizeLimit(int) { raise(SIGSTOP); }
pid_t StartWriterStoppedMidWrite(const std::string& path, bool batch) {
  const pid_t writer = fork();
  if (writer == 0) {
    std::signal(SIGXFSZ, StopAtTheSizeLimit);
    rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char> big(size_t(4) << 20, 'n');
    if (batch) {
      LoadSave_FileBatch b;
      if (b.Begin(Mapped(path))) b.Write(big.data(), big.size());
    } else {
      LoadSave_WritePath(Mapped(path), big.data(), int32_t(big.size()));
    }
    _exit(3);
  }
  int status = 0;
  if (writer < 0 || waitpid(writer, &status, WUNTRACED) != writer || !WIFSTOPPED(status)) return -1;
  return writer;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
}

// Where a write's temporary lies beside its file (a file the user picked,
// or a save area whose runner's folder cannot be made), the file is written
// with no name: no name of the runner's shows in the game's folder while
// the block is written or after the writer is killed there, and the file
// holds its old bytes until the new ones take its name. A long name (the
// longest a folder holds) and a new file go the same way.
TEST_F(SaveArea, AWriteBesideItsFileShowsNoNameWhileItIsWritten) {
  ASSERT_TRUE(os::CreatePathDirectories(root_ + "/picked/x"));
  ASSERT_TRUE(os::CreatePathDirectories(root_ + "/save/Blocked/x"));
  Write(root_ + "/save/.Blocked.runner-writing", "a file in the way");
  const std::string longest(255, 'L');
  struct Case {
    const char* what;
    std::string area, folder, leaf;
  } cases[] = {
      {"a picked file", save_, root_ + "/picked/", "slot.sav"},
      {"a picked file of the longest name", save_, root_ + "/picked/", longest},
      {"no runner's folder", root_ + "/save/Blocked/", root_ + "/save/Blocked/", "slot.sav"},
      {"no runner's folder, a new folder", root_ + "/save/Blocked/", root_ + "/save/Blocked/", "new/slot.sav"},
  };
  for (const Case& c : cases) {
    const std::string path = c.folder + c.leaf;
    SCOPED_TRACE(c.what);
    LoadSave_SetRoots(c.area, game_, game_);
    const bool existing = c.leaf.find('/') == std::string::npos;
    if (existing) Write(path, "old");
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (const bool batch : {false, true}) {
      SCOPED_TRACE(batch ? "a batch" : "a single write");
      const std::vector<std::string> before = Entries(folder);
      const pid_t writer = StartWriterStoppedMidWrite(path, batch);
      ASSERT_GT(writer, 0) << "the writer stops in the middle of its block";
      EXPECT_EQ(Entries(folder), before) << "while the block is written";
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
      EXPECT_EQ(Entries(folder), before) << "after the writer was killed";
      EXPECT_EQ(ReadAll(path), existing ? "old" : "<missing>");
    }
    const std::vector<std::string> before = Entries(folder);
    LoadSave_FileBatch batch;
    ASSERT_TRUE(batch.Begin(Mapped(path)));
    ASSERT_TRUE(batch.Write("batch", 5));
    EXPECT_EQ(Entries(folder), before) << "a batch's file before its end";
    ASSERT_TRUE(batch.End(true));
    EXPECT_EQ(Entries(folder), before) << "a batch's file before its commit";
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(ReadAll(path), "batch");
    EXPECT_TRUE(LoadSave_WritePath(Mapped(path), "new", 3));
    EXPECT_EQ(ReadAll(path), "new");
    const std::string leaf = path.substr(folder.size());
    std::vector<std::string> after = before;
    if (!existing) after.push_back(leaf);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Entries(folder), after);
  }
  EXPECT_EQ(ReadAll(root_ + "/save/.Blocked.runner-writing"), "a file in the way");
}

// Where the file system has no unnamed files, a write beside its file
// takes a named temporary instead, which the game can see while it is
// written, and still puts the whole file in its place, single or batched.
TEST_F(SaveArea, AWriteBesideItsFileWorksWithoutUnnamedFiles) {
  ASSERT_TRUE(os::CreatePathDirectories(root_ + "/picked/x"));
  const std::string path = root_ + "/picked/slot.sav";
  Write(path, "old");
  struct Refusing {
    Refusing() { os::RefuseUnnamedFilesForTests(true); }
    ~Refusing() { os::RefuseUnnamedFilesForTests(false); }
  } refusing;
  const pid_t writer = StartWriterStoppedMidWrite(path, false);
  ASSERT_GT(writer, 0);
  const std::vector<std::string> during = Entries(root_ + "/picked");
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0].rfind(".slot.sav.part", 0), 0u) << "the named temporary beside the file";
  std::filesystem::remove(root_ + "/picked/" + during[0]);
  EXPECT_TRUE(LoadSave_WritePath(Mapped(path), "new", 3));
  EXPECT_EQ(ReadAll(path), "new");
  LoadSave_FileBatch batch;
  ASSERT_TRUE(batch.Begin(Mapped(path)));
  ASSERT_TRUE(batch.Write("batch", 5));
  ASSERT_TRUE(batch.End(true));
  EXPECT_EQ(Entries(root_ + "/picked").size(), 2u);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(ReadAll(path), "batch");
  EXPECT_EQ(Entries(root_ + "/picked"), std::vector<std::string>{"slot.sav"});
}

// A picked file in a folder its user may write in but not list (a drop
// box) is written all the same, single or batched, and leaves nothing else.
TEST_F(SaveArea, APickedFileInAFolderThatCannotBeListedIsWritten) {
  const std::string folder = root_ + "/drop/";
  ASSERT_TRUE(os::CreatePathDirectories(folder + "x"));
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  // The permission bits bind no privileged user: the writer is then another.
  const uid_t writerId = getuid() == 0 ? 65534 : getuid();
  ASSERT_EQ(chown(folder.c_str(), writerId, writerId), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0300), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (getuid() == 0 && (setgid(writerId) != 0 || setuid(writerId) != 0)) _exit(2);
    if (opendir(folder.c_str()) != nullptr) _exit(3);
    const bool written = LoadSave_WritePath(Mapped(folder + "single.sav"), "single", 6);
    LoadSave_FileBatch batch;
    const bool begun = batch.Begin(Mapped(folder + "batch.sav")) && batch.Write("batch", 5) && batch.End(true);
    _exit(written && begun && batch.Commit() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(folder + "single.sav"), "single");
  EXPECT_EQ(ReadAll(folder + "batch.sav"), "batch");
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"batch.sav", "single.sav"}));
}

// Without /proc an unnamed file could be written but never named: a write
// beside its file then takes a named temporary from the start, single or
// batched, and nothing is left beside the file.
TEST_F(SaveArea, AWriteBesideItsFileWorksWithoutProc) {
  ASSERT_TRUE(os::CreatePathDirectories(root_ + "/picked/x"));
  const std::string path = root_ + "/picked/slot.sav";
  const std::string batched = root_ + "/picked/batch.sav";
  Write(path, "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An empty file system over /proc.
    if (!MountInOwnNamespace("tmpfs", "/proc", nullptr)) _exit(77);
    const bool written = LoadSave_WritePath(Mapped(path), "new", 3);
    LoadSave_FileBatch batch;
    const bool begun = batch.Begin(Mapped(batched)) && batch.Write("batch", 5) && batch.End(true);
    _exit(written && begun && batch.Commit() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(ReadAll(batched), "batch");
  EXPECT_EQ(Entries(root_ + "/picked"), (std::vector<std::string>{"batch.sav", "slot.sav"}));
}

// Whether /proc shows this process's own descriptors (without which a file
// with no name could never be named) is looked at with the process's first
// such file, not with every one, and again in a forked child, which may
// mount another /proc: here a process that saw its /proc and then covered
// it still makes files with no name, and its child, looking again, does not.
TEST_F(SaveArea, ProcIsLookedAtOncePerProcessAndAgainInAChild) {
  ASSERT_TRUE(os::CreatePathDirectories(root_ + "/picked/x"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int folder = os::OpenFolder(root_ + "/picked");
    const int first = os::CreateUnnamedFile(folder);
    if (first < 0) _exit(78);
    os::Close(first);
    if (!MountInOwnNamespace("tmpfs", "/proc", nullptr)) _exit(77);
    const int again = os::CreateUnnamedFile(folder);
    os::Close(again);
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      const int inChild = os::CreateUnnamedFile(folder);
      _exit(inChild < 0 && os::LastError() == EOPNOTSUPP ? 0 : 1);
    }
    int status = 0;
    waitpid(grandchild, &status, 0);
    _exit((again >= 0 ? 0 : 2) | (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 4));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace can be made here";
  if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "no files with no name on this file system";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "looked at /proc again in the same process";
  EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "a forked child trusted its parent's look";
  EXPECT_TRUE(Entries(root_ + "/picked").empty());
}

// Refuses every later link(2) and linkat(2) of this thread with error, as a
// sandbox's rules may while still letting files be made and renamed.
bool RefuseLinks(int error) {
#if defined(__x86_64__)
  constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  // Another machine's system call numbers are not known here.
  constexpr uint32_t arch = 0;
  if (arch == 0) return false;
#endif
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_link
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 1, 0),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | uint32_t(error)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the system lets a file with no name be made but not be named (a
// sandbox that refuses links, a file system with unnamed files but no
// links), a write beside its file still goes through with a named
// temporary, single or batched, over an old file or as a new one, and
// nothing else is left beside the files.
TEST_F(SaveArea, AWriteBesideItsFileWorksWhereLinksAreRefused) {
  for (const int error : {EPERM, EACCES}) {
    SCOPED_TRACE(error);
    const std::string folder = root_ + "/picked" + std::to_string(error) + "/";
    ASSERT_TRUE(os::CreatePathDirectories(folder + "x"));
    Write(folder + "slot.sav", "old");
    Write(folder + "batch.sav", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!RefuseLinks(error)) _exit(77);
      if (linkat(AT_FDCWD, (folder + "slot.sav").c_str(), AT_FDCWD, (folder + "l").c_str(), 0) == 0 ||
          errno != error)
        _exit(78);
      bool ok = LoadSave_WritePath(Mapped(folder + "slot.sav"), "new", 3);
      ok = LoadSave_WritePath(Mapped(folder + "fresh.sav"), "fresh", 5) && ok;
      LoadSave_FileBatch batch;
      for (const char* name : {"batch.sav", "fresh-batch.sav"})
        ok = batch.Begin(Mapped(folder + name)) && batch.Write(name, std::strlen(name)) && batch.End(true) && ok;
      _exit(batch.Commit() && ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no system call filter can be set here";
    ASSERT_NE(WEXITSTATUS(status), 78) << "the filter refuses links";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(folder + "slot.sav"), "new");
    EXPECT_EQ(ReadAll(folder + "fresh.sav"), "fresh");
    EXPECT_EQ(ReadAll(folder + "batch.sav"), "batch.sav");
    EXPECT_EQ(ReadAll(folder + "fresh-batch.sav"), "fresh-batch.sav");
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"batch.sav", "fresh-batch.sav", "fresh.sav", "slot.sav"}));
  }
}

}  // namespace
