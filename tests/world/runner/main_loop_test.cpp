/*
 * Tests the runner's main loop through a RunnerHarness, which boots the runner headless from a
 * command line, runs a given number of frames and ends the pass. The fixture boots before each
 * test and clears the current room after it. Tests that need other flags end the pass, boot again,
 * and finish by booting "-headless" once more so teardown still finds a booted runner. The tests
 * read state shared through runner globals such as g_RunFlag, New_Room, g_StepCounter and g_Frame
 * to check frame pacing, pending room codes, hand-over between games, the frame timer, and a
 * debugger that holds the first step.
 */
#include "support/runner_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "net/debugger.h"
#include "net/network.h"
#include "builtins/builtins.h"

#include "core/timer.h"
#include "core/value.h"
#include "object/builtin_variable.h"
#include "object/constants.h"
#include "os/system.h"
#include "world/runner/display_window.h"
#include "input/io.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"
#include "world/runner/winmain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override { h.Boot("-headless"); }
  // Tests point the runner at CRoom objects on their own stack, so the pointer is cleared before
  // those objects are destroyed.
  void TearDown() override { Runner_SetCurrentRoom(nullptr); }
  RunnerHarness h;
};

TEST_F(MainLoop, BootReachesTheMainLoopWithNoRoom) {
  EXPECT_TRUE(g_RunFlag);
  EXPECT_EQ(Run_Room, nullptr);
  EXPECT_EQ(New_Room, kNewRoomNone);
}

// The platform's constants and read-only variables are there once the
// runner has started, as a game's code binds them by name.
TEST_F(MainLoop, BootRegistersThePlatformConstantsAndVariables) {
  struct Constant {
    const char* name;
    double value;
  };
  // Each constant is looked up by name and its value compared; streaming c.name makes a failure
  // say which constant it was.
  for (const Constant& c : {Constant{"os_linux", 6}, Constant{"os_amazon", 19}, Constant{"os_llvm_winphone", 65543},
                            Constant{"device_emulator", 256}, Constant{"browser_ie_mobile", 10},
                            Constant{"asset_timeline", 8}, Constant{"ds_type_priority", 6},
                            Constant{"fb_login_forcing_safari", 5}, Constant{"os_psp", 2}}) {
    RValue v;
    RValue_SetUndefined(&v);
    ASSERT_TRUE(Constant_Find(c.name, &v)) << c.name;
    EXPECT_EQ(v.val, c.value) << c.name;
    RValue_Release(&v);
  }
  struct Variable {
    const char* name;
    double value;
  };
  for (const Variable& c : {Variable{"os_type", 6}, Variable{"os_device", -1}, Variable{"os_browser", -1},
                            Variable{"os_version", os::SystemVersion()},
                            Variable{"browser_width", double(GR_Window_GetWidth())},
                            Variable{"browser_height", double(GR_Window_GetHeight())}}) {
    // A negative id means the variable was never registered.
    const int32_t id = BuiltinVariable_Find(c.name);
    ASSERT_GE(id, 0) << c.name;
    const BuiltinVariable& b = g_BuiltinVariables[id];
    EXPECT_EQ(b.setter, nullptr) << c.name << " is read-only";
    RValue v;
    RValue_SetUndefined(&v);
    // The getter is called with no instance, which these read-only platform variables accept.
    ASSERT_TRUE(b.getter(nullptr, int32_t(0x80000000), &v)) << c.name;
    EXPECT_EQ(v.val, c.value) << c.name;
  }
  EXPECT_GT(os::SystemVersion(), 65536.0) << "a kernel of version 1.0 or later";
}

TEST_F(MainLoop, SixtyFramesTakeOneSecondWithoutARoom) {
  const int64_t start = Timer_GetMicroseconds();
  EXPECT_EQ(h.RunFrames(60), 60);
  const int64_t took = Timer_GetMicroseconds() - start;
  // Each frame may overrun by one poll step of the clock.
  EXPECT_GE(took, 60 * (1'000'000 / 60));
  // At 60 fps a frame is 1'000'000 / 60 = 16'666 µs by integer division, so 60 frames take at
  // least 999'960 µs, plus at most one kPollStep of overrun each.
  EXPECT_LE(took, 60 * (1'000'000 / 60 + os::VirtualTimeSource::kPollStep));
  EXPECT_EQ(g_Frame.targetRate, 60);
}

TEST_F(MainLoop, WaitIsTheRestOfTheFrameAtTheRoomSpeed) {
  CRoom room;
  room.speed = 30;
  Runner_SetCurrentRoom(&room);
  // At speed 30 a frame is 33'333 µs. 40'000 µs of work overruns the frame, so the wait is clamped
  // to 0. No work leaves the whole frame to wait.
  struct Case { int64_t work; int64_t wait; } cases[] = {
      {10'000, 1'000'000 / 30 - 10'000},  // about 23.3 ms
      {40'000, 0},
      {0, 1'000'000 / 30},
  };
  for (const Case& c : cases) {
    // The first frame starts the measurement, the clock advance stands for work done within it,
    // and the second frame's wait is checked.
    h.RunFrames(1);
    h.clock.Advance(c.work);
    h.RunFrames(1);
    EXPECT_EQ(g_Frame.wait, c.wait) << "work " << c.work;
    EXPECT_EQ(g_Frame.targetRate, 30);
  }
}

// A speed of 0 is raised to 1 in the room itself, giving a one-second frame, so the wait must fall
// in (0, 1'000'000].
TEST_F(MainLoop, RoomSpeedBelowOneIsRaisedAndTheWaitClamped) {
  CRoom room;
  room.speed = 0;
  Runner_SetCurrentRoom(&room);
  h.RunFrames(1);
  EXPECT_EQ(room.speed, 1);
  EXPECT_EQ(g_Frame.targetRate, 1);
  EXPECT_LE(g_Frame.wait, 1'000'000);
  EXPECT_GT(g_Frame.wait, 0);
}

TEST_F(MainLoop, ManualVsyncNeverWaits) {
  h.EndPass();
  h.Boot("-headless -manualvsync");
  const int64_t start = Timer_GetMicroseconds();
  h.RunFrames(10);
  // Paced at 60 fps, ten frames would take about 166 ms; with manual vsync they must all finish
  // within 10 ms.
  EXPECT_LT(Timer_GetMicroseconds() - start, 10 * 1000);
}

// Thirty frames are half a second, so no whole second has been counted yet. After 100 frames
// (about 1.67 s), the previous whole second holds about 60.
TEST_F(MainLoop, FpsCountsThePreviousWholeSecond) {
  h.RunFrames(30);
  EXPECT_EQ(g_Frame.fps, 0);
  h.RunFrames(70);
  EXPECT_GE(g_Frame.fps, 59);
  EXPECT_LE(g_Frame.fps, 61);
}

TEST_F(MainLoop, EndAndAbortCodesStopTheRunAfterTheFrame) {
  // Each code stops the loop after a single frame of the five asked for, and the runner is
  // rebooted so the next code and teardown start from a running pass.
  for (int32_t code : {kNewRoomEndGame, kNewRoomAbort}) {
    New_Room = code;
    const int64_t steps = g_StepCounter;
    EXPECT_EQ(h.RunFrames(5), 1);
    EXPECT_FALSE(g_RunFlag);
    EXPECT_EQ(g_StepCounter, steps);  // the pending code ended that frame's step early
    h.EndPass();
    h.Boot("-headless");
  }
}

TEST_F(MainLoop, RestartSeedsTheCRandomGeneratorAndKeepsRunning) {
  // The expected numbers come from the seed a restart should apply. Reseeding with 1 first means a
  // match can only come from the restart reseeding the generator.
  std::srand(2101988);
  const int expected[3] = {std::rand(), std::rand(), std::rand()};
  std::srand(1);
  g_Score = 50;
  New_Room = kNewRoomRestart;
  h.RunFrames(1);
  EXPECT_TRUE(g_RunFlag);
  EXPECT_EQ(New_Room, kNewRoomNone);
  EXPECT_EQ(g_Score, 0);
  EXPECT_EQ(g_StepCounter, 0);
  for (int e : expected) EXPECT_EQ(std::rand(), e);
}

TEST_F(MainLoop, UnknownCodesAndMissingRoomsAreDropped) {
  // Neither code is acted on: it is cleared and the run goes on.
  for (int32_t code : {-7, 5}) {
    New_Room = code;
    h.RunFrames(1);
    EXPECT_TRUE(g_RunFlag) << code;
    EXPECT_EQ(New_Room, kNewRoomNone) << code;
  }
}

TEST_F(MainLoop, LoadCodeClearsInputAndGoesOn) {
  // The key is seen as held only after the frame following the key-down event, and the load code
  // must then clear it.
  h.RunFrames(1);
  IO_OnKeyDown('A', false);
  h.RunFrames(1);
  ASSERT_TRUE(IO_KeyDown('A'));
  New_Room = kNewRoomLoadGame;
  h.RunFrames(1);
  EXPECT_TRUE(g_RunFlag);
  EXPECT_EQ(New_Room, kNewRoomNone);
  EXPECT_FALSE(IO_KeyDown('A'));
}

TEST_F(MainLoop, CloseMessageDuringTheWaitEndsTheLoopWithoutAStep) {
  h.RunFrames(2);
  const int64_t steps = g_StepCounter;
  // The close is posted before the frames run, so the loop sees it while waiting and ends without
  // stepping.
  h.Post(os::WM_CLOSE);
  EXPECT_EQ(h.RunFrames(5), 1);
  EXPECT_FALSE(g_RunFlag);
  EXPECT_TRUE(g_QuitRequested);
  EXPECT_EQ(g_StepCounter, steps);
}

TEST_F(MainLoop, GameChangeRestartsThePassWithTheNewCommandLine) {
  // The next game's path holds a space, so the built command line must quote it.
  g_Runner.hasNextGame = true;
  g_Runner.nextGameFile = "/games/next one.dat";
  g_Runner.hasNextSaveFolder = true;
  g_Runner.nextSaveFolder = "/saves/next/";
  h.RunFrames(3);
  EXPECT_FALSE(g_RunFlag);
  h.EndPass();
  EXPECT_TRUE(g_Runner.restart);
  EXPECT_TRUE(g_Runner.returnGamePending);
  EXPECT_EQ(g_Runner.commandLine, "-game \"/games/next one.dat\"");
  EXPECT_EQ(GetSavePrePend(), "/saves/next/");
  EXPECT_FALSE(g_Runner.hasNextGame);

  // The next pass reads the command line afresh and looks for the named
  // game, not the linked-in one: missing, it ends this pass (a game waits to
  // be returned to) rather than run the linked-in image in its place.
  ASSERT_TRUE(Runner_BeginPass());
  EXPECT_EQ(g_Runner.gameFileName, "/games/next one.dat");
  EXPECT_FALSE(g_RunFlag);
  EXPECT_EQ(New_Room, kNewRoomEndGame);
  h.EndPass();
  // The save prefix is reset so that later tests do not save under the next game's folder.
  Runner_SetSavePrePend("");
  h.Boot("-headless");
}

TEST_F(MainLoop, ExitFileReturnsToTheFirstGame) {
  h.EndPass();
  // Ending the game started with -exit restarts into that file. This is a return rather than a new
  // hand-over, so no return is pending.
  h.Boot("-headless -exit \"/games/first.dat\"");
  EXPECT_EQ(g_Runner.exitFile, "/games/first.dat");
  New_Room = kNewRoomEndGame;
  h.RunFrames(1);
  h.EndPass();
  EXPECT_TRUE(g_Runner.restart);
  EXPECT_FALSE(g_Runner.returnGamePending);
  EXPECT_EQ(g_Runner.commandLine, "-game \"/games/first.dat\"");
  h.Boot("-headless");
}

// The quit a pass posts for its own end stays with that pass: the game handed
// over to runs its steps, and its blocking waits wait. A player who closes
// the window during the hand-over still ends the program.
TEST_F(MainLoop, HandOverLeavesNoQuitForTheNextGame) {
  // A real empty image is written to disk so the hand-over finds its game, unlike the missing file
  // in the test above.
  const std::string game = ::testing::TempDir() + "handover_next.dat";
  {
    const std::vector<uint8_t> bytes = RunnerHarness::EmptyImage();
    FILE* f = std::fopen(game.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "window closed during the hand-over" : "plain hand-over");
    h.EndPass();
    h.Boot("-headless -exit \"" + game + "\"");
    New_Room = kNewRoomEndGame;
    h.RunFrames(1);
    h.EndPass();
    ASSERT_TRUE(g_Runner.restart);
    if (closed) {
      // The close arrives between the end of one pass and the start of the next, where only the
      // next pass can see it.
      h.Post(os::WM_CLOSE);
    }
    // The runner's own next pass, as the program's restart loop starts it.
    ASSERT_TRUE(Runner_BeginPass());
    EXPECT_EQ(g_Runner.gameFileName, game);
    if (closed) {
      EXPECT_TRUE(g_QuitRequested);
      EXPECT_FALSE(g_RunFlag);
      // With the quit already seen, the loop runs no frame at all.
      EXPECT_EQ(h.RunFrames(3), 0);
    } else {
      EXPECT_FALSE(g_QuitRequested);
      // The hooks are queried directly, since a leftover quit would make them report "stop" at
      // once.
      EXPECT_FALSE(g_BuiltinWorldHooks.inputWaitShouldStop()) << "keyboard_wait would end at once";
      EXPECT_FALSE(g_pNetworkShouldStop()) << "a blocking connect would end at once";
      EXPECT_EQ(h.RunFrames(3), 3);
      EXPECT_GT(g_StepCounter, 0);
    }
    h.EndPass();
    Runner_SetSavePrePend("");
    h.Boot("-headless");
  }
  std::remove(game.c_str());
}

// The virtual clock is not advanced in fixed mode, so step is 1'000'000 / 50 = 20'000 µs whatever
// the real time, and two ticks give 40'000.
TEST(FrameTimer, FixedStepAtItsSpeedAndMeasuredStepWhenFree) {
  os::VirtualTimeSource clock;
  os::SetTimeSource(&clock);
  FrameTimer t;
  t.SetSpeed(50);
  t.Tick();
  EXPECT_EQ(t.step, 20'000);
  t.Tick();
  EXPECT_EQ(t.elapsed, 40'000);
  EXPECT_EQ(t.GetSpeed(), 50);
  // Speed 0 switches to measured steps. Two ticks 25'000 µs apart give step 25'000 and a speed of
  // 1'000'000 / 25'000 = 40.
  t.SetSpeed(0);
  EXPECT_EQ(t.GetSpeed(), 30);  // nothing measured yet
  clock.Advance(25'000);
  t.Tick();
  clock.Advance(25'000);
  t.Tick();
  EXPECT_EQ(t.step, 25'000);
  EXPECT_DOUBLE_EQ(t.GetSpeed(), 40);
  // While paused, a tick leaves elapsed unchanged even though the clock moved 10'000 µs.
  t.paused = true;
  const int64_t before = t.elapsed;
  clock.Advance(10'000);
  t.Tick();
  EXPECT_EQ(t.elapsed, before);
  // The time source is detached so nothing reads the stack clock after this test returns.
  os::SetTimeSource(nullptr);
}

}  // namespace

// Asked to wait for the debugger, the runner holds the game before its first
// step until a debugger connects and runs it.
TEST(DebuggerWait, TheFirstStepWaitsUntilTheDebuggerRunsTheGame) {
  // Binding port 0 on loopback lets the kernel choose a free port, which is read back and handed
  // to the runner. The address is kept for the later connect.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  ::close(probe);

  RunnerHarness h;
  h.Boot("-headless -remotedebug " + std::to_string(port) + " -remotedebugwait");
  // Frames keep running while the debugger is awaited, but no step is taken and the game stays
  // paused.
  EXPECT_EQ(h.RunFrames(5), 5);
  EXPECT_TRUE(g_Debug.waitAtStart);
  EXPECT_TRUE(g_Debug.paused);
  EXPECT_EQ(g_StepCounter, 0) << "no step while the debugger is waited for";

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Reads what the runner sends while it runs its frames.
  auto read = [&](size_t n) {
    std::string got;
    // Each attempt runs one frame so the runner can service the socket, and recv does not block.
    // It gives up after 200 attempts, sleeping 1 ms after an empty read.
    for (int i = 0; i < 200 && got.size() < n; ++i) {
      h.RunFrames(1);
      char buf[64];
      const ssize_t r = ::recv(fd, buf, std::min(n - got.size(), sizeof buf), MSG_DONTWAIT);
      if (r > 0) got.append(buf, size_t(r));
      else ::poll(nullptr, 0, 1);
    }
    return got;
  };
  // The runner greets with 18 bytes. The 16-byte login reply carries the two answers and its own
  // length of 16.
  ASSERT_EQ(read(18).size(), 18u);
  uint8_t login[16] = {};
  PutU32(login, kLoginAnswer1);
  PutU32(login + 4, kLoginAnswer2);
  PutU32(login + 8, 16);
  ASSERT_EQ(::send(fd, login, 16, 0), 16);
  ASSERT_EQ(read(12).size(), 12u);
  EXPECT_FALSE(Debug_IsConnected()) << "not before the run's secret";
  // The run's secret: the header {magic, 44, size, command}, then its text.
  std::string unlock(16, '\0');
  PutU32(reinterpret_cast<uint8_t*>(unlock.data()), kDebugMagic);
  PutU32(reinterpret_cast<uint8_t*>(unlock.data()) + 4, 44);
  PutU32(reinterpret_cast<uint8_t*>(unlock.data()) + 8, uint32_t(16 + g_Debug.secret.size()));
  PutU32(reinterpret_cast<uint8_t*>(unlock.data()) + 12, kDbgUnlock);
  unlock += g_Debug.secret;
  ASSERT_EQ(::send(fd, unlock.data(), unlock.size(), 0), ssize_t(unlock.size()));
  // Only after the secret is accepted does the runner report a connection, and still no step has
  // run.
  ASSERT_EQ(read(16).size(), 16u);
  EXPECT_TRUE(Debug_IsConnected());
  EXPECT_EQ(g_StepCounter, 0);

  uint8_t run[16];
  PutU32(run, kDebugMagic);
  PutU32(run + 4, 44);
  PutU32(run + 8, 16);
  PutU32(run + 12, kDbgRun);
  ASSERT_EQ(::send(fd, run, 16, 0), 16);
  // Frames run until the run command clears the wait, for at most 200 one-millisecond rounds.
  for (int i = 0; i < 200 && g_Debug.waitAtStart; ++i) {
    h.RunFrames(1);
    ::poll(nullptr, 0, 1);
  }
  EXPECT_FALSE(g_Debug.waitAtStart);
  EXPECT_FALSE(g_Debug.paused);
  h.RunFrames(3);
  EXPECT_GT(g_StepCounter, 0) << "the game runs once the debugger runs it";
  ::close(fd);
  h.EndPass();
}
