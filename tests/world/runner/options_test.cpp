/*
 * Checks how ReadOptionsIni carries an ini text into the runner's shared globals: the [Windows]
 * section sets the runner settings, the [DEFAULT] section sets orientation, debug and trace, and a
 * choice already marked as given on the command line keeps its value. The fixture clears the
 * runner settings and orientation and saves and restores the sleep margin around each test,
 * because each test writes these globals.
 */
#include "core/timer.h"
#include "files/ini_file.h"
#include "gfx/debug_overlay.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"

#include <gtest/gtest.h>

namespace {

class OptionsIni : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with no command-line choice marked as given, so the ini values apply.
    g_Runner = RunnerSettings{};
    margin_ = g_SleepMargin;
    g_DisplayOrientation = DisplayOrientation{};
  }
  void TearDown() override {
    g_Runner = RunnerSettings{};
    g_SleepMargin = margin_;
    g_DisplayOrientation = DisplayOrientation{};
  }
  void Read(const char* text) {
    IniFile ini;
    ini.LoadFromString(text);
    ReadOptionsIni(&ini);
  }
  int32_t margin_ = 0;
};

TEST_F(OptionsIni, WindowsSectionSetsTheRunnerSettings) {
  // A negative SleepMargin comes out as 0, and VertexBufferMethod=2 sets vertexBufferNone.
  Read("[Windows]\nSleepMargin=-5\nAlternateSyncMethod=1\nVertexBufferMethod=2\nCreateTexturesOnDemand=1\n");
  EXPECT_EQ(g_SleepMargin, 0);
  EXPECT_TRUE(g_Runner.alternateSync);
  EXPECT_TRUE(g_Runner.vertexBufferNone);
  EXPECT_TRUE(g_CreateTexturesOnDemand);
}

TEST_F(OptionsIni, CommandLineChoicesWin) {
  // With the given flags set, the ini's SleepMargin=7 and VertexBufferMethod=2 are ignored, so the
  // command line's values stand.
  g_Runner.sleepMarginGiven = true;
  g_SleepMargin = 0;
  g_Runner.vertexBufferGiven = true;
  Read("[Windows]\nSleepMargin=7\nVertexBufferMethod=2\n");
  EXPECT_EQ(g_SleepMargin, 0);
  EXPECT_FALSE(g_Runner.vertexBufferNone);
}

TEST_F(OptionsIni, DefaultSectionOrientationDebugAndTrace) {
  // OrientPortraitFlipped=3 counts as true, as any value other than 0 or False does here.
  Read("[DEFAULT]\nOrientLandscape=True\nOrientPortrait=False\nOrientLandscapeFlipped=0\n"
       "OrientPortraitFlipped=3\nDebug=1\nTrace=1\n");
  EXPECT_TRUE(g_DisplayOrientation.landscape);
  EXPECT_FALSE(g_DisplayOrientation.portrait);
  EXPECT_FALSE(g_DisplayOrientation.landscapeFlipped);
  EXPECT_TRUE(g_DisplayOrientation.portraitFlipped);
  EXPECT_TRUE(g_Runner.debugMode);
  // Debug=1 also sets the overlay flags to 2.
  EXPECT_EQ(DebugOverlayFlags, 2u);
  EXPECT_TRUE(g_Runner.trace);
}

TEST_F(OptionsIni, NoDefaultSectionChangesNoOrientation) {
  g_DisplayOrientation.portrait = false;
  // Orientation keys outside [DEFAULT] are not read, so the false set just before stays.
  Read("[Windows]\nOrientPortrait=True\n");
  EXPECT_FALSE(g_DisplayOrientation.portrait);
}

TEST(Options, ResetGivesTheDefaultsAndShowsErrorsAgain) {
  g_Options.showCursor = false;
  g_Options.systemKeys = false;
  g_Options.spatialIndex = true;
  g_Runner.errorsShown = false;
  // The reset restores cursor and system keys, sets extraFlag to 255 and marks errors as shown
  // again.
  Options_Reset();
  EXPECT_TRUE(g_Options.showCursor);
  EXPECT_TRUE(g_Options.systemKeys);
  EXPECT_TRUE(g_Options.spatialIndex);  // kept across the reset
  EXPECT_EQ(g_Options.extraFlag, 255);
  EXPECT_TRUE(g_Runner.errorsShown);
  g_Options = GameOptions{};
}

}  // namespace
