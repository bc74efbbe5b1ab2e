// A test that works in a fresh program folder (the current folder) and a
// fresh save area under a temporary root, both removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "files/loadsave.h"
#include "os/paths.h"

// Puts the calling process (a test's child) in new namespaces of the kinds
// flags names (CLONE_NEWNS, CLONE_NEWPID...), in a user namespace of its own
// as well when it is not privileged, its user and group mapped to
// themselves; false when the system allows neither.
inline bool UnshareInOwnUserNamespace(int flags) {
  if (unshare(flags) == 0) return true;
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | flags) != 0) return false;
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
  std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
  return true;
}

// Puts the calling process (a test's child) in a mount namespace of its own
// (UnshareInOwnUserNamespace), with its mounts private to it, and mounts a
// file system of that type and those options at the place; false when the
// system allows none of that.
inline bool MountInOwnNamespace(const char* type, const std::string& place, const char* options) {
  if (!UnshareInOwnUserNamespace(CLONE_NEWNS)) return false;
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", place.c_str(), type, 0, options) == 0;
}

class SaveAreaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ggfilesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    game_ = root_ + "/game/";
    save_ = root_ + "/save/";
    ASSERT_TRUE(os::CreatePathDirectories(game_ + "x"));
    ASSERT_TRUE(os::CreatePathDirectories(save_ + "x"));
    oldCwd_ = os::CurrentDirectory();
    ASSERT_EQ(chdir(game_.c_str()), 0);
    LoadSave_SetRoots(save_, game_, game_);
  }
  void TearDown() override {
    LoadSave_SetRoots("", "", "");
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    std::system(("rm -rf " + root_).c_str());
  }
  std::string root_, game_, save_, oldCwd_;
};
