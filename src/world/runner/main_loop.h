// One frame of the game: wait for its time, step, present, and act on the
// new-room code.
#pragma once

#include <cstdint>

// New-room codes: -1 nothing pending, 0 and above the room to go to at the
// end of the frame, and these requests.
enum : int32_t {
  kNewRoomNone = -1,
  kNewRoomEndGame = -100,
  kNewRoomRestart = -200,
  kNewRoomLoadGame = -300,
  kNewRoomAbort = -400,
};
extern int32_t New_Room;

// Frame clock, all in microseconds of Timer_GetMicroseconds.
struct FrameClock {
  int64_t frameStart = 0;
  int64_t last = 0;          // end of the last wait
  int64_t elapsed = 0;
  int64_t wait = 0;
  int64_t secondStart = 0;
  int32_t framesCounted = 0;
  int32_t fps = 0;           // frames of the last whole second
  int32_t targetRate = 60;
  double wallSeconds = 0;
  bool frameLimit = true;
  bool paused = false;
  int64_t previousStepTime = 0;  // base of the first delta_time
};
extern FrameClock g_Frame;

// The game timer of new-format data: an ideal fixed step at its speed.
struct FrameTimer {
  int64_t elapsed = 0;
  int64_t last = 0;
  bool paused = false;
  double speed = 0;
  int64_t step = 0;

  void Reset();
  void Tick();
  void SetSpeed(double framesPerSecond);
  double GetSpeed() const;
};
extern FrameTimer g_GameTimer;

// The step counter, reset at game start.
extern int64_t g_StepCounter;

int32_t MainLoop_Frame();
void Run_Start();
bool RunStartGame();
// Starts the room first in the room order (the start of a game).
void MainLoop_StartFirstRoom();
// The debugger let a held game go: starts the first room when the start-up
// held it back for the debugger, and does nothing otherwise.
void MainLoop_ReleaseFirstRoom();
void EndGame();
void Game_LoadPending();

// The step of the game (events of every phase for every instance).
void DoAStep();
