// Run-wide settings of the runner: what the command line, options.ini and the
// restart loop decide. Process globals, reset at the start of every pass.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct RunnerSettings {
  std::string commandLine;           // UTF-8, replaced by a game change
  // The same line as separate arguments (from the system or a game change);
  // read in place of the text when not empty, so every argument stays whole.
  std::vector<std::string> commandArguments;
  bool hasGameFile = false;
  bool gameNamed = false;  // by "-game", not found beside the executable
  std::string gameFileName;
  bool restart = false;
  bool returnGamePending = false;
  bool hasNextGame = false, hasNextExit = false, hasNextSaveFolder = false;
  std::string nextGameFile, nextExitFile, nextSaveFolder;
  bool hasExitFile = false;
  std::string exitFile;

  bool headless = false;
  bool vertexBufferSingle = true;    // "-multivb" clears it
  bool vertexBufferNone = false;     // "-novb"
  bool vertexBufferGiven = false;    // a method was chosen on the command line
  bool alternateSync = false;        // "-manualvsync"
  bool sleepMarginGiven = false;     // "-sleepmargin": options.ini may not change it
  bool debugMode = false;
  bool physicsAssertsNonFatal = false;
  bool codeExecution = true;         // "-oldexec" clears it
  bool errorsShown = true;           // "-noerrors" clears it
  bool trace = false, vmTrace = false;
  bool extensionsOff = false;        // "-ext"
  bool noAudio = false;
  bool inAWindow = false;
  bool recording = false, playback = false;
  std::string recordFile;            // "-record" / "-playback"
  bool softwareVertexProcessing = false;
  bool intelClearWorkaround = false;
  bool vanillaGfx = false;
  bool networkDebug = false;
  int32_t debuggerPort = 0;          // "-remotedebug": the debugger's port; 0 none
  bool debuggerWait = false;         // "-remotedebugwait": no first room until the debugger runs the game
  bool compressTextures = false;
  bool noDirectInput = false;
  std::string dirSwitch;             // "-dir": kept, not read
  std::string releaseOutputFile;     // "-output"
  std::string debugOutputFile;       // "-debugoutput"
  std::string profileFile;           // "-profiledump"
  int32_t profileFrames = 0;
  bool hasLaunchToken = false;
  std::string launchToken;           // "derarivo:" argument

  // Every token of the command line, at most 100 (parameter_count/_string).
  std::vector<std::string> parameters;
  // What was wrong with the command line (a switch without its argument);
  // empty when nothing was. The pass does not start with a faulty line.
  std::string commandLineFault;
};

extern RunnerSettings g_Runner;

// Run state (reset by InitRunnerGlobals at the start of every pass).
extern bool g_RunFlag;
extern bool g_QuitRequested;
extern bool g_Paused;
extern int32_t g_TransitionKind;
extern double g_Score;
extern double g_Lives;
extern double g_Health;
extern bool g_ShowScore, g_ShowLives, g_ShowHealth;
extern std::string g_HealthCaption;
extern bool g_HasScoreCaption, g_HasLivesCaption;
extern int32_t g_CursorSprite;
extern bool g_ApplicationSurfaceEnabled;
extern int32_t g_ApplicationSurface;  // -1 until made
extern int32_t g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight;
// Whether the step draws the room and the frame is shown: the automatic
// drawing flag of the drawing built-ins (g_AutomaticDrawing).

// The thread that runs the game; ProcessMessages does nothing elsewhere.
extern std::thread::id g_MainThread;
bool IsMainThread();

void InitRunnerGlobals();
void FreeRunnerGlobals();

// Cached paths, computed once per pass.
const std::string& GetExecutablePath();
// The folder of the game file with a closing separator.
const std::string& GetGameDirectory();
// The save-area prefix: <per-user data folder>/kiwo-runner/<folder name of
// the game>/ ("" until the game is named, or when there is no per-user data
// folder).
const std::string& GetSavePrePend();
// The folder every save area lies in: <per-user data folder>/kiwo-runner/
// ("" without a per-user data folder).
std::string Runner_SaveAreaBase();
// The game's name that names its save folder (from the data image header);
// forgotten at a game change, until the next game's header names it.
void Runner_SetGameName(const std::string& name);
void Runner_ForgetGameName();
// The folder name of a game's save area: the game's name where it is a
// plain folder name, else one made from its digest.
std::string Runner_SaveAreaFolderName(const std::string& gameName);
// Header info flag 0x2000 asks for the roaming folder; both map to the same
// per-user data folder here.
void Runner_SetHeaderInfoFlags(uint32_t flags);
uint32_t Runner_GetHeaderInfoFlags();
// Replaces the save prefix (a game change hands over the next save folder).
void Runner_SetSavePrePend(const std::string& prefix);
