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

// A workshop item's details, as the library fills them.
struct UgcItemDetails {
  uint64_t id = 0;
  int32_t result = 0;
  int32_t fileType = 0;
  uint32_t creatorAppId = 0, consumerAppId = 0;
  std::string title, description;
  uint64_t owner = 0;
  uint32_t timeCreated = 0, timeUpdated = 0, timeAddedToUserList = 0;
  int32_t visibility = 0;
  bool banned = false, acceptedForUse = false, tagsTruncated = false;
  std::string tags;
  uint64_t file = 0, previewFile = 0;
  std::string fileName;
  int32_t fileSize = 0, previewFileSize = 0;
  std::string url;
  uint32_t votesUp = 0, votesDown = 0;
  float score = 0;
  uint32_t numChildren = 0;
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
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t user) = 0;
  virtual void ActivateGameOverlayToStore(uint32_t appId) = 0;
  // False when the name is at hand (GetFriendPersonaName answers it now).
  virtual bool RequestUserInformation(uint64_t user, bool nameOnly) = 0;
  // Screenshots: after HookScreenshots(true) the client sends requests
  // (Store_OnScreenshotRequested) instead of taking them.
  virtual void HookScreenshots(bool hook) = 0;
  virtual uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width, int32_t height) = 0;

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

  // Workshop queries: a query handle, refined by the setters (true when
  // accepted), sent for an API call handle whose result arrives through
  // Store_OnUgcQueryCompleted; item details through Store_OnUgcItemDetails.
  virtual uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t matchingType,
                                             int32_t sortOrder, uint32_t creatorAppId, uint32_t consumerAppId,
                                             uint32_t page) = 0;
  virtual uint64_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorAppId,
                                            uint32_t consumerAppId, uint32_t page) = 0;
  virtual bool SetCloudFileNameFilter(uint64_t query, const char* text) = 0;
  virtual bool SetSearchText(uint64_t query, const char* text) = 0;
  virtual bool AddRequiredTag(uint64_t query, const char* tag) = 0;
  virtual bool AddExcludedTag(uint64_t query, const char* tag) = 0;
  virtual bool SetMatchAnyTag(uint64_t query, bool flag) = 0;
  virtual bool SetReturnLongDescription(uint64_t query, bool flag) = 0;
  virtual bool SetReturnTotalOnly(uint64_t query, bool flag) = 0;
  virtual bool SetRankedByTrendDays(uint64_t query, uint32_t days) = 0;
  virtual bool SetAllowCachedResponse(uint64_t query, uint32_t maxAgeSeconds) = 0;
  virtual uint64_t SendQueryUGCRequest(uint64_t query) = 0;
  virtual bool GetQueryUGCResult(uint64_t query, uint32_t index, UgcItemDetails* details) = 0;
  virtual void ReleaseQueryUGCRequest(uint64_t query) = 0;
  virtual uint64_t RequestUGCDetails(uint64_t item, uint32_t maxAgeSeconds) = 0;

  // Cloud files (remote storage). Shares and publishes answer an API call
  // handle whose result arrives through Store_OnFileShareResult and
  // Store_OnPublishFileResult.
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  virtual int32_t FileRead(const char* name, void* buffer, int32_t size) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual uint64_t FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(int32_t* totalBytes, int32_t* availableBytes) = 0;
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  virtual uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t consumerAppId,
                                       const char* title, const char* description, int32_t visibility,
                                       const char* const* tags, int32_t tagCount, int32_t fileType) = 0;
  // A workshop file downloaded to a path; result through
  // Store_OnUgcDownloadResult.
  virtual uint64_t UGCDownloadToLocation(uint64_t file, const char* path, uint32_t priority) = 0;

  // Workshop items. The calls that answer an API call handle report through
  // the Store_OnUgc... entries of steam_ugc.h.
  virtual bool HasUGC() = 0;  // the workshop interface was given
  virtual uint64_t CreateItem(uint32_t consumerAppId, int32_t fileType) = 0;
  virtual uint64_t StartItemUpdate(uint32_t consumerAppId, uint64_t item) = 0;
  virtual bool SetItemTitle(uint64_t update, const char* title) = 0;
  virtual bool SetItemDescription(uint64_t update, const char* description) = 0;
  virtual bool SetItemVisibility(uint64_t update, int32_t visibility) = 0;
  virtual bool SetItemTags(uint64_t update, const char* const* tags, int32_t count) = 0;
  virtual bool SetItemContent(uint64_t update, const char* folder) = 0;
  virtual bool SetItemPreview(uint64_t update, const char* file) = 0;
  virtual uint64_t SubmitItemUpdate(uint64_t update, const char* changeNote) = 0;
  // Status 0 invalid, 1 preparing the configuration, 2 preparing the
  // content, 3 uploading the content, 4 uploading the preview, 5 committing.
  virtual int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) = 0;
  virtual uint64_t SubscribeItem(uint64_t item) = 0;
  virtual uint64_t UnsubscribeItem(uint64_t item) = 0;
  virtual uint32_t GetNumSubscribedItems() = 0;
  virtual uint32_t GetSubscribedItems(uint64_t* items, uint32_t capacity) = 0;
  // Bit values 2 legacy item, 4 installed, 8 needs an update, 16
  // downloading, 32 download pending.
  virtual uint32_t GetItemState(uint64_t item) = 0;
  virtual bool GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                  uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) = 0;
};

// Loads the library and binds it: the backend, or null with the reason in
// *error (the client's last error text).
using StoreLoader = std::unique_ptr<StoreBackend> (*)(std::string* error);
// The loader used by the next start; null restores the platform's own.
void Store_SetLoader(StoreLoader loader);
