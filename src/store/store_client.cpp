/*
 * Starts, pumps and stops the store library for the runner, and keeps all of its state in one
 * file-scope record. Steam_Init loads the library through a replaceable loader, starts it and its
 * sub-services, and only then marks it started. Store_Backend, Steam_RunCallbacks and
 * Steam_Shutdown do nothing until that mark is set. A failed start is remembered, so later
 * Steam_Init calls return at once until Store_ResetForTests clears it. The built-in loader always
 * fails, so the library starts only after Store_SetLoader installs another one.
 */
#include "store/store_client.h"

#include <cstdio>
#include <string>

#include "core/console.h"
#include "files/loadsave.h"
#include "os/paths.h"
#include "store/steam_remotestorage.h"
#include "store/steam_ugc.h"
#include "store/steam_ugc_query.h"
#include "store/store_backend.h"

namespace {

// After Steam_Init, initialised and initFailed are not both true: success returns before the
// failure flag is set.
struct StoreClientState {
  int32_t appId = 0;
  bool initialised = false;
  bool initFailed = false;
  std::string lastError;  // empty: none
  std::unique_ptr<StoreBackend> backend;
};
StoreClientState g_Store;

// Windows' code for a module that is not there.
constexpr int kModuleNotFound = 126;

// The store's library does not exist for this platform: loading it fails
// the way a missing library does.
std::unique_ptr<StoreBackend> PlatformLoader(std::string* error) {
  err_csol->Output("ERROR: Failed to load steam_api.dll error %d\n", kModuleNotFound);
  *error = "Error loading steam_api.dll";
  return nullptr;
}

StoreLoader g_Loader = PlatformLoader;

// On failure it keeps the loader's own message, or a fixed one when the loader left none, so
// Steam_Init always has text to log.
bool LoadSteamLib() {
  std::string error;
  g_Store.backend = g_Loader(&error);
  if (!g_Store.backend) {
    g_Store.lastError = error.empty() ? "Error loading steam_api.dll" : error;
    return false;
  }
  return true;
}

void Steam_UnloadLibrary() { g_Store.backend.reset(); }

// Needs a loaded backend. initialised is set last, so Store_Backend keeps answering null while the
// sub-services start.
bool LibraryStart() {
  StoreBackend* b = g_Store.backend.get();
  err_csol->Output("Steam - SteamAPI_InitSafe\n");
  if (!b->InitSafe()) {
    err_csol->Output("SteamAPI_InitSafe() failed\n");
    g_Store.lastError = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    return false;
  }
  err_csol->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  err_csol->Output("Steam - Steam_UserStats_Init()\n");
  Steam_UserStats_Init(b);
  err_csol->Output("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  err_csol->Output("Steam - Steam_Screenshots_Init()\n");
  b->HookScreenshots(true);
  err_csol->Output("Steam - Steam_Friends_Init()\n");
  err_csol->Output("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init(b);
  g_Store.initialised = true;
  err_csol->Output("g_bSteamInitialised being set to true");
  return true;
}

// The folder of the executable, without a closing separator.
std::string ExecutableFolder() {
  const std::string exe = os::ExecutablePath();
  const size_t slash = exe.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

void Store_SetLoader(StoreLoader loader) { g_Loader = loader ? loader : PlatformLoader; }
void Store_SetAppId(int32_t appId) { g_Store.appId = appId; }
int32_t Store_AppId() { return g_Store.appId; }
StoreBackend* Store_Backend() { return g_Store.initialised ? g_Store.backend.get() : nullptr; }
bool Steam_IsInitialised() { return g_Store.initialised; }

void Steam_Init() {
  if (g_Store.initialised || g_Store.initFailed) {
    err_csol->Output("Steam already initialised\n");
    return;
  }
  // With no app id this returns without setting initFailed, so a later call made after an id is
  // set can still start.
  if (g_Store.appId == 0) return;
  char path[1024];
  const int written = std::snprintf(path, sizeof path, "%s/steam_appid.txt", ExecutableFolder().c_str());
  // snprintf returns the length it wanted, so a value at or past the buffer size means the path
  // was cut.
  const bool fits = written >= 0 && size_t(written) < sizeof path;
  err_csol->Output("steamfile:%s\n", path);
  // Only a positive id is written to the file; a negative id still goes on to load the library.
  if (g_Store.appId > 0) {
    // A cut path would name another file: it is not written.
    FILE* f = fits ? File_FOpen(LoadSave_MappedPath::RunnerOwn(path), "wb") : nullptr;
    if (f) {
      std::fprintf(f, "%d", int(g_Store.appId));
      std::fclose(f);
    } else {
      err_csol->Output("Failed to open %s\n", path);
    }
  }
  err_csol->Output("Steam_Init\n");
  bool ok = false;
  if (!LoadSteamLib()) {
    err_csol->Output("Failed LoadSteamLib() call: %s\n", g_Store.lastError.c_str());
  } else {
    ok = LibraryStart();
    err_csol->Output("Steam_Init\n");
    if (ok) {
      err_csol->Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  }
  g_Store.initFailed = true;
  if (!g_Store.lastError.empty()) {
    err_csol->Output("SteamInit failed: %s\n", g_Store.lastError.c_str());
  } else {
    err_csol->Output("SteamInit failed with no msg\n");
  }
  Steam_UnloadLibrary();
}

void Steam_RunCallbacks() {
  if (!g_Store.initialised) return;
  g_Store.backend->RunCallbacks();
  Steam_StoreStats();
}

void Steam_Shutdown() {
  if (!g_Store.initialised) return;
  err_csol->Output("Steam_Shutdown\n");
  Steam_UserStats_Shutdown();
  Steam_RemoteStorage_Shutdown();
  Steam_UGC_Shutdown();
  Steam_UgcQueries_Shutdown();
  // Sub-services close before the backend shuts down, and initialised drops before the unload, so
  // no caller sees the started flag without a library.
  g_Store.backend->Shutdown();
  g_Store.initialised = false;
  Steam_UnloadLibrary();
}

void Store_ResetForTests() {
  Steam_Shutdown();
  // The app id is kept so that a following Steam_Init can start again; initFailed and the rest
  // return to their defaults.
  const int32_t appId = g_Store.appId;
  g_Store = StoreClientState{};
  g_Store.appId = appId;
}
