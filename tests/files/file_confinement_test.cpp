// A game's files stay in its save area (and its program folder, read only)
// whatever it names, whatever folder the runner was started from, and
// whatever the game asks of the options that once opened other places.
#include "files/file_builtins_fixture.h"

#include "files/loadsave.h"
#include "os/files.h"
#include "os/paths.h"
#include "net/loopback.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Confinement : public FileBuiltinsTest {
 protected:
  void SetUp() override {
    FileBuiltinsTest::SetUp();
    // A home folder the runner may be started from, with files a game must
    // neither change nor read, and an outside folder holding a secret.
    home_ = root_ + "/home/";
    Put(home_ + ".bashrc", "the user's");
    Put(home_ + ".ssh/id_test", "key");
    Put(root_ + "/outside/secret.txt", "secret");
  }
  void TearDown() override {
    LoadSave_ClearPermittedPaths();
    FileBuiltinsTest::TearDown();
  }
  // Everything a game could use to write a file by name; how many calls
  // succeeded.
  int WriteEveryWay(const std::string& name) {
    int done = 0;
    const double id = Call("file_text_open_write", {name});
    if (id >= 1) {
      Call("file_text_write_string", {id, "game"});
      Call("file_text_close", {id});
      ++done;
    }
    const double bin = Call("file_bin_open", {name, 1.0});
    if (bin >= 1) {
      Call("file_bin_write_byte", {bin, 65.0});
      Call("file_bin_close", {bin});
      ++done;
    }
    const double buffer = Call("buffer_create", {4.0, 1.0, 1.0});
    Call("buffer_write", {buffer, 1.0, 66.0});
    if (Call("buffer_save", {buffer, name}) >= 0 && std::filesystem::exists(LoadSave_SaveFileName(name.c_str()).str())) ++done;
    Call("buffer_delete", {buffer});
    return done;
  }
  // Everything a game could use to read a file by name; what it read.
  std::string ReadEveryWay(const std::string& name) {
    std::string seen;
    const double id = Call("file_text_open_read", {name});
    if (id >= 1) {
      seen += Text("file_text_read_string", {id});
      Call("file_text_close", {id});
    }
    if (Call("file_exists", {name}) == 1) seen += "<exists>";
    const double buffer = Call("buffer_load", {name});
    if (buffer >= 0) {
      seen += "<loaded>";
      Call("buffer_delete", {buffer});
    }
    return seen;
  }
  std::string home_;
};

// temprloc opens no place beyond the save area: not the root, not the
// area's parent, not a folder outside, however it is spelled; a folder of
// the save area is one the game writes in anyway.
TEST_F(Confinement, TemprlocOpensNoFolderOutsideTheSaveArea) {
  const std::vector<std::string> places = {"/", "..", "../", root_ + "/outside", root_ + "/outside/",
                                           save_ + "..", "/proc/self/root/"};
  for (const std::string& place : places) {
    SCOPED_TRACE(place);
    EXPECT_EQ(Call("buffer_async_group_option", {"temprloc", place}), 0);
  }
  for (const std::string& name :
       {root_ + "/outside/new.txt", root_ + "/outside/secret.txt", std::string("../outside/new.txt"),
        "/proc/self/root" + root_ + "/outside/new.txt", home_ + ".bashrc"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteEveryWay(name), 0);
  }
  EXPECT_EQ(ReadEveryWay(root_ + "/outside/secret.txt"), "");
  EXPECT_EQ(ReadEveryWay("/proc/self/root" + root_ + "/outside/secret.txt"), "");
  EXPECT_EQ(Slurp(root_ + "/outside/secret.txt"), "secret");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/outside/new.txt"));
  EXPECT_EQ(Slurp(home_ + ".bashrc"), "the user's");
  // A folder of the save area takes the game's files as before.
  EXPECT_EQ(Call("buffer_async_group_option", {"temprloc", "tmp"}), 0);
  EXPECT_EQ(WriteEveryWay("tmp/a.txt"), 3);
  EXPECT_TRUE(std::filesystem::exists(save_ + "tmp/a.txt"));
}

// Without a save area no file is written at all, and nothing is read but
// the program folder's: the current folder never stands in for the area.
TEST_F(Confinement, WithoutASaveAreaTheCurrentFolderIsNeitherWrittenNorRead) {
  LoadSave_SetRoots("", game_, game_);
  Put(game_ + "shipped.txt", "shipped");
  for (const std::string& cwd : {home_, game_}) {
    SCOPED_TRACE(cwd);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    for (const std::string& name : {std::string(".bashrc"), std::string("new.txt"), std::string(".config/x.desktop"),
                                    home_ + ".bashrc"})
      EXPECT_EQ(WriteEveryWay(name), 0) << name;
    EXPECT_EQ(ReadEveryWay(".ssh/id_test"), "");
    EXPECT_EQ(Call("directory_exists", {".ssh"}), 0);
    EXPECT_EQ(Text("file_find_first", {".ssh/*", 0.0}), "");
    EXPECT_EQ(Call("file_exists", {"shipped.txt"}), 1) << "the program folder is still read";
  }
  EXPECT_EQ(Slurp(home_ + ".bashrc"), "the user's");
  EXPECT_FALSE(std::filesystem::exists(home_ + "new.txt"));
  EXPECT_FALSE(std::filesystem::exists(home_ + ".config"));
  EXPECT_FALSE(std::filesystem::exists(game_ + "new.txt"));
}

// A file is found by the name it was written under, wherever the runner was
// started from: the save area's parent, an ancestor of it, or the program
// folder. Every writer maps the game's name once.
TEST_F(Confinement, EveryFileIsFoundByTheNameItWasWrittenUnder) {
  const std::string parent = std::filesystem::path(save_).parent_path().parent_path().string() + "/";
  // A server of the test's own for the downloads: every request answers
  // "got".
  LoopbackServer server([](int socket) {
    std::string request;
    char chunk[1024];
    for (ssize_t n; request.find("\r\n\r\n") == std::string::npos && (n = ::read(socket, chunk, sizeof chunk)) > 0;)
      request.append(chunk, size_t(n));
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\ngot";
    if (::write(socket, answer.data(), answer.size()) < 0) return;
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/file";
  for (const std::string& cwd : {parent, root_ + "/", std::string("/"), game_}) {
    SCOPED_TRACE(cwd);
    std::filesystem::remove_all(save_);
    std::filesystem::create_directories(save_);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    const double t = Call("file_text_open_write", {"t.txt"});
    ASSERT_GE(t, 1);
    Call("file_text_write_string", {t, "text"});
    Call("file_text_close", {t});
    EXPECT_EQ(Call("file_exists", {"t.txt"}), 1);
    EXPECT_EQ(Slurp(save_ + "t.txt"), "text");
    for (const double mode : {1.0, 2.0}) {
      const std::string name = "b" + std::to_string(int(mode)) + ".bin";
      const double b = Call("file_bin_open", {name, mode});
      ASSERT_GE(b, 1);
      Call("file_bin_write_byte", {b, 67.0});
      Call("file_bin_close", {b});
      EXPECT_EQ(Call("file_exists", {name}), 1) << name;
      EXPECT_EQ(Slurp(save_ + name), "C") << name;
    }
    const double buffer = Call("buffer_create", {1.0, 1.0, 1.0});
    Call("buffer_write", {buffer, 1.0, 68.0});
    Call("buffer_save", {buffer, save_ + "x"});
    EXPECT_EQ(Call("file_exists", {"x"}), 1);
    EXPECT_EQ(Slurp(save_ + "x"), "D");
    Call("buffer_async_group_begin", {"grp"});
    Call("buffer_save_async", {buffer, "g.dat", 0.0, 1.0});
    Call("buffer_async_group_end");
    g_asyncEvents.clear();
    Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
    ASSERT_EQ(g_asyncEvents.size(), 1u);
    EXPECT_EQ(g_asyncEvents[0].map["status"], "1");
    EXPECT_EQ(Call("file_exists", {"grp/g.dat"}), 1);
    EXPECT_EQ(Slurp(save_ + "grp/g.dat"), "D");
    Call("buffer_delete", {buffer});
    // A download: its event names where it lies, and the game finds it there
    // by the name it asked for.
    const double download = Call("http_get_file", {url, "got/h.txt"});
    ASSERT_GE(download, 0);
    const AsyncEventRecord* answer = nullptr;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         !answer && std::chrono::steady_clock::now() < end;) {
      Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad);
      for (const AsyncEventRecord& e : g_asyncEvents)
        if (e.map.count("id") && e.map.at("id") == std::to_string(int(download)) && e.map.count("http_status"))
          answer = &e;
      if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->map.at("status"), "0");
    EXPECT_EQ(answer->map.at("result"), save_ + "got/h.txt");
    EXPECT_EQ(Call("file_exists", {"got/h.txt"}), 1);
    EXPECT_EQ(Slurp(save_ + "got/h.txt"), "got");
    // Nothing went anywhere else under the save area.
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(save_)) files += e.is_regular_file();
    EXPECT_EQ(files, 6);
  }
}

// A file shipped in the program folder and changed by the game lands in the
// save area under the name it was opened by, and is read back by that name,
// whether the runner was started from an ancestor of the program folder,
// from the root, from elsewhere, from the program folder itself or from the
// save area or a folder of it.
TEST_F(Confinement, AShippedFileChangedInPlaceIsFoundByItsName) {
  Put(game_ + "shipped.txt", "shipped");
  for (const std::string& cwd : {root_ + "/", std::string("/"), home_, game_, save_, save_ + "sub/"}) {
    SCOPED_TRACE(cwd);
    for (const double mode : {1.0, 2.0}) {
      SCOPED_TRACE(mode);
      std::filesystem::remove_all(save_);
      std::filesystem::create_directories(save_ + "sub");
      ASSERT_EQ(chdir(cwd.c_str()), 0);
      const double b = Call("file_bin_open", {"shipped.txt", mode});
      ASSERT_GE(b, 1);
      Call("file_bin_write_byte", {b, 88.0});
      Call("file_bin_close", {b});
      const std::string written = cwd == save_ + "sub/" ? save_ + "sub/shipped.txt" : save_ + "shipped.txt";
      EXPECT_EQ(Slurp(written), mode == 1.0 ? "X" : "Xhipped");
      const double t = Call("file_text_open_read", {"shipped.txt"});
      ASSERT_GE(t, 1);
      EXPECT_EQ(Text("file_text_read_string", {t}), mode == 1.0 ? "X" : "Xhipped");
      Call("file_text_close", {t});
      int files = 0;
      for (const auto& e : std::filesystem::recursive_directory_iterator(save_)) files += e.is_regular_file();
      EXPECT_EQ(files, 1) << "nothing lands elsewhere in the save area";
    }
  }
  EXPECT_EQ(Slurp(game_ + "shipped.txt"), "shipped");
}

// Links planted in the save area (by the user, or another process) lead
// no listing, folder test, attribute, rename or folder removal out of it,
// as they lead no open: with the kernel's confinement and with the walk of
// a kernel without it.
TEST_F(Confinement, ListingsAndFolderTestsFollowNoLink) {
  struct Walks {
    ~Walks() { os::UseFolderWalksForTests(false); }
  } walks;
  Put(root_ + "/outside/inner/deep.txt", "deep");
  ASSERT_EQ(symlink((root_ + "/outside").c_str(), (save_ + "lnk").c_str()), 0);
  ASSERT_EQ(symlink(root_.c_str(), (save_ + "lnkup").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/outside/secret.txt").c_str(), (save_ + "lnkfile").c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/root", (save_ + "proc").c_str()), 0);
  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "walked" : "the kernel's confinement");
    os::UseFolderWalksForTests(walk);
    std::filesystem::remove_all(save_ + "real");
    Put(save_ + "real/a.txt", "a");
    for (const std::string& mask : std::vector<std::string>{std::string("lnk/*"), std::string("lnk/*.txt"), "lnkup/*", "lnkup/outside/*", "real/../lnk/*", "proc/*",
                                    "proc" + root_ + "/*"}) {
      EXPECT_EQ(Text("file_find_first", {mask, 0.0}), "") << mask;
      EXPECT_EQ(Text("file_find_first", {mask, 16.0}), "") << mask;
    }
    for (const std::string& name : std::vector<std::string>{std::string("lnk"), std::string("lnk/inner"), std::string("lnkup"), "lnkup/outside", "proc", "proc/tmp"})
      EXPECT_EQ(Call("directory_exists", {name}), 0) << name;
    for (const std::string& name : std::vector<std::string>{std::string("lnkfile"), std::string("lnk"), std::string("lnk/secret.txt"), "lnkup/outside/secret.txt"})
      EXPECT_EQ(Call("file_attributes", {name}), 0) << name;
    std::vector<std::string> names;
    for (std::string n = Text("file_find_first", {"*", 16.0}); !n.empty(); n = Text("file_find_next"))
      names.push_back(n);
    EXPECT_EQ(names, std::vector<std::string>{"real"}) << "links are not listed";
    EXPECT_EQ(Text("file_find_first", {"real/*", 0.0}), "a.txt");
    EXPECT_EQ(Call("directory_exists", {"real"}), 1);
    EXPECT_EQ(Call("file_attributes", {"real/a.txt"}), 32);
    EXPECT_EQ(Call("directory_create", {"lnk/made"}), 0);
    EXPECT_EQ(Call("file_rename", {"real/a.txt", "lnk/a.txt"}), 0);
    EXPECT_EQ(Call("file_rename", {"real/a.txt", "real/b.txt"}), 1);
    Call("directory_destroy", {"lnk/inner"});
    Call("directory_destroy", {"lnkup/outside"});
    Call("directory_destroy", {"lnk"});
    EXPECT_EQ(Slurp(root_ + "/outside/inner/deep.txt"), "deep");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/outside/made"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/outside/a.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(save_ + "lnk")) << "a link is removed by file_delete alone";
    Call("directory_destroy", {"real"});
    EXPECT_FALSE(std::filesystem::exists(save_ + "real"));
  }
}


// A second process swapping the save area's folder for a link to a place
// outside, and back, over and over while the game writes: every write lands
// in the area or fails, and none reaches the place the link leads to, with
// the kernel's confinement and with the walk of a kernel without it. (A
// save area of a launched game, a folder of its launcher's area, here.)
TEST_F(Confinement, AnAreaSwappedForALinkWhileTheGameWritesLeadsNoFileOut) {
  struct Restore {
    ~Restore() {
      os::UseFolderWalksForTests(false);
      LoadSave_SetSaveAreaBase("");
    }
  } restore;
  const std::string area = save_ + "slot/", moved = save_ + "slot.moved", outside = root_ + "/outside/";
  std::filesystem::create_directories(area);
  LoadSave_SetRoots(area, game_, game_);
  LoadSave_SetSaveAreaBase(root_ + "/");
  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "walked" : "the kernel's confinement");
    os::UseFolderWalksForTests(walk);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
      const std::string slot = save_ + "slot";
      while (!stop) {
        if (rename(slot.c_str(), moved.c_str()) != 0) continue;
        if (symlink(outside.c_str(), slot.c_str()) == 0) {
          std::this_thread::yield();
          unlink(slot.c_str());
        }
        // A write may have made the folder afresh meanwhile: the moved one
        // takes its place again.
        std::error_code ignored;
        while (rename(moved.c_str(), slot.c_str()) != 0) std::filesystem::remove_all(slot, ignored);
        ++swaps;
      }
    });
    int written = 0;
    for (int i = 0; i < 600 && (i < 100 || swaps < 50); ++i) {
      const std::string name = "f" + std::to_string(i % 50) + ".txt";
      written += WriteEveryWay(i % 3 ? name : "sub/" + name) > 0;
      Call("directory_create", {"made" + std::to_string(i % 7)});
    }
    stop = true;
    swapper.join();
    EXPECT_GT(written, 0) << "writes between the swaps land in the area";
    EXPECT_GT(swaps, 0);
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_ + "/outside")) out.push_back(e.path());
    EXPECT_EQ(out, std::vector<std::string>{root_ + "/outside/secret.txt"}) << "nothing made outside";
    EXPECT_EQ(Slurp(outside + "secret.txt"), "secret");
    std::vector<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(root_)) beside.push_back(e.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"game", "home", "outside", "save"})) << "no runner's folder beside it";
    TakeConsole();
  }
}

}  // namespace
