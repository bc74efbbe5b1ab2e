#include "world/runner/winmain.h"

#include "async/async_queue.h"
#include "audio/audio.h"
#include "builtins/builtins.h"
#include "builtins/builtins_buffer.h"
#include "builtins/builtins_file.h"
#include "builtins/highscore.h"
#include "builtins/particles.h"
#include "core/console.h"
#include "core/error.h"
#include "core/threads.h"
#include "core/timer.h"
#include "debug/profiler.h"
#include "ds/ds_containers.h"
#include "files/file_system.h"
#include "files/loadsave.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "input/gesture.h"
#include "input/io.h"
#include "net/debugger.h"
#include "net/network.h"
#include "object/builtin_variable.h"
#include "object/builtin_variables.h"
#include "object/constants.h"
#include "object/function_registry.h"
#include "object/vm.h"
#include "os/crash.h"
#include "os/dialog.h"
#include "os/gamepad.h"
#include "os/paths.h"
#include "os/signals.h"
#include "os/window.h"
#include "store/store_client.h"
#include "world/builtins/builtins_world.h"
#include "world/runner/dialog_forms_draw.h"
#include "world/rooms/room.h"
#include "world/runner/command_line.h"
#include "world/runner/debugger_world.h"
#include "world/runner/display_window.h"
#include "world/runner/game_data.h"
#include "world/runner/game_modes.h"
#include "world/runner/game_window.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/runner/runner.h"
#include "world/runner/runner_globals.h"
#include "world/runner/startup.h"
#include "world/runner/step.h"
#include "world/world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

bool g_PauseRequested = false;

namespace {

// Start-up of the current pass failed: the process ends with 1 unless a later
// pass (a game change) runs.
bool s_passFailed = false;

// The quit a pass posts for its own end carries the pass's number and this
// mark: the queue outlives the pass, and the game handed over to must not
// read it as the player's quit.
uint64_t s_passNumber = 0;
constexpr int64_t kPassEndQuit = 0x50415353;

int RestartLoop() {
  g_MainThread = std::this_thread::get_id();
  do {
    if (!Runner_BeginPass()) return 1;
    while (g_RunFlag) Runner_RunFrame();
    Runner_EndPass();
  } while (g_Runner.restart && !os::TerminateRequested());
  return s_passFailed ? 1 : 0;
}

}  // namespace

void ProcessMessages() {
  if (!IsMainThread()) return;
  // A terminate signal ends the run as a quit message would, at every pass:
  // a start-up that sets the run flag later still meets it here.
  if (os::TerminateRequested()) {
    g_RunFlag = false;
    g_QuitRequested = true;
    return;
  }
  os::IWindowSystem& ws = os::Windows();
  os::Message m;
  while (ws.PeekMessage(&m)) {
    if (m.message == os::WM_QUIT) {
      if (m.lParam == kPassEndQuit && m.wParam != s_passNumber) continue;
      g_RunFlag = false;
      g_QuitRequested = true;
      return;
    }
    // An asynchronous dialog's form on screen takes its input first.
    if (DialogForms_TakeMessage(m)) continue;
    WindowProc(m);
  }
}

void Window_PostQuit() { os::Windows().PostMessage({g_Window.handle, os::WM_QUIT, 0, 0}); }

void UnhandledExceptionHandler(uint32_t code, void* address) {
  os::CrashWrite("\n");
  os::CrashWrite("Exception detected during headless!\n");
  os::CrashWrite("MVL stack frame is!\n");
  char text[128];
  std::snprintf(text, sizeof text, "Exception happened code=%08x address=%p\n", code, address);
  os::CrashWrite(text);
}

namespace {

// The files family's needs of the runner, and the step's asynchronous phase.
void Files_Install() {
  IO_InitTempDirectory();
  g_FileWorldHooks.parameterCount = [] { return int32_t(g_Runner.parameters.size()); };
  g_FileWorldHooks.parameterString = [](int32_t n) {
    return n >= 0 && size_t(n) < g_Runner.parameters.size() ? g_Runner.parameters[size_t(n)].c_str() : nullptr;
  };
  g_FileWorldHooks.processMessages = ProcessMessages;
  g_RunnerVars.tempDirectory = IO_GetTempDirectory().c_str();
  g_WorldHooks.asyncEvents = [] { Async_HandleEvents(PerformAsyncEvent, &g_RunnerVars.asyncLoad); };
}

// Networking: the per-step poll and the events it raises at once.
void Network_Install() {
  g_NetSettings = NetworkSettings{};
  g_NetSettings.debug = g_Runner.networkDebug;
  g_pNetworkPerformEvent = PerformNetworkEvent;
  // A terminate signal or a quit ends a wait on the network at once (the
  // main thread waits in a blocking connect or send, pumping nothing).
  g_pNetworkShouldStop = [] { return os::TerminateRequested() || g_QuitRequested; };
  g_WorldHooks.networkPoll = Network_Poll;
}

}  // namespace

void Debugger_StartIfAsked() {
  Debug_Init();
  if (g_Runner.debuggerPort <= 0) return;
  // The debugger listens only when asked, and only on this machine.
  DebuggerWorldHooks& h = g_DebuggerWorldHooks;
  h.newFormat = [] { return g_GameModes.newFormat; };
  h.fpsReal = [] { return g_RunnerVars.fpsReal; };
  h.fps = [] { return g_Frame.fps; };
  h.restartGame = [] { New_Room = kNewRoomRestart; };
  h.profilerSetEnabled = Profiler_SetEnabled;
  h.profilerSetPaused = Profiler_SetPaused;
  h.profilerWrite = Profiler_WriteToBuffer;
  h.startFirstRoom = MainLoop_ReleaseFirstRoom;
  DebuggerWorld_Install();
  if (Debug_StartServer(g_Runner.debuggerPort, g_Runner.debuggerWait)) {
    g_Debug.forwardOutput = true;
    g_pConsoleForward = Debug_BufferOutput;
  } else {
    err_csol->Output("Cannot open the debugger's port %d\n", g_Runner.debuggerPort);
  }
}

bool InitSubsystems() {
  InitTimer();
  g_pTimerPumpMessages = ProcessMessages;
  g_ConsoleSettings.releaseFile = g_Runner.releaseOutputFile;
  g_ConsoleSettings.errorFile = g_Runner.debugOutputFile;
  g_ConsoleSettings.headless = g_Runner.headless;
  Console_Configure();
  TLS_SetMainThread(true);
  ErrorState_Reset();
  g_ErrorState.showErrors = g_Runner.errorsShown;
  g_ErrorState.exitGamePending = g_Runner.returnGamePending;
  g_ErrorHooks.setNewRoom = [](int32_t code) { New_Room = code; };
  g_ErrorHooks.postQuit = Window_PostQuit;
  g_ErrorHooks.clearInput = IO_Clear;
  g_ErrorHooks.leaveFullScreen = [] { GR_Display_LeaveFullscreenForDialog(); };
  g_ErrorHooks.pumpMessages = ProcessMessages;
  // The interpreter's calls and code runs as profiler nodes.
  g_VMProfile = VMProfileHooks{&g_Profiling, Profiler_Push, ProfilerPopIfEnabled};
  g_BuiltinWorldHooks.inputWaitShouldStop = [] { return !g_RunFlag || g_QuitRequested; };
  std::memset(g_PointerEventsWindow, 0, sizeof g_PointerEventsWindow);
  g_Registrar_OSConstants = Registrar_OSConstants;
  g_Registrar_OSVariables = Registrar_OSVariables;
  Constants_Init();
  InitRunnerGlobals();
  // A size request of the last pass does not outlive it.
  g_RequestedWidth = g_RequestedHeight = -1;
  g_RememberedWidth = g_RememberedHeight = -1;
  g_DisplayChangeCountdown = 0;
  BuiltinVariables_Init();
  HighScore_Init();
  World_Init();
  Files_Install();
  Network_Install();
  GraphicsWindow_Init();
  Particles_Init();
  g_Frame = FrameClock{};
  FrameStats_Reset();
  New_Room = kNewRoomNone;
  ProcessMessages();
  return true;
}

void ShutdownSubsystems() {
  HighScore_SaveIfChanged();
  Steam_Shutdown();
  Kiwo_Shutdown();
  Gamepads_Shutdown();
  Gesture_Shutdown();
  if (g_pProfiler) {
    g_pProfiler->DumpAtExit();
    delete g_pProfiler;
    g_pProfiler = nullptr;
  }
  Debug_Shutdown();
  g_pConsoleForward = nullptr;
  g_DebuggerWorldHooks = DebuggerWorldHooks{};
  Network_ShutdownAll();
  Audio_ShutdownHardware();
  Function_Free();
  FrameStats_Print();
  World_Free();
  FreeGameData();
  BuiltinVariable_Free();
  Constants_Free();
  Particles_Free();
  FileTables_Shutdown();
  BufferAsync_Reset();
  DS_FreeAll();
  GR_D3D_Shutdown();
  DestroyGameWindow();
  LoadSave_ClearPermittedPaths();
}

void PrepareGameChange() {
  RunnerSettings& r = g_Runner;
  if (r.hasNextGame) {
    std::string line = "-game \"" + r.nextGameFile + "\"";
    r.commandArguments = {"-game", r.nextGameFile};
    if (r.hasNextExit) {
      line += " -exit \"" + r.nextExitFile + "\"";
      r.commandArguments.insert(r.commandArguments.end(), {"-exit", r.nextExitFile});
      std::printf("%s\n", line.c_str());
    }
    if (line.size() > kMaxTokenBytes) line.resize(kMaxTokenBytes);
    r.commandLine = line;
    r.returnGamePending = true;
    r.restart = true;
    Runner_SetSavePrePend(r.hasNextSaveFolder ? r.nextSaveFolder : std::string());
    r.hasNextGame = r.hasNextExit = r.hasNextSaveFolder = false;
    r.nextGameFile.clear();
    r.nextExitFile.clear();
    r.nextSaveFolder.clear();
  } else if (r.hasExitFile) {
    r.commandLine = "-game \"" + r.exitFile + "\"";
    r.commandArguments = {"-game", r.exitFile};
    r.returnGamePending = false;
    r.restart = true;
    r.hasExitFile = false;
    r.exitFile.clear();
    Runner_SetSavePrePend(std::string());
    Runner_ForgetGameName();
  }
}

void Runner_Finish() {
  IO_End();
  Audio_ShutdownHardware();
}

bool Runner_BeginPass() {
  RunnerSettings& r = g_Runner;
  r.restart = false;
  ++s_passNumber;
  // A "game.dat" beside the executable names the game unless the command
  // line says otherwise.
  r.hasGameFile = false;
  r.gameNamed = false;
  r.gameFileName.clear();
  const std::string& exe = GetExecutablePath();
  const size_t cut = exe.rfind('/');
  if (cut != std::string::npos) {
    const std::string probe = exe.substr(0, cut + 1) + "game.dat";
    if (os::FileExists(probe)) {
      r.gameFileName = probe;
      r.hasGameFile = true;
    }
  }
  if (!r.commandArguments.empty()) ParseCommandArguments(r.commandArguments);
  else ParseCommandLine(r.commandLine.c_str());
  // A faulty command line starts nothing: said on standard error, as a
  // missing game is, before anything is set up.
  if (!r.commandLineFault.empty()) {
    std::fprintf(stderr, "%s\n", r.commandLineFault.c_str());
    std::fflush(stderr);
    return false;
  }
  if (r.headless) os::InstallCrashHandlers(UnhandledExceptionHandler);
  if (r.hasGameFile) r.gameFileName = os::FullPath(r.gameFileName);

  InitSubsystems();
  LoadSave_SetSaveAreaBase(Runner_SaveAreaBase());
  LoadSave_SetRoots(GetSavePrePend(), GetGameDirectory(), GetGameDirectory());
  s_passFailed = !RunnerStartup() && !os::TerminateRequested();
  if (g_Window.handle) os::Windows().SetFocus(g_Window.handle);
  return true;
}

void Runner_RunFrame() {
  IO_CopyPointerEvents();
  MainLoop_Frame();
  ProcessMessages();
}

void Runner_EndPass() {
  EndGame();
  // From here no worker's wait outlasts the pass: each subsystem below
  // joins threads that are already on their way out.
  Workers_RequestStop();
  Runner_Finish();
  os::Windows().PostMessage({g_Window.handle, os::WM_QUIT, s_passNumber, kPassEndQuit});
  ShutdownSubsystems();
  Workers_ClearStop();
  PrepareGameChange();
  FreeRunnerGlobals();
  if (g_Runner.headless) os::RemoveCrashHandlers();
}

int Runner_Run(const char* commandLine) {
  g_Runner.commandLine = commandLine ? commandLine : "";
  g_Runner.commandArguments.clear();
  return RestartLoop();
}

int Runner_RunArguments(const std::vector<std::string>& args) {
  g_Runner.commandArguments = args;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  g_Runner.commandLine = BuildCommandLine(int(argv.size()), argv.data());
  return RestartLoop();
}

namespace {

// A run whose window no one can see says so, once, with what to do. It goes
// on running: scripted and recorded runs use it, and a terminate signal or
// Ctrl-C ends it. A headless run asked for no window.
void ReportUnseenWindow(const std::vector<std::string>& args) {
  const std::string& why = os::SdlWindowsUnseenReason();
  if (why.empty()) return;
  for (const std::string& a : args)
    if (a == "-headless") return;
  std::fprintf(stderr,
               "No window can be shown: %s; the game runs unseen until ended with Ctrl-C. "
               "To play, start it in a desktop session or set DISPLAY.\n",
               why.c_str());
  std::fflush(stderr);
}

}  // namespace

int RunnerMain(int argc, char** argv) {
  os::InstallTerminateHandlers();
  // A desktop gets the platform's windows and dialogs; without any video driver the
  // runner still runs, on the null window system.
  std::unique_ptr<os::IWindowSystem> windows(os::CreateSdlWindowSystem());
  if (windows) os::SetWindowSystem(windows.get());
  // Game controllers where SDL can serve them; otherwise no gamepad connects.
  std::unique_ptr<os::IGamepadSystem> gamepads(os::CreateSdlGamepadSystem());
  if (gamepads) os::SetGamepadSystem(gamepads.get());
  // Headless runs never reach the dialogs: their callers test the switch.
  std::unique_ptr<os::IDialogs> dialogs;
  if (windows) {
    dialogs.reset(os::CreateSdlDialogs());
    os::SetDialogs(dialogs.get());
    DialogForms_Install();
  }
  // The system hands over the arguments already split: they are read as
  // they are, so no argument can turn into switches.
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  if (args.empty()) args.emplace_back();
  ReportUnseenWindow(args);
  const int code = Runner_RunArguments(args);
  DialogForms_Remove();
  os::SetDialogs(nullptr);
  os::SetGamepadSystem(nullptr);
  os::SetWindowSystem(nullptr);
  return code;
}
