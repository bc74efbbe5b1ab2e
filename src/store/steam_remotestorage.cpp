// Cloud files: written, read, tested, sized, deleted and shared through the
// store's remote storage; and publishing a cloud file (with an optional
// preview) to the workshop once its shares have succeeded.
#include "store/steam_remotestorage.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "files/loadsave.h"
#include "store/store_backend.h"
#include "store/store_builtins_internal.h"
#include "store/store_client.h"

namespace {

// Every platform the cloud knows.
constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;

// At most one publish runs at a time: inProgress turns away a second request until the publish
// result arrives or a share fails. The names, title and description are copies because the publish
// itself starts later, from the last share's result, after the built-in's arguments are gone.
struct PublishState {
  bool inProgress = false;
  bool shareFailed = false;
  int32_t pendingShares = 0;
  std::string file, preview, title, description;
  // Store_OnPublishFileResult accepts only a result whose call equals this handle, and it never
  // matches 0.
  uint64_t publishCall = 0;  // the listener's registration; 0: none
};

// Both publish shares and plain shares are kept here, so one share-result handler serves both and
// tells them apart by the stored flag.
struct RemoteStorageState {
  PublishState publish;
  // Shares waiting for their result, by call: true for a publish's own.
  std::map<uint64_t, bool> shares;
};
RemoteStorageState g_Remote;

// The name is forgotten before the write, and cloud syncing to every platform is set only after a
// successful write; the result is 1 or 0 for the script.
int32_t FileWrite(StoreBackend* b, const char* name, const void* data, int32_t size) {
  b->FileForget(name);
  if (!b->FileWrite(name, data, size)) return 0;
  b->SetSyncPlatforms(name, kAllPlatforms);
  return 1;
}

// A local file of the save area, else of the program folder, into the cloud.
int32_t FileWriteFile(StoreBackend* b, const char* cloudName, const char* localName) {
  // Each root's file is opened once, as a plain file and through no link
  // inside the save area, and judged by what was opened.
  LoadSave_MappedPath path = LoadSave_SaveFileName(localName);
  // The save area is tried first, so a save file shadows a program-folder file of the same name.
  FILE* f = LoadSave_OpenForReading(path);
  if (!f) {
    path = LoadSave_BundleFileName(localName);
    f = LoadSave_OpenForReading(path);
  }
  if (!f) {
    err_csol->Output("Failed to find local file %s\n", Store_Text(localName));
    return 0;
  }
  // A file the cloud's 32-bit sizes cannot describe is not sent.
  constexpr size_t kMaxCloudFile = 0x7FFFFFFE;
  // The loop stops once more than kMaxCloudFile bytes are held, so at most one extra 64 KiB block
  // is read. A file of exactly 0x7FFFFFFE bytes still passes and fits in int32_t.
  std::vector<char> bytes;
  char block[65536];
  size_t got;
  while (bytes.size() <= kMaxCloudFile && (got = std::fread(block, 1, sizeof block, f)) > 0)
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(f);
  if (bytes.size() > kMaxCloudFile) {
    err_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return 0;
  }
  // The added zero keeps data() valid for an empty file, which is then written with size 0; the
  // zero itself is never sent.
  bytes.push_back(0);
  return FileWrite(b, cloudName, bytes.data(), int32_t(bytes.size() - 1));
}

// The file's content up to its first zero byte, or "" when it cannot be read
// whole.
std::string FileRead(StoreBackend* b, const char* name) {
  if (!b->FileExists(name)) {
    err_csol->Output("File read failed: file does not exist\n");
    return {};
  }
  // A size of 0 or less, for an empty file or a failed query, reads as "".
  const int32_t size = b->GetFileSize(name);
  if (size <= 0) return {};
  std::vector<char> block(size_t(size) + 1, 0);
  // A short read gives "" rather than part of the file.
  if (b->FileRead(name, block.data(), size) != size) return {};
  block[size_t(size)] = 0;
  // Construction stops at the first zero byte, so a file holding "ab\0cd" reads as "ab".
  return std::string(block.data());
}

// Starts a share; a call the library did not take (handle 0) is not awaited.
void StartShare(StoreBackend* b, const char* name, bool forPublish) {
  const uint64_t call = b->FileShare(name);
  if (call != 0) g_Remote.shares[call] = forPublish;
}

// Logon is checked before existence. Once both pass the answer is 1, even when the library
// returned handle 0 and the share will never report.
int32_t FileShare(StoreBackend* b, const char* name) {
  if (!b->BLoggedOn()) {
    err_csol->Output("File share failed: must be logged on\n");
    return 0;
  }
  if (!b->FileExists(name)) {
    err_csol->Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  err_csol->Output("Uploading %s to cloud...\n", name);
  StartShare(b, name, false);
  return 1;
}

// The checks run in this order: a publish already running, a missing file, a missing preview, then
// logon. Each failure answers 0 and changes no state.
int32_t PublishWorkshopFile(StoreBackend* b, const char* file, const char* preview, const char* title,
                            const char* description) {
  PublishState& p = g_Remote.publish;
  if (p.inProgress) {
    err_csol->Output("Workshop publish already in progress...\n");
    return 0;
  }
  if (!b->FileExists(file)) {
    err_csol->Output("Write file \"%s\" to remote storage first\n", file);
    return 0;
  }
  // An empty preview name means no preview. The empty name is still stored and later passed to the
  // publish call.
  const bool withPreview = preview[0] != '\0';
  if (withPreview && !b->FileExists(preview)) {
    err_csol->Output("Write file \"%s\" to remote storage first\n", preview);
    return 0;
  }
  if (!b->BLoggedOn()) {
    err_csol->Output("Workshop publish error - user must be logged on\n");
    return 0;
  }
  err_csol->Output("workshop publish - uploading to cloud...\n");
  StartShare(b, file, true);
  // The count is the number of shares started, 1 or 2, and each share result lowers it by one.
  p.pendingShares = 1;
  if (withPreview) {
    StartShare(b, preview, true);
    p.pendingShares = 2;
  }
  p.inProgress = true;
  p.shareFailed = false;
  p.file = file;
  p.preview = preview;
  p.title = title;
  p.description = description;
  return 1;
}

}  // namespace

// Only the publish flag and its handle are reset; the pending shares map is left as it is.
// Shutdown clears everything.
void Steam_RemoteStorage_Init() {
  g_Remote.publish.inProgress = false;
  g_Remote.publish.publishCall = 0;
}

void Steam_RemoteStorage_Shutdown() { g_Remote = RemoteStorageState{}; }

bool Steam_PublishInProgress() { return g_Remote.publish.inProgress; }

// A call that is not in the map is ignored. The entry is erased before any other work, so a second
// report for the same call is dropped.
void Store_OnFileShareResult(uint64_t call, int32_t result, bool ioFailure) {
  StoreBackend* b = Store_Backend();
  auto it = g_Remote.shares.find(call);
  if (!b || it == g_Remote.shares.end()) return;
  const bool forPublish = it->second;
  g_Remote.shares.erase(it);
  // A plain share only logs its outcome; result 1 is the single success code.
  if (!forPublish) {
    if (ioFailure) err_csol->Output("File share failed : IO Failure\n");
    else if (result != 1) err_csol->Output("File share failed with error: %d\n", result);
    else err_csol->Output("File share success\n");
    return;
  }
  PublishState& p = g_Remote.publish;
  if (ioFailure) {
    err_csol->Output("File share failed: IO Failure\n");
    p.shareFailed = true;
  } else if (result != 1) {
    err_csol->Output("File share failed with error: %d\n", result);
    p.shareFailed = true;
  } else {
    err_csol->Output("File share success\n");
  }
  // With a preview: the first success lowers 2 to 1 and returns here; if the second then fails,
  // the count reaches 0, shareFailed is set and the publish is abandoned.
  if (--p.pendingShares > 0) return;
  if (p.shareFailed) {
    p.inProgress = false;
    return;
  }
  // The publish names the stored file and preview with this app's id, and runs only once every
  // share of this publish has succeeded.
  const uint64_t publish = b->PublishWorkshopFile(p.file.c_str(), p.preview.c_str(), b->GetAppID(), p.title.c_str(),
                                                  p.description.c_str(), 0, nullptr, 0, 0);
  if (publish != 0) p.publishCall = publish;
}

// Success and failure both end the publish, so a new one can start afterwards.
void Store_OnPublishFileResult(uint64_t call, int32_t result, bool ioFailure) {
  PublishState& p = g_Remote.publish;
  if (!Store_Backend() || call == 0 || call != p.publishCall) return;
  p.publishCall = 0;
  if (result == 1 && !ioFailure) err_csol->Output("workshop publish success\n");
  else err_csol->Output("Error publishing to workshop - error code %d\n", result);
  p.inProgress = false;
}

// Store_On(result) supplies the backend or null; the bool answer goes through Store_Answer.
GG_BUILTIN(F_SteamIsCloudEnabledForApp) {
  if (StoreBackend* b = Store_On(result)) Store_Answer(result, b->IsCloudEnabledForApp());
}

GG_BUILTIN(F_SteamIsCloudEnabledForAccount) {
  if (StoreBackend* b = Store_On(result)) Store_Answer(result, b->IsCloudEnabledForAccount());
}

GG_BUILTIN(F_SteamFilePersisted) {
  if (StoreBackend* b = Store_On(result)) Store_Answer(result, b->FilePersisted(Store_Text(KWGetString(args, 0))));
}

// A quota the library cannot tell reads as 0 bytes.
GG_BUILTIN(F_SteamGetQuotaTotal) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  int32_t total = 0, available = 0;
  // Both figures are fetched on every call, and each built-in keeps only one of them.
  b->GetQuota(&total, &available);
  RValue_SetReal(result, total);
}

GG_BUILTIN(F_SteamGetQuotaFree) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  int32_t total = 0, available = 0;
  b->GetQuota(&total, &available);
  RValue_SetReal(result, available);
}

// The byte count is held to the text's own length: more would read past it.
GG_BUILTIN(F_SteamFileWrite) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const std::string name = Store_Text(KWGetString(args, 0));
  const std::string text = Store_Text(KWGetString(args, 1));
  int32_t count = KWGetInt32(args, 2);
  // With text "abc", a count of 10 writes 3 bytes and a count of -5 writes 0.
  if (count < 0) count = 0;
  if (size_t(count) > text.size()) count = int32_t(text.size());
  RValue_SetReal(result, FileWrite(b, name.c_str(), text.data(), count));
}

GG_BUILTIN(F_SteamFileWriteFile) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const std::string cloudName = Store_Text(KWGetString(args, 0));
  const std::string localName = Store_Text(KWGetString(args, 1));
  RValue_SetReal(result, FileWriteFile(b, cloudName.c_str(), localName.c_str()));
}

GG_BUILTIN(F_SteamFileRead) {
  // Unlike its neighbours it calls Store_Backend directly, and it answers "" when there is no
  // backend.
  StoreBackend* b = Store_Backend();
  if (!b) return (void)RValue_SetString(result, "");
  RValue_SetString(result, FileRead(b, Store_Text(KWGetString(args, 0))).c_str());
}

GG_BUILTIN(F_SteamFileDelete) {
  if (StoreBackend* b = Store_On(result)) Store_Answer(result, b->FileDelete(Store_Text(KWGetString(args, 0))));
}

GG_BUILTIN(F_SteamFileExists) {
  if (StoreBackend* b = Store_On(result)) Store_Answer(result, b->FileExists(Store_Text(KWGetString(args, 0))));
}

GG_BUILTIN(F_SteamFileSize) {
  // The size from the backend is passed through unchanged, including 0 or negative values.
  if (StoreBackend* b = Store_On(result)) RValue_SetReal(result, b->GetFileSize(Store_Text(KWGetString(args, 0))));
}

GG_BUILTIN(F_SteamFileShare) {
  if (StoreBackend* b = Store_On(result)) RValue_SetReal(result, FileShare(b, Store_Text(KWGetString(args, 0))));
}

GG_BUILTIN(F_SteamPublishWorkshopFile) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  // The four texts are held in locals so their c_str pointers stay valid for the call;
  // PublishWorkshopFile copies them into the publish state.
  const std::string file = Store_Text(KWGetString(args, 0));
  const std::string preview = Store_Text(KWGetString(args, 1));
  const std::string title = Store_Text(KWGetString(args, 2));
  const std::string description = Store_Text(KWGetString(args, 3));
  RValue_SetReal(result, PublishWorkshopFile(b, file.c_str(), preview.c_str(), title.c_str(), description.c_str()));
}
