#include "world/runner/runner_globals.h"

#include "builtins/builtins.h"
#include "core/console.h"
#include "files/loadsave.h"
#include "os/paths.h"

RunnerSettings g_Runner;

bool g_RunFlag = false;
bool g_QuitRequested = false;
bool g_Paused = false;
int32_t g_TransitionKind = 0;
double g_Score = 0;
double g_Lives = -1;
double g_Health = 100;
bool g_ShowScore = true, g_ShowLives = false, g_ShowHealth = false;
std::string g_HealthCaption = "Health: ";
bool g_HasScoreCaption = false, g_HasLivesCaption = false;
int32_t g_CursorSprite = -1;
bool g_ApplicationSurfaceEnabled = true;
int32_t g_ApplicationSurface = -1;
int32_t g_ApplicationSurfaceWidth = -1, g_ApplicationSurfaceHeight = -1;

std::thread::id g_MainThread;

namespace {

struct CachedPaths {
  bool haveExe = false, haveGameDir = false;
  std::string exe, gameDir;
  std::string savePrefix;      // empty until computed, or when none found
  std::string gameName;
  uint32_t headerInfoFlags = 0;
};
CachedPaths g_paths;

// A game name names one folder: anything that could step out of the
// per-user data folder leaves the game without a save area.
bool IsSafeFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  // Beside the other games' save areas lie their runners' own folders.
  return !LoadSave_IsWritingFolderName(name);
}

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == g_MainThread; }

void InitRunnerGlobals() {
  g_RunFlag = false;
  g_Paused = false;
  g_QuitRequested = false;
  g_TransitionKind = 0;
  g_Score = 0;
  g_Lives = -1;
  g_Health = 100;
  g_ShowScore = true;
  g_ShowLives = false;
  g_ShowHealth = false;
  g_HasScoreCaption = g_HasLivesCaption = false;
  g_HealthCaption = "Health: ";
  g_CursorSprite = -1;
  g_ApplicationSurfaceEnabled = true;
  g_ApplicationSurface = -1;
  g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = -1;
  g_AutomaticDrawing = true;
}

void FreeRunnerGlobals() {
  const std::string keepPrefix = g_paths.savePrefix;
  g_paths = CachedPaths{};
  // A game change hands the next save folder over through the prefix.
  g_paths.savePrefix = keepPrefix;
}

const std::string& GetExecutablePath() {
  if (!g_paths.haveExe) {
    g_paths.exe = os::ExecutablePath();
    g_paths.haveExe = true;
  }
  return g_paths.exe;
}

const std::string& GetGameDirectory() {
  if (!g_paths.haveGameDir) {
    const std::string& name = g_Runner.gameFileName;
    size_t cut = name.rfind('/');
    if (cut == std::string::npos) cut = name.rfind('\\');
    g_paths.gameDir = cut == std::string::npos ? name : name.substr(0, cut + 1);
    if (g_paths.gameDir.empty() || g_paths.gameDir.back() != '/') g_paths.gameDir += '/';
    // Before the game is located there is no name to take the folder from:
    // ask again once there is one.
    g_paths.haveGameDir = !name.empty();
  }
  return g_paths.gameDir;
}

void Runner_SetGameName(const std::string& name) { g_paths.gameName = name; }
void Runner_SetHeaderInfoFlags(uint32_t flags) { g_paths.headerInfoFlags = flags; }
uint32_t Runner_GetHeaderInfoFlags() { return g_paths.headerInfoFlags; }

const std::string& GetSavePrePend() {
  if (!g_paths.savePrefix.empty() || g_paths.gameName.empty()) return g_paths.savePrefix;
  if (!IsSafeFolderName(g_paths.gameName)) {
    rel_csol->Output("Game name '%s' cannot name a save folder\n", g_paths.gameName.c_str());
    return g_paths.savePrefix;
  }
  const std::string base = os::LocalDataDirectory();
  if (base.empty()) return g_paths.savePrefix;
  g_paths.savePrefix = base + "/" + g_paths.gameName + "/";
  dbg_csol->Output("SavePrePend = %s\n", g_paths.savePrefix.c_str());
  return g_paths.savePrefix;
}

void Runner_SetSavePrePend(const std::string& prefix) { g_paths.savePrefix = prefix; }
