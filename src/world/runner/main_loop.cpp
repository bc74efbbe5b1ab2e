#include "world/runner/main_loop.h"
#include "world/runner/input_events.h"

#include "audio/audio.h"
#include "builtins/builtins.h"
#include "core/console.h"
#include "external/extension.h"
#include "core/timer.h"
#include "debug/profiler.h"
#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "input/io.h"
#include "net/debugger.h"
#include "os/time.h"
#include "world/runner/dialog_forms_draw.h"
#include "world/runner/game_modes.h"
#include "world/runner/game_window.h"
#include "world/runner/options.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"
#include "world/saves/saved_game.h"
#include "world/runner/winmain.h"

#include <cstdlib>

int32_t New_Room = kNewRoomNone;
FrameClock g_Frame;
FrameTimer g_GameTimer;
int64_t g_StepCounter = 0;
GameModes g_GameModes;

void FrameTimer::Reset() {
  elapsed = 0;
  step = 0;
  paused = false;
  last = speed > 0 ? Timer_GetMicroseconds() : 0;
}

void FrameTimer::SetSpeed(double framesPerSecond) {
  speed = framesPerSecond;
  Reset();
}

void FrameTimer::Tick() {
  const int64_t tick = speed > 0 ? last + int64_t(1'000'000 / speed) : Timer_GetMicroseconds();
  step = tick - last;
  if (!paused) elapsed += step;
  last = tick;
}

double FrameTimer::GetSpeed() const {
  if (speed > 0) return speed;
  if (step > 0) return 1'000'000.0 / double(step);
  return 30;
}

namespace {

// The start-up left the first room to the debugger it waits for.
bool s_firstRoomHeld = false;

int32_t RoomRate() { return Run_Room ? Run_Room->GetSpeed() : 60; }

// What the frame returns and aims at next.
int32_t NextRate() {
  if (g_GameModes.newFormat) return int32_t(g_GameTimer.GetSpeed());
  return RoomRate();
}

void ActOnNewRoomCode() {
  const int32_t code = New_Room;
  if (code == kNewRoomNone) return;
  if (code >= 0) {
    SwitchRoom(code);
    return;
  }
  switch (code) {
    case kNewRoomRestart:
      EndGame();
      Gamepad_AnnounceConnected();
      RunStartGame();
      std::srand(2101988);
      break;
    case kNewRoomLoadGame:
      Game_LoadPending();
      break;
    default:
      // Only a damaged saved game can carry any other code.
      rel_csol->Output("Ignoring unknown room change request %d\n", code);
      New_Room = kNewRoomNone;
      break;
  }
}

// After a presented frame: the first is noted in the debug output (the
// launch benchmark waits for it), and the shaders no draw has asked for yet
// are compiled now that the window shows something, so that none stalls a
// later frame and a broken one is reported at start-up.
void FramePresented() {
  static bool shown = false;
  if (!g_pGpuDevice) return;  // headless: nothing is shown, nothing asks for programs
  if (!shown) {
    shown = true;
    dbg_csol->Output("First frame presented.\n");
  }
  Shader_CompilePending();
}

}  // namespace

int32_t MainLoop_Frame() {
  FrameClock& f = g_Frame;
  if (g_pProfiler) g_pProfiler->BeginFrame();
  int64_t now = Timer_GetMicroseconds();
  if (now < f.last) f.last = now;

  int32_t rate;
  if (g_GameModes.newFormat) {
    g_GameTimer.Tick();
    rate = g_GameTimer.speed > 0 ? int32_t(g_GameTimer.GetSpeed()) : 60;
  } else {
    rate = RoomRate();
  }
  f.targetRate = rate;
  g_TargetFrameRate = rate;
  f.wallSeconds = double(os::WallClockSeconds());

  f.elapsed = now - f.last;
  if (!g_GameModes.newFormat || g_GameTimer.speed > 0) {
    f.wait = 1'000'000 / rate - f.elapsed;
    if (f.wait < 0) f.wait = 0;
    if (f.wait > 1'000'000) f.wait = 1'000'000;
  } else {
    f.wait = 0;
  }

  if (f.frameLimit) {
    if (g_Runner.alternateSync) f.wait = 0;
    const bool profiled = g_Profiling;
    if (profiled) g_pProfiler->Push(kProfileTag, kTagRoomSpeedSync);
    constexpr uint32_t kWaitSectionColour = 0xFF808080u;  // grey: time given back
    DebugOverlaySection section(kWaitSectionColour, "TimingWait");
    Timer_Sleep(f.wait);
    if (profiled && g_Profiling) g_pProfiler->Pop();
  }

  if (!g_RunFlag) return 60;

  now = Timer_GetMicroseconds();
  f.last = now;
  f.frameStart = now;
  if (now < f.secondStart) f.secondStart = now;
  if (now / 1'000'000 > f.secondStart / 1'000'000) {
    FrameStats_CountInterval(f.framesCounted, now - f.secondStart);
    f.fps = f.framesCounted;
    f.framesCounted = 0;
    f.secondStart = now;
  }
  ++f.framesCounted;

  Sound_Tick();

  if (!f.paused) {
    if (g_DisplayChangeCountdown > 1) {
      Window_ApplyRequestedSize();
      --g_DisplayChangeCountdown;
    } else if (g_DisplayChangeCountdown == 1) {
      GR_D3D_RestoreDevice();
      g_DisplayChangeCountdown = 0;
    }

    Start_Frame();
    const bool profiled = g_Profiling;
    if (profiled) g_pProfiler->BeginStep();
    DoAStep();
    if (profiled && g_Profiling) g_pProfiler->EndStep();
    IO_DrawVirtualButtons();
    // A dialog waiting for the player is shown even while the game's draw
    // events are off: it takes the keyboard, so it must be seen.
    const bool formShown = DialogForms_DrawOver(g_AutomaticDrawing);

    // A frame that ends with a room change pending is not presented.
    const bool present = New_Room < 0 && (g_AutomaticDrawing || formShown);
    End_Frame(present);
    if (present) FramePresented();

    if (g_Runner.hasNextGame) New_Room = kNewRoomAbort;

    if (New_Room == kNewRoomEndGame || New_Room == kNewRoomAbort) {
      g_RunFlag = false;
      return 60;
    }
    ActOnNewRoomCode();
  }
  // The debugger is served also while it holds the game; it decides whether
  // the next frame steps and waits.
  if (g_Debug.server) {
    Debug_Tick();
    f.paused = g_Debug.paused;
    f.frameLimit = g_Debug.frameLimiterOn;
  }
  if (g_pProfiler) g_pProfiler->EndFrame();
  return NextRate();
}

void Run_Start() {
  if (!g_RunFlag) {
    g_RunFlag = true;
    RunStartGame();
  }
  // A quit that came during start-up (the window closed while the game was
  // loading or handed over) ends the run before its first step.
  g_RunFlag = !g_QuitRequested;
  // Held by a debugger that is waited for: no step until it runs the game.
  g_Frame.paused = g_Debug.server && g_Debug.paused;
  // Images that allow the debugger get the profiler, made once per pass.
  if (!g_pProfiler && !g_GameModes.debuggerDisabled) {
    g_pProfiler = new Profiler(g_Runner.profileFile.c_str(), g_Runner.profileFrames, g_GameModes.newFormat);
    g_pProfiler->gameName = g_Runner.gameFileName;
  }

  g_Frame.last = Timer_GetMicroseconds();
  g_Frame.fps = 0;
  g_Frame.framesCounted = 0;
  g_Frame.secondStart = g_Frame.last;
  ProcessMessages();
  dbg_csol->Output("**********************************.\n");
  dbg_csol->Output("Entering main loop.\n");
  dbg_csol->Output("**********************************.\n");
  g_Frame.previousStepTime = Timer_GetMicroseconds();
}

bool RunStartGame() {
  if (!CallExtensionInits()) return false;
  ObjectLists_Rebuild();
  g_Score = 0;
  g_Lives = -1;
  g_CursorSprite = -1;
  g_TransitionKind = 0;
  g_StepCounter = 0;
  Window_SetCursorConstant(g_Options.showCursor ? 0 : -1);
  Room_ResetPersistentStates();

  // A debugger that is waited for starts the first room when it runs the
  // game (its per-frame service calls back here).
  if (g_Debug.waitAtStart) {
    New_Room = kNewRoomNone;
    s_firstRoomHeld = true;
    return true;
  }
  s_firstRoomHeld = false;
  MainLoop_StartFirstRoom();
  return true;
}

void MainLoop_ReleaseFirstRoom() {
  // A release before the start-up reached the first room only ends the
  // wait: the start-up then starts the room itself.
  if (!s_firstRoomHeld) return;
  s_firstRoomHeld = false;
  MainLoop_StartFirstRoom();
}

void MainLoop_StartFirstRoom() {
  New_Room = Room_First();
  if (New_Room >= 0) {
    StartRoom(New_Room, true);
    if (New_Room >= 0) SwitchRoom(New_Room);
  } else {
    New_Room = kNewRoomNone;
  }
}

void EndGame() {
  s_firstRoomHeld = false;
  EndRoom(true);
  Room_FreePersistentStates();
  Runner_SetCurrentRoom(nullptr);
  Game_ClearPendingLoad();
  Window_SetCursorConstant(0);
  Audio_StopAll(true);
  Draw_ResetTextState();
  CallExtensionFinals();
}

void Game_LoadPending() {
  New_Room = kNewRoomNone;
  IO_Clear();
  // No command sets a pending load name, so there is no saved game to queue.
}
