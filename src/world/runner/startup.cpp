#include "world/runner/startup.h"

#include "builtins/builtins.h"
#include "builtins/highscore.h"
#include "builtins/particles.h"
#include "core/console.h"
#include "core/error.h"
#include "external/extension.h"
#include "files/ini_file.h"
#include "files/loadsave.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "input/io.h"
#include "input/recording.h"
#include "object/object_base.h"
#include "object/scripts.h"
#include "object/vm.h"
#include "os/dialog.h"
#include "os/paths.h"
#include "os/signals.h"
#include "os/time.h"
#include "os/window.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/game_data.h"
#include "world/runner/game_window.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"
#include "world/runner/splash.h"
#include "world/runner/winmain.h"
#include "world/world.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

EmbeddedGame g_EmbeddedGame;
GameImage g_GameImage;
int32_t g_HeaderWidth = 640, g_HeaderHeight = 480;

namespace {

void FillFromEmbeddedImage(CompiledGameDescriptor* d) {
  d->data_image = g_EmbeddedGame.image;
  d->data_image_length = uint32_t(g_EmbeddedGame.length);
}

}  // namespace

void (*g_pCompiledGameEntry)(CompiledGameDescriptor* descriptor) = FillFromEmbeddedImage;

namespace {

std::unique_ptr<IniFile> g_optionsIni;   // kept across restarts
bool g_haveFirstGameName = false;
std::string g_firstGameName;
int64_t g_startTime = 0;
int g_passesStarted = 0;
bool g_releaseMode = true;
// The container's length word is 32 bits wide.
constexpr uint64_t kMaxGameFileBytes = 0xFFFFFFFFu;

// Start-up failures (and the game file actually loaded, when it is not the
// one named) reach standard error whatever the consoles do: a headless run
// without "-output" would otherwise end without a word.
void ReportOnStandardError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportOnStandardError(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

[[noreturn]] void ExitWithOne() {
  std::fflush(stdout);
  std::exit(1);
}

// A missing game ends the game when a return game waits, else the process.
bool NoGame() {
  if (g_Runner.returnGamePending) {
    New_Room = kNewRoomEndGame;
    return false;
  }
  ExitWithOne();
}

// Whole regular files only: a folder, a device or a pipe named as the game
// would fail late, block or grow without bound.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (uint64_t(st.st_size) > kMaxGameFileBytes) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) *out = std::move(bytes);
  return ok;
}

}  // namespace

void RunnerLoadGame() {
  RunnerSettings& r = g_Runner;
  dbg_csol->Output("RunnerLoadGame: %s\n", r.hasGameFile ? r.gameFileName.c_str() : "(null)");
  g_GameImage = GameImage{};
  std::string imagePath;
  delete g_CompiledGame;
  g_CompiledGame = new CompiledGameDescriptor();
  if (g_pCompiledGameEntry) g_pCompiledGameEntry(g_CompiledGame);
  g_GameData.codeCount = g_CompiledGame->compiled_function_count;
  // A program that carries its game runs that one unless "-game" names
  // another file, which is then found, read and checked as a runner without
  // a game of its own does: a name that leads nowhere must not start the
  // carried game in its place.
  const bool embedded = g_CompiledGame->data_image && g_CompiledGame->data_image_length > 0 &&
                        !(r.gameNamed && os::FullPath(r.gameFileName) != GetExecutablePath());

  if (embedded) {
    r.gameFileName = GetExecutablePath();
    r.hasGameFile = true;
  } else {
    if (r.hasGameFile) {
      std::string name = r.gameFileName;
      if (os::FileExists(name)) {
        imagePath = os::FullPath(name);
      } else {
        // Not at the path given, the player's name is looked for in the
        // save area when there is one yet, then a full path's file name in
        // the current folder (the player's command line, not the game, chose
        // it); say so, since that file is not the one the player named.
        imagePath = LoadSave_SaveFileName(name.c_str()).str();
        if ((imagePath.empty() || !os::FileExists(imagePath)) && !name.empty() && name[0] == '/') {
          const size_t slash = name.find_last_of("/\\");
          imagePath = slash == std::string::npos ? name : name.substr(slash + 1);
        }
        if (!imagePath.empty() && os::FullPath(imagePath) != os::FullPath(name) && os::FileExists(imagePath)) {
          imagePath = os::FullPath(imagePath);
          ReportOnStandardError("%s not found; loading %s in its place\n", name.c_str(), imagePath.c_str());
        } else {
          // Found nowhere: the error names the file the player gave.
          imagePath = name;
        }
      }
      if (!imagePath.empty()) r.gameFileName = imagePath;
    } else if (!r.headless) {
      std::string chosen = os::Dialogs().OpenFileDialog({"All Files (*.*)"});
      if (chosen.empty()) {
        if (!NoGame()) return;
      }
      r.gameFileName = chosen;
      r.hasGameFile = true;
      imagePath = chosen;
    } else {
      ReportOnStandardError("No game file: give one with -game\n");
      if (!NoGame()) return;
    }
    dbg_csol->Output("RunnerLoadGame() - %s\n", r.gameFileName.c_str());
  }
  dbg_csol->Output("KWG Game launching. Game file: %s\n", r.gameFileName.c_str());

  // options.ini beside the game file.
  const std::string& game = r.gameFileName;
  size_t sep = game.find_last_of("/\\");
  if (sep != std::string::npos) {
    std::string ini = game.substr(0, sep) + "/options.ini";
    dbg_csol->Output("Checking if INIFile exists at %s\n", ini.c_str());
    if (os::FileExists(ini)) {
      dbg_csol->Output("INIFile %s Exists, loading....\n", ini.c_str());
      auto loaded = std::make_unique<IniFile>();
      std::vector<uint8_t> text;
      if (ReadFileBytes(ini, &text)) {
        text.push_back(0);
        loaded->LoadFromString(reinterpret_cast<const char*>(text.data()));
        if (!(g_optionsIni && r.returnGamePending)) g_optionsIni = std::move(loaded);
      }
    }
  }
  if (g_optionsIni) {
    IO_ReadVirtualButtonsConfig(g_optionsIni.get());
    ReadOptionsIni(g_optionsIni.get());
  }

  // The debug-information file: the game file with the extension ".kwdebug".
  size_t dot = game.rfind('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    std::string debugName = game.substr(0, dot) + ".kwdebug";
    if (os::FileExists(debugName) && ReadFileBytes(debugName, &g_GameImage.debugInfo)) {
      FormScanDebugChunks(g_GameImage.debugInfo.data(), g_GameImage.debugInfo.size());
    }
  }

  dbg_csol->Output("Reading File %s\n", game.c_str());
  if (embedded) {
    // Loading patches the image, so every pass works on a fresh copy.
    g_GameImage.bytes.assign(g_CompiledGame->data_image,
                             g_CompiledGame->data_image + g_CompiledGame->data_image_length);
  } else if (ReadFileBytes(imagePath, &g_GameImage.bytes)) {
    dbg_csol->Output("Loaded File %s(%d)\n", game.c_str(), int(g_GameImage.bytes.size()));
  } else {
    dbg_csol->Output("FAILED to load File %s\n", game.c_str());
    // Said once, with its reason, on standard error; a player with a display
    // is also shown it in a box, as one who started the game without a
    // terminal sees nothing else.
    char text[1024];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s (%s)", game.c_str(),
                  os::PathExists(imagePath) ? "not a readable file" : "no such file");
    ReportOnStandardError("%s\n", text);
    if (r.headless) rel_csol->Output("%s\n", text);
    else if (os::SdlWindowsUnseenReason().empty())
      os::Dialogs().MessageBox(g_Window.caption.c_str(), text, os::MessageBoxIcon::Information);
    if (!NoGame()) return;
  }
  g_GameImage.loaded = true;
  if (g_GameImage.bytes.size() >= 4 && (std::memcmp(g_GameImage.bytes.data(), "FORM", 4) == 0 ||
                                        std::memcmp(g_GameImage.bytes.data(), "MROF", 4) == 0)) {
    dbg_csol->Output("IFF wad found\n");
  }
  if (!g_haveFirstGameName) {
    g_firstGameName = game;
    g_haveFirstGameName = true;
  }
}

namespace {

// The switches and options.ini keys that choose how the device is made.
void ApplyGraphicsSettings() {
  const RunnerSettings& r = g_Runner;
  g_SoftwareVertexProcessing = r.softwareVertexProcessing;
  g_ManualClears = r.intelClearWorkaround;
  g_VanillaGFX = r.vanillaGfx;
  g_AlternateSyncMethod = r.alternateSync;
  GR_Batch_SetMethod(r.vertexBufferNone ? 2 : r.vertexBufferSingle ? 0 : 1);
}

}  // namespace

bool InitTextures() {
  ApplyGraphicsSettings();
  dbg_csol->Output("GR_D3D_Init()\n");
  if (!GR_D3D_Init(g_Window.handle, g_HeaderWidth, g_HeaderHeight, Runner_GetHeaderInfoFlags())) return false;
  return true;
}

bool PrepareGame() {
  dbg_csol->Output("Extension_Prepare() ");
  if (!Extension_Prepare()) {
    ShowErrorMessage("Failed to prepare extension packages.", true);
    return false;
  }
  dbg_csol->Output("Code_Constant_Prepare() ");
  dbg_csol->Output("Script_Prepare() ");
  // Binds each script to its code and runs the image's global init code.
  const std::vector<int32_t>& inits = g_GameData.globalScripts;
  if (!Script_Prepare(inits.data(), int32_t(inits.size()))) return false;
  dbg_csol->Output("TimeLine_Prepare() ");
  dbg_csol->Output("Object_Prepare() ");
  if (!Object_Prepare()) return false;
  dbg_csol->Output("Room_Prepare() ");
  if (!Room_Prepare()) return false;
  dbg_csol->Output("Sound_Prepare() ");
  dbg_csol->Output("InitGraphics() ");
  dbg_csol->Output("Finished PrepareGame() ");
  return true;
}

bool LoadGameData() {
  dbg_csol->Output("LoadGameData()\n");
  if (!FormProcessChunks(g_GameImage.bytes.data(), g_GameImage.bytes.size())) return false;
  return World_LoadGame();
}

const std::string& Runner_FirstGameName() { return g_firstGameName; }
bool Runner_HasRestarted() { return g_passesStarted > 1; }
void Runner_SetReleaseMode(bool on) {
  g_releaseMode = on;
  InitDsFastFunctions(!on);
  InitVertexFastFunctions(!on);
}
bool Runner_ReleaseMode() { return g_releaseMode; }

bool RunnerStartup() {
  ++g_passesStarted;
  dbg_csol->Output("Create Error Form\n");
  dbg_csol->Output("\n***************************************\n");
  dbg_csol->Output("*     Kiwo Games Runner v%d.%d(%d)[r%d]    *\n", 1, 0, 999, 32908);
  dbg_csol->Output("***************************************\t \n");

  // A terminate signal is looked for between the stages of a start-up and
  // ends it there, with no fault to report: a run asked to end before its
  // window exists shows none, and the game's bytes, the window and the
  // device, most of a start-up's time, are not made for a run that is ending.
  if (os::TerminateRequested()) return false;
  RunnerLoadGame();
  if (!g_GameImage.loaded) return false;
  if (os::TerminateRequested()) return false;
  g_startTime = os::WallClockSeconds();

  dbg_csol->Output("Get Resolution\n");
  const bool imageSound = FormPrescan(g_GameImage.bytes.data(), g_GameImage.bytes.size());
  // The header names the game, and with it the save area's folder.
  LoadSave_SetSaveAreaBase(Runner_SaveAreaBase());
  LoadSave_SetRoots(GetSavePrePend(), GetGameDirectory(), GetGameDirectory());
  LoadSave_RemoveDeadTemporaries();
  HighScore_Load();
  if (os::TerminateRequested()) return false;
  dbg_csol->Output("Create Window\n");
  CreateGameWindow(g_HeaderWidth, g_HeaderHeight);
  if (os::TerminateRequested()) return false;
  dbg_csol->Output("Init Graphics\n");
  if (!InitTextures()) {
    ReportOnStandardError("Failed to start the graphics device\n");
    return false;
  }
  dbg_csol->Output("IO Init\n");
  IO_SetRecordingRequest(g_Runner.recording, g_Runner.playback, g_Runner.recordFile.c_str());
  IO_Init();
  dbg_csol->Output("Process Messages\n");
  ProcessMessages();
  dbg_csol->Output("Splash!\n");
  ShowSplash();
  dbg_csol->Output("Start Frame\n");
  Start_Frame();
  dbg_csol->Output("Part Create Textures\n");
  ParticleShapes_CreateTextures();
  dbg_csol->Output("Debug Init Remote Interface\n");
  Debugger_StartIfAsked();
  dbg_csol->Output("VM Init\n");
  VM_Init();
  g_VMTrace = g_Runner.trace;
  g_VMTraceCreation = g_Runner.vmTrace;
  // A long loop in bytecode keeps the window answering.
  g_VMProcessMessages = ProcessMessages;
  dbg_csol->Output("Create Score Form\n");
  dbg_csol->Output("Create Load Form\n");
  dbg_csol->Output("Do The Work\n");
  std::srand(2101988);
  // A fault found by the first pass stops loading here, after the window
  // exists, so that every start-up failure ends the same way.
  if (!imageSound || !LoadGameData()) {
    // Asked to end while loading: no fault to report.
    if (os::TerminateRequested()) return false;
    // One line on standard error says it all; the debug output keeps the
    // steps.
    const std::string fault =
        g_GameData.fault.empty() ? std::string() : " (Data image fault: " + g_GameData.fault + ")";
    if (!fault.empty()) dbg_csol->Output("Data image fault: %s\n", g_GameData.fault.c_str());
    // Code that names what the runner does not have cannot run: that ends
    // the process (or, with a game to return to, this game).
    if (g_GameData.unknownName) {
      if (g_Runner.returnGamePending) {
        New_Room = kNewRoomEndGame;
        return false;
      }
      ReportOnStandardError("Failed to load the game %s: its code names what the runner does not have%s\n",
                            g_Runner.gameFileName.c_str(), fault.c_str());
      ExitWithOne();
    }
    dbg_csol->Output("Failed to load the game\n");
    ReportOnStandardError("Failed to load the game %s%s\n", g_Runner.gameFileName.c_str(), fault.c_str());
    return false;
  }
  dbg_csol->Output("PrepareGame()\n");
  if (!PrepareGame()) {
    ReportOnStandardError("Failed to prepare the game %s\n", g_Runner.gameFileName.c_str());
    return false;
  }
  dbg_csol->Output("Run_Start\n");
  Run_Start();
  return true;
}
