// What the store client asks of the store's library. The runner reaches the
// library only through this interface; a loader makes it when the library
// is there (on this platform it is not, and the client stays off), and tests
// install a loader whose backend answers as a present library would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One downloaded leaderboard entry, as the library fills it.
struct LeaderboardEntry {
  uint64_t user = 0;
  int32_t globalRank = 0;
  int32_t score = 0;
  int32_t detailCount = 0;
  uint64_t content = 0;
};

class StoreBackend {
 public:
  virtual ~StoreBackend() = default;

  // The library's start, its per-frame pump (callbacks are delivered through
  // the Store_On... entries of store_client.h) and its end.
  virtual bool InitSafe() = 0;
  virtual void RunCallbacks() = 0;
  virtual void Shutdown() = 0;

  // Utilities and identity.
  virtual uint32_t GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;
  virtual bool HasFriends() = 0;  // the friends interface was given
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual const char* GetPersonaName() = 0;
  virtual bool BLoggedOn() = 0;
  virtual uint64_t GetSteamID() = 0;
  virtual const char* GetCurrentGameLanguage() = 0;
  virtual const char* GetAvailableGameLanguages() = 0;

  // User statistics and achievements.
  virtual bool HasUserStats() = 0;  // the statistics interface was given
  virtual void RequestCurrentStats() = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool SetStatInt(const char* name, int32_t value) = 0;
  virtual bool SetStatFloat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float count, double length) = 0;
  virtual bool GetStatInt(const char* name, int32_t* value) = 0;
  virtual bool GetStatFloat(const char* name, float* value) = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual bool StoreStats() = 0;

  // Leaderboards. The calls answer an API call handle (0: none) whose result
  // arrives later through Store_OnLeaderboard...; upload methods are 1 keep
  // the best and 2 force the update, request types 0 global, 1 around the
  // user, 2 friends.
  virtual uint64_t FindLeaderboard(const char* name) = 0;
  virtual uint64_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
  virtual const char* GetLeaderboardName(uint64_t leaderboard) = 0;
  virtual uint64_t UploadLeaderboardScore(uint64_t leaderboard, int32_t method, int32_t score, const int32_t* details,
                                          int32_t detailCount) = 0;
  virtual uint64_t DownloadLeaderboardEntries(uint64_t leaderboard, int32_t requestType, int32_t start,
                                              int32_t end) = 0;
  virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry* entry,
                                             int32_t* details, int32_t maxDetails) = 0;
  virtual const char* GetFriendPersonaName(uint64_t user) = 0;
};

// Loads the library and binds it: the backend, or null with the reason in
// *error (the client's last error text).
using StoreLoader = std::unique_ptr<StoreBackend> (*)(std::string* error);
// The loader used by the next start; null restores the platform's own.
void Store_SetLoader(StoreLoader loader);
