// A folder of the test process's own for the files its cases write: made on
// first use under the system's temporary folder and removed, with all it
// holds, when the process ends. Two copies of one test program (two build
// trees, two developers) never write into the same place.
//
// A death test of the "threadsafe" style runs its case again in a new copy
// of the program: that copy finds the folder through the environment and
// uses it too, so that what it writes is where the parent looks; only the
// process that made the folder removes it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::string& TestTemp_Folder() {
  static constexpr const char* kVariable = "GG_TEST_TEMP_FOLDER";
  struct Folder {
    std::string path;
    pid_t owner = 0;
    Folder() {
      if (const char* inherited = std::getenv(kVariable); inherited && *inherited) {
        path = inherited;
        return;
      }
      std::error_code ec;
      const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
      std::string pattern = (ec ? std::string("/tmp") : base.string()) + "/gg_test_XXXXXX";
      if (!mkdtemp(pattern.data())) {
        std::perror("cannot make the test's temporary folder");
        std::abort();
      }
      path = pattern;
      owner = getpid();
      setenv(kVariable, path.c_str(), 1);
    }
    ~Folder() {
      // A forked death-test child ends through exit too: the folder is the
      // parent's.
      if (owner != getpid()) return;
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;
  return folder.path;
}

// A path inside the process's folder ("name" may hold sub-folders, which the
// caller makes).
inline std::string TestTemp_Path(const std::string& name) { return TestTemp_Folder() + "/" + name; }
