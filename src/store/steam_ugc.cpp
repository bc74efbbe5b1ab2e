// Workshop items through the store's workshop interface: the asynchronous
// built-ins post their results as store events, the listener posts
// subscriptions and installs, and every installed item's folder becomes
// writable through the save area's write list.
#include "store/steam_ugc.h"

#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "files/file_system.h"
#include "files/loadsave.h"
#include "store/store_backend.h"
#include "store/store_builtins_internal.h"
#include "store/store_client.h"
#include "store/store_maps.h"

namespace {

// Folder buffers: at start-up and on install events, and for the install
// info built-in.
constexpr uint32_t kFolderBytes = 1024;
constexpr uint32_t kInfoFolderBytes = 512;
// Download destinations are at most this long with their terminator.
constexpr size_t kDestinationBytes = 2048;

constexpr uint32_t kStateLegacy = 2, kStateInstalled = 4, kStateNeedsUpdate = 8, kStateDownloading = 16,
                   kStateDownloadPending = 32;

struct Download {
  int32_t id = 0;
  std::string destination;
};

struct UgcState {
  bool listening = false;
  // Request ids waiting for their call's result, by API call handle.
  std::map<uint64_t, int32_t> creates, submits, subscribes, unsubscribes;
  std::map<uint64_t, Download> downloads;
};
UgcState g_Ugc;

// The low 32 bits, as the console lines show ids.
long Low32(uint64_t id) { return long(int32_t(uint32_t(id))); }

// Makes an installed item's folder writable: a legacy item's path names its
// file, so its folder is the text before the last separator. An empty path
// would open every path and is never added.
void PermitItemFolder(StoreBackend* b, uint64_t item, uint32_t folderBytes) {
  const uint32_t state = b->GetItemState(item);
  std::vector<char> folder(folderBytes, 0);
  uint64_t size = 0;
  uint32_t stamp = 0;
  if (!b->GetItemInstallInfo(item, &size, folder.data(), folderBytes, &stamp)) return;
  folder.back() = 0;
  const std::string path = (state & kStateLegacy) ? Filename_Dir(folder.data()) : std::string(folder.data());
  if (path.empty() || LoadSave_IsPermittedPrefix(kPermittedWrite, path.c_str())) return;
  err_csol->Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
  LoadSave_AddPermittedPath(kPermittedWrite, path.c_str(), true);
}

// A listener's event: "event_type" and the item's id.
void PostItemEvent(const char* eventType, uint64_t item) {
  const int32_t map = Store_NewMap();
  {
    DsMutexHold hold;
    CDS_Map* m = g_DsMaps.Get(map);
    Store_PutText(m, "event_type", eventType);
    Store_PutInt64(m, "published_file_id", item);
  }
  Async_PostMapEvent(map, kStoreSubtype);
}

// The listener hears only this app's items, and only while it exists.
StoreBackend* Listening(uint32_t appId) {
  StoreBackend* b = Store_Backend();
  if (!b || !g_Ugc.listening || appId != b->GetAppID()) return nullptr;
  return b;
}

// The request id waiting for a call's result (forgotten now), or false.
template <typename T>
bool TakeCall(std::map<uint64_t, T>* calls, uint64_t call, T* out) {
  auto it = calls->find(call);
  if (it == calls->end() || !Store_Backend()) return false;
  *out = it->second;
  calls->erase(it);
  return true;
}

// A new result map holding "id", "event_type" and "result" (0 after an
// input-output failure, else the library's code).
int32_t ResultMap(int32_t id, const char* eventType, int32_t result, bool ioFailure) {
  const int32_t map = Store_NewMap();
  DsMutexHold hold;
  CDS_Map* m = g_DsMaps.Get(map);
  Store_PutReal(m, "id", id);
  Store_PutText(m, "event_type", eventType);
  Store_PutReal(m, "result", ioFailure ? 0 : result);
  return map;
}

// Starts an asynchronous call: the request id is taken first, and a call the
// library did not take (handle 0) never reports.
template <typename Start>
void StartCall(RValue* result, std::map<uint64_t, int32_t>* calls, Start start) {
  const int32_t id = Store_TakeRequestId();
  const uint64_t call = start();
  if (call != 0) (*calls)[call] = id;
  RValue_SetReal(result, double(id));
}

// A live map or list of the game, cleared; null for an index below 0 or one
// naming nothing.
CDS_Map* ClearedMap(int32_t index) {
  if (index < 0) return nullptr;
  CDS_Map* m = g_DsMaps.Get(index);
  if (m) m->Clear();
  return m;
}

const char* UpdateStatusText(int32_t status) {
  static const char* const kTexts[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                       "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
  return status >= 0 && status <= 5 ? kTexts[status] : "unknown";
}

}  // namespace

void Steam_UGC_Init(StoreBackend* b) {
  g_Ugc = UgcState{};
  g_Ugc.listening = true;
  if (b->BLoggedOn()) err_csol->Output("Logged in steam user id %ld\n", Low32(b->GetSteamID()));
  if (!b->HasUGC()) {
    err_csol->Output("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t n = b->GetNumSubscribedItems();
  err_csol->Output("Found %d subscribed items\n", int(n));
  if (n == 0) return;
  std::vector<uint64_t> items(n, 0);
  const uint32_t got = b->GetSubscribedItems(items.data(), n);
  for (uint32_t i = 0; i < got && i < n; ++i) PermitItemFolder(b, items[i], kFolderBytes);
}

void Steam_UGC_Shutdown() { g_Ugc = UgcState{}; }

void Store_OnUgcItemSubscribed(uint32_t appId, uint64_t item) {
  if (!Listening(appId)) return;
  err_csol->Output("Steam UGC - an item was subscribed (%ld)\n", Low32(item));
  PostItemEvent("ugc_item_subscribed", item);
}

void Store_OnUgcItemUnsubscribed(uint32_t appId, uint64_t item) {
  if (!Listening(appId)) return;
  err_csol->Output("Steam UGC - an item was unsubscribed (%ld)\n", Low32(item));
  PostItemEvent("ugc_item_unsubscribed", item);
}

void Store_OnUgcItemInstalled(uint32_t appId, uint64_t item) {
  StoreBackend* b = Listening(appId);
  if (!b) return;
  err_csol->Output("SteamUGC - an item was installed (%x)\n", unsigned(uint32_t(item)));
  PermitItemFolder(b, item, kFolderBytes);
  PostItemEvent("ugc_item_installed", item);
}

void Store_OnUgcCreateItemResult(uint64_t call, int32_t result, uint64_t item, bool legal, bool ioFailure) {
  int32_t id = 0;
  if (!TakeCall(&g_Ugc.creates, call, &id)) return;
  const int32_t map = ResultMap(id, "ugc_create_item", result, ioFailure);
  {
    DsMutexHold hold;
    CDS_Map* m = g_DsMaps.Get(map);
    Store_PutReal(m, "legal_agreement_required", legal ? 1 : 0);
    Store_PutInt64(m, "published_file_id", item);
  }
  Async_PostMapEvent(map, kStoreSubtype);
}

void Store_OnUgcSubmitItemUpdateResult(uint64_t call, int32_t result, bool legal, bool ioFailure) {
  int32_t id = 0;
  if (!TakeCall(&g_Ugc.submits, call, &id)) return;
  const int32_t map = ResultMap(id, "ugc_update_item", result, ioFailure);
  {
    DsMutexHold hold;
    Store_PutReal(g_DsMaps.Get(map), "legal_agreement_required", legal ? 1 : 0);
  }
  Async_PostMapEvent(map, kStoreSubtype);
}

void Store_OnUgcSubscribeResult(uint64_t call, int32_t result, uint64_t item, bool ioFailure) {
  int32_t id = 0;
  if (!TakeCall(&g_Ugc.subscribes, call, &id)) return;
  const int32_t map = ResultMap(id, "ugc_subscribe_item", result, ioFailure);
  {
    DsMutexHold hold;
    Store_PutInt64(g_DsMaps.Get(map), "published_file_id", item);
  }
  Async_PostMapEvent(map, kStoreSubtype);
}

void Store_OnUgcUnsubscribeResult(uint64_t call, int32_t result, uint64_t item, bool ioFailure) {
  int32_t id = 0;
  if (!TakeCall(&g_Ugc.unsubscribes, call, &id)) return;
  const int32_t map = ResultMap(id, "ugc_unsubscribe_item", result, ioFailure);
  {
    DsMutexHold hold;
    Store_PutInt64(g_DsMaps.Get(map), "published_file_id", item);
  }
  Async_PostMapEvent(map, kStoreSubtype);
}

void Store_OnUgcDownloadResult(uint64_t call, int32_t result, uint64_t file, uint32_t, int32_t, const char* fileName,
                               uint64_t, bool ioFailure) {
  Download d;
  if (!TakeCall(&g_Ugc.downloads, call, &d)) return;
  const int32_t map = ResultMap(d.id, "ugc_download", result, ioFailure);
  {
    DsMutexHold hold;
    CDS_Map* m = g_DsMaps.Get(map);
    Store_PutText(m, "original_filename", Store_Text(fileName));
    Store_PutText(m, "dest_filename", d.destination);
    Store_PutInt64(m, "ugc_handle", file);
  }
  Async_PostMapEvent(map, kStoreSubtype);
}

GG_BUILTIN(F_SteamUgcCreateItem) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint32_t app = uint32_t(KWGetInt32(args, 0));
  const int32_t type = KWGetInt32(args, 1);
  StartCall(result, &g_Ugc.creates, [&] { return b->CreateItem(app, type); });
}

GG_BUILTIN(F_SteamUgcStartItemUpdate) {
  StoreBackend* b = Store_Backend();
  if (!b) return;
  const uint32_t app = uint32_t(KWGetInt32(args, 0));
  const uint64_t item = uint64_t(KWGetInt64(args, 1));
  *result = RValue_Int64(int64_t(b->StartItemUpdate(app, item)));
}

GG_BUILTIN(F_SteamUgcSetItemTitle) {
  if (StoreBackend* b = Store_On(result))
    Store_Answer(result, b->SetItemTitle(uint64_t(KWGetInt64(args, 0)), Store_Text(KWGetString(args, 1))));
}

GG_BUILTIN(F_SteamUgcSetItemDescription) {
  if (StoreBackend* b = Store_On(result)) {
    Store_Answer(result, b->SetItemDescription(uint64_t(KWGetInt64(args, 0)), Store_Text(KWGetString(args, 1))));
  }
}

GG_BUILTIN(F_SteamUgcSetItemVisibility) {
  if (StoreBackend* b = Store_On(result))
    Store_Answer(result, b->SetItemVisibility(uint64_t(KWGetInt64(args, 0)), KWGetInt32(args, 1)));
}

// The strings of the array's first row, in order; other elements are passed
// over. An argument that is no array has no tags.
GG_BUILTIN(F_SteamUgcSetItemTags) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t update = uint64_t(KWGetInt64(args, 0));
  std::vector<std::string> tags;
  const RefArray* array = RValue_Kind(&args[1]) == VALUE_ARRAY ? args[1].pRefArray : nullptr;
  if (array && array->rowCount > 0 && array->rows) {
    const ArrayRow& row = array->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
      const RValue& item = row.items[i];
      if (item.kind == VALUE_STRING && item.pRefString) tags.push_back(item.pRefString->text);
    }
  }
  if (tags.empty()) return Store_Answer(result, false);
  std::vector<const char*> texts;
  for (const std::string& t : tags) texts.push_back(t.c_str());
  Store_Answer(result, b->SetItemTags(update, texts.data(), int32_t(texts.size())));
}

GG_BUILTIN(F_SteamUgcSetItemContent) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t update = uint64_t(KWGetInt64(args, 0));
  const std::string name = Store_Text(KWGetString(args, 1));
  // The save area's folder is reached as its files are: a link planted
  // there leads the upload to no folder elsewhere.
  LoadSave_MappedPath path = LoadSave_SaveFileName(name.c_str());
  if (!LoadSave_FolderExists(path)) path = LoadSave_BundleFileName(name.c_str());
  if (!LoadSave_FolderExists(path)) {
    err_csol->Output("ERROR:failed to find content directory %s\n", name.c_str());
    return Store_Answer(result, false);
  }
  err_csol->Output("Found content directory: %s\n", path.c_str());
  const bool ok = b->SetItemContent(update, path.c_str());
  err_csol->Output("SetItemContent result=%d\n", ok ? 1 : 0);
  Store_Answer(result, ok);
}

GG_BUILTIN(F_SteamUgcSetItemPreview) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t update = uint64_t(KWGetInt64(args, 0));
  const std::string name = Store_Text(KWGetString(args, 1));
  LoadSave_MappedPath path;
  if (LoadSave_SaveFileExists(name.c_str())) {
    path = LoadSave_SaveFileName(name.c_str());
  } else if (LoadSave_BundleFileExists(name.c_str())) {
    path = LoadSave_BundleFileName(name.c_str());
  } else {
    err_csol->Output("ERROR:failed to find preview file %s\n", name.c_str());
    return Store_Answer(result, false);
  }
  err_csol->Output("found preview file: %s\n", path.c_str());
  const bool ok = b->SetItemPreview(update, path.c_str());
  err_csol->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
  Store_Answer(result, ok);
}

GG_BUILTIN(F_SteamUgcSubmitItemUpdate) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t update = uint64_t(KWGetInt64(args, 0));
  const std::string note = Store_Text(KWGetString(args, 1));
  StartCall(result, &g_Ugc.submits, [&] { return b->SubmitItemUpdate(update, note.c_str()); });
}

// Registered with one argument while it reads a map after the handle: the
// map is read only when the caller passed it.
GG_BUILTIN(F_SteamUgcGetItemUpdateProgress) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t update = uint64_t(KWGetInt64(args, 0));
  const int32_t mapIndex = argc > 1 ? KWGetInt32(args, 1) : -1;
  uint64_t processed = 0, total = 0;
  const int32_t status = b->GetItemUpdateProgress(update, &processed, &total);
  {
    DsMutexHold hold;
    if (CDS_Map* m = ClearedMap(mapIndex)) {
      Store_PutReal(m, "status_code", status);
      Store_PutText(m, "status_string", UpdateStatusText(status));
      Store_PutReal(m, "bytes_processed", double(processed));
      Store_PutReal(m, "bytes_total", double(total));
    }
  }
  RValue_SetReal(result, 1.0);
}

GG_BUILTIN(F_SteamUgcSubscribeItem) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t item = uint64_t(KWGetInt64(args, 0));
  StartCall(result, &g_Ugc.subscribes, [&] { return b->SubscribeItem(item); });
}

GG_BUILTIN(F_SteamUgcUnsubscribeItem) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t item = uint64_t(KWGetInt64(args, 0));
  StartCall(result, &g_Ugc.unsubscribes, [&] { return b->UnsubscribeItem(item); });
}

GG_BUILTIN(F_SteamUgcNumSubscribedItems) {
  if (StoreBackend* b = Store_On(result)) RValue_SetReal(result, double(b->GetNumSubscribedItems()));
}

GG_BUILTIN(F_SteamUgcGetSubscribedItems) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const int32_t listIndex = KWGetInt32(args, 0);
  const uint32_t n = b->GetNumSubscribedItems();
  CDS_List* list = nullptr;
  {
    DsMutexHold hold;
    list = listIndex >= 0 ? g_DsLists.Get(listIndex) : nullptr;
    if (list) list->Clear();
  }
  if (!list) return Store_Answer(result, false);
  uint32_t got = 0;
  if (n > 0) {
    std::vector<uint64_t> items(n, 0);
    got = b->GetSubscribedItems(items.data(), n);
    if (got > n) got = n;
    DsMutexHold hold;
    for (uint32_t i = 0; i < got; ++i) {
      const RValue v = RValue_Int64(int64_t(items[i]));
      list->Add(&v);
    }
  }
  RValue_SetReal(result, double(got));
}

GG_BUILTIN(F_SteamUgcGetItemInstallInfo) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t item = uint64_t(KWGetInt64(args, 0));
  const int32_t mapIndex = KWGetInt32(args, 1);
  const uint32_t state = b->GetItemState(item);
  char folder[kInfoFolderBytes] = {};
  uint64_t size = 0;
  uint32_t stamp = 0;
  const bool installed = b->GetItemInstallInfo(item, &size, folder, kInfoFolderBytes, &stamp);
  folder[kInfoFolderBytes - 1] = 0;
  {
    DsMutexHold hold;
    CDS_Map* m = ClearedMap(mapIndex);
    if (m && installed) {
      Store_PutReal(m, "size_on_disk", double(size));
      Store_PutReal(m, "legacy_item", (state & kStateLegacy) ? 1 : 0);
      Store_PutText(m, "folder", folder);
    }
  }
  if (installed) PermitItemFolder(b, item, kInfoFolderBytes);
  Store_Answer(result, installed);
}

GG_BUILTIN(F_SteamUgcGetItemUpdateInfo) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t item = uint64_t(KWGetInt64(args, 0));
  const int32_t mapIndex = KWGetInt32(args, 1);
  uint64_t downloaded = 0, total = 0;
  const bool known = b->GetItemDownloadInfo(item, &downloaded, &total);
  const uint32_t state = b->GetItemState(item);
  {
    DsMutexHold hold;
    CDS_Map* m = ClearedMap(mapIndex);
    if (m && known) {
      auto flag = [state](uint32_t bit) { return (state & bit) ? 1.0 : 0.0; };
      Store_PutReal(m, "needs_update", flag(kStateNeedsUpdate));
      Store_PutReal(m, "is_downloading", flag(kStateDownloading));
      Store_PutReal(m, "bytes_downloaded", double(downloaded));
      Store_PutReal(m, "bytes_total", double(total));
      Store_PutReal(m, "is_legacy", flag(kStateLegacy));
      Store_PutReal(m, "is_download_pending", flag(kStateDownloadPending));
      Store_PutReal(m, "is_installed", flag(kStateInstalled));
    }
  }
  Store_Answer(result, known);
}

// The file goes where the game's name maps in the save area, as every file
// the game names: a name that leaves the area (or one with a link on its
// way) gets no download. A destination too long for its buffer is not cut
// to another name: the request then never reports.
GG_BUILTIN(F_SteamUgcDownload) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const uint64_t file = uint64_t(KWGetInt64(args, 0));
  const std::string name = Store_Text(KWGetString(args, 1));
  const LoadSave_MappedPath destination = LoadSave_SaveFileName(name.c_str());
  const int32_t id = Store_TakeRequestId();
  if (!destination.empty() && destination.str().size() < kDestinationBytes && LoadSave_NoLinkOnTheWay(destination)) {
    const uint64_t call = b->UGCDownloadToLocation(file, destination.c_str(), 0);
    if (call != 0) g_Ugc.downloads[call] = Download{id, destination.str()};
  }
  RValue_SetReal(result, double(id));
}
