// The runner executable as a player or a script starts it.
#include "input/recording.h"
#include "os/crash.h"
#include "world/runner/winmain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Child {
  pid_t pid = -1;
};

// Standard error goes to errFile when one is given; the child starts in
// folder when one is given.
// With noDisplay the child has no display to open a window on, as on a
// machine reached without one; with systemAudio it opens the sound device a
// player's would (SDL's own choice) rather than the silent one.
// Standard output goes to outFile when one is given.
Child Start(const std::vector<std::string>& args, const char* program = GG_RUNNER_PATH,
            const std::string& errFile = "", const std::string& folder = "", bool noDisplay = false,
            bool systemAudio = false, const std::string& outFile = "") {
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    if (noDisplay) {
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    freopen(outFile.empty() ? "/dev/null" : outFile.c_str(), "w", stdout);
    freopen(errFile.empty() ? "/dev/null" : errFile.c_str(), "w", stderr);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    if (systemAudio) unsetenv("SDL_AUDIODRIVER");
    else setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execv(program, argv.data());
    _exit(127);
  }
  return c;
}

int Wait(const Child& c) {
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 1000 + WTERMSIG(status);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until the file holds the text, polling every few milliseconds for up
// to a minute (a loaded machine starts the game slowly).
bool Said(const std::string& file, const std::string& text, int periodMs = 50) {
  for (int i = 0; i < 60000 / periodMs; ++i) {
    if (ReadAll(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
  }
  return false;
}

// A game without room creation code runs until it is closed: waits for the
// main loop, asks the process to end, and answers its exit code.
int CloseOnceRunning(const Child& c, const std::string& log) {
  const bool running = Said(log, "Entering main loop.");
  kill(c.pid, SIGTERM);
  const int code = Wait(c);
  return running ? code : -1;
}

class RunnerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ggrunnerXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

// Waits for the child to end, for at most two minutes: a run that never ends
// must not hang the suite, while a loaded machine may take many seconds to
// end an honest one. A child still running then is killed (-1).
int WaitBounded(const Child& c) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  while (waitpid(c.pid, &status, WNOHANG) != c.pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(c.pid, SIGKILL);
      Wait(c);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST_F(RunnerProcess, HeadlessWithoutAGameExitsWithOneAndSaysWhy) {
  const std::string err = dir_ + "/err.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless"}, GG_RUNNER_PATH, err)), 1);
  EXPECT_NE(ReadAll(err).find("No game file"), std::string::npos) << ReadAll(err);
  // Missing, a folder, a device, a pipe: each is refused with its name.
  mkfifo((dir_ + "/pipe.dat").c_str(), 0600);
  for (const std::string& game : {dir_ + "/missing.dat", dir_, std::string("/dev/zero"), dir_ + "/pipe.dat"}) {
    EXPECT_EQ(WaitBounded(Start({"grubble", "-headless", "-game", game}, GG_RUNNER_PATH, err, dir_)), 1) << game;
    EXPECT_NE(ReadAll(err).find("Unable to find game!!"), std::string::npos) << game << ": " << ReadAll(err);
  }
}

TEST_F(RunnerProcess, AnImageItCannotReadEndsStartUpWithOne) {
  const std::string game = dir_ + "/bad.dat";
  {
    std::ofstream out(game, std::ios::binary);
    out.write("FORM\x04\0\0\0GEN8", 12);
  }
  const std::string log = dir_ + "/log.txt";
  const std::string err = dir_ + "/err.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", game, "-debugoutput", log}, GG_RUNNER_PATH, err)), 1);
  EXPECT_NE(ReadAll(log).find("Failed to load the game"), std::string::npos);
  // Without any output switch the reason still reaches standard error.
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", game}, GG_RUNNER_PATH, err)), 1);
  EXPECT_NE(ReadAll(err).find("Data image fault: "), std::string::npos) << ReadAll(err);
  EXPECT_NE(ReadAll(err).find("Failed to load the game " + game), std::string::npos) << ReadAll(err);
}

TEST_F(RunnerProcess, AnArgumentHoldingQuotesStaysOneArgument) {
  const std::string log = dir_ + "/log.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", dir_ + "/missing.dat", "x\" -debugoutput \"" + log})), 1);
  EXPECT_NE(access(log.c_str(), F_OK), 0) << "the argument was split into switches";
}

TEST_F(RunnerProcess, AGameNameMappedElsewhereSaysWhichFileItLoads) {
  // Not at the path given, the name is looked for in the current folder (and
  // the save area): the run says which file that is.
  {
    std::ofstream out(dir_ + "/x.dat", std::ios::binary);
    out.write("FORM\x04\0\0\0GEN8", 12);
  }
  const std::string err = dir_ + "/err.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", "/nonexistent/x.dat"}, GG_RUNNER_PATH, err, dir_)), 1);
  const std::string text = ReadAll(err);
  EXPECT_NE(text.find("/nonexistent/x.dat not found; loading "), std::string::npos) << text;
  EXPECT_NE(text.find("/x.dat in its place"), std::string::npos) << text;
}

TEST_F(RunnerProcess, CloseRequestEndsARunningGameWithZero) {
  const std::string game = dir_ + "/empty.dat";
  {
    std::ofstream out(game, std::ios::binary);
    out.write("FORM\0\0\0\0", 8);
  }
  const std::string log = dir_ + "/log.txt";
  Child c = Start({"grubble", "-game", game, "-debugoutput", log});
  ASSERT_TRUE(Said(log, "Entering main loop.")) << ReadAll(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The terminate request ends the run as closing the window does.
  kill(c.pid, SIGTERM);
  EXPECT_EQ(Wait(c), 0);
  EXPECT_NE(ReadAll(log).find("minFPS, maxFPS, avgFPS"), std::string::npos);
}

TEST_F(RunnerProcess, TheLinkedInGameStartsHeadlessAndEndsWithZero) {
  const std::string log = dir_ + "/log.txt";
  // Headless, the game ends with 0 once its first room's creation code ran;
  // "-game" naming the program itself (as a return from another game does)
  // runs the linked-in image too.
  for (const std::vector<std::string>& game : {std::vector<std::string>{},
                                               std::vector<std::string>{"-game", GG_GAME_RUNNER_PATH}}) {
    std::vector<std::string> args = {"grubble", "-headless", "-debugoutput", log};
    args.insert(args.end(), game.begin(), game.end());
    std::remove(log.c_str());
    EXPECT_EQ(Wait(Start(args, GG_GAME_RUNNER_PATH)), 0);
    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("Process Chunk: ROOM"), std::string::npos) << text;
    EXPECT_NE(text.find("Run_Start"), std::string::npos) << text;
    EXPECT_EQ(text.find("Failed to load the game"), std::string::npos);
    EXPECT_EQ(text.find("Unable to find"), std::string::npos);
  }
}

// A game file that leads nowhere does not start the linked-in game in its
// place: the run names the file, says what is wrong with it and ends with 1,
// with a window or without.
TEST_F(RunnerProcess, TheLinkedInGameGivenAGameFileThatLeadsNowhereEndsWithOne) {
  const std::string err = dir_ + "/err.txt";
  const std::string bad = dir_ + "/bad.dat";
  {
    std::ofstream out(bad, std::ios::binary);
    out.write("FORM\x04\0\0\0GEN8", 12);
  }
  struct Case {
    std::string game, said;
  };
  const std::vector<Case> cases = {
      {dir_ + "/nonexistent.dat", "Unable to find game!!: " + dir_ + "/nonexistent.dat (no such file)"},
      {dir_, "Unable to find game!!: " + dir_ + " (not a readable file)"},
      {bad, "Failed to load the game " + bad},
  };
  for (const Case& c : cases) {
    for (bool headless : {true, false}) {
      std::vector<std::string> args = {"grubble", "-game", c.game};
      if (headless) args.push_back("-headless");
      EXPECT_EQ(WaitBounded(Start(args, GG_GAME_RUNNER_PATH, err, dir_, !headless)), 1) << c.game;
      const std::string text = ReadAll(err);
      EXPECT_NE(text.find(c.said), std::string::npos) << text;
      EXPECT_EQ(text.find("Sound files missing"), std::string::npos) << "the linked-in game started: " << text;
    }
  }
}

// Without a sound card the sound library's own complaints stay off standard
// error: the engine says what it has to say in its own words.
TEST_F(RunnerProcess, TheLinkedInGameStartsWithoutTheSoundLibrarysNoise) {
  const std::string err = dir_ + "/err.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless"}, GG_GAME_RUNNER_PATH, err, dir_, false, true)), 0);
  EXPECT_EQ(ReadAll(err).find("ALSA lib"), std::string::npos) << ReadAll(err);
}

TEST_F(RunnerProcess, TheLinkedInGameRunsInItsWindowUntilClosed) {
  const std::string log = dir_ + "/log.txt";
  EXPECT_EQ(CloseOnceRunning(Start({"grubble", "-debugoutput", log}, GG_GAME_RUNNER_PATH), log), 0);
  EXPECT_NE(ReadAll(log).find("minFPS, maxFPS, avgFPS"), std::string::npos) << ReadAll(log);
}

TEST_F(RunnerProcess, AGameFileRunsAndABrokenOneFailsWithItsFault) {
  const std::string log = dir_ + "/log.txt";
  EXPECT_EQ(CloseOnceRunning(Start({"grubble", "-headless", "-game", GG_SCENERY_IMAGE, "-debugoutput", log}),
                             log),
            0);
  EXPECT_NE(ReadAll(log).find("Entering main loop."), std::string::npos) << ReadAll(log);

  const std::string game = dir_ + "/cycle.dat";
  {
    std::ifstream in(GG_FIXTURE_DIR "/tiny.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes[4] ^= 1;   // the FORM length word no longer matches
    std::ofstream out(game, std::ios::binary);
    out << bytes;
  }
  const std::string log2 = dir_ + "/log2.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", game, "-debugoutput", log2})), 1);
  const std::string text = ReadAll(log2);
  EXPECT_NE(text.find("Data image: FORM length word"), std::string::npos) << text;
  EXPECT_NE(text.find("Failed to load the game"), std::string::npos);
}

TEST_F(RunnerProcess, HeadlessEndsWithZeroRightAfterTheFirstRoomCreationCode) {
  const std::string log = dir_ + "/log.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", GG_FIXTURE_DIR "/world.dat", "-debugoutput", log})), 0);
  const std::string text = ReadAll(log);
  // The first room's code runs inside the game start, before the main loop.
  EXPECT_NE(text.find("Preparing 5 objects:"), std::string::npos) << text;
  EXPECT_EQ(text.find("Entering main loop."), std::string::npos) << text;
}

TEST_F(RunnerProcess, CodeNamingAnUnknownFunctionEndsWithOne) {
  // The tiny game calls a built-in function that no registry knows.
  const std::string log = dir_ + "/log.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", GG_FIXTURE_DIR "/tiny.dat", "-debugoutput", log})), 1);
  EXPECT_NE(ReadAll(log).find("Unable to find function no_such_builtin"), std::string::npos) << ReadAll(log);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sends a terminate signal and answers the exit code as WaitBounded does.
int Terminate(const Child& c) {
  kill(c.pid, SIGTERM);
  return WaitBounded(c);
}

// How soon a run must end once told to: judged by the shorter of two runs'
// times, which a loaded machine moves little; the sanitizers' runner frees
// its memory several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kEndSeconds = 3.5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kEndSeconds = 3.5;
#else
constexpr double kEndSeconds = 1.0;
#endif
#else
constexpr double kEndSeconds = 1.0;
#endif

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The steps a run recording its input has run so far: it writes one frame
// of input a step, whole.
int64_t StepsRecorded(const std::string& recording) {
  struct stat st;
  if (stat(recording.c_str(), &st) != 0) return 0;
  return int64_t(st.st_size) / int64_t(kRecordedFrameSize);
}

// Asked to end while it still starts (the signal is sent as soon as it says
// it runs unseen, before it has read its game), the game goes no further and
// ends with 0, reporting no failure: it makes no window and no device for a
// run that is ending, and its log stops short of the steps that follow a
// whole load. It ends soon after the signal: the shorter of two runs' times
// is judged, and a window left out in one of them at least, since a loaded
// machine may hold back the signal of one run until the next stage.
TEST_F(RunnerProcess, ATerminateSignalDuringStartUpEndsTheRunAtOnce) {
  double shortest = 1e9;
  int windowsMade = 0;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string err = dir_ + "/err" + std::to_string(run) + ".txt";
    const std::string log = dir_ + "/log" + std::to_string(run) + ".txt";
    Child c = Start({"grubble", "-debugoutput", log}, GG_GAME_RUNNER_PATH, err, dir_, true);
    ASSERT_TRUE(Said(err, "No window can be shown", 5)) << ReadAll(err);
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(Terminate(c), 0);
    shortest = std::min(shortest, SecondsSince(signalled));
    const std::string text = ReadAll(log);
    if (text.find("Create Window") != std::string::npos) ++windowsMade;
    EXPECT_EQ(text.find("PrepareGame()"), std::string::npos) << "the load went on after the signal:\n" << text;
    EXPECT_EQ(text.find("Entering main loop."), std::string::npos) << text;
    EXPECT_EQ(ReadAll(err).find("Failed"), std::string::npos) << ReadAll(err);
  }
  EXPECT_LT(shortest, kEndSeconds) << "seconds from the signal to the end, the shorter of two runs";
  EXPECT_LT(windowsMade, 2) << "both runs made their window after the signal";
}

// The game copied alone, without its music, run where there is no display:
// each fault is said once on standard error, the run goes on unseen, a
// terminate signal ends it cleanly within the step it arrives in and soon
// after (the shorter of two runs' times judged), and its summary gives the rates it ran at (no more than its 60 frames a second).
// The run records its input, one frame a step, which counts its steps.
TEST_F(RunnerProcess, TheGameCopiedAloneWithoutADisplaySaysSoAndEndsOnTerminate) {
  const std::string program = dir_ + "/grubble";
  ASSERT_EQ(std::system(("cp " GG_GAME_RUNNER_PATH " " + program).c_str()), 0);
  // Two runs side by side, each ended in turn: the shorter of their end
  // times is judged.
  struct Run {
    std::string log, err, steps;
    Child c;
  };
  std::vector<Run> runs(2);
  for (size_t i = 0; i < runs.size(); ++i) {
    Run& r = runs[i];
    const std::string n = std::to_string(i);
    r.log = dir_ + "/log" + n + ".txt", r.err = dir_ + "/err" + n + ".txt", r.steps = dir_ + "/input" + n + ".rec";
    r.c = Start({"grubble", "-debugoutput", r.log, "-record", r.steps}, program.c_str(), r.err, dir_, true);
  }
  for (Run& r : runs) {
    if (!Said(r.log, "Entering main loop.")) {
      for (Run& k : runs) kill(k.c.pid, SIGKILL), Wait(k.c);
      FAIL() << ReadAll(r.err);
    }
  }
  // Two and a half seconds of steps at the game's rate (whole seconds for
  // the summary however slowly they come).
  for (Run& r : runs) {
    for (int i = 0; i < 2400 && StepsRecorded(r.steps) < 150; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (StepsRecorded(r.steps) < 150) {
      const int64_t recorded = StepsRecorded(r.steps);
      for (Run& k : runs) kill(k.c.pid, SIGKILL), Wait(k.c);
      FAIL() << "the run recorded " << recorded << " steps:\n" << ReadAll(r.log);
    }
  }
  double shortest = 1e9;
  for (Run& r : runs) {
    // Sent while the run is stopped, the signal is taken before it goes on:
    // from there it may finish the step it is in, no more.
    ASSERT_EQ(kill(r.c.pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(r.c.pid, &status, WUNTRACED), r.c.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    const int64_t before = StepsRecorded(r.steps);
    kill(r.c.pid, SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    kill(r.c.pid, SIGCONT);
    EXPECT_EQ(WaitBounded(r.c), 0);
    shortest = std::min(shortest, SecondsSince(signalled));
    EXPECT_LE(StepsRecorded(r.steps) - before, 1) << "steps run after the signal";
  }
  EXPECT_LT(shortest, kEndSeconds) << "seconds from the signal to the end, the shorter of two runs";

  for (const Run& r : runs) {
    const std::string text = ReadAll(r.err);
    EXPECT_EQ(Count(text, "No window can be shown: "), 1) << text;
    EXPECT_EQ(Count(text, "\n"), 2) << "nothing else: " << text;
    EXPECT_EQ(Count(text, "Sound files missing ("), 1) << text;
    EXPECT_NE(text.find("mus_cave1.ogg"), std::string::npos) << text;
    EXPECT_NE(text.find("looked for in " + dir_ + "/"), std::string::npos) << text;

    const std::string summary = ReadAll(r.log);
    // Unseen, its frames are still drawn and presented (the first one noted,
    // after the main loop began); the shaders compiled after it said nothing.
    EXPECT_EQ(Count(summary, "First frame presented.\n"), 1) << summary;
    EXPECT_GT(summary.find("First frame presented."), summary.find("Entering main loop.")) << summary;
    const size_t at = summary.find("minFPS, maxFPS, avgFPS\n");
    ASSERT_NE(at, std::string::npos) << summary;
    int lowest = -1, highest = -1, overall = -1;
    ASSERT_EQ(std::sscanf(summary.c_str() + at + 23, "%d, %d, %d", &lowest, &highest, &overall), 3);
    // A frame longer than a second (a loaded machine, a sanitized runner
    // decoding a page) makes a true lowest of 0.
    EXPECT_GE(lowest, 0);
    EXPECT_LE(lowest, overall);
    EXPECT_GT(overall, 0);
    EXPECT_LE(overall, highest);
    EXPECT_LE(highest, 61);
  }
}

// A newcomer's terminal: each fault that stops the start is said once, on
// standard error, in one line, and nothing reaches standard output; the
// run ends with 1 and the game built in never starts in its place.
TEST_F(RunnerProcess, AStartThatFailsSaysItOnceOnStandardErrorAlone) {
  const std::string err = dir_ + "/err.txt", out = dir_ + "/out.txt";
  const std::string bad = dir_ + "/bad.dat";
  {
    std::ofstream image(bad, std::ios::binary);
    image.write("FORM\x04\0\0\0GEN8", 12);
  }
  struct Case {
    std::vector<std::string> args;
    std::string said;  // the whole line, or its start when it ends in "..."
  };
  std::vector<Case> cases = {
      {{"-game", dir_ + "/missing.dat"}, "Unable to find game!!: " + dir_ + "/missing.dat (no such file)"},
      {{"-game", dir_}, "Unable to find game!!: " + dir_ + " (not a readable file)"},
      {{"-game", bad}, "Failed to load the game " + bad + " (Data image fault: FORM: ..."},
      {{"-game"}, "Missing argument for -game"},
      {{"-noaudio", "-game"}, "Missing argument for -game"},
      {{"-profiledump", "p.txt"}, "Missing argument for -profiledump"},
  };
  for (const char* name : {"-exit", "-dir", "-record", "-remotedebug", "-playback", "-output", "-debugoutput",
                           "-sleepmargin"})
    cases.push_back({{name}, std::string("Missing argument for ") + name});
  for (const Case& c : cases) {
    for (bool headless : {false, true}) {
      std::vector<std::string> args = {"grubble"};
      if (headless) args.push_back("-headless");
      args.insert(args.end(), c.args.begin(), c.args.end());
      const std::string what = c.args.front() + (c.args.size() > 1 ? " " + c.args.back() : "") +
                               (headless ? " (headless)" : "");
      EXPECT_EQ(WaitBounded(Start(args, GG_GAME_RUNNER_PATH, err, dir_, !headless, false, out)), 1) << what;
      std::string text = ReadAll(err);
      // Without a display the run says first that no window can be shown.
      if (!headless && text.rfind("No window can be shown: ", 0) == 0) text = text.substr(text.find('\n') + 1);
      if (c.said.size() > 3 && c.said.compare(c.said.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(text.rfind(c.said.substr(0, c.said.size() - 3), 0), 0u) << what << ": " << text;
        EXPECT_EQ(Count(text, "\n"), 1) << what << ": " << text;
      } else {
        EXPECT_EQ(text, c.said + "\n") << what;
      }
      EXPECT_EQ(ReadAll(out), "") << what;
    }
  }
}

// A player's start and end print nothing on standard output; the notes of
// start-up and shutdown (the gamepad count, the frame-rate table) are the
// debug output's, there when "-debugoutput" asks for it.
TEST_F(RunnerProcess, APlayersStartAndEndKeepStandardOutputQuiet) {
  for (bool debugOutput : {false, true}) {
    SCOPED_TRACE(debugOutput);
    const std::string err = dir_ + "/err.txt", out = dir_ + "/out.txt", log = dir_ + "/log.txt";
    const std::string steps = dir_ + "/steps.rec";
    std::remove(log.c_str());
    std::remove(steps.c_str());
    std::vector<std::string> args = {"grubble", "-record", steps};
    if (debugOutput) args.insert(args.end(), {"-debugoutput", log});
    Child c = Start(args, GG_GAME_RUNNER_PATH, err, dir_, true, false, out);
    for (int i = 0; i < 2400 && StepsRecorded(steps) < 30; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(StepsRecorded(steps), 30) << ReadAll(err);
    EXPECT_EQ(Terminate(c), 0);
    const std::string printed = ReadAll(out), noted = ReadAll(log);
    if (!debugOutput) {
      EXPECT_EQ(printed, "");
      EXPECT_EQ(Count(ReadAll(err), "\n"), 1) << "only that no window can be shown: " << ReadAll(err);
    } else {
      for (const char* note : {"Attempting to set gamepadcount to 12\n", "Attempting to set gamepadcount to 0\n",
                               "minFPS, maxFPS, avgFPS\n"}) {
        // (Input ends at the game's end and again at the shutdown: the count is set to 0 twice.)
        EXPECT_GE(Count(noted, note), 1) << note << " in " << noted;
        EXPECT_EQ(Count(printed, note), Count(noted, note)) << note << " in " << printed;
      }
    }
  }
}

TEST(CrashHandler, HeadlessCrashPrintsAndExitsWithOne) {
  EXPECT_EXIT(
      {
        os::InstallCrashHandlers(UnhandledExceptionHandler);
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
