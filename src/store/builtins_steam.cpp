// Registration of the steam_ built-ins, and those of the overlay, identity
// and languages.
#include <cstring>
#include <string>

#include "async/async_queue.h"
#include "core/builtin_table.h"
#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "object/function_registry.h"
#include "store/steam_leaderboards.h"
#include "store/steam_remotestorage.h"
#include "store/steam_ugc.h"
#include "store/steam_ugc_query.h"
#include "store/steam_userstats.h"
#include "store/store_backend.h"
#include "store/store_builtins_internal.h"
#include "store/store_client.h"

namespace {

// Set by Store_OnOverlayActivated and read by steam_is_overlay_activated. InitSteamFunctions
// resets it to false.
bool g_OverlayActive = false;
// Set by Store_OnScreenshotRequested. The first steam_is_screenshot_requested that sees it also
// clears it, so each request is reported once.
bool g_ScreenshotRequested = false;
// Async event subtype for events posted here; the leaderboard code posts with the same value.
constexpr int32_t kStoreSubtype = 69;

// Indexed by the argument of steam_activate_overlay; only 0 to 5 are accepted.
const char* const kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                       "Achievements"};

GG_BUILTIN(F_SteamActivateOverlay) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  // The cast to unsigned makes a negative index fail the range check as well: -1 becomes
  // 4294967295, which is greater than 5, so the result is 0.
  const uint32_t index = uint32_t(KWGetInt32(args, 0));
  // Without the friends interface, or with an index out of range, the result is 0 and no dialog
  // opens.
  if (!b->HasFriends() || index > 5) return RValue_SetReal(result, 0.0);
  b->ActivateGameOverlay(kOverlayDialogs[index]);
  RValue_SetReal(result, 1.0);
}

GG_BUILTIN(F_SteamIsOverlayEnabled) {
  if (StoreBackend* b = Store_On(result)) RValue_SetReal(result, b->IsOverlayEnabled() ? 1.0 : 0.0);
}

// The answer comes from the flag kept by Store_OnOverlayActivated, not from a query to the
// backend.
GG_BUILTIN(F_SteamIsOverlayActivated) {
  if (Store_On(result)) RValue_SetReal(result, g_OverlayActive ? 1.0 : 0.0);
}

GG_BUILTIN(F_SteamGetPersonaName) {
  StoreBackend* b = Store_Backend();
  if (!b) return (void)RValue_SetString(result, "");
  // No backend gives an empty string; a backend without the friends interface gives "Unknown".
  const char* name = b->HasFriends() ? b->GetPersonaName() : "Unknown";
  RValue_SetString(result, name ? name : "");
}

GG_BUILTIN(F_SteamInitialised) { RValue_SetReal(result, Steam_IsInitialised() ? 1.0 : 0.0); }

GG_BUILTIN(F_SteamIsUserLoggedOn) {
  if (StoreBackend* b = Store_On(result)) RValue_SetReal(result, b->BLoggedOn() ? 1.0 : 0.0);
}

GG_BUILTIN(F_SteamGetUserSteamId) {
  StoreBackend* b = Store_Backend();
  *result = RValue_Int64(b ? int64_t(b->GetSteamID()) : -1);
}

GG_BUILTIN(F_SteamGetUserAccountId) {
  // Keeps only the low 32 bits of the ID: 0x0000000A00000007 gives 7.
  if (StoreBackend* b = Store_On(result)) RValue_SetReal(result, double(uint32_t(b->GetSteamID())));
}

GG_BUILTIN(F_SteamGetAppId) {
  if (StoreBackend* b = Store_On(result)) RValue_SetReal(result, double(b->GetAppID()));
}

GG_BUILTIN(F_SteamCurrentGameLanguage) {
  StoreBackend* b = Store_Backend();
  // Both language builtins return an empty string when there is no backend or the backend returns
  // null.
  const char* text = b ? b->GetCurrentGameLanguage() : "";
  RValue_SetString(result, text ? text : "");
}

GG_BUILTIN(F_SteamAvailableLanguages) {
  StoreBackend* b = Store_Backend();
  const char* text = b ? b->GetAvailableGameLanguages() : "";
  RValue_SetString(result, text ? text : "");
}

// The overlay pages answer 0 while the client is off.
StoreBackend* OnOrZero(RValue* result) {
  StoreBackend* b = Store_Backend();
  // The result only tells whether a backend exists, not whether the page opened.
  RValue_SetReal(result, b ? 1.0 : 0.0);
  return b;
}

GG_BUILTIN(F_SteamActivateOverlayBrowser) {
  if (StoreBackend* b = OnOrZero(result)) b->ActivateGameOverlayToWebPage(KWGetString(args, 0));
}

GG_BUILTIN(F_SteamActivateOverlayUser) {
  if (StoreBackend* b = OnOrZero(result)) b->ActivateGameOverlayToUser(KWGetString(args, 0), uint64_t(KWGetInt64(args, 1)));
}

GG_BUILTIN(F_SteamActivateOverlayStore) {
  if (StoreBackend* b = OnOrZero(result)) b->ActivateGameOverlayToStore(uint32_t(KWGetInt32(args, 0)));
}

GG_BUILTIN(F_SteamGetUserPersonaName) {
  StoreBackend* b = Store_Backend();
  if (!b) return RValue_SetReal(result, 0.0);
  const uint64_t user = uint64_t(KWGetInt64(args, 0));
  // The id comes from the shared async request counter, taken under the mutex because other
  // request code draws from the same counter.
  int32_t id = 0;
  {
    DsMutexHold hold;
    id = g_AsyncRequestNextId++;
  }
  // Only when RequestUserInformation returns false is an event built and posted here. The id is
  // returned in both cases.
  if (!b->RequestUserInformation(user, true)) {
    const char* name = b->GetFriendPersonaName(user);
    const DsMapEntry entries[] = {
        {"id", double(id), nullptr}, {"event_type", 0, "user_persona_name"}, {"persona_name", 0, name ? name : ""}};
    const int32_t map = DsMap_Create(3, entries);
    {
      // steamid is added after the map exists, as a 64-bit value. Each entry in the table carries
      // only a double or a string, and a double cannot hold every 64-bit ID exactly.
      DsMutexHold hold;
      RValue k;
      RValue_SetUndefined(&k);
      RValue_SetString(&k, "steamid");
      const RValue v = RValue_Int64(int64_t(user));
      // If the map is no longer present, the key is skipped but the event is still posted.
      if (CDS_Map* m = g_DsMaps.Get(map)) m->Set(&k, &v, nullptr);
      RValue_Release(&k);
    }
    Async_PostMapEvent(map, kStoreSubtype);
  }
  RValue_SetReal(result, double(id));
}

GG_BUILTIN(F_SteamIsScreenshotRequested) {
  if (!Store_On(result)) return;
  // Read and clear in one call: a second call right after the first returns 0.
  RValue_SetReal(result, g_ScreenshotRequested ? 1.0 : 0.0);
  g_ScreenshotRequested = false;
}

GG_BUILTIN(F_SteamSendScreenshot) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const char* name = KWGetString(args, 0);
  LoadSave_MappedPath path;
  // The save area is checked before the bundle, so a saved file shadows a bundled file of the same
  // name.
  if (LoadSave_SaveFileExists(name)) {
    path = LoadSave_SaveFileName(name);
  } else if (LoadSave_BundleFileExists(name)) {
    path = LoadSave_BundleFileName(name);
  }
  if (path.empty()) {
    err_csol->Output("steam_send_screenshot: failed to find file %s\n", name ? name : "");
    // When the file is in neither place, the result is -1 and nothing is sent.
    return RValue_SetReal(result, -1.0);
  }
  // The result is whatever AddScreenshotToLibrary returns, converted to a real.
  RValue_SetReal(result, double(b->AddScreenshotToLibrary(path.c_str(), nullptr, KWGetInt32(args, 1), KWGetInt32(args, 2))));
}

}  // namespace

void Store_OnScreenshotRequested() {
  // Ignored until the client is initialised, so the flag cannot be set before then.
  if (Steam_IsInitialised()) g_ScreenshotRequested = true;
}

void Store_OnOverlayActivated(bool active) {
  // When not initialised, both the flag and the console message are skipped.
  if (!Steam_IsInitialised()) return;
  g_OverlayActive = active;
  err_csol->Output(active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
}

void InitSteamFunctions() {
  // Steam_Init runs first, then both flags reset, so a fresh setup never reports stale overlay or
  // screenshot state.
  Steam_Init();
  g_OverlayActive = false;
  g_ScreenshotRequested = false;
  static const BuiltinSpec kSteam[] = {
      {"steam_activate_overlay", F_SteamActivateOverlay, 1, 0},
      {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0, 0},
      {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0, 0},
      {"steam_get_persona_name", F_SteamGetPersonaName, 0, 0},
      {"steam_initialised", F_SteamInitialised, 0, 0},
      // Cloud files and workshop publishing.
      {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0, 0},
      {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0, 0},
      {"steam_file_persisted", F_SteamFilePersisted, 1, 0},
      {"steam_get_quota_total", F_SteamGetQuotaTotal, 0, 0},
      {"steam_get_quota_free", F_SteamGetQuotaFree, 0, 0},
      {"steam_file_write", F_SteamFileWrite, 3, 0},
      {"steam_file_write_file", F_SteamFileWriteFile, 2, 0},
      {"steam_file_read", F_SteamFileRead, 1, 0},
      {"steam_file_delete", F_SteamFileDelete, 1, 0},
      {"steam_file_exists", F_SteamFileExists, 1, 0},
      {"steam_file_size", F_SteamFileSize, 1, 0},
      {"steam_file_share", F_SteamFileShare, 1, 0},
      {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4, 0},
      // Screenshots, identity, languages and overlay pages.
      {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0, 0},
      {"steam_send_screenshot", F_SteamSendScreenshot, 3, 0},
      {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0, 0},
      {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0, 0},
      {"steam_current_game_language", F_SteamCurrentGameLanguage, 1, 0},
      {"steam_available_languages", F_SteamAvailableLanguages, 1, 0},
      {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1, 0},
      {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2, 0},
      {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1, 0},
      {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1, 0},
      // Achievements and statistics.
      {"steam_set_achievement", F_SteamSetAchievement, 1, 0},
      {"steam_get_achievement", F_SteamGetAchievement, 1, 0},
      {"steam_clear_achievement", F_SteamClearAchievement, 1, 0},
      {"steam_set_stat_int", F_SteamSetStatInt, 2, 0},
      {"steam_set_stat_float", F_SteamSetStatFloat, 2, 0},
      {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3, 0},
      {"steam_get_stat_int", F_SteamGetStatInt, 1, 0},
      {"steam_get_stat_float", F_SteamGetStatFloat, 1, 0},
      {"steam_get_stat_avg_rate", F_SteamGetStatFloat, 1, 0},
      {"steam_reset_all_stats", F_SteamResetAllStats, 0, 0},
      {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0, 0},
      {"steam_stats_ready", F_SteamStatsReady, 0, 0},
      // Leaderboards.
      {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3, 0},
      {"steam_upload_score", F_SteamUploadScore, 2, 0},
      {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3, 0},
      {"steam_download_scores", F_SteamDownloadScores, 3, 0},
      {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1, 0},
      {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3, 0},
      {"steam_upload_score_ext", F_SteamUploadScoreExt, 3, 0},
      {"steam_upload_score_buffer_ext", F_SteamUploadScoreBufferExt, 4, 0},
      {"steam_get_app_id", F_SteamGetAppId, 0, 0},
      {"steam_get_user_account_id", F_SteamGetUserAccountId, 0, 0},
      // Workshop items.
      {"steam_ugc_download", F_SteamUgcDownload, 2, 0},
      {"steam_ugc_create_item", F_SteamUgcCreateItem, 2, 0},
      {"steam_ugc_start_item_update", F_SteamUgcStartItemUpdate, 2, 0},
      {"steam_ugc_set_item_title", F_SteamUgcSetItemTitle, 2, 0},
      {"steam_ugc_set_item_description", F_SteamUgcSetItemDescription, 2, 0},
      {"steam_ugc_set_item_visibility", F_SteamUgcSetItemVisibility, 2, 0},
      {"steam_ugc_set_item_tags", F_SteamUgcSetItemTags, 2, 0},
      {"steam_ugc_set_item_content", F_SteamUgcSetItemContent, 2, 0},
      {"steam_ugc_set_item_preview", F_SteamUgcSetItemPreview, 2, 0},
      {"steam_ugc_submit_item_update", F_SteamUgcSubmitItemUpdate, 2, 0},
      {"steam_ugc_get_item_update_progress", F_SteamUgcGetItemUpdateProgress, 1, 0},
      {"steam_ugc_subscribe_item", F_SteamUgcSubscribeItem, 1, 0},
      {"steam_ugc_unsubscribe_item", F_SteamUgcUnsubscribeItem, 1, 0},
      {"steam_ugc_num_subscribed_items", F_SteamUgcNumSubscribedItems, 0, 0},
      {"steam_ugc_get_subscribed_items", F_SteamUgcGetSubscribedItems, 1, 0},
      {"steam_ugc_get_item_install_info", F_SteamUgcGetItemInstallInfo, 2, 0},
      {"steam_ugc_get_item_update_info", F_SteamUgcGetItemUpdateInfo, 2, 0},
      // Workshop queries and item details.
      {"steam_ugc_request_item_details", F_SteamUgcRequestItemDetails, 2, 0},
      {"steam_ugc_create_query_user", F_SteamUgcCreateQueryUser, 4, 0},
      {"steam_ugc_create_query_user_ex", F_SteamUgcCreateQueryUserEx, 7, 0},
      {"steam_ugc_create_query_all", F_SteamUgcCreateQueryAll, 3, 0},
      {"steam_ugc_create_query_all_ex", F_SteamUgcCreateQueryAllEx, 5, 0},
      {"steam_ugc_query_set_cloud_filename_filter", F_SteamUgcQuerySetCloudFilenameFilter, 2, 0},
      {"steam_ugc_query_set_match_any_tag", F_SteamUgcQuerySetMatchAnyTag, 2, 0},
      {"steam_ugc_query_set_search_text", F_SteamUgcQuerySetSearchText, 2, 0},
      {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUgcQuerySetRankedByTrendDays, 2, 0},
      {"steam_ugc_query_add_required_tag", F_SteamUgcQueryAddRequiredTag, 2, 0},
      {"steam_ugc_query_add_excluded_tag", F_SteamUgcQueryAddExcludedTag, 2, 0},
      {"steam_ugc_query_set_return_long_description", F_SteamUgcQuerySetReturnLongDescription, 2, 0},
      {"steam_ugc_query_set_return_total_only", F_SteamUgcQuerySetReturnTotalOnly, 2, 0},
      {"steam_ugc_query_set_allow_cached_response", F_SteamUgcQuerySetAllowCachedResponse, 2, 0},
      {"steam_ugc_send_query", F_SteamUgcSendQuery, 1, 0},
  };
  // Stops the build if rows are added or removed without updating this count.
  static_assert(sizeof kSteam / sizeof kSteam[0] == 82);
  Function_RegisterTable(kSteam);
}
