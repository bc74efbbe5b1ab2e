/*
 * Drives the runner's main loop booted headless with no room, one frame at a time through the
 * harness, whose virtual clock lets the tests measure frame pacing exactly. They cover the wait at
 * a room's speed, the fps count, what each pending New_Room code does at the end of a frame, a
 * close message, the restart of a pass for a game change or an exit file, and the FrameTimer on
 * its own. Tests that end a pass boot again so that the next case and TearDown find a running
 * runner.
 */
#include "support/runner_harness.h"

#include "core/timer.h"
#include "input/io.h"
#include "world/main_loop.h"
#include "world/room.h"
#include "world/runner_globals.h"
#include "world/winmain.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override { h.Boot("-headless"); }
  // Tests point the runner at a CRoom on their own stack, so the pointer is cleared before that
  // room goes away.
  void TearDown() override { Runner_SetCurrentRoom(nullptr); }
  RunnerHarness h;
};

TEST_F(MainLoop, BootReachesTheMainLoopWithNoRoom) {
  EXPECT_TRUE(g_RunFlag);
  EXPECT_EQ(Run_Room, nullptr);
  EXPECT_EQ(New_Room, kNewRoomNone);
}

TEST_F(MainLoop, SixtyFramesTakeOneSecondWithoutARoom) {
  const int64_t start = Timer_GetMicroseconds();
  EXPECT_EQ(h.RunFrames(60), 60);
  const int64_t took = Timer_GetMicroseconds() - start;
  // Each frame may overrun by one poll step of the clock.
  EXPECT_GE(took, 60 * (1'000'000 / 60));
  // With integer division a frame is 16666 µs, so 60 frames take at least 999960 µs and at most
  // that plus one poll step each.
  EXPECT_LE(took, 60 * (1'000'000 / 60 + os::VirtualTimeSource::kPollStep));
  EXPECT_EQ(g_Frame.targetRate, 60);
}

TEST_F(MainLoop, WaitIsTheRestOfTheFrameAtTheRoomSpeed) {
  CRoom room;
  room.speed = 30;
  Runner_SetCurrentRoom(&room);
  // At speed 30 a frame is 33333 µs: 10000 µs of work leaves a 23333 µs wait, and 40000 µs
  // overruns the frame, so the wait is 0, never negative.
  struct Case { int64_t work; int64_t wait; } cases[] = {
      {10'000, 1'000'000 / 30 - 10'000},  // about 23.3 ms
      {40'000, 0},
      {0, 1'000'000 / 30},
  };
  for (const Case& c : cases) {
    h.RunFrames(1);
    // Advancing the clock between the two frames counts as work done in the frame whose wait is
    // then read.
    h.clock.Advance(c.work);
    h.RunFrames(1);
    EXPECT_EQ(g_Frame.wait, c.wait) << "work " << c.work;
    EXPECT_EQ(g_Frame.targetRate, 30);
  }
}

TEST_F(MainLoop, RoomSpeedBelowOneIsRaisedAndTheWaitClamped) {
  CRoom room;
  room.speed = 0;
  Runner_SetCurrentRoom(&room);
  h.RunFrames(1);
  // Speed 0 is raised to 1, so the wait is at most one whole second.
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
  // Ten frames well under 10 ms show that no frame waited out its 16666 µs.
  EXPECT_LT(Timer_GetMicroseconds() - start, 10 * 1000);
}

TEST_F(MainLoop, FpsCountsThePreviousWholeSecond) {
  h.RunFrames(30);
  // Thirty frames are half a second, so no whole second has been counted yet.
  EXPECT_EQ(g_Frame.fps, 0);
  h.RunFrames(70);
  EXPECT_GE(g_Frame.fps, 59);
  EXPECT_LE(g_Frame.fps, 61);
}

TEST_F(MainLoop, EndAndAbortCodesStopTheRunAfterTheFrame) {
  for (int32_t code : {kNewRoomEndGame, kNewRoomAbort}) {
    New_Room = code;
    const int64_t steps = g_StepCounter;
    // RunFrames returns how many frames ran, so 1 means the loop stopped after the first.
    EXPECT_EQ(h.RunFrames(5), 1);
    EXPECT_FALSE(g_RunFlag);
    EXPECT_EQ(g_StepCounter, steps);  // the pending code ended that frame's step early
    h.EndPass();
    h.Boot("-headless");
  }
}

TEST_F(MainLoop, RestartSeedsTheCRandomGeneratorAndKeepsRunning) {
  // The expected draws come from seeding with the restart's seed; reseeding with 1 first means
  // they match only if the restart reseeded.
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
  // -7 is no known code and 5 names no room in a boot without rooms.
  for (int32_t code : {-7, 5}) {
    New_Room = code;
    h.RunFrames(1);
    EXPECT_TRUE(g_RunFlag) << code;
    EXPECT_EQ(New_Room, kNewRoomNone) << code;
  }
}

TEST_F(MainLoop, LoadCodeClearsInputAndGoesOn) {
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
  h.Post(os::WM_CLOSE);
  // The close arrives during the frame's wait, so the loop ends before the next step counts.
  EXPECT_EQ(h.RunFrames(5), 1);
  EXPECT_FALSE(g_RunFlag);
  EXPECT_TRUE(g_QuitRequested);
  EXPECT_EQ(g_StepCounter, steps);
}

TEST_F(MainLoop, GameChangeRestartsThePassWithTheNewCommandLine) {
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

  // The next pass reads the command line afresh.
  Runner_BeginPass();
  EXPECT_EQ(g_Runner.gameFileName, GetExecutablePath());  // the linked-in image wins
  EXPECT_TRUE(g_RunFlag);
  h.EndPass();
  // The save folder set by the game change is cleared so that it does not carry into later tests.
  Runner_SetSavePrePend("");
  h.Boot("-headless");
}

TEST_F(MainLoop, ExitFileReturnsToTheFirstGame) {
  h.EndPass();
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

TEST(FrameTimer, FixedStepAtItsSpeedAndMeasuredStepWhenFree) {
  os::VirtualTimeSource clock;
  os::SetTimeSource(&clock);
  FrameTimer t;
  t.SetSpeed(50);
  // Speed 50 gives a fixed step of 1000000 / 50 = 20000 µs, and two ticks add 40000.
  t.Tick();
  EXPECT_EQ(t.step, 20'000);
  t.Tick();
  EXPECT_EQ(t.elapsed, 40'000);
  EXPECT_EQ(t.GetSpeed(), 50);
  t.SetSpeed(0);
  EXPECT_EQ(t.GetSpeed(), 30);  // nothing measured yet
  clock.Advance(25'000);
  t.Tick();
  clock.Advance(25'000);
  t.Tick();
  // At speed 0 the step is measured: ticks 25000 µs apart give a speed of 1000000 / 25000 = 40.
  EXPECT_EQ(t.step, 25'000);
  EXPECT_DOUBLE_EQ(t.GetSpeed(), 40);
  t.paused = true;
  const int64_t before = t.elapsed;
  clock.Advance(10'000);
  t.Tick();
  EXPECT_EQ(t.elapsed, before);
  // The local clock is unhooked before it goes out of scope.
  os::SetTimeSource(nullptr);
}

}  // namespace
