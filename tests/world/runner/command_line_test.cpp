/*
 * Tests how the runner's command line is parsed into the global settings `g_Runner`. They cover
 * splitting into tokens with quotes and control bytes, what each switch does, launch tokens, the
 * sleep margin, faults for switches that lack their argument, and the limits on token length and
 * parameter count. `BuildCommandLine` is also tested, joining an argument array back into one
 * line. Parsing writes to globals, so the fixture resets `g_Runner` before and after each of its
 * tests and puts `g_SleepMargin` back as it found it.
 */
#include "core/timer.h"
#include "external/dll_call.h"
#include "world/runner/command_line.h"
#include "world/runner/runner_globals.h"
#include "gfx/debug_overlay.h"
#include "os/time.h"

#include <gtest/gtest.h>

namespace {

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Runner = RunnerSettings{};
    // `g_SleepMargin` is a global apart from `RunnerSettings`, so resetting `g_Runner` does not
    // restore it; it is saved here and restored in `TearDown`.
    savedMargin_ = g_SleepMargin;
  }
  void TearDown() override {
    g_Runner = RunnerSettings{};
    g_SleepMargin = savedMargin_;
  }
  int32_t savedMargin_ = 0;
};

TEST_F(CommandLine, QuotedArgumentIsOneTokenWithoutQuotes) {
  ParseCommandLine("grubble.exe -game \"/my games/the game.dat\" -headless");
  EXPECT_TRUE(g_Runner.hasGameFile);
  EXPECT_EQ(g_Runner.gameFileName, "/my games/the game.dat");
  EXPECT_TRUE(g_Runner.headless);
  std::vector<std::string> expected = {"grubble.exe", "-game", "/my games/the game.dat", "-headless"};
  EXPECT_EQ(g_Runner.parameters, expected);
}

TEST_F(CommandLine, TokensSplitOnEveryControlByteAndBlank) {
  std::string tok;
  // Leading blanks are skipped, and the tab and newline each end a token. A closing quote does not
  // end one, so `"c d"e` becomes the single token `c de`, and the returned position ends at the
  // text's end.
  std::string text = "  a\tb\n\"c d\"e";
  size_t pos = NextCommandLineToken(0, text, &tok);
  EXPECT_EQ(tok, "a");
  pos = NextCommandLineToken(pos, text, &tok);
  EXPECT_EQ(tok, "b");
  pos = NextCommandLineToken(pos, text, &tok);
  EXPECT_EQ(tok, "c de");
  EXPECT_EQ(pos, text.size());
}

TEST_F(CommandLine, EverySwitchSetsItsSetting) {
  ParseCommandLine(
      "x -debug -trace -vmtrace -ext -noerrors -oldexec -noaudio -inawindow -exit ret.dat -dir d "
      "-record rec.bin -software -intel -audiodebug -networkdebug -vanillaGFX -output rel.txt "
      "-debugoutput dbg.txt -headless -profiledump prof.txt 120 -sleepmargin 4 -multivb -novb "
      "-compresstextures -manualvsync -nodirectinput -remotedebug 6510 -remotedebugwait");
  const RunnerSettings& r = g_Runner;
  EXPECT_TRUE(r.debugMode);
  // Besides setting `debugMode`, `-debug` sets the overlay bits 2 and 0x10 in the global
  // `DebugOverlayFlags`.
  EXPECT_EQ(DebugOverlayFlags, 2u | 0x10u);
  EXPECT_TRUE(r.trace && r.vmTrace && r.extensionsOff && r.noAudio && r.inAWindow);
  EXPECT_TRUE(g_DllCallsOff) << "-ext keeps library code from running";
  // `-noerrors` and `-oldexec` work by clearing their settings, `errorsShown` and `codeExecution`,
  // which start out set.
  EXPECT_FALSE(r.errorsShown);
  EXPECT_FALSE(r.codeExecution);
  EXPECT_EQ(r.exitFile, "ret.dat");
  EXPECT_EQ(r.dirSwitch, "d");
  EXPECT_TRUE(r.recording);
  EXPECT_EQ(r.recordFile, "rec.bin");
  EXPECT_TRUE(r.softwareVertexProcessing && r.intelClearWorkaround && r.networkDebug && r.vanillaGfx);
  EXPECT_EQ(r.releaseOutputFile, "rel.txt");
  EXPECT_EQ(r.debugOutputFile, "dbg.txt");
  EXPECT_TRUE(r.headless);
  EXPECT_EQ(r.profileFile, "prof.txt");
  EXPECT_EQ(r.profileFrames, 120);
  EXPECT_EQ(g_SleepMargin, 4);
  EXPECT_TRUE(r.sleepMarginGiven);
  EXPECT_TRUE(r.vertexBufferGiven);
  // With both `-multivb` and `-novb` on the line, the flags end as checked: given set, single
  // clear, none set.
  EXPECT_FALSE(r.vertexBufferSingle);
  EXPECT_TRUE(r.vertexBufferNone);
  // `-manualvsync` is what sets `alternateSync`.
  EXPECT_TRUE(r.compressTextures && r.alternateSync && r.noDirectInput);
  EXPECT_EQ(r.debuggerPort, 6510);
  EXPECT_TRUE(r.debuggerWait);
}

TEST_F(CommandLine, PlaybackSharesTheRecordFileName) {
  ParseCommandLine("x -playback play.bin");
  EXPECT_TRUE(g_Runner.playback);
  EXPECT_FALSE(g_Runner.recording);
  EXPECT_EQ(g_Runner.recordFile, "play.bin");
}

// `-debug` only counts when it comes before `-game`.
TEST_F(CommandLine, DebugAfterAGameFileIsIgnored) {
  ParseCommandLine("x -game a.dat -debug");
  EXPECT_FALSE(g_Runner.debugMode);
  g_Runner = RunnerSettings{};
  ParseCommandLine("x -debug -game a.dat");
  EXPECT_TRUE(g_Runner.debugMode);
}

TEST_F(CommandLine, LaunchTokens) {
  // The scheme may be followed by `//` or not, and one trailing slash is stripped, so `abc//`
  // gives `abc/`. Nothing after the colon still counts as a launch token, with an empty text.
  struct Case { const char* arg; const char* token; } cases[] = {
      {"derarivo://abc/", "abc"},
      {"derarivo:abc", "abc"},
      {"derarivo://abc//", "abc/"},
      {"derarivo:", ""},
  };
  for (const Case& c : cases) {
    g_Runner = RunnerSettings{};
    ParseCommandLine((std::string("x ") + c.arg).c_str());
    EXPECT_TRUE(g_Runner.hasLaunchToken) << c.arg;
    EXPECT_EQ(g_Runner.launchToken, c.token) << c.arg;
  }
  g_Runner = RunnerSettings{};
  ParseCommandLine("x derarivox");
  EXPECT_FALSE(g_Runner.hasLaunchToken);
}

TEST_F(CommandLine, SleepMarginZeroIsKeptAndANegativeOneIsNone) {
  const struct {
    const char* line;
    int32_t margin;
  } cases[] = {{"x -sleepmargin 0", 0}, {"x -sleepmargin 7", 7}, {"x -sleepmargin -5000", 0},
               {"x -sleepmargin -2147483648", 0}};
  for (const auto& c : cases) {
    g_Runner = RunnerSettings{};
    // Presetting 10 shows that a parsed margin of 0 really overwrote the value instead of leaving
    // it.
    g_SleepMargin = 10;
    ParseCommandLine(c.line);
    EXPECT_EQ(g_SleepMargin, c.margin) << c.line;
    EXPECT_TRUE(g_Runner.sleepMarginGiven);
  }
  // Even set some other way, a negative margin never lengthens the sleep:
  // the system is asked for the millisecond, no more.
  g_SleepMargin = -100000;
  // A virtual clock records how long the timer asks to sleep. `InitTimer` runs again after the
  // real source is restored, so later tests are not left on this clock.
  os::VirtualTimeSource clock;
  os::SetTimeSource(&clock);
  InitTimer();
  Timer_SleepMicroseconds(1000);
  const int64_t slept = clock.TotalSlept();
  os::SetTimeSource(nullptr);
  InitTimer();
  EXPECT_EQ(slept, 1000);
}

// A switch that takes an argument and ends the line leaves its setting alone
// and makes the line faulty, naming the switch; the next line read starts
// clean.
TEST_F(CommandLine, MissingArgumentMakesTheLineFaulty) {
  // `-headless` comes before the faulty `-game`, so it still takes effect.
  ParseCommandLine("x -headless -game");
  EXPECT_TRUE(g_Runner.headless);
  EXPECT_FALSE(g_Runner.hasGameFile);
  EXPECT_EQ(g_Runner.commandLineFault, "Missing argument for -game");
  // Trailing blanks are not an argument. The fault text from the previous line is replaced,
  // showing that each parse starts clean.
  ParseCommandLine("x -sleepmargin   ");
  EXPECT_FALSE(g_Runner.sleepMarginGiven);
  EXPECT_EQ(g_Runner.commandLineFault, "Missing argument for -sleepmargin");
  for (const char* name : {"-game", "-exit", "-dir", "-record", "-remotedebug", "-playback", "-output",
                           "-debugoutput", "-profiledump", "-sleepmargin"}) {
    ParseCommandArguments({"grubble", "-noaudio", name});
    EXPECT_EQ(g_Runner.commandLineFault, std::string("Missing argument for ") + name);
    // The two words `a b` satisfy even `-profiledump`, which needs two arguments, so the fault is
    // cleared.
    ParseCommandLine((std::string("x ") + name + " a b").c_str());
    EXPECT_EQ(g_Runner.commandLineFault, "") << name << " with its argument";
  }
  // Both of "-profiledump"'s arguments are needed; the first fault is the one said.
  ParseCommandLine("x -profiledump prof.txt");
  EXPECT_EQ(g_Runner.commandLineFault, "Missing argument for -profiledump");
  // `-game` is taken as the value of `-output`, so it is not read as a switch and no fault arises.
  ParseCommandLine("x -output -game");
  EXPECT_EQ(g_Runner.releaseOutputFile, "-game");
  EXPECT_EQ(g_Runner.commandLineFault, "");
  ParseCommandLine("x -game");
  // The fault left by the line before is cleared by a null line.
  ParseCommandLine(nullptr);
  EXPECT_EQ(g_Runner.commandLineFault, "") << "a null line is no fault";
}

TEST_F(CommandLine, OverLongTokenIsDroppedNotCut) {
  std::string longName(5000, 'a');
  // The 5000-byte name is over the token limit. `-game` still sets `hasGameFile`, but its name
  // stays empty, and parsing goes on to `-headless`.
  ParseCommandLine(("x -game " + longName + " -headless").c_str());
  EXPECT_TRUE(g_Runner.hasGameFile);
  EXPECT_EQ(g_Runner.gameFileName, "");
  EXPECT_TRUE(g_Runner.headless);
}

TEST_F(CommandLine, ParameterListHoldsAtMostAHundredTokens) {
  std::string line = "x";
  // The line has 152 tokens. The list keeps the first 100, `x` through `p98`, but `-headless`
  // after the cutoff still applies.
  for (int i = 0; i < 150; ++i) line += " p" + std::to_string(i);
  line += " -headless";
  ParseCommandLine(line.c_str());
  EXPECT_EQ(g_Runner.parameters.size(), kMaxParameters);
  EXPECT_EQ(g_Runner.parameters.back(), "p98");
  EXPECT_TRUE(g_Runner.headless);
}

TEST_F(CommandLine, NullLineOnlyResetsThePerPassSwitches) {
  // The line's six tokens stay in `parameters` after the null line. `noAudio` is cleared and
  // `codeExecution` is set again, while `headless` is kept.
  ParseCommandLine("x -noaudio -oldexec -headless a b");
  ParseCommandLine(nullptr);
  EXPECT_FALSE(g_Runner.noAudio);
  EXPECT_TRUE(g_Runner.codeExecution);
  EXPECT_TRUE(g_Runner.headless);
  EXPECT_EQ(g_Runner.parameters.size(), 6u);
}

TEST_F(CommandLine, SystemArgumentsStayWholeEvenWithQuotes) {
  // Each argument already given apart is taken whole: its blanks and quotes are not split again,
  // so the embedded `-debugoutput` is never seen as a switch.
  const std::vector<std::string> args = {"grubble", "-game", "a \" -debugoutput \"/tmp/x", "-exit", "b\"c"};
  ParseCommandArguments(args);
  EXPECT_EQ(g_Runner.gameFileName, args[2]);
  EXPECT_TRUE(g_Runner.debugOutputFile.empty());
  EXPECT_EQ(g_Runner.exitFile, "b\"c");
  EXPECT_EQ(g_Runner.parameters, args);
  // The argument after a switch is its value even when it looks like a switch;
  // a switch at the end has none.
  g_Runner = RunnerSettings{};
  ParseCommandArguments({"grubble", "-output", "-headless", "-game"});
  EXPECT_EQ(g_Runner.releaseOutputFile, "-headless");
  EXPECT_FALSE(g_Runner.headless);
  EXPECT_FALSE(g_Runner.hasGameFile);
  EXPECT_EQ(g_Runner.commandLineFault, "Missing argument for -game");
}

TEST(BuildCommandLine, QuotesArgumentsWithBlanks) {
  char a0[] = "grubble", a1[] = "-game", a2[] = "my game.dat", a3[] = "";
  char* argv[] = {a0, a1, a2, a3};
  // An argument with a blank is wrapped in quotes, and an empty argument is written as `""` so it
  // is not lost.
  EXPECT_EQ(BuildCommandLine(4, argv), "grubble -game \"my game.dat\" \"\"");
}

}  // namespace
