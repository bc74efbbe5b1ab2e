// Workshop queries and item details.
#pragma once

#include <cstdint>

#include "core/builtin_table.h"

// Only declared here; callers of Store_OnUgcItemDetails need store_backend.h for the full
// definition.
struct UgcItemDetails;

// Call results, by the API call handle their call answered.
void Store_OnUgcQueryCompleted(uint64_t call, uint64_t query, int32_t result, uint32_t returned,
                               uint32_t totalMatching, bool cached, bool ioFailure);
void Store_OnUgcItemDetails(uint64_t call, const UgcItemDetails& details, bool cached, bool ioFailure);
// Forgets every call still waiting, so results that arrive later post no event.
void Steam_UgcQueries_Shutdown();

// These answer a request id that later ugc events carry; the query creators answer a query handle
// instead.
GG_BUILTIN(F_SteamUgcRequestItemDetails);
GG_BUILTIN(F_SteamUgcCreateQueryUser);
GG_BUILTIN(F_SteamUgcCreateQueryUserEx);
GG_BUILTIN(F_SteamUgcCreateQueryAll);
GG_BUILTIN(F_SteamUgcCreateQueryAllEx);
GG_BUILTIN(F_SteamUgcQuerySetCloudFilenameFilter);
GG_BUILTIN(F_SteamUgcQuerySetMatchAnyTag);
GG_BUILTIN(F_SteamUgcQuerySetSearchText);
GG_BUILTIN(F_SteamUgcQuerySetRankedByTrendDays);
GG_BUILTIN(F_SteamUgcQueryAddRequiredTag);
GG_BUILTIN(F_SteamUgcQueryAddExcludedTag);
GG_BUILTIN(F_SteamUgcQuerySetReturnLongDescription);
GG_BUILTIN(F_SteamUgcQuerySetReturnTotalOnly);
GG_BUILTIN(F_SteamUgcQuerySetAllowCachedResponse);
GG_BUILTIN(F_SteamUgcSendQuery);
