#include "world/runner/runner_globals.h"

#include "buffers/sha1.h"
#include "builtins/builtins.h"
#include "core/console.h"
#include "files/loadsave.h"
#include "os/files.h"
#include "os/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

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
  bool gameNamed = false;      // the header has given the game's name
  uint32_t headerInfoFlags = 0;
};
CachedPaths g_paths;

// The runner's own folder in the per-user data folder: every game's save
// area, and the runner's folder beside each, lie in it and nowhere among
// other programs' data.
constexpr char kRunnerDataFolder[] = "kiwo-runner";

// A game name that can stand as a folder name as it is: letters, digits,
// '_', '-', '.' and spaces, beginning with a letter, a digit or '_' and not
// ending in '.' or a space, at most 64 bytes. No such name climbs or names
// a hidden folder (the runners' folders are hidden); one that a file system
// folds onto another game's folder is told where the folder is made.
bool IsPlainFolderName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  const auto plain = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  if (!plain(name.front()) || name.back() == '.' || name.back() == ' ') return false;
  for (char c : name)
    if (!plain(c) && c != '-' && c != '.' && c != ' ') return false;
  return true;
}

// A game's folder name made from its name's digest: '~' begins no plain
// name, so no other name has it.
std::string DigestFolderName(const std::string& gameName) {
  SHA1Context sha;
  SHA1Reset(&sha);
  SHA1Input(&sha, gameName.data(), uint32_t(gameName.size()));
  SHA1Result(&sha);
  char text[42] = "~";
  for (int i = 0; i < 5; ++i) std::snprintf(text + 1 + 8 * i, 9, "%08x", sha.digest[i]);
  return text;
}

// Whether the open folder lists an entry of exactly that name, a folder.
bool ListsFolder(int folder, const std::string& name) {
  for (const os::FolderEntry& e : os::ListFolder(folder))
    if (e.folder && e.name == name) return true;
  return false;
}

// The folder of the runner's folder that belongs to this game alone, made
// now so that no other game can take its name in the meantime. A file
// system that folds case (or spells names its own way) opens another
// game's folder by this game's name ("Game" for "game"): a folder is this
// game's only when the runner's folder lists it under the very name asked
// for. Where it does not, that game keeps its folder and this one takes its
// digest's, and keeps that one from then on. Empty when even that is not a
// folder of its own.
std::string FolderOfItsOwn(const std::string& runnerFolder, const std::string& gameName, const std::string& folder) {
  os::CreatePathDirectories(runnerFolder);
  const int top = os::OpenFolder(runnerFolder);
  // Where nothing can be made, nothing is shared either: every write fails.
  if (top < 0) return folder;
  const std::string digest = DigestFolderName(gameName);
  std::vector<std::string> tries = {folder};
  if (folder != digest) {
    if (os::EntryKindIn(top, folder) == os::EntryKind::kMissing &&
        os::EntryKindIn(top, digest) == os::EntryKind::kFolder)
      tries.insert(tries.begin(), digest);
    else
      tries.push_back(digest);
  }
  std::string chosen;
  for (const std::string& name : tries) {
    const int fd = os::OpenFolderIn(top, name, true);
    const bool own = fd < 0 ? os::LastError() != EEXIST && os::LastError() != ENOTDIR && os::LastError() != ELOOP
                            : ListsFolder(top, name);
    os::Close(fd);
    if (own) {
      chosen = name;
      break;
    }
  }
  os::Close(top);
  if (chosen.empty())
    rel_csol->Output("The data folder gives game '%s' no save folder of its own: the game has no save area\n",
                     gameName.c_str());
  else if (chosen != folder)
    rel_csol->Output("Save folder '%s' is another game's on this file system; the save area of '%s' is '%s'\n",
                     folder.c_str(), gameName.c_str(), chosen.c_str());
  return chosen;
}

}  // namespace

std::string Runner_SaveAreaFolderName(const std::string& gameName) {
  // Any other name (empty, "..", with '/', hidden, too long, of other
  // letters) is known by its digest, so no game takes another's folder by
  // its spelling.
  return IsPlainFolderName(gameName) ? gameName : DigestFolderName(gameName);
}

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

void Runner_SetGameName(const std::string& name) {
  g_paths.gameName = name;
  g_paths.gameNamed = true;
}
void Runner_ForgetGameName() {
  g_paths.gameName.clear();
  g_paths.gameNamed = false;
}
void Runner_SetHeaderInfoFlags(uint32_t flags) { g_paths.headerInfoFlags = flags; }
uint32_t Runner_GetHeaderInfoFlags() { return g_paths.headerInfoFlags; }

std::string Runner_SaveAreaBase() {
  const std::string base = os::LocalDataDirectory();
  return base.empty() ? base : base + "/" + kRunnerDataFolder + "/";
}

const std::string& GetSavePrePend() {
  if (!g_paths.savePrefix.empty() || !g_paths.gameNamed) return g_paths.savePrefix;
  // Only the runner chooses the folder: the data folder's own (never the
  // current folder), the runner's folder in it, and a name made from the
  // game's that can only name one folder there.
  const std::string base = os::LocalDataDirectory();
  if (base.empty()) {
    rel_csol->Output("No per-user data folder: the game has no save area\n");
    return g_paths.savePrefix;
  }
  const std::string folder = Runner_SaveAreaFolderName(g_paths.gameName);
  if (folder != g_paths.gameName)
    rel_csol->Output("Game name '%s' cannot name a save folder; its save area is '%s'\n", g_paths.gameName.c_str(),
                     folder.c_str());
  const std::string own = FolderOfItsOwn(Runner_SaveAreaBase(), g_paths.gameName, folder);
  if (own.empty()) return g_paths.savePrefix;
  g_paths.savePrefix = Runner_SaveAreaBase() + own + "/";
  dbg_csol->Output("SavePrePend = %s\n", g_paths.savePrefix.c_str());
  return g_paths.savePrefix;
}

void Runner_SetSavePrePend(const std::string& prefix) { g_paths.savePrefix = prefix; }
