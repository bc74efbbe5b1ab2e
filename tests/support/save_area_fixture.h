// A test that works in a fresh program folder (the current folder) and a
// fresh save area under a temporary root, both removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "files/loadsave.h"
#include "os/paths.h"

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
