// The runner executable as a player or a script starts it.
#include "os/crash.h"
#include "world/runner/winmain.h"

#include <gtest/gtest.h>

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
Child Start(const std::vector<std::string>& args, const char* program = GG_RUNNER_PATH,
            const std::string& errFile = "", const std::string& folder = "") {
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen(errFile.empty() ? "/dev/null" : errFile.c_str(), "w", stderr);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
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

// A game without room creation code runs until it is closed: waits for the
// main loop, asks the process to end, and answers its exit code.
int CloseOnceRunning(const Child& c, const std::string& log) {
  bool running = false;
  // Up to a minute: a loaded machine starts the game slowly.
  for (int i = 0; i < 1200 && !running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = ReadAll(log).find("Entering main loop.") != std::string::npos;
  }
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

// Waits at most a few seconds: a game file that never ends must not hang the run.
int WaitBounded(const Child& c) {
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(c.pid, SIGKILL);
  Wait(c);
  return -1;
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
  bool running = false;
  // Up to a minute: a loaded machine starts the game slowly.
  for (int i = 0; i < 1200 && !running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = ReadAll(log).find("Entering main loop.") != std::string::npos;
  }
  ASSERT_TRUE(running) << ReadAll(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The window system turns the termination request into a close message.
  kill(c.pid, SIGTERM);
  EXPECT_EQ(Wait(c), 0);
  EXPECT_NE(ReadAll(log).find("minFPS, maxFPS, avgFPS"), std::string::npos);
}

TEST_F(RunnerProcess, TheLinkedInGameStartsHeadlessAndEndsWithZero) {
  const std::string log = dir_ + "/log.txt";
  // A game file on the command line does not replace the linked-in image.
  // Headless, the game ends with 0 once its first room's creation code ran.
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", dir_ + "/missing.dat", "-debugoutput", log},
                       GG_GAME_RUNNER_PATH)),
            0);
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("Process Chunk: ROOM"), std::string::npos) << text;
  EXPECT_NE(text.find("Run_Start"), std::string::npos) << text;
  EXPECT_EQ(text.find("Failed to load the game"), std::string::npos);
  EXPECT_EQ(text.find("Unable to find"), std::string::npos);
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

TEST(CrashHandler, HeadlessCrashPrintsAndExitsWithOne) {
  EXPECT_EXIT(
      {
        os::InstallCrashHandlers(UnhandledExceptionHandler);
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
