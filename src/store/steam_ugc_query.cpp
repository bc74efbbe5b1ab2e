// Workshop queries: made, refined and sent by the game; their results and
// item details arrive as asynchronous events whose maps describe items.
#include "store/steam_ugc_query.h"

#include <map>

#include "async/async_queue.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "store/store_backend.h"
#include "store/store_builtins_internal.h"
#include "store/store_client.h"
#include "store/store_maps.h"

namespace {

// Request ids by API call handle.
std::map<uint64_t, int32_t> g_Queries;
// Request ids for item-details calls, kept apart from g_Queries so each result handler takes only
// the calls it sent; an entry is added only when the backend answers a non-zero handle, and is
// erased when its result arrives or at shutdown.
std::map<uint64_t, int32_t> g_Details;

// The item keys, in the order the game sees them added.
void FillItem(CDS_Map* m, const UgcItemDetails& d) {
  // Ids and handles go in as int64 so the 64-bit values are not rounded to a double; the other
  // numbers go in as reals.
  Store_PutInt64(m, "published_file_id", d.id);
  Store_PutReal(m, "result", d.result);
  Store_PutReal(m, "file_type", d.fileType);
  Store_PutReal(m, "creator_app_id", d.creatorAppId);
  Store_PutReal(m, "consumer_app_id", d.consumerAppId);
  Store_PutText(m, "title", d.title);
  Store_PutText(m, "description", d.description);
  Store_PutInt64(m, "steam_id_owner", d.owner);
  Store_PutReal(m, "time_created", d.timeCreated);
  Store_PutReal(m, "time_updated", d.timeUpdated);
  Store_PutReal(m, "time_added_to_user_list", d.timeAddedToUserList);
  Store_PutReal(m, "visibility", d.visibility);
  // Booleans become the reals 1 and 0.
  Store_PutReal(m, "banned", d.banned ? 1 : 0);
  Store_PutReal(m, "accepted_for_use", d.acceptedForUse ? 1 : 0);
  Store_PutReal(m, "tags_truncated", d.tagsTruncated ? 1 : 0);
  Store_PutText(m, "tags", d.tags);
  Store_PutInt64(m, "handle_file", d.file);
  Store_PutInt64(m, "handle_preview_file", d.previewFile);
  Store_PutText(m, "filename", d.fileName);
  Store_PutReal(m, "file_size", d.fileSize);
  Store_PutReal(m, "preview_file_size", d.previewFileSize);
  Store_PutText(m, "url", d.url);
  Store_PutReal(m, "votes_up", d.votesUp);
  Store_PutReal(m, "votes_down", d.votesDown);
  // The float score is widened to double for the real value.
  Store_PutReal(m, "score", double(d.score));
  Store_PutReal(m, "num_children", d.numChildren);
  // The low 32 bits of the owner id, read as a signed number: a low word of 0x80000000 gives
  // -2147483648.
  Store_PutReal(m, "account_id_owner", double(int32_t(uint32_t(d.owner))));
}

// A nested container's id, marked so that it goes with its holder.
RValue Marked(int32_t id, uint32_t mark) {
  // The id travels as a real number; overwriting kind afterwards tags it with the container mark
  // while keeping the number.
  RValue v = RValue_Real(double(id));
  v.kind = mark;
  return v;
}

// Allocates a list index and stores a new list at it within one hold, then answers the index.
int32_t NewList() {
  DsMutexHold hold;
  const int32_t id = DsList_NewIndex();
  g_DsLists.entries[id] = new CDS_List();
  return id;
}

// The query creators answer the int64 -1 when the client is off.
StoreBackend* OnForQuery(RValue* result) {
  // Only the off case writes the result; when on, the calling creator fills it with the query
  // handle.
  StoreBackend* b = Store_Backend();
  if (!b) *result = RValue_Int64(-1);
  return b;
}

// The request id waiting for a call's result (forgotten now), or false.
bool TakeCall(std::map<uint64_t, int32_t>* calls, uint64_t call, int32_t* id) {
  // Unknown calls are ignored, including calls already taken and calls forgotten at shutdown. When
  // the backend is gone the entry is kept, not erased.
  auto it = calls->find(call);
  if (it == calls->end() || !Store_Backend()) return false;
  *id = it->second;
  // Erasing here delivers each call's result at most once.
  calls->erase(it);
  return true;
}

// A new result map with the keys every result starts with.
int32_t NewResultMap(int32_t id, const char* eventType, int32_t result) {
  // Store_NewMap is called before the hold is taken; the keys are then put under the hold.
  const int32_t map = Store_NewMap();
  DsMutexHold hold;
  CDS_Map* m = g_DsMaps.Get(map);
  Store_PutReal(m, "id", id);
  Store_PutText(m, "event_type", eventType);
  Store_PutReal(m, "result", result);
  return map;
}

}  // namespace

// Finds the request id by call handle, builds the ugc_query map, adds one item map per readable
// result, releases the query and posts the map as a store event.
void Store_OnUgcQueryCompleted(uint64_t call, uint64_t query, int32_t code, uint32_t returned, uint32_t total,
                               bool cached, bool ioFailure) {
  int32_t id = 0;
  if (!TakeCall(&g_Queries, call, &id)) return;
  StoreBackend* b = Store_Backend();
  // An I/O failure forces result 0 whatever code the call reported.
  const int32_t result = ioFailure ? 0 : code;
  const int32_t map = NewResultMap(id, "ugc_query", result);
  {
    DsMutexHold hold;
    CDS_Map* m = g_DsMaps.Get(map);
    Store_PutReal(m, "num_results", returned);
    Store_PutReal(m, "total_matching", total);
    Store_PutInt64(m, "ugc_query_handle", query);
    Store_PutReal(m, "cached_data", cached ? 1 : 0);
  }
  // With result 1 and returned 3, the list gets up to three item maps; with returned 0 or any
  // other result, the map has no results_list key.
  if (result == 1 && returned > 0) {
    // NewList takes its own hold, so it is called outside any held block.
    const int32_t list = NewList();
    {
      DsMutexHold hold;
      // The list is attached to the map before it is filled, marked so that it goes with the map.
      Store_Put(g_DsMaps.Get(map), "results_list", Marked(list, KIND_MARK_DS_LIST));
    }
    for (uint32_t i = 0; i < returned; ++i) {
      UgcItemDetails details;
      // A result the backend cannot read is skipped, so the list can be shorter than num_results.
      if (!b->GetQueryUGCResult(query, i, &details)) continue;
      const int32_t item = Store_NewMap();
      DsMutexHold hold;
      FillItem(g_DsMaps.Get(item), details);
      const RValue marked = Marked(item, KIND_MARK_DS_MAP);
      g_DsLists.Get(list)->Add(&marked);
    }
  }
  // The query is released whatever the result, so the ugc_query_handle put in the map names a
  // query that has already been released.
  b->ReleaseQueryUGCRequest(query);
  // Posted only after every key and item is in place.
  Async_PostMapEvent(map, kStoreSubtype);
}

// On success the item keys are added to the result map; on failure it holds only id, event_type,
// result and cached_data.
void Store_OnUgcItemDetails(uint64_t call, const UgcItemDetails& details, bool cached, bool ioFailure) {
  int32_t id = 0;
  if (!TakeCall(&g_Details, call, &id)) return;
  const int32_t result = ioFailure ? 0 : details.result;
  const int32_t map = NewResultMap(id, "ugc_item_details", result);
  {
    DsMutexHold hold;
    CDS_Map* m = g_DsMaps.Get(map);
    Store_PutReal(m, "cached_data", cached ? 1 : 0);
    if (result == 1) FillItem(m, details);
  }
  Async_PostMapEvent(map, kStoreSubtype);
}

// Results that arrive after this find no entry in TakeCall and post no event.
void Steam_UgcQueries_Shutdown() {
  g_Queries.clear();
  g_Details.clear();
}

// The account is the low 32 bits of the user's own id. The creator app is 0, the consumer app is
// this app, and argument 3 is the page.
GG_BUILTIN(F_SteamUgcCreateQueryUser) {
  StoreBackend* b = OnForQuery(result);
  if (!b) return;
  const uint64_t q = b->CreateQueryUserUGCRequest(uint32_t(b->GetSteamID()), KWGetInt32(args, 0), KWGetInt32(args, 1),
                                                  KWGetInt32(args, 2), 0, b->GetAppID(), uint32_t(KWGetInt32(args, 3)));
  *result = RValue_Int64(int64_t(q));
}

// Argument 4 gives the account, 5 the creator app, 6 the consumer app and 3 the page.
GG_BUILTIN(F_SteamUgcCreateQueryUserEx) {
  StoreBackend* b = OnForQuery(result);
  if (!b) return;
  const uint64_t q = b->CreateQueryUserUGCRequest(
      uint32_t(KWGetInt32(args, 4)), KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2),
      uint32_t(KWGetInt32(args, 5)), uint32_t(KWGetInt32(args, 6)), uint32_t(KWGetInt32(args, 3)));
  *result = RValue_Int64(int64_t(q));
}

// Argument 2 gives the page; the creator app is 0 and the consumer app is this app.
GG_BUILTIN(F_SteamUgcCreateQueryAll) {
  StoreBackend* b = OnForQuery(result);
  if (!b) return;
  const uint64_t q = b->CreateQueryAllUGCRequest(KWGetInt32(args, 0), KWGetInt32(args, 1), 0, b->GetAppID(),
                                                 uint32_t(KWGetInt32(args, 2)));
  *result = RValue_Int64(int64_t(q));
}

// Argument 3 gives the creator app, 4 the consumer app and 2 the page.
GG_BUILTIN(F_SteamUgcCreateQueryAllEx) {
  StoreBackend* b = OnForQuery(result);
  if (!b) return;
  const uint64_t q = b->CreateQueryAllUGCRequest(KWGetInt32(args, 0), KWGetInt32(args, 1),
                                                 uint32_t(KWGetInt32(args, 3)), uint32_t(KWGetInt32(args, 4)),
                                                 uint32_t(KWGetInt32(args, 2)));
  *result = RValue_Int64(int64_t(q));
}

// Each setter reads the query handle from argument 0 as int64 and answers through Store_Answer
// with what the backend setter returns.
GG_BUILTIN(F_SteamUgcQuerySetCloudFilenameFilter) {
  if (StoreBackend* b = Store_On(result))
    Store_Answer(result, b->SetCloudFileNameFilter(uint64_t(KWGetInt64(args, 0)), KWGetString(args, 1)));
}
GG_BUILTIN(F_SteamUgcQuerySetMatchAnyTag) {
  // Any non-zero argument counts as true.
  if (StoreBackend* b = Store_On(result))
    Store_Answer(result, b->SetMatchAnyTag(uint64_t(KWGetInt64(args, 0)), KWGetInt32(args, 1) != 0));
}
GG_BUILTIN(F_SteamUgcQuerySetSearchText) {
  if (StoreBackend* b = Store_On(result))
    Store_Answer(result, b->SetSearchText(uint64_t(KWGetInt64(args, 0)), KWGetString(args, 1)));
}
GG_BUILTIN(F_SteamUgcQuerySetRankedByTrendDays) {
  if (StoreBackend* b = Store_On(result)) {
    Store_Answer(result, b->SetRankedByTrendDays(uint64_t(KWGetInt64(args, 0)), uint32_t(KWGetInt32(args, 1))));
  }
}
GG_BUILTIN(F_SteamUgcQueryAddRequiredTag) {
  if (StoreBackend* b = Store_On(result))
    Store_Answer(result, b->AddRequiredTag(uint64_t(KWGetInt64(args, 0)), KWGetString(args, 1)));
}
GG_BUILTIN(F_SteamUgcQueryAddExcludedTag) {
  if (StoreBackend* b = Store_On(result))
    Store_Answer(result, b->AddExcludedTag(uint64_t(KWGetInt64(args, 0)), KWGetString(args, 1)));
}
GG_BUILTIN(F_SteamUgcQuerySetReturnLongDescription) {
  if (StoreBackend* b = Store_On(result)) {
    Store_Answer(result, b->SetReturnLongDescription(uint64_t(KWGetInt64(args, 0)), KWGetInt32(args, 1) != 0));
  }
}
GG_BUILTIN(F_SteamUgcQuerySetReturnTotalOnly) {
  if (StoreBackend* b = Store_On(result)) {
    Store_Answer(result, b->SetReturnTotalOnly(uint64_t(KWGetInt64(args, 0)), KWGetInt32(args, 1) != 0));
  }
}
GG_BUILTIN(F_SteamUgcQuerySetAllowCachedResponse) {
  if (StoreBackend* b = Store_On(result)) {
    Store_Answer(result, b->SetAllowCachedResponse(uint64_t(KWGetInt64(args, 0)), uint32_t(KWGetInt32(args, 1))));
  }
}

GG_BUILTIN(F_SteamUgcSendQuery) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  // The request id is taken before sending; when the backend answers handle 0, the id is still
  // returned but not recorded, so no ugc_query event will carry it.
  const int32_t id = Store_TakeRequestId();
  const uint64_t call = b->SendQueryUGCRequest(uint64_t(KWGetInt64(args, 0)));
  if (call != 0) g_Queries[call] = id;
  RValue_SetReal(result, double(id));
}

GG_BUILTIN(F_SteamUgcRequestItemDetails) {
  StoreBackend* b = Store_On(result);
  if (!b) return;
  const int32_t id = Store_TakeRequestId();
  // Argument 0 is the item id and argument 1 the largest accepted cache age in seconds; the
  // handle-0 case behaves as in F_SteamUgcSendQuery.
  const uint64_t call = b->RequestUGCDetails(uint64_t(KWGetInt64(args, 0)), uint32_t(KWGetInt32(args, 1)));
  if (call != 0) g_Details[call] = id;
  RValue_SetReal(result, double(id));
}
