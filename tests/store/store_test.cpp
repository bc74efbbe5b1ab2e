// The store client: every steam_ built-in's answer while the client is off,
// the start-up without the library, and a fake library that drives the
// statistics and achievements, the overlay and identity built-ins.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "async/async_queue.h"
#include "core/console.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "object/function_registry.h"
#include "os/paths.h"
#include "store/steam_remotestorage.h"
#include "store/steam_ugc.h"
#include "store/steam_ugc_query.h"
#include "store/store_backend.h"
#include "store/store_client.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/support/swapped_name.h"

namespace {

// Checks the store client's built-ins in three states. Switched off, each built-in gives a fixed
// answer; started with no library, or with one whose start fails, the client stays off for the
// run; started on FakeStore, all store data lives in maps and logs. StoreTest::Start fixes the app
// id and loader before the fixture registers the built-ins, and FakeLoader builds the fake,
// applies g_FakeSetup and exposes it as g_Fake. Library results are simulated by queuing lambdas
// for Steam_RunCallbacks, and events the client posts are read back through Async_HandleEvents.
constexpr uint32_t kAppId = 480;

// Answers as a present library would; callbacks wait until the pump.
class FakeStore final : public StoreBackend {
 public:
  // InitSafe answers this, and FakeLoader copies it from g_FakeInitOk, so a test can make the
  // library's start fail.
  bool initOk = true;
  // StoreStats answers this, so a test can refuse stores and count the retries.
  bool storeAccepted = true;
  // Call counters for stat requests, stores and resets, which the tests compare after each pump.
  int requestStats = 0, storeStats = 0, resets = 0;
  std::string lastOverlay;
  std::map<std::string, bool> achievements;
  std::map<std::string, int32_t> intStats;
  std::map<std::string, float> floatStats;
  // Results waiting for the next pump; each runs exactly once.
  std::vector<std::function<void()>> pending;

  bool InitSafe() override { return initOk; }
  void RunCallbacks() override {
    // Swapped out before running, so a result queued by a running callback waits for the next pump
    // instead of changing the vector being walked.
    std::vector<std::function<void()>> now;
    now.swap(pending);
    for (auto& f : now) f();
  }
  void Shutdown() override {}
  uint32_t GetAppID() override { return kAppId; }
  bool IsOverlayEnabled() override { return true; }
  bool HasFriends() override { return true; }
  void ActivateGameOverlay(const char* dialog) override { lastOverlay = dialog; }
  const char* GetPersonaName() override { return "Grub"; }
  bool loggedOn = true;
  bool BLoggedOn() override { return loggedOn; }
  // The low 32 bits, 0x00ABCDEF or 11259375, are the account id the client logs and reports.
  uint64_t GetSteamID() override { return 0x0110000100ABCDEFull; }
  const char* GetCurrentGameLanguage() override { return "english"; }
  const char* GetAvailableGameLanguages() override { return "english,german"; }
  std::vector<std::string> overlayLog;
  void ActivateGameOverlayToWebPage(const char* url) override { overlayLog.push_back(std::string("web ") + url); }
  void ActivateGameOverlayToUser(const char* dialog, uint64_t user) override {
    overlayLog.push_back(std::string("user ") + dialog + " " + std::to_string(user));
  }
  void ActivateGameOverlayToStore(uint32_t app) override { overlayLog.push_back("store " + std::to_string(app)); }
  // Answers false only for user 1; the tests treat that user's name as already at hand and expect
  // it posted at once.
  bool RequestUserInformation(uint64_t user, bool) override { return user != 1; }
  bool hooked = false;
  std::string screenshot;
  void HookScreenshots(bool hook) override { hooked = hook; }
  uint32_t AddScreenshotToLibrary(const char* path, const char*, int32_t w, int32_t h) override {
    screenshot = std::string(path) + " " + std::to_string(w) + "x" + std::to_string(h);
    // Reached only when the screenshot file exists, so the handle 9 is never seen by the
    // missing-file test.
    return 9;
  }
  bool HasUserStats() override { return true; }
  void RequestCurrentStats() override { ++requestStats; }
  // Stores true under the name and answers true.
  bool SetAchievement(const char* name) override { return achievements[name] = true; }
  // An unknown name fails, which the built-in answers with 0.
  bool GetAchievement(const char* name, bool* achieved) override {
    auto it = achievements.find(name);
    if (it == achievements.end()) return false;
    *achieved = it->second;
    return true;
  }
  bool ClearAchievement(const char* name) override {
    achievements[name] = false;
    return true;
  }
  bool SetStatInt(const char* name, int32_t value) override {
    intStats[name] = value;
    return true;
  }
  bool SetStatFloat(const char* name, float value) override {
    floatStats[name] = value;
    return true;
  }
  bool UpdateAvgRateStat(const char* name, float count, double length) override {
    // Stores count / length, so a count of 10 over a length of 4 reads back as 2.5.
    floatStats[name] = float(count / length);
    return true;
  }
  bool GetStatInt(const char* name, int32_t* value) override {
    auto it = intStats.find(name);
    if (it == intStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool GetStatFloat(const char* name, float* value) override {
    auto it = floatStats.find(name);
    if (it == floatStats.end()) return false;
    *value = it->second;
    return true;
  }
  // Counts the call and answers failure; the client still marks the stats changed.
  bool ResetAllStats(bool) override {
    ++resets;
    return false;
  }
  bool StoreStats() override {
    ++storeStats;
    return storeAccepted;
  }

  // Leaderboards: every call gets the next handle; the test answers them.
  uint64_t nextCall = 100;
  struct Sent {
    std::string what;
    uint64_t call;
    int32_t score;
    std::vector<int32_t> details;
  };
  std::vector<Sent> sent;
  std::vector<LeaderboardEntry> board;
  std::vector<std::vector<int32_t>> boardDetails;
  // Each asynchronous call records what it was asked and takes a fresh handle from ++nextCall,
  // which the test later passes to a result callback.
  uint64_t FindLeaderboard(const char* name) override {
    sent.push_back({std::string("find ") + name, ++nextCall, 0, {}});
    return nextCall;
  }
  uint64_t FindOrCreateLeaderboard(const char* name, int32_t, int32_t) override {
    sent.push_back({std::string("create ") + name, ++nextCall, 0, {}});
    return nextCall;
  }
  // Only handle 77 has a name, so the tests answer a find with 77 to get "Best Times" into the
  // events.
  const char* GetLeaderboardName(uint64_t handle) override { return handle == 77 ? "Best Times" : ""; }
  uint64_t UploadLeaderboardScore(uint64_t, int32_t method, int32_t score, const int32_t* details,
                                  int32_t count) override {
    // Copies count detail values into the record so their order can be checked.
    sent.push_back({"upload " + std::to_string(method), ++nextCall, score, std::vector<int32_t>(details, details + count)});
    return nextCall;
  }
  uint64_t DownloadLeaderboardEntries(uint64_t, int32_t type, int32_t start, int32_t end) override {
    sent.push_back({"download " + std::to_string(type) + " " + std::to_string(start) + " " + std::to_string(end),
                    ++nextCall, 0, {}});
    return nextCall;
  }
  // Returns the test's board and boardDetails rows by index, copying at most max detail values.
  bool GetDownloadedLeaderboardEntry(uint64_t, int32_t index, LeaderboardEntry* entry, int32_t* details,
                                     int32_t max) override {
    *entry = board[size_t(index)];
    const auto& d = boardDetails[size_t(index)];
    for (size_t i = 0; i < d.size() && int32_t(i) < max; ++i) details[i] = d[i];
    return true;
  }
  // Workshop queries.
  std::vector<std::string> queryLog;
  std::vector<UgcItemDetails> items;
  uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching, int32_t sort, uint32_t creator,
                                     uint32_t consumer, uint32_t page) override {
    queryLog.push_back("user " + std::to_string(account) + " " + std::to_string(list) + " " +
                       std::to_string(matching) + " " + std::to_string(sort) + " " + std::to_string(creator) + " " +
                       std::to_string(consumer) + " " + std::to_string(page));
    // The two kinds of query get different fixed handles, so the log shows which kind a later call
    // acted on.
    return 0x5000000000ull;
  }
  uint64_t CreateQueryAllUGCRequest(int32_t type, int32_t matching, uint32_t creator, uint32_t consumer,
                                    uint32_t page) override {
    queryLog.push_back("all " + std::to_string(type) + " " + std::to_string(matching) + " " +
                       std::to_string(creator) + " " + std::to_string(consumer) + " " + std::to_string(page));
    return 0x6000000000ull;
  }
  // Shared by the query setters: logs the change and succeeds.
  bool Log(const std::string& what) {
    queryLog.push_back(what);
    return true;
  }
  bool SetCloudFileNameFilter(uint64_t, const char* t) override { return Log(std::string("file ") + t); }
  bool SetSearchText(uint64_t, const char* t) override { return Log(std::string("search ") + t); }
  bool AddRequiredTag(uint64_t, const char* t) override { return Log(std::string("tag+ ") + t); }
  bool AddExcludedTag(uint64_t, const char* t) override { return Log(std::string("tag- ") + t); }
  bool SetMatchAnyTag(uint64_t, bool f) override { return Log("any " + std::to_string(f)); }
  bool SetReturnLongDescription(uint64_t, bool f) override { return Log("long " + std::to_string(f)); }
  // Refuses in every case, so the built-in's 0 answer can be checked.
  bool SetReturnTotalOnly(uint64_t, bool) override { return false; }
  bool SetRankedByTrendDays(uint64_t, uint32_t d) override { return Log("trend " + std::to_string(d)); }
  bool SetAllowCachedResponse(uint64_t, uint32_t a) override { return Log("cache " + std::to_string(a)); }
  // Takes its handle from the same counter as the other asynchronous calls, so two sends give
  // successive handles.
  uint64_t SendQueryUGCRequest(uint64_t q) override {
    queryLog.push_back("send " + std::to_string(q));
    return ++nextCall;
  }
  // An index past the list fails, which ends the client's read of results.
  bool GetQueryUGCResult(uint64_t, uint32_t index, UgcItemDetails* d) override {
    if (index >= items.size()) return false;
    *d = items[index];
    return true;
  }
  void ReleaseQueryUGCRequest(uint64_t q) override { queryLog.push_back("release " + std::to_string(q)); }
  uint64_t RequestUGCDetails(uint64_t item, uint32_t age) override {
    queryLog.push_back("details " + std::to_string(item) + " " + std::to_string(age));
    return ++nextCall;
  }

  // User 1's name holds quotes, which the download event's JSON text must escape.
  const char* GetFriendPersonaName(uint64_t user) override { return user == 1 ? "Grub \"the\" Great" : "Mo"; }

  // Cloud files: a name refused by the library, and every change logged.
  std::map<std::string, std::string> cloud;
  std::vector<std::string> cloudLog;
  // Logs every attempt, refused ones included, before storing size bytes; only the name "refused"
  // fails.
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    cloudLog.push_back("write " + std::string(name) + " " + std::to_string(size));
    if (std::string(name) == "refused") return false;
    cloud[name].assign(static_cast<const char*>(data), size_t(size));
    return true;
  }
  // Copies at most size bytes; a missing file reads as 0 bytes.
  int32_t FileRead(const char* name, void* buffer, int32_t size) override {
    auto it = cloud.find(name);
    if (it == cloud.end()) return 0;
    const int32_t n = std::min(size, int32_t(it->second.size()));
    std::memcpy(buffer, it->second.data(), size_t(n));
    return n;
  }
  bool FileForget(const char* name) override {
    cloudLog.push_back(std::string("forget ") + name);
    return true;
  }
  // Answers true only while the name is present, so a second delete answers false.
  bool FileDelete(const char* name) override { return cloud.erase(name) > 0; }
  uint64_t FileShare(const char* name) override {
    sent.push_back({std::string("share ") + name, ++nextCall, 0, {}});
    return nextCall;
  }
  bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
    cloudLog.push_back("sync " + std::string(name) + " " + std::to_string(platforms));
    return true;
  }
  bool FileExists(const char* name) override { return cloud.count(name) > 0; }
  // Absent names, and the name "local", count as not persisted.
  bool FilePersisted(const char* name) override { return cloud.count(name) > 0 && std::string(name) != "local"; }
  int32_t GetFileSize(const char* name) override {
    auto it = cloud.find(name);
    return it == cloud.end() ? 0 : int32_t(it->second.size());
  }
  bool GetQuota(int32_t* total, int32_t* available) override {
    *total = 1000;
    *available = 750;
    return true;
  }
  bool IsCloudEnabledForAccount() override { return true; }
  bool IsCloudEnabledForApp() override { return false; }
  // Packs every argument into one line; the tags show only as "tags" or "none" followed by their
  // count.
  uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                               const char* description, int32_t visibility, const char* const* tags, int32_t tagCount,
                               int32_t type) override {
    sent.push_back({std::string("publish ") + file + "|" + preview + "|" + std::to_string(app) + "|" + title + "|" +
                        description + "|" + std::to_string(visibility) + " " + (tags ? "tags" : "none") + " " +
                        std::to_string(tagCount) + " " + std::to_string(type),
                    ++nextCall, 0, {}});
    return nextCall;
  }
  uint64_t UGCDownloadToLocation(uint64_t file, const char* path, uint32_t priority) override {
    sent.push_back({"fetch " + std::to_string(file) + " " + path + " " + std::to_string(priority), ++nextCall, 0, {}});
    return nextCall;
  }

  // Workshop items: subscriptions and installed items with their state and
  // folder; every setter logged.
  bool hasUgc = true;
  std::vector<uint64_t> subscribed;
  std::map<uint64_t, std::pair<uint32_t, std::string>> installed;
  std::vector<std::string> ugcLog;
  bool UgcLog(const std::string& what) {
    ugcLog.push_back(what);
    return true;
  }
  bool HasUGC() override { return hasUgc; }
  uint64_t CreateItem(uint32_t app, int32_t type) override {
    sent.push_back({"create item " + std::to_string(app) + " " + std::to_string(type), ++nextCall, 0, {}});
    return nextCall;
  }
  uint64_t StartItemUpdate(uint32_t app, uint64_t item) override {
    ugcLog.push_back("start " + std::to_string(app) + " " + std::to_string(item));
    // Update handles are 0x7000000000 plus the item id, so the test can predict the handle for
    // item 99.
    return 0x7000000000ull + item;
  }
  bool SetItemTitle(uint64_t u, const char* t) override { return UgcLog("title " + std::to_string(u) + " " + t); }
  bool SetItemDescription(uint64_t, const char* t) override { return UgcLog(std::string("description ") + t); }
  bool SetItemVisibility(uint64_t, int32_t v) override { return UgcLog("visibility " + std::to_string(v)); }
  bool SetItemTags(uint64_t, const char* const* tags, int32_t count) override {
    std::string text = "tags";
    // Joins the tags with a space before the first and commas after: {"a", "b"} gives "tags a,b".
    for (int32_t i = 0; i < count; ++i) text += std::string(i ? "," : " ") + tags[i];
    return UgcLog(text);
  }
  bool SetItemContent(uint64_t, const char* folder) override { return UgcLog(std::string("content ") + folder); }
  // Logs the path and then refuses, so every preview answers 0 while the log still shows what was
  // found.
  bool SetItemPreview(uint64_t, const char* file) override {
    UgcLog(std::string("preview ") + file);
    return false;
  }
  uint64_t SubmitItemUpdate(uint64_t u, const char* note) override {
    sent.push_back({"submit " + std::to_string(u) + " " + note, ++nextCall, 0, {}});
    return nextCall;
  }
  // Fixed progress: status 3, with 300 of 1200 bytes done.
  int32_t GetItemUpdateProgress(uint64_t, uint64_t* processed, uint64_t* total) override {
    *processed = 300;
    *total = 1200;
    return 3;
  }
  uint64_t SubscribeItem(uint64_t item) override {
    sent.push_back({"subscribe " + std::to_string(item), ++nextCall, 0, {}});
    return nextCall;
  }
  uint64_t UnsubscribeItem(uint64_t item) override {
    sent.push_back({"unsubscribe " + std::to_string(item), ++nextCall, 0, {}});
    return nextCall;
  }
  uint32_t GetNumSubscribedItems() override { return uint32_t(subscribed.size()); }
  uint32_t GetSubscribedItems(uint64_t* items, uint32_t capacity) override {
    uint32_t n = 0;
    // Copies at most capacity ids and answers how many were copied.
    for (; n < capacity && n < subscribed.size(); ++n) items[n] = subscribed[n];
    return n;
  }
  uint32_t GetItemState(uint64_t item) override {
    auto it = installed.find(item);
    return it == installed.end() ? 0 : it->second.first;
  }
  bool GetItemInstallInfo(uint64_t item, uint64_t* size, char* folder, uint32_t folderSize, uint32_t* stamp) override {
    auto it = installed.find(item);
    if (it == installed.end()) return false;
    *size = 4096;
    // snprintf cuts the folder to folderSize bytes; unknown items fail before this.
    std::snprintf(folder, folderSize, "%s", it->second.second.c_str());
    *stamp = 1;
    return true;
  }
  bool GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) override {
    if (!installed.count(item)) return false;
    *downloaded = 10;
    *total = 20;
    return true;
  }
};

// The fake most recently made by FakeLoader; the client owns it, so the pointer is valid only
// while that client runs, and Start resets it.
FakeStore* g_Fake = nullptr;
// Counts loader calls, showing whether a start tried the library at all.
int g_Loads = 0;
bool g_FakeInitOk = true;
// What the library holds before the client starts.
std::function<void(FakeStore&)> g_FakeSetup;

// Given to Store_SetLoader; the string argument is ignored.
std::unique_ptr<StoreBackend> FakeLoader(std::string*) {
  ++g_Loads;
  auto fake = std::make_unique<FakeStore>();
  fake->initOk = g_FakeInitOk;
  if (g_FakeSetup) g_FakeSetup(*fake);
  g_Fake = fake.get();
  return fake;
}

// The error console's text since the last look.
std::string g_ConsoleText;
std::string TakeConsole() {
  std::string text;
  // Returns and empties the text gathered by the console forward installed in StartOnFake.
  text.swap(g_ConsoleText);
  return text;
}

std::string AppIdFile() {
  const std::string exe = os::ExecutablePath();
  // The start writes steam_appid.txt beside the test executable; the tests remove it again.
  return exe.substr(0, exe.find_last_of('/')) + "/steam_appid.txt";
}

class StoreTest : public BuiltinsTest {
 protected:
  // The app id and loader in place before the registration starts the client.
  void Start(int32_t appId, StoreLoader loader) {
    // Client state from an earlier start is dropped first, so this start is not skipped as already
    // tried.
    Store_ResetForTests();
    Store_SetAppId(appId);
    Store_SetLoader(loader);
    g_Fake = nullptr;
    g_Loads = 0;
    // Registration in BuiltinsTest::SetUp starts the client with the app id and loader set just
    // above.
    BuiltinsTest::SetUp();
  }
  // By default the client gets app id 0 and no loader, so it stays off; tests that need it started
  // tear down and call Start again.
  void SetUp() override { Start(0, nullptr); }
  void TearDown() override {
    Store_ResetForTests();
    Store_SetLoader(nullptr);
    Store_SetAppId(0);
    g_FakeInitOk = true;
    g_FakeSetup = nullptr;
    // The forward writes into g_ConsoleText, so it is removed with the rest of the per-test state.
    g_pConsoleForward = nullptr;
    BuiltinsTest::TearDown();
  }
  // The client started on the fake, the console kept from the start.
  void StartOnFake() {
    // TearDown clears g_FakeSetup, so a test's setup is saved here and restored for the new start.
    const std::function<void(FakeStore&)> setup = g_FakeSetup;
    TearDown();
    g_FakeSetup = setup;
    g_ConsoleText.clear();
    // Console output is captured from the start on, so the start's own lines can be checked.
    g_pConsoleForward = [](const char* text) { g_ConsoleText += text; };
    Start(int32_t(kAppId), FakeLoader);
    std::remove(AppIdFile().c_str());
    // Tests that start on the fake assert the start succeeded before using g_Fake.
    ASSERT_TRUE(Steam_IsInitialised());
    ASSERT_NE(g_Fake, nullptr);
  }
};

// The asynchronous phase: each delivered map as "key=value;" text in key
// order, for the keys asked for.
std::vector<std::string> Deliver(std::initializer_list<const char*> keys) {
  // The handler captures nothing, so these statics carry the output vector, the keys and the map
  // index into it for this one call.
  static std::vector<std::string>* s_Out;
  static std::vector<const char*> s_Keys;
  static int32_t s_Load;
  std::vector<std::string> out;
  s_Out = &out;
  s_Keys.assign(keys.begin(), keys.end());
  // Async_HandleEvents gets &s_Load, and the handler reads each event's map at that index.
  s_Load = -1;
  Async_HandleEvents(
      [](int32_t subtype) {
        std::string text = "subtype=" + std::to_string(subtype) + ";";
        CDS_Map* m = g_DsMaps.Get(s_Load);
        for (const char* key : s_Keys) {
          RValue k;
          RValue_SetUndefined(&k);
          RValue_SetString(&k, key);
          CDS_MapPair* p = m ? m->Find(&k) : nullptr;
          RValue_Release(&k);
          // Keys an event did not set are skipped, so the text shows only what each event carries.
          if (!p) continue;
          const RValue& v = p->value;
          char number[32];
          // int64 values print as integers and others with %g, so a score of 90 prints as 90.
          if (RValue_Kind(&v) == VALUE_INT64) std::snprintf(number, sizeof number, "%lld", (long long)v.v64);
          else std::snprintf(number, sizeof number, "%g", v.val);
          text += std::string(key) + "=" + (RValue_Kind(&v) == VALUE_STRING ? RValue_GetString(&v) : number) + ";";
        }
        s_Out->push_back(text);
      },
      &s_Load);
  // out was filled during the call; the statics pointed at it only until now.
  return out;
}

}  // namespace

TEST_F(StoreTest, EveryBuiltInAnswersItsOffValue) {
  // r: the real -1, z: the real 0, t: "", i: the int64 -1, n: no result.
  const std::pair<const char*, char> kAnswers[] = {
      {"steam_activate_overlay", 'r'}, {"steam_is_overlay_enabled", 'r'}, {"steam_is_overlay_activated", 'r'},
      {"steam_get_persona_name", 't'}, {"steam_initialised", 'z'}, {"steam_is_cloud_enabled_for_app", 'r'},
      {"steam_is_cloud_enabled_for_account", 'r'}, {"steam_file_persisted", 'r'}, {"steam_get_quota_total", 'r'},
      {"steam_get_quota_free", 'r'}, {"steam_file_write", 'r'}, {"steam_file_write_file", 'r'},
      {"steam_file_read", 't'}, {"steam_file_delete", 'r'}, {"steam_file_exists", 'r'}, {"steam_file_size", 'r'},
      {"steam_file_share", 'r'}, {"steam_publish_workshop_file", 'r'}, {"steam_is_screenshot_requested", 'r'},
      {"steam_send_screenshot", 'r'}, {"steam_is_user_logged_on", 'r'}, {"steam_get_user_steam_id", 'i'},
      {"steam_current_game_language", 't'}, {"steam_available_languages", 't'},
      {"steam_activate_overlay_browser", 'z'}, {"steam_activate_overlay_user", 'z'},
      {"steam_activate_overlay_store", 'z'}, {"steam_get_user_persona_name", 'z'}, {"steam_set_achievement", 'r'},
      {"steam_get_achievement", 'r'}, {"steam_clear_achievement", 'r'}, {"steam_set_stat_int", 'r'},
      {"steam_set_stat_float", 'r'}, {"steam_set_stat_avg_rate", 'r'}, {"steam_get_stat_int", 'r'},
      {"steam_get_stat_float", 'r'}, {"steam_get_stat_avg_rate", 'r'}, {"steam_reset_all_stats", 'n'},
      {"steam_reset_all_stats_achievements", 'n'}, {"steam_stats_ready", 'r'}, {"steam_create_leaderboard", 'r'},
      {"steam_upload_score", 'r'}, {"steam_download_scores_around_user", 'r'}, {"steam_download_scores", 'r'},
      {"steam_download_friends_scores", 'r'}, {"steam_upload_score_buffer", 'r'}, {"steam_upload_score_ext", 'r'},
      {"steam_upload_score_buffer_ext", 'r'}, {"steam_get_app_id", 'r'}, {"steam_get_user_account_id", 'r'},
      {"steam_ugc_download", 'r'}, {"steam_ugc_create_item", 'r'}, {"steam_ugc_start_item_update", 'n'},
      {"steam_ugc_set_item_title", 'r'}, {"steam_ugc_set_item_description", 'r'},
      {"steam_ugc_set_item_visibility", 'r'}, {"steam_ugc_set_item_tags", 'r'}, {"steam_ugc_set_item_content", 'r'},
      {"steam_ugc_set_item_preview", 'r'}, {"steam_ugc_submit_item_update", 'r'},
      {"steam_ugc_get_item_update_progress", 'r'}, {"steam_ugc_subscribe_item", 'r'},
      {"steam_ugc_unsubscribe_item", 'r'}, {"steam_ugc_num_subscribed_items", 'r'},
      {"steam_ugc_get_subscribed_items", 'r'}, {"steam_ugc_get_item_install_info", 'r'},
      {"steam_ugc_get_item_update_info", 'r'}, {"steam_ugc_request_item_details", 'r'},
      {"steam_ugc_create_query_user", 'i'}, {"steam_ugc_create_query_user_ex", 'i'},
      {"steam_ugc_create_query_all", 'i'}, {"steam_ugc_create_query_all_ex", 'i'},
      {"steam_ugc_query_set_cloud_filename_filter", 'r'}, {"steam_ugc_query_set_match_any_tag", 'r'},
      {"steam_ugc_query_set_search_text", 'r'}, {"steam_ugc_query_set_ranked_by_trend_days", 'r'},
      {"steam_ugc_query_add_required_tag", 'r'}, {"steam_ugc_query_add_excluded_tag", 'r'},
      {"steam_ugc_query_set_return_long_description", 'r'}, {"steam_ugc_query_set_return_total_only", 'r'},
      {"steam_ugc_query_set_allow_cached_response", 'r'}, {"steam_ugc_send_query", 'r'},
  };
  ASSERT_EQ(std::size(kAnswers), 82u);
  for (const auto& [name, answer] : kAnswers) {
    int32_t id = -1;
    // Every listed name must be registered, so a misspelt row fails instead of being skipped.
    ASSERT_TRUE(Function_FindId(name, &id)) << name;
    // Arguments of every kind the built-ins read; none is looked at.
    const RValue& r = Call(name, {Num(1), Str("a"), Num(2), Num(3), Num(4), Num(5), Num(6)});
    // The answer letters map as the table's comment says; any other letter means no result at all.
    switch (answer) {
      case 'r': EXPECT_TRUE(r.kind == VALUE_REAL && r.val == -1) << name; break;
      case 'z': EXPECT_TRUE(r.kind == VALUE_REAL && r.val == 0) << name; break;
      case 't': EXPECT_TRUE(r.kind == VALUE_STRING && std::string(RValue_GetString(&r)) == "") << name; break;
      case 'i': EXPECT_TRUE(r.kind == VALUE_INT64 && r.v64 == -1) << name; break;
      default: EXPECT_EQ(r.kind, uint32_t(VALUE_UNDEFINED)) << name; break;
    }
  }
  // No built-in may report an error while the client is off.
  EXPECT_EQ(TakeError(), "");
}

TEST_F(StoreTest, AppIdZeroNeverLoads) {
  TearDown();
  // App id 0 with a loader set: the loader is never called.
  Start(0, FakeLoader);
  EXPECT_EQ(g_Loads, 0);
  EXPECT_FALSE(Steam_IsInitialised());
}

TEST_F(StoreTest, MissingLibraryLeavesTheClientOffForTheRun) {
  TearDown();
  std::remove(AppIdFile().c_str());
  // App id 7 with no loader: the start still writes the app id file but has no library to load.
  Start(7, nullptr);
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(Real("steam_initialised"), 0);
  // Off answers -1, apart from 0, which a started client gives before its stats arrive.
  EXPECT_EQ(Real("steam_stats_ready"), -1);
  // The app id file holds the bare number.
  std::ifstream in(AppIdFile());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "7");
  std::remove(AppIdFile().c_str());
  // A later start does not try again.
  Store_SetLoader(FakeLoader);
  // A second Steam_Init after the failed start does not retry, even though a loader is now set.
  Steam_Init();
  EXPECT_EQ(g_Loads, 0);
  EXPECT_FALSE(Steam_IsInitialised());
}

TEST_F(StoreTest, FailingLibraryStartIsFinal) {
  TearDown();
  g_FakeInitOk = false;
  Start(int32_t(kAppId), FakeLoader);
  std::remove(AppIdFile().c_str());
  // The loader ran once, InitSafe failed, and the later Steam_Init below does not load again.
  EXPECT_EQ(g_Loads, 1);
  EXPECT_FALSE(Steam_IsInitialised());
  Steam_Init();
  EXPECT_EQ(g_Loads, 1);
  EXPECT_EQ(Real("steam_get_app_id"), -1);
}

TEST_F(StoreTest, AchievementsAndStatisticsThroughTheFake) {
  TearDown();
  Start(int32_t(kAppId), FakeLoader);
  std::remove(AppIdFile().c_str());
  ASSERT_TRUE(Steam_IsInitialised());
  ASSERT_NE(g_Fake, nullptr);
  // The start asks for the current stats once.
  EXPECT_EQ(g_Fake->requestStats, 1);
  EXPECT_EQ(Real("steam_initialised"), 1);

  // Before the statistics arrive every built-in answers 0 and calls nothing.
  EXPECT_EQ(Real("steam_stats_ready"), 0);
  // Before the stats arrive, setting answers 0 and the fake records nothing.
  EXPECT_EQ(Real("steam_set_achievement", {Str("ACH_WIN")}), 0);
  EXPECT_TRUE(g_Fake->achievements.empty());

  // Another game's record is ignored; a failed one changes nothing.
  g_Fake->pending.push_back([] { Store_OnUserStatsReceived(kAppId + 1, 1); });
  // Result code 2 for the right app is the failed case.
  g_Fake->pending.push_back([] { Store_OnUserStatsReceived(kAppId, 2); });
  Steam_RunCallbacks();
  EXPECT_EQ(Real("steam_stats_ready"), 0);
  // Only result code 1 for kAppId makes the stats ready.
  g_Fake->pending.push_back([] { Store_OnUserStatsReceived(kAppId, 1); });
  Steam_RunCallbacks();
  EXPECT_EQ(Real("steam_stats_ready"), 1);
  EXPECT_EQ(g_Fake->storeStats, 0) << "nothing changed yet";

  // Changes of one frame are stored together by the next pump.
  EXPECT_EQ(Real("steam_set_achievement", {Str("ACH_WIN")}), 1);
  EXPECT_EQ(Real("steam_set_achievement", {Str("ACH_JUMP")}), 1);
  EXPECT_EQ(Real("steam_set_stat_int", {Str("jumps"), Num(12)}), 1);
  EXPECT_EQ(Real("steam_set_stat_float", {Str("speed"), Num(2.5)}), 1);
  // One pump stores all four changes with a single StoreStats call; the next pump has nothing to
  // store.
  Steam_RunCallbacks();
  EXPECT_EQ(g_Fake->storeStats, 1);
  Steam_RunCallbacks();
  EXPECT_EQ(g_Fake->storeStats, 1);

  EXPECT_EQ(Real("steam_get_achievement", {Str("ACH_WIN")}), 1);
  // Unknown names answer 0 rather than raising.
  EXPECT_EQ(Real("steam_get_achievement", {Str("ACH_NONE")}), 0);
  EXPECT_EQ(Real("steam_get_stat_int", {Str("jumps")}), 12);
  EXPECT_EQ(Real("steam_get_stat_int", {Str("unknown")}), 0);
  EXPECT_EQ(Real("steam_get_stat_float", {Str("speed")}), 2.5);
  EXPECT_EQ(Real("steam_set_stat_avg_rate", {Str("rate"), Num(10), Num(4)}), 1);
  // Set with count 10 and length 4, the fake stores 10 / 4, which reads back as 2.5.
  EXPECT_EQ(Real("steam_get_stat_avg_rate", {Str("rate")}), 2.5);
  EXPECT_EQ(Real("steam_clear_achievement", {Str("ACH_WIN")}), 1);
  EXPECT_EQ(Real("steam_get_achievement", {Str("ACH_WIN")}), 0);

  // A refused store is asked again every frame until accepted.
  g_Fake->storeAccepted = false;
  Steam_RunCallbacks();
  Steam_RunCallbacks();
  // Two refused pumps raise the count from 1 to 3; once accepted, one more store makes 4 and the
  // next pump none.
  EXPECT_EQ(g_Fake->storeStats, 3);
  g_Fake->storeAccepted = true;
  Steam_RunCallbacks();
  Steam_RunCallbacks();
  EXPECT_EQ(g_Fake->storeStats, 4);

  // A reset marks the statistics changed even when the reset failed.
  EXPECT_EQ(Call("steam_reset_all_stats").kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(g_Fake->resets, 1);
  Steam_RunCallbacks();
  // Even the failed reset leads to one more store on the next pump.
  EXPECT_EQ(g_Fake->storeStats, 5);

  Steam_Shutdown();
  EXPECT_FALSE(Steam_IsInitialised());
  // After shutdown the built-ins give their off answers again.
  EXPECT_EQ(Real("steam_stats_ready"), -1);
}

TEST_F(StoreTest, OverlayAndIdentityThroughTheFake) {
  TearDown();
  Start(int32_t(kAppId), FakeLoader);
  std::remove(AppIdFile().c_str());
  ASSERT_TRUE(Steam_IsInitialised());
  // -1 and 6 fall outside the accepted overlay range and never reach the library; 5 opens the
  // "Achievements" dialog.
  EXPECT_EQ(Real("steam_activate_overlay", {Num(-1)}), 0);
  EXPECT_EQ(Real("steam_activate_overlay", {Num(6)}), 0);
  EXPECT_EQ(g_Fake->lastOverlay, "");
  EXPECT_EQ(Real("steam_activate_overlay", {Num(5)}), 1);
  EXPECT_EQ(g_Fake->lastOverlay, "Achievements");
  // Whether the overlay is active is known only from the library's callback, so it reads 0 until
  // the pump delivers it.
  EXPECT_EQ(Real("steam_is_overlay_activated"), 0);
  g_Fake->pending.push_back([] { Store_OnOverlayActivated(true); });
  Steam_RunCallbacks();
  EXPECT_EQ(Real("steam_is_overlay_activated"), 1);
  EXPECT_EQ(Real("steam_is_overlay_enabled"), 1);

  EXPECT_EQ(Text("steam_get_persona_name"), "Grub");
  EXPECT_EQ(Real("steam_is_user_logged_on"), 1);
  const RValue& id = Call("steam_get_user_steam_id");
  ASSERT_EQ(id.kind, uint32_t(VALUE_INT64));
  const int64_t steamId = id.v64;
  // The account id is the low 32 bits of the user id, 0x00ABCDEF for the fake's id.
  EXPECT_EQ(Real("steam_get_user_account_id"), double(uint32_t(steamId)));
  EXPECT_EQ(Real("steam_get_app_id"), double(kAppId));
  EXPECT_EQ(Text("steam_current_game_language", {Num(0)}), "english");
  EXPECT_EQ(Text("steam_available_languages", {Num(0)}), "english,german");
}

TEST_F(StoreTest, LeaderboardUploadAndDownloadThroughTheFake) {
  TearDown();
  Start(int32_t(kAppId), FakeLoader);
  std::remove(AppIdFile().c_str());
  ASSERT_TRUE(Steam_IsInitialised());
  FakeStore& f = *g_Fake;

  // Two uploads to a board not yet known: ids at once, one find, both queued.
  EXPECT_EQ(Real("steam_upload_score", {Str("Best Times"), Num(120)}), 1);
  // Each upload gets its id at once, 1 and then 2, before the board is known.
  EXPECT_EQ(Real("steam_upload_score_ext", {Str("Best Times"), Num(90), Num(1)}), 2);
  const double download = Real("steam_download_scores", {Str("Best Times"), Num(1), Num(10)});
  // One find was sent for all three requests; the two uploads and the download wait on it.
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].what, "find Best Times");
  EXPECT_TRUE(Deliver({"id"}).empty()) << "the download waits for its result";

  // Found: the queue goes out newest first.
  const uint64_t find = f.sent[0].call;
  // Answers the find with handle 77, the one handle the fake names.
  f.pending.push_back([find] { Store_OnLeaderboardFindResult(find, 77, true, false); });
  Steam_RunCallbacks();
  // The queue goes out as download, then the second upload (sent[2], score 90), then the first;
  // "download 0 1 10" carries the start 1 and end 10 given above.
  ASSERT_EQ(f.sent.size(), 4u);
  EXPECT_EQ(f.sent[1].what, "download 0 1 10");
  EXPECT_EQ(f.sent[2].what, "upload 2");
  EXPECT_EQ(f.sent[2].score, 90);
  EXPECT_EQ(f.sent[3].what, "upload 1");

  // The upload results come back as events.
  const uint64_t forced = f.sent[2].call, kept = f.sent[3].call, get = f.sent[1].call;
  // forced answers the second upload and kept the first; the events report each upload's built-in
  // id as post_id, 2 with the score 90 and 1 with 120.
  f.pending.push_back([forced] { Store_OnLeaderboardScoreUploaded(forced, true, 77, 90, true, false); });
  f.pending.push_back([kept] { Store_OnLeaderboardScoreUploaded(kept, true, 77, 120, false, true); });
  // Two downloaded rows; only the first has detail values, so only its JSON entry gets a data
  // field.
  f.board = {{1, 1, 90, 2, 0}, {2, 2, 120, 0, 0}};
  f.boardDetails = {{0x64636261, 0x65}, {}};
  // Reports 2 entries for board 77.
  f.pending.push_back([get] { Store_OnLeaderboardScoresDownloaded(get, 77, 555, 2, false); });
  Steam_RunCallbacks();
  const std::vector<std::string> events =
      Deliver({"event_type", "id", "status", "lb_name", "success", "updated", "post_id", "score", "num_entries",
               "entries"});
  // Three events: two uploads and one download, in no fixed order.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_THAT(events, ::testing::Contains(
                          "subtype=69;event_type=leaderboard_upload;lb_name=Best Times;success=1;updated=1;"
                          "post_id=2;score=90;"));
  EXPECT_THAT(events, ::testing::Contains(
                          "subtype=69;event_type=leaderboard_upload;lb_name=Best Times;success=0;updated=0;"
                          "post_id=1;score=120;"));
  // The entries text is JSON built from each row's name, score and rank; the quotes in user 1's
  // name come out escaped.
  const std::string expected = "subtype=69;event_type=leaderboard_download;id=" + std::to_string(int(download)) +
                               ";status=0;lb_name=Best Times;num_entries=2;entries={\n\"entries\": [\n"
                               "{ \"name\":\"Grub \\\"the\\\" Great\" , \"score\":90 , \"rank\":1, "
                               "\"data\":\"YWJjZGUAAAA=\" },\n"
                               "{ \"name\":\"Mo\" , \"score\":120 , \"rank\":2 }\n]};";
  EXPECT_THAT(events, ::testing::Contains(expected));

  // A board the client does not know: its queued download reports failure.
  const double lost = Real("steam_download_friends_scores", {Str("Nowhere")});
  // A find answered as not found makes the download queued on it post status -1.
  const uint64_t lostFind = f.sent.back().call;
  f.pending.push_back([lostFind] { Store_OnLeaderboardFindResult(lostFind, 0, false, false); });
  Steam_RunCallbacks();
  EXPECT_EQ(Deliver({"event_type", "id", "status"}),
            std::vector<std::string>{"subtype=69;event_type=leaderboard_download;id=" + std::to_string(int(lost)) +
                                     ";status=-1;"});
  Async_Shutdown();
}

TEST_F(StoreTest, WorkshopQueryThroughTheFake) {
  TearDown();
  Start(int32_t(kAppId), FakeLoader);
  std::remove(AppIdFile().c_str());
  ASSERT_TRUE(Steam_IsInitialised());
  FakeStore& f = *g_Fake;

  const RValue& q = Call("steam_ugc_create_query_user", {Num(1), Num(2), Num(3), Num(4)});
  ASSERT_EQ(q.kind, uint32_t(VALUE_INT64));
  const int64_t query = q.v64;
  // The user query gets the account id, the three arguments 1 2 3, creator 0, this app 480 as
  // consumer and the page 4.
  EXPECT_EQ(f.queryLog.back(), "user " + std::to_string(uint32_t(f.GetSteamID())) + " 1 2 3 0 480 4");
  // Query handles are int64 values and are passed back as such.
  const RValue handle = RValue_Int64(query);
  EXPECT_EQ(Real("steam_ugc_query_add_required_tag", {handle, Str("levels")}), 1);
  // Any nonzero flag goes to the library as true, so 2 logs "any 1".
  EXPECT_EQ(Real("steam_ugc_query_set_match_any_tag", {handle, Num(2)}), 1);
  EXPECT_EQ(f.queryLog.back(), "any 1");
  // The fake refuses total-only, and the built-in answers 0.
  EXPECT_EQ(Real("steam_ugc_query_set_return_total_only", {handle, Num(1)}), 0);
  const double id = Real("steam_ugc_send_query", {handle});
  EXPECT_EQ(Real("steam_ugc_send_query", {handle}), id + 1) << "successive request ids";

  UgcItemDetails item;
  item.id = 12345678901ull;
  item.result = 1;
  item.title = "Grub Hill";
  item.owner = 0x0110000100000042ull;
  item.score = 0.5f;
  f.items = {item, item};
  f.items[1].title = "Second";
  const uint64_t call = f.nextCall - 1;  // the first send
  // The first send succeeds with 2 results, 9 in total and cached data; the second completes with
  // none.
  f.pending.push_back([call, query] { Store_OnUgcQueryCompleted(call, uint64_t(query), 1, 2, 9, true, false); });
  // nextCall - 1 is the first send's handle and nextCall the second's.
  const uint64_t second = f.nextCall;
  f.pending.push_back([second, query] { Store_OnUgcQueryCompleted(second, uint64_t(query), 1, 0, 0, false, false); });
  Steam_RunCallbacks();
  // Once its results are read, the client releases the query handle.
  EXPECT_EQ(f.queryLog.back(), "release " + std::to_string(query));

  // The first map holds the list of item maps; the second has none.
  static std::vector<std::string> s_Seen;
  // Statics, as in Deliver, give the capture-free handler its output and map index.
  static int32_t s_Load;
  s_Seen.clear();
  s_Load = -1;
  Async_HandleEvents(
      [](int32_t subtype) {
        CDS_Map* m = g_DsMaps.Get(s_Load);
        auto get = [](CDS_Map* map, const char* key) -> const RValue* {
          RValue k;
          RValue_SetUndefined(&k);
          RValue_SetString(&k, key);
          CDS_MapPair* p = map ? map->Find(&k) : nullptr;
          RValue_Release(&k);
          return p ? &p->value : nullptr;
        };
        std::string text = std::to_string(subtype) + " " + RValue_GetString(get(m, "event_type")) + " id=" +
                           std::to_string(int(get(m, "id")->val)) + " n=" +
                           std::to_string(int(get(m, "num_results")->val)) + " cached=" +
                           std::to_string(int(get(m, "cached_data")->val));
        // Only an event with results has results_list; it holds a list index whose items are map
        // indices.
        if (const RValue* list = get(m, "results_list")) {
          CDS_List* l = g_DsLists.Get(int32_t(list->val));
          for (int32_t i = 0; l && i < l->Size(); ++i) {
            CDS_Map* itemMap = g_DsMaps.Get(int32_t(l->GetItem(i)->val));
            text += std::string(" [") + RValue_GetString(get(itemMap, "title")) + " " +
                    std::to_string(get(itemMap, "published_file_id")->v64) + " owner=" +
                    std::to_string(int(get(itemMap, "account_id_owner")->val)) + "]";
          }
        }
        s_Seen.push_back(text);
      },
      &s_Load);
  ASSERT_EQ(s_Seen.size(), 2u);
  // owner=66 is the low 32 bits of the item's owner id, 0x42.
  const std::string first = "69 ugc_query id=" + std::to_string(int(id)) +
                            " n=2 cached=1 [Grub Hill 12345678901 owner=66] [Second 12345678901 owner=66]";
  const std::string empty = "69 ugc_query id=" + std::to_string(int(id) + 1) + " n=0 cached=0";
  // The two events may arrive in either order.
  EXPECT_THAT(s_Seen, ::testing::UnorderedElementsAre(first, empty));

  // Item details: a failed request carries no item keys.
  const double details = Real("steam_ugc_request_item_details", {RValue_Int64(77), Num(60)});
  // The details request passes the item 77 and the age 60 through unchanged.
  EXPECT_EQ(f.queryLog.back(), "details 77 60");
  const uint64_t detailsCall = f.nextCall;
  f.pending.push_back([detailsCall, item] { Store_OnUgcItemDetails(detailsCall, item, false, true); });
  Steam_RunCallbacks();
  EXPECT_EQ(Deliver({"event_type", "id", "result", "cached_data", "title"}),
            std::vector<std::string>{"subtype=69;event_type=ugc_item_details;id=" + std::to_string(int(details)) +
                                     ";result=0;cached_data=0;"});
}

TEST_F(StoreTest, OverlayPagesPersonaNamesAndScreenshotsThroughTheFake) {
  TearDown();
  Start(int32_t(kAppId), FakeLoader);
  std::remove(AppIdFile().c_str());
  ASSERT_TRUE(Steam_IsInitialised());
  FakeStore& f = *g_Fake;
  // The start turns screenshot hooking on in the library.
  EXPECT_TRUE(f.hooked);

  EXPECT_EQ(Real("steam_activate_overlay_browser", {Str("https://example.org")}), 1);
  // The user id goes in as an int64 and is logged in decimal.
  EXPECT_EQ(Real("steam_activate_overlay_user", {Str("steamid"), RValue_Int64(5)}), 1);
  EXPECT_EQ(Real("steam_activate_overlay_store", {Num(480)}), 1);
  EXPECT_EQ(f.overlayLog,
            (std::vector<std::string>{"web https://example.org", "user steamid 5", "store 480"}));

  // A name at hand is posted at once with the request's id; another is not.
  const double known = Real("steam_get_user_persona_name", {RValue_Int64(1)});
  // User 2's information has to be fetched, so its name is not posted by this call.
  const double fetched = Real("steam_get_user_persona_name", {RValue_Int64(2)});
  // The posted event's queue element takes a number of the same counter.
  EXPECT_GT(fetched, known);
  // Only user 1's event is delivered.
  EXPECT_EQ(Deliver({"id", "event_type", "persona_name"}),
            std::vector<std::string>{"subtype=69;id=" + std::to_string(int(known)) +
                                     ";event_type=user_persona_name;persona_name=Grub \"the\" Great;"});

  // Two requests before the game looks give one 1, then 0.
  EXPECT_EQ(Real("steam_is_screenshot_requested"), 0);
  // Two requests arrive before the game asks.
  f.pending.push_back([] { Store_OnScreenshotRequested(); });
  f.pending.push_back([] { Store_OnScreenshotRequested(); });
  Steam_RunCallbacks();
  EXPECT_EQ(Real("steam_is_screenshot_requested"), 1);
  EXPECT_EQ(Real("steam_is_screenshot_requested"), 0);
  // A file that does not exist answers -1 and never reaches the library.
  EXPECT_EQ(Real("steam_send_screenshot", {Str("no_such_shot.png"), Num(64), Num(32)}), -1);
  EXPECT_EQ(f.screenshot, "");
}

TEST_F(StoreTest, CloudFilesThroughTheFake) {
  StartOnFake();
  FakeStore& f = *g_Fake;
  // Drops the start's console lines, so the checks below see only this test's output.
  TakeConsole();

  // A write forgets the old file, writes the bytes asked for and syncs it
  // everywhere; a refused write is not synced; a count past the text is held
  // to the text.
  EXPECT_EQ(Real("steam_file_write", {Str("save.txt"), Str("hello world"), Num(5)}), 1);
  // Only the 5 bytes asked for are written.
  EXPECT_EQ(f.cloud["save.txt"], "hello");
  EXPECT_EQ(Real("steam_file_write", {Str("refused"), Str("x"), Num(1)}), 0);
  EXPECT_EQ(Real("steam_file_write", {Str("over.txt"), Str("abc"), Num(100)}), 1);
  EXPECT_EQ(f.cloud["over.txt"], "abc");
  // 4294967295 is 0xFFFFFFFF, every platform bit set.
  EXPECT_EQ(f.cloudLog, (std::vector<std::string>{"forget save.txt", "write save.txt 5", "sync save.txt 4294967295",
                                                  "forget refused", "write refused 1", "forget over.txt",
                                                  "write over.txt 3", "sync over.txt 4294967295"}));

  struct Case {
    const char* builtin;
    const char* name;
    double want;
  };
  const Case cases[] = {
      {"steam_file_exists", "save.txt", 1}, {"steam_file_exists", "nope", 0},  {"steam_file_size", "save.txt", 5},
      {"steam_file_size", "nope", 0},       {"steam_file_persisted", "save.txt", 1},
      {"steam_file_persisted", "nope", 0},
  };
  // Existence, size and persistence follow the fake's cloud map, and an absent name answers 0 each
  // time.
  for (const Case& c : cases) EXPECT_EQ(Real(c.builtin, {Str(c.name)}), c.want) << c.builtin << " " << c.name;
  EXPECT_EQ(Real("steam_is_cloud_enabled_for_app"), 0);
  EXPECT_EQ(Real("steam_is_cloud_enabled_for_account"), 1);
  EXPECT_EQ(Real("steam_get_quota_total"), 1000);
  EXPECT_EQ(Real("steam_get_quota_free"), 750);

  // Reads: the text up to a zero byte; an empty file quietly, a missing one
  // with its line.
  f.cloud["zero"] = std::string("ab\0cd", 5);
  // An empty file reads as "" without a console line, unlike a missing one.
  f.cloud["empty"] = "";
  EXPECT_EQ(Text("steam_file_read", {Str("save.txt")}), "hello");
  EXPECT_EQ(Text("steam_file_read", {Str("zero")}), "ab");
  EXPECT_EQ(TakeConsole(), "");
  EXPECT_EQ(Text("steam_file_read", {Str("empty")}), "");
  EXPECT_EQ(TakeConsole(), "");
  EXPECT_EQ(Text("steam_file_read", {Str("missing")}), "");
  EXPECT_EQ(TakeConsole(), "File read failed: file does not exist\n");

  EXPECT_EQ(Real("steam_file_delete", {Str("save.txt")}), 1);
  // A second delete of the same name answers 0.
  EXPECT_EQ(Real("steam_file_delete", {Str("save.txt")}), 0);
  EXPECT_EQ(Real("steam_file_exists", {Str("save.txt")}), 0);

  // Shares report on the console only.
  EXPECT_EQ(Real("steam_file_share", {Str("nope")}), 0);
  // A share of a file not in the cloud answers 0 and sends nothing.
  EXPECT_EQ(TakeConsole(), "File share failed: \"nope\" does not exist, must write first\n");
  // Three shares of one file, each sent and answered on its own.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Real("steam_file_share", {Str("over.txt")}), 1);
  EXPECT_EQ(TakeConsole(), "Uploading over.txt to cloud...\nUploading over.txt to cloud...\nUploading over.txt to cloud...\n");
  const uint64_t ok = f.sent[0].call, io = f.sent[1].call, code = f.sent[2].call;
  EXPECT_EQ(f.sent[0].what, "share over.txt");
  f.pending.push_back([ok] { Store_OnFileShareResult(ok, 1, false); });
  f.pending.push_back([io] { Store_OnFileShareResult(io, 1, true); });
  f.pending.push_back([code] { Store_OnFileShareResult(code, 8, false); });
  // A second result for the same call prints nothing, so the console keeps three lines.
  f.pending.push_back([code] { Store_OnFileShareResult(code, 1, false); });  // answered already
  Steam_RunCallbacks();
  // Code 1 without the IO flag is success; the IO flag, or another code such as 8, prints its own
  // failure line.
  EXPECT_EQ(TakeConsole(), "File share success\nFile share failed : IO Failure\nFile share failed with error: 8\n");
  f.loggedOn = false;
  // Sharing needs a logged-on user.
  EXPECT_EQ(Real("steam_file_share", {Str("over.txt")}), 0);
  EXPECT_EQ(TakeConsole(), "File share failed: must be logged on\n");
  EXPECT_TRUE(Deliver({"event_type"}).empty()) << "cloud files post no events";
}

TEST_F(StoreTest, LocalFilesGoToTheCloudFromTheSaveAreaFirst) {
  StartOnFake();
  FakeStore& f = *g_Fake;
  // A folder for this process under the test temp directory holds both the save area and the
  // program folder.
  const std::string root = ::testing::TempDir() + "store_cloud_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(root + "save");
  std::filesystem::create_directories(root + "program");
  // The save area is searched before the program folder, so both.bin comes from the save area.
  LoadSave_SetRoots(root + "save/", root + "program/", root + "program/");
  std::ofstream(root + "save/both.bin", std::ios::binary) << "from the save area";
  std::ofstream(root + "program/both.bin", std::ios::binary) << "from the program";
  std::ofstream(root + "program/prog.bin", std::ios::binary) << std::string("p\0q", 3);
  TakeConsole();
  EXPECT_EQ(Real("steam_file_write_file", {Str("c1"), Str("both.bin")}), 1);
  EXPECT_EQ(f.cloud["c1"], "from the save area");
  EXPECT_EQ(Real("steam_file_write_file", {Str("c2"), Str("prog.bin")}), 1);
  EXPECT_EQ(f.cloud["c2"], std::string("p\0q", 3)) << "every byte, zeros too";
  // A file found in neither folder answers 0 and writes nothing to the cloud.
  EXPECT_EQ(Real("steam_file_write_file", {Str("c3"), Str("nothing.bin")}), 0);
  EXPECT_EQ(f.cloud.count("c3"), 0u);
  EXPECT_EQ(TakeConsole(), "Failed to find local file nothing.bin\n");

  // The save area's file swapped for a link out of it or a pipe: the cloud
  // gets the plain file or the program folder's, never the linked file, and
  // the call never waits on the pipe.
  std::ofstream(root + "secret.bin", std::ios::binary) << "secret";
  // Counts how often the cloud got the plain file and how often it got anything besides that or
  // the program's copy.
  int plain = 0, other = 0;
  {
    SwappedName swapped(root + "save/both.bin", "plain", root + "secret.bin");
    // Runs at least 1000 times, and up to 5000 while no attempt has yet seen the plain file.
    for (int i = 0; i < 1000 || (plain == 0 && i < 5000); ++i) {
      f.cloud.erase("c4");
      Real("steam_file_write_file", {Str("c4"), Str("both.bin")});
      // A write that sent nothing counts as neither plain nor other.
      const std::string sent = f.cloud.count("c4") ? f.cloud["c4"] : "";
      if (sent == "plain") ++plain;
      else if (sent != "from the program") ++other;
    }
  }
  EXPECT_GT(plain, 0);
  EXPECT_EQ(other, 0) << "the linked file went to the cloud";
  TakeConsole();
  // Roots are cleared before the folder is removed, so later tests do not resolve into it.
  LoadSave_SetRoots("", "", "");
  std::filesystem::remove_all(root);
}

TEST_F(StoreTest, WorkshopPublishingWaitsForItsShares) {
  StartOnFake();
  FakeStore& f = *g_Fake;
  f.cloud["level.dat"] = "L";
  f.cloud["shot.png"] = "P";
  TakeConsole();

  // Missing files and a logged-off user are refused before anything is sent.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Str("gone"), Str(""), Str("T"), Str("D")}), 0);
  // A named preview must also be in the cloud.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Str("level.dat"), Str("gone.png"), Str("T"), Str("D")}), 0);
  f.loggedOn = false;
  EXPECT_EQ(Real("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 0);
  f.loggedOn = true;
  EXPECT_EQ(TakeConsole(), "Write file \"gone\" to remote storage first\n"
                           "Write file \"gone.png\" to remote storage first\n"
                           "Workshop publish error - user must be logged on\n");
  // None of the refusals sent anything to the library.
  EXPECT_TRUE(f.sent.empty());

  // With a preview: both shares, and the publish only after the second.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Str("level.dat"), Str("shot.png"), Str("Hill"), Str("A level")}), 1);
  // The publish stays in progress until its result arrives.
  EXPECT_TRUE(Steam_PublishInProgress());
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[0].what, "share level.dat");
  EXPECT_EQ(f.sent[1].what, "share shot.png");
  // A second publish while one is in progress answers 0.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 0);
  EXPECT_EQ(TakeConsole(), "workshop publish - uploading to cloud...\nWorkshop publish already in progress...\n");
  const uint64_t first = f.sent[0].call, second = f.sent[1].call;
  f.pending.push_back([first] { Store_OnFileShareResult(first, 1, false); });
  Steam_RunCallbacks();
  EXPECT_EQ(f.sent.size(), 2u) << "still waiting for the preview";
  f.pending.push_back([second] { Store_OnFileShareResult(second, 1, false); });
  Steam_RunCallbacks();
  ASSERT_EQ(f.sent.size(), 3u);
  // The publish carries both file names, the app id and the two texts, with visibility 0 and no
  // tags.
  EXPECT_EQ(f.sent[2].what, "publish level.dat|shot.png|480|Hill|A level|0 none 0 0");
  const uint64_t publish = f.sent[2].call;
  f.pending.push_back([publish] { Store_OnPublishFileResult(publish, 1, false); });
  Steam_RunCallbacks();
  EXPECT_FALSE(Steam_PublishInProgress());
  EXPECT_EQ(TakeConsole(), "File share success\nFile share success\nworkshop publish success\n");

  // Without a preview one share; a failed share ends the publish unsent.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
  // Without a preview a single share is sent.
  ASSERT_EQ(f.sent.size(), 4u);
  const uint64_t failing = f.sent[3].call;
  // Share code 9 is a failure; the publish ends without being sent.
  f.pending.push_back([failing] { Store_OnFileShareResult(failing, 9, false); });
  Steam_RunCallbacks();
  EXPECT_EQ(f.sent.size(), 4u);
  EXPECT_FALSE(Steam_PublishInProgress());
  TakeConsole();

  // A publish the workshop refuses is reported with its code.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
  const uint64_t share = f.sent.back().call;
  f.pending.push_back([share] { Store_OnFileShareResult(share, 1, false); });
  Steam_RunCallbacks();
  const uint64_t refused = f.sent.back().call;
  // An empty preview name leaves the preview field empty in the publish.
  EXPECT_EQ(f.sent.back().what, "publish level.dat||480|T|D|0 none 0 0");
  f.pending.push_back([refused] { Store_OnPublishFileResult(refused, 5, false); });
  Steam_RunCallbacks();
  EXPECT_EQ(TakeConsole(), "workshop publish - uploading to cloud...\nFile share success\n"
                           "Error publishing to workshop - error code 5\n");
  EXPECT_FALSE(Steam_PublishInProgress());
}

TEST_F(StoreTest, WorkshopItemsThroughTheFake) {
  // Set before the start, so the start finds two subscribed, installed items.
  g_FakeSetup = [](FakeStore& f) {
    f.subscribed = {11, 12};
    f.installed[11] = {4, "/ws/items/11"};
    f.installed[12] = {4 | 2, "/ws/legacy/12.bin"};  // a legacy item names its file
  };
  // The start logs the account id 11259375, the low 32 bits of the fake's user id; for the legacy
  // item 12 it permits the folder holding the file, /ws/legacy.
  StartOnFake();
  FakeStore& f = *g_Fake;
  // The start permits every subscribed item's folder.
  EXPECT_NE(TakeConsole().find("Logged in steam user id 11259375\n"
                               "Found 2 subscribed items\n"
                               "Adding Workshop Item to whitelist: /ws/items/11\n"
                               "Adding Workshop Item to whitelist: /ws/legacy\n"),
            std::string::npos);
  EXPECT_TRUE(LoadSave_IsPermittedPath(kPermittedWrite, "/ws/items/11/data.json"));
  EXPECT_TRUE(LoadSave_IsPermittedPath(kPermittedWrite, "/ws/legacy/other.bin"));

  // Listener events of this app only; a folder is permitted once.
  f.pending.push_back([] { Store_OnUgcItemInstalled(kAppId, 12); });
  // Item 13 belongs to another app and posts nothing.
  f.pending.push_back([] { Store_OnUgcItemInstalled(kAppId + 1, 13); });
  f.pending.push_back([] { Store_OnUgcItemSubscribed(kAppId, 14); });
  f.pending.push_back([] { Store_OnUgcItemUnsubscribed(kAppId, 11); });
  Steam_RunCallbacks();
  EXPECT_EQ(TakeConsole(), "SteamUGC - an item was installed (c)\nSteam UGC - an item was subscribed (14)\n"
                           "Steam UGC - an item was unsubscribed (11)\n");
  // Each listener result for this app is also posted as an event carrying the item id.
  EXPECT_THAT(Deliver({"event_type", "published_file_id"}),
              ::testing::UnorderedElementsAre("subtype=69;event_type=ugc_item_installed;published_file_id=12;",
                                              "subtype=69;event_type=ugc_item_subscribed;published_file_id=14;",
                                              "subtype=69;event_type=ugc_item_unsubscribed;published_file_id=11;"));

  // Creating an item and submitting an update answer through events.
  const double create = Real("steam_ugc_create_item", {Num(480), Num(0)});
  // Creating answers with an id at once; the new item arrives later through its result.
  EXPECT_EQ(f.sent.back().what, "create item 480 0");
  const uint64_t createCall = f.sent.back().call;
  // The update handle comes back as an int64: 0x7000000000 + 99 from the fake.
  const RValue& handleValue = Call("steam_ugc_start_item_update", {Num(480), RValue_Int64(99)});
  ASSERT_EQ(handleValue.kind, uint32_t(VALUE_INT64));
  const RValue handle = RValue_Int64(handleValue.v64);
  EXPECT_EQ(handle.v64, int64_t(0x7000000000ull + 99));
  EXPECT_EQ(Real("steam_ugc_set_item_title", {handle, Str("Hill")}), 1);
  EXPECT_EQ(Real("steam_ugc_set_item_description", {handle, Str("Steep")}), 1);
  EXPECT_EQ(Real("steam_ugc_set_item_visibility", {handle, Num(2)}), 1);
  // tags is built as a script array holding "a", the number 5 and "b".
  RValue tags;
  RValue_SetUndefined(&tags);
  RValue item = Str("a");
  Array_SetElement(&tags, &item, 0);
  RValue_Release(&item);
  item = Num(5);
  Array_SetElement(&tags, &item, 1);
  item = Str("b");
  Array_SetElement(&tags, &item, 2);
  RValue_Release(&item);
  // The number is skipped, and the library gets "a" and "b".
  EXPECT_EQ(Real("steam_ugc_set_item_tags", {handle, Share(&tags)}), 1);
  RValue_Release(&tags);
  RValue numbers;
  RValue_SetUndefined(&numbers);
  item = Num(1);
  Array_SetElement(&numbers, &item, 0);
  // An array holding only a number gives no tags, answers 0 and never reaches the library.
  EXPECT_EQ(Real("steam_ugc_set_item_tags", {handle, Share(&numbers)}), 0);
  RValue_Release(&numbers);
  EXPECT_EQ(Real("steam_ugc_set_item_tags", {handle, Num(3)}), 0) << "no array, no tags";
  EXPECT_EQ(f.ugcLog, (std::vector<std::string>{"start 480 99", "title " + std::to_string(handle.v64) + " Hill",
                                                "description Steep", "visibility 2", "tags a,b"}));
  const double submit = Real("steam_ugc_submit_item_update", {handle, Str("first")});
  EXPECT_EQ(f.sent.back().what, "submit " + std::to_string(handle.v64) + " first");
  const uint64_t submitCall = f.sent.back().call;
  f.pending.push_back([createCall] { Store_OnUgcCreateItemResult(createCall, 1, 99, true, false); });
  f.pending.push_back([submitCall] { Store_OnUgcSubmitItemUpdateResult(submitCall, 2, false, true); });
  Steam_RunCallbacks();
  // Each event pairs a result with the id its built-in returned, and only the create event carries
  // the new item 99.
  EXPECT_THAT(Deliver({"event_type", "id", "result", "legal_agreement_required", "published_file_id"}),
              ::testing::UnorderedElementsAre(
                  "subtype=69;event_type=ugc_create_item;id=" + std::to_string(int(create)) +
                      ";result=1;legal_agreement_required=1;published_file_id=99;",
                  "subtype=69;event_type=ugc_update_item;id=" + std::to_string(int(submit)) +
                      ";result=0;legal_agreement_required=0;"));

  // Progress into a map, or into none.
  const double map = Real("ds_map_create");
  // Progress writes four keys: status code 3 with its name, and the fake's 300 of 1200 bytes.
  EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {handle, Num(map)}), 1);
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("status_code")}), 3);
  EXPECT_EQ(Text("ds_map_find_value", {Num(map), Str("status_string")}), "UploadingContent");
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("bytes_processed")}), 300);
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("bytes_total")}), 1200);
  // Map -1 still answers 1 and leaves the real map at four keys.
  EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {handle, Num(-1)}), 1);
  EXPECT_EQ(Real("ds_map_size", {Num(map)}), 4) << "no map is changed";

  // Subscriptions into a list of ids.
  EXPECT_EQ(Real("steam_ugc_num_subscribed_items"), 2);
  // A stale entry goes in first; the built-in clears the list before adding the two ids.
  const double list = Real("ds_list_create");
  Call("ds_list_add", {Num(list), Num(7)});
  EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {Num(list)}), 2);
  EXPECT_EQ(Real("ds_list_size", {Num(list)}), 2) << "the list is cleared first";
  // Ids are stored as int64 and read back through v64.
  EXPECT_EQ(Call("ds_list_find_value", {Num(list), Num(1)}).v64, 12);
  // With no list it answers 0, and the real list keeps its two ids.
  EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {Num(-1)}), 0);
  EXPECT_EQ(Real("ds_list_size", {Num(list)}), 2);

  // Install and update state.
  EXPECT_EQ(Real("steam_ugc_get_item_install_info", {RValue_Int64(11), Num(map)}), 1);
  // Install info writes size, folder and the legacy flag into the map.
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("size_on_disk")}), 4096);
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("legacy_item")}), 0);
  EXPECT_EQ(Text("ds_map_find_value", {Num(map), Str("folder")}), "/ws/items/11");
  EXPECT_EQ(Real("steam_ugc_get_item_update_info", {RValue_Int64(12), Num(map)}), 1);
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("is_legacy")}), 1);
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("is_installed")}), 1);
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("needs_update")}), 0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("bytes_downloaded")}), 10);
  // For an unknown item the map is cleared and left empty, and the answer is 0.
  EXPECT_EQ(Real("steam_ugc_get_item_install_info", {RValue_Int64(13), Num(map)}), 0);
  EXPECT_EQ(Real("ds_map_size", {Num(map)}), 0) << "cleared, nothing added";
  EXPECT_EQ(Real("steam_ugc_get_item_update_info", {RValue_Int64(13), Num(map)}), 0);
  TakeConsole();

  // Subscribing, unsubscribing and a download into the save area.
  LoadSave_SetRoots("/save/grubble/", "/game/", "/game/");
  // With a save root set, a download's target is resolved inside the save area.
  const double sub = Real("steam_ugc_subscribe_item", {RValue_Int64(21)});
  const uint64_t subCall = f.sent.back().call;
  const double unsub = Real("steam_ugc_unsubscribe_item", {RValue_Int64(22)});
  const uint64_t unsubCall = f.sent.back().call;
  // The backslash stays as given, and the name is joined onto the save root.
  const double fetch = Real("steam_ugc_download", {RValue_Int64(555), Str("mods\\a.bin")});
  EXPECT_EQ(f.sent.back().what, "fetch 555 /save/grubble/mods\\a.bin 0");
  const uint64_t fetchCall = f.sent.back().call;
  // A name that leaves the save area (into another game's) gets no
  // download at all.
  const size_t sent = f.sent.size();
  // Parent steps, an absolute path into another folder, and steps hidden behind a subfolder are
  // all refused before anything is sent.
  for (const char* away : {"../OtherGame/save.dat", "/save/OtherGame/save.dat", "mods/../../OtherGame/x"})
    Real("steam_ugc_download", {RValue_Int64(556), Str(away)});
  EXPECT_EQ(f.sent.size(), sent);
  LoadSave_SetRoots("", "", "");
  f.pending.push_back([subCall] { Store_OnUgcSubscribeResult(subCall, 1, 21, false); });
  f.pending.push_back([unsubCall] { Store_OnUgcUnsubscribeResult(unsubCall, 15, 22, false); });
  // The download result carries handle 555 and the original name; the event reports the
  // destination the built-in chose.
  f.pending.push_back([fetchCall] { Store_OnUgcDownloadResult(fetchCall, 1, 555, kAppId, 10, "a.bin", 3, false); });
  Steam_RunCallbacks();
  EXPECT_THAT(Deliver({"event_type", "id", "result", "published_file_id", "original_filename", "dest_filename",
                       "ugc_handle"}),
              ::testing::UnorderedElementsAre(
                  "subtype=69;event_type=ugc_subscribe_item;id=" + std::to_string(int(sub)) +
                      ";result=1;published_file_id=21;",
                  "subtype=69;event_type=ugc_unsubscribe_item;id=" + std::to_string(int(unsub)) +
                      ";result=15;published_file_id=22;",
                  "subtype=69;event_type=ugc_download;id=" + std::to_string(int(fetch)) +
                      ";result=1;original_filename=a.bin;dest_filename=/save/grubble/mods\\a.bin;ugc_handle=555;"));
  // Drops the folders the start permitted, so later tests do not see them.
  LoadSave_ClearPermittedPaths();
}

TEST_F(StoreTest, WorkshopContentAndPreviewAreFoundInTheSaveAreaOrTheProgram) {
  StartOnFake();
  FakeStore& f = *g_Fake;
  const std::string root = ::testing::TempDir() + "store_ugc_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(root + "save/content");
  std::filesystem::create_directories(root + "program/bundled");
  LoadSave_SetRoots(root + "save/", root + "program/", root + "program/");
  std::ofstream(root + "program/preview.png", std::ios::binary) << "png";
  const RValue handle = RValue_Int64(77);
  TakeConsole();
  EXPECT_EQ(Real("steam_ugc_set_item_content", {handle, Str("content")}), 1);
  EXPECT_EQ(Real("steam_ugc_set_item_content", {handle, Str("bundled")}), 1);
  // A folder found in neither root answers 0.
  EXPECT_EQ(Real("steam_ugc_set_item_content", {handle, Str("absent")}), 0);
  // A link in the save area to a folder elsewhere is no content folder.
  std::filesystem::create_directories(root + "private");
  // linked sits in the save area but points to a folder outside it.
  std::filesystem::create_directory_symlink(root + "private", root + "save/linked");
  EXPECT_EQ(Real("steam_ugc_set_item_content", {handle, Str("linked")}), 0);
  // The library refuses every preview in this fake.
  EXPECT_EQ(Real("steam_ugc_set_item_preview", {handle, Str("preview.png")}), 0);
  // A preview found in neither root never reaches the library.
  EXPECT_EQ(Real("steam_ugc_set_item_preview", {handle, Str("none.png")}), 0);
  // Only the found content folders and the found preview reach the library, with full paths; the
  // link, the absent folder and the missing preview do not.
  EXPECT_EQ(f.ugcLog, (std::vector<std::string>{"content " + root + "save/content", "content " + root + "program/bundled",
                                                "preview " + root + "program/preview.png"}));
  const std::string console = TakeConsole();
  // Only that each message appears is checked, not the order of the lines.
  for (const std::string& line :
       {"Found content directory: " + root + "save/content\nSetItemContent result=1\n",
        std::string("ERROR:failed to find content directory absent\n"),
        "found preview file: " + root + "program/preview.png\nSetItemPreview result=0\n",
        std::string("ERROR:failed to find preview file none.png\n")})
    EXPECT_NE(console.find(line), std::string::npos) << line;
  LoadSave_SetRoots("", "", "");
  std::filesystem::remove_all(root);
}

TEST_F(StoreTest, AWorkshopWithoutItsInterfaceStopsTheStart) {
  g_FakeSetup = [](FakeStore& f) {
    f.hasUgc = false;
    f.subscribed = {11};
    // These items would have been permitted had the start gone on.
    f.installed[11] = {4, "/ws/never"};
  };
  StartOnFake();
  EXPECT_NE(TakeConsole().find("SteamUGC is NULL, stopping init\n"), std::string::npos);
  // Stopping at the missing interface means no subscribed folder was permitted.
  EXPECT_FALSE(LoadSave_IsPermittedPath(kPermittedWrite, "/ws/never/x"));
}
