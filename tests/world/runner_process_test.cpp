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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Holds the result of fork, which is -1 when the fork failed.
struct Child {
  pid_t pid = -1;
};

Child Start(const std::vector<std::string>& args, const char* program = GG_RUNNER_PATH) {
  Child c;
  c.pid = fork();
  // In the child, argv points into the child's copy of args, which stays valid until execv. The
  // list ends with nullptr as execv requires.
  if (c.pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The runner's own output is discarded, sound uses SDL's dummy driver, and the leak check is
    // off in the started process.
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execv(program, argv.data());
    // _exit(127) is reached only if execv failed. _exit skips the exit handlers and stream flushes
    // that the child inherited from the test process.
    _exit(127);
  }
  return c;
}

int Wait(const Child& c) {
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by a signal is reported as 1000 plus the signal number; SIGTERM (15) gives 1015.
  // This never collides with an exit code from 0 to 255.
  return 1000 + WTERMSIG(status);
}

// A file that cannot be opened reads as the empty string.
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
  // Polls the log every 50 ms, up to 400 times, about 20 seconds in all.
  for (int i = 0; i < 400 && !running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = ReadAll(log).find("Entering main loop.") != std::string::npos;
  }
  kill(c.pid, SIGTERM);
  const int code = Wait(c);
  // The process is always sent SIGTERM. The answer is -1 when the main loop was never seen, so a
  // test expecting 0 fails.
  return running ? code : -1;
}

class RunnerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ggrunnerXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Removes the temporary folder with every log and image the test wrote.
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(RunnerProcess, HeadlessWithoutAGameExitsWithOne) {
  // Both with no game at all and with a game file that does not exist, the process exits with 1.
  EXPECT_EQ(Wait(Start({"grubble", "-headless"})), 1);
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", dir_ + "/missing.win"})), 1);
}

TEST_F(RunnerProcess, AnImageItCannotReadEndsStartUp) {
  const std::string game = dir_ + "/bad.win";
  {
    std::ofstream out(game, std::ios::binary);
    out.write("FORM\x04\0\0\0GEN8", 12);
  }
  const std::string log = dir_ + "/log.txt";
  // The process still exits with 0 after the failed start-up; the fault appears only in the log.
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", game, "-debugoutput", log})), 0);
  EXPECT_NE(ReadAll(log).find("Failed to load the game"), std::string::npos);
}

TEST_F(RunnerProcess, CloseRequestEndsARunningGameWithZero) {
  const std::string game = dir_ + "/empty.win";
  {
    std::ofstream out(game, std::ios::binary);
    out.write("FORM\0\0\0\0", 8);
  }
  const std::string log = dir_ + "/log.txt";
  Child c = Start({"grubble", "-game", game, "-debugoutput", log});
  bool running = false;
  for (int i = 0; i < 400 && !running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = ReadAll(log).find("Entering main loop.") != std::string::npos;
  }
  ASSERT_TRUE(running) << ReadAll(log);
  // Waits another 200 ms after the main loop starts before asking the process to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The window system turns the termination request into a close message.
  kill(c.pid, SIGTERM);
  EXPECT_EQ(Wait(c), 0);
  // After the close, the FPS summary line is in the log.
  EXPECT_NE(ReadAll(log).find("minFPS, maxFPS, avgFPS"), std::string::npos);
}

TEST_F(RunnerProcess, TheLinkedInGameStartsHeadlessAndEndsWithZero) {
  const std::string log = dir_ + "/log.txt";
  // A game file on the command line does not replace the linked-in image.
  // Headless, the game ends with 0 once its first room's creation code ran.
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", dir_ + "/missing.win", "-debugoutput", log},
                       GG_GAME_RUNNER_PATH)),
            0);
  const std::string text = ReadAll(log);
  // The log shows the linked-in image's ROOM chunk processed and Run_Start reached, with no load
  // failure and no missing function.
  EXPECT_NE(text.find("Process Chunk: ROOM"), std::string::npos) << text;
  EXPECT_NE(text.find("Run_Start"), std::string::npos) << text;
  EXPECT_EQ(text.find("Failed to load the game"), std::string::npos);
  EXPECT_EQ(text.find("Unable to find"), std::string::npos);
}

TEST_F(RunnerProcess, TheLinkedInGameRunsInItsWindowUntilClosed) {
  const std::string log = dir_ + "/log.txt";
  // Without -headless, the linked-in game opens its window and runs until SIGTERM ends it with 0.
  EXPECT_EQ(CloseOnceRunning(Start({"grubble", "-debugoutput", log}, GG_GAME_RUNNER_PATH), log), 0);
  EXPECT_NE(ReadAll(log).find("minFPS, maxFPS, avgFPS"), std::string::npos) << ReadAll(log);
}

TEST_F(RunnerProcess, AGameFileRunsAndABrokenOneFailsWithItsFault) {
  const std::string log = dir_ + "/log.txt";
  EXPECT_EQ(CloseOnceRunning(Start({"grubble", "-headless", "-game", GG_SCENERY_IMAGE, "-debugoutput", log}),
                             log),
            0);
  EXPECT_NE(ReadAll(log).find("Entering main loop."), std::string::npos) << ReadAll(log);

  const std::string game = dir_ + "/cycle.win";
  {
    std::ifstream in(GG_FIXTURE_DIR "/tiny.win", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Offset 4 is the first byte after the four-byte chunk tag, and only its lowest bit flips.
    bytes[4] ^= 1;   // the FORM length word no longer matches
    std::ofstream out(game, std::ios::binary);
    out << bytes;
  }
  const std::string log2 = dir_ + "/log2.txt";
  // Exit code 0, with the log naming both the specific length fault and the general load failure.
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", game, "-debugoutput", log2})), 0);
  const std::string text = ReadAll(log2);
  EXPECT_NE(text.find("Data image: FORM length word"), std::string::npos) << text;
  EXPECT_NE(text.find("Failed to load the game"), std::string::npos);
}

TEST_F(RunnerProcess, HeadlessEndsWithZeroRightAfterTheFirstRoomCreationCode) {
  const std::string log = dir_ + "/log.txt";
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", GG_FIXTURE_DIR "/world.win", "-debugoutput", log})), 0);
  const std::string text = ReadAll(log);
  // The first room's code runs inside the game start, before the main loop.
  EXPECT_NE(text.find("Preparing 5 objects:"), std::string::npos) << text;
  EXPECT_EQ(text.find("Entering main loop."), std::string::npos) << text;
}

TEST_F(RunnerProcess, CodeNamingAnUnknownFunctionEndsWithOne) {
  // The tiny game calls a built-in function that no registry knows.
  const std::string log = dir_ + "/log.txt";
  // An unknown built-in ends the process with 1, unlike an image that fails to load, which ends
  // with 0.
  EXPECT_EQ(Wait(Start({"grubble", "-headless", "-game", GG_FIXTURE_DIR "/tiny.win", "-debugoutput", log})), 1);
  EXPECT_NE(ReadAll(log).find("Unable to find function no_such_builtin"), std::string::npos) << ReadAll(log);
}

TEST(CrashHandler, HeadlessCrashPrintsAndExitsWithOne) {
  // EXPECT_EXIT runs the block in a child process. The raised SIGSEGV goes to the handler
  // installed there, which must end that process with code 1.
  EXPECT_EXIT(
      {
        os::InstallCrashHandlers(UnhandledExceptionHandler);
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
