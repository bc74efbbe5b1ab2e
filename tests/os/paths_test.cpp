/*
 * Checks the path helpers. FullPath folds "." and ".." and doubled separators, and resolves
 * relative names against the current folder. LocalDataDirectory picks its folder from the
 * environment, and CreatePathDirectories makes each folder on a file's path.
 */
#include "os/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "support/scoped_env.h"

TEST(OsPaths, FullPathFoldsDotsAndSeparators) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"/a/b/../c", "/a/c"},
      {"/a/./b//c", "/a/b/c"},
      {"/../x", "/x"},
      {"/a/b/", "/a/b/"},
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(os::FullPath(c.in), c.out) << c.in;
}

TEST(OsPaths, RelativeNamesResolveAgainstTheCurrentFolder) {
  std::string cwd = os::CurrentDirectory();
  // When the current folder is "/", the prefix is dropped, so the result is "/x.txt" rather than
  // "//x.txt".
  EXPECT_EQ(os::FullPath("x.txt"), (cwd == "/" ? "" : cwd) + "/x.txt");
  std::string parent = cwd.substr(0, cwd.rfind('/'));
  // The parent is cut at the last '/'; for "/home" that leaves "", so the expected name is "/y".
  EXPECT_EQ(os::FullPath("../y"), (parent.empty() ? "" : parent) + "/y");
}

TEST(OsPaths, LocalDataDirectoryPrefersXdg) {
  ScopedEnv env({{"XDG_DATA_HOME", "/tmp/xdgtest"}, {"HOME", "/home/someone"}});
  EXPECT_EQ(os::LocalDataDirectory(), "/tmp/xdgtest");
  // An XDG_DATA_HOME that is not absolute is passed over, and HOME + "/.local/share" is used.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(os::LocalDataDirectory(), "/home/someone/.local/share");
}

TEST(OsPaths, CreatePathDirectoriesMakesEveryFolder) {
  char tmpl[] = "/tmp/ggpathsXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string file = std::string(tmpl) + "/a/b/c/file.bin";
  EXPECT_TRUE(os::CreatePathDirectories(file));
  EXPECT_TRUE(os::DirectoryExists(std::string(tmpl) + "/a/b/c"));
  // Only the folders are made; the file named at the end of the path is not created.
  EXPECT_FALSE(os::FileExists(file));
  std::string cmd = std::string("rm -rf ") + tmpl;
  EXPECT_EQ(system(cmd.c_str()), 0);
}
