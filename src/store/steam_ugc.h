// Workshop items: creating and updating items, subscriptions, install and
// download state, and downloads into the save area. Installed items' folders
// are added to the save area's write list.
#pragma once

#include <cstdint>

#include "core/builtin_table.h"

class StoreBackend;

// Start and end, called by the store client's start-up and shutdown.
void Steam_UGC_Init(StoreBackend* backend);
void Steam_UGC_Shutdown();

// Library callbacks of the workshop listener (items of other apps are
// ignored).
void Store_OnUgcItemSubscribed(uint32_t appId, uint64_t item);
void Store_OnUgcItemUnsubscribed(uint32_t appId, uint64_t item);
void Store_OnUgcItemInstalled(uint32_t appId, uint64_t item);
// Call results, by the API call handle their call answered.
void Store_OnUgcCreateItemResult(uint64_t call, int32_t result, uint64_t item, bool legalAgreementRequired,
                                 bool ioFailure);
void Store_OnUgcSubmitItemUpdateResult(uint64_t call, int32_t result, bool legalAgreementRequired, bool ioFailure);
void Store_OnUgcSubscribeResult(uint64_t call, int32_t result, uint64_t item, bool ioFailure);
void Store_OnUgcUnsubscribeResult(uint64_t call, int32_t result, uint64_t item, bool ioFailure);
void Store_OnUgcDownloadResult(uint64_t call, int32_t result, uint64_t file, uint32_t appId, int32_t size,
                               const char* fileName, uint64_t owner, bool ioFailure);

GG_BUILTIN(F_SteamUgcDownload);
GG_BUILTIN(F_SteamUgcCreateItem);
GG_BUILTIN(F_SteamUgcStartItemUpdate);
GG_BUILTIN(F_SteamUgcSetItemTitle);
GG_BUILTIN(F_SteamUgcSetItemDescription);
GG_BUILTIN(F_SteamUgcSetItemVisibility);
GG_BUILTIN(F_SteamUgcSetItemTags);
GG_BUILTIN(F_SteamUgcSetItemContent);
GG_BUILTIN(F_SteamUgcSetItemPreview);
GG_BUILTIN(F_SteamUgcSubmitItemUpdate);
GG_BUILTIN(F_SteamUgcGetItemUpdateProgress);
GG_BUILTIN(F_SteamUgcSubscribeItem);
GG_BUILTIN(F_SteamUgcUnsubscribeItem);
GG_BUILTIN(F_SteamUgcNumSubscribedItems);
GG_BUILTIN(F_SteamUgcGetSubscribedItems);
GG_BUILTIN(F_SteamUgcGetItemInstallInfo);
GG_BUILTIN(F_SteamUgcGetItemUpdateInfo);
