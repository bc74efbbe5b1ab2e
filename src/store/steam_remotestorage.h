// Cloud files of the store's per-user cloud, and publishing a cloud file to
// the workshop. Sharing and publishing report on the error console only.
#pragma once

#include <cstdint>

#include "core/builtin_table.h"

class StoreBackend;

// Start and end, called by the store client's start-up and shutdown.
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();

// Call results, by the API call handle their call answered.
void Store_OnFileShareResult(uint64_t call, int32_t result, bool ioFailure);
void Store_OnPublishFileResult(uint64_t call, int32_t result, bool ioFailure);

// Whether a workshop publish is under way (for tests and diagnostics).
bool Steam_PublishInProgress();

GG_BUILTIN(F_SteamIsCloudEnabledForApp);
GG_BUILTIN(F_SteamIsCloudEnabledForAccount);
GG_BUILTIN(F_SteamFilePersisted);
GG_BUILTIN(F_SteamGetQuotaTotal);
GG_BUILTIN(F_SteamGetQuotaFree);
GG_BUILTIN(F_SteamFileWrite);
GG_BUILTIN(F_SteamFileWriteFile);
GG_BUILTIN(F_SteamFileRead);
GG_BUILTIN(F_SteamFileDelete);
GG_BUILTIN(F_SteamFileExists);
GG_BUILTIN(F_SteamFileSize);
GG_BUILTIN(F_SteamFileShare);
GG_BUILTIN(F_SteamPublishWorkshopFile);
